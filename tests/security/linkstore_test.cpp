/*
 * Checks `LinkStore`, which keeps connection settings in a SQLite file and builds connection
 * strings from them. `read` takes a prober, which the fixture wraps to record each link it is
 * asked about; the tests count those probes to follow the server search. `exec` edits the file
 * directly through a connection of its own. Each case opens the store on a fresh temporary file,
 * reopening it to see what was saved, and checks file permissions, the embedded links, the search
 * order, what saving keeps, how rows are ordered and replaced, quoting, and the rebuilding of a
 * damaged file.
 */
#include "data/linkstring.h"
#include "security/linkstore.h"
#include "security/security.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace kx {
namespace {

class LinkStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("cfg/StockLINK.db")); }
    QString folder() const { return dir.filePath(QStringLiteral("data")); }
    QStringList probes;
    // Wraps a predicate so each probed link is appended to `probes` before the predicate decides.
    // The wrapper captures `this`, so it must not outlive the fixture.
    LinkStore::Prober recording(std::function<bool(const QString&)> ok)
    {
        return [this, ok](const QString& link) {
            probes << link;
            return ok(link);
        };
    }
    // Direct edits of the store, as another version of the program might have left it.
    void exec(const QString& sql)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
            db.setDatabaseName(file());
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    }
};

TEST_F(LinkStoreTest, ShippedStoreIsPrivateAndBuildsTheEmbeddedLinks)
{
    LinkStore store(file(), folder());
    // The file has no group or other read or write bits.
    EXPECT_EQ(QFile::permissions(file()) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    // The embedded setting answers at the first probe.
    const ConnectionSettings s = store.read(recording([](const QString&) { return true; }));
    EXPECT_TRUE(s.integrated());
    EXPECT_EQ(probes.size(), 1);
    EXPECT_EQ(s.linkString, QStringLiteral("Provider=KXSQLITE;Integrated Security=SSPI;Persist Security Info=False;"
                                           "Initial Catalog=master;Data Source=") + folder());
    EXPECT_EQ(s.server, folder());
    EXPECT_EQ(store.accountSetLink(s, QStringLiteral("ABC")),
              QStringLiteral("Provider=KXSQLITE;Integrated Security=SSPI;Persist Security Info=False;"
                             "Initial Catalog=ABC;Data Source=") + folder());
    // the catalogue row of the integrated table is 0004: the create string names MASTER there
    EXPECT_TRUE(store.adminLink(s, QString()).contains(QStringLiteral("Initial Catalog=MASTER")));
}

TEST_F(LinkStoreTest, SearchRules)
{
    {
        LinkStore store(file(), folder());
        // Arguments: integrated flag, server, user, password, network flag. The block closes the
        // store before it is reopened.
        store.save(true, QStringLiteral("dbhost"), QStringLiteral("kx"), QStringLiteral("pw"), false);
    }
    // single-user, SQL login: the stored server fails, the computer name answers and is written back
    LinkStore store(file(), folder());
    const QString me = TKorvexADOSecurity::ComputerName();
    // Only a link whose Data Source is this computer answers. The stored dbhost fails, the
    // computer name succeeds (2 probes), and it is written back, so the next read needs 1 probe.
    ConnectionSettings s = store.read(recording([&](const QString& l) {
        return LinkString::parse(l).value(QStringLiteral("Data Source")) == me;
    }));
    EXPECT_EQ(probes.size(), 2);
    EXPECT_EQ(s.server, me);
    EXPECT_EQ(LinkString::parse(s.linkString).value(QStringLiteral("User ID")), QStringLiteral("kx"));
    probes.clear();
    s = store.read(recording([&](const QString& l) {
        return LinkString::parse(l).value(QStringLiteral("Data Source")) == me;
    }));
    EXPECT_EQ(probes.size(), 1);   // found at the first step now

    // network installation: never probed, stored server used
    store.save(true, QStringLiteral("far"), QStringLiteral("kx"), QStringLiteral("pw"), true);
    probes.clear();
    // With the network flag set, the prober is never consulted, even though it would refuse.
    s = store.read(recording([](const QString&) { return false; }));
    EXPECT_TRUE(probes.isEmpty());
    EXPECT_EQ(s.server, QStringLiteral("far"));
    EXPECT_EQ(s.netFlag, 1);

    // nothing answers: the stored name stays
    store.save(true, QStringLiteral("far"), QStringLiteral("kx"), QStringLiteral("pw"), false);
    s = store.read(recording([](const QString&) { return false; }));
    EXPECT_EQ(s.server, QStringLiteral("far"));
}

TEST_F(LinkStoreTest, SavingNeedsServerAndUserElseOnlyTheInstallationKind)
{
    LinkStore store(file(), folder());
    // The user is only blanks, so only the network flag is kept; the store stays integrated.
    store.save(true, QStringLiteral("h"), QStringLiteral("  "), QStringLiteral("x"), true);
    ConnectionSettings s = store.read({});
    EXPECT_TRUE(s.integrated());
    EXPECT_EQ(s.netFlag, 1);
    // A blank server saves only network flag 0, and the server falls back to the data folder.
    store.save(false, QStringLiteral(" "), QString(), QString(), false);
    s = store.read({});
    EXPECT_EQ(s.netFlag, 0);
    EXPECT_EQ(s.server, folder());
    exec(QStringLiteral("UPDATE SETDBLINK SET SecurityFlag = 2"));   // any value but 1 is SQL login
    s = store.read({});
    EXPECT_FALSE(s.integrated());
    EXPECT_EQ(s.sqlUser, QStringLiteral("Sa"));
}

TEST_F(LinkStoreTest, RowsInIdOrderAndOnlyALaterExactCatalogueRowReplaced)
{
    { LinkStore store(file(), folder()); }
    // The rows are inserted out of ID order. Read in ID order they give 0001, 0002, 0005, 0007,
    // 0009. The expected link keeps 0001's `first`, puts A1 in place of 0007's `master`, and
    // leaves the lower-case 0009 key as it was.
    exec(QStringLiteral("DELETE FROM DBLINK20040928"));
    exec(QStringLiteral("INSERT INTO DBLINK20040928 VALUES ('0009', 'initial catalog', 'x'), "
                        "('0002', 'Provider', 'KXSQLITE'), ('0001', 'Initial Catalog', 'first'), "
                        "('0005', 'Data Source', '/srv/kx'), ('0007', 'Initial Catalog', 'master')"));
    LinkStore store(file(), folder());
    const ConnectionSettings s = store.read({});
    EXPECT_EQ(store.accountSetLink(s, QStringLiteral("A1")),
              QStringLiteral("Initial Catalog=first;Provider=KXSQLITE;Data Source=/srv/kx;Initial Catalog=A1;"
                             "initial catalog=x"));
}

TEST_F(LinkStoreTest, PasswordsWithSeparatorsAndQuotesRoundTrip)
{
    LinkStore store(file(), folder());
    // The password holds a separator, both quote kinds and blanks. It comes back trimmed, and the
    // server containing `;` survives the quoting.
    const QString pw = QStringLiteral("a;b\"c' d ");
    store.save(true, QStringLiteral("h;ost"), QStringLiteral("u"), pw, true);
    const ConnectionSettings s = store.read({});
    const LinkString parsed = LinkString::parse(s.linkString);
    EXPECT_EQ(parsed.password(), pw.trimmed());
    EXPECT_EQ(parsed.value(QStringLiteral("Data Source")), QStringLiteral("h;ost"));
    EXPECT_EQ(parsed.user(), QStringLiteral("u"));
    // A quote that is never closed makes `parse` throw `KxError`.
    EXPECT_THROW(LinkString::parse(QStringLiteral("Provider=KXPG;Password=\"open")), KxError);
}

TEST_F(LinkStoreTest, DamagedStoreIsSetAsideAndRebuilt)
{
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Text over the header page makes the file unreadable as a database. The store is expected to
    // move it aside as `StockLINK.db.damaged-*`, rebuild the embedded settings, and say so in
    // `notice()`.
    f.write("this is not a database at all, just some text that fills the header page ..........");
    f.close();
    LinkStore store(file(), folder());
    EXPECT_TRUE(store.notice().startsWith(QStringLiteral("连接设置文件已损坏")));
    EXPECT_TRUE(store.read({}).integrated());
    EXPECT_EQ(QDir(QFileInfo(file()).absolutePath()).entryList({QStringLiteral("StockLINK.db.damaged-*")}).size(), 1);
}

} // namespace
} // namespace kx
