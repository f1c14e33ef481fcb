#pragma once
// The function codes: every control an operator's rights can take away (a main-menu item, a tool button
// of a window), each a FunctionM row of the edition. The catalogue is written here as tables; a window's
// rights come from one entry of kWindows (its component name, its title and its set of buttons). At every
// login the account set's FunctionM rows are brought in line with the catalogue and every operator gets
// rights rows for new codes.
#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace kx {

class Connection;

struct FunctionCode {
    QString owner;        // Control_Owner: the window's component name ("FrmMain", "FormUNIT")
    QString control;      // Control_Name: the component's name ("N7", "ToolButtonNEW")
    QString kind;         // Control_Type: E J C P X D H (empty for a window's own node)
    QString desc;         // Function_Desc
    QString parentOwner;  // the parent node (empty owner: a root node)
    QString parentControl;
    QString fixedId;      // a code other code relies on by number (HasRight); empty: given at sync
};

// The whole catalogue in tree order (every parent before its children).
const QList<FunctionCode>& functionCatalogue();
// The catalogue's entries of one window (case-insensitive owner), without the window's own node.
QList<FunctionCode> functionCodesOf(const QString& owner);
bool hasFunctionCode(const QString& owner, const QString& control);

// The kind a tool button's caption gives it ("新增" E, "记帐" J, "打印" P ...), empty for a button that
// carries no right (close, refresh, first/next ...).
QString rightKindOfCaption(const QString& caption);

// The controls of a window that carry a right: its buttons and menu commands whose caption gives a kind
// (a command linked to a tool button counts once, as the button).
QList<QObject*> rightCarryingControls(QWidget* form);

// Brings FunctionM of the edition in line with the catalogue (new rows get new codes; parents, kinds and
// titles follow the catalogue) and gives every operator rights rows for every code. One transaction.
void syncFunctionCodes(Connection& c, const QString& programName);

// The windows only the administrator opens (by menu, by name or by any other road).
bool isAdministratorWindow(const QString& formName);

} // namespace kx
