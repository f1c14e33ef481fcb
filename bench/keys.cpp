// Keys and bill numbers drawn through the procedures, on SQLite and, when KX_TEST_PG names a server, on
// PostgreSQL, each against the plainest code doing the same work, each call in its own transaction:
//  - GETKEYVALUE vs the raw counter update it is built on, counted up and read back in one statement
//    (bound: 1.5 times);
//  - GET_BILL_NO vs the plain statements of a bill number: the numbering option, the month's serial
//    counted up and returned, the number looked up among the table's bills (bound: 1.5 times).
// Exit code 1 when a figure is over its bound.
//   bench_keys [calls]
#include "benchengines.h"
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

int run(const char* engine, const LinkString& server, int n)
{
    int over = 0;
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
        const auto counter = [&] {
            for (int i = 0; i < n / 10; ++i) {
                Transaction tx(*c);
                c->scalar(QStringLiteral("UPDATE KEYVALUETABLE SET KEYVALUE = KEYVALUE + 1 WHERE TABLENAME = ? RETURNING KEYVALUE"),
                          {"RAW"});
                tx.commit();
            }
        };
        const auto plainBillNumbers = [&] {
            for (int i = 0; i < n / 10; ++i) {
                Transaction tx(*c);
                c->scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'BILLNOFLAG'"));
                const qlonglong serial =
                    c->scalar(QStringLiteral("INSERT INTO BILLNOSERIAL (TABLENAME, BILLFLAG, DATEPART, SERIAL) VALUES (?, ?, ?, 1) "
                                             "ON CONFLICT (TABLENAME, BILLFLAG, DATEPART) DO UPDATE SET SERIAL = BILLNOSERIAL.SERIAL + 1 "
                                             "RETURNING SERIAL"),
                              {"PLAIN", "RK", "2004-07"})
                        .toLongLong();
                c->query(QStringLiteral("SELECT 1 FROM STORECGRKM WHERE CODE = ?"),
                         {QStringLiteral("RK-2004-07-%1").arg(serial, 4, 10, QLatin1Char('0'))});
                tx.commit();
            }
        };
        // Ten rounds of a tenth of the calls each, the procedure and its baseline in turns.
        const auto [raw, key] = bench::inTurns(counter, [&] {
            for (int i = 0; i < n / 10; ++i)
                c->call(QStringLiteral("GETKEYVALUE"), {"GOODS", QVariant()});
        }, 10);
        const auto [plainBill, bill] = bench::inTurns(plainBillNumbers, [&] {
            for (int i = 0; i < n / 10; ++i)
                c->call(QStringLiteral("GET_BILL_NO"), {"STORECGRKM", "2004-07-01", "RK", QVariant()});
        }, 10);
        std::printf("%-10s create account set %.0f ms; medians of ten rounds of %d calls\n", engine, createMs, n / 10);
        over += bench::report(engine, "GETKEYVALUE vs the raw counter update, read back", key, raw, 1.5);
        over += bench::report(engine, "GET_BILL_NO vs its plain statements", bill, plainBill, 1.5);
    }
    admin.drop(name);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 2000;
    server::registerServerProcedures();
    QTemporaryDir dir;
    int over = run("SQLite", LinkString::sqlite(dir.path(), QStringLiteral("master")), n);
    const QByteArray pg = qgetenv("KX_TEST_PG");
    if (!pg.isEmpty()) {
        const QString hp = QString::fromLocal8Bit(pg);
        const int colon = hp.lastIndexOf(QLatin1Char(':'));
        over += run("PostgreSQL", LinkString::postgres(hp.left(colon), hp.mid(colon + 1).toInt(), QStringLiteral("postgres"), QString(),
                                             QStringLiteral("postgres")), n);
    }
    return over == 0 ? 0 : 1;
}
