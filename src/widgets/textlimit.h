#pragma once
// How much text a line editor takes: as many characters as the column it edits stores, counted as the
// column counts them (characters, not the UTF-16 units QLineEdit::maxLength counts, so a name with
// characters beyond the basic plane is not cut early). A value read from the column is always shown and
// written back whole: the editor only refuses typing past the column's size.
#include <QString>

class QLineEdit;
class QWidget;

namespace kx {

class Connection;

// The editor takes at most `characters` characters from the keyboard; any text set on it stays whole.
void limitTextToCharacters(QLineEdit* editor, int characters);

// Every line editor under `root` that edits a sized text column of `table` (the column named by its
// "dataField" property, else by its object name) takes as many characters as the column stores.
void limitTextToColumns(QWidget* root, Connection& c, const QString& table);

} // namespace kx
