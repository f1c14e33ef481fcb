// Settlement speed against plain baselines measured in the same run, on each engine:
//  - listing the open items of a client with 100,000 open deliveries (server::openItems, the list the
//    receipt window and the entry point read) vs the plain query of the same rows read with a bare
//    forward-only cursor (bound: 2 times);
//  - allocating a payment over a vendor's 10,000 open receipts and saving it (server::saveSettlement:
//    open items read, allocated oldest first, master and lines written in one transaction) vs writing
//    the same master and 10,000 lines with plain prepared statements in one transaction (bound: 2 times).
// Usage: bench_settlement_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "server/server.h"
#include "server/settlement.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;

namespace {

using bench::ms;
using bench::median;

constexpr int kRuns = 5;
constexpr int kOpenBills = 100000;
constexpr int kPaidBills = 10000;

// Posted bills of a party written straight into the table, each with its total and nothing settled.
void openBills(Connection& c, const QString& table, const QString& partyCol, const QString& party, const QString& prefix, int n)
{
    Transaction tx(c);
    QSqlQuery ins = c.prepare(QStringLiteral("INSERT INTO %1 (BILLID, CODE, BILLDATE, YYYYMM, FLAGPOST, %2, SUMAMT, DISCAMT) "
                                             "VALUES (?, ?, ?, '201501', 1, ?, ?, 0)")
                                  .arg(table, partyCol));
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("%1%2").arg(prefix).arg(i, 8, 10, QLatin1Char('0'));
        ins.bindValue(0, id);
        ins.bindValue(1, id);
        ins.bindValue(2, QDate(2015, 1, 1).addDays(i % 28));
        ins.bindValue(3, party);
        ins.bindValue(4, 10 + (i % 97) * 1.25);
        c.execPrepared(ins);
    }
    tx.commit();
}

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1 WHERE GUID = '0001'"));
    c.exec(QStringLiteral("DELETE FROM ACCOPTIONS WHERE optionname = 'YYYYMM'"));
    c.exec(QStringLiteral("INSERT INTO ACCOPTIONS (optionname, optionvalue) VALUES ('YYYYMM', '201501')"));
    for (const char* id : {"C1", "C2"})
        c.exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES (?, ?, ?)"), {id, id, id});
    c.exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES ('V1', 'V1', 'V1')"));
    openBills(c, QStringLiteral("STOREXSCKM"), QStringLiteral("CLIENTID"), QStringLiteral("C1"), QStringLiteral("A"), kOpenBills);
    openBills(c, QStringLiteral("STOREXSCKM"), QStringLiteral("CLIENTID"), QStringLiteral("C2"), QStringLiteral("B"), kOpenBills / 5);
    openBills(c, QStringLiteral("STORECGRKM"), QStringLiteral("VENDORID"), QStringLiteral("V1"), QStringLiteral("R"), kPaidBills);
    if (c.engine() == Engine::Postgres)
        c.exec(QStringLiteral("ANALYZE"));
}

// The plain query: the client's open deliveries, oldest first, every value read once.
double plainList(Connection& c, int& rows)
{
    return ms([&] {
        QSqlQuery q = c.prepare(QStringLiteral("SELECT BILLID, BILLTYPE, SUMAMT, DISCAMT, CODE, BILLDATE FROM STOREXSCKM "
                                               "WHERE CLIENTID = ? AND FLAGPOST = 1 AND SUMAMT - DISCAMT <> 0 ORDER BY BILLDATE, CODE"));
        q.setForwardOnly(true);
        q.bindValue(0, QStringLiteral("C1"));
        c.execPrepared(q);
        rows = 0;
        double sum = 0;
        while (q.next()) {
            for (int i = 0; i < 6; ++i)
                sum += q.value(i).isNull() ? 0 : 1;
            ++rows;
        }
    });
}

double realList(Connection& c, int& rows)
{
    return ms([&] { rows = int(server::openItems(c, 4, QStringLiteral("C1")).size()); });
}

// The plain writes of a payment over the vendor's receipts: the master and one line per receipt.
double plainAllocate(Connection& c, const QList<server::OpenItem>& items)
{
    const double t = ms([&] {
        Transaction tx(c);
        double total = 0;
        for (const server::OpenItem& i : items)
            total += i.sumAmt - i.done;
        c.exec(QStringLiteral("INSERT INTO STORECGFKM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, VENDOR_CLIENT_ID, AMT, SFKTYPE) "
                              "VALUES ('PLAIN', 'PLAIN', ?, '201501', 8, 'V1', ?, 1)"),
               {QDate(2015, 1, 31), total});
        QSqlQuery ins = c.prepare(QStringLiteral("INSERT INTO STORECGFKD (BILLID, ITEMNO, REBILLID, REBILLTYPE, REBILLSUMAMT, "
                                                 "REBILLDISCAMT, AMT, REBILLDATE, REBILLCODE) VALUES ('PLAIN', ?, ?, ?, ?, ?, ?, ?, ?)"));
        int n = 0;
        for (const server::OpenItem& i : items) {
            ins.bindValue(0, QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0')));
            ins.bindValue(1, i.billId);
            ins.bindValue(2, i.billType);
            ins.bindValue(3, i.sumAmt);
            ins.bindValue(4, i.done);
            ins.bindValue(5, i.sumAmt - i.done);
            ins.bindValue(6, i.billDate);
            ins.bindValue(7, i.code);
            c.execPrepared(ins);
        }
        tx.commit();
    });
    c.exec(QStringLiteral("DELETE FROM STORECGFKM WHERE BILLID = 'PLAIN'"));
    return t;
}

double realAllocate(Connection& c, int& lines)
{
    server::SettlementDraft d;
    d.billType = 8;
    d.partyId = QStringLiteral("V1");
    d.sfkType = 1;
    d.payTypeId = QStringLiteral("01");
    d.billDate = QDate(2015, 1, 31);
    server::SettlementResult r;
    const double t = ms([&] { r = server::saveSettlement(c, d, false); });
    if (r.tally.code != 2)
        throw KxError(QStringLiteral("saving the payment answered %1").arg(r.tally.text));
    lines = c.scalar(QStringLiteral("SELECT COUNT(*) FROM STORECGFKD WHERE BILLID = ?"), {r.billId}).toInt();
    c.exec(QStringLiteral("DELETE FROM STORECGFKM WHERE BILLID = ?"), {r.billId});
    return t;
}

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-52s %9.2f ms  baseline %9.2f ms  ratio %5.2f (bound %.0f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    return ratio > bound ? 1 : 0;
}

int run(const char* engine, Connection& c)
{
    setUp(c);
    int over = 0;
    int plainRows = 0, realRows = 0;
    plainList(c, plainRows);
    realList(c, realRows);
    std::vector<double> plain, real;
    for (int r = 0; r < kRuns; ++r) {
        plain.push_back(plainList(c, plainRows));
        real.push_back(realList(c, realRows));
    }
    if (plainRows != kOpenBills || realRows != kOpenBills)
        std::printf("%-10s rows listed: plain %d, open items %d\n", engine, plainRows, realRows);
    over += report(engine, "open items of a client with 100,000 open bills", median(real), median(plain), 2);

    const QList<server::OpenItem> items = server::openItems(c, 8, QStringLiteral("V1"));
    int lines = 0;
    plainAllocate(c, items);
    realAllocate(c, lines);
    std::vector<double> plainW, realW;
    for (int r = 0; r < kRuns; ++r) {
        plainW.push_back(plainAllocate(c, items));
        realW.push_back(realAllocate(c, lines));
    }
    if (lines != kPaidBills)
        std::printf("%-10s lines written: %d\n", engine, lines);
    over += report(engine, "payment allocated over 10,000 items, saved", median(realW), median(plainW), 2);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerServerProcedures();
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
