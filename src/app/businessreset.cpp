#include "app/businessreset.h"

#include "data/connection.h"

#include <QStringList>

namespace kx {

namespace {

// The bill masters in the order they are emptied; their lines go with them.
const char* const kMasters[] = {"STOREJYCKM", "STOREJYCKTHM", "STOREJYRKM", "STORECGDDM", "STOREXSDDM", "STORECGRKM",
                                "STORECGFKM", "STORECKDBM",   "STORECKPDM", "STOREMOVEM", "STOREXSCKM", "STORECSHM",
                                "STOREXSSKM", "STOREXSTHM",   "STORECGTHM", "STOREZZJHM", "STORECGFPM", "STOREXSFPM"};

} // namespace

void ResetBusinessData(Connection& c)
{
    const QStringList tables = c.dialect().tables(c);
    const auto has = [&](const QString& t) {
        for (const QString& n : tables)
            if (n.compare(t, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    Transaction t(c);
    for (const char* m : kMasters) {
        const QString table = QString::fromLatin1(m);
        if (!has(table))
            continue;
        // Posted bills are guarded against deletion; the reset takes them back to unposted first.
        c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = 0 WHERE FLAGPOST = 1").arg(table));
        c.exec(QStringLiteral("delete from %1").arg(table));
    }
    // The ledger: stock flows, balances, period openings, party flows, executed order quantities, the
    // posting order, the price history and the embedded engine's key counters.
    for (const char* l : {"DETAILBILLFLOW", "VENDORBILLFLOW", "CLIENTBILLFLOW", "GOODSINIT", "GOODSINITvendor",
                          "STOCKBALANCE", "ORDEREXEC", "POSTLOG", "PRICEHISTORY", "LEDGERSEQ"})
        if (has(QString::fromLatin1(l)))
            c.exec(QStringLiteral("delete from %1").arg(QString::fromLatin1(l)));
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
