#include "server/trees.h"

#include "data/connection.h"
#include "data/procedures.h"

namespace kx::server {

// UpDatePriceQX: run after every confirmed layout or rights change. Every operator gets the template
// operator's ("0001") layout rows he does not have yet, so imported and newly designed layouts reach all.
void registerLayoutProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    if (reg.has(QStringLiteral("UpDatePriceQX")))
        return;
    reg.add(QStringLiteral("UpDatePriceQX"), [](Connection& c, const QVariantList&) {
        c.exec(QStringLiteral(
            "INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME, LEN, CHINESENAME, FABC, FGROUP, SHOWFLAG, "
            "HAVEGROUP, QSLEN, QSCHINESENAME, QSSHOWFLAG) "
            "SELECT T.BILLNAME, T.PROGRAMNAME, U.USERID, T.ID, T.FEILDNAME, T.LEN, T.CHINESENAME, T.FABC, T.FGROUP, T.SHOWFLAG, "
            "T.HAVEGROUP, T.QSLEN, T.QSCHINESENAME, T.QSSHOWFLAG FROM SETCOL T, USERS U "
            "WHERE T.USERID = '0001' AND U.USERID <> '0001' AND NOT EXISTS (SELECT 1 FROM SETCOL S WHERE "
            "S.BILLNAME = T.BILLNAME AND S.PROGRAMNAME = T.PROGRAMNAME AND S.USERID = U.USERID AND "
            "(S.FEILDNAME = T.FEILDNAME OR S.ID = T.ID))"));
        return ProcResult{};
    });
}

} // namespace kx::server
