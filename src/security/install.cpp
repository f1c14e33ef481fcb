#include "app/dmdata.h"
#include "app/systeminfo.h"
#include "security/loginwizard.h"
#include "security/security.h"
#include "security/smallforms.h"

namespace kx {

void TKorvexADOSecurity::install()
{
    TKorvexADOSecurity& sec = instance();
    sec.DatabaseConnection = []() -> Connection* {
        TDmData* dm = TDmData::instance();
        if (!dm)
            return nullptr;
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
