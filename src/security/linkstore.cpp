/*
 * Keeps this computer's connection settings in a SQLite file reached through its own named Qt
 * connection, and builds link strings from them. The constructor opens the file, creating it from
 * kTemplate, or moving an existing file that fails the checks aside and recreating it. Each later
 * call borrows that connection through a StoreQuery. read() picks rows by SecurityFlag and may
 * probe candidate servers, writing back one that answers; save() updates the fixed row IDs.
 */
#include "security/linkstore.h"

#include "data/connection.h"
#include "security/security.h"
#include "support/errors.h"
#include "support/privatefiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

namespace kx {

namespace {

// Run in one transaction when the store is created. read() and save() find rows by fixed ID:
// password 0002, user 0004, server 0005 in DBLINK20040928 or 0006 in DBLINK.
const char* kTemplate[] = {
    "CREATE TABLE SETDBLINK (id INTEGER PRIMARY KEY, SecurityFlag INTEGER NOT NULL DEFAULT 1, "
    "NETFlag INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE DBLINK (ID VARCHAR(4) PRIMARY KEY, C1 VARCHAR(100), C2 VARCHAR(255))",
    "CREATE TABLE DBLINK20040928 (ID VARCHAR(4) PRIMARY KEY, C1 VARCHAR(100), C2 VARCHAR(255))",
    "INSERT INTO SETDBLINK VALUES (1, 1, 0)",
    // The embedded data folder (integrated: no user or password); an empty folder is the default one.
    "INSERT INTO DBLINK20040928 VALUES ('0001', 'Provider', 'KXSQLITE')",
    "INSERT INTO DBLINK20040928 VALUES ('0002', 'Integrated Security', 'SSPI')",
    "INSERT INTO DBLINK20040928 VALUES ('0003', 'Persist Security Info', 'False')",
    "INSERT INTO DBLINK20040928 VALUES ('0004', 'Initial Catalog', 'master')",
    "INSERT INTO DBLINK20040928 VALUES ('0005', 'Data Source', '')",
    // A PostgreSQL server with user and password.
    "INSERT INTO DBLINK VALUES ('0001', 'Provider', 'KXPG')",
    "INSERT INTO DBLINK VALUES ('0002', 'Password', '')",
    "INSERT INTO DBLINK VALUES ('0003', 'Persist Security Info', 'True')",
    "INSERT INTO DBLINK VALUES ('0004', 'User ID', 'Sa')",
    "INSERT INTO DBLINK VALUES ('0005', 'Initial Catalog', 'master')",
    "INSERT INTO DBLINK VALUES ('0006', 'Data Source', 'localhost')",
};

const QString kSocketDir = QStringLiteral("/var/run/postgresql");

class StoreQuery {
public:
    // Borrows the store's connection by name without opening it, so open() must have opened it
    // first.
    explicit StoreQuery(const QString& conn) : m_q(QSqlDatabase::database(conn, false)) {}
    // One QSqlQuery is reused, so a reference returned by run() is valid only until the next run()
    // on the same StoreQuery. A failed prepare or exec throws KxError with the driver's message.
    QSqlQuery& run(const QString& sql, const QVariantList& params = {})
    {
        if (!m_q.prepare(sql))
            fail();
        for (const QVariant& v : params)
            m_q.addBindValue(v);
        if (!m_q.exec())
            fail();
        return m_q;
    }

private:
    [[noreturn]] void fail()
    {
        throw KxError(QStringLiteral("连接设置文件无法读写：%1").arg(m_q.lastError().text()));
    }
    QSqlQuery m_q;
};

} // namespace

QString LinkStore::defaultFile()
{
    const QString env = qEnvironmentVariable("KX_LINK_STORE");
    if (!env.isEmpty())
        return env;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(QStringLiteral("StockLINK.db"));
}

QString LinkStore::defaultDataFolder()
{
    const QString env = qEnvironmentVariable("KX_DATA_FOLDER");
    if (!env.isEmpty())
        return env;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("data"));
}

// The UUID in the connection name lets several stores exist at once in Qt's global connection
// list.
LinkStore::LinkStore(const QString& file, const QString& dataFolder)
    : m_file(file), m_dataFolder(dataFolder), m_conn(QStringLiteral("kx-linkstore-") + QUuid::createUuid().toString())
{
    open();
}

LinkStore::~LinkStore()
{
    QSqlDatabase::removeDatabase(m_conn);
}

void LinkStore::open()
{
    // The inner block ends the database handle and the query before the lambda returns, so close()
    // can remove the connection while nothing still uses it.
    const auto tryOpen = [this](bool create) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_conn);
            db.setDatabaseName(m_file);
            if (!db.open())
                throw KxError(QStringLiteral("连接设置文件无法打开：%1").arg(m_file));
            StoreQuery q(m_conn);
            if (create) {
                q.run(QStringLiteral("BEGIN"));
                for (const char* sql : kTemplate)
                    q.run(QString::fromUtf8(sql));
                q.run(QStringLiteral("COMMIT"));
            }
            // A readable store has the three tables and one settings row.
            q.run(QStringLiteral("SELECT COUNT(*) FROM SETDBLINK"));
            q.run(QStringLiteral("SELECT COUNT(*) FROM DBLINK"));
            q.run(QStringLiteral("SELECT COUNT(*) FROM DBLINK20040928"));
        }
    };
    const auto close = [this] { QSqlDatabase::removeDatabase(m_conn); };
    const bool existed = QFileInfo::exists(m_file);
    // The empty file is made first and restricted to its owner, so SQLite then writes into a file
    // that already has those permissions.
    if (!existed) {
        QDir().mkpath(QFileInfo(m_file).absolutePath());
        // The store holds a password: created readable and writable by its owner only.
        QFile f(m_file);
        if (!f.open(QIODevice::WriteOnly))
            throw KxError(QStringLiteral("连接设置文件无法建立：%1").arg(m_file));
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    try {
        tryOpen(!existed);
        return;
    } catch (const KxError&) {
        close();
        if (!existed)
            throw;
    }
    // Damaged: keep it for inspection and start again from the shipped rows.
    const QString aside = m_file + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // The damaged file keeps a .damaged- suffix with the time as yyyyMMddHHmmss; if the rename
    // fails, nothing is rebuilt.
    if (!QFile::rename(m_file, aside))
        throw KxError(QStringLiteral("连接设置文件已损坏，且无法更名：%1").arg(m_file));
    QFile f(m_file);
    if (!f.open(QIODevice::WriteOnly))
        throw KxError(QStringLiteral("连接设置文件无法建立：%1").arg(m_file));
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // An error here leaves the constructor; the notice is set only after the rebuilt store passes
    // its checks.
    tryOpen(true);
    m_notice = QStringLiteral("连接设置文件已损坏，已按默认设置重建。原文件保存为：%1").arg(aside);
}

// Empty rows give an empty string. Rows (Provider, KXPG) and (User ID, Sa) give Provider=KXPG;User
// ID=Sa, with each value passed through quoteValue.
QString LinkStore::walk(const QList<LinkRow>& rows) const
{
    QString out;
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(';');
        out += rows[i].c1 + QLatin1Char('=') + LinkString::quoteValue(rows[i].c2);
    }
    return out;
}

QString LinkStore::providerOf(const QList<LinkRow>& rows) const
{
    for (const LinkRow& r : rows)
        if (r.c1.trimmed().compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0)
            return r.c2;
    return {};
}

// The embedded engine's empty folder stands for the default data folder.
QString LinkStore::effective(const QString& link) const
{
    // Only a link that parses, names the embedded engine and has a blank Data Source is rebuilt
    // with m_dataFolder; any other link comes back unchanged.
    try {
        LinkString ls = LinkString::parse(link);
        if (ls.engine() == Engine::Sqlite && ls.value(QStringLiteral("Data Source")).trimmed().isEmpty()) {
            ls.set(QStringLiteral("Data Source"), m_dataFolder);
            return ls.toString();
        }
    } catch (const KxError&) {
        // Deliberate: a text that does not parse is used as it stands; opening it reports the fault.
    }
    return link;
}

LinkStore::Prober LinkStore::defaultProber()
{
    // For the embedded engine the probe first makes the data folder and opens with
    // CreateIfMissing, so a successful probe can leave a new database behind. Other engines are
    // only opened. Any exception counts as failure.
    return [](const QString& link) {
        try {
            const LinkString ls = LinkString::parse(link);
            if (ls.engine() == Engine::Sqlite) {
                if (!makePrivateFolder(ls.value(QStringLiteral("Data Source"))))
                    return false;
                Connection::open(ls, Connection::OpenMode::CreateIfMissing);
                return true;
            }
            Connection::open(ls);
            return true;
        } catch (...) {
            return false;
        }
    };
}

ConnectionSettings LinkStore::read(const Prober& probe)
{
    ConnectionSettings s;
    StoreQuery q(m_conn);
    // With no settings row the defaults stay: securityFlag 1, which is integrated, and netFlag 0.
    QSqlQuery& head = q.run(QStringLiteral("SELECT SecurityFlag, NETFlag FROM SETDBLINK ORDER BY id LIMIT 1"));
    if (head.next()) {
        s.securityFlag = head.value(0).toInt();
        s.netFlag = head.value(1).toInt();
    }
    const auto readRows = [&](const QString& table) {
        QList<LinkRow> rows;
        QSqlQuery& r = q.run(QStringLiteral("SELECT ID, C1, C2 FROM %1 ORDER BY ID").arg(table));
        while (r.next())
            rows.append({r.value(0).toString(), r.value(1).toString(), r.value(2).toString()});
        return rows;
    };
    const QString table = s.integrated() ? QStringLiteral("DBLINK20040928") : QStringLiteral("DBLINK");
    s.rows = readRows(table);
    // The SQL user and password always come from DBLINK, whichever table SecurityFlag selects;
    // adminLink() and the settings dialog use them.
    for (const LinkRow& r : readRows(QStringLiteral("DBLINK"))) {
        if (r.id == QLatin1String("0004"))
            s.sqlUser = r.c2;
        if (r.id == QLatin1String("0002"))
            s.sqlPassword = r.c2;
    }
    // If several rows carry the server ID, the last one is taken; -1 skips the search and leaves
    // the server blank until the fallback below.
    const QString serverId = s.integrated() ? QStringLiteral("0005") : QStringLiteral("0006");
    int serverRow = -1;
    for (int i = 0; i < s.rows.size(); ++i)
        if (s.rows[i].id == serverId)
            serverRow = i;

    // The search runs only for netFlag 0 with a server row and a prober. The stored value is tried
    // first. The embedded engine then tries an empty value, which effective() turns into the data
    // folder. Other providers try this computer's name and then kSocketDir.
    if (s.netFlag == 0 && serverRow >= 0 && probe) {
        const bool sqlite = providerOf(s.rows).compare(QLatin1String("KXSQLITE"), Qt::CaseInsensitive) == 0 ||
                            providerOf(s.rows).compare(QLatin1String("SQLITE"), Qt::CaseInsensitive) == 0;
        const QString stored = s.rows[serverRow].c2;
        QStringList candidates{stored};
        if (sqlite) {
            candidates << QString();   // the default data folder
        } else {
            candidates << TKorvexADOSecurity::ComputerName() << kSocketDir;
        }
        // The first candidate that opens wins and is written back only when it differs from the
        // stored value; if none opens, the stored value stays and no error is raised.
        for (const QString& cand : candidates) {
            QList<LinkRow> rows = s.rows;
            rows[serverRow].c2 = cand;
            if (!probe(effective(walk(rows))))
                continue;
            if (cand != stored) {
                s.rows[serverRow].c2 = cand;
                q.run(QStringLiteral("UPDATE %1 SET C2=? WHERE ID=?").arg(table), {cand, serverId});
            }
            break;
        }
    }
    s.linkString = effective(walk(s.rows));
    // With integrated settings and a blank server, the server shown is the effective link's Data
    // Source, which is the data folder.
    s.server = serverRow >= 0 ? s.rows[serverRow].c2 : QString();
    if (s.server.isEmpty() && s.integrated())
        s.server = LinkString::parse(s.linkString).value(QStringLiteral("Data Source"));
    return s;
}

QString LinkStore::accountSetLink(const ConnectionSettings& s, const QString& dbname) const
{
    QList<LinkRow> rows = s.rows;
    // Works on a copy, so s is unchanged. The loop starts at index 1 and matches Initial Catalog
    // exactly: with the shipped DBLINK rows and dbname ACME, row 0005 becomes Initial
    // Catalog=ACME.
    for (int i = 1; i < rows.size(); ++i)
        if (rows[i].c1 == QLatin1String("Initial Catalog"))
            rows[i].c2 = dbname;
    return effective(walk(rows));
}

QString LinkStore::adminLink(const ConnectionSettings& s, const QString& adminPassword) const
{
    // Integrated: the row with ID 0004 becomes MASTER, and every Data Source row takes the trimmed
    // server; in the shipped DBLINK20040928 rows, 0004 is Initial Catalog.
    if (s.integrated()) {
        QList<LinkRow> rows = s.rows;
        for (LinkRow& r : rows)
            if (r.id == QLatin1String("0004"))
                r.c2 = QStringLiteral("MASTER");
        for (LinkRow& r : rows)
            if (r.c1.compare(QLatin1String("Data Source"), Qt::CaseInsensitive) == 0)
                r.c2 = s.server.trimmed();
        return effective(walk(rows));
    }
    // The administrator is the user of the stored settings ("Sa" as shipped).
    return testLink(true, s.server, s.sqlUser.isEmpty() ? QStringLiteral("Sa") : s.sqlUser, adminPassword);
}

// Builds fresh rows with empty IDs in the shipped order and trims the values. The result passes
// through effective(), so an integrated test with a blank server points at the data folder.
QString LinkStore::testLink(bool sqlLogin, const QString& server, const QString& user, const QString& password) const
{
    QList<LinkRow> rows;
    if (sqlLogin) {
        rows = {{QString(), QStringLiteral("Provider"), QStringLiteral("KXPG")},
                {QString(), QStringLiteral("Password"), password.trimmed()},
                {QString(), QStringLiteral("Persist Security Info"), QStringLiteral("True")},
                {QString(), QStringLiteral("User ID"), user.trimmed()},
                {QString(), QStringLiteral("Initial Catalog"), QStringLiteral("master")},
                {QString(), QStringLiteral("Data Source"), server.trimmed()}};
    } else {
        rows = {{QString(), QStringLiteral("Provider"), QStringLiteral("KXSQLITE")},
                {QString(), QStringLiteral("Integrated Security"), QStringLiteral("SSPI")},
                {QString(), QStringLiteral("Persist Security Info"), QStringLiteral("False")},
                {QString(), QStringLiteral("Initial Catalog"), QStringLiteral("master")},
                {QString(), QStringLiteral("Data Source"), server.trimmed()}};
    }
    return effective(walk(rows));
}

void LinkStore::save(bool sqlLogin, const QString& server, const QString& user, const QString& password, bool network)
{
    StoreQuery q(m_conn);
    // SQL login is stored only with a non-empty server and user, and integrated only with a
    // non-empty server; otherwise SecurityFlag and the rows stay as they were. The updates touch
    // existing IDs only, so a missing row is not added.
    if (sqlLogin && !server.trimmed().isEmpty() && !user.trimmed().isEmpty()) {
        q.run(QStringLiteral("UPDATE SETDBLINK SET SecurityFlag = 0"));
        q.run(QStringLiteral("UPDATE DBLINK SET C2=? WHERE ID=?"), {server.trimmed(), QStringLiteral("0006")});
        q.run(QStringLiteral("UPDATE DBLINK SET C2=? WHERE ID=?"), {user.trimmed(), QStringLiteral("0004")});
        q.run(QStringLiteral("UPDATE DBLINK SET C2=? WHERE ID=?"), {password.trimmed(), QStringLiteral("0002")});
    } else if (!sqlLogin && !server.trimmed().isEmpty()) {
        q.run(QStringLiteral("UPDATE SETDBLINK SET SecurityFlag = 1"));
        q.run(QStringLiteral("UPDATE DBLINK20040928 SET C2=? WHERE ID=?"), {server.trimmed(), QStringLiteral("0005")});
    }
    // NETFlag is written on every call, and to every SETDBLINK row, as the SecurityFlag updates
    // are.
    q.run(network ? QStringLiteral("UPDATE SETDBLINK SET NETFlag =1 ") : QStringLiteral("UPDATE SETDBLINK SET NETFlag = 0"));
}

} // namespace kx
