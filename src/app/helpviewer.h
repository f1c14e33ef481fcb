#pragma once
// The program's own help: pages compiled into the program, shown in a small window of their own.
#include <QString>

class QWidget;

namespace kx {

// The help page every Help button of the login and settings dialogs and the main menu's help open.
QString helpPage();

// Shows page (a resource path, optionally with "#section") in the help window "FrmHelp" over parent.
// A page that cannot be opened is reported in a message box; false then.
bool showHelp(const QString& page, QWidget* parent = nullptr);

} // namespace kx
