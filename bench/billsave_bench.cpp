// Saving a bill into the real bill tables (purchase receipt, with their triggers: base quantity, posted-bill
// guard, the bill's running total), on each engine, in the same run:
//  - a new bill typed into the bill controller's cached master and line datasets, checked line by line and
//    saved in one transaction, vs the same rows inserted as raw prepared statements in one transaction
//    (bound: 3 times), for bills of 100, 1,000 and 10,000 lines;
//  - 10,000 lines vs 1,000 lines, for each of the two (bound: 12 times: saving is linear in the lines).
// Usage: bench_billsave_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "app/dboperation.h"
#include "benchengines.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/scriptcipher.h"
#include "server/server.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace kx;

namespace {

constexpr int kGoods = 300;
int g_bill = 0;

// Line numbers wrap onto the goods set up in setUp, so goods(305) gives "G0005" and a bill of more
// than 300 lines repeats goods ids.
QString goods(int i) { return QStringLiteral("G%1").arg(i % kGoods, 4, 10, QLatin1Char('0')); }
// Item numbers are the bill id plus the line number padded to five digits, e.g. item("B0000001",
// 7) gives "B0000001-00007", which keeps the ITEMNO order equal to the typing order.
QString item(const QString& id, int i) { return id + QLatin1Char('-') + QString::number(i).rightJustified(5, QLatin1Char('0')); }
// Quantities cycle from 1 to 17: qty(16) is 17 and qty(17) is 1 again.
double qty(int i) { return i % 17 + 1; }

double timed(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

// Runs once per engine before any timing, since every bill line refers to one of these goods and
// its unit.
void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    Transaction tx(c);
    for (int g = 0; g < kGoods; ++g) {
        c.exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES (?, ?, ?, 1, 0)"),
               {goods(g), goods(g), QStringLiteral("货品%1").arg(g)});
        c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '个', 1)"),
               {goods(g), goods(g) + QLatin1Char('U')});
    }
    tx.commit();
}

// The plainest save of the same rows.
double raw(Connection& c, int lines)
{
    // The shared counter keeps ids unique across both kinds of save within a run, and the "R"
    // prefix keeps raw bills apart from controller bills; the id is built before the timer starts.
    const QString id = QStringLiteral("R%1").arg(++g_bill, 7, 10, QLatin1Char('0'));
    return timed([&] {
        // The header, every line and the commit all fall inside the timed span, in one
        // transaction, so the table triggers' work is counted too.
        Transaction tx(c);
        c.exec(QStringLiteral("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, VENDORID) "
                              "VALUES (?, ?, ?, '201501', 1, 'V1')"),
               {id, id, QDate(2015, 1, 10)});
        // Prepared once and re-bound for each line; the store and the unit price are literals in
        // the statement.
        QSqlQuery q = c.prepare(QStringLiteral("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, "
                                               "UNITPRICE, AMT, TAXAMT) VALUES (?, ?, ?, ?, '01', ?, 2.5, ?, ?)"));
        for (int i = 1; i <= lines; ++i) {
            q.bindValue(0, id);
            q.bindValue(1, item(id, i));
            q.bindValue(2, goods(i));
            q.bindValue(3, goods(i) + QLatin1Char('U'));
            q.bindValue(4, qty(i));
            q.bindValue(5, qty(i) * 2.5);
            q.bindValue(6, qty(i) * 2.925);
            c.execPrepared(q);
        }
        tx.commit();
    });
}

// The bill typed into the controller, then saved; only the save is timed. Throws when the bill was not saved whole.
double controller(Connection& c, int lines)
{
    const QString id = QStringLiteral("B%1").arg(++g_bill, 7, 10, QLatin1Char('0'));
    // The master query matches no rows, so opening it yields only the columns; the detail follows
    // the master through BILLID.
    DataSet master(&c), detail(&c);
    master.setSql(QStringLiteral("select * from STORECGRKM where 1=0"));
    master.setUpdateTable(QStringLiteral("STORECGRKM"));
    master.setKeyFields(QStringLiteral("BILLID"));
    // In cached mode the typed rows stay in the datasets until the save writes them.
    master.setUpdateMode(DataSet::UpdateMode::Cached);
    detail.setSql(QStringLiteral("select * from STORECGRKD where BILLID = :BILLID order by ITEMNO"));
    detail.setUpdateTable(QStringLiteral("STORECGRKD"));
    detail.setKeyFields(QStringLiteral("BILLID;ITEMNO"));
    detail.setUpdateMode(DataSet::UpdateMode::Cached);
    detail.setMasterLink(&master, QStringLiteral("BILLID"), QStringLiteral("BILLID"));
    // Counts the detail records created, so each new line gets the next item number in the same
    // form as the raw inserts.
    int n = 0;
    master.setOnNewRecord([&](DataSet& m) {
        m.setValue(QStringLiteral("BILLID"), id);
        m.setValue(QStringLiteral("CODE"), id);
        m.setValue(QStringLiteral("BILLDATE"), QDate(2015, 1, 10));
        m.setValue(QStringLiteral("YYYYMM"), QStringLiteral("201501"));
        m.setValue(QStringLiteral("BILLTYPE"), 1);
        m.setValue(QStringLiteral("VENDORID"), QStringLiteral("V1"));
    });
    detail.setOnNewRecord([&](DataSet& d) {
        d.setValue(QStringLiteral("BILLID"), id);
        d.setValue(QStringLiteral("ITEMNO"), item(id, ++n));
    });
    master.open();
    detail.open();
    TDBOperation op;
    op.mDataSet = &master;
    op.dDataSet = &detail;
    op.AConnection = &c;
    op.mKeyFieldName = QStringLiteral("BILLID");
    op.MasterTableName = QStringLiteral("STORECGRKM");
    op.DetailTableName = QStringLiteral("STORECGRKD");
    op.INOUTFLAG = 1;
    // The loop fills the current detail line for the first line and calls AppendDetailLine only
    // from the second line on.
    op.NewBill();
    double total = 0;
    for (int i = 1; i <= lines; ++i) {
        if (i > 1)
            op.AppendDetailLine();
        detail.setValue(QStringLiteral("GOODSID"), goods(i));
        detail.setValue(QStringLiteral("UNITID"), goods(i) + QLatin1Char('U'));
        detail.setValue(QStringLiteral("STOREID"), QStringLiteral("01"));
        detail.setValue(QStringLiteral("UNITQTY"), qty(i));
        detail.setValue(QStringLiteral("UNITPRICE"), 2.5);
        detail.setValue(QStringLiteral("AMT"), qty(i) * 2.5);
        detail.setValue(QStringLiteral("TAXAMT"), qty(i) * 2.925);
        // The expected running total is each line's TAXAMT rounded to cents: for qty 3, 3 × 292.5
        // = 877.5 rounds to 878, giving 8.78.
        total += std::round(qty(i) * 292.5) / 100.0;
    }
    // Only the save is timed; typing the lines into the datasets is not.
    const double t = timed([&] { op.SaveCurrentBill(); });
    // Every joined row carries the same master SUMAMT, so MAX just reads that value once alongside
    // the line count.
    const RowSet r = c.query(QStringLiteral("SELECT COUNT(*), MAX(M.SUMAMT) FROM STORECGRKD D JOIN STORECGRKM M ON M.BILLID = D.BILLID "
                                            "WHERE D.BILLID = ?"),
                             {id});
    // The save is rejected if the controller still wants saving, if lines are missing, or if the
    // stored total is off by more than half a cent.
    if (op.NeedSaveFlag || r.value(0, 0).toInt() != lines || std::abs(r.value(0, 1).toDouble() - total) > 0.005)
        throw KxError(QStringLiteral("the %1-line bill was not saved whole: %2 lines, total %3 for %4")
                          .arg(lines)
                          .arg(r.value(0, 0).toInt())
                          .arg(r.value(0, 1).toDouble(), 0, 'f', 2)
                          .arg(total, 0, 'f', 2));
    return t;
}

int report(const char* engine, const QString& what, double mine, double base, double bound)
{
    // A ratio equal to the bound still passes: 30 ms against 10 ms with bound 3 gives 3.00, which
    // is not over.
    const double ratio = mine / base;
    std::printf("%-10s %-44s %9.1f ms  baseline %9.1f ms  ratio %5.2f (bound %.0f)%s\n", engine, qPrintable(what), mine, base,
                ratio, bound, ratio > bound ? "   ** over **" : "");
    return ratio > bound ? 1 : 0;
}

int run(const char* engine, Connection& c)
{
    setUp(c);
    // One untimed save of each kind comes first, so that the first timed runs do not carry
    // start-up costs.
    raw(c, 100); // warm up
    controller(c, 100);
    std::map<int, std::pair<double, double>> best; // lines -> controller, raw (the best of the runs)
    int over = 0;
    for (const int lines : {100, 1000, 10000}) {
        // Starting at 1e300 makes the first run's time the minimum.
        double mine = 1e300, base = 1e300;
        // Five rounds alternate raw and controller saves, and only the fastest of each is kept.
        for (int r = 0; r < 5; ++r) {
            base = std::min(base, raw(c, lines));
            mine = std::min(mine, controller(c, lines));
        }
        best[lines] = {mine, base};
        over += report(engine, QStringLiteral("save of a %1-line bill vs raw inserts").arg(lines), mine, base, 3);
    }
    // A linear save would give a ratio of about 10 here; the bound of 12 leaves some room above
    // that.
    over += report(engine, QStringLiteral("controller: 10,000 lines vs 1,000"), best[10000].first, best[1000].first, 12);
    over += report(engine, QStringLiteral("raw inserts: 10,000 lines vs 1,000"), best[10000].second, best[1000].second, 12);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerServerProcedures();
    const int over = kx::bench::onEachEngine(argc, argv, run);
    // The exit code is 1 when any figure on any engine went over its bound.
    return over == 0 ? 0 : 1;
}
