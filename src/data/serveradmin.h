#pragma once
// Engine-level work on the place that holds the account sets: on SQLite a data folder with one file per
// database, on PostgreSQL a server with one database per account set.
#include "data/linkstring.h"

#include <QStringList>

namespace kx {

class ServerAdmin {
public:
    // serverLink: SQLite, any link naming the data folder; PostgreSQL, a link to a maintenance database
    // (its own database name is not used for anything else).
    explicit ServerAdmin(const LinkString& serverLink);

    Engine engine() const { return m_engine; }

    // A database name as accepted for create and drop: a letter, then letters, digits or "_", at most 50.
    static bool isValidName(const QString& name);
    // Exists, compared without regard to case, as database names are throughout the program.
    bool exists(const QString& name) const;
    // Names of the databases held here (without the registry database "master" and the engine's own).
    QStringList list() const;
    // Creates an empty database; refuses an invalid name or one that already exists.
    void create(const QString& name) const;
    // Drops a database; refused (DbError, code 55006, on either engine) while anyone is connected to it.
    void drop(const QString& name) const;
    // A link to the named database on the same server or folder.
    LinkString linkTo(const QString& name) const;
    // Creates a database as a copy of another (PostgreSQL: CREATE DATABASE ... TEMPLATE; SQLite: a file
    // copy). The source must have no open connection.
    void createFrom(const QString& name, const QString& source) const;
    // Puts database source in the place of database name, in one step: name then holds what source held
    // and source is gone. With endSessions, other sessions on name are ended first (PostgreSQL). Refused
    // (DbError, code 55006) while anyone is still connected to either; name is then as it was.
    void replace(const QString& name, const QString& source, bool endSessions) const;

private:
    void requireValidName(const QString& name) const;
    QString sqliteFileOf(const QString& name) const;
    QString storedName(const QString& name) const;   // the exact name of an existing database, or empty

    LinkString m_server;
    Engine m_engine;
};

} // namespace kx
