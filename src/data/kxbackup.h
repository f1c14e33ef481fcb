#pragma once
// The portable backup of an account set (.kx): a SQLite file holding a copy of every table, the row
// count and a content checksum of each table as written, the key counters, and a format marker with a
// checksum of that manifest. One format for both engines, so a set backed up from PostgreSQL restores
// onto SQLite and back, and one file is judged the same on both.
#include "data/connection.h"
#include "data/serveradmin.h"

#include <QLockFile>

#include <functional>
#include <memory>

namespace kx {

class KxBackup {
public:
    static constexpr const char* kMarker = "KXBACKUP";
    // 1: tables only; 2: with row counts and key counters; 3: with content checksums. Older files are
    // still restored, judged by what they carry (row counts from version 2 on); a file that carries the
    // checksums is checked by them whatever version it names.
    static constexpr int kVersion = 3;

    // Called between tables with the tables done and the total; false cancels (the work is undone).
    using Progress = std::function<bool(int done, int total)>;

    // Writes every table of the connected account set, read in one snapshot, into a new file beside path
    // that replaces path only when complete: a failed backup leaves an older file at path as it was.
    static void write(Connection& source, const QString& path, const QString& program, const Progress& progress = {});
    // Throws KxError in the system's words when the file is missing, is no account-set backup, was written
    // by a newer program, or is damaged or edited (integrity check, a manifest or a table's content that
    // does not match its checksum, row counts differing from those recorded). Reads the whole file.
    static void check(const QString& path);
    // Creates database code on the server, builds the schema from the creation script and fills it from
    // the backup, in one transaction. On any failure the database created here is dropped again.
    static LinkString restore(const ServerAdmin& admin, const QString& code, const QString& path,
                              const QString& scriptPath, const Progress& progress = {});
    // Fills an account set that has the schema from a backup, on the caller's transaction: tables in
    // dependency order with the triggers off (the rows are taken as they were), every row counted and
    // compared with its table's checksum, every value judged by its column's type the same way on both
    // engines (text in a number column, a date that is none, text past its column's length, a number
    // that is not finite are refused with the table, row and column named).
    static void load(Connection& target, const QString& path, const Progress& progress = {});

    // Sessions of other users on the connected account set (PostgreSQL): neither c nor any other session
    // this program holds there (Connection::setProgramSession) counts. 0 on the embedded engine, where a
    // session in the way shows when the file is replaced.
    static int otherSessions(Connection& c);

    // What a killed backup or restore leaves behind, removed at the next backup, restore or start:
    // staging databases that no running restore holds, on the server or in the data folder of admin,
    // and unfinished backup files ("<name>.kx.part-<hex>") that no running backup writes, in folder.
    // Nothing in use is touched; errors are ignored. Each returns how many it removed.
    static int removeStagingLeftovers(const ServerAdmin& admin);
    static int removePartLeftovers(const QString& folder);
};

// The new database a restore is built in before it takes the account set's place, with a hold that
// tells it from one a killed restore left behind for as long as this object lives.
class RestoreStaging {
public:
    static constexpr const char* kPrefix = "kxrestore_";
    explicit RestoreStaging(const ServerAdmin& admin);
    ~RestoreStaging();
    RestoreStaging(const RestoreStaging&) = delete;
    RestoreStaging& operator=(const RestoreStaging&) = delete;
    const QString& name() const { return m_name; }

private:
    QString m_name;
    std::unique_ptr<Connection> m_hold;   // PostgreSQL: holds an advisory lock on the name
    std::unique_ptr<QLockFile> m_lock;    // SQLite: a lock file beside the staging file
};

} // namespace kx
