// Rights where the action runs: a window is opened by name only when the operator may open it, by any
// road, and the main-menu commands ask the account set, not only the menu's look.
#include "app/formregistry.h"
#include "app/menucommands.h"
#include "security/functioncodes.h"
#include "security/security.h"
#include "support/guard.h"

#include <QSet>

namespace kx {

namespace {

const QString kNoRight = QStringLiteral("您无此操作权限，请对本用户进行授权");

// The sub-menus an item sits in, innermost first.
QStringList menuAncestors(const QString& item)
{
    QStringList out;
    QString current = item;
    for (int guard = 0; guard < 10; ++guard) {
        QString parent;
        for (const FunctionCode& f : functionCatalogue())
            if (f.owner == QLatin1String("FrmMain") && f.control == current) {
                parent = f.parentOwner == QLatin1String("FrmMain") ? f.parentControl : QString();
                break;
            }
        if (parent.isEmpty())
            break;
        out << parent;
        current = parent;
    }
    return out;
}

[[noreturn]] void refuse()
{
    TKorvexADOSecurity::ShowWarning(kNoRight);
    abortSilently();
}

} // namespace

bool TKorvexADOSecurity::isMenuItemDenied(const QString& item, const QStringList& deniedMainNames)
{
    if (deniedMainNames.contains(item))
        return true;
    for (const QString& m : menuAncestors(item))
        if (deniedMainNames.contains(m))
            return true;
    return false;
}

QStringList TKorvexADOSecurity::deniedMainMenu()
{
    if (UserID.isEmpty() || UserID == QLatin1String("0001") || LinkStr.isEmpty())
        return {};
    try {
        return deniedNames(QStringLiteral("FrmMain"));
    } catch (...) {
        resetOwnConnection();
        throw KxError(QStringLiteral("There are some error, pls contact Korvex！"));
    }
}

void TKorvexADOSecurity::checkOpenWindow(const QString& formName)
{
    if (UserID.isEmpty())
        return;
    if (UserID == QLatin1String("0001"))
        return;
    if (isAdministratorWindow(formName))
        refuse();
    // A window the menu opens is refused when every menu item opening it is denied.
    const QString key = FormRegistry::normalise(formName);
    QStringList items;
    for (const MenuCommand& c : menuCommands())
        if (c.kind != MenuKind::Message && c.kind != MenuKind::Own
            && FormRegistry::normalise(QLatin1String(c.target)) == key)
            items << QLatin1String(c.item);
    if (items.isEmpty())
        return;
    const QStringList denied = deniedMainMenu();
    for (const QString& item : items)
        if (!isMenuItemDenied(item, denied))
            return;
    refuse();
}

void TKorvexADOSecurity::checkMenuCommand(const QString& item)
{
    if (UserID.isEmpty() || UserID == QLatin1String("0001"))
        return;
    if (isMenuItemDenied(item, deniedMainMenu()))
        refuse();
}

} // namespace kx
