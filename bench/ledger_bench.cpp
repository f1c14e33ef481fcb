// Posting speed against a raw baseline measured in the same run, on each engine:
//  - posting a 100-line purchase receipt vs the plainest code doing the same reads and writes on the same
//    bill and history, committed (bound: 2 times);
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
#include <QHash>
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

// The plainest code doing the same work on the same bill and history: read the bill's lines with their
// units and the balances of their goods, write the same stock-flow rows, balances, line keys and costs,
// the vendor's flow, the posting order and the posted flag, and commit. The raw rows are then taken off
// again (not timed), so that the ledger posts the same bill on the same history next.
double raw(Connection& c, const QString& id)
{
    struct Line {
        QString item, goods, unit;
        double qty = 0, amt = 0, taxAmt = 0;
    };
    std::vector<Line> lines;
    QHash<QString, std::pair<double, double>> start;
    static int flows = 0;
    const double t = ms([&] {
        Transaction tx(c);
        QSqlQuery q = c.prepare(QStringLiteral("SELECT D.ITEMNO, D.GOODSID, D.UNITID, D.UNITQTY * U.RATE, D.AMT, D.TAXAMT "
                                               "FROM STORECGRKD D JOIN GOODSUNIT U ON U.GOODSID = D.GOODSID AND U.UNITID = D.UNITID "
                                               "WHERE D.BILLID = ? ORDER BY D.ITEMNO"));
        q.bindValue(0, id);
        c.execPrepared(q);
        while (q.next())
            lines.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toDouble(),
                             q.value(4).toDouble(), q.value(5).toDouble()});
        QSqlQuery b = c.prepare(QStringLiteral("SELECT GOODSID, QTY, AMOUNT FROM STOCKBALANCE WHERE STOREID = '01' AND GOODSID IN "
                                               "(SELECT GOODSID FROM STORECGRKD WHERE BILLID = ?)"));
        b.bindValue(0, id);
        c.execPrepared(b);
        while (b.next())
            start[b.value(0).toString()] = {b.value(1).toDouble(), b.value(2).toDouble()};
        QHash<QString, std::pair<double, double>> balance = start;
        QSqlQuery ins = c.prepare(QStringLiteral(
            "INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, GOODSID, STOREID, "
            "UNITID, INQTY, INPRICE, INAMOUNT, OUTQTY, OUTPRICE, OUTAMOUNT, EQTY, EPRICE, EAMOUNT, BATCHCODE, PRODUCTDATE, "
            "VALIDDATE, REDETAILBILLFLOWID, REFQTY, VENDORID, CLIENTID, EMPID, BUMENID, MEMO) "
            "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,?,?,?,?,?)"));
        QSqlQuery bal = c.prepare(QStringLiteral(
            "INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES (?, '01', ?, ?) "
            "ON CONFLICT (GOODSID, STOREID) DO UPDATE SET QTY = excluded.QTY, AMOUNT = excluded.AMOUNT"));
        QSqlQuery upd = c.prepare(QStringLiteral("UPDATE STORECGRKD SET DETAILBILLFLOWID = ?, APRICE = ? WHERE BILLID = ? AND ITEMNO = ?"));
        double sum = 0;
        for (const Line& l : lines) {
            auto& [qty, amount] = balance[l.goods];
            qty += l.qty;
            amount += l.amt;
            const QString flow = QStringLiteral("X%1").arg(++flows, 11, 10, QLatin1Char('0'));
            const QVariantList values{flow, QStringLiteral("201501"), QStringLiteral("STORECGRKM"), id, l.item, 1, id,
                                      QStringLiteral("2015-01-10"), l.goods, QStringLiteral("01"), l.unit, l.qty, l.amt / l.qty,
                                      l.amt, 0.0, 0.0, 0.0, qty, amount / qty, amount, QString(), QVariant(), QVariant(),
                                      QVariant(), QStringLiteral("V1"), QString(), QString(), QString(), QString()};
            for (int i = 0; i < values.size(); ++i)
                ins.bindValue(i, values[i]);
            c.execPrepared(ins);
            bal.bindValue(0, l.goods);
            bal.bindValue(1, qty);
            bal.bindValue(2, amount);
            c.execPrepared(bal);
            upd.bindValue(0, flow);
            upd.bindValue(1, l.amt / l.qty);
            upd.bindValue(2, id);
            upd.bindValue(3, l.item);
            c.execPrepared(upd);
            sum += l.taxAmt;
        }
        c.exec(QStringLiteral("INSERT INTO VENDORBILLFLOW (ID, VENDORID, BILLID, TABLENAME, BILLTYPE, BILLCODE, BILLDATE, YYYYMM, "
                              "INAMOUNT, OUTAMOUNT, ZHAIYAO) VALUES ('X', 'V1', ?, 'STORECGRKM', 1, ?, ?, '201501', ?, 0, ?)"),
               {id, id, QDate(2015, 1, 10), sum, id});
        c.exec(QStringLiteral("INSERT INTO POSTLOG (ID, YYYYMM, TABLENAME, BILLID, BILLTYPE, BILLCODE, BILLDATE, POSTTIME) "
                              "VALUES ('X', '201501', 'STORECGRKM', ?, 1, ?, ?, '2015-01-10 10:00:00')"),
               {id, id, QDate(2015, 1, 10)});
        c.exec(QStringLiteral("UPDATE STORECGRKM SET FLAGPOST = 1 WHERE BILLID = ?"), {id});
        tx.commit();
    });
    Transaction undo(c);
    c.exec(QStringLiteral("UPDATE STORECGRKM SET FLAGPOST = 0 WHERE BILLID = ?"), {id});
    c.exec(QStringLiteral("UPDATE STORECGRKD SET DETAILBILLFLOWID = NULL, APRICE = NULL WHERE BILLID = ?"), {id});
    c.exec(QStringLiteral("DELETE FROM DETAILBILLFLOW WHERE BILLID = ? AND TABLENAME = 'STORECGRKM'"), {id});
    c.exec(QStringLiteral("DELETE FROM VENDORBILLFLOW WHERE ID = 'X'"));
    c.exec(QStringLiteral("DELETE FROM POSTLOG WHERE ID = 'X'"));
    for (auto it = start.begin(); it != start.end(); ++it)
        c.exec(QStringLiteral("UPDATE STOCKBALANCE SET QTY = ?, AMOUNT = ? WHERE GOODSID = ? AND STOREID = '01'"),
               {it->first, it->second, it.key()});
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

    std::vector<double> raws, posts100, posts1000;
    for (int r = 0; r < kRuns; ++r) {
        const QString id = receipt(c, 100);
        raws.push_back(raw(c, id));
        posts100.push_back(post(c, id));
    }
    for (int r = 0; r < 3; ++r)
        posts1000.push_back(post(c, receipt(c, 1000)));
    over += report(engine, "post 100-line receipt vs the same reads and writes, raw", median(posts100), median(raws), 2);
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
