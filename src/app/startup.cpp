#include "app/startup.h"

#include "app/accountsettings.h"
#include "app/billtypes.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/routines.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "printing/defaulttemplates.h"
#include "printing/report.h"
#include "support/apptitle.h"
#include "support/guard.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

namespace kx {

TDMSystem::TDMSystem()
{
    Global();  // the helper object lives from here to the end of the program
}
TDMSystem::~TDMSystem() = default;

void TDMSystem::ApplicationEvents1Exception(const QString& message)
{
    reportUnhandled(message);
}

Startup::Startup()
{
    // An error that reaches the operator with a failing statement leaves the statement in the error log.
    errorLogWriter() = [](const QString& text) { WriteErrorLog(text); };
}

void Startup::installWindowOpeners()
{
    setBillOpener([](const QString& formName, const QString& masterSql, const QString& detailSql) {
        TDBOperation op;
        op.OpenFormByName(formName, masterSql, detailSql, 1);
    });
}

Startup::~Startup()
{
    SetErrorLogUser(QString());
    delete m_alarm.data();
    delete m_main.data();
}

bool Startup::commandLineLogin(const QStringList& args, LoginResult& out)
{
    auto arg = [&](const QString& name) -> QString {
        const int i = args.indexOf(name);
        return (i >= 0 && i + 1 < args.size()) ? args.at(i + 1) : QString();
    };
    out.linkStr = arg(QStringLiteral("--link"));
    if (out.linkStr.isEmpty())
        out.linkStr = QSettings().value(QStringLiteral("LinkStr")).toString();
    if (out.linkStr.isEmpty())
        return false;
    out.userId = arg(QStringLiteral("--user"));
    if (out.userId.isEmpty())
        out.userId = QStringLiteral("0001");
    out.userName = arg(QStringLiteral("--username"));
    if (out.userName.isEmpty())
        out.userName = out.userId == QLatin1String("0001") ? QStringLiteral("系统管理员") : out.userId;
    out.password = arg(QStringLiteral("--password"));
    const QDate d = QDate::fromString(arg(QStringLiteral("--date")), Qt::ISODate);
    out.sysDate = QDateTime(d.isValid() ? d : QDate::currentDate(), QTime(0, 0));
    return true;
}

bool Startup::run()
{
    // 2. The system data module.
    m_system = std::make_unique<TDMSystem>();
    installWindowOpeners();
    m_trace << QStringLiteral("DMSystem");
    // 3. The data module; it hands the account-set list query to the security component.
    m_dm = std::make_unique<TDmData>();
    m_trace << QStringLiteral("DmData");
    // 4-5. Login.
    LoginResult login;
    const auto& hook = AppHooks::instance().login;
    bool ok = false;
    if (hook) {
        ok = hook(login);
    } else {
        ok = commandLineLogin(QCoreApplication::arguments(), login);
        if (!ok)
            reportUnhandled(QStringLiteral("没有帐套连接串：请用 --link 给出帐套的连接串。"));
    }
    m_trace << QStringLiteral("Login");
    if (!ok)
        return false;
    // 6. Connection and lookups.
    m_dm->ConnectDatabase(login.linkStr);
    m_trace << QStringLiteral("ConnectDatabase");
    // 7. Password, period, company name, address and telephone.
    const QString password = login.password;
    const QString period = GetCurrentPeriod();
    const QString danWei = GetCompanyInfo(QStringLiteral("DANWEINAME"));
    const QString addressPhone = GetCompanyInfo(QStringLiteral("ADDRESSPHONE"));
    m_trace << QStringLiteral("ReadSettings");
    // 8. The system-information record.
    const QString r = QStringLiteral("0001");
    SetSystemInfo(login.userId, login.userName, login.loginDeptId, login.companyCode, r, r, r, r, password,
                  login.sysDate, login.userId, period, login.fullName, QString(), QString(), danWei, addressPhone);
    // Every print template may show the company's name, address and telephone.
    printing::Report::setGlobalVariable(printing::kCompanyNameVar, danWei.trimmed());
    printing::Report::setGlobalVariable(printing::kCompanyAddressVar, addressPhone.trimmed());
    // Every entry of the error log names the operator from here on.
    SetErrorLogUser(login.userName);
    m_trace << QStringLiteral("SetSystemInfo");
    // 9. The main window, not visible yet.
    m_main = new TFrmMain;
    m_trace << QStringLiteral("FrmMain");
    // What a killed backup or restore left behind goes now (backups are written to the documents folder
    // unless the operator chooses another).
    m_main->removeLeftovers(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // 10. The stock alarm. A failure here only costs the alarm: it is reported and start-up goes on.
    guarded([this] {
        if (m_dm->HasStockAlarm())
            m_alarm = createStockAlarm(m_dm->stockAlarmRows());
    });
    m_trace << QStringLiteral("StockAlarm");
    return true;
}

} // namespace kx
