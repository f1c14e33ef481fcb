#include "data/serveradmin.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/queryworker.h"
#include "support/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QThread>

namespace kx {

namespace {

QString folderOf(const LinkString& link)
{
    return link.value(QStringLiteral("Data Source"));
}

// PostgreSQL folds unquoted names to lower case and Connection opens the lower-cased name, so every
// account-set database is kept under its lower-case name there.
QString pgName(const QString& name)
{
    return name.toLower();
}

// True when another connection, in this process or another, has the SQLite file open. Every open
// connection in WAL mode keeps a shared lock on the file, so an exclusive lock taken without waiting
// succeeds only when nobody else is in it.
bool sqliteFileInUse(const QString& file)
{
    // The query worker's idle session is this program's own and is let go rather than counted.
    WorkerQuery::closeSessions();
    const QString name = QStringLiteral("kx_droplock_") + QUuid::createUuid().toString(QUuid::Id128);
    bool busy = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery q(db);
            busy = !(q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) && q.exec(QStringLiteral("BEGIN EXCLUSIVE"))
                     && q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")));
            q.finish();
            q.exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return busy;
}

// The name a replace gives the database it puts aside: "<name>_old_" and eight hex digits.
const QRegularExpression& asideName()
{
    static const QRegularExpression re(QStringLiteral("^(\\w+)_old_[0-9a-f]{8}$"), QRegularExpression::CaseInsensitiveOption);
    return re;
}

const char* const kSqliteCompanions[] = {"-wal", "-shm", "-journal"};

} // namespace

std::unique_ptr<QLockFile> workLockFor(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    return lock;
}

std::function<void()>& ServerAdmin::betweenRenames()
{
    static std::function<void()> hook;
    return hook;
}

ServerAdmin::ServerAdmin(const LinkString& serverLink) : m_server(serverLink), m_engine(serverLink.engine()) {}

bool ServerAdmin::isValidName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,49}$"));
    return re.match(name).hasMatch();
}

void ServerAdmin::requireValidName(const QString& name) const
{
    // The registry and the engine's own databases are never taken for an account set.
    for (const char* reserved : {"master", "postgres", "template0", "template1"})
        if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
            throw KxError(QStringLiteral("帐套编码“%1”是系统保留的名称，请重新输入帐套编码").arg(name));
    if (!isValidName(name))
        throw KxError(QStringLiteral("帐套编码“%1”不合法：必须以字母开头，只能含字母、数字和下划线，最长50个字符")
                          .arg(name));
}

QString ServerAdmin::sqliteFileOf(const QString& name) const
{
    return QDir(folderOf(m_server)).filePath(name + QStringLiteral(".db"));
}

LinkString ServerAdmin::linkTo(const QString& name) const
{
    if (m_engine == Engine::Sqlite) {
        const QString stored = storedName(name);
        return m_server.withDatabase(stored.isEmpty() ? name : stored);
    }
    return m_server.withDatabase(pgName(name));
}

QStringList ServerAdmin::list() const
{
    QStringList out;
    if (m_engine == Engine::Sqlite) {
        const QFileInfoList files = QDir(folderOf(m_server)).entryInfoList({QStringLiteral("*.db")}, QDir::Files,
                                                                            QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& f : files)
            if (f.completeBaseName().compare(QLatin1String("master"), Qt::CaseInsensitive) != 0)
                out << f.completeBaseName();
        return out;
    }
    auto c = Connection::open(m_server);
    const RowSet r = c->query(QStringLiteral("SELECT datname FROM pg_database WHERE NOT datistemplate AND datname "
                                             "NOT IN ('postgres', 'master') ORDER BY datname"));
    for (const auto& row : r.rows)
        out << row.value(0).toString();
    return out;
}

QString ServerAdmin::storedName(const QString& name) const
{
    if (m_engine == Engine::Sqlite) {
        const QFileInfoList files = QDir(folderOf(m_server)).entryInfoList({QStringLiteral("*.db")}, QDir::Files);
        for (const QFileInfo& f : files)
            if (f.completeBaseName().compare(name, Qt::CaseInsensitive) == 0)
                return f.completeBaseName();
        return {};
    }
    auto c = Connection::open(m_server);
    return c->scalar(QStringLiteral("SELECT datname FROM pg_database WHERE lower(datname) = lower(?)"), {name})
        .toString();
}

bool ServerAdmin::exists(const QString& name) const
{
    return !storedName(name).isEmpty();
}

void ServerAdmin::create(const QString& name) const
{
    requireValidName(name);
    if (exists(name))
        throw KxError(QStringLiteral("帐套编码已经存在，请重新输入帐套编码"));
    if (m_engine == Engine::Sqlite) {
        const QString folder = folderOf(m_server);
        if (!makePrivateFolder(folder))
            throw KxError(QStringLiteral("无法建立数据文件夹：%1").arg(folder));
        Connection::open(m_server.withDatabase(name), Connection::OpenMode::CreateIfMissing);
        return;
    }
    auto c = Connection::open(m_server);
    c->exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(pgName(name)));
}

void ServerAdmin::createFrom(const QString& name, const QString& source) const
{
    requireValidName(name);
    requireValidName(source);
    if (exists(name))
        throw KxError(QStringLiteral("帐套编码已经存在，请重新输入帐套编码"));
    if (m_engine == Engine::Sqlite) {
        const QString from = sqliteFileOf(storedName(source).isEmpty() ? source : storedName(source));
        if (!QFile::copy(from, sqliteFileOf(name)))
            throw KxError(QStringLiteral("无法复制数据库文件：%1").arg(from));
        makePrivate(sqliteFileOf(name));
        return;
    }
    auto c = Connection::open(m_server);
    // A copy fails while another session briefly touches the source (55006); try a few times.
    for (int attempt = 0;; ++attempt) {
        try {
            c->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(pgName(name), pgName(source)));
            return;
        } catch (const DbError& e) {
            if (e.nativeCode() != QLatin1String("55006") || attempt >= 50)
                throw;
            QThread::msleep(100);
        }
    }
}

void ServerAdmin::drop(const QString& name) const
{
    requireValidName(name);
    const QString stored = storedName(name);
    if (stored.isEmpty())
        throw KxError(QStringLiteral("帐套“%1”不存在").arg(name));
    if (m_engine == Engine::Sqlite) {
        const QString file = sqliteFileOf(stored);
        // Removing the file (and its write-ahead log) under an open session would lose its work.
        if (sqliteFileInUse(file))
            throw DbError(QStringLiteral("数据库“%1”正在被其他用户使用").arg(stored), Engine::Sqlite, QStringLiteral("55006"));
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(file + QLatin1String(suffix));
        if (!QFile::remove(file))
            throw KxError(QStringLiteral("无法删除数据库文件：%1").arg(file));
        return;
    }
    auto c = Connection::open(m_server);
    // No FORCE: a database somebody still works in is not dropped from under them.
    c->exec(QStringLiteral("DROP DATABASE \"%1\"").arg(stored));
}

void ServerAdmin::replace(const QString& name, const QString& source, bool endSessions) const
{
    requireValidName(name);
    requireValidName(source);
    const QString stored = storedName(name), from = storedName(source);
    if (stored.isEmpty())
        throw KxError(QStringLiteral("帐套“%1”不存在").arg(name));
    if (from.isEmpty())
        throw KxError(QStringLiteral("帐套“%1”不存在").arg(source));
    const QString aside = stored + QStringLiteral("_old_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const auto pause = [] {
        if (betweenRenames())
            betweenRenames()();
    };
    if (m_engine == Engine::Sqlite) {
        const QString file = sqliteFileOf(stored), src = sqliteFileOf(from), old = sqliteFileOf(aside);
        if (sqliteFileInUse(file) || sqliteFileInUse(src))
            throw DbError(QStringLiteral("数据库“%1”正在被其他用户使用").arg(stored), Engine::Sqlite, QStringLiteral("55006"));
        // Held until the swap is over: the old file aside is this swap's, not one a killed swap left.
        const auto hold = workLockFor(old);
        hold->tryLock(0);
        // The old file goes aside with its log, so that no log of it is read into the new one.
        if (!QFile::rename(file, old))
            throw KxError(QStringLiteral("无法替换数据库文件：%1").arg(file));
        for (const char* suffix : kSqliteCompanions)
            if (QFile::exists(file + QLatin1String(suffix)))
                QFile::rename(file + QLatin1String(suffix), old + QLatin1String(suffix));
        pause();
        if (!QFile::rename(src, file)) {
            QFile::rename(old, file);
            for (const char* suffix : kSqliteCompanions)
                if (QFile::exists(old + QLatin1String(suffix)))
                    QFile::rename(old + QLatin1String(suffix), file + QLatin1String(suffix));
            throw KxError(QStringLiteral("无法替换数据库文件：%1").arg(file));
        }
        QFile::remove(old);
        for (const char* suffix : kSqliteCompanions)
            QFile::remove(old + QLatin1String(suffix));
        return;
    }
    auto c = Connection::open(m_server);
    for (int attempt = 0;; ++attempt) {
        // Only client sessions are ended: the server's own workers (autovacuum) leave by themselves when the
        // rename asks, and ending them needs a superuser.
        if (endSessions)
            c->query(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? "
                                    "AND pid <> pg_backend_pid() AND backend_type = 'client backend'"),
                     {stored});
        bool asideDone = false;
        try {
            // Both renames take effect together or not at all: a swap killed between them leaves name as it was.
            Transaction t(*c);
            c->exec(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(stored, pgName(aside)));
            asideDone = true;
            pause();
            c->exec(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(from, stored));
            t.commit();
            break;
        } catch (const DbError& e) {
            // An ended session takes a moment to leave.
            if (asideDone || !endSessions || e.nativeCode() != QLatin1String("55006") || attempt >= 50)
                throw;
            QThread::msleep(100);
        }
    }
    try {
        c->exec(QStringLiteral("DROP DATABASE \"%1\"").arg(pgName(aside)));
    } catch (...) {
        // The replaced copy stays behind under its own name; the account set itself is complete.
    }
}

int ServerAdmin::putBackSetsLeftAside() const
{
    QStringList names;
    try {
        names = list();
    } catch (...) {
        return 0;
    }
    int done = 0;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = asideName().match(name);
        if (!m.hasMatch())
            continue;
        const QString own = m.captured(1);
        try {
            if (!isValidName(own) || exists(own))
                continue;
            if (m_engine == Engine::Sqlite) {
                const QString from = sqliteFileOf(name), to = sqliteFileOf(own);
                const auto hold = workLockFor(from);
                if (!hold->tryLock(0))
                    continue;   // a replace under way
                if (!QFile::rename(from, to))
                    continue;
                for (const char* suffix : kSqliteCompanions)
                    if (QFile::exists(from + QLatin1String(suffix)))
                        QFile::rename(from + QLatin1String(suffix), to + QLatin1String(suffix));
            } else {
                auto c = Connection::open(m_server);
                c->exec(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(name, pgName(own)));
            }
            ++done;
        } catch (...) {
            // Tried again next time.
        }
    }
    return done;
}

} // namespace kx
