// Posting speed against a baseline measured in the same run, on each engine:
//  - posting a 100-line purchase receipt vs hand-written set-based SQL doing the same writes on the same
//    bill and history, committed (bound: 1.5 times on PostgreSQL, 2.5 on SQLite);
//  - the round trips a 100-line post takes to the PostgreSQL server, per line (bound: 3), beside the
//    hand-written statements' (counted by the connection, as the server's statement log counts them);
//  - posting a 1,000-line receipt vs the 100-line one (bound: 10 times, cost linear in lines);
//  - GETGOODSIDEQTY and "GET_EPRICE " with a long history vs a short one (bound: 3 times, constant time).
// Usage: bench_ledger_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;

namespace {

using bench::ms;
using bench::median;
using bench::report;

constexpr int kRuns = 7;
constexpr int kGoods = 100;
// Round trips a PostgreSQL post may take per line of the bill.
constexpr double kRoundTripsPerLine = 3;
// SQLite runs a statement per row written, each costing no round trip but a step through the driver, where
// the hand-written statements write every row in one step.
constexpr double kInProcess = 2.5;
int g_bill = 0;

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    Transaction tx(c);
    for (int g = 0; g < kGoods; ++g) {
        const QString id = QStringLiteral("G%1").arg(g, 4, 10, QLatin1Char('0'));
        c.exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES (?, ?, ?, 1, 0)"),
               {id, id, QStringLiteral("货品%1").arg(g)});
        c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '个', 1)"),
               {id, id + QLatin1Char('U')});
    }
    c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STOREHSFS = 1, NEGCLOSEOFF = 1 WHERE GUID = '0001'"));
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '201501' WHERE OPTIONNAME = 'YYYYMM'"));
    tx.commit();
}

// A purchase receipt of n lines over the goods, written as the client's save would.
QString receipt(Connection& c, int lines)
{
    const QString id = QStringLiteral("R%1").arg(++g_bill, 8, 10, QLatin1Char('0'));
    Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID) VALUES (?, ?, ?, '201501', 'V1')"),
           {id, id, QDate(2015, 1, 10)});
    QSqlQuery q = c.prepare(QStringLiteral("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, AMT, TAXAMT, STOREID) "
                                           "VALUES (?, ?, ?, ?, ?, ?, ?, '01')"));
    for (int i = 0; i < lines; ++i) {
        const QString g = QStringLiteral("G%1").arg(i % kGoods, 4, 10, QLatin1Char('0'));
        q.bindValue(0, id);
        q.bindValue(1, QStringLiteral("%1-%2").arg(id).arg(i, 5, 10, QLatin1Char('0')));
        q.bindValue(2, g);
        q.bindValue(3, g + QLatin1Char('U'));
        q.bindValue(4, 1 + i % 9);
        q.bindValue(5, (1 + i % 9) * 2.5);
        q.bindValue(6, (1 + i % 9) * 2.925);
        c.execPrepared(q);
    }
    tx.commit();
    return id;
}

// Posts the bill by the ledger; the statements it sent are counted in *sent when given.
double post(Connection& c, const QString& id, qint64* sent = nullptr)
{
    int code = 0;
    QString text;
    const qint64 before = c.roundTrips();
    const double t = ms([&] {
        const ProcResult r = c.call(QStringLiteral("STORE_Tally"), {id, QStringLiteral("STORECGRKM")});
        code = r.output(3).toInt();
        text = r.output(2).toString();
    });
    if (sent)
        *sent = c.roundTrips() - before;
    if (code != 2)
        throw KxError(QStringLiteral("posting answered %1 %2").arg(code).arg(text));
    return t;
}

// The same work written by hand as set-based SQL, one statement for each table it writes: lock the bill,
// write the stock-flow rows with their running balances, the balances, the openings of new pairs, the
// lines' flow keys and costs, the goods' costs (noted for unposting), the vendor's flow, the posting order
// and the posted flag, and commit. The rows are then taken off again (not timed), so that the ledger posts
// the same bill on the same history next. Returns the time and counts the statements sent in *sent.
double handWritten(Connection& c, const QString& id, qint64* sent)
{
    static qlonglong keys = 0;
    const RowSet start = c.query(QStringLiteral("SELECT GOODSID, QTY, AMOUNT FROM STOCKBALANCE WHERE STOREID = '01' AND GOODSID IN "
                                                "(SELECT GOODSID FROM STORECGRKD WHERE BILLID = ?)"),
                                 {id});
    const qint64 before = c.roundTrips();
    const double t = ms([&] {
        Transaction tx(c);
        c.exec(QStringLiteral("UPDATE STORECGRKM SET FLAGPOST = FLAGPOST WHERE BILLID = ?"), {id});
        c.exec(QStringLiteral(
                   "INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, GOODSID, STOREID, "
                   "UNITID, INQTY, INPRICE, INAMOUNT, EQTY, EPRICE, EAMOUNT, VENDORID) "
                   "SELECT 'X' || CAST(N AS VARCHAR(20)), YYYYMM, 'STORECGRKM', BILLID, ITEMNO, 1, CODE, BILLDATE, GOODSID, STOREID, "
                   "UNITID, Q, AMT / Q, AMT, EQ, EA / EQ, EA, VENDORID FROM (SELECT ? + ROW_NUMBER() OVER (ORDER BY D.ITEMNO) AS N, "
                   "M.YYYYMM, M.BILLID, D.ITEMNO, M.CODE, M.BILLDATE, D.GOODSID, D.STOREID, D.UNITID, D.UNITQTY * U.RATE AS Q, D.AMT, "
                   "COALESCE(B.QTY, 0) + SUM(D.UNITQTY * U.RATE) OVER W AS EQ, ROUND(COALESCE(B.AMOUNT, 0) + SUM(D.AMT) OVER W, 2) AS EA, "
                   "M.VENDORID FROM STORECGRKD D JOIN STORECGRKM M ON M.BILLID = D.BILLID "
                   "JOIN GOODSUNIT U ON U.GOODSID = D.GOODSID AND U.UNITID = D.UNITID "
                   "LEFT JOIN STOCKBALANCE B ON B.GOODSID = D.GOODSID AND B.STOREID = D.STOREID WHERE D.BILLID = ? "
                   "WINDOW W AS (PARTITION BY D.GOODSID, D.STOREID ORDER BY D.ITEMNO)) F"),
               {keys, id});
        c.exec(QStringLiteral("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) SELECT DISTINCT '201501', D.GOODSID, "
                              "D.STOREID, 0, 0 FROM STORECGRKD D WHERE D.BILLID = ? AND NOT EXISTS (SELECT 1 FROM STOCKBALANCE B "
                              "WHERE B.GOODSID = D.GOODSID AND B.STOREID = D.STOREID) ON CONFLICT (YYYYMM, GOODSID, STOREID) DO NOTHING"),
               {id});
        c.exec(QStringLiteral("INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) SELECT D.GOODSID, D.STOREID, "
                              "COALESCE(B.QTY, 0) + SUM(D.UNITQTY * U.RATE), ROUND(COALESCE(B.AMOUNT, 0) + SUM(D.AMT), 2) "
                              "FROM STORECGRKD D JOIN GOODSUNIT U ON U.GOODSID = D.GOODSID AND U.UNITID = D.UNITID "
                              "LEFT JOIN STOCKBALANCE B ON B.GOODSID = D.GOODSID AND B.STOREID = D.STOREID WHERE D.BILLID = ? "
                              "GROUP BY D.GOODSID, D.STOREID, B.QTY, B.AMOUNT "
                              "ON CONFLICT (GOODSID, STOREID) DO UPDATE SET QTY = excluded.QTY, AMOUNT = excluded.AMOUNT"),
               {id});
        c.exec(QStringLiteral("UPDATE STORECGRKD SET DETAILBILLFLOWID = F.ID, APRICE = F.INPRICE FROM DETAILBILLFLOW F "
                              "WHERE STORECGRKD.BILLID = ? AND F.BILLID = STORECGRKD.BILLID AND F.TABLENAME = 'STORECGRKM' "
                              "AND F.ITEMNO = STORECGRKD.ITEMNO"),
               {id});
        c.exec(QStringLiteral("INSERT INTO POSTAPRICE (TABLENAME, BILLID, GOODSID, OLDAPRICE, NEWAPRICE) SELECT 'STORECGRKM', ?, "
                              "G.GOODSID, G.APRICE, B.AMOUNT / B.QTY FROM GOODS G JOIN STOCKBALANCE B ON B.GOODSID = G.GOODSID "
                              "WHERE G.GOODSID IN (SELECT GOODSID FROM STORECGRKD WHERE BILLID = ?) AND B.QTY > 0"),
               {id, id});
        c.exec(QStringLiteral("UPDATE GOODS SET APRICE = P.NEWAPRICE FROM POSTAPRICE P WHERE P.BILLID = ? AND P.TABLENAME = "
                              "'STORECGRKM' AND P.GOODSID = GOODS.GOODSID"),
               {id});
        c.exec(QStringLiteral("INSERT INTO VENDORBILLFLOW (ID, VENDORID, BILLID, TABLENAME, BILLTYPE, BILLCODE, BILLDATE, YYYYMM, "
                              "INAMOUNT, OUTAMOUNT, ZHAIYAO) SELECT 'X', M.VENDORID, M.BILLID, 'STORECGRKM', 1, M.CODE, M.BILLDATE, "
                              "M.YYYYMM, SUM(ROUND(D.TAXAMT, 2)), 0, M.CODE FROM STORECGRKM M JOIN STORECGRKD D ON D.BILLID = M.BILLID "
                              "WHERE M.BILLID = ? GROUP BY M.VENDORID, M.BILLID, M.CODE, M.BILLDATE, M.YYYYMM"),
               {id});
        c.exec(QStringLiteral("INSERT INTO POSTLOG (ID, YYYYMM, TABLENAME, BILLID, BILLTYPE, BILLCODE, BILLDATE, POSTTIME) "
                              "SELECT 'X', YYYYMM, 'STORECGRKM', BILLID, 1, CODE, BILLDATE, '2015-01-10 10:00:00' FROM STORECGRKM "
                              "WHERE BILLID = ?"),
               {id});
        c.exec(QStringLiteral("UPDATE STORECGRKM SET FLAGPOST = 1 WHERE BILLID = ?"), {id});
        tx.commit();
    });
    *sent = c.roundTrips() - before;
    keys += 100000;
    Transaction undo(c);
    c.exec(QStringLiteral("UPDATE STORECGRKM SET FLAGPOST = 0 WHERE BILLID = ?"), {id});
    c.exec(QStringLiteral("UPDATE STORECGRKD SET DETAILBILLFLOWID = NULL, APRICE = NULL WHERE BILLID = ?"), {id});
    c.exec(QStringLiteral("DELETE FROM DETAILBILLFLOW WHERE BILLID = ? AND TABLENAME = 'STORECGRKM'"), {id});
    c.exec(QStringLiteral("UPDATE GOODS SET APRICE = P.OLDAPRICE FROM POSTAPRICE P WHERE P.BILLID = ? AND P.TABLENAME = "
                          "'STORECGRKM' AND P.GOODSID = GOODS.GOODSID"),
           {id});
    c.exec(QStringLiteral("DELETE FROM POSTAPRICE WHERE BILLID = ?"), {id});
    c.exec(QStringLiteral("DELETE FROM VENDORBILLFLOW WHERE ID = 'X'"));
    c.exec(QStringLiteral("DELETE FROM POSTLOG WHERE ID = 'X'"));
    for (const QVariantList& r : start.rows)
        c.exec(QStringLiteral("UPDATE STOCKBALANCE SET QTY = ?, AMOUNT = ? WHERE GOODSID = ? AND STOREID = '01'"), {r[1], r[2], r[0]});
    undo.commit();
    return t;
}

double lookups(Connection& c)
{
    return ms([&] {
        for (int i = 0; i < 200; ++i) {
            const QString g = QStringLiteral("G%1").arg(i % kGoods, 4, 10, QLatin1Char('0'));
            c.call(QStringLiteral("GETGOODSIDEQTY"), {QStringLiteral("01"), g, QStringLiteral("201501")});
            c.call(QStringLiteral("GET_EPRICE "), {g, QStringLiteral("01")});
        }
    });
}

int run(const char* engine, Connection& c)
{
    setUp(c);
    int over = 0;
    // Warm up caches and the short history the lookups are first measured on.
    post(c, receipt(c, 100));
    const double shortHistory = median({lookups(c), lookups(c), lookups(c)});

    // The ledger and the hand-written statements post the same bill in turns.
    std::vector<double> hand, posts100, posts1000;
    qint64 handSent = 0, postSent = 0;
    for (int r = 0; r < kRuns; ++r) {
        const QString id = receipt(c, 100);
        hand.push_back(handWritten(c, id, &handSent));
        posts100.push_back(post(c, id, &postSent));
    }
    for (int r = 0; r < 3; ++r)
        posts1000.push_back(post(c, receipt(c, 1000)));
    const bool server = c.dialect().isPostgres();
    over += report(engine, "post 100-line receipt vs hand-written set-based SQL", median(posts100), median(hand),
                   server ? 1.5 : kInProcess);
    over += report(engine, "post 1,000-line receipt vs 100-line", median(posts1000), median(posts100), 10);
    // What a post sends the server, per line: every statement, each prepare and release of one, and the
    // transaction's own begin and commit. SQLite has no server to go to: its figure is shown, not bound.
    const double perLine = double(postSent) / 100.0;
    const bool tooMany = server && !(perLine <= kRoundTripsPerLine);
    const QByteArray bound = server ? QByteArray("(bound ") + QByteArray::number(kRoundTripsPerLine, 'f', 1) + ')' : QByteArray();
    std::printf("%-10s %-60s %10.2f       hand-written %7.2f        %s%s\n", engine,
                server ? "round trips per posted line, 100-line receipt" : "statements per posted line (in the process)",
                perLine, double(handSent) / 100.0, bound.constData(), tooMany ? "   ** over **" : "");
    over += tooMany ? 1 : 0;

    // A long history: some thousands of further receipts' flow rows over the same goods.
    for (int r = 0; r < 20; ++r)
        post(c, receipt(c, 1000));
    const double longHistory = median({lookups(c), lookups(c), lookups(c)});
    const qlonglong rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW")).toLongLong();
    std::printf("%-10s history of %lld stock-flow rows\n", engine, rows);
    over += report(engine, "400 stock/cost look-ups, long vs short history", longHistory, shortHistory, 3);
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
