#include "app/businessreset.h"

#include "data/accountset.h"
#include "data/billkinds.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/scriptcipher.h"

#include <QSet>
#include <QStringList>

namespace kx {

namespace {

// What the reset empties, read from the schema as the creation script holds it: the bills of every kind
// but the templates, and every other table created under "-- data: business" (the ledger, the period
// openings and closings, the price history and whatever is added there later). Bill tables go by their
// kind wherever the script creates them.
struct BusinessTables {
    QStringList masters;   // bill masters, emptied first: their lines go with them
    QStringList rest;      // the bills' lines and every other business table, in the script's order
};

BusinessTables businessTables(const CreationScript& script)
{
    BusinessTables out;
    QSet<QString> billTables;
    for (const BillKind& k : billKinds()) {
        billTables << k.masterTable().toUpper() << k.detailTable().toUpper();
        if (k.family == BillFamily::Template)
            continue;
        out.masters << k.masterTable();
        out.rest << k.detailTable();
    }
    for (const QString& t : script.tablesHolding(QStringLiteral("business")))
        if (!billTables.contains(t.toUpper()))
            out.rest << t;
    return out;
}

} // namespace

void ResetBusinessData(Connection& c)
{
    const ScriptCipher cipher;
    const BusinessTables business = businessTables(CreationScript::readFile(defaultCreationScriptPath(), &cipher));
    const QStringList tables = c.dialect().tables(c);
    const auto has = [&](const QString& t) {
        for (const QString& n : tables)
            if (n.compare(t, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    Transaction t(c);
    for (const QString& table : business.masters) {
        if (!has(table))
            continue;
        // Posted bills are guarded against deletion; the reset takes them back to unposted first.
        c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = 0 WHERE FLAGPOST = 1").arg(table));
        c.exec(QStringLiteral("delete from %1").arg(table));
    }
    for (const QString& table : business.rest)
        if (has(table))
            c.exec(QStringLiteral("delete from %1").arg(table));
    c.exec(QStringLiteral("update  goods  set aprice=0"));
    // Opening balances go with what settled them: a party keeps no settled part of an opening it no longer has.
    c.exec(QStringLiteral("update  VENDOR  set BEGINAMOUNT=0, SURAMT=0, SPAMT=0, BALANCE=0"));
    c.exec(QStringLiteral("update  CLIENT  set BEGINAMOUNT=0, SURAMT=0, SCAMT=0, BALANCE=0"));
    c.exec(QStringLiteral("update   ACCINFO     set STARTDATE= NULL where GUID ='0001'"));
    c.exec(QStringLiteral("update  ACCOPTIONS   set optionVALUE='199912' where optionname ='YYYYMM'"));
    c.exec(QStringLiteral("update    ACCINFO      set STATUS = 0 where GUID ='0001'"));
    t.commit();
}

} // namespace kx
