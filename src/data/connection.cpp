#include "data/connection.h"

#include "data/procedures.h"
#include "support/privatefiles.h"

#include <QAtomicInt>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace kx {

namespace {
QAtomicInt g_connectionSeq;

// How long an embedded session waits for another program's lock on the file before it gives up.
constexpr int kSqliteBusyTimeoutMs = 10000;
constexpr int kSqliteBusy = 5;   // SQLITE_BUSY, the low byte of each of its extended codes

// The program sessions that are open, for closing and for telling them from other users' sessions.
QMutex g_programMutex;
QSet<Connection*> g_programSessions;

bool sameDatabase(const LinkString& a, const LinkString& b)
{
    if (a.engine() != b.engine())
        return false;
    if (a.engine() == Engine::Sqlite)
        return QFileInfo(a.sqliteFile()).absoluteFilePath() == QFileInfo(b.sqliteFile()).absoluteFilePath();
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port() == b.port()
           && a.database().compare(b.database(), Qt::CaseInsensitive) == 0;
}

// The failing statement travels with the error for the error log. Values are bound, so the text shows
// placeholders; a literal written beside a password column is blanked all the same.
QString blankSecrets(QString text)
{
    static const QRegularExpression secret(
        QStringLiteral("((?:ps_?word|password|mima)\\w*\\s*(?:=|<>|!=|like)\\s*E?)'(?:[^'\\\\]|''|\\\\.)*'"),
        QRegularExpression::CaseInsensitiveOption);
    return text.replace(secret, QStringLiteral("\\1'***'"));
}

DbError makeError(const QSqlError& e, Engine engine, const QString& sql)
{
    // PostgreSQL quotes the statement in its text too.
    const DbError raw = DbError::fromSql(e, engine);
    DbError err(blankSecrets(raw.message()), engine, raw.nativeCode());
    QString detail = QStringLiteral("SQL: ") + blankSecrets(sql.simplified());
    if (!raw.detail().isEmpty())
        detail += QLatin1Char('\n') + blankSecrets(raw.detail());
    err.setDetail(detail);
    return err;
}

// The code of a lost connection when the driver gave none (SQLSTATE connection_failure).
const QString kLostCode = QStringLiteral("08006");

// Statements a session keeps prepared at most; past that the least recently used quarter goes.
constexpr int kKeptStatements = 256;

// A statement that changes the tables, views, indexes or triggers: what is kept prepared may read columns
// that are no longer there. A temporary table of the session's own work changes nothing kept.
bool changesSchema(const QString& sql)
{
    static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|DROP)\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression temp(QStringLiteral("^\\s*CREATE\\s+(TEMP|TEMPORARY)\\b"), QRegularExpression::CaseInsensitiveOption);
    return ddl.match(sql).hasMatch() && !temp.match(sql).hasMatch();
}

// A statement whose columns are those of a table as it stands (SELECT *, T.*): kept prepared, it would not
// follow a column another session adds (PostgreSQL fails it, "cached plan must not change result type";
// the SQLite driver reads the new column into room made for the old ones).
bool readsWholeRows(const QString& sql)
{
    static const QRegularExpression star(QStringLiteral("(\\bSELECT|,)\\s*(DISTINCT\\s+)?(\\w+\\.)?\\*"),
                                         QRegularExpression::CaseInsensitiveOption);
    return star.match(sql).hasMatch();
}

sqlite3* sqliteHandle(QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

// The engine's error as the SQLite driver tells its own.
QSqlError sqliteError(sqlite3* db, const char* what)
{
    return QSqlError(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(db)), QSqlError::StatementError,
                     QString::number(sqlite3_extended_errcode(db)));
}

// Binds a value as the SQLite driver binds it; dates as 'YYYY-MM-DD' text. Texts are bound in place: the
// values outlive the statement's run.
int bindSqlite(sqlite3_stmt* st, int i, const QVariant& v)
{
    if (Dialect::isNullValue(v))
        return sqlite3_bind_null(st, i);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
        return sqlite3_bind_int(st, i, v.toInt());
    case QMetaType::Double:
        return sqlite3_bind_double(st, i, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(st, i, v.toLongLong());
    case QMetaType::QString: {
        const QString* text = static_cast<const QString*>(v.constData());
        return sqlite3_bind_text16(st, i, text->utf16(), int(text->size() * sizeof(QChar)), SQLITE_STATIC);
    }
    default: {
        const QString text = v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate)
            : v.typeId() == QMetaType::QDateTime             ? v.toDateTime().toString(Qt::ISODateWithMs)
            : v.typeId() == QMetaType::QTime                 ? v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                                             : v.toString();
        return sqlite3_bind_text16(st, i, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

// The server's own codes for a session that has ended: a connection failure (class 08), or the session
// ended by an administrator, a crash or a restart (57P01 to 57P03). The driver may still hold such a
// session for open: the error of a statement read step by step comes before the end of the connection.
bool endsSession(const QString& code)
{
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
           || code == QLatin1String("57P03");
}
} // namespace

QString Connection::lostMessage()
{
    return QStringLiteral("与数据库服务器的连接已断开（服务器可能已重新启动），本次操作没有完成，请重新操作。");
}

bool Connection::isLost() const
{
    return !m_name.isEmpty() && engine() == Engine::Postgres && (m_ended || !m_db.isOpen());
}

bool Connection::lostBy(const QSqlError& e) const
{
    if (!m_name.isEmpty() && engine() == Engine::Postgres && endsSession(e.nativeErrorCode()))
        m_ended = true;
    return isLost();
}

DbError Connection::errorOf(const QSqlError& e, const QString& context, const QString& sql) const
{
    if (lostBy(e)) {
        DbError lost(lostMessage(), engine(), e.nativeErrorCode().isEmpty() ? kLostCode : e.nativeErrorCode());
        if (!sql.isEmpty())
            lost.setDetail(QStringLiteral("SQL: ") + blankSecrets(sql.simplified()));
        return lost;
    }
    if (!sql.isEmpty())
        return makeError(e, engine(), sql);
    return DbError::fromSql(e, engine(), context);
}

std::optional<DbError> Connection::cursorGone(int session) const
{
    if (isLost())
        return DbError(lostMessage(), engine(), kLostCode);
    if (session != m_session)
        return DbError(QStringLiteral("与数据库服务器的连接已重新建立，其余的数据需要重新打开后才能读取。"), engine(), kLostCode);
    return std::nullopt;
}

void Connection::ensureLive()
{
    if (m_name.isEmpty())
        throw DbError(QStringLiteral("数据库连接未打开"), engine());
    if (!isLost())
        return;
    if (m_inTransaction)
        throw DbError(lostMessage(), engine(), kLostCode);
    // Nothing of the earlier session is run again: the new session starts with the next statement.
    dropPrepared(false);
    m_db.close();
    if (!m_db.open()) {
        // The operator is told in the program's words; the server's own reason goes to the error log.
        const QString database = m_link.database().isEmpty() ? QStringLiteral("postgres") : m_link.database();
        const DbError reason = DbError::fromSql(m_db.lastError(), engine());
        DbError e(QStringLiteral("无法重新连接数据库服务器 %1 的数据库 %2，本次操作没有完成。请确认服务器已经启动后重新操作。")
                      .arg(m_link.host(), database),
                  engine(), kLostCode);
        e.setDetail(reason.detail().isEmpty() ? reason.message() : reason.detail());
        throw e;
    }
    m_ended = false;
    ++m_session;
    m_kept.clear();
    startSession();
}

void Connection::startSession()
{
    // The embedded engine's page cache holds the upper levels and the recently used leaves of a long
    // history's indexes (64 MB at most, taken as pages are read), so that posting a bill or restoring a
    // set does not read the same pages again and again, nor write a transaction's pages out twice. The
    // log is copied into the database every 10,000 pages (about 40 MB): a posting on a long history
    // dirties a leaf of each goods index per line, and copying after every second bill wrote the same
    // leaves to the file again and again.
    if (engine() == Engine::Sqlite) {
        execScript(QStringLiteral("PRAGMA foreign_keys = ON"));
        useWriteAheadLog();
        execScript(QStringLiteral("PRAGMA synchronous = NORMAL; PRAGMA case_sensitive_like = OFF; PRAGMA cache_size = -65536; "
                                  "PRAGMA wal_autocheckpoint = 10000"));
    } else
        execScript(QStringLiteral("SET client_min_messages = warning; SET datestyle = 'ISO, YMD'"));
}

void Connection::useWriteAheadLog()
{
    // A new file is turned to the log by the first session to reach it. The switch reads the file's
    // header and then takes the file for itself; SQLite never waits for a lock taken on top of a read
    // of its own (two sessions doing so would wait for each other for ever), so the busy timeout does
    // not cover it, and the second of two programs opening the same new file at once (two
    // workstations started together on a fresh install) was told at once that the database is locked.
    // Once the read is given up the other session can finish, and the switch is tried again from the
    // start for as long as the busy timeout would have waited. On a file already in the log it is a
    // plain read.
    static const QString sql = QStringLiteral("PRAGMA journal_mode = WAL");
    ensureLive();
    QElapsedTimer waited;
    waited.start();
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        QSqlError e;
        {
            QSqlQuery q(m_db);
            ++m_statements;
            ++m_roundTrips;
            if (q.exec(sql))
                return;
            e = q.lastError();
        }
        const bool busy = (e.nativeErrorCode().toInt() & 0xff) == kSqliteBusy;
        if (!busy || waited.elapsed() >= kSqliteBusyTimeoutMs)
            throw errorOf(e, {}, sql);
        QThread::msleep(pause);
    }
}

Connection::Connection() = default;

Connection::~Connection()
{
    setProgramSession(false);
    close();
}

void Connection::setProgramSession(bool on)
{
    QMutexLocker lock(&g_programMutex);
    m_programSession = on;
    if (on)
        g_programSessions.insert(this);
    else
        g_programSessions.remove(this);
}

QList<Connection*> Connection::programSessionsOn(const LinkString& link)
{
    QMutexLocker lock(&g_programMutex);
    QList<Connection*> out;
    for (Connection* c : std::as_const(g_programSessions))
        if (c->isOpen() && sameDatabase(c->link(), link))
            out << c;
    return out;
}

std::unique_ptr<Connection> Connection::open(const QString& linkString, OpenMode mode)
{
    return open(LinkString::parse(linkString), mode);
}

std::unique_ptr<Connection> Connection::open(const LinkString& link, OpenMode mode)
{
    auto c = std::make_unique<Connection>();
    c->connect(link, mode);
    return c;
}

void Connection::reopen(const LinkString& link)
{
    close();
    ++m_session;
    connect(link, OpenMode::Existing);
}

void Connection::connect(const LinkString& link, OpenMode mode)
{
    Connection* c = this;
    const Engine engine = link.engine();
    c->m_link = link;
    c->m_dialect = Dialect(engine);
    c->m_name = QStringLiteral("kx%1").arg(g_connectionSeq.fetchAndAddRelaxed(1));

    if (engine == Engine::Sqlite) {
        const QString file = link.sqliteFile();
        if (file.isEmpty()) {
            c->m_name.clear();
            throw KxError(QStringLiteral("连接字符串没有指定数据库"));
        }
        if (mode == OpenMode::Existing && !QFileInfo::exists(file)) {
            c->m_name.clear();
            throw DbError(QStringLiteral("数据库文件不存在：%1").arg(file), engine, QStringLiteral("14"));
        }
        // A new database file is its owner's only (its journal files take the same rights).
        if (mode == OpenMode::CreateIfMissing)
            createPrivateFile(file);
        c->m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c->m_name);
        c->m_db.setDatabaseName(file);
        c->m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
        if (!c->m_db.open()) {
            const DbError err = DbError::fromSql(c->m_db.lastError(), engine,
                                                 QStringLiteral("无法打开数据库文件 %1").arg(file));
            c->close();
            throw err;
        }
    } else {
        const QString database = link.database().isEmpty() ? QStringLiteral("postgres") : link.database();
        c->m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), c->m_name);
        c->m_db.setHostName(link.host());
        c->m_db.setPort(link.port());
        c->m_db.setUserName(link.user());
        c->m_db.setPassword(link.password());
        c->m_db.setDatabaseName(database.toLower());
        // Strings are standard from the session's first statement, whatever the server's or the role's
        // default: the driver reads the setting once, as it connects, to decide how it writes the values
        // it binds, so a setting changed afterwards would have every backslash written doubled. The
        // statements the session keeps prepared are planned for the values of each run, as a statement
        // prepared afresh is: a plan the server keeps for any value reads a long history from its start
        // for a period or a party whose rows are a small part of it.
        c->m_db.setConnectOptions(QStringLiteral(
            "connect_timeout=10;options='-c standard_conforming_strings=on -c plan_cache_mode=force_custom_plan'"));
        if (!c->m_db.open()) {
            const DbError err = DbError::fromSql(
                c->m_db.lastError(), engine,
                QStringLiteral("无法连接数据库服务器 %1 的数据库 %2").arg(link.host(), database));
            c->close();
            throw err;
        }
    }
    try {
        startSession();
    } catch (...) {
        close();
        throw;
    }
}

void Connection::close()
{
    if (m_name.isEmpty())
        return;
    dropPrepared(false);
    if (m_db.isOpen()) {
        if (m_inTransaction)
            m_db.rollback();
        m_db.close();
    }
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    m_name.clear();
    m_inTransaction = false;
    m_ended = false;
    m_kept.clear();
}

bool Connection::isOpen() const
{
    return !m_name.isEmpty() && (m_db.isOpen() || engine() == Engine::Postgres);
}

void Connection::bindAll(QSqlQuery& q, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        // SQLite keeps dates as 'YYYY-MM-DD' text; PostgreSQL takes a date.
        if (v.typeId() == QMetaType::QDate && engine() == Engine::Sqlite)
            q.bindValue(i, v.toDate().toString(Qt::ISODate));
        else
            q.bindValue(i, v);
    }
}

void Connection::bindNamed(QSqlQuery& q, const QVariantMap& params)
{
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QString key = it.key().startsWith(QLatin1Char(':')) ? it.key() : QLatin1Char(':') + it.key();
        QVariant v = it.value();
        if (v.typeId() == QMetaType::QDate && engine() == Engine::Sqlite)
            v = v.toDate().toString(Qt::ISODate);
        q.bindValue(key, v);
    }
}

void Connection::run(QSqlQuery& q, const QString& sql)
{
    ++m_statements;
    ++m_roundTrips;
    if (!q.exec())
        throw errorOf(q.lastError(), {}, sql);
}

QSqlQuery Connection::prepare(const QString& sql)
{
    ensureLive();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // PostgreSQL: prepared now, released when the query goes.
    if (engine() == Engine::Postgres)
        m_roundTrips += 2;
    if (!q.prepare(sql))
        throw errorOf(q.lastError(), {}, sql);
    return q;
}

QSqlQuery Connection::runKept(const QString& sql, const QVariantList& params)
{
    ensureLive();
    QString values;
    for (const QVariant& v : params) {
        QSqlField f(QString(), v.metaType());
        if (Dialect::isNullValue(v))
            f.clear();
        else
            f.setValue(v);
        values += (values.isEmpty() ? QString() : QStringLiteral(", ")) + m_db.driver()->formatValue(f);
    }
    for (bool again = true;; again = false) {
        auto it = m_prepared.find(sql);
        if (it == m_prepared.end()) {
            makeRoom();
            Prepared p;
            p.name = QStringLiteral("kx_s%1").arg(++m_preparedSeq);
            QSqlQuery prep(m_db);
            ++m_roundTrips;
            if (!prep.exec(QStringLiteral("PREPARE %1 AS ").arg(p.name)
                           + Dialect::withPlaceholders(sql, [](int k) { return QLatin1Char('$') + QString::number(k + 1); })))
                throw errorOf(prep.lastError(), {}, sql);
            it = m_prepared.insert(sql, p);
        }
        it->used = ++m_preparedSeq;
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        ++m_statements;
        ++m_roundTrips;
        if (q.exec(values.isEmpty() ? QStringLiteral("EXECUTE ") + it->name
                                    : QStringLiteral("EXECUTE %1 (%2)").arg(it->name, values)))
            return q;
        const QSqlError e = q.lastError();
        // The server no longer has the statement (26000), or another session changed the columns it reads
        // (0A000, "cached plan must not change result type"): it is prepared again, at once when the error
        // took no transaction with it.
        const QString code = e.nativeErrorCode();
        if (code != QLatin1String("26000") && code != QLatin1String("0A000"))
            throw errorOf(e, {}, sql);
        const QString name = it->name;
        m_prepared.erase(it);
        if (!again || m_inTransaction || isLost())
            throw errorOf(e, {}, sql);
        QSqlQuery release(m_db);
        ++m_roundTrips;
        release.exec(QStringLiteral("DEALLOCATE ") + name);
    }
}

int Connection::execKept(const QString& sql, const QVariantList& params)
{
    ensureLive();
    sqlite3* db = sqliteHandle(m_db);
    if (!db)
        throw DbError(QStringLiteral("数据库连接未打开"), engine());
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end() || !it->stmt) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
            const QSqlError e = sqliteError(db, "Unable to execute statement");
            sqlite3_finalize(st);
            throw errorOf(e, {}, sql);
        }
        if (it == m_prepared.end()) {
            makeRoom();
            it = m_prepared.insert(sql, Prepared());
        }
        it->stmt = st;
    }
    it->used = ++m_preparedSeq;
    sqlite3_stmt* st = it->stmt;
    const auto fail = [&](const char* what) {
        const QSqlError e = sqliteError(db, what);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return errorOf(e, {}, sql);
    };
    if (sqlite3_bind_parameter_count(st) != params.size())
        throw errorOf(QSqlError(QStringLiteral("Parameter count mismatch"), QString(), QSqlError::StatementError), {}, sql);
    for (int i = 0; i < params.size(); ++i)
        if (bindSqlite(st, i + 1, params[i]) != SQLITE_OK)
            throw fail("Unable to bind parameters");
    ++m_statements;
    ++m_roundTrips;
    int rc = sqlite3_step(st);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        throw fail("Unable to fetch row");
    const int changed = sqlite3_changes(db);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return changed;
}

QSqlQuery& Connection::keptReader(const QString& sql)
{
    auto it = m_prepared.find(sql);
    if (it == m_prepared.end() || !it->reader) {
        QSqlQuery q = prepare(sql);
        if (it == m_prepared.end()) {
            makeRoom();
            it = m_prepared.insert(sql, Prepared());
        }
        it->reader = q;
    }
    it->used = ++m_preparedSeq;
    return *it->reader;
}

void Connection::makeRoom()
{
    if (m_prepared.size() < kKeptStatements)
        return;
    QList<std::pair<quint64, QString>> byUse;
    for (auto it = m_prepared.cbegin(); it != m_prepared.cend(); ++it)
        byUse.append({it->used, it.key()});
    std::sort(byUse.begin(), byUse.end());
    QStringList release;
    for (qsizetype i = 0; i < byUse.size() / 4; ++i) {
        const Prepared p = m_prepared.take(byUse[i].second);
        if (p.stmt)
            sqlite3_finalize(p.stmt);
        if (!p.name.isEmpty())
            release << QStringLiteral("DEALLOCATE ") + p.name;
    }
    // One exchange releases them all.
    if (!release.isEmpty()) {
        QSqlQuery q(m_db);
        ++m_roundTrips;
        q.exec(release.join(QStringLiteral("; ")));
    }
}

void Connection::dropPrepared(bool release)
{
    QStringList names;
    for (const Prepared& p : std::as_const(m_prepared)) {
        if (p.stmt)
            sqlite3_finalize(p.stmt);
        if (!p.name.isEmpty())
            names << QStringLiteral("DEALLOCATE ") + p.name;
    }
    m_prepared.clear();
    if (release && !names.isEmpty() && !isLost()) {
        QSqlQuery q(m_db);
        ++m_roundTrips;
        q.exec(names.join(QStringLiteral("; ")));
    }
}

void Connection::noteSchemaChange(const QString& sql)
{
    if (!m_prepared.isEmpty() && changesSchema(sql))
        dropPrepared(true);
}

void Connection::execPrepared(QSqlQuery& q)
{
    // A statement prepared in an earlier session is gone with it.
    if (isLost() && !m_inTransaction)
        throw DbError(lostMessage(), engine(), kLostCode);
    run(q, q.lastQuery());
}

int Connection::exec(const QString& sql, const QVariantList& params)
{
    if (params.isEmpty()) {
        // Unprepared: PostgreSQL cannot prepare utility statements (CREATE DATABASE, SAVEPOINT ...).
        ensureLive();
        QSqlQuery q(m_db);
        ++m_statements;
        ++m_roundTrips;
        if (!q.exec(sql))
            throw errorOf(q.lastError(), {}, sql);
        noteSchemaChange(sql);
        return q.numRowsAffected();
    }
    if (engine() == Engine::Sqlite)
        return execKept(sql, params);
    return openQuery(sql, params).numRowsAffected();
}

int Connection::exec(const QString& sql, const QVariantMap& params)
{
    QSqlQuery q = prepare(sql);
    bindNamed(q, params);
    run(q, sql);
    return q.numRowsAffected();
}

RowSet Connection::fetch(QSqlQuery& q)
{
    RowSet r;
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    r.columns.reserve(n);
    for (int i = 0; i < n; ++i)
        r.columns << rec.fieldName(i);
    while (q.next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        r.rows.append(std::move(row));
    }
    return r;
}

RowSet Connection::query(const QString& sql, const QVariantList& params)
{
    // A text with no values to bind is sent as it is: preparing it would cost PostgreSQL three exchanges
    // (prepare, run, release) instead of one.
    if (params.isEmpty()) {
        QSqlQuery q = openText(sql);
        return fetch(q);
    }
    if (engine() == Engine::Postgres) {
        QSqlQuery q = openQuery(sql, params);
        return fetch(q);
    }
    if (readsWholeRows(sql)) {
        QSqlQuery q = openQuery(sql, params);
        return fetch(q);
    }
    // The kept statement is let go of its rows however the run ends: left open, it would hold the set's
    // read lock and keep its tables from being changed.
    QSqlQuery& q = keptReader(sql);
    const auto done = qScopeGuard([&q] { q.finish(); });
    bindAll(q, params);
    run(q, sql);
    return fetch(q);
}

bool Connection::hasTable(const QString& name)
{
    if (m_dialect.isPostgres())
        return scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_class WHERE oid = to_regclass(?) AND relkind IN ('r', 'p', 'v', 'm', 'f'))"),
                      {name.toLower()})
            .toBool();
    ensureLive();
    if (sqlite3* db = sqliteHandle(m_db)) {
        const QByteArray n = name.toUtf8();
        if (sqlite3_table_column_metadata(db, nullptr, n.constData(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) == SQLITE_OK)
            return true;
    }
    // A view, a table another session made since this one read the schema, or not there at all: the
    // statement reads the schema as it now stands.
    return !query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE"), {name})
                .isEmpty();
}

RowSet Connection::queryKept(const QString& sql)
{
    ensureLive();
    auto it = m_kept.constFind(sql);
    if (it != m_kept.cend())
        return *it;
    RowSet rows = query(sql);
    m_kept.insert(sql, rows);
    return rows;
}

RowSet Connection::query(const QString& sql, const QVariantMap& params)
{
    QSqlQuery q = prepare(sql);
    bindNamed(q, params);
    run(q, sql);
    return fetch(q);
}

QSqlQuery Connection::openQuery(const QString& sql, const QVariantList& params)
{
    // PostgreSQL: a statement with no values is sent as it stands, in one exchange.
    if (engine() == Engine::Postgres && params.isEmpty())
        return openText(sql);
    if (engine() == Engine::Postgres && !readsWholeRows(sql))
        return runKept(sql, params);
    QSqlQuery q = prepare(sql);
    bindAll(q, params);
    run(q, sql);
    return q;
}

QSqlQuery Connection::openText(const QString& sql)
{
    ensureLive();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    ++m_statements;
    ++m_roundTrips;
    if (!q.exec(sql))
        throw errorOf(q.lastError(), {}, sql);
    return q;
}

QVariant Connection::scalar(const QString& sql, const QVariantList& params)
{
    const RowSet r = query(sql, params);
    return r.isEmpty() ? QVariant() : r.rows.first().value(0);
}

void Connection::execScript(const QString& sql)
{
    // Splits on ";" outside quotes, comments and dollar-quoted bodies.
    QStringList statements;
    QString cur;
    bool inQuote = false;
    QString dollarTag;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar ch = sql[i];
        if (!dollarTag.isEmpty()) {
            cur += ch;
            if (ch == QLatin1Char('$') && sql.mid(i, dollarTag.size()) == dollarTag) {
                cur += sql.mid(i + 1, dollarTag.size() - 1);
                i += dollarTag.size() - 1;
                dollarTag.clear();
            }
            continue;
        }
        if (inQuote) {
            cur += ch;
            if (ch == QLatin1Char('\''))
                inQuote = false;
            continue;
        }
        if (ch == QLatin1Char('\'')) {
            inQuote = true;
            cur += ch;
        } else if (ch == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
            while (i < sql.size() && sql[i] != QLatin1Char('\n'))
                ++i;
            cur += QLatin1Char('\n');
        } else if (ch == QLatin1Char('$')) {
            const int end = sql.indexOf(QLatin1Char('$'), i + 1);
            const QString tag = end > i ? sql.mid(i, end - i + 1) : QString();
            static const QRegularExpression tagRe(QStringLiteral("^\\$[A-Za-z_]*\\$$"));
            if (!tag.isEmpty() && tagRe.match(tag).hasMatch()) {
                dollarTag = tag;
                cur += tag;
                i = end;
            } else {
                cur += ch;
            }
        } else if (ch == QLatin1Char(';')) {
            // A trigger's body (BEGIN ... END) holds statements of its own: the trigger ends at "END;".
            static const QRegularExpression triggerRe(QStringLiteral("^\\s*CREATE\\s+(TEMP\\w*\\s+)?TRIGGER\\b"),
                                                      QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression beginRe(QStringLiteral("\\bBEGIN\\b"), QRegularExpression::CaseInsensitiveOption);
            static const QRegularExpression endRe(QStringLiteral("\\bEND\\s*$"), QRegularExpression::CaseInsensitiveOption);
            if (triggerRe.match(cur).hasMatch() && beginRe.match(cur).hasMatch() && !endRe.match(cur).hasMatch()) {
                cur += ch;
                continue;
            }
            if (!cur.trimmed().isEmpty())
                statements << cur.trimmed();
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.trimmed().isEmpty())
        statements << cur.trimmed();
    if (!statements.isEmpty())
        ensureLive();
    for (const QString& s : statements) {
        QSqlQuery q(m_db);
        ++m_statements;
        ++m_roundTrips;
        if (!q.exec(s))
            throw errorOf(q.lastError(), {}, s);
        noteSchemaChange(s);
    }
}

void Connection::begin()
{
    if (m_inTransaction)
        throw DbError(QStringLiteral("事务已经开始"), engine());
    ensureLive();
    // Every transaction of the program writes. On the embedded engine it takes the file's write lock as it
    // begins, waiting for another program's as long as any lock is waited for: begun as a read, it would
    // be refused at once ("database is locked") at its first write whenever another program had written
    // since, the wait covering only a lock taken before anything is read.
    const auto start = [this]() -> std::optional<QSqlError> {
        ++m_roundTrips;
        if (engine() == Engine::Sqlite) {
            QSqlQuery q(m_db);
            if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
                return std::nullopt;
            return q.lastError();
        }
        if (m_db.transaction())
            return std::nullopt;
        return m_db.lastError();
    };
    if (std::optional<QSqlError> e = start()) {
        // A session found gone only now: nothing was begun, so connecting again and beginning is safe.
        if (!lostBy(*e))
            throw errorOf(*e, QStringLiteral("无法开始事务"));
        ensureLive();
        if ((e = start()))
            throw errorOf(*e, QStringLiteral("无法开始事务"));
    }
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有进行中的事务"), engine());
    if (isLost()) {
        // The session went before the commit was sent: the server has undone the transaction.
        m_inTransaction = false;
        throw DbError(lostMessage(), engine(), kLostCode);
    }
    ++m_roundTrips;
    if (!m_db.commit()) {
        const QSqlError e = m_db.lastError();
        m_inTransaction = false;
        if (lostBy(e))
            throw DbError(QStringLiteral("提交时与数据库服务器的连接断开，无法确定本次操作是否已保存，请查看数据后再操作。"),
                          engine(), e.nativeErrorCode().isEmpty() ? kLostCode : e.nativeErrorCode());
        m_db.rollback();
        throw errorOf(e, QStringLiteral("提交事务失败"));
    }
    m_inTransaction = false;
}

void Connection::rollback()
{
    if (!m_inTransaction)
        throw DbError(QStringLiteral("没有进行中的事务"), engine());
    m_inTransaction = false;
    // A lost session took its transaction with it: nothing is left to undo.
    if (isLost())
        return;
    ++m_roundTrips;
    if (!m_db.rollback() && !lostBy(m_db.lastError()))
        throw errorOf(m_db.lastError(), QStringLiteral("回滚事务失败"));
}

void Connection::savepoint(const QString& name)
{
    exec(QStringLiteral("SAVEPOINT ") + name);
}

void Connection::rollbackToSavepoint(const QString& name)
{
    exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
}

void Connection::releaseSavepoint(const QString& name)
{
    exec(QStringLiteral("RELEASE SAVEPOINT ") + name);
}

ProcResult Connection::callStreamed(const QString& name, const QVariantList& inputs)
{
    return callProcedure(name, inputs, false);
}

ProcResult Connection::call(const QString& name, const QVariantList& inputs)
{
    return callProcedure(name, inputs, true);
}

ProcResult Connection::callProcedure(const QString& name, const QVariantList& inputs, bool readRows)
{
    const ProcBody body = ProcRegistry::instance().find(name);
    if (!body)
        throw DbError(QStringLiteral("找不到存储过程“%1”").arg(name.trimmed()), engine());
    Transaction tx(*this);
    // Set for this procedure only: one it calls in turn says for itself how it is read.
    struct Reading {
        bool& flag;
        bool was;
        ~Reading() { flag = was; }
    } reading{m_readsWhole, std::exchange(m_readsWhole, readRows)};
    ProcResult r = body(*this, inputs);
    // Read inside the procedure's transaction, the rows come from one state of the books.
    if (readRows && r.stream && !r.rows) {
        r.rows = readAll(*r.stream);
        r.stream.reset();
    }
    tx.commit();
    return r;
}

QVariant Connection::normalise(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        if (s.size() == 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid())
                return d;
        }
    }
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.date();
    }
    return v;
}

Transaction::Transaction(Connection& c) : m_c(c)
{
    if (c.inTransaction()) {
        m_savepoint = QStringLiteral("kx_sp%1").arg(++c.m_savepointSeq);
        c.savepoint(m_savepoint);
    } else {
        c.begin();
    }
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
            // Deliberate: a destructor must not throw; a lost connection has rolled back already.
        }
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_done = true;
    if (m_savepoint.isEmpty())
        m_c.commit();
    else
        m_c.releaseSavepoint(m_savepoint);
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    // The session is gone and its transaction with it; the caller's own error stays the one told.
    if (m_c.isLost()) {
        if (m_savepoint.isEmpty() && m_c.inTransaction())
            m_c.rollback();
        return;
    }
    if (m_savepoint.isEmpty()) {
        if (m_c.inTransaction())
            m_c.rollback();
    } else {
        m_c.rollbackToSavepoint(m_savepoint);
        m_c.releaseSavepoint(m_savepoint);
    }
}

} // namespace kx
