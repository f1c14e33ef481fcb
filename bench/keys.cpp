// Keys and bill numbers drawn through the procedures, as a ratio to the raw counter update they are built
// on (one statement in its own transaction), on SQLite and, when KX_TEST_PG names a server, on PostgreSQL.
//   bench_keys [calls]
#include "data/accountset.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

using namespace kx;

namespace {

double timeIt(int n, const std::function<void(int)>& f)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        f(i);
    return double(t.nsecsElapsed()) / 1e6;
}

void run(const char* engine, const LinkString& server, int n)
{
    const ServerAdmin admin(server);
    const QString name = QStringLiteral("kxbench%1").arg(QCoreApplication::applicationPid());
    if (admin.exists(name))
        admin.drop(name);
    NewAccountSet a;
    a.code = name;
    a.companyName = QStringLiteral("bench");
    QElapsedTimer created;
    created.start();
    const LinkString link = AccountSetCreator(admin).create(a);
    const double createMs = double(created.nsecsElapsed()) / 1e6;
    {
        auto c = Connection::open(link);
        c->exec(QStringLiteral("INSERT INTO KEYVALUETABLE (TABLENAME, KEYVALUE) VALUES ('RAW', 0)"));
        const double raw = timeIt(n, [&](int) {
            Transaction tx(*c);
            c->exec(QStringLiteral("UPDATE KEYVALUETABLE SET KEYVALUE = KEYVALUE + 1 WHERE TABLENAME = ?"), {"RAW"});
            tx.commit();
        });
        const double key = timeIt(n, [&](int) { c->call(QStringLiteral("GETKEYVALUE"), {"GOODS", QVariant()}); });
        const double bill = timeIt(n, [&](int) {
            c->call(QStringLiteral("GET_BILL_NO"), {"STORECGRKM", "2004-07-01", "RK", QVariant()});
        });
        std::printf("%-8s create account set %.0f ms; %d calls: raw counter %.1f ms, GETKEYVALUE %.2fx, GET_BILL_NO %.2fx\n",
                    engine, createMs, n, raw, key / raw, bill / raw);
    }
    admin.drop(name);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    server::registerServerProcedures();
    QTemporaryDir dir;
    run("SQLite", LinkString::sqlite(dir.path(), QStringLiteral("master")), n);
    const QByteArray pg = qgetenv("KX_TEST_PG");
    if (!pg.isEmpty()) {
        const QString hp = QString::fromLocal8Bit(pg);
        const int colon = hp.lastIndexOf(QLatin1Char(':'));
        run("Postgres", LinkString::postgres(hp.left(colon), hp.mid(colon + 1).toInt(), QStringLiteral("postgres"), QString(),
                                             QStringLiteral("postgres")), n);
    }
    return 0;
}
