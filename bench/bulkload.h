#pragma once
// The engines' own bulk load of a backup's rows, the plainest way to the same restored set, as the engines'
// own tools load a dump (pg_restore --single-transaction, the SQLite shell's .clone): the tables from the
// creation script, every table's rows as they stand in the file, then the keys and indexes built once over
// the rows loaded, in one transaction (SQLite: INSERT ... SELECT from the attached file; PostgreSQL: COPY
// through libpq, then ANALYZE). No checks: the restore's own checks are what a benchmark weighs against it.
#include "data/accountset.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/scriptcipher.h"
#include "data/serveradmin.h"
#include "support/errors.h"

#include <libpq-fe.h>

#include <QSqlDatabase>
#include <QSqlDriver>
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

// Runs the creation script on the new set and lists per table of the file the columns the set holds too:
// what a bulk load of the file writes.
inline std::vector<std::pair<QString, QStringList>> createAndPlan(Connection& c, const CreationScript& script,
                                                                  const BackupTables& tables)
{
    std::vector<std::pair<QString, QStringList>> plan;
    script.run(c);
    for (const auto& [table, cols] : tables.tables) {
        const QStringList both = shared(c, table, cols);
        if (!both.isEmpty())
            plan.emplace_back(table, both);
    }
    return plan;
}

// The keys and indexes the creation script made, taken off before the rows are loaded and put back after,
// so each is built once over the rows, as a dump's load builds them. (SQLite keeps a table's own keys,
// which it cannot take off: its shell's .clone loads under them too.) Statements to run after the load,
// in order.
inline QStringList takeOffIndexes(Connection& c)
{
    QStringList after;
    if (!c.dialect().isPostgres()) {
        for (const auto& r : c.query(QStringLiteral("SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL")).rows) {
            c.exec(QStringLiteral("DROP INDEX main.%1").arg(r[0].toString()));
            after << r[1].toString();
        }
        return after;
    }
    // Foreign keys go first and come back last; primary and unique keys come back before the indexes.
    const RowSet keys = c.query(QStringLiteral("SELECT conrelid::regclass::text, conname, pg_get_constraintdef(oid), contype FROM pg_constraint "
                                               "WHERE connamespace = 'public'::regnamespace AND contype IN ('p', 'u', 'f') "
                                               "ORDER BY contype = 'f' DESC, conname"));
    const RowSet indexes = c.query(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'public' AND indexname NOT IN "
                                                  "(SELECT conname FROM pg_constraint WHERE connamespace = 'public'::regnamespace)"));
    for (const auto& r : indexes.rows)
        c.exec(QStringLiteral("DROP INDEX %1").arg(r[0].toString()));
    QStringList foreign;
    for (const auto& r : keys.rows) {
        c.exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(r[0].toString(), r[1].toString()));
        const QString add = QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3").arg(r[0].toString(), r[1].toString(), r[2].toString());
        (r[3].toString() == QLatin1String("f") ? foreign : after) << add;
    }
    for (const auto& r : indexes.rows)
        after << r[1].toString();
    return after + foreign;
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
    // The tables first (a file is attached outside a transaction, and only once the set's own columns are
    // read), then the rows and the indexes.
    std::vector<std::pair<QString, QStringList>> plan;
    QStringList indexes;
    {
        Transaction t(*c);
        plan = createAndPlan(*c, script, tables);
        indexes = takeOffIndexes(*c);
        t.commit();
    }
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
        for (const QString& sql : indexes)
            c->exec(sql);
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
inline void postgresBulkLoad(const ServerAdmin& admin, const LinkString&, const QString& code, const QString& path,
                             const QString& scriptPath, const BackupTables& tables)
{
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(scriptPath, &cipher);
    admin.create(code);
    auto c = Connection::open(admin.linkTo(code));
    // COPY through the session's own libpq connection.
    PGconn* pg = *static_cast<PGconn* const*>(c->db().driver()->handle().constData());
    const QString name = QStringLiteral("kxbig_copy_") + QUuid::createUuid().toString(QUuid::Id128).left(6);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        // The tables, then the rows, then the keys and indexes, in one transaction.
        Transaction t(*c);
        const auto plan = createAndPlan(*c, script, tables);
        const QStringList indexes = takeOffIndexes(*c);
        c->exec(QStringLiteral("SET LOCAL session_replication_role = replica"));
        for (const auto& [table, cols] : plan) {
            c->exec(QStringLiteral("DELETE FROM %1").arg(table));
            PQclear(PQexec(pg, QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, cols.join(QLatin1Char(','))).toUtf8().constData()));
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
            bool ok = true;
            while (PGresult* r = PQgetResult(pg)) {
                ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
            }
            if (!ok)
                throw KxError(QStringLiteral("COPY %1: ").arg(table) + QString::fromUtf8(PQerrorMessage(pg)));
        }
        for (const QString& sql : indexes)
            c->exec(sql);
        t.commit();
        c->exec(QStringLiteral("ANALYZE"));
    }
    c->close();
    QSqlDatabase::removeDatabase(name);
}

} // namespace kx::bench
