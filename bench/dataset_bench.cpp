// Dataset speed against the raw Qt SQL baseline, on each engine, in the same run:
//  - opening 100,000 rows of 10 columns vs iterating the same query through QSqlQuery;
//  - applying 10,000 changed rows vs the same updates as raw prepared statements in one transaction.
// Usage: bench_dataset_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "data/connection.h"
#include "data/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <functional>

using namespace kx;

namespace {

// Must match the row-count check when opening and fill's insert loop; IDs run from 1 to kRows, so
// the apply step's WHERE ID <= kApplyRows selects exactly 10,000 rows.
constexpr int kRows = 100000;
constexpr int kApplyRows = 10000;
constexpr int kRuns = 3;
const char* kSelect = "SELECT ID, C1, C2, C3, C4, C5, C6, C7, C8, C9 FROM B ORDER BY ID";

// Runs fn kRuns times and returns the shortest wall time in milliseconds, e.g. 12,345,678 ns
// becomes 12.3 ms; the first run always replaces the 1e300 start value.
double bestOf(const std::function<void()>& fn)
{
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

void fill(Connection& c)
{
    // The date column's type comes from the connection's dialect, so one statement builds the
    // table on each engine.
    c.exec(QStringLiteral("CREATE TABLE B (ID INTEGER PRIMARY KEY, C1 VARCHAR(20), C2 DOUBLE PRECISION, C3 INTEGER, "
                          "C4 VARCHAR(40), C5 %1, C6 DOUBLE PRECISION, C7 INTEGER, C8 VARCHAR(10), C9 DOUBLE PRECISION)")
               .arg(c.dialect().dateType()));
    // All 100,000 inserts share one transaction, committed after the loop.
    Transaction tx(c);
    QSqlQuery q = c.prepare(QStringLiteral("INSERT INTO B VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 1; i <= kRows; ++i) {
        q.bindValue(0, i);
        q.bindValue(1, QStringLiteral("G%1").arg(i, 8, 10, QLatin1Char('0')));
        q.bindValue(2, i * 1.25);
        q.bindValue(3, i % 97);
        q.bindValue(4, QStringLiteral("商品名称 %1").arg(i));
        // Dates are bound as ISO strings and cycle over 365 days.
        q.bindValue(5, QDate(2026, 1, 1).addDays(i % 365).toString(Qt::ISODate));
        q.bindValue(6, i * 0.5);
        q.bindValue(7, i % 7);
        q.bindValue(8, QStringLiteral("U%1").arg(i % 13));
        q.bindValue(9, i / 3.0);
        c.execPrepared(q);
    }
    tx.commit();
}

// Returns 1 when the dataset takes more than twice the raw time, e.g. 250 ms against 100 ms gives
// ratio 2.50 and counts as over.
int report(const char* engine, const char* what, double mine, double raw)
{
    const double ratio = mine / raw;
    std::printf("%-10s %-34s dataset %9.1f ms   raw %9.1f ms   ratio %.2f%s\n", engine, what, mine, raw, ratio,
                ratio > 2.0 ? "   ** over 2 **" : "");
    return ratio > 2.0 ? 1 : 0;
}

// fill creates table B, so the connection must not already hold one; the result counts how many of
// the two comparisons went over.
int run(const char* engine, Connection& c)
{
    fill(c);
    int over = 0;

    // Opening.
    const double raw = bestOf([&] {
        QSqlQuery q(c.db());
        // Forward-only reading keeps the raw baseline as lean as QSqlQuery allows.
        q.setForwardOnly(true);
        q.exec(QString::fromLatin1(kSelect));
        qint64 n = 0;
        // Every column of every row is read, so the driver has to deliver all values; n == 0 means
        // the query returned nothing.
        while (q.next())
            for (int i = 0; i < 10; ++i)
                n += q.value(i).isNull() ? 0 : 1;
        if (n == 0)
            std::printf("no rows\n");
    });
    const double mine = bestOf([&] {
        DataSet ds(&c);
        ds.setSql(QString::fromLatin1(kSelect));
        ds.open();
        if (ds.recordCount() != kRows)
            std::printf("wrong row count %d\n", ds.recordCount());
    });
    over += report(engine, "open 100,000 rows x 10 columns", mine, raw);

    // Applying: each round changes two columns of 10,000 rows.
    DataSet ds(&c);
    ds.setSql(QStringLiteral("SELECT ID, C1, C2, C3, C4, C5, C6, C7, C8, C9 FROM B WHERE ID <= %1 ORDER BY ID").arg(kApplyRows));
    ds.setUpdateTable(QStringLiteral("B"));
    ds.setKeyFields(QStringLiteral("ID"));
    ds.setUpdateMode(DataSet::UpdateMode::Cached);
    ds.open();
    Field& c2 = ds.fieldByName(QStringLiteral("C2"));
    Field& c3 = ds.fieldByName(QStringLiteral("C3"));
    double applyBest = 1e300;
    // Each round adds 1 to C2 and C3 on all 10,000 rows; only applyUpdates is inside the timer,
    // not the editing loop.
    for (int round = 0; round < kRuns; ++round) {
        ds.disableControls();
        for (ds.first(); !ds.eof(); ds.next()) {
            ds.edit();
            c2.setValue(c2.asFloat() + 1);
            c3.setValue(c3.asInteger() + 1);
            ds.post();
        }
        ds.enableControls();
        QElapsedTimer t;
        t.start();
        ds.applyUpdates();
        applyBest = std::min(applyBest, t.nsecsElapsed() / 1e6);
    }
    // round offsets each run's values: in round 1, ID 5 gets C2 = 5 * 1.25 + 1 = 7.25 and C3 = 5 %
    // 97 + 1 = 6.
    int round = 0;
    const double rawApply = bestOf([&] {
        ++round;
        Transaction tx(c);
        // Prepared once per run and reused for all 10,000 rows in one transaction, matching what
        // the dataset applies.
        QSqlQuery q = c.prepare(QStringLiteral("UPDATE B SET C2 = ?, C3 = ? WHERE ID = ?"));
        for (int i = 1; i <= kApplyRows; ++i) {
            q.bindValue(0, i * 1.25 + round);
            q.bindValue(1, i % 97 + round);
            q.bindValue(2, i);
            c.execPrepared(q);
        }
        tx.commit();
    });
    over += report(engine, "apply 10,000 changed rows", applyBest, rawApply);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int over = kx::bench::onEachEngine(argc, argv, run);
    // The exit status is 1 whenever onEachEngine returns anything but 0.
    return over == 0 ? 0 : 1;
}
