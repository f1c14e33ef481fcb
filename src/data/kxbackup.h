#pragma once
// The portable backup of an account set (.kx): a SQLite file holding a copy of every table, the row
// count of each table as written, the key counters, and a format marker. One format for both engines,
// so a set backed up from PostgreSQL restores onto SQLite and back.
#include "data/connection.h"
#include "data/serveradmin.h"

#include <functional>

namespace kx {

class KxBackup {
public:
    static constexpr const char* kMarker = "KXBACKUP";
    // 1: tables only; 2: with row counts and key counters.
    static constexpr int kVersion = 2;

    // Called between tables with the tables done and the total; false cancels (the work is undone).
    using Progress = std::function<bool(int done, int total)>;

    // Writes every table of the connected account set, read in one snapshot, into a new file beside path
    // that replaces path only when complete: a failed backup leaves an older file at path as it was.
    static void write(Connection& source, const QString& path, const QString& program, const Progress& progress = {});
    // Throws KxError in the system's words when the file is missing, is no account-set backup, was written
    // by a newer program, or is damaged (integrity check, or row counts differing from those recorded).
    static void check(const QString& path);
    // Creates database code on the server, builds the schema from the creation script and fills it from
    // the backup, in one transaction. On any failure the database created here is dropped again.
    static LinkString restore(const ServerAdmin& admin, const QString& code, const QString& path,
                              const QString& scriptPath, const Progress& progress = {});
    // Fills an account set that has the schema from a checked backup, on the caller's transaction: tables
    // in dependency order with the triggers off (the rows are taken as they were), every row counted.
    static void load(Connection& target, const QString& path, const Progress& progress = {});

    // Sessions of other connections on the connected account set (PostgreSQL); 0 on the embedded engine,
    // where a session in the way shows when the file is replaced.
    static int otherSessions(Connection& c);
};

} // namespace kx
