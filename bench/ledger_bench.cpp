// Posting speed against a raw baseline measured in the same run, on each engine:
//  - posting a 100-line purchase receipt vs the raw inserts and updates of the same rows in one
//    transaction (bound: 3 times);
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

constexpr int kRuns = 7;
constexpr int kGoods = 100;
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

double post(Connection& c, const QString& id)
{
    int code = 0;
    QString text;
    const double t = ms([&] {
        const ProcResult r = c.call(QStringLiteral("STORE_Tally"), {id, QStringLiteral("STORECGRKM")});
        code = r.output(3).toInt();
        text = r.output(2).toString();
    });
    if (code != 2)
        throw KxError(QStringLiteral("posting answered %1 %2").arg(code).arg(text));
    return t;
}

// The same rows written raw: one flow row per line, the balance of each line's goods, the line's flow
// key, in one transaction; rolled back so the books stay as they were.
double raw(Connection& c, const QString& id, int lines)
{
    const double t = ms([&] {
        c.begin();
        QSqlQuery ins = c.prepare(QStringLiteral(
            "INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, GOODSID, STOREID, "
            "UNITID, INQTY, INPRICE, INAMOUNT, EQTY, EPRICE, EAMOUNT, VENDORID) VALUES (?, '201501', 'STORECGRKM', ?, ?, 1, ?, ?, ?, "
            "'01', ?, ?, 2.5, ?, ?, 2.5, ?, 'V1')"));
        QSqlQuery bal = c.prepare(QStringLiteral(
            "INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES (?, '01', ?, ?) "
            "ON CONFLICT (GOODSID, STOREID) DO UPDATE SET QTY = excluded.QTY, AMOUNT = excluded.AMOUNT"));
        QSqlQuery upd = c.prepare(QStringLiteral("UPDATE STORECGRKD SET DETAILBILLFLOWID = ? WHERE BILLID = ? AND ITEMNO = ?"));
        for (int i = 0; i < lines; ++i) {
            const QString g = QStringLiteral("G%1").arg(i % kGoods, 4, 10, QLatin1Char('0'));
            const QString item = QStringLiteral("%1-%2").arg(id).arg(i, 5, 10, QLatin1Char('0'));
            const QString flow = QStringLiteral("X%1").arg(i, 11, 10, QLatin1Char('0'));
            const double q = 1 + i % 9;
            for (const auto& [k, v] : std::initializer_list<std::pair<int, QVariant>>{
                     {0, flow}, {1, id}, {2, item}, {3, id}, {4, QDate(2015, 1, 10)}, {5, g}, {6, g + QLatin1Char('U')},
                     {7, q}, {8, q * 2.5}, {9, q}, {10, q * 2.5}})
                ins.bindValue(k, v);
            c.execPrepared(ins);
            bal.bindValue(0, g);
            bal.bindValue(1, q);
            bal.bindValue(2, q * 2.5);
            c.execPrepared(bal);
            upd.bindValue(0, flow);
            upd.bindValue(1, id);
            upd.bindValue(2, item);
            c.execPrepared(upd);
        }
    });
    c.rollback();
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

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-44s %9.2f ms  baseline %9.2f ms  ratio %5.2f (bound %.0f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    return ratio > bound ? 1 : 0;
}

int run(const char* engine, Connection& c)
{
    setUp(c);
    int over = 0;
    // Warm up caches and the short history the lookups are first measured on.
    post(c, receipt(c, 100));
    const double shortHistory = median({lookups(c), lookups(c), lookups(c)});

    std::vector<double> raws, posts100, posts1000;
    for (int r = 0; r < kRuns; ++r) {
        const QString id = receipt(c, 100);
        raws.push_back(raw(c, id, 100));
        posts100.push_back(post(c, id));
    }
    for (int r = 0; r < 3; ++r)
        posts1000.push_back(post(c, receipt(c, 1000)));
    over += report(engine, "post 100-line receipt vs raw writes", median(posts100), median(raws), 3);
    over += report(engine, "post 1,000-line receipt vs 100-line", median(posts1000), median(posts100), 10);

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
