#pragma once
// From launch to the first idle moment of the message loop: login, connection and lookups, the
// system-information record, the main window and the stock alarm.
#include "app/apphooks.h"

#include <QPointer>
#include <QStringList>

#include <memory>

namespace kx {

class TDmData;
class TFrmMain;

// The system data module: owns the global helper object and turns every exception that leaves an
// event handler into one error box (the application object's last net does the catching).
class TDMSystem {
public:
    TDMSystem();
    ~TDMSystem();
    static void ApplicationEvents1Exception(const QString& message);
};

class Startup {
public:
    Startup();
    ~Startup();

    // Steps 2 to 10. False when the login was cancelled or failed: nothing was connected and no
    // window exists. An error in steps 6 to 9 raises; a failing stock alarm is reported and skipped.
    bool run();

    TDmData* dmData() const { return m_dm.get(); }
    TFrmMain* mainWindow() const { return m_main; }
    QWidget* stockAlarm() const { return m_alarm; }
    // The steps as they ran, for the record.
    const QStringList& trace() const { return m_trace; }

    // The login used until the security component installs its own: the link string and operator
    // from the command line (--link, --user, --username, --password) or from the settings value "LinkStr".
    static bool commandLineLogin(const QStringList& args, LoginResult& out);

    // Connects the framework's window opener: the drill-down from a report row to its bill window
    // (one bill, through the window registry).
    static void installWindowOpeners();

private:
    std::unique_ptr<TDMSystem> m_system;
    std::unique_ptr<TDmData> m_dm;
    QPointer<TFrmMain> m_main;
    QPointer<QWidget> m_alarm;
    QStringList m_trace;
};

} // namespace kx
