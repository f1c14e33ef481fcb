/*
 * Drives TFrmServerName, the server-settings dialog, through its child widgets' object names, for
 * each engine, over a LinkStore kept in a temporary directory. The tests check three things. The
 * radio buttons must show and switch the stored login kind and installation mode. The test button
 * must report a reachable and an unreachable server. OK plus save must write what the dialog shows
 * back to the store. A last test checks that the help button opens the program's help window, and
 * that showHelp reports a page it cannot open.
 */
#include "common/fakes.h"
#include "common/testdb.h"
#include "app/helpviewer.h"
#include "security/loginwizard.h"
#include "security/registry.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextBrowser>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace kx::test {
namespace {

// The server-settings dialog over a link store of its own, driven through its component names.
class ServerSettings : public ::testing::TestWithParam<Engine> {
protected:
    QTemporaryDir tmp;
    ServiceDoubles services;
    // Declared after tmp, so it is destroyed before the temporary directory is removed. It is
    // built in SetUp from tmp's paths.
    std::unique_ptr<LinkStore> store;

    void SetUp() override
    {
        store = std::make_unique<LinkStore>(tmp.filePath(QStringLiteral("cfg/StockLINK.db")), tmp.filePath(QStringLiteral("data")));
    }
    template <class T>
    static T* child(QWidget& w, const char* name)
    {
        // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
        // returns a value. The failure names the missing widget.
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void type(QWidget& w, const char* name, const QString& text) { child<QLineEdit>(w, name)->setText(text); }
    // A reachable server (and its login) for this engine, and one that is not.
    void fillReachable(TFrmServerName& d)
    {
        // On Postgres, RadioButton2 selects SQL login, and the fields take host:port and the test
        // server's credentials. On SQLite, RadioButton1 is chosen and the server field takes a
        // folder under tmp.
        if (GetParam() == Engine::Postgres) {
            const LinkString pg = postgresServerLink();
            child<QRadioButton>(d, "RadioButton2")->click();
            type(d, "EditServerName", pg.host() + QLatin1Char(':') + QString::number(pg.port()));
            type(d, "EditUserID", pg.user());
            type(d, "EditPsWord", pg.password());
        } else {
            child<QRadioButton>(d, "RadioButton1")->click();
            type(d, "EditServerName", tmp.filePath(QStringLiteral("server")));
        }
    }
    void fillUnreachable(TFrmServerName& d)
    {
        // Port 1 on the loopback address, or a folder under /proc, gives a connection failure on
        // the respective engine.
        if (GetParam() == Engine::Postgres) {
            child<QRadioButton>(d, "RadioButton2")->click();
            type(d, "EditServerName", QStringLiteral("127.0.0.1:1"));
            type(d, "EditUserID", QStringLiteral("nobody"));
        } else {
            child<QRadioButton>(d, "RadioButton1")->click();
            type(d, "EditServerName", QStringLiteral("/proc/no/such/folder"));
        }
    }
};

TEST_P(ServerSettings, RadioButtonsShowTheStoredKindAndEnableTheLoginFields)
{
    // A fresh store read with empty defaults gives integrated security and single-user mode.
    TFrmServerName d(*store, store->read({}));
    // a fresh store: integrated security, single user
    EXPECT_TRUE(child<QRadioButton>(d, "RadioButton1")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(d, "RadioGroupVERItem0")->isChecked());
    EXPECT_FALSE(child<QLineEdit>(d, "EditUserID")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(d, "EditPsWord")->isEnabled());

    child<QRadioButton>(d, "RadioButton2")->click();
    EXPECT_TRUE(d.sqlLogin());
    // the two choices are independent, and a second click keeps the choice
    EXPECT_TRUE(child<QRadioButton>(d, "RadioGroupVERItem0")->isChecked());
    child<QRadioButton>(d, "RadioButton2")->click();
    EXPECT_TRUE(d.sqlLogin());
    child<QRadioButton>(d, "RadioGroupVERItem1")->click();
    child<QRadioButton>(d, "RadioGroupVERItem1")->click();
    EXPECT_TRUE(child<QRadioButton>(d, "RadioGroupVERItem1")->isChecked());
    EXPECT_TRUE(d.sqlLogin());
    EXPECT_TRUE(child<QLineEdit>(d, "EditUserID")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(d, "EditPsWord")->isEnabled());
    // With SQL login chosen and no stored login, the user field shows "Sa".
    EXPECT_EQ(child<QLineEdit>(d, "EditUserID")->text(), QStringLiteral("Sa"));

    child<QRadioButton>(d, "RadioButton1")->click();
    EXPECT_FALSE(d.sqlLogin());
    EXPECT_FALSE(child<QLineEdit>(d, "EditUserID")->isEnabled());

    // a stored SQL login on a network installation comes back as such
    store->save(true, QStringLiteral("db.example:5432"), QStringLiteral("clerk"), QStringLiteral("pw"), true);
    TFrmServerName again(*store, store->read({}));
    EXPECT_TRUE(child<QRadioButton>(again, "RadioButton2")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(again, "RadioGroupVERItem1")->isChecked());
    EXPECT_EQ(child<QLineEdit>(again, "EditUserID")->text(), QStringLiteral("clerk"));
    EXPECT_EQ(child<QLineEdit>(again, "EditPsWord")->text(), QStringLiteral("pw"));
    EXPECT_TRUE(child<QLineEdit>(again, "EditUserID")->isEnabled());
}

TEST_P(ServerSettings, TestConnectionReportsSuccessAndFailure)
{
    TFrmServerName d(*store, store->read({}));
    fillReachable(d);
    // ButtonTest tries the connection and reports the result in exactly one message.
    child<QPushButton>(d, "ButtonTest")->click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("服务器连接成功")});

    services.messages->clear();
    fillUnreachable(d);
    child<QPushButton>(d, "ButtonTest")->click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("服务器连接失败，请重新设置！")});
    // The failure message must not use the Information icon.
    EXPECT_EQ(services.messages->count(BoxIcon::Information), 0);
}

TEST_P(ServerSettings, OkSavesWhatTheDialogShows)
{
    {
        TFrmServerName d(*store, store->read({}));
        fillReachable(d);
        child<QRadioButton>(d, "RadioGroupVERItem1")->click();
        // BitBtnServer only accepts the dialog. The separate save call is what writes the store.
        child<QPushButton>(d, "BitBtnServer")->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        d.save();
    }
    const ConnectionSettings saved = store->read({});
    // netFlag 1 comes from RadioGroupVERItem1. Integrated security holds only on SQLite, since
    // fillReachable picks SQL login on Postgres.
    EXPECT_EQ(saved.netFlag, 1);
    EXPECT_EQ(saved.integrated(), GetParam() == Engine::Sqlite);
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(saved.sqlUser, postgresServerLink().user());
        EXPECT_EQ(saved.sqlPassword, postgresServerLink().password());
    }
    // the saved settings reach the registry database
    EXPECT_NO_THROW(AccountRegistry::openMaster(LinkString::parse(saved.linkString))) << saved.linkString.toStdString();

    // SQL login without a user keeps the stored login
    {
        // SQL login with a blank user must keep the stored security flag, user and link string,
        // even though the server field changed. The network flag stays 1.
        TFrmServerName d(*store, saved);
        child<QRadioButton>(d, "RadioButton2")->click();
        type(d, "EditUserID", QStringLiteral("  "));
        type(d, "EditServerName", QStringLiteral("elsewhere:5432"));
        d.save();
    }
    const ConnectionSettings after = store->read({});
    EXPECT_EQ(after.securityFlag, saved.securityFlag);
    EXPECT_EQ(after.sqlUser, saved.sqlUser);
    EXPECT_EQ(after.linkString, saved.linkString);
    EXPECT_EQ(after.netFlag, 1);

}

INSTANTIATE_ENGINES(ServerSettings);

} // namespace
} // namespace kx::test

namespace kx::test {
namespace {

// Returns the visible top-level widget named FrmHelp, or null if there is none.
QWidget* helpWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FrmHelp") && w->isVisible())
            return w;
    return nullptr;
}

// The Help buttons open the program's own pages, in Chinese; a page that cannot be opened is said so.
TEST(Help, ButtonsOpenTheProgramsOwnPagesAndAMissingPageIsReported)
{
    QTemporaryDir tmp;
    ServiceDoubles services;
    LinkStore store(tmp.filePath(QStringLiteral("cfg/StockLINK.db")), tmp.filePath(QStringLiteral("data")));
    TFrmServerName d(store, store.read({}));
    // Button1 is the help button. Its page must contain each listed heading and raise no message.
    d.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    QWidget* help = helpWindow();
    ASSERT_NE(help, nullptr);
    auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    ASSERT_NE(browser, nullptr);
    const QString text = browser->toPlainText();
    for (const char* heading : {"登录系统", "设置连接", "帐套", "单据的流程", "期末结转"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(heading))) << heading;
    EXPECT_TRUE(services.messages->texts().isEmpty());
    help->close();
    // Processes pending deferred deletions, so the closed help window is destroyed before the next
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A missing resource page makes showHelp return false and report the path, and no help window
    // is left behind.
    EXPECT_FALSE(showHelp(QStringLiteral(":/help/none.html")));
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("无法打开帮助页面：:/help/none.html")});
    EXPECT_EQ(helpWindow(), nullptr);
}

} // namespace
} // namespace kx::test
