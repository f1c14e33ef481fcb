#pragma once
// Engine-level work on the place that holds the account sets: on SQLite a data folder with one file per
// database, on PostgreSQL a server with one database per account set.
#include "data/linkstring.h"

#include <QLockFile>
#include <QStringList>

#include <functional>
#include <memory>

namespace kx {

// A lock file beside path ("<path>.lock") that marks work in progress on it: held while the work runs, free
// again once the process that held it is gone, however long the work takes.
std::unique_ptr<QLockFile> workLockFor(const QString& path);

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
    // (DbError, code 55006) while anyone is still connected to either; name is then as it was. The old
    // database goes aside under "<name>_old_<8 hex digits>" and is dropped once source has taken its place;
    // on PostgreSQL both renames are one transaction, on SQLite a kill between them leaves the old file
    // aside, for putBackSetsLeftAside().
    void replace(const QString& name, const QString& source, bool endSessions) const;
    // Every database a killed replace left aside while its own name stayed free goes back under its own
    // name. One that a running replace holds, or whose name is taken again, is left. Errors are ignored;
    // returns how many were put back.
    int putBackSetsLeftAside() const;
    // Tests stop a replace here, between its two renames, to see what a kill at that moment leaves.
    static std::function<void()>& betweenRenames();

private:
    void requireValidName(const QString& name) const;
    QString sqliteFileOf(const QString& name) const;
    QString storedName(const QString& name) const;   // the exact name of an existing database, or empty

    LinkString m_server;
    Engine m_engine;
};

} // namespace kx
