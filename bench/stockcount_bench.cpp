// Stock-count generation and the stock alarm against baselines measured in the same run, on each engine,
// over a warehouse of 50,000 goods:
//  - generating a count bill of every goods of the warehouse (STORELEDGER_CRAET_PD) vs a plain insert of the
//    bill's row and one INSERT ... SELECT of the same book rows valued at the goods' cost over every
//    warehouse, as the count values them (bound: 2 times);
//  - the stock alarm (STORELEDGER_BJ, half the goods outside their limits) vs one plain grouped query of
//    the goods outside their limits (bound: 1.5 times).
// Each measured generation is rolled back, so every run does the same work. Median of five runs.
// Usage: bench_stockcount_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "server/server.h"

#include <QCoreApplication>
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

constexpr int kGoods = 50000;
constexpr int kRuns = 5;

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('01', '01', '总仓库')"));
    QSqlQuery goods = c.prepare(QStringLiteral(
        "INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, INF_COSTINGTYPEID, APRICE, DOWNQTY, TOPQTY) VALUES (?, ?, ?, '个', 1, 2, ?, ?)"));
    QSqlQuery unit = c.prepare(
        QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '个', 1)"));
    QSqlQuery balance =
        c.prepare(QStringLiteral("INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES (?, '01', ?, ?)"));
    for (int g = 0; g < kGoods; ++g) {
        const QString id = QStringLiteral("G%1").arg(g, 6, 10, QLatin1Char('0'));
        const double qty = 1 + g % 40;
        // Every other goods lies outside its limits: below 10 or above 30.
        goods.bindValue(0, id);
        goods.bindValue(1, id);
        goods.bindValue(2, QStringLiteral("货品%1").arg(g));
        goods.bindValue(3, g % 2 == 0 ? 10.0 : 0.0);
        goods.bindValue(4, g % 2 == 0 ? 30.0 : 0.0);
        c.execPrepared(goods);
        unit.bindValue(0, id);
        unit.bindValue(1, id + QLatin1Char('U'));
        c.execPrepared(unit);
        balance.bindValue(0, id);
        balance.bindValue(1, qty);
        balance.bindValue(2, qty * 2.5);
        c.execPrepared(balance);
    }
    c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STOREHSFS = 1 WHERE GUID = '0001'"));
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '201501' WHERE OPTIONNAME = 'YYYYMM'"));
    tx.commit();
}

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-52s %10.1f ms  baseline %10.1f ms  ratio %5.2f (bound %.1f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    std::fflush(stdout);
    return ratio > bound ? 1 : 0;
}

// The plainest way to the same lines: the bill's row, then one INSERT ... SELECT of the book rows.
void plainGeneration(Connection& c)
{
    c.exec(QStringLiteral("INSERT INTO STORECKPDM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, FLAGPOST, MAKEMAN) "
                          "VALUES ('B', 'PD-B', '2015-01-10', '201501', 6, 0, 'bench')"));
    c.exec(QStringLiteral(
        "INSERT INTO STORECKPDD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, QUANTITY, PRICE, APRICE, AMT) "
        "SELECT 'B', CAST(ROW_NUMBER() OVER (ORDER BY G.CODE) AS VARCHAR(10)), G.GOODSID, U.UNITID, '01', B.QTY, B.QTY, "
        "B.QTY, T.AMOUNT / T.QTY, 0 FROM GOODS G JOIN STOCKBALANCE B ON B.GOODSID = G.GOODSID AND B.STOREID = '01' "
        // The goods' cost over every warehouse, as the count values its lines.
        "JOIN (SELECT GOODSID, SUM(QTY) AS QTY, SUM(AMOUNT) AS AMOUNT FROM STOCKBALANCE GROUP BY GOODSID) T ON T.GOODSID = G.GOODSID "
        "LEFT JOIN GOODSUNIT U ON U.GOODSID = G.GOODSID AND U.UNITTYPE = 1 WHERE B.QTY <> 0"));
}

int run(const char* engine, Connection& c)
{
    setUp(c);
    int over = 0;
    std::vector<double> mine, base;
    int lines = 0;
    for (int i = 0; i < kRuns; ++i) {
        c.begin();
        base.push_back(ms([&] { plainGeneration(c); }));
        c.rollback();
        c.begin();
        mine.push_back(ms([&] {
            c.call(QStringLiteral("STORELEDGER_CRAET_PD"),
                   {QStringLiteral("01"), QStringLiteral("201501"), QStringLiteral("2015-01-10"), QStringLiteral("bench"),
                    QStringLiteral("GGGG"), QStringLiteral("GGGG"), QStringLiteral("GGGG"), 0, 0});
        }));
        lines = c.scalar(QStringLiteral("SELECT COUNT(*) FROM STORECKPDD")).toInt();
        c.rollback();
    }
    if (lines != kGoods) {
        std::printf("%-10s generation wrote %d lines, expected %d\n", engine, lines, kGoods);
        ++over;
    }
    over += report(engine, "stock count of a warehouse of 50,000 goods", median(mine), median(base), 2.0);

    mine.clear();
    base.clear();
    int alarms = 0, plain = 0;
    for (int i = 0; i < kRuns; ++i) {
        base.push_back(ms([&] {
            plain = c.query(QStringLiteral(
                               "SELECT G.GOODSID, SUM(B.QTY) AS EQTY, G.DOWNQTY, G.TOPQTY FROM GOODS G JOIN STOCKBALANCE B "
                               "ON B.GOODSID = G.GOODSID GROUP BY G.GOODSID, G.CODE, G.DOWNQTY, G.TOPQTY HAVING "
                               "(G.DOWNQTY > 0 AND SUM(B.QTY) < G.DOWNQTY) OR (G.TOPQTY > 0 AND SUM(B.QTY) > G.TOPQTY) "
                               "ORDER BY G.CODE"))
                        .size();
        }));
        mine.push_back(ms([&] {
            alarms = c.call(QStringLiteral("STORELEDGER_BJ"), {QStringLiteral("201501")}).rows.value_or(RowSet{}).size();
        }));
    }
    if (alarms != plain || alarms == 0) {
        std::printf("%-10s alarm listed %d goods, the plain query %d\n", engine, alarms, plain);
        ++over;
    }
    over += report(engine, "stock alarm over 50,000 goods", median(mine), median(base), 1.5);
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
