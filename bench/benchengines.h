#pragma once
// Runs one benchmark body on each engine: a scratch SQLite file, then a scratch database on the PostgreSQL
// server named as "host:port" by the first argument or KX_TEST_PG (skipped with a note when neither is given).
// Returns the number of figures over their limit, as the body counts them.
#include "data/accountset.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/scriptcipher.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace kx::bench {

// Milliseconds one call of fn takes.
inline double ms(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return double(t.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The medians of runs of two bodies run in turns, so that a busy machine slows both alike.
inline std::pair<double, double> inTurns(const std::function<void()>& a, const std::function<void()>& b, int runs = 7)
{
    std::vector<double> x, y;
    for (int i = 0; i < runs; ++i) {
        x.push_back(ms(a));
        y.push_back(ms(b));
    }
    return {median(x), median(y)};
}

// Prints one figure against its baseline and bound; 1 when the ratio is over the bound, for the exit code.
inline int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    const bool over = !(ratio <= bound);   // a baseline of nothing, or a figure that is no number, fails too
    std::printf("%-10s %-60s %10.2f ms  baseline %10.2f ms  ratio %5.2f (bound %.1f)%s\n", engine, what, mine, base, ratio,
                bound, over ? "   ** over **" : "");
    std::fflush(stdout);
    return over ? 1 : 0;
}

// Makes the connected database a new, empty account set "kxbench" from the shipped creation script.
inline void populateBenchSet(Connection& c)
{
    const ScriptCipher cipher;
    NewAccountSet a;
    a.code = QStringLiteral("kxbench");
    a.companyName = QStringLiteral("基准测试");
    AccountSetCreator::populate(c, CreationScript::readFile(defaultCreationScriptPath(), &cipher), a);
}

// The same, handing the body the database's link as well (for a second session on it). With
// KX_BENCH_ENGINE=postgres only the server engine runs, so that a long benchmark can run its two engines
// side by side; with KX_BENCH_ENGINE=sqlite only the embedded one.
inline int onEachEngine(int argc, char** argv,
                        const std::function<int(const char*, Connection&, const LinkString&)>& run)
{
    int over = 0;
    if (qEnvironmentVariable("KX_BENCH_ENGINE") != QLatin1String("postgres")) {
        QTemporaryDir dir;
        const LinkString link = LinkString::sqlite(dir.path(), QStringLiteral("bench"));
        auto c = Connection::open(link, Connection::OpenMode::CreateIfMissing);
        over += run("SQLite", *c, link);
    }
    if (qEnvironmentVariable("KX_BENCH_ENGINE") == QLatin1String("sqlite"))
        return over;
    const QString pg = argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KX_TEST_PG");
    if (pg.isEmpty()) {
        std::printf("PostgreSQL    skipped: give host:port as the argument or in KX_TEST_PG\n");
        return over;
    }
    const QString host = pg.section(QLatin1Char(':'), 0, 0);
    const int port = pg.section(QLatin1Char(':'), 1, 1).toInt();
    const QString name = QStringLiteral("kxbench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    auto admin = Connection::open(
        LinkString::postgres(host, port, QStringLiteral("postgres"), QString(), QStringLiteral("postgres")));
    admin->exec(QStringLiteral("CREATE DATABASE %1").arg(name));
    try {
        const LinkString link = LinkString::postgres(host, port, QStringLiteral("postgres"), QString(), name);
        auto c = Connection::open(link);
        over += run("PostgreSQL", *c, link);
    } catch (const std::exception& e) {
        std::printf("PostgreSQL    failed: %s\n", e.what());
        over += 1;
    }
    admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    return over;
}

inline int onEachEngine(int argc, char** argv, const std::function<int(const char*, Connection&)>& run)
{
    return onEachEngine(argc, argv, [&run](const char* engine, Connection& c, const LinkString&) { return run(engine, c); });
}

} // namespace kx::bench
