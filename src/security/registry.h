#pragma once
// The registry of account sets (table Korvex in the registry database "master"), the portable backup
// file (.kx) and the account-set operations of the login wizard built on them.
#include "data/connection.h"
#include "data/kxbackup.h"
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

// Copies the rows of the named tables from one account set to another by column name (the columns both
// have), on the caller's transaction.
void copyTable(Connection& from, Connection& to, const QString& table);

} // namespace kx
