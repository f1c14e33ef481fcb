/*
 * Checks that two programs starting on a fresh install at the same time can both log in. The
 * parent case copies the shipped demo backup, and for Postgres saves the server link, into a
 * temporary root. It then starts this test binary twice with the root, a name and an edition in
 * the environment. Each child walks the login wizard against the shared link store and data
 * folder, using its own settings files. The parent waits for both to exit cleanly, then checks
 * that the master holds one row for the edition and that the demo set has goods.
 */
#include "common/fakes.h"
#include "common/testdb.h"
#include "data/accountset.h"
#include "security/loginwizard.h"
#include "security/registry.h"
#include "security/security.h"
#include "data/demobackup.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUuid>

namespace kx::test {
namespace {

// Two programs start on a fresh install at once: each one walks the login wizard (registry, the demo
// restore that the first connection brings, the account-set list, the operator) in a process of its own.
// The child is this test program run again for the single case below, told what to do by the environment.
constexpr const char* kChildVar = "KX_LOGIN_CHILD";

// Returns the variable's value, or an empty string when it is unset.
QString envOf(const char* name)
{
    return qEnvironmentVariable(name);
}

TEST(ConcurrentLoginChild, LogsInThroughTheWizard)
{
    // Skipped in ordinary runs. The parent searches the child's output for SKIPPED to catch a
    // child that did not receive the variable, since a skipped run still exits with code 0.
    if (!qEnvironmentVariableIsSet(kChildVar))
        GTEST_SKIP() << "run by ConcurrentLogin only";
    const QString root = envOf(kChildVar);
    // Each child gets settings paths of its own, for both native and INI formats, so the two
    // processes share only the link store and the data.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + QStringLiteral("/settings-") + envOf("KX_LOGIN_NAME"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/settings-") + envOf("KX_LOGIN_NAME"));
    ServiceDoubles services;
    TKorvexADOSecurity sec;
    sec.PassWordOption.UseEncrypt = true;
    sec.ProgName = envOf("KX_LOGIN_EDITION");
    // The edition name takes the product's place, so the Korvex rows queried are the ones this run
    // creates.
    sec.SoftFlagStr = QStringLiteral("select * from Korvex   where SoftFlag = '%1'").arg(sec.ProgName);
    // Answers every password prompt with an empty password and accepts it, so no dialog waits for
    // input.
    TKorvexADOSecurity::inputPasswordHook() = [](const QString&, const QString&, QString& v) {
        v = QString();
        return true;
    };
    // Both children open this same store file and data folder; this shared state is what the test
    // races on.
    LinkStore store(root + QStringLiteral("/cfg/StockLINK.db"), root + QStringLiteral("/data"));
    TFrmLogin::Options o;
    o.dataRoot = root + QStringLiteral("/ship");
    o.prober = [](const QString&) { return true; };
    // The prober accepts any link, and the settings dialog does nothing, so the wizard never stops
    // for a choice.
    o.settingsDialog = [](TFrmLogin&) {};
    TFrmLogin w(sec, store, o);
    w.initialise();
    // The connection made here is what restores the demo when it is missing.
    w.BitBtnServerClick();
    const QString demo = sec.ProgName + QStringLiteral("DEMO");
    auto* grid = w.findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
    ASSERT_NE(grid, nullptr);
    QStringList listed;
    for (int r = 0; r < grid->rowCount(); ++r)
        listed << grid->item(r, 0)->text();
    // Exactly one row, the demo set: the restore done by the other process must not make it appear
    // twice.
    EXPECT_EQ(listed, QStringList{demo}) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    w.ButtonSelectClick();
    w.findChild<QComboBox*>(QStringLiteral("edtUserId"))->setEditText(QStringLiteral("0001"));
    w.findChild<QLineEdit*>(QStringLiteral("edtPassWord"))->clear();
    w.BtnOkClick();
    EXPECT_EQ(w.result(), QDialog::Accepted) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sec.DbName, demo);
    EXPECT_EQ(sec.UserID, QStringLiteral("0001"));
    // A clean login shows no message at all.
    EXPECT_TRUE(services.messages->texts().isEmpty()) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    // The hook is static, so it is cleared before leaving the case.
    TKorvexADOSecurity::inputPasswordHook() = nullptr;
}

class ConcurrentLogin : public ::testing::TestWithParam<Engine> {
protected:
    QTemporaryDir tmp;
    // A "C" followed by 8 random hex characters, uppercased. Demo database names then differ
    // between runs, which matters for a shared Postgres server.
    QString edition = QStringLiteral("C") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();

    void TearDown() override
    {
        // Only Postgres keeps the demo outside the temporary directory. Errors while dropping it
        // are swallowed so that teardown itself cannot fail.
        if (GetParam() == Engine::Postgres)
            try {
                const ServerAdmin admin(postgresServerLink());
                if (admin.exists(edition + QStringLiteral("DEMO")))
                    admin.drop(edition + QStringLiteral("DEMO"));
            } catch (...) {
            }
    }
};

TEST_P(ConcurrentLogin, TwoProgramsOnAFreshInstallBothLogIn)
{
    // The children's data root is `root/ship`, and the demo backup is named after the edition
    // inside it.
    const QString demoDir = tmp.filePath(QStringLiteral("ship/KxErp3000/DATA"));
    QDir().mkpath(demoDir);
    const QString shipped = shippedDemoBackupPath();
    ASSERT_TRUE(QFile::copy(shipped, QDir(demoDir).filePath(edition + QStringLiteral("DEMO.kx"))));
    {
        // The block closes this store before the children open the file. For Postgres, the server
        // as `host:port`, user, password and network flag are saved so the children connect there.
        LinkStore store(tmp.filePath(QStringLiteral("cfg/StockLINK.db")), tmp.filePath(QStringLiteral("data")));
        if (GetParam() == Engine::Postgres) {
            const LinkString pg = postgresServerLink();
            store.save(true, pg.host() + QLatin1Char(':') + QString::number(pg.port()), pg.user(), pg.password(), true);
        }
    }

    // All processes are set up first and started in a separate loop, so the two starts come as
    // close together as possible.
    std::vector<std::unique_ptr<QProcess>> children;
    for (const char* name : {"a", "b"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVar), tmp.path());
        env.insert(QStringLiteral("KX_LOGIN_NAME"), QString::fromLatin1(name));
        env.insert(QStringLiteral("KX_LOGIN_EDITION"), edition);
        p->setProcessEnvironment(env);
        // Merges stderr into stdout, so `readAll` returns the child's whole output for the failure
        // messages.
        p->setProcessChannelMode(QProcess::MergedChannels);
        children.push_back(std::move(p));
    }
    for (auto& p : children)
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ConcurrentLoginChild.LogsInThroughTheWizard")});
    for (auto& p : children) {
        // Waits up to 240 seconds for each child.
        ASSERT_TRUE(p->waitForFinished(240000));
        const QString out = QString::fromUtf8(p->readAll());
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << out.toStdString();
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("SKIPPED"))) << out.toStdString();
    }

    // the demo was restored once and listed once
    LinkStore store(tmp.filePath(QStringLiteral("cfg/StockLINK.db")), tmp.filePath(QStringLiteral("data")));
    auto master = AccountRegistry::openMaster(LinkString::parse(store.read({}).linkString));
    // The edition was registered in the master only once, even with two children logging in.
    EXPECT_EQ(master->scalar(QStringLiteral("SELECT COUNT(*) FROM Korvex WHERE SoftFlag=?"), {edition}).toInt(), 1);
    EXPECT_GT(Connection::open(store.accountSetLink(store.read({}), edition + QStringLiteral("DEMO")))
                  ->scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), 0);
}

INSTANTIATE_ENGINES(ConcurrentLogin);

} // namespace
} // namespace kx::test
