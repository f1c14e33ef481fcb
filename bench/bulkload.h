#pragma once
// The engines' own bulk load of a backup's rows, the plainest way to the same restored set: the schema from
// the creation script, then every table's rows as they stand in the file, in one transaction (SQLite:
// INSERT ... SELECT from the attached file; PostgreSQL: COPY through libpq, then ANALYZE). No checks: the
// restore's own checks are what a benchmark weighs against it.
#include "data/accountset.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/scriptcipher.h"
#include "data/serveradmin.h"
#include "support/errors.h"

#include <libpq-fe.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

#include <utility>
#include <vector>

namespace kx::bench {

// The tables of a backup file and their columns, read once.
struct BackupTables {
    std::vector<std::pair<QString, QStringList>> tables;
};

inline BackupTables backupTables(const QString& path)
{
    BackupTables out;
    const QString name = QStringLiteral("kxbig_read_") + QUuid::createUuid().toString(QUuid::Id128).left(6);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        for (const QString& t : names) {
            QSqlQuery c(db);
            c.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(t));
            QStringList cols;
            while (c.next())
                cols << c.value(1).toString();
            out.tables.emplace_back(t, cols);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// The columns a backup table and the set's table share, for a plain copy.
inline QStringList shared(Connection& c, const QString& table, const QStringList& fileColumns)
{
    const QStringList target = c.dialect().columns(c, table);
    QStringList both;
    for (const QString& f : fileColumns)
        if (target.contains(f, Qt::CaseInsensitive))
            both << f;
    return both;
}

// Runs the creation script on the new set, in one transaction, and lists per table of the file the
// columns the set holds too: what a bulk load of the file writes.
inline std::vector<std::pair<QString, QStringList>> createAndPlan(Connection& c, const CreationScript& script,
                                                                  const BackupTables& tables)
{
    std::vector<std::pair<QString, QStringList>> plan;
    Transaction t(c);
    script.run(c);
    for (const auto& [table, cols] : tables.tables) {
        const QStringList both = shared(c, table, cols);
        if (!both.isEmpty())
            plan.emplace_back(table, both);
    }
    t.commit();
    return plan;
}

// SQLite's own bulk load: the schema from the creation script, then every table filled by one
// INSERT ... SELECT from the attached backup, in one transaction.
inline void sqliteBulkLoad(const ServerAdmin& admin, const QString& code, const QString& path, const QString& scriptPath,
                           const BackupTables& tables)
{
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(scriptPath, &cipher);
    admin.create(code);
    auto c = Connection::open(admin.linkTo(code));
    const auto plan = createAndPlan(*c, script, tables);
    c->exec(QStringLiteral("ATTACH DATABASE ? AS kx"), {path});
    {
        // The rows are taken as they were: the triggers are off for the load, and the keys are checked
        // once, at the commit.
        Transaction t(*c);
        c->exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
        const RowSet triggers = c->query(QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'trigger'"));
        for (const auto& r : triggers.rows)
            c->exec(QStringLiteral("DROP TRIGGER main.%1").arg(r[0].toString()));
        for (const auto& [table, both] : plan) {
            c->exec(QStringLiteral("DELETE FROM main.%1").arg(table));
            c->exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM kx.%1").arg(table, both.join(QLatin1Char(','))));
        }
        for (const auto& r : triggers.rows)
            c->execScript(r[1].toString());
        t.commit();
    }
    c->exec(QStringLiteral("DETACH DATABASE kx"));
    c->close();
}

inline QByteArray copyText(const QVariant& v)
{
    if (v.isNull())
        return QByteArrayLiteral("\\N");
    QByteArray s = v.toString().toUtf8();
    s.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    return s;
}

// PostgreSQL's own bulk load: the schema from the creation script, then every table filled by COPY from
// the rows of the backup, in one transaction, and ANALYZE.
inline void postgresBulkLoad(const ServerAdmin& admin, const LinkString& server, const QString& code, const QString& path,
                             const QString& scriptPath, const BackupTables& tables)
{
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(scriptPath, &cipher);
    admin.create(code);
    std::vector<std::pair<QString, QStringList>> plan;
    {
        auto c = Connection::open(admin.linkTo(code));
        plan = createAndPlan(*c, script, tables);
        c->close();
    }
    const QByteArray conninfo = QStringLiteral("host=%1 port=%2 user=%3 dbname=%4")
                                    .arg(server.host())
                                    .arg(server.port())
                                    .arg(server.user().isEmpty() ? QStringLiteral("postgres") : server.user(), code.toLower())
                                    .toUtf8();
    PGconn* pg = PQconnectdb(conninfo.constData());
    if (PQstatus(pg) != CONNECTION_OK)
        throw KxError(QString::fromUtf8(PQerrorMessage(pg)));
    const auto run = [pg](const QByteArray& sql, ExecStatusType want) {
        PGresult* r = PQexec(pg, sql.constData());
        const bool ok = PQresultStatus(r) == want;
        PQclear(r);
        if (!ok)
            throw KxError(QString::fromUtf8(PQerrorMessage(pg)) + QString::fromUtf8(sql));
    };
    const QString name = QStringLiteral("kxbig_copy_") + QUuid::createUuid().toString(QUuid::Id128).left(6);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        run("BEGIN", PGRES_COMMAND_OK);
        run("SET LOCAL session_replication_role = replica", PGRES_COMMAND_OK);
        for (const auto& [table, cols] : plan) {
            run(QStringLiteral("DELETE FROM %1").arg(table).toUtf8(), PGRES_COMMAND_OK);
            run(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, cols.join(QLatin1Char(','))).toUtf8(), PGRES_COPY_IN);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.exec(QStringLiteral("SELECT %2 FROM \"%1\"").arg(table, cols.join(QLatin1Char(','))));
            QByteArray buf;
            const int n = int(cols.size());
            while (q.next()) {
                for (int i = 0; i < n; ++i) {
                    if (i)
                        buf += '\t';
                    buf += copyText(q.value(i));
                }
                buf += '\n';
                if (buf.size() > (1 << 20)) {
                    PQputCopyData(pg, buf.constData(), int(buf.size()));
                    buf.clear();
                }
            }
            if (!buf.isEmpty())
                PQputCopyData(pg, buf.constData(), int(buf.size()));
            PQputCopyEnd(pg, nullptr);
            PGresult* r = PQgetResult(pg);
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok)
                throw KxError(QString::fromUtf8(PQerrorMessage(pg)));
        }
        run("COMMIT", PGRES_COMMAND_OK);
        run("ANALYZE", PGRES_COMMAND_OK);
    }
    QSqlDatabase::removeDatabase(name);
    PQfinish(pg);
}

} // namespace kx::bench
