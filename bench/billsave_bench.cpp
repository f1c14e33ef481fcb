// Saving a big bill through the bill controller against the raw Qt SQL baseline, in the same run:
// a new bill of 5,000 lines typed into the cached master and line datasets, checked line by line and
// saved in one transaction, vs the same rows inserted as raw prepared statements in one transaction.
// Usage: bench_billsave_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "app/dboperation.h"
#include "data/connection.h"
#include "data/dataset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <functional>

using namespace kx;

namespace {

constexpr int kLines = 5000;
constexpr int kRuns = 3;

void createTables(Connection& c)
{
    c.exec(QStringLiteral("CREATE TABLE BM (BILLID VARCHAR(30) PRIMARY KEY, CODE VARCHAR(30), BILLTYPE INTEGER, "
                          "FLAGPOST SMALLINT NOT NULL DEFAULT 0, VENDORID VARCHAR(20), MEMO VARCHAR(200))"));
    c.exec(QStringLiteral("CREATE TABLE BD (BILLID VARCHAR(30) NOT NULL, ITEMNO VARCHAR(30) NOT NULL, GOODSID "
                          "VARCHAR(20), UNITID VARCHAR(20), STOREID VARCHAR(20), UNITQTY DOUBLE PRECISION, UNITPRICE "
                          "DOUBLE PRECISION, AMT DOUBLE PRECISION, PRIMARY KEY (BILLID, ITEMNO))"));
}

QString item(int i) { return QString::number(i).rightJustified(5, QLatin1Char('0')); }

double timed(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e6;
}

int run(const char* engine, Connection& c)
{
    createTables(c);
    double mine = 1e300, raw = 1e300;
    for (int r = 0; r < kRuns; ++r) {
        const QString rawId = QStringLiteral("R%1").arg(r);
        raw = std::min(raw, timed([&] {
            Transaction tx(c);
            c.exec(QStringLiteral("INSERT INTO BM (BILLID, CODE, BILLTYPE, VENDORID) VALUES (?, ?, 1, 'V1')"),
                   {rawId, rawId});
            QSqlQuery q = c.prepare(QStringLiteral("INSERT INTO BD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, "
                                                   "UNITPRICE, AMT) VALUES (?, ?, ?, 'U1', 'S1', ?, 2.5, ?)"));
            for (int i = 1; i <= kLines; ++i) {
                q.bindValue(0, rawId);
                q.bindValue(1, item(i));
                q.bindValue(2, QStringLiteral("G%1").arg(i % 300));
                q.bindValue(3, double(i % 17 + 1));
                q.bindValue(4, (i % 17 + 1) * 2.5);
                c.execPrepared(q);
            }
            tx.commit();
        }));

        DataSet master(&c), detail(&c);
        master.setSql(QStringLiteral("select * from BM where 1=0"));
        master.setUpdateTable(QStringLiteral("BM"));
        master.setKeyFields(QStringLiteral("BILLID"));
        master.setUpdateMode(DataSet::UpdateMode::Cached);
        detail.setSql(QStringLiteral("select * from BD where BILLID = :BILLID order by ITEMNO"));
        detail.setUpdateTable(QStringLiteral("BD"));
        detail.setKeyFields(QStringLiteral("BILLID;ITEMNO"));
        detail.setUpdateMode(DataSet::UpdateMode::Cached);
        detail.setMasterLink(&master, QStringLiteral("BILLID"), QStringLiteral("BILLID"));
        const QString id = QStringLiteral("B%1").arg(r);
        int n = 0;
        master.setOnNewRecord([&](DataSet& m) {
            m.setValue(QStringLiteral("BILLID"), id);
            m.setValue(QStringLiteral("CODE"), id);
            m.setValue(QStringLiteral("BILLTYPE"), 1);
            m.setValue(QStringLiteral("VENDORID"), QStringLiteral("V1"));
        });
        detail.setOnNewRecord([&](DataSet& d) {
            d.setValue(QStringLiteral("BILLID"), id);
            d.setValue(QStringLiteral("ITEMNO"), item(++n));
        });
        master.open();
        detail.open();
        TDBOperation op;
        op.mDataSet = &master;
        op.dDataSet = &detail;
        op.AConnection = &c;
        op.mKeyFieldName = QStringLiteral("BILLID");
        op.MasterTableName = QStringLiteral("BM");
        op.DetailTableName = QStringLiteral("BD");
        op.INOUTFLAG = 1;
        op.NewBill();
        for (int i = 1; i <= kLines; ++i) {
            if (i > 1)
                op.AppendDetailLine();
            detail.setValue(QStringLiteral("GOODSID"), QStringLiteral("G%1").arg(i % 300));
            detail.setValue(QStringLiteral("UNITID"), QStringLiteral("U1"));
            detail.setValue(QStringLiteral("STOREID"), QStringLiteral("S1"));
            detail.setValue(QStringLiteral("UNITQTY"), double(i % 17 + 1));
            detail.setValue(QStringLiteral("UNITPRICE"), 2.5);
            detail.setValue(QStringLiteral("AMT"), (i % 17 + 1) * 2.5);
        }
        mine = std::min(mine, timed([&] { op.SaveCurrentBill(); }));
        if (op.NeedSaveFlag || c.scalar(QStringLiteral("select count(*) from BD where BILLID = ?"), {id}).toInt() != kLines) {
            std::printf("%-10s the bill was not saved\n", engine);
            return 1;
        }
    }
    const double ratio = mine / raw;
    std::printf("%-10s %-34s controller %9.1f ms   raw %9.1f ms   ratio %.2f%s\n", engine, "save of a 5,000-line bill",
                mine, raw, ratio, ratio > 3.0 ? "   ** over 3 **" : "");
    return ratio > 3.0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
