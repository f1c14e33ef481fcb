// Period processing speed against baselines measured in the same run, on each engine:
//  - recomputing a period of 100,000 stock-flow lines (monthly-average goods whose provisional costs are
//    all stale, so every line's cost is rewritten) vs one plain ordered pass that reads the same lines
//    with their bill lines and writes one cost per line (bound: 3 times);
//  - closing a month of 1,000 lines after 1,000,000 rows of earlier months vs after 100,000 rows
//    (bound: 1.5 times, cost flat in the history).
// Each measured run is rolled back, so every run does the same work.
// Usage: bench_period_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/scriptcipher.h"
#include "server/period.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;

namespace {

using bench::ms;
using bench::median;

constexpr int kGoods = 100;
constexpr int kBillLines = 1000;

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    Transaction tx(c);
    for (int g = 0; g < kGoods; ++g) {
        const QString id = QStringLiteral("G%1").arg(g);
        c.exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES (?, ?, ?, 3, 0)"),
               {id, id, QStringLiteral("货品%1").arg(g)});
        c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '个', 1)"),
               {id, id + QLatin1Char('U')});
        c.exec(QStringLiteral("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) VALUES ('201501', ?, '01', 0, 0)"), {id});
        c.exec(QStringLiteral("INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES (?, '01', 0, 0)"), {id});
    }
    c.exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('K1', 'K1', '客户')"));
    c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STOREHSFS = 1, NEGCLOSEOFF = 1 WHERE GUID = '0001'"));
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '201501' WHERE OPTIONNAME = 'YYYYMM'"));
    tx.commit();
}

QString numbers(int from, int to)
{
    return QStringLiteral("WITH RECURSIVE N(I) AS (SELECT %1 UNION ALL SELECT I + 1 FROM N WHERE I < %2) ").arg(from).arg(to);
}

// Posted bills of kBillLines lines each, numbered from..to (lines), in period: even bills are purchase
// receipts at their own amounts, odd bills deliveries whose stock-flow cost is left at 0 (stale).
// The flow keys follow the line numbers, so posting order is line order.
void bills(Connection& c, int from, int to, const QString& period)
{
    Transaction tx(c);
    // Bills are saved into the open period only: history of earlier months goes in while it is open.
    const QVariant open = c.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'"));
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = ? WHERE OPTIONNAME = 'YYYYMM'"), {period});
    const QString bill = QStringLiteral("'B' || CAST(I / %1 AS VARCHAR(20))").arg(kBillLines);
    const QString goods = QStringLiteral("'G' || CAST(I % %1 AS VARCHAR(20))").arg(kGoods);
    const QString item = QStringLiteral("'L' || CAST(I AS VARCHAR(20))");
    const QString receipt = QStringLiteral("(I / %1) % 2 = 0").arg(kBillLines);
    const QString inQty = QStringLiteral("(1 + I % 9)"), outQty = QStringLiteral("(1 + I % 4)");
    const QString amt = QStringLiteral("(1 + I % 9) * (2 + I % 7)");
    const int firstBill = from / kBillLines, lastBill = to / kBillLines;
    for (const auto& [master, test] : {std::pair{QStringLiteral("STORECGRKM"), 0}, std::pair{QStringLiteral("STOREXSCKM"), 1}})
        c.exec(numbers(firstBill, lastBill)
                   + QStringLiteral("INSERT INTO %1 (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, FLAGPOST, CLIENTID, SUMAMT) "
                                    "SELECT 'B' || CAST(I AS VARCHAR(20)), 'B' || CAST(I AS VARCHAR(20)), '2015-01-10', ?, ?, 0, 'K1', 100 "
                                    "FROM N WHERE I % 2 = ?")
                         .arg(master),
               {period, test ? 2 : 1, test});
    c.exec(numbers(from, to)
               + QStringLiteral("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, QUANTITY, AMT, TAXAMT, STOREID, "
                                "DETAILBILLFLOWID) SELECT %1, %2, %3, %3 || 'U', %4, %4, %5, %5, '01', CAST(100000000000 + I AS VARCHAR(20)) "
                                "FROM N WHERE %6")
                     .arg(bill, item, goods, inQty, amt, receipt));
    c.exec(numbers(from, to)
               + QStringLiteral("INSERT INTO STOREXSCKD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, QUANTITY, AMT, TAXAMT, STOREID, "
                                "DETAILBILLFLOWID, APRICE) SELECT %1, %2, %3, %3 || 'U', %4, %4, 10, 10, '01', "
                                "CAST(100000000000 + I AS VARCHAR(20)), 0 FROM N WHERE NOT (%5)")
                     .arg(bill, item, goods, outQty, receipt));
    // Lines go in while the bills are unposted; posted bills refuse new lines.
    for (const char* master : {"STORECGRKM", "STOREXSCKM"})
        c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = 1 WHERE YYYYMM = ?").arg(QLatin1String(master)), {period});
    c.exec(numbers(from, to)
               + QStringLiteral("INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, GOODSID, "
                                "STOREID, UNITID, INQTY, INPRICE, INAMOUNT, OUTQTY, OUTPRICE, OUTAMOUNT, EQTY, EPRICE, EAMOUNT, CLIENTID) "
                                "SELECT CAST(100000000000 + I AS VARCHAR(20)), ?, CASE WHEN %5 THEN 'STORECGRKM' ELSE 'STOREXSCKM' END, "
                                "%1, %2, CASE WHEN %5 THEN 1 ELSE 2 END, %1, '2015-01-10', %3, '01', %3 || 'U', "
                                "CASE WHEN %5 THEN %4 ELSE 0 END, CASE WHEN %5 THEN 2 + I % 7 ELSE 0 END, CASE WHEN %5 THEN %6 ELSE 0 END, "
                                "CASE WHEN %5 THEN 0 ELSE %7 END, 0, 0, 0, 0, 0, 'K1' FROM N")
                     .arg(bill, item, goods, inQty, receipt, amt, outQty),
           {period});
    c.exec(numbers(from, to)
               + QStringLiteral("INSERT INTO CLIENTBILLFLOW (ID, CLIENTID, BILLID, TABLENAME, BILLTYPE, BILLCODE, BILLDATE, YYYYMM, "
                                "INAMOUNT, OUTAMOUNT) SELECT CAST(100000000000 + I AS VARCHAR(20)), 'K1', %1, 'STOREXSCKM', 2, %1, "
                                "'2015-01-10', ?, 10, 0 FROM N WHERE NOT (%2)")
                     .arg(bill, receipt),
           {period});
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = ? WHERE OPTIONNAME = 'YYYYMM'"), {open});
    tx.commit();
}

// The plain pass: the same lines in posting order, a running average per goods, one UPDATE per line.
void plainPass(Connection& c)
{
    QSqlQuery q = c.prepare(QStringLiteral(
        "SELECT F.ID, F.GOODSID, F.INQTY, F.OUTQTY, D.AMT FROM DETAILBILLFLOW F JOIN STORECGRKD D ON D.BILLID = F.BILLID "
        "AND D.ITEMNO = F.ITEMNO WHERE F.YYYYMM = '201501' AND F.TABLENAME = 'STORECGRKM' UNION ALL "
        "SELECT F.ID, F.GOODSID, F.INQTY, F.OUTQTY, D.AMT FROM DETAILBILLFLOW F JOIN STOREXSCKD D ON D.BILLID = F.BILLID "
        "AND D.ITEMNO = F.ITEMNO WHERE F.YYYYMM = '201501' AND F.TABLENAME = 'STOREXSCKM' ORDER BY 1"));
    q.setForwardOnly(true);
    c.execPrepared(q);
    struct Line {
        QString id, goods;
        double in, out, amt;
    };
    std::vector<Line> lines;
    while (q.next())
        lines.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toDouble()});
    QSqlQuery up = c.prepare(QStringLiteral("UPDATE DETAILBILLFLOW SET EAMOUNT = ? WHERE ID = ?"));
    QHash<QString, std::pair<double, double>> bal;
    for (const Line& l : lines) {
        auto& b = bal[l.goods];
        if (l.in > 0) {
            b.first += l.in;
            b.second += l.amt;
        } else if (b.first > 0) {
            b.second -= l.out * b.second / b.first;
            b.first -= l.out;
        }
        up.bindValue(0, b.second);
        up.bindValue(1, l.id);
        c.execPrepared(up);
    }
}

template <typename Fn>
double rolledBack(Connection& c, Fn fn)
{
    c.begin();
    const double t = ms(fn);
    c.rollback();
    return t;
}

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-52s %10.1f ms  baseline %10.1f ms  ratio %5.2f (bound %.1f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    std::fflush(stdout);
    return ratio > bound ? 1 : 0;
}

void check(const server::PeriodAnswer& a)
{
    if (!a.done)
        throw KxError(QStringLiteral("period step refused: ") + a.text);
}

int run(const char* engine, Connection& c)
{
    setUp(c);
    int over = 0;
    bills(c, 0, 99999, QStringLiteral("201501"));
    const qlonglong rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE YYYYMM = '201501'")).toLongLong();
    std::vector<double> mine, base;
    for (int r = 0; r < 3; ++r) {
        base.push_back(rolledBack(c, [&] { plainPass(c); }));
        mine.push_back(rolledBack(c, [&] { check(server::recomputePeriodCost(c, QStringLiteral("201501"))); }));
    }
    std::printf("%-10s recompute over %lld stock-flow lines\n", engine, rows);
    over += report(engine, "recompute 100,000 lines vs plain ordered pass", median(mine), median(base), 3);

    // Closing: the month's lines move to an earlier period as history, a month of 1,000 lines is closed.
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '201502' WHERE OPTIONNAME = 'YYYYMM'"));
    c.exec(QStringLiteral("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) SELECT '201502', GOODSID, STOREID, 0, 0 "
                          "FROM GOODSINIT WHERE YYYYMM = '201501'"));
    bills(c, 200000, 200999, QStringLiteral("201502"));
    const auto closing = [&] {
        std::vector<double> t;
        for (int r = 0; r < 5; ++r)
            t.push_back(rolledBack(c, [&] { check(server::closePeriod(c, QStringLiteral("201502"))); }));
        return median(t);
    };
    // A server's statistics follow its tables (autovacuum analyses them as they grow): they are brought up
    // to date before each closing is timed rather than left to whenever autovacuum comes by.
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    const double shortHistory = closing();
    bills(c, 1000000, 1899999, QStringLiteral("201412"));
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    const qlonglong history = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE YYYYMM <> '201502'")).toLongLong();
    std::printf("%-10s history of %lld earlier stock-flow rows\n", engine, history);
    over += report(engine, "close a 1,000-line month, 1,000,000 vs 100,000 history", closing(), shortHistory, 1.5);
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
