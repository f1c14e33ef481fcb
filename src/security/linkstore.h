#pragma once
// The connection settings kept on this computer (the link store): which server holds the account sets
// and how to log on to it, and the link strings built from them.
//
// The store is a small SQLite file in the user's configuration folder, readable by its owner only,
// with three tables: SETDBLINK(id, SecurityFlag, NETFlag), and DBLINK / DBLINK20040928 (ID, C1, C2),
// one keyword and value of a link string per row, read in ID order. SecurityFlag 1 uses the rows of
// DBLINK20040928 (the embedded data folder as shipped), any other value those of DBLINK (a PostgreSQL
// server with user and password as shipped).
#include <QList>
#include <QString>

#include <functional>

namespace kx {

struct LinkRow {
    QString id, c1, c2;
};

struct ConnectionSettings {
    int securityFlag = 1;
    int netFlag = 0;
    QList<LinkRow> rows;     // of the table in use, in ID order
    QString server;          // the server shown (after the search)
    QString linkString;      // the link to the registry database
    QString sqlUser;         // DBLINK 0004
    QString sqlPassword;     // DBLINK 0002
    bool integrated() const { return securityFlag == 1; }
};

class LinkStore {
public:
    // Tries a link; true when a connection opens. Tests replace it.
    using Prober = std::function<bool(const QString& link)>;

    // file: the store; dataFolder: where the embedded engine keeps its databases when the settings
    // name no folder. A missing store is created with the shipped rows; a damaged one is set aside and
    // recreated, with a message saying so.
    explicit LinkStore(const QString& file = defaultFile(), const QString& dataFolder = defaultDataFolder());
    ~LinkStore();
    LinkStore(const LinkStore&) = delete;
    LinkStore& operator=(const LinkStore&) = delete;

    static QString defaultFile();
    static QString defaultDataFolder();
    QString file() const { return m_file; }
    QString dataFolder() const { return m_dataFolder; }

    // Reads the settings and, for a single-user installation, searches this computer for the server;
    // the server found is written back.
    ConnectionSettings read(const Prober& probe = defaultProber());
    static Prober defaultProber();

    // The walk over the rows: "C1=C2" pieces joined by ";", values quoted where needed.
    QString walk(const QList<LinkRow>& rows) const;
    // The link to an account set: every non-first row named exactly "Initial Catalog" names dbname.
    QString accountSetLink(const ConnectionSettings& s, const QString& dbname) const;
    // The administrative link for creating and deleting databases. Under SQL login the administrator
    // password typed for this action is used with the user "Sa".
    QString adminLink(const ConnectionSettings& s, const QString& adminPassword) const;
    // The link the settings dialog tests.
    QString testLink(bool sqlLogin, const QString& server, const QString& user, const QString& password) const;

    // The dialog's OK: SQL login with server and user, or integrated with a server, is stored; the
    // installation kind always is.
    void save(bool sqlLogin, const QString& server, const QString& user, const QString& password, bool network);

    // Messages shown while opening (a damaged store that was recreated).
    QString notice() const { return m_notice; }

private:
    void open();
    QString providerOf(const QList<LinkRow>& rows) const;
    QString effective(const QString& link) const;
    QString m_file;
    QString m_dataFolder;
    QString m_conn;
    QString m_notice;
};

} // namespace kx
