#include "data/kxbackup.h"

#include "data/accountset.h"
#include "data/creationscript.h"
#include "data/scriptcipher.h"
#include "support/errors.h"
#include "support/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <filesystem>

namespace kx {

namespace {

const char* kDamaged = "备份文件已损坏或不是帐套备份";

QString findIn(const QStringList& names, const QString& name)
{
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

QString sqlName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// A plain SQLite connection to a backup file, removed when it goes.
class BackupFile {
public:
    BackupFile(const QString& path, bool create) : m_name(QStringLiteral("kx-backup-") + QUuid::createUuid().toString())
    {
        if (!create && !QFileInfo(path).isFile())
            throw KxError(QStringLiteral("备份文件不存在：%1").arg(path));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!create)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw KxError(QStringLiteral("备份文件无法打开：%1").arg(path));
    }
    ~BackupFile()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    QSqlQuery run(const QString& sql, const QVariantList& params = {}, const char* failure = kDamaged) const
    {
        QSqlQuery q(db());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw KxError(QStringLiteral("%1：%2").arg(QString::fromUtf8(failure), q.lastError().text()));
        for (const QVariant& v : params)
            q.addBindValue(v);
        if (!q.exec())
            throw KxError(QStringLiteral("%1：%2").arg(QString::fromUtf8(failure), q.lastError().text()));
        return q;
    }
    bool hasTable(const QString& name) const
    {
        QSqlQuery q = run(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?"), {name});
        return q.next() && q.value(0).toInt() > 0;
    }

private:
    QString m_name;
};

int formatVersion(const BackupFile& f)
{
    QSqlQuery q(f.db());
    if (!q.exec(QStringLiteral("SELECT MARKER, VERSION FROM KX_BACKUP_FORMAT")) || !q.next()
        || q.value(0).toString() != QLatin1String(KxBackup::kMarker))
        throw KxError(QString::fromUtf8(kDamaged));
    const int version = q.value(1).toInt();
    if (version > KxBackup::kVersion)
        throw KxError(QStringLiteral("备份文件的格式版本（%1）比本程序新，请先升级程序再恢复").arg(version));
    return version;
}

// The tables of the backup with the row counts recorded when it was written (-1: not recorded).
QList<QPair<QString, qint64>> backupTables(const BackupFile& f, int version)
{
    QList<QPair<QString, qint64>> out;
    if (version >= 2) {
        QSqlQuery q = f.run(QStringLiteral("SELECT NAME, ROWCOUNT FROM KX_BACKUP_TABLES ORDER BY NAME"));
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toLongLong()});
        if (q.lastError().isValid())
            throw KxError(QStringLiteral("%1：%2").arg(QString::fromUtf8(kDamaged), q.lastError().text()));
        return out;
    }
    QSqlQuery q = f.run(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'KX\\_BACKUP\\_%' ESCAPE '\\'"));
    while (q.next())
        out.append({q.value(0).toString(), -1});
    return out;
}

void checkFile(const BackupFile& f)
{
    const int version = formatVersion(f);
    {
        QSqlQuery q(f.db());
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()
            || q.value(0).toString() != QLatin1String("ok"))
            throw KxError(QStringLiteral("备份文件已损坏：%1").arg(q.lastError().isValid() ? q.lastError().text()
                                                                                       : q.value(0).toString()));
    }
    for (const auto& [table, count] : backupTables(f, version)) {
        if (count < 0)
            continue;
        if (!f.hasTable(table))
            throw KxError(QStringLiteral("备份文件已损坏：缺少表 %1").arg(table));
        QSqlQuery q = f.run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(sqlName(table)));
        if (!q.next() || q.value(0).toLongLong() != count)
            throw KxError(QStringLiteral("备份文件已损坏：表 %1 应有 %2 行，实有 %3 行")
                              .arg(table)
                              .arg(count)
                              .arg(q.value(0).toLongLong()));
    }
}

// The key counters of the ledger: PostgreSQL sequences, or the embedded engine's counter table.
QList<QPair<QString, qlonglong>> readCounters(Connection& c)
{
    QList<QPair<QString, qlonglong>> out;
    if (c.dialect().isPostgres()) {
        const RowSet seqs = c.query(QStringLiteral("SELECT sequence_name FROM information_schema.sequences "
                                                   "WHERE sequence_schema = current_schema() ORDER BY 1"));
        for (const auto& row : seqs.rows) {
            const QString name = row.value(0).toString();
            const RowSet v = c.query(QStringLiteral("SELECT last_value, is_called FROM %1").arg(sqlName(name)));
            out.append({name.toUpper(), v.value(0, 1).toBool() ? v.value(0, 0).toLongLong() : 0});
        }
    } else if (c.dialect().hasTable(c, QStringLiteral("LEDGERSEQ"))) {
        const RowSet r = c.query(QStringLiteral("SELECT NAME, VALUE FROM LEDGERSEQ ORDER BY NAME"));
        for (const auto& row : r.rows)
            out.append({row.value(0).toString().toUpper(), row.value(1).toLongLong()});
    }
    return out;
}

void writeCounters(Connection& c, const QList<QPair<QString, qlonglong>>& counters)
{
    if (c.dialect().isPostgres()) {
        const RowSet seqs = c.query(QStringLiteral("SELECT sequence_name FROM information_schema.sequences "
                                                   "WHERE sequence_schema = current_schema()"));
        QStringList names;
        for (const auto& row : seqs.rows)
            names << row.value(0).toString();
        for (const auto& [name, value] : counters) {
            const QString seq = findIn(names, name);
            if (seq.isEmpty())
                continue;
            if (value > 0)
                c.query(QStringLiteral("SELECT setval('%1', ?, true)").arg(seq), {value});
            else
                c.query(QStringLiteral("SELECT setval('%1', 1, false)").arg(seq));
        }
        return;
    }
    if (!c.dialect().hasTable(c, QStringLiteral("LEDGERSEQ")))
        return;
    for (const auto& [name, value] : counters)
        c.exec(QStringLiteral("INSERT INTO LEDGERSEQ (NAME, VALUE) VALUES (?, ?) ON CONFLICT (NAME) DO UPDATE SET VALUE = excluded.VALUE"),
               {name, value});
}

// Parents before children, by the foreign keys of the target schema.
QStringList dependencyOrder(Connection& c, const QStringList& tables)
{
    QHash<QString, QSet<QString>> parents;   // upper-case names
    if (c.dialect().isPostgres()) {
        const RowSet r = c.query(QStringLiteral(
            "SELECT t.relname, p.relname FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid "
            "JOIN pg_class p ON p.oid = k.confrelid JOIN pg_namespace n ON n.oid = k.connamespace "
            "WHERE k.contype = 'f' AND n.nspname = current_schema()"));
        for (const auto& row : r.rows)
            parents[row.value(0).toString().toUpper()].insert(row.value(1).toString().toUpper());
    } else {
        for (const QString& t : tables) {
            const RowSet r = c.query(QStringLiteral("SELECT \"table\" FROM pragma_foreign_key_list(?)"), {t});
            for (const auto& row : r.rows)
                parents[t.toUpper()].insert(row.value(0).toString().toUpper());
        }
    }
    QStringList done, left = tables;
    QSet<QString> placed;
    while (!left.isEmpty()) {
        bool progress = false;
        for (int i = 0; i < left.size();) {
            const QString key = left[i].toUpper();
            bool ready = true;
            for (const QString& p : parents.value(key))
                if (p != key && !placed.contains(p) && !findIn(left, p).isEmpty())
                    ready = false;
            if (ready) {
                done << left[i];
                placed.insert(key);
                left.removeAt(i);
                progress = true;
            } else {
                ++i;
            }
        }
        if (!progress) {   // a cycle: the rest in any order
            done += left;
            break;
        }
    }
    return done;
}

// Triggers are switched off while rows are loaded as they were; on the embedded engine they are dropped
// and made again from their own text, inside the same transaction.
class TriggersOff {
public:
    explicit TriggersOff(Connection& c) : m_c(c)
    {
        if (c.dialect().isPostgres()) {
            const RowSet r = c.query(QStringLiteral(
                "SELECT DISTINCT c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE NOT t.tgisinternal AND n.nspname = current_schema()"));
            for (const auto& row : r.rows) {
                m_tables << row.value(0).toString();
                c.exec(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(sqlName(m_tables.last())));
            }
            return;
        }
        const RowSet r = c.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid"));
        for (const auto& row : r.rows) {
            m_sqlite.append({row.value(0).toString(), row.value(1).toString()});
            c.exec(QStringLiteral("DROP TRIGGER %1").arg(sqlName(row.value(0).toString())));
        }
    }
    void restore()
    {
        for (const QString& t : m_tables)
            m_c.exec(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER").arg(sqlName(t)));
        for (const auto& [name, sql] : m_sqlite)
            m_c.execScript(sql);
    }

private:
    Connection& m_c;
    QStringList m_tables;
    QList<QPair<QString, QString>> m_sqlite;
};

} // namespace

void KxBackup::write(Connection& source, const QString& path, const QString& program, const Progress& progress)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw KxError(QStringLiteral("备份文件写入失败：无法建立文件夹 %1").arg(target.absolutePath()));
    const QString part = target.absoluteFilePath() + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const auto fail = [&](const QString& why) {
        throw KxError(QStringLiteral("备份文件写入失败：%1").arg(why));
    };
    // One snapshot of the whole account set, however long the copy takes.
    const bool ownTransaction = !source.inTransaction();
    if (ownTransaction) {
        source.begin();
        if (source.dialect().isPostgres())
            source.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
    }
    try {
        {
            // A backup holds the books and the password hashes: its owner's only.
            if (!createPrivateFile(part))
                fail(QStringLiteral("无法建立文件 %1").arg(part));
            BackupFile f(part, true);
            const char* writeFailed = "备份文件写入失败";
            f.run(QStringLiteral("PRAGMA journal_mode = OFF"), {}, writeFailed);
            f.run(QStringLiteral("PRAGMA synchronous = OFF"), {}, writeFailed);
            f.run(QStringLiteral("BEGIN"), {}, writeFailed);
            f.run(QStringLiteral("CREATE TABLE KX_BACKUP_FORMAT (MARKER TEXT, VERSION INTEGER, PROGRAM TEXT, ENGINE TEXT, CREATED TEXT)"), {}, writeFailed);
            f.run(QStringLiteral("INSERT INTO KX_BACKUP_FORMAT VALUES (?, ?, ?, ?, ?)"),
                  {QString::fromLatin1(kMarker), kVersion, program,
                   source.dialect().isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite"),
                   QDateTime::currentDateTime().toString(Qt::ISODate)},
                  writeFailed);
            f.run(QStringLiteral("CREATE TABLE KX_BACKUP_TABLES (NAME TEXT PRIMARY KEY, ROWCOUNT INTEGER)"), {}, writeFailed);
            f.run(QStringLiteral("CREATE TABLE KX_BACKUP_SEQUENCES (NAME TEXT PRIMARY KEY, VALUE INTEGER)"), {}, writeFailed);
            for (const auto& [name, value] : readCounters(source))
                f.run(QStringLiteral("INSERT INTO KX_BACKUP_SEQUENCES VALUES (?, ?)"), {name, value}, writeFailed);

            const QStringList tables = source.dialect().tables(source);
            int done = 0;
            for (const QString& table : tables) {
                if (progress && !progress(done, int(tables.size())))
                    throw KxError(QStringLiteral("备份已取消"));
                const QStringList cols = source.dialect().columns(source, table);
                QStringList quoted, marks;
                for (const QString& c : cols) {
                    quoted << sqlName(c.toUpper());
                    marks << QStringLiteral("?");
                }
                const QString name = table.toUpper();
                f.run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sqlName(name), quoted.join(QLatin1Char(','))), {}, writeFailed);
                QSqlQuery ins(f.db());
                if (!ins.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(sqlName(name), marks.join(QLatin1Char(',')))))
                    fail(ins.lastError().text());
                QStringList srcCols;
                for (const QString& c : cols)
                    srcCols << sqlName(c);
                QSqlQuery rows(source.db());
                rows.setForwardOnly(true);
                if (!rows.exec(QStringLiteral("SELECT %1 FROM %2").arg(srcCols.join(QLatin1Char(',')), sqlName(table))))
                    fail(rows.lastError().text());
                qint64 count = 0;
                const int n = int(cols.size());
                while (rows.next()) {
                    for (int i = 0; i < n; ++i) {
                        QVariant v = rows.value(i);
                        if (v.typeId() == QMetaType::QDate)
                            v = v.toDate().toString(Qt::ISODate);
                        ins.bindValue(i, v);
                    }
                    if (!ins.exec())
                        fail(ins.lastError().text());
                    ++count;
                }
                if (rows.lastError().isValid())
                    fail(rows.lastError().text());
                f.run(QStringLiteral("INSERT INTO KX_BACKUP_TABLES VALUES (?, ?)"), {name, count}, writeFailed);
                ++done;
            }
            f.run(QStringLiteral("COMMIT"), {}, writeFailed);
        }
        if (ownTransaction)
            source.rollback();
        // Only a complete file takes the name; an older backup there is replaced in one step.
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(part.toStdString()), std::filesystem::path(target.absoluteFilePath().toStdString()), ec);
        if (ec)
            fail(QString::fromStdString(ec.message()));
    } catch (...) {
        if (ownTransaction && source.inTransaction()) {
            try {
                source.rollback();
            } catch (...) {
                // The backup's own error is rethrown below; a failed rollback must not replace it.
            }
        }
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        throw;
    }
}

void KxBackup::check(const QString& path)
{
    BackupFile f(path, false);
    checkFile(f);
}

void KxBackup::load(Connection& c, const QString& path, const Progress& progress)
{
    BackupFile f(path, false);
    checkFile(f);
    const int version = formatVersion(f);
    const auto tables = backupTables(f, version);
    QHash<QString, qint64> counts;
    for (const auto& [name, count] : tables)
        counts.insert(name.toUpper(), count);

    Transaction t(c);
    const QStringList targetTables = c.dialect().tables(c);
    QStringList matched;
    QHash<QString, QString> sourceOf;   // target name -> backup table
    for (const auto& [name, count] : tables) {
        const QString dst = findIn(targetTables, name);
        if (dst.isEmpty())
            continue;
        matched << dst;
        sourceOf.insert(dst, name);
    }
    const QStringList order = dependencyOrder(c, matched);
    TriggersOff triggers(c);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        c.exec(QStringLiteral("DELETE FROM %1").arg(sqlName(*it)));
    int done = 0;
    for (const QString& dst : order) {
        if (progress && !progress(done, int(order.size())))
            throw KxError(QStringLiteral("恢复已取消"));
        ++done;
        const QString table = sourceOf.value(dst);
        const QStringList dstCols = c.dialect().columns(c, dst);
        QStringList cols, quotedDst;
        const QSqlRecord rec = f.db().record(table);
        for (int i = 0; i < rec.count(); ++i) {
            const QString d = findIn(dstCols, rec.fieldName(i));
            if (!d.isEmpty()) {
                cols << rec.fieldName(i);
                quotedDst << sqlName(d);
            }
        }
        if (cols.isEmpty())
            continue;
        QStringList quoted, marks;
        for (const QString& col : cols) {
            quoted << sqlName(col);
            marks << QStringLiteral("?");
        }
        QSqlQuery ins = c.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                      .arg(sqlName(dst), quotedDst.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        QSqlQuery rows = f.run(QStringLiteral("SELECT %1 FROM %2").arg(quoted.join(QLatin1Char(',')), sqlName(table)));
        qint64 n = 0;
        const int width = int(cols.size());
        while (rows.next()) {
            for (int i = 0; i < width; ++i)
                ins.bindValue(i, rows.value(i));
            c.execPrepared(ins);
            ++n;
        }
        // A read that stopped early is damage, not the end of the table.
        if (rows.lastError().isValid())
            throw KxError(QStringLiteral("备份文件已损坏：读取表 %1 时出错：%2").arg(table, rows.lastError().text()));
        const qint64 expected = counts.value(table.toUpper(), -1);
        if (expected >= 0 && n != expected)
            throw KxError(QStringLiteral("备份文件已损坏：表 %1 应有 %2 行，只读出 %3 行").arg(table).arg(expected).arg(n));
    }
    triggers.restore();
    if (version >= 2) {
        QList<QPair<QString, qlonglong>> counters;
        QSqlQuery q = f.run(QStringLiteral("SELECT NAME, VALUE FROM KX_BACKUP_SEQUENCES"));
        while (q.next())
            counters.append({q.value(0).toString(), q.value(1).toLongLong()});
        writeCounters(c, counters);
    }
    t.commit();
}

LinkString KxBackup::restore(const ServerAdmin& admin, const QString& code, const QString& path,
                             const QString& scriptPath, const Progress& progress)
{
    // Everything that can be checked is checked before anything exists on the server.
    check(path);
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(scriptPath, &cipher);
    admin.create(code);
    const LinkString link = admin.linkTo(code);
    try {
        auto c = Connection::open(link);
        Transaction t(*c);
        script.run(*c);
        load(*c, path, progress);
        t.commit();
        c->close();
    } catch (...) {
        try {
            admin.drop(code);
        } catch (...) {
            // The load's own error is rethrown below; a half-made database that cannot be dropped is not the news.
        }
        throw;
    }
    return link;
}

int KxBackup::otherSessions(Connection& c)
{
    if (!c.dialect().isPostgres())
        return 0;
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"))
        .toInt();
}

} // namespace kx
