#pragma once
// Seams between the application framework and the pieces other rooms provide: the login, the rights
// of the security component, the lock screen, the wait box and the stock-alarm window. Each room
// installs its piece at start-up; until then the framework uses a plain stand-in.
#include "data/rowset.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

namespace kx {

// What a successful login hands to the start-up.
struct LoginResult {
    QString linkStr;        // the account set's link string
    QString userId;
    QString userName;
    QString loginDeptId;
    QString companyCode;
    QString password;       // plain text, for the lock screen only
    QString fullName;       // the account set's full name
    QDateTime sysDate;      // the business date chosen at login
};

struct AppHooks {
    // Shows the login; false when cancelled or failed.
    std::function<bool(LoginResult&)> login;
    // Hides or disables the controls of a window that the operator may not use.
    std::function<void(QWidget*)> applySecurity;
    // Creates the idle-lock screen (component name "FormSuoDing"), owned by the caller. It calls
    // TFrmMain::unlock() when the operator has typed the login password.
    std::function<QWidget*()> createLockScreen;
    // Creates and shows the wait box with its panel text; the caller deletes it.
    std::function<QWidget*(const QString& text)> createWaitBox;
    // Creates the stock-alarm window from the rows of STORELEDGER_BJ; visible at once, modeless, on top.
    std::function<QWidget*(const RowSet& rows)> createStockAlarm;
    // Runs the change-password dialog of the logged-in operator (menu item N8).
    std::function<void()> changePassword;
    // Refuses a main-menu command the operator's rights deny (shows why, then aborts silently); run
    // before the command whatever started it (menu, navigation chart).
    std::function<void(const QString& item)> checkMenuCommand;

    static AppHooks& instance();
};

// The hooks with the framework's stand-ins filled in where a room has installed nothing.
void applySecurity(QWidget* w);
QWidget* createLockScreen();
QWidget* createWaitBox(const QString& text);
QWidget* createStockAlarm(const RowSet& rows);
// Does nothing until the security room has installed its dialog.
void changePassword();

} // namespace kx
