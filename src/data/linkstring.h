#pragma once
#include "data/dberror.h"

#include <QList>
#include <QPair>
#include <QString>

namespace kx {

// A connection string of "keyword=value" pieces joined by ";", as the login assembles it from the
// link store. Keywords compare without regard to case. The pieces the data layer reads:
//   Provider         "KXSQLITE" (embedded data folder) or "KXPG" (PostgreSQL server)
//   Data Source      SQLite: the data folder; PostgreSQL: host, optionally "host:port" or "host,port"
//   Initial Catalog  the database: an account set, or "master" for the registry
//   User ID, Password, Port   PostgreSQL log-on
// Every other piece is kept and passed along untouched.
class LinkString {
public:
    LinkString() = default;
    static LinkString parse(const QString& text);   // throws KxError on a malformed string
    static LinkString sqlite(const QString& folder, const QString& database);
    static LinkString postgres(const QString& host, int port, const QString& user, const QString& password,
                               const QString& database);

    QString toString() const;
    // A value as it is written into a link string: quoted when it holds ";", a leading quote or outer blanks.
    static QString quoteValue(const QString& value);
    QString value(const QString& key) const;
    void set(const QString& key, const QString& value);
    bool has(const QString& key) const;

    Engine engine() const;            // throws KxError for an unknown provider
    QString database() const { return value(QStringLiteral("Initial Catalog")); }
    LinkString withDatabase(const QString& database) const;

    // SQLite: the file of the database; PostgreSQL: empty.
    QString sqliteFile() const;
    QString host() const;
    int port() const;
    QString user() const { return value(QStringLiteral("User ID")); }
    QString password() const { return value(QStringLiteral("Password")); }

private:
    QList<QPair<QString, QString>> m_pieces;
};

} // namespace kx
