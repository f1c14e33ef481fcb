/*
 * Connects the security singleton to the application. It installs a connection getter and, when
 * none is set, a login runner built on the login wizard. It fills the application hooks for
 * security, passwords, menu commands, the lock screen and the wait box, registers the security
 * forms' factories and sets the window-open gate. The login hook runs the login, then opens a
 * fresh connection to the chosen link, syncs the function codes and sets the price right, and only
 * then copies the session into the result.
 */
#include "app/dmdata.h"
#include "app/systeminfo.h"
#include "security/loginwizard.h"
#include "security/security.h"
#include "security/smallforms.h"
#include "app/formregistry.h"
#include "data/connection.h"
#include "security/functioncodes.h"
#include "security/accountforms.h"
#include "security/rightsforms.h"
#include "widgets/listviews.h"
#include "security/userforms.h"
#include "security/functionmform.h"

namespace kx {

// Reads the operator's PRICEQX flag; only the value 1 clears the withheld-field filter. Any other
// value, including no row (a null converts to 0), hides every field whose name contains PRICE in
// any letter case, so UNITPRICE is hidden and QTY is not.
void applyPriceRight(Connection& c, const QString& userId)
{
    const QVariant right = c.scalar(QStringLiteral("SELECT PRICEQX FROM USERS WHERE USERID = ?"), {userId});
    if (right.toInt() == 1)
        ListColumnsHost::withheldField() = nullptr;
    else
        ListColumnsHost::withheldField() = [](const QString& field) {
            return field.contains(QLatin1String("PRICE"), Qt::CaseInsensitive);
        };
}

void TKorvexADOSecurity::install()
{
    TKorvexADOSecurity& sec = instance();
    sec.DatabaseConnection = []() -> Connection* {
        TDmData* dm = TDmData::instance();
        if (!dm)
            return nullptr;
        // connection() may throw when no database is open; the getter then answers nullptr, as it
        // does for a missing data module.
        try {
            return &dm->connection();
        } catch (...) {
            return nullptr;
        }
    };
    if (!sec.loginRunner)
        sec.loginRunner = [](TKorvexADOSecurity& s) {
            LinkStore store;
            TFrmLogin wizard(s, store, TFrmLogin::Options{});
            return wizard.exec() == QDialog::Accepted;
        };
    AppHooks& hooks = AppHooks::instance();
    hooks.applySecurity = [](QWidget* w) { instance().ApplySecurity(w); };
    hooks.changePassword = [] { instance().ChangePassword(); };
    hooks.checkMenuCommand = [](const QString& item) { instance().checkMenuCommand(item); };
    // The static flag keeps repeated install() calls from adding the registrar twice; the other
    // hooks are simply reassigned on each call.
    static bool registered = false;
    if (!registered) {
        registered = true;
        FormRegistry::instance().addRegistrar([](FormRegistry& r) {
            r.add(QStringLiteral("TFormUSERS"), [](QWidget* p) { return new TFormUSERS(p); });
            r.add(QStringLiteral("TFormUSERSSecurity"), [](QWidget* p) { return new TFormUSERSSecurity(p); });
            r.add(QStringLiteral("TFORMCGWSET"), [](QWidget* p) { return new TFORMCGWSET(p); });
            r.add(QStringLiteral("TFORMSETFunctionM"), [](QWidget* p) { return new TFORMSETFunctionM(p); });
            r.add(QStringLiteral("TFormUpgradeDB"), [](QWidget* p) { return new TFormUpgradeDB(p); });
        });
    }
    FormRegistry::instance().openGate = [](const QString& name) { instance().checkOpenWindow(name); };
    hooks.createLockScreen = []() -> QWidget* { return new TFormSuoDing; };
    hooks.createWaitBox = [](const QString& text) -> QWidget* {
        auto* box = new Tdlgbox(text);
        box->showAndPaint();
        return box;
    };
    if (sec.loginRunner) {
        hooks.login = [](LoginResult& out) {
            TKorvexADOSecurity& s = instance();
            if (!s.Login())
                return false;
            // The account set's function codes follow this program's windows before any right is read.
            try {
                auto c = Connection::open(s.LinkStr);
                syncFunctionCodes(*c, s.ProgName);
                applyPriceRight(*c, s.UserID);
            } catch (const std::exception& e) {
                // Clearing UserID on failure leaves no operator set for a login that did not
                // complete.
                ShowError(QStringLiteral("读取操作员权限失败：") + QString::fromUtf8(e.what()));
                s.UserID.clear();
                return false;
            }
            out.linkStr = s.LinkStr;
            out.userId = s.UserID;
            out.userName = s.UserName;
            out.loginDeptId = s.LoginDeptID;
            out.companyCode = s.CompanyCode;
            out.password = s.PassWordOption.DecryptPassWord();
            out.fullName = s.FullName;
            out.sysDate = s.SYSDATE;
            return true;
        };
    }
}

} // namespace kx
