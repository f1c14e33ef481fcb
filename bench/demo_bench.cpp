// The demo account set against baselines measured in the same run, on each engine:
//  - generating a year of business vs the time its bills spend in the program's own saving, posting,
//    settling and closing paths, the ledger benchmark's path (bound: 1.5 times: the generator's own
//    choices and reads cost at most half as much again);
//  - restoring the demo backup, the first login's work on a fresh install, vs restoring the master-data
//    sample alone, as the first login did before (bound: 2 times).
// Usage: bench_demo_bench [host:port [BILLS_PER_MONTH]]   (PostgreSQL from the argument or KX_TEST_PG)
#include "benchengines.h"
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

int g_billsPerMonth = 150;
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

double restoreMs(const LinkString& server, const QString& backup)
{
    const ServerAdmin admin(server);
    std::vector<double> t;
    for (int r = 0; r < 3; ++r) {
        const QString code = QStringLiteral("kxdemo_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        QElapsedTimer timer;
        timer.start();
        KxBackup::restore(admin, code, backup, defaultCreationScriptPath());
        t.push_back(double(timer.nsecsElapsed()) / 1e6);
        admin.drop(code);
    }
    return median(t);
}

int run(const char* engine, Connection& c, const LinkString& link)
{
    int over = 0;
    QTemporaryDir dir;
    // The master-data sample alone, as the demo was.
    populate(c);
    const QString small = dir.filePath(QStringLiteral("small.kx"));
    KxBackup::write(c, small, QStringLiteral("TRV5000PRO"));

    server::DemoPlan plan;
    plan.buildMonth = QDate(2026, 12, 1);
    plan.billsPerMonth = g_billsPerMonth;
    QElapsedTimer timer;
    timer.start();
    const server::DemoSummary sum = server::generateDemo(c, plan);
    const double total = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-10s generated %d bills, %d lines\n", engine, sum.bills, sum.lines);
    over += report(engine, "generate the demo vs its bills' save/post/close paths", total, sum.pathMs, 1.5);

    const QString demo = dir.filePath(QStringLiteral("demo.kx"));
    KxBackup::write(c, demo, QStringLiteral("TRV5000PRO"));
    const LinkString server = link.engine() == Engine::Postgres
                                  ? LinkString::postgres(link.host(), link.port(), link.user(), link.password(), QStringLiteral("postgres"))
                                  : LinkString::sqlite(dir.filePath(QStringLiteral("data")), QStringLiteral("master"));
    over += report(engine, "restore the demo vs the master-data sample", restoreMs(server, demo), restoreMs(server, small), 2);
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
