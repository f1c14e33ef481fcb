// The demo account set against baselines measured in the same run, on each engine:
//  - generating a year of business at a larger size (BILLS_PER_MONTH, default 1,500) vs the normal demo's
//    150 bills a month, per bill (bound: 1.3 times: the generator's cost grows with the bills, not with
//    the history before them);
//  - restoring the demo backup, the first login's work on a fresh install, vs the engine's own bulk load of
//    the same file into the same schema (bound: 2 times).
// Usage: bench_demo_bench [host:port [BILLS_PER_MONTH]]   (PostgreSQL from the argument or KX_TEST_PG)
#include "benchengines.h"
#include "bulkload.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/kxbackup.h"
#include "data/scriptcipher.h"
#include "data/serveradmin.h"
#include "server/demodata.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kx;

namespace {

using bench::median;

int g_billsPerMonth = 1500;
constexpr int kNormalBills = 150;
QString g_seedSql;

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-52s %10.1f ms  baseline %10.1f ms  ratio %5.2f (bound %.1f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    std::fflush(stdout);
    return ratio > bound ? 1 : 0;
}

void populate(Connection& c)
{
    bench::populateBenchSet(c);
    QFile seed(g_seedSql);
    if (!seed.open(QIODevice::ReadOnly | QIODevice::Text))
        throw KxError(QStringLiteral("cannot read ") + g_seedSql);
    QTextStream in(&seed);
    Transaction t(c);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1String("--")))
            c.exec(line);
    }
    t.commit();
}

// Restoring a backup and the engine's own bulk load of it, in turns; medians of three.
std::pair<double, double> restoreMs(const LinkString& server, const QString& backup)
{
    const ServerAdmin admin(server);
    const bench::BackupTables tables = bench::backupTables(backup);
    std::vector<double> restore, bulk;
    for (int r = 0; r < 3; ++r) {
        const QString a = QStringLiteral("kxdemo_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString b = QStringLiteral("kxdemo_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        restore.push_back(bench::ms([&] { KxBackup::restore(admin, a, backup, defaultCreationScriptPath()); }));
        bulk.push_back(bench::ms([&] {
            if (server.engine() == Engine::Postgres)
                bench::postgresBulkLoad(admin, server, b, backup, defaultCreationScriptPath(), tables);
            else
                bench::sqliteBulkLoad(admin, b, backup, defaultCreationScriptPath(), tables);
        }));
        admin.drop(a);
        admin.drop(b);
    }
    return {median(restore), median(bulk)};
}

// A year of business generated into a new account set: milliseconds per bill.
double generated(const char* engine, Connection& c, int billsPerMonth, int& bills)
{
    populate(c);
    server::DemoPlan plan;
    plan.buildMonth = QDate(2026, 12, 1);
    plan.billsPerMonth = billsPerMonth;
    QElapsedTimer timer;
    timer.start();
    const server::DemoSummary sum = server::generateDemo(c, plan);
    const double total = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-10s generated %d bills a month: %d bills, %d lines in %.1f s\n", engine, billsPerMonth, sum.bills, sum.lines,
                total / 1000);
    std::fflush(stdout);
    bills = sum.bills;
    return total / sum.bills;
}

// Empties the scratch database for the next set.
void clear(Connection& c)
{
    if (c.dialect().isPostgres()) {
        c.exec(QStringLiteral("DROP SCHEMA public CASCADE"));
        c.exec(QStringLiteral("CREATE SCHEMA public"));
        return;
    }
    c.exec(QStringLiteral("PRAGMA foreign_keys = OFF"));
    for (const char* type : {"view", "table"})
        for (const auto& r : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'"),
                                     {QLatin1String(type)})
                 .rows)
            c.exec(QStringLiteral("DROP %1 IF EXISTS \"%2\"").arg(QLatin1String(type), r[0].toString()));
    c.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
}

int run(const char* engine, Connection& c, const LinkString& link)
{
    int over = 0;
    QTemporaryDir dir;
    int bills = 0;
    const double normal = generated(engine, c, kNormalBills, bills);
    const QString demo = dir.filePath(QStringLiteral("demo.kx"));
    KxBackup::write(c, demo, QStringLiteral("TRV5000PRO"));
    clear(c);
    const double larger = generated(engine, c, g_billsPerMonth, bills);
    over += report(engine, "generate: per bill at the larger size vs the normal demo", larger, normal, 1.3);

    const LinkString server = link.engine() == Engine::Postgres
                                  ? LinkString::postgres(link.host(), link.port(), link.user(), link.password(), QStringLiteral("postgres"))
                                  : LinkString::sqlite(dir.filePath(QStringLiteral("data")), QStringLiteral("master"));
    const auto [restore, bulk] = restoreMs(server, demo);
    over += report(engine, "restore the demo vs the engine's bulk load of it", restore, bulk, 2);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerServerProcedures();
    if (argc > 2)
        g_billsPerMonth = QString::fromLocal8Bit(argv[2]).toInt();
    g_seedSql = QStringLiteral(KX_DEMO_SEED);
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
