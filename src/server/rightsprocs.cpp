#include "server/trees.h"

#include "data/connection.h"
#include "data/procedures.h"

namespace kx::server {

// INSERTTOSecurity(@USERID, @IsSuccess out): the operator gets a rights row, granted, for every function
// code he has none for yet; the rows he has take the code's current parent and kind. Running it again
// changes nothing. The administrator's rows are always granted.
void registerRightsProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    if (reg.has(QStringLiteral("INSERTTOSecurity")))
        return;
    reg.add(QStringLiteral("INSERTTOSecurity"), [](Connection& c, const QVariantList& in) {
        const QString user = in.value(0).toString().trimmed();
        ProcResult r;
        r.outputs = {user, 0};
        if (user.isEmpty())
            return r;
        Transaction tx(c);
        c.exec(QStringLiteral("INSERT INTO SECURITY (USERID, FUNCTION_ID, PARENT_FUNCTION_ID, CANACCESS, CONTROL_TYPE) "
                              "SELECT CAST(? AS VARCHAR(50)), F.FUNCTION_ID, F.PARENT_FUNCTION_ID, 1, F.CONTROL_TYPE "
                              "FROM FUNCTIONM F WHERE NOT EXISTS (SELECT 1 FROM SECURITY S WHERE S.USERID = ? AND "
                              "S.FUNCTION_ID = F.FUNCTION_ID)"),
               {user, user});
        c.exec(QStringLiteral("UPDATE SECURITY SET PARENT_FUNCTION_ID = (SELECT F.PARENT_FUNCTION_ID FROM FUNCTIONM F "
                              "WHERE F.FUNCTION_ID = SECURITY.FUNCTION_ID), CONTROL_TYPE = (SELECT F.CONTROL_TYPE FROM "
                              "FUNCTIONM F WHERE F.FUNCTION_ID = SECURITY.FUNCTION_ID) WHERE USERID = ? AND EXISTS "
                              "(SELECT 1 FROM FUNCTIONM F WHERE F.FUNCTION_ID = SECURITY.FUNCTION_ID AND "
                              "(COALESCE(F.PARENT_FUNCTION_ID, '') <> COALESCE(SECURITY.PARENT_FUNCTION_ID, '') OR "
                              "COALESCE(F.CONTROL_TYPE, '') <> COALESCE(SECURITY.CONTROL_TYPE, '')))"),
               {user});
        if (user == QLatin1String("0001"))
            c.exec(QStringLiteral("UPDATE SECURITY SET CANACCESS = 1 WHERE USERID = '0001' AND CANACCESS <> 1"));
        tx.commit();
        r.outputs = {user, 1};
        return r;
    });
    // SET_GOODS_COL: the three custom goods captions of ACCINFO become the titles of those columns in every
    // column layout.
    if (!reg.has(QStringLiteral("SET_GOODS_COL")))
        reg.add(QStringLiteral("SET_GOODS_COL"), [](Connection& c, const QVariantList&) {
            Transaction tx(c);
            for (const char* field : {"OLDCODE", "FACTORY", "MAKEAREA"}) {
                const QString f = QString::fromLatin1(field);
                const QVariant caption = c.scalar(QStringLiteral("SELECT %1 FROM ACCINFO WHERE GUID = '0001'").arg(f));
                if (caption.isNull() || caption.toString().trimmed().isEmpty())
                    continue;
                c.exec(QStringLiteral("UPDATE SETCOL SET CHINESENAME = ? WHERE UPPER(FEILDNAME) = ?"), {caption, f});
                c.exec(QStringLiteral("UPDATE SETCOLDBTREE SET DBCAPTION = ? WHERE UPPER(FEILDNAME) = ?"), {caption, f});
            }
            tx.commit();
            return ProcResult{};
        });
}

} // namespace kx::server
