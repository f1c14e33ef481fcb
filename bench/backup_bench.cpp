// Backup and restore of an account set with many ledger rows, against a raw baseline in the same run, on
// each engine:
//  - backup (KxBackup::write: snapshot, every table, row counts, rename) vs copying the same tables into a
//    plain SQLite file with plain statements in one transaction (bound: 2 times);
//  - restore (KxBackup::restore, as the program restores: a new account set from the creation script, the
//    file's checks, dependency order, triggers off, row counts, checksums, type checks) vs the engine's own
//    bulk load of the same rows into the same schema (bench/bulkload.h: INSERT ... SELECT from the attached
//    file on SQLite, COPY on PostgreSQL, the keys and indexes built after the rows), both from an empty
//    server to a committed set, in turns (bound: 2 times). The restored set must hold every row.
// Usage: bench_backup_bench [host:port] [rows]   (PostgreSQL from the argument or KX_TEST_PG; rows default 1,000,000)
#include "benchengines.h"
#include "bulkload.h"
#include "data/accountset.h"
#include "data/kxbackup.h"
#include "data/scriptcipher.h"
#include "data/serveradmin.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <libpq-fe.h>

#include <cstdio>
#include <functional>

using namespace kx;

namespace {

int g_rows = 1000000;

double seconds(const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed() / 1e9;
}

const CreationScript& script()
{
    static const CreationScript s = [] {
        const ScriptCipher cipher;
        return CreationScript::readFile(defaultCreationScriptPath(), &cipher);
    }();
    return s;
}

void populate(Connection& c)
{
    NewAccountSet a;
    a.code = QStringLiteral("kxbench");
    a.companyName = QStringLiteral("基准测试");
    AccountSetCreator::populate(c, script(), a);
}

// n stock-flow rows, as posting writes them.
void fillLedger(Connection& c, int n)
{
    Transaction t(c);
    QSqlQuery q = c.prepare(QStringLiteral(
        "INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, GOODSID, STOREID, "
        "UNITID, INQTY, INPRICE, INAMOUNT, EQTY, EPRICE, EAMOUNT, MEMO) VALUES (?, '201501', 'STORECGRKM', ?, ?, 1, ?, ?, ?, '01', ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("%1").arg(i + 1, 12, 10, QLatin1Char('0'));
        const QString bill = QStringLiteral("B%1").arg(i / 10, 8, 10, QLatin1Char('0'));
        q.bindValue(0, id);
        q.bindValue(1, bill);
        q.bindValue(2, id);
        q.bindValue(3, bill);
        q.bindValue(4, QDate(2015, 1, 1 + i % 28));
        q.bindValue(5, QStringLiteral("G%1").arg(i % 500, 4, 10, QLatin1Char('0')));
        q.bindValue(6, QStringLiteral("U%1").arg(i % 500, 4, 10, QLatin1Char('0')));
        q.bindValue(7, double(1 + i % 9));
        q.bindValue(8, 2.5);
        q.bindValue(9, 2.5 * (1 + i % 9));
        q.bindValue(10, double(i % 100));
        q.bindValue(11, 2.5);
        q.bindValue(12, 2.5 * (i % 100));
        q.bindValue(13, QStringLiteral("入库"));
        c.execPrepared(q);
    }
    t.commit();
}

QStringList columnsOf(Connection& c, const QString& table)
{
    return c.dialect().columns(c, table);
}

// The plainest backup: every table into a plain SQLite file, one transaction.
void rawBackup(Connection& c, const QString& path)
{
    const QString name = QStringLiteral("raw_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery w(db);
        w.exec(QStringLiteral("PRAGMA journal_mode = OFF"));
        w.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        w.exec(QStringLiteral("BEGIN"));
        for (const QString& table : c.dialect().tables(c)) {
            const QStringList cols = columnsOf(c, table);
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            w.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(table, cols.join(',')));
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(',')));
            QSqlQuery r(c.db());
            r.setForwardOnly(true);
            r.exec(QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), table));
            while (r.next()) {
                for (int i = 0; i < cols.size(); ++i)
                    ins.bindValue(i, r.value(i));
                ins.exec();
            }
        }
        w.exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

int run(const char* engine, Connection& c)
{
    populate(c);
    fillLedger(c, g_rows);
    QTemporaryDir dir;
    const double raw = seconds([&] { rawBackup(c, dir.filePath(QStringLiteral("raw.kx"))); });
    const double real = seconds([&] { KxBackup::write(c, dir.filePath(QStringLiteral("real.kx")), QStringLiteral("TRV5000PRO")); });

    // The backup restored as a new account set, and loaded by the engine's own bulk load, in turns.
    const bool pg = c.dialect().isPostgres();
    const LinkString server = pg ? c.link().withDatabase(QStringLiteral("postgres")) : LinkString::sqlite(dir.path(), QStringLiteral("master"));
    const ServerAdmin admin(server);
    const QString file = dir.filePath(QStringLiteral("real.kx"));
    const bench::BackupTables tables = bench::backupTables(file);
    double rawIn = 1e300, realIn = 1e300;
    int over = 0;
    for (int round = 0; round < 2; ++round) {
        const QString a = QStringLiteral("kxbr_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        const QString b = QStringLiteral("kxbr_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        realIn = std::min(realIn, seconds([&] { KxBackup::restore(admin, a, file, defaultCreationScriptPath()); }));
        rawIn = std::min(rawIn, seconds([&] {
                             if (pg)
                                 bench::postgresBulkLoad(admin, server, b, file, defaultCreationScriptPath(), tables);
                             else
                                 bench::sqliteBulkLoad(admin, b, file, defaultCreationScriptPath(), tables);
                         }));
        for (const QString& code : {a, b}) {
            qlonglong rows = 0;
            {
                auto set = Connection::open(admin.linkTo(code));
                rows = set->scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW")).toLongLong();
            }
            admin.drop(code);
            if (rows != g_rows) {
                std::printf("%-10s restored %lld of %d stock-flow rows\n", engine, rows, g_rows);
                ++over;
            }
        }
    }

    const auto report = [&](const char* what, double r, double base) {
        const double ratio = r / base;
        const bool bad = ratio > 2.0;
        over += bad;
        std::printf("%-10s %-8s %9d rows  %7.2f s vs raw %7.2f s  ratio %.2f (bound 2)%s\n", engine, what, g_rows, r, base,
                    ratio, bad ? "  OVER" : "");
    };
    report("backup", real, raw);
    report("restore", realIn, rawIn);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerServerProcedures();
    if (argc > 2)
        g_rows = QString::fromLocal8Bit(argv[2]).toInt();
    return bench::onEachEngine(argc, argv, run) == 0 ? 0 : 1;
}
