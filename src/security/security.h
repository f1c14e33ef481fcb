#pragma once
// The security component: who is logged in, to which account set, over which link string, and which
// controls of a window the operator may not use.
#include "app/apphooks.h"
#include "data/connection.h"
#include "security/passwordoption.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QWidget;

namespace kx {

enum SecurityOption { ControlVisible = 0x1, ControlEnabled = 0x2 };

class TKorvexADOSecurity : public QObject {
    Q_OBJECT
public:
    explicit TKorvexADOSecurity(QObject* parent = nullptr);
    ~TKorvexADOSecurity() override;

    // The program's one instance (KorvexADOSecurity1 of the data module).
    static TKorvexADOSecurity& instance();

    // The account-set connection the rest of the program works on; ApplySecurity and ChangePassword
    // do nothing useful until it is assigned.
    std::function<Connection*()> DatabaseConnection;
    QString LoginDeptID;
    QString UserID;
    QString DbName;
    QString FullName;
    QString KorvexIni;
    QString SoftFlagStr = QStringLiteral("select * from Korvex   where SoftFlag = 'TRV5000PRO'");
    QString LinkStr;
    QString UserName;
    QString CompanyCode;
    QDateTime SYSDATE;
    TPassWordOption PassWordOption;
    QString ProgName = QStringLiteral("TRV5000PRO");
    bool OnlyOne = false;
    int SecurityOptions = ControlVisible;

    // Hides or disables the denied components of a window. Any error while reading the rights leaves
    // the window disabled (and closes it, unless it is the main window) and raises
    // "There are some error, pls contact Korvex！".
    void ApplySecurity(QWidget* form);
    // Runs the login wizard; true after a successful operator login.
    bool Login();
    // Runs the change-password dialog.
    void ChangePassword();

    // The names a window denies to the logged-in operator (the rights query).
    QStringList deniedNames(const QString& formName);
    // The main-menu items (and sub-menus) denied to the logged-in operator; nothing for the administrator.
    QStringList deniedMainMenu();
    // True when the item or a sub-menu holding it is among the denied names.
    static bool isMenuItemDenied(const QString& item, const QStringList& deniedMainNames);
    // Where the action runs: refuses (warning, then a silent abort) a window the operator may not open,
    // and a main-menu command denied to him.
    void checkOpenWindow(const QString& formName);
    void checkMenuCommand(const QString& item);
    // Forgets the component's own connection (after the account set changed).
    void resetOwnConnection();

    static QString ComputerName();
    static void ShowError(const QString& text);
    static void ShowWarning(const QString& text);
    static void ShowInfo(const QString& text);
    static bool AskYesNo(const QString& text, const QString& caption);
    // The small run-time password box; true and the typed text in value on "确认".
    static bool InputPassword(const QString& caption, const QString& prompt, QString& value);
    // Tests answer the password box here instead of a person.
    static std::function<bool(const QString& caption, const QString& prompt, QString& value)>& inputPasswordHook();

    // The hooks the start-up and the windows call: login, rights, lock screen and wait box.
    static void install();
    // The login wizard as the start-up runs it; tests replace the wizard here.
    std::function<bool(TKorvexADOSecurity&)> loginRunner;

private:
    std::unique_ptr<Connection> m_own;
};

// Applies one window's denials: every component named in names, found among the objects the window
// owns (not those of another window inside it), is hidden and/or disabled by options.
void applyDenials(QWidget* form, const QStringList& names, int options);
// Lists show the operator's prices only with the price right (USERS.PRICEQX = 1); read at login.
void applyPriceRight(Connection& c, const QString& userId);
// True when o belongs to form itself, not to another window (a dialog or an MDI child) inside it.
bool ownedByForm(QObject* o, QWidget* form);

} // namespace kx
