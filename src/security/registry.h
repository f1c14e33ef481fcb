#pragma once
// The registry of account sets (table Korvex in the registry database "master"), the portable backup
// file (.kx) and the account-set operations of the login wizard built on them.
#include "data/connection.h"
#include "data/serveradmin.h"

#include <memory>

namespace kx {

class AccountRegistry {
public:
    // Opens the registry database the link names, creating it on first use (the embedded engine's file,
    // or on PostgreSQL the database "master" when the server has none yet).
    static std::unique_ptr<Connection> openMaster(const LinkString& link);
    // Creates the table Korvex, or widens an old one by the three company columns.
    static void ensureTable(Connection& master);
    static void add(Connection& master, const QString& dbname, const QString& fullname, const QString& softFlag);
    static void remove(Connection& master, const QString& dbname, const QString& softFlag);
    // Serialises registry upkeep between workstations and programs: an advisory lock on PostgreSQL, a lock
    // file beside the registry database on the embedded engine.
    static void lock(Connection& master);
    static void unlock(Connection& master);
};

// The portable backup: a SQLite file holding every table of an account set and a format marker.
class KxBackup {
public:
    static constexpr const char* kMarker = "KXBACKUP";
    static constexpr int kVersion = 1;

    // Writes every table of the connected account set into a new file at path (replaced if present).
    static void write(Connection& source, const QString& path, const QString& program);
    // Throws KxError in the system's words when the file is missing or is no account-set backup.
    static void check(const QString& path);
    // Creates database code on the server, builds the schema from the creation script and fills it from
    // the backup, in one transaction. On any failure the database created here is dropped again.
    static LinkString restore(const ServerAdmin& admin, const QString& code, const QString& path,
                              const QString& scriptPath);
};

// Copies the rows of the named tables from one account set to another by column name (the columns both
// have), on the caller's transaction.
void copyTable(Connection& from, Connection& to, const QString& table);

} // namespace kx
