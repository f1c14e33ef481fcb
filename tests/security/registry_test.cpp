/*
 * Tests, on each engine, the registry table that lists account sets by edition flag and the backup
 * file format. For the registry: the table is created or widened keeping its rows, rows are added
 * and removed, and several programs open it at once on a fresh install. For backups: a file is
 * written, checked and restored into a new database, and damaged or missing files are refused.
 * Registry works on EngineTest's db() connection. Backup adds a temporary directory for its files
 * to AccountSetTest. Every test that restores a database drops it at the end.
 */
#include "common/accountset.h"
#include "data/accountset.h"
#include "security/registry.h"
#include "data/demobackup.h"

#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QUuid>

#include <latch>
#include <thread>
#include <vector>

namespace kx::test {
namespace {

// Appends the first 10 hex digits of a random UUID to the prefix, so each run gets a database code
// that no earlier or parallel run used.
QString uniqueCode(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

class Registry : public EngineTest {};

TEST_P(Registry, CreatesOrWidensTheTableKeepingRows)
{
    // Starts from an older four-column table that already holds a row. ensureTable must widen it
    // to 7 columns without losing that row, and a second call must change nothing.
    db().exec(QStringLiteral("CREATE TABLE Korvex (\"order\" INTEGER, dbname VARCHAR(50), fullname VARCHAR(50), "
                             "SoftFlag VARCHAR(50))"));
    db().exec(QStringLiteral("INSERT INTO Korvex VALUES (1, 'OLD', '旧帐套', 'TRV5000PRO')"));
    AccountRegistry::ensureTable(db());
    AccountRegistry::ensureTable(db());   // a second connect changes nothing
    const QStringList cols = db().dialect().columns(db(), QStringLiteral("Korvex"));
    EXPECT_EQ(cols.size(), 7);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT fullname FROM Korvex WHERE dbname='OLD'")).toString(),
              QStringLiteral("旧帐套"));

    // After the table is dropped, ensureTable creates it from nothing. The full name contains
    // quotes, an ampersand and non-Latin characters, and must come back unchanged.
    db().exec(QStringLiteral("DROP TABLE Korvex"));
    AccountRegistry::ensureTable(db());
    AccountRegistry::add(db(), QStringLiteral("A1"), QStringLiteral("O'Brien & 张's"), QStringLiteral("TRV5000PRO"));
    AccountRegistry::add(db(), QStringLiteral("B1"), QStringLiteral("别的版本"), QStringLiteral("TRV5000"));
    // Only rows with the given SoftFlag come back. B1 is under another flag.
    const RowSet mine = db().query(QStringLiteral("select * from Korvex   where SoftFlag = 'TRV5000PRO'"));
    ASSERT_EQ(mine.rows.size(), 1);
    EXPECT_EQ(mine.value(0, QStringLiteral("fullname")).toString(), QStringLiteral("O'Brien & 张's"));
    // remove is keyed by both code and flag, so only A1 goes and B1 remains, leaving a count of 1.
    AccountRegistry::remove(db(), QStringLiteral("A1"), QStringLiteral("TRV5000PRO"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM Korvex")).toInt(), 1);
}

// Programs started together on a fresh install (two workstations, or two windows of one) each open the
// registry that none of them has made yet; every one of them gets in. The fixture's own connection is
// made first, on the main thread, as the program's is: Qt's SQL module sets itself up on first use
// without a lock, and two threads doing so at once leave it looping for ever when the program exits.
TEST_P(Registry, ProgramsStartedTogetherOnAFreshInstallAllOpenIt)
{
    QTemporaryDir tmp;
    // A round on the server makes and drops a database, many times the cost of a new file.
    const int rounds = GetParam() == Engine::Sqlite ? 40 : 8;
    constexpr int kPrograms = 6;
    QMutex mutex;
    QStringList failures;
    for (int round = 0; round < rounds; ++round) {
        // Every round uses a new name, so no round finds the registry left by an earlier one. On
        // SQLite the name is a file under tmp; on Postgres it is a database on the test server.
        const QString name = uniqueCode("kxm").toLower();
        const LinkString link = GetParam() == Engine::Sqlite
                                    ? LinkString::sqlite(tmp.filePath(name), QStringLiteral("master"))
                                    : postgresServerLink(name);
        // All six threads wait at the latch until each has arrived. They are then released
        // together, so their openMaster calls race to create the missing registry.
        std::latch start(kPrograms);
        std::vector<std::thread> programs;
        for (int p = 0; p < kPrograms; ++p)
            programs.emplace_back([&] {
                start.arrive_and_wait();
                QString failure;
                try {
                    // Each thread opens its own connection. On SQLite the registry must end in WAL
                    // journal mode, which lets one writer and several readers share the file.
                    const auto master = AccountRegistry::openMaster(link);
                    if (GetParam() == Engine::Sqlite)
                        if (const QString mode = master->scalar(QStringLiteral("PRAGMA journal_mode")).toString();
                            mode != QLatin1String("wal"))
                            failure = QStringLiteral("journal mode ") + mode;
                } catch (const KxError& e) {
                    failure = e.message() + QLatin1Char(' ') + e.detail();
                } catch (...) {
                    failure = QStringLiteral("unexpected exception");
                }
                // QStringList is not thread-safe, so failures are appended under the mutex and
                // only read after every thread is joined.
                if (!failure.isEmpty()) {
                    QMutexLocker guard(&mutex);
                    failures << failure;
                }
            });
        for (auto& t : programs)
            t.join();
        // Only Postgres leaves a server database behind; the SQLite files are removed with tmp.
        if (GetParam() == Engine::Postgres) {
            const ServerAdmin admin(postgresServerLink());
            if (admin.exists(name))
                admin.drop(name);
        }
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_ENGINES(Registry);

class Backup : public AccountSetTest {
protected:
    QTemporaryDir tmp;
};

TEST_P(Backup, RoundTripsAnAccountSetOnEitherEngine)
{
    // The name has a doubled quote and non-Latin characters, and the balance is fractional. The
    // restored copy must keep both exactly.
    db().exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME, BALANCE) VALUES ('C1', 'K1', 'O''Brien 客户', 12.5)"));
    const QString path = tmp.filePath(QStringLiteral("x.kx"));
    KxBackup::write(db(), path, QStringLiteral("TRV5000PRO"));
    EXPECT_NO_THROW(KxBackup::check(path));

    const ServerAdmin admin(scratch().serverLink());
    const QString code = uniqueCode("kxr");
    // Restores under a fresh code with the default creation script. The restored row, the company
    // name in ACCINFO and the Users count must equal the source.
    const LinkString link = KxBackup::restore(admin, code, path, defaultCreationScriptPath());
    {
        auto c = Connection::open(link);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT NAME FROM CLIENT WHERE CLIENTID='C1'")).toString(),
                  QStringLiteral("O'Brien 客户"));
        EXPECT_DOUBLE_EQ(c->scalar(QStringLiteral("SELECT BALANCE FROM CLIENT WHERE CLIENTID='C1'")).toDouble(), 12.5);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT DANWEINAME FROM ACCINFO")).toString(), QStringLiteral("测试公司"));
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt(),
                  db().scalar(QStringLiteral("SELECT COUNT(*) FROM USERS")).toInt());
    }
    admin.drop(code);
}

// Two bad inputs are tried: a file of 4096 'x' bytes, and a path that does not exist. Each must be
// refused with a message starting with the backup-file wording. The target database must not exist
// afterwards, so the file is checked before anything is created.
TEST_P(Backup, CorruptOrForeignFilesAreRefusedBeforeAnythingIsCreated)
{
    const ServerAdmin admin(scratch().serverLink());
    const QString code = uniqueCode("kxc");
    const QString junk = tmp.filePath(QStringLiteral("junk.kx"));
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    for (const QString& path : {junk, tmp.filePath(QStringLiteral("missing.kx"))}) {
        try {
            KxBackup::restore(admin, code, path, defaultCreationScriptPath());
            // Reaching this line means restore returned instead of throwing.
            ADD_FAILURE() << "restored " << path.toStdString();
        } catch (const KxError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("备份文件"))) << e.message().toStdString();
        }
        EXPECT_FALSE(admin.exists(code));
    }
}

// The shipped demo backup must restore with its company name and at least three goods. Operator
// 0001 must have no password; COALESCE treats null and empty alike.
TEST_P(Backup, ShippedDemoRestores)
{
    const QString demo = shippedDemoBackupPath();
    ASSERT_TRUE(QFile::exists(demo));
    const ServerAdmin admin(scratch().serverLink());
    const QString code = uniqueCode("kxd");
    const LinkString link = KxBackup::restore(admin, code, demo, defaultCreationScriptPath());
    {
        auto c = Connection::open(link);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT DANWEINAME FROM ACCINFO")).toString(), QStringLiteral("TRV5000PRO演示帐套"));
        EXPECT_GE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), 3);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT COALESCE(PSWORD, '') FROM USERS WHERE USERID='0001'")).toString(), QString());
    }
    admin.drop(code);
}

INSTANTIATE_ENGINES(Backup);

} // namespace
} // namespace kx::test
