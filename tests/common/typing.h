#pragma once
// Keys and clicks as an operator gives them to a text box.
#include <QString>

class QWidget;

namespace kx::test {

// Clicks into the text of a box (a line editor, or a box with one inside such as a date box) just
// after its first `characters` characters, which puts the cursor there.
void clickIntoText(QWidget* box, int characters);

// Types the text key by key into the widget, characters beyond ASCII (年, 月) as the keyboard's input
// sends them.
void typeKeys(QWidget* w, const QString& text);

} // namespace kx::test
