#include "data/kxbackup.h"

#include "data/billkinds.h"

#include "data/accountset.h"
#include "data/creationscript.h"
#include "data/dialect.h"
#include "data/queryworker.h"
#include "data/scriptcipher.h"
#include "support/errors.h"
#include "support/figures.h"
#include "support/privatefiles.h"

#include <QDateTime>
#include <QtEndian>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QRegularExpression>
#include <QUuid>

#include <libpq-fe.h>
#include <nettle/sha2.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

namespace kx {

namespace {

const char* kDamaged = "备份文件已损坏或不是帐套备份";

// A running restore holds its staging database by an advisory lock of this class (PostgreSQL).
const QString kTryStagingLock = QStringLiteral("SELECT pg_try_advisory_lock(19288, hashtext(?))");
const QString kStagingLock = QStringLiteral("SELECT pg_advisory_lock(19288, hashtext(?))");
const QString kStagingUnlock = QStringLiteral("SELECT pg_advisory_unlock(19288, hashtext(?))");

QString stagingFolderOf(const ServerAdmin& admin)
{
    return QFileInfo(admin.linkTo(QStringLiteral("kxrestore_probe")).sqliteFile()).absolutePath();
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

// What a file carries beside its tables, judged by the file itself: a format row's version only ever asks
// for more. Row counts and key counters came with the format's version 2, the content checksums and the
// manifest's own checksum with version 3; a file that holds them is checked by them whatever its format
// row says, so an edited file cannot pass for one of an earlier build. Files of earlier builds carry less
// and are judged by what they carry.
struct Manifest {
    bool counts = false;      // KX_BACKUP_TABLES with the row counts, KX_BACKUP_SEQUENCES
    bool checksums = false;   // a checksum of every table and of the manifest
};

bool hasColumn(const BackupFile& f, const QString& table, const QString& column)
{
    QSqlQuery q = f.run(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"), {table, column});
    return q.next() && q.value(0).toInt() > 0;
}

Manifest manifestOf(const BackupFile& f)
{
    const int version = formatVersion(f);
    Manifest m;
    m.checksums = version >= 3 || hasColumn(f, QStringLiteral("KX_BACKUP_FORMAT"), QStringLiteral("CHECKSUM"))
                  || hasColumn(f, QStringLiteral("KX_BACKUP_TABLES"), QStringLiteral("CHECKSUM"));
    m.counts = m.checksums || version >= 2 || f.hasTable(QStringLiteral("KX_BACKUP_TABLES"));
    return m;
}

// One table of the backup as its manifest records it: row count (-1: not recorded) and content checksum
// (empty: not recorded).
struct TableEntry {
    QString name;
    qint64 count = -1;
    QString checksum;
};

// A checksum of content as the backup file holds it: every value with its storage class, rows in the
// order they were written. Any value changed, any row added, removed or moved changes it.
class ContentHash {
public:
    ContentHash() { sha256_init(&m_ctx); }
    void add(const QVariant& v)
    {
        if (v.isNull()) {
            put('N');
            return;
        }
        switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            tagged('I', qToLittleEndian(v.toLongLong()));
            break;
        case QMetaType::Double: {
            const double d = v.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            tagged('R', qToLittleEndian(bits));
            break;
        }
        case QMetaType::QByteArray:
            bytes('B', v.toByteArray());
            break;
        default:
            bytes('T', v.toString().toUtf8());
            break;
        }
    }
    void endRow() { put('\n'); }
    // The same as add() of the value the SQL driver makes of an engine's value, without making it.
    void addNull() { put('N'); }
    void addInteger(qint64 n) { tagged('I', qToLittleEndian(n)); }
    void addReal(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        tagged('R', qToLittleEndian(bits));
    }
    void addBytes(char tag, const void* data, qsizetype size)
    {
        tagged(tag, qToLittleEndian(quint64(size)));
        sha256_update(&m_ctx, size_t(size), static_cast<const quint8*>(data));
    }
    void addText(const QString& text) { bytes('T', text.toUtf8()); }
    QString result()
    {
        quint8 digest[SHA256_DIGEST_SIZE];
        sha256_digest(&m_ctx, sizeof digest, digest);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex());
    }

private:
    // SHA-256 of the bytes in order; nettle's own rounds take the whole stream at the speed of the
    // processor's hash instructions, which a restore of a long history reads in full.
    void put(char c) { sha256_update(&m_ctx, 1, reinterpret_cast<const quint8*>(&c)); }
    template <typename T>
    void tagged(char tag, T value)
    {
        quint8 b[1 + sizeof value];
        b[0] = quint8(tag);
        std::memcpy(b + 1, &value, sizeof value);
        sha256_update(&m_ctx, sizeof b, b);
    }
    void bytes(char tag, const QByteArray& b)
    {
        tagged(tag, qToLittleEndian(quint64(b.size())));
        sha256_update(&m_ctx, size_t(b.size()), reinterpret_cast<const quint8*>(b.constData()));
    }
    sha256_ctx m_ctx;
};

QSqlQuery tableRows(const BackupFile& f, const QString& table)
{
    return f.run(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(Dialect::quoteName(table)));
}

QString tableChecksum(const BackupFile& f, const QString& table)
{
    QSqlQuery q = tableRows(f, table);
    const int width = q.record().count();
    ContentHash h;
    while (q.next()) {
        for (int i = 0; i < width; ++i)
            h.add(q.value(i));
        h.endRow();
    }
    if (q.lastError().isValid())
        throw KxError(QStringLiteral("备份文件已损坏：读取表 %1 时出错：%2").arg(table, q.lastError().text()));
    return h.result();
}

// The checksum of the manifest itself: format row, every table's count and checksum, the key counters.
// A table taken out together with its manifest row is caught here.
QString manifestChecksum(const BackupFile& f)
{
    ContentHash h;
    for (const char* sql : {"SELECT MARKER, VERSION, PROGRAM, ENGINE, CREATED FROM KX_BACKUP_FORMAT",
                            "SELECT NAME, ROWCOUNT, CHECKSUM FROM KX_BACKUP_TABLES ORDER BY NAME",
                            "SELECT NAME, VALUE FROM KX_BACKUP_SEQUENCES ORDER BY NAME"}) {
        QSqlQuery q = f.run(QString::fromLatin1(sql));
        const int width = q.record().count();
        while (q.next()) {
            for (int i = 0; i < width; ++i)
                h.add(q.value(i));
            h.endRow();
        }
        h.addText(QStringLiteral("--"));
    }
    return h.result();
}

// The tables of the backup with what the manifest records of them.
QList<TableEntry> backupTables(const BackupFile& f, const Manifest& manifest)
{
    QList<TableEntry> out;
    if (manifest.counts) {
        const QString sql = manifest.checksums ? QStringLiteral("SELECT NAME, ROWCOUNT, CHECKSUM FROM KX_BACKUP_TABLES ORDER BY NAME")
                                               : QStringLiteral("SELECT NAME, ROWCOUNT, '' FROM KX_BACKUP_TABLES ORDER BY NAME");
        QSqlQuery q = f.run(sql);
        while (q.next())
            out.append({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()});
        if (q.lastError().isValid())
            throw KxError(QStringLiteral("%1：%2").arg(QString::fromUtf8(kDamaged), q.lastError().text()));
        return out;
    }
    QSqlQuery q = f.run(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'KX\\_BACKUP\\_%' ESCAPE '\\'"));
    while (q.next())
        out.append({q.value(0).toString(), -1, {}});
    return out;
}

// Checks the file as a whole: format, the engine's integrity check, the manifest against its checksum
// and against the tables present, and every table's row count. With contents, every table's content is
// read and compared with its checksum too (a load compares while it reads instead).
void checkFile(const BackupFile& f, bool contents)
{
    const Manifest manifest = manifestOf(f);
    {
        QSqlQuery q(f.db());
        if (!q.exec(QStringLiteral("PRAGMA integrity_check")) || !q.next()
            || q.value(0).toString() != QLatin1String("ok"))
            throw KxError(QStringLiteral("备份文件已损坏：%1").arg(q.lastError().isValid() ? q.lastError().text()
                                                                                       : q.value(0).toString()));
    }
    const QList<TableEntry> tables = backupTables(f, manifest);
    if (manifest.checksums) {
        QSqlQuery q = f.run(QStringLiteral("SELECT CHECKSUM FROM KX_BACKUP_FORMAT"));
        if (!q.next() || q.value(0).toString() != manifestChecksum(f))
            throw KxError(QStringLiteral("备份文件已损坏：备份清单与校验值不符，文件被改动过"));
        // Every table in the file is one the manifest vouches for.
        QSet<QString> listed;
        for (const TableEntry& t : tables)
            listed.insert(t.name.toUpper());
        QSqlQuery all = f.run(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'KX\\_BACKUP\\_%' ESCAPE '\\'"));
        while (all.next())
            if (!listed.contains(all.value(0).toString().toUpper()))
                throw KxError(QStringLiteral("备份文件已损坏：表 %1 不在备份清单中").arg(all.value(0).toString()));
    }
    for (const TableEntry& t : tables) {
        if (t.count < 0)
            continue;
        if (!f.hasTable(t.name))
            throw KxError(QStringLiteral("备份文件已损坏：缺少表 %1").arg(t.name));
        QSqlQuery q = f.run(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Dialect::quoteName(t.name)));
        if (!q.next() || q.value(0).toLongLong() != t.count)
            throw KxError(QStringLiteral("备份文件已损坏：表 %1 应有 %2 行，实有 %3 行")
                              .arg(t.name)
                              .arg(t.count)
                              .arg(q.value(0).toLongLong()));
        if (contents && !t.checksum.isEmpty() && tableChecksum(f, t.name) != t.checksum)
            throw KxError(QStringLiteral("备份文件已损坏：表 %1 的内容与校验值不符，文件被改动过").arg(t.name));
    }
}

// How a column of the target takes a value. Both engines judge a value from a backup by these rules,
// so one file restores the same everywhere: the embedded engine would take text in a number column
// and the server would refuse it; both refuse it here, with the place named.
struct TargetColumn {
    enum Kind { Any, Real, Integer, Date, Text, Bytes };
    QString name;       // as the target spells it
    Kind kind = Any;
    qint64 limit = 0;   // Text: the declared length (0: none); Integer: the largest magnitude

    static TargetColumn of(const QString& name, const QString& type)
    {
        static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
        TargetColumn c;
        c.name = name;
        if (type.contains(QLatin1String("char")) || type.contains(QLatin1String("text")) || type.contains(QLatin1String("clob"))) {
            c.kind = Text;
            const auto m = sized.match(type);
            c.limit = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        } else if (type.contains(QLatin1String("double")) || type.contains(QLatin1String("real"))
                   || type.contains(QLatin1String("float")) || type.contains(QLatin1String("numeric"))
                   || type.contains(QLatin1String("decimal"))) {
            c.kind = Real;
        } else if (type.contains(QLatin1String("int"))) {
            c.kind = Integer;
            c.limit = type.contains(QLatin1String("smallint")) ? 32767
                      : type.contains(QLatin1String("bigint")) ? std::numeric_limits<qint64>::max()
                                                               : 2147483647;
        } else if (type == QLatin1String("date")) {
            c.kind = Date;
        } else if (type.contains(QLatin1String("blob")) || type.contains(QLatin1String("bytea"))) {
            c.kind = Bytes;
        }
        return c;
    }

    // The value as the target takes it, or the reason it is refused (why is set, the result null).
    QVariant take(const QVariant& v, QString& why) const
    {
        if (v.isNull() || kind == Any)
            return v;
        const int type = v.typeId();
        const bool integral = type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
                              || type == QMetaType::UInt;
        const bool isText = type == QMetaType::QString;
        switch (kind) {
        case Real: {
            double d = 0;
            if (integral)
                d = double(v.toLongLong());
            else if (type == QMetaType::Double)
                d = v.toDouble();
            else if (!isText || parseFigure(v.toString(), &d) == FigureProblem::NotANumber) {
                why = QStringLiteral("不是数字");
                return {};
            } else if (parseFigure(v.toString(), &d) != FigureProblem::None) {
                d = qInf();
            }
            if (!std::isfinite(d)) {
                why = QStringLiteral("不是有限的数字");
                return {};
            }
            return d;
        }
        case Integer: {
            bool ok = integral;
            qint64 n = ok ? v.toLongLong() : 0;
            if (type == QMetaType::Double) {
                const double d = v.toDouble();
                ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9.0e15;
                n = ok ? qint64(d) : 0;
            } else if (isText) {
                n = v.toString().trimmed().toLongLong(&ok);
            }
            if (!ok || n > limit || n < -limit) {
                why = QStringLiteral("不是整数或超出范围");
                return {};
            }
            return n;
        }
        case Date: {
            static const QRegularExpression iso(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
            if (type == QMetaType::QDate)
                return v;
            const auto m = isText ? iso.match(v.toString().trimmed()) : QRegularExpressionMatch();
            const QDate d = m.hasMatch() ? QDate::fromString(m.captured(1), Qt::ISODate) : QDate();
            if (!d.isValid()) {
                why = QStringLiteral("不是日期");
                return {};
            }
            return m.captured(1);
        }
        case Text: {
            QString t;
            if (isText)
                t = v.toString();
            else if (integral)
                t = QString::number(v.toLongLong());
            else if (type == QMetaType::Double)
                t = QString::number(v.toDouble(), 'g', 15);
            else {
                why = QStringLiteral("不是文字");
                return {};
            }
            if (limit > 0 && t.size() > limit && t.toUcs4().size() > limit) {
                why = QStringLiteral("超过%1个字符").arg(limit);
                return {};
            }
            return t;
        }
        case Bytes:
            if (type != QMetaType::QByteArray) {
                why = QStringLiteral("不是图片等二进制数据");
                return {};
            }
            return v;
        case Any:
            break;
        }
        return v;
    }
};

// The target's columns of a table with the way each takes values.
QList<TargetColumn> targetColumns(Connection& c, const QString& table)
{
    const QHash<QString, QString> types = c.dialect().columnTypes(c, table);
    QList<TargetColumn> out;
    for (const QString& name : c.dialect().columns(c, table))
        out.append(TargetColumn::of(name, types.value(name.toLower())));
    return out;
}

// The engine's handle of a connection on the embedded engine; null for the server, or where the driver
// does not hand it out. The driver and the program share the system's one SQLite library.
sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

// The characters of strictly formed UTF-8 text, or -1 for any other bytes. Such text is the same
// after the driver's round trip through Unicode; other bytes are left to the driver.
qsizetype utf8Characters(const unsigned char* p, int n)
{
    qsizetype chars = 0;
    for (int i = 0; i < n; ++chars) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            more = 1;
        else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else
            return -1;
        if (i + more >= n)
            return -1;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return -1;
        for (int k = 2; k <= more; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return -1;
        i += more + 1;
    }
    return chars;
}

// Reads one table of a backup in the order it was written, as values the target's columns take. Every
// value is judged by the column's rules (the same on both engines), the rows are counted and their
// content checksum compared with the manifest's at the end: next() throws KxError on the first fault, so
// a load that uses it stops before anything is committed.
// The file is read through the engine's own statement interface. A value is hashed and judged as the
// SQL driver would hand it over (text as Unicode, an empty picture as null bytes); one the column takes
// as it stands is passed on as the file holds it (passes()), any other is made into the driver's value
// and judged by the column's rules (value()).
class TableReader {
public:
    TableReader(const BackupFile& f, const TableEntry& entry, const QList<TargetColumn>& target) : m_entry(entry)
    {
        sqlite3* db = sqliteHandle(f.db());
        const QByteArray sql = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(Dialect::quoteName(entry.name)).toUtf8();
        if (!db || sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            throw KxError(QStringLiteral("%1：%2").arg(QString::fromUtf8(kDamaged),
                                                      db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("SQLite")));
        m_db = db;
        m_width = sqlite3_column_count(m_stmt);
        m_slotOf.fill(-1, m_width);
        for (int i = 0; i < m_width; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(m_stmt, i));
            for (const TargetColumn& t : target)
                if (t.name.compare(name, Qt::CaseInsensitive) == 0) {
                    m_slotOf[i] = int(m_columns.size());
                    m_columns.append(t);
                    m_sourceIndex.append(i);
                    m_sourceNames.append(name);
                    break;
                }
        }
        m_values.resize(m_columns.size());
        m_passes.resize(m_columns.size());
    }
    ~TableReader() { sqlite3_finalize(m_stmt); }
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    // The target's names of the columns read, in the order of values().
    QStringList columns() const
    {
        QStringList out;
        for (const TargetColumn& c : m_columns)
            out << c.name;
        return out;
    }
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_DONE) {
            finish();
            return false;
        }
        if (rc != SQLITE_ROW)
            throw KxError(QStringLiteral("备份文件已损坏：读取表 %1 时出错：%2").arg(m_entry.name, QString::fromUtf8(sqlite3_errmsg(m_db))));
        ++m_read;
        // Each value is read once: hashed as the file holds it, then judged for the column it goes to.
        for (int i = 0; i < m_width; ++i) {
            const int slot = m_slotOf[i];
            const bool passes = hashAndJudge(i, slot >= 0 ? &m_columns[slot] : nullptr);
            if (slot < 0)
                continue;
            m_passes[slot] = passes;
            if (passes)
                continue;
            const QVariant raw = driverValue(i);
            QString why;
            m_values[slot] = m_columns[slot].take(raw, why);
            if (!why.isEmpty())
                throw KxError(QStringLiteral("备份文件已损坏：表 %1 第%2行“%3”列的值“%4”%5")
                                  .arg(m_entry.name)
                                  .arg(m_read)
                                  .arg(m_sourceNames[slot], raw.toString().left(40), why));
        }
        m_hash.endRow();
        return true;
    }
    int size() const { return int(m_columns.size()); }
    // The file's names of the columns read, in the order of values().
    const QStringList& sourceColumns() const { return m_sourceNames; }
    // Whether the value of the slot goes to the target as the file holds it (source()), or as value().
    bool passes(int slot) const { return m_passes[slot]; }
    sqlite3_value* source(int slot) const { return sqlite3_column_value(m_stmt, m_sourceIndex[slot]); }
    // The judged value of a slot that does not pass as it stands.
    const QVariant& judged(int slot) const { return m_values[slot]; }
    QVariant value(int slot) const { return m_passes[slot] ? driverValue(m_sourceIndex[slot]) : m_values[slot]; }
    QVariantList values() const
    {
        QVariantList out;
        out.reserve(size());
        for (int i = 0; i < size(); ++i)
            out << value(i);
        return out;
    }

private:
    // The value as the SQL driver hands it over: whole numbers as 64-bit integers, reals, text as
    // Unicode, pictures as bytes (an empty one as null bytes), a missing value as null.
    QVariant driverValue(int i) const
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return qint64(sqlite3_column_int64(m_stmt, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, i);
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        default:
            return QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(m_stmt, i)),
                           sqlite3_column_bytes16(m_stmt, i) / qsizetype(sizeof(QChar)));
        }
    }

    // Adds the value to the content hash; true when the column (if any) takes it as the file holds it,
    // that is, when take() would hand back the driver's value unchanged.
    bool hashAndJudge(int i, const TargetColumn* column)
    {
        using K = TargetColumn::Kind;
        const K kind = column ? column->kind : K::Any;
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_NULL:
            m_hash.addNull();
            return true;
        case SQLITE_INTEGER: {
            const qint64 n = sqlite3_column_int64(m_stmt, i);
            m_hash.addInteger(n);
            return kind == K::Any || (kind == K::Integer && n <= column->limit && n >= -column->limit);
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(m_stmt, i);
            m_hash.addReal(d);
            return kind == K::Any || (kind == K::Real && std::isfinite(d));
        }
        case SQLITE_BLOB: {
            const int n = sqlite3_column_bytes(m_stmt, i);
            m_hash.addBytes('B', sqlite3_column_blob(m_stmt, i), n);
            // An empty one is the driver's null bytes, which each engine's load takes its own way.
            return n > 0 && (kind == K::Any || kind == K::Bytes);
        }
        default: {
            const unsigned char* text = sqlite3_column_text(m_stmt, i);
            const int n = sqlite3_column_bytes(m_stmt, i);
            const qsizetype chars = utf8Characters(text, n);
            if (chars < 0) {
                // Other bytes go the driver's way, through Unicode, so they are hashed and taken as before.
                const QByteArray utf8 = driverValue(i).toString().toUtf8();
                m_hash.addBytes('T', utf8.constData(), utf8.size());
                return false;
            }
            m_hash.addBytes('T', text, n);
            if (kind == K::Any)
                return true;
            if (kind == K::Text)
                return column->limit <= 0 || chars <= column->limit;
            if (kind == K::Date)
                return n == 10 && isIsoDate(text);
            return false;
        }
        }
    }

    static bool isIsoDate(const unsigned char* t)
    {
        for (int k = 0; k < 10; ++k)
            if ((k == 4 || k == 7) ? t[k] != '-' : (t[k] < '0' || t[k] > '9'))
                return false;
        const auto num = [t](int at, int len) {
            int v = 0;
            for (int k = 0; k < len; ++k)
                v = v * 10 + (t[at + k] - '0');
            return v;
        };
        return QDate(num(0, 4), num(5, 2), num(8, 2)).isValid();
    }

    void finish()
    {
        if (m_entry.count >= 0 && m_read != m_entry.count)
            throw KxError(QStringLiteral("备份文件已损坏：表 %1 应有 %2 行，只读出 %3 行").arg(m_entry.name).arg(m_entry.count).arg(m_read));
        if (!m_entry.checksum.isEmpty() && m_hash.result() != m_entry.checksum)
            throw KxError(QStringLiteral("备份文件已损坏：表 %1 的内容与校验值不符，文件被改动过").arg(m_entry.name));
    }

    TableEntry m_entry;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    int m_width = 0;
    QList<TargetColumn> m_columns;
    QList<int> m_slotOf;        // per column of the file: its place in values(), -1 when the target has no such column
    QList<int> m_sourceIndex;   // per place: the column of the file
    QStringList m_sourceNames;  // as the backup spells them, so a message reads the same on both engines
    QVariantList m_values;
    QList<bool> m_passes;
    ContentHash m_hash;
    qint64 m_read = 0;
};

// The key counters of the ledger: PostgreSQL sequences, or the embedded engine's counter table.
QList<QPair<QString, qlonglong>> readCounters(Connection& c)
{
    QList<QPair<QString, qlonglong>> out;
    if (c.dialect().isPostgres()) {
        const RowSet seqs = c.query(QStringLiteral("SELECT sequence_name FROM information_schema.sequences "
                                                   "WHERE sequence_schema = current_schema() ORDER BY 1"));
        for (const auto& row : seqs.rows) {
            const QString name = row.value(0).toString();
            const RowSet v = c.query(QStringLiteral("SELECT last_value, is_called FROM %1").arg(Dialect::quoteName(name)));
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
            const QString seq = Dialect::findName(names, name);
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

// The server's bulk load (COPY ... FROM STDIN, text format) on the connection's own session, so the rows
// go in on the caller's transaction at the speed the server loads files. Values are written exactly as
// the prepared statements would bind them: numbers round-trip, dates as ISO text, pictures as hex.
class CopyIn {
public:
    // The session of a PostgreSQL connection that is idle in its transaction; null where the bulk load
    // cannot be used (another engine, a driver that does not hand out its session, a query still open).
    static PGconn* sessionOf(Connection& c)
    {
        if (!c.dialect().isPostgres() || !c.db().driver())
            return nullptr;
        const QVariant h = c.db().driver()->handle();
        // The driver hands its session out under the name of libpq's own struct.
        if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
            return nullptr;
        PGconn* pg = *static_cast<PGconn* const*>(h.constData());
        return pg && PQtransactionStatus(pg) == PQTRANS_INTRANS ? pg : nullptr;
    }

    // table as the target spells it; shown as the backup names it, so a message reads the same on both engines.
    CopyIn(PGconn* pg, const QString& table, const QStringList& quotedColumns, const QString& shown)
        : m_pg(pg), m_table(shown)
    {
        const QString sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(Dialect::quoteName(table), quotedColumns.join(QLatin1Char(',')));
        PGresult* r = PQexec(m_pg, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COPY_IN;
        if (!ok) {
            const DbError e = errorOf(r);
            PQclear(r);
            drain();
            throw e;
        }
        PQclear(r);
        m_buffer.reserve(kChunk + 4096);
    }
    ~CopyIn()
    {
        // Left without finish(): an error on the way. The server drops what it took, and the caller's
        // transaction is rolled back.
        if (!m_done) {
            PQputCopyEnd(m_pg, "restore stopped");
            drain();
        }
    }

    void row(const QVariantList& values)
    {
        for (int i = 0; i < values.size(); ++i) {
            if (i)
                m_buffer += '\t';
            append(values[i]);
        }
        m_buffer += '\n';
        if (m_buffer.size() >= kChunk)
            flush();
    }

    void finish()
    {
        flush();
        m_done = true;
        if (PQputCopyEnd(m_pg, nullptr) != 1)
            throw DbError(QStringLiteral("恢复表 %1 失败：%2").arg(m_table, DbError::messageOf(QString::fromUtf8(PQerrorMessage(m_pg)), Engine::Postgres)),
                          Engine::Postgres);
        std::optional<DbError> failed;
        while (PGresult* r = PQgetResult(m_pg)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK && !failed)
                failed = errorOf(r);
            PQclear(r);
        }
        if (failed)
            throw *failed;
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;

    DbError errorOf(PGresult* r) const
    {
        QString text = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(PQerrorMessage(m_pg)).trimmed();
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return DbError(QStringLiteral("恢复表 %1 失败：%2").arg(m_table, DbError::messageOf(text, Engine::Postgres)), Engine::Postgres,
                       state ? QString::fromLatin1(state) : QString());
    }
    void drain()
    {
        while (PGresult* r = PQgetResult(m_pg))
            PQclear(r);
    }
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_pg, m_buffer.constData(), int(m_buffer.size())) != 1)
            throw DbError(QStringLiteral("恢复表 %1 失败：%2").arg(m_table, DbError::messageOf(QString::fromUtf8(PQerrorMessage(m_pg)), Engine::Postgres)),
                          Engine::Postgres);
        m_buffer.clear();
    }
    void append(const QVariant& v)
    {
        if (v.isNull()) {
            m_buffer += "\\N";
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            m_buffer += QByteArray::number(v.toLongLong());
            return;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            m_buffer += QByteArray::number(v.toULongLong());
            return;
        case QMetaType::Double: {
            char digits[32];
            const auto end = std::to_chars(digits, digits + sizeof digits, v.toDouble()).ptr;
            m_buffer.append(digits, end - digits);
            return;
        }
        case QMetaType::QByteArray:
            m_buffer += "\\\\x";
            m_buffer += v.toByteArray().toHex();
            return;
        case QMetaType::QDate:
            m_buffer += v.toDate().toString(Qt::ISODate).toLatin1();
            return;
        default:
            break;
        }
        // Text: the format's own escapes for the characters that end a value, a row or an escape.
        const QByteArray text = v.toString().toUtf8();
        for (const char ch : text) {
            switch (ch) {
            case '\\':
                m_buffer += "\\\\";
                break;
            case '\t':
                m_buffer += "\\t";
                break;
            case '\n':
                m_buffer += "\\n";
                break;
            case '\r':
                m_buffer += "\\r";
                break;
            default:
                m_buffer += ch;
            }
        }
    }

    PGconn* m_pg;
    QString m_table;
    QByteArray m_buffer;
    bool m_done = false;
};

// The embedded engine's rows go in through its own statement interface on the connection's handle, bound
// and stepped without the driver's bookkeeping per value (the bulk of a restore's time otherwise). Values
// are bound as the driver binds them. A row the engine refuses is run once more through the connection,
// so that its error reads as any other statement's.
class SqliteInsert {
public:
    // The engine's handle of an embedded connection; null for the server or a driver that keeps it.
    static sqlite3* handleOf(Connection& c) { return c.dialect().isPostgres() ? nullptr : sqliteHandle(c.db()); }

    SqliteInsert(Connection& c, sqlite3* db, const QString& sql) : m_c(c), m_sql(sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
    }
    ~SqliteInsert() { sqlite3_finalize(m_stmt); }
    SqliteInsert(const SqliteInsert&) = delete;
    SqliteInsert& operator=(const SqliteInsert&) = delete;

    void row(const TableReader& rows)
    {
        if (m_stmt) {
            for (int i = 0; i < rows.size(); ++i) {
                if (rows.passes(i))
                    bindSource(i + 1, rows.source(i));
                else
                    bind(i + 1, rows.judged(i));
            }
            const int rc = sqlite3_step(m_stmt);
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
            if (rc == SQLITE_DONE)
                return;
        }
        // Refused (or not prepared): the connection runs the row and reports what the engine says.
        if (!m_fallback)
            m_fallback = std::make_unique<QSqlQuery>(m_c.prepare(m_sql));
        const QVariantList values = rows.values();
        for (int i = 0; i < values.size(); ++i)
            m_fallback->bindValue(i, values[i]);
        m_c.execPrepared(*m_fallback);
    }

private:
    // A value of the file's current row, as it stands: text and bytes are not copied, as the row stays
    // where it is until the insert has been stepped.
    void bindSource(int at, sqlite3_value* v)
    {
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            sqlite3_bind_int64(m_stmt, at, sqlite3_value_int64(v));
            return;
        case SQLITE_FLOAT:
            sqlite3_bind_double(m_stmt, at, sqlite3_value_double(v));
            return;
        case SQLITE_TEXT:
            sqlite3_bind_text(m_stmt, at, reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v), SQLITE_STATIC);
            return;
        case SQLITE_BLOB:
            sqlite3_bind_blob(m_stmt, at, sqlite3_value_blob(v), sqlite3_value_bytes(v), SQLITE_STATIC);
            return;
        default:
            sqlite3_bind_null(m_stmt, at);
            return;
        }
    }
    void bind(int at, const QVariant& v)
    {
        // Null as the driver takes it: no value, or null text or bytes.
        const bool null = v.isNull() || (v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull())
                          || (v.typeId() == QMetaType::QByteArray && static_cast<const QByteArray*>(v.constData())->isNull());
        if (null) {
            sqlite3_bind_null(m_stmt, at);
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Bool:
            sqlite3_bind_int64(m_stmt, at, v.toLongLong());
            return;
        case QMetaType::Double:
            sqlite3_bind_double(m_stmt, at, v.toDouble());
            return;
        case QMetaType::QByteArray: {
            const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
            sqlite3_bind_blob(m_stmt, at, b.constData(), int(b.size()), SQLITE_STATIC);
            return;
        }
        case QMetaType::QString: {
            const QString& t = *static_cast<const QString*>(v.constData());
            sqlite3_bind_text16(m_stmt, at, t.utf16(), int(t.size() * sizeof(char16_t)), SQLITE_STATIC);
            return;
        }
        case QMetaType::QDate: {
            const QByteArray iso = v.toDate().toString(Qt::ISODate).toLatin1();
            sqlite3_bind_text(m_stmt, at, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
            return;
        }
        default: {
            const QString t = v.toString();
            sqlite3_bind_text16(m_stmt, at, t.utf16(), int(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
            return;
        }
        }
    }

    Connection& m_c;
    QString m_sql;
    sqlite3_stmt* m_stmt = nullptr;
    std::unique_ptr<QSqlQuery> m_fallback;
};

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
                if (p != key && !placed.contains(p) && !Dialect::findName(left, p).isEmpty())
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
                c.exec(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(Dialect::quoteName(m_tables.last())));
            }
            return;
        }
        const RowSet r = c.query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid"));
        for (const auto& row : r.rows) {
            m_sqlite.append({row.value(0).toString(), row.value(1).toString()});
            c.exec(QStringLiteral("DROP TRIGGER %1").arg(Dialect::quoteName(row.value(0).toString())));
        }
    }
    void restore()
    {
        for (const QString& t : m_tables)
            m_c.exec(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER").arg(Dialect::quoteName(t)));
        for (const auto& [name, sql] : m_sqlite)
            m_c.execScript(sql);
    }

private:
    Connection& m_c;
    QStringList m_tables;
    QList<QPair<QString, QString>> m_sqlite;
};

// On the embedded engine the set's secondary indexes are taken off while the rows go in and built once
// over them after, as the engine's own bulk load builds them, inside the same transaction; the unique
// ones stay, so that a duplicate row is refused where it is loaded. The server keeps its indexes.
class IndexesOff {
public:
    explicit IndexesOff(Connection& c) : m_c(c)
    {
        if (c.dialect().isPostgres())
            return;
        const RowSet r = c.query(QStringLiteral("SELECT name, tbl_name, sql FROM main.sqlite_master WHERE type = 'index' AND sql IS NOT NULL"
                                                " ORDER BY rowid"));
        for (const auto& row : r.rows) {
            const QString name = row.value(0).toString();
            if (c.scalar(QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"), {row.value(1), name}).toInt() != 0)
                continue;
            m_sql << row.value(2).toString();
            c.exec(QStringLiteral("DROP INDEX main.%1").arg(Dialect::quoteName(name)));
        }
    }
    void restore()
    {
        for (const QString& sql : std::as_const(m_sql))
            m_c.exec(sql);
        m_sql.clear();
    }

private:
    Connection& m_c;
    QStringList m_sql;
};

} // namespace

void KxBackup::write(Connection& source, const QString& path, const QString& program, const Progress& progress)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw KxError(QStringLiteral("备份文件写入失败：无法建立文件夹 %1").arg(target.absolutePath()));
    const QString part = target.absoluteFilePath() + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    // Held while the file is written, so that no other backup takes it for a killed one's leftover.
    const auto partLock = workLockFor(part);
    partLock->tryLock(0);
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
            f.run(QStringLiteral("CREATE TABLE KX_BACKUP_FORMAT (MARKER TEXT, VERSION INTEGER, PROGRAM TEXT, ENGINE TEXT, CREATED TEXT, "
                                 "CHECKSUM TEXT)"),
                  {}, writeFailed);
            f.run(QStringLiteral("INSERT INTO KX_BACKUP_FORMAT VALUES (?, ?, ?, ?, ?, NULL)"),
                  {QString::fromLatin1(kMarker), kVersion, program,
                   source.dialect().isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite"),
                   QDateTime::currentDateTime().toString(Qt::ISODate)},
                  writeFailed);
            f.run(QStringLiteral("CREATE TABLE KX_BACKUP_TABLES (NAME TEXT PRIMARY KEY, ROWCOUNT INTEGER, CHECKSUM TEXT)"), {},
                  writeFailed);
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
                    quoted << Dialect::quoteName(c.toUpper());
                    marks << QStringLiteral("?");
                }
                const QString name = table.toUpper();
                f.run(QStringLiteral("CREATE TABLE %1 (%2)").arg(Dialect::quoteName(name), quoted.join(QLatin1Char(','))), {}, writeFailed);
                QSqlQuery ins(f.db());
                if (!ins.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(Dialect::quoteName(name), marks.join(QLatin1Char(',')))))
                    fail(ins.lastError().text());
                QStringList srcCols;
                for (const QString& c : cols)
                    srcCols << Dialect::quoteName(c);
                QSqlQuery rows(source.db());
                rows.setForwardOnly(true);
                if (!rows.exec(QStringLiteral("SELECT %1 FROM %2").arg(srcCols.join(QLatin1Char(',')), Dialect::quoteName(table))))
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
                // The checksum is taken from the file as written, so it covers exactly what a restore reads.
                f.run(QStringLiteral("INSERT INTO KX_BACKUP_TABLES VALUES (?, ?, ?)"), {name, count, tableChecksum(f, name)},
                      writeFailed);
                ++done;
            }
            f.run(QStringLiteral("UPDATE KX_BACKUP_FORMAT SET CHECKSUM = ?"), {manifestChecksum(f)}, writeFailed);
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
    checkFile(f, true);
}

namespace {

// Loads a file checkFile() has passed; its content is compared with its checksums while it is read.
// attached: the schema under which the embedded engine's connection has the file attached, if it has.
void loadChecked(Connection& c, const BackupFile& f, const KxBackup::Progress& progress, const QString& attached = {})
{
    const Manifest manifest = manifestOf(f);
    const QList<TableEntry> tables = backupTables(f, manifest);

    Transaction t(c);
    const QStringList targetTables = c.dialect().tables(c);
    QStringList matched;
    QHash<QString, TableEntry> sourceOf;   // target name -> backup table
    for (const TableEntry& e : tables) {
        const QString dst = Dialect::findName(targetTables, e.name);
        if (dst.isEmpty())
            continue;
        matched << dst;
        sourceOf.insert(dst, e);
    }
    const QStringList order = dependencyOrder(c, matched);
    TriggersOff triggers(c);
    IndexesOff indexes(c);
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        c.exec(QStringLiteral("DELETE FROM %1").arg(Dialect::quoteName(*it)));
    int done = 0;
    QStringList loaded;   // by the server's bulk load, to be measured after
    for (const QString& dst : order) {
        if (progress && !progress(done, int(order.size())))
            throw KxError(QStringLiteral("恢复已取消"));
        ++done;
        const QList<TargetColumn> target = targetColumns(c, dst);
        std::optional<TableReader> reader(std::in_place, f, sourceOf.value(dst), target);
        TableReader& rows = *reader;
        const QStringList cols = rows.columns();
        QStringList quotedDst, marks;
        for (const QString& col : cols) {
            quotedDst << Dialect::quoteName(col);
            marks << QStringLiteral("?");
        }
        if (cols.isEmpty()) {
            while (rows.next()) {
            }
            continue;
        }
        if (PGconn* pg = CopyIn::sessionOf(c)) {
            CopyIn copy(pg, dst, quotedDst, sourceOf.value(dst).name);
            qint64 n = 0;
            for (; rows.next(); ++n)
                copy.row(rows.values());
            copy.finish();
            if (n > 0)
                loaded << Dialect::quoteName(dst);
            continue;
        }
        if (!attached.isEmpty()) {
            // Every value is read, hashed and judged first. When its column takes each one as it stands,
            // the engine copies the table from the file in one statement, as its own bulk load does;
            // otherwise the rows go in one by one below, as their columns take them.
            bool asItStands = true;
            while (rows.next())
                for (int i = 0; asItStands && i < rows.size(); ++i)
                    asItStands = rows.passes(i);
            if (asItStands) {
                QStringList quotedSource;
                for (const QString& col : rows.sourceColumns())
                    quotedSource << Dialect::quoteName(col);
                c.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM %4.%5 ORDER BY rowid")
                           .arg(Dialect::quoteName(dst), quotedDst.join(QLatin1Char(',')), quotedSource.join(QLatin1Char(',')), attached,
                                Dialect::quoteName(sourceOf.value(dst).name)));
                continue;
            }
            reader.emplace(f, sourceOf.value(dst), target);
        }
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(Dialect::quoteName(dst), quotedDst.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        if (sqlite3* db = SqliteInsert::handleOf(c)) {
            SqliteInsert ins(c, db, insert);
            while (rows.next())
                ins.row(rows);
            continue;
        }
        QSqlQuery ins = c.prepare(insert);
        const int width = int(cols.size());
        while (rows.next()) {
            const QVariantList& values = rows.values();
            for (int i = 0; i < width; ++i)
                ins.bindValue(i, values[i]);
            c.execPrepared(ins);
        }
    }
    indexes.restore();
    // The orders' counts of open lines follow their lines, as the triggers would have kept them (a file of
    // an earlier build has none).
    recountOrderOpenLines(c);
    triggers.restore();
    // The server plans from statistics: the tables loaded in bulk are measured now, not when the
    // background worker comes round to them.
    if (!loaded.isEmpty())
        c.exec(QStringLiteral("ANALYZE %1").arg(loaded.join(QLatin1Char(','))));
    if (manifest.counts) {
        QList<QPair<QString, qlonglong>> counters;
        QSqlQuery q = f.run(QStringLiteral("SELECT NAME, VALUE FROM KX_BACKUP_SEQUENCES"));
        while (q.next())
            counters.append({q.value(0).toString(), q.value(1).toLongLong()});
        writeCounters(c, counters);
    }
    t.commit();
}

// On the embedded engine the file is attached to the new set's connection (before its transaction, as
// the engine asks), so that a table the checks pass is copied by the engine itself. The schema's name,
// or empty where the file cannot be attached: the rows then go in one by one.
QString attachForCopy(Connection& c, const QString& path)
{
    if (c.dialect().isPostgres())
        return {};
    const QString schema = QStringLiteral("kxbackupfile");
    try {
        c.exec(QStringLiteral("ATTACH DATABASE ? AS %1").arg(schema), {path});
    } catch (const DbError&) {
        return {};
    }
    return schema;
}

} // namespace

void KxBackup::load(Connection& c, const QString& path, const Progress& progress)
{
    BackupFile f(path, false);
    checkFile(f, false);
    loadChecked(c, f, progress);
}

LinkString KxBackup::restore(const ServerAdmin& admin, const QString& code, const QString& path,
                             const QString& scriptPath, const Progress& progress)
{
    // The file as a whole is checked before anything exists on the server; its content is compared with
    // the checksums while it is loaded, and a mismatch drops what was made.
    BackupFile f(path, false);
    checkFile(f, false);
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(scriptPath, &cipher);
    admin.create(code);
    const LinkString link = admin.linkTo(code);
    try {
        auto c = Connection::open(link);
        const QString attached = attachForCopy(*c, path);
        Transaction t(*c);
        script.run(*c);
        loadChecked(*c, f, progress, attached);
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

int KxBackup::removeStagingLeftovers(const ServerAdmin& admin)
{
    int removed = 0;
    QStringList names;
    try {
        names = admin.list();
    } catch (...) {
        return 0;
    }
    const QString prefix = QString::fromLatin1(RestoreStaging::kPrefix);
    std::unique_ptr<Connection> server;
    for (const QString& name : names) {
        if (!name.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        try {
            if (admin.engine() == Engine::Postgres) {
                if (!server)
                    server = Connection::open(admin.linkTo(QStringLiteral("postgres")));
                if (!server->scalar(kTryStagingLock, {name.toLower()}).toBool())
                    continue;
                try {
                    admin.drop(name);
                    ++removed;
                } catch (...) {
                    // In use after all: a restore is loading it.
                }
                server->scalar(kStagingUnlock, {name.toLower()});
            } else {
                const auto lock = workLockFor(QDir(stagingFolderOf(admin)).filePath(name + QStringLiteral(".db")));
                if (!lock->tryLock(0))
                    continue;
                try {
                    admin.drop(name);
                    ++removed;
                } catch (...) {
                    // In use after all.
                }
                lock->unlock();
            }
        } catch (...) {
            // A leftover that cannot be judged now is tried again next time.
        }
    }
    return removed;
}

int KxBackup::removePartLeftovers(const QString& folder)
{
    static const QRegularExpression partName(QStringLiteral("\\.kx\\.part-[0-9a-f]{8}(-journal)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (folder.isEmpty())
        return 0;
    int removed = 0;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.part-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& f : files) {
        if (!partName.match(f.fileName()).hasMatch())
            continue;
        QString part = f.absoluteFilePath();
        if (part.endsWith(QLatin1String("-journal")))
            part.chop(8);
        const auto lock = workLockFor(part);
        if (!lock->tryLock(0))
            continue;
        if (QFile::remove(f.absoluteFilePath()))
            ++removed;
        lock->unlock();
    }
    return removed;
}

RestoreStaging::RestoreStaging(const ServerAdmin& admin)
    : m_name(QString::fromLatin1(kPrefix) + QUuid::createUuid().toString(QUuid::Id128).left(12))
{
    if (admin.engine() == Engine::Postgres) {
        m_hold = Connection::open(admin.linkTo(QStringLiteral("postgres")));
        m_hold->scalar(kStagingLock, {m_name.toLower()});
    } else {
        m_lock = workLockFor(QDir(stagingFolderOf(admin)).filePath(m_name + QStringLiteral(".db")));
        m_lock->tryLock(0);
    }
}

RestoreStaging::~RestoreStaging() = default;

int KxBackup::otherSessions(Connection& c)
{
    if (!c.dialect().isPostgres())
        return 0;
    // This program's own sessions on the set are no other user's, however many it holds: the data module's,
    // the rights component's, and the query worker's while it sums a report's totals.
    QStringList own{QStringLiteral("pg_backend_pid()")};
    for (Connection* s : Connection::programSessionsOn(c.link()))
        if (s != &c && !s->isLost())
            own << QString::number(s->scalar(QStringLiteral("SELECT pg_backend_pid()")).toLongLong());
    for (const int pid : WorkerQuery::sessionsOn(c.link()))
        own << QString::number(pid);
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND pid NOT IN (%1) AND backend_type = 'client backend'")
                        .arg(own.join(QLatin1Char(','))))
        .toInt();
}

} // namespace kx
