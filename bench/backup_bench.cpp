// Backup and restore of an account set with many ledger rows, against a raw baseline in the same run, on
// each engine:
//  - backup (KxBackup::write: snapshot, every table, row counts, rename) vs copying the same tables into a
//    plain SQLite file with plain statements in one transaction (bound: 2 times);
//  - restore (KxBackup::load: checks, dependency order, triggers off, row counts, checksums, type checks)
//    onto a fresh account set vs the engine's own plainest bulk load of the same rows in one transaction:
//    COPY ... FROM STDIN on PostgreSQL, prepared inserts on SQLite (bound: 2 times).
// Usage: bench_backup_bench [host:port] [rows]   (PostgreSQL from the argument or KX_TEST_PG; rows default 1,000,000)
#include "benchengines.h"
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

// The server's plain bulk load of a table from the rows of a query: COPY in text format, values as
// QVariant prints them.
void copyIn(Connection& c, const QString& table, const QStringList& cols, QSqlQuery& r)
{
    PGconn* pg = *static_cast<PGconn* const*>(c.db().driver()->handle().constData());
    PQclear(PQexec(pg, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, cols.join(',')).toUtf8().constData()));
    QByteArray buf;
    while (r.next()) {
        for (int i = 0; i < cols.size(); ++i) {
            if (i)
                buf += '\t';
            const QVariant v = r.value(i);
            if (v.isNull())
                buf += "\\N";
            else if (v.typeId() == QMetaType::QByteArray)
                buf += "\\\\x" + v.toByteArray().toHex();
            else
                for (const char ch : v.toString().toUtf8()) {
                    if (ch == '\\' || ch == '\t' || ch == '\n' || ch == '\r')
                        buf += '\\';
                    buf += ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : ch;
                }
        }
        buf += '\n';
        if (buf.size() > (1 << 20)) {
            PQputCopyData(pg, buf.constData(), int(buf.size()));
            buf.clear();
        }
    }
    PQputCopyData(pg, buf.constData(), int(buf.size()));
    PQputCopyEnd(pg, nullptr);
    while (PGresult* res = PQgetResult(pg)) {
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            std::fprintf(stderr, "COPY %s: %s\n", qPrintable(table), PQresultErrorMessage(res));
        PQclear(res);
    }
}

// The plainest restore of every table from a backup file: delete, then load every row in bulk, one transaction.
void rawRestore(Connection& c, const QString& path)
{
    const QString name = QStringLiteral("raw_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
        Transaction t(c);
        for (const QString& table : c.dialect().tables(c)) {
            QSqlQuery has(db);
            has.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = '%1'").arg(table.toUpper()));
            if (!has.next() || has.value(0).toInt() == 0)
                continue;
            const QStringList cols = columnsOf(c, table);
            QStringList marks;
            for (int i = 0; i < cols.size(); ++i)
                marks << QStringLiteral("?");
            c.exec(QStringLiteral("DELETE FROM %1").arg(table));
            QSqlQuery r(db);
            r.setForwardOnly(true);
            r.exec(QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), table.toUpper()));
            if (c.dialect().isPostgres()) {
                copyIn(c, table, cols, r);
                continue;
            }
            QSqlQuery ins = c.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(',')));
            while (r.next()) {
                for (int i = 0; i < cols.size(); ++i)
                    ins.bindValue(i, r.value(i));
                c.execPrepared(ins);
            }
        }
        t.commit();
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

    // Two fresh account sets on the same engine to restore into.
    const bool pg = c.dialect().isPostgres();
    const ServerAdmin admin(pg ? c.link().withDatabase(QStringLiteral("postgres")) : LinkString::sqlite(dir.path(), QStringLiteral("master")));
    const QString a = QStringLiteral("kxbr_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString b = QStringLiteral("kxbr_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    admin.create(a);
    admin.create(b);
    double rawIn = 0, realIn = 0;
    {
        auto ca = Connection::open(admin.linkTo(a));
        auto cb = Connection::open(admin.linkTo(b));
        populate(*ca);
        populate(*cb);
        // The plain copy runs without the triggers' work, as the real load does.
        rawIn = seconds([&] { rawRestore(*ca, dir.filePath(QStringLiteral("real.kx"))); });
        realIn = seconds([&] { KxBackup::load(*cb, dir.filePath(QStringLiteral("real.kx"))); });
    }
    admin.drop(a);
    admin.drop(b);

    int over = 0;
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
