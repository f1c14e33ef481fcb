/*
 * Tests the login wizard on each database engine, starting from a fresh install. SetUp builds that
 * install in a temporary folder: a shipped demo backup, a link store and, for PostgreSQL, the
 * server's link. Each test then drives a TFrmLogin through its pages, either by calling its click
 * handlers or by pressing its buttons, and checks the recorded message boxes, the current page and
 * the databases themselves. Calling wizard() again builds a new dialog on the same store, which
 * stands for the program's next start. SwapChild runs only as a child process of one wizard test,
 * and the StartupLogin tests use the global security instance.
 */
#include "common/fakes.h"
#include "common/testdb.h"
#include "common/typing.h"
#include "app/apphooks.h"
#include "app/startup.h"
#include "data/accountset.h"
#include "security/loginwizard.h"
#include "security/registry.h"
#include "security/security.h"
#include "support/guard.h"

#include "app/frmmain.h"
#include "data/demobackup.h"

#include <QAction>
#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUuid>
#include <QApplication>
#include <QDateEdit>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include <sys/stat.h>

namespace kx::test {
namespace {

// A fresh install: an empty link store and data folder (SQLite), or a link store naming the test
// PostgreSQL server. Each test has an edition code of its own, so its registry rows and its demo
// account set never meet another test's on the shared server.
class Wizard : public ::testing::TestWithParam<Engine> {
protected:
    // Roots everything a test writes: settings, the shipped demo, the link store and the SQLite
    // data folder. The folder is removed with the fixture.
    QTemporaryDir tmp;
    // Stands in for the program's services; its messages double records each box shown, so tests
    // compare texts, icons and default buttons instead of seeing dialogs.
    ServiceDoubles services;
    TKorvexADOSecurity sec;
    std::unique_ptr<LinkStore> store;
    // Counts calls of the settingsDialog callback that wizard() installs, so the
    // unreachable-server test can check the settings were offered exactly once.
    int settingsShown = 0;
    // Every database name a test may have created, including failed attempts; TearDown drops those
    // that exist on PostgreSQL.
    QStringList created;

    void SetUp() override
    {
        // Both the native and the INI user settings go under tmp, so values the wizard stores,
        // such as the last operator, stay inside this test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, tmp.filePath(QStringLiteral("settings")));
        sec.PassWordOption.UseEncrypt = true;
        // A unique edition code such as "T" followed by eight uppercase hex digits. It names the
        // SoftFlag rows, the demo backup file and the demo database, which keeps parallel tests
        // apart on the shared server.
        sec.ProgName = QStringLiteral("T") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
        // The registry query the wizard uses to list only this edition's rows; the %1 takes the
        // code above.
        sec.SoftFlagStr = QStringLiteral("select * from Korvex   where SoftFlag = '%1'").arg(sec.ProgName);
        // the shipped demo backup, under this test's edition name
        const QString demoDir = tmp.filePath(QStringLiteral("ship/KxErp3000/DATA"));
        // The demo backup must sit under ship/KxErp3000/DATA with the edition's name plus DEMO,
        // because dataRoot in wizard() points at ship.
        QDir().mkpath(demoDir);
        const QString shipped = shippedDemoBackupPath();
        // An ASSERT in SetUp stops the test before its body runs, so no test proceeds without a
        // demo to restore.
        ASSERT_TRUE(QFile::copy(shipped, QDir(demoDir).filePath(sec.ProgName + QStringLiteral("DEMO.kx"))));
        // The link store file lives under cfg, and the SQLite account sets go in the data folder
        // beside it.
        store = std::make_unique<LinkStore>(tmp.filePath(QStringLiteral("cfg/StockLINK.db")), tmp.filePath(QStringLiteral("data")));
        if (GetParam() == Engine::Postgres) {
            // For PostgreSQL the store is given the test server's host:port, user and password, so
            // the wizard connects there instead of to the data folder.
            const LinkString pg = postgresServerLink();
            store->save(true, pg.host() + QLatin1Char(':') + QString::number(pg.port()), pg.user(), pg.password(), true);
        }
        // Any password prompt is recorded as "caption|prompt" and answered with an empty value and
        // true. This lets the tests check which prompts appeared without a dialog blocking the
        // run.
        TKorvexADOSecurity::inputPasswordHook() = [this](const QString& caption, const QString& prompt, QString& v) {
            passwordAsked << caption + QLatin1Char('|') + prompt;
            v = QString();
            return true;
        };
    }
    void TearDown() override
    {
        // The hook is static and its lambda captures this, so it must be cleared before the
        // fixture is destroyed.
        TKorvexADOSecurity::inputPasswordHook() = nullptr;
        if (GetParam() == Engine::Postgres) {
            const ServerAdmin admin(postgresServerLink());
            // The demo is always on the list because the wizard restores it without the test
            // creating it.
            for (const QString& db : created + QStringList{sec.ProgName + QStringLiteral("DEMO")})
                try {
                    if (admin.exists(db))
                        admin.drop(db);
                } catch (...) {
                }
        }
    }
    QStringList passwordAsked;
    // Builds a new dialog on the fixture's store. The prober always reports success, and the
    // settings dialog only counts its calls. initialise() runs before the dialog is returned, so
    // the dialog starts on its first page.
    std::unique_ptr<TFrmLogin> wizard()
    {
        TFrmLogin::Options o;
        o.dataRoot = tmp.filePath(QStringLiteral("ship"));
        o.prober = [](const QString&) { return true; };
        o.settingsDialog = [this](TFrmLogin&) { ++settingsShown; };
        auto w = std::make_unique<TFrmLogin>(sec, *store, o);
        w->initialise();
        return w;
    }
    template <class T>
    T* child(TFrmLogin& w, const char* name)
    {
        // A missing widget is reported as a failure that names it, but the null pointer is still
        // returned.
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // The set codes the wizard lists, read from column 0 of DBGrid1 in row order.
    QStringList listed(TFrmLogin& w)
    {
        QStringList out;
        auto* grid = child<QTableWidget>(w, "DBGrid1");
        for (int r = 0; r < grid->rowCount(); ++r)
            out << grid->item(r, 0)->text();
        return out;
    }
    // Makes the row whose first cell equals code the current row. If several rows match, the last
    // one wins; with no match the selection stays as it was.
    void selectRow(TFrmLogin& w, const char* grid, const QString& code)
    {
        auto* g = child<QTableWidget>(w, grid);
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, 0)->text() == code)
                g->setCurrentCell(r, 0);
    }
    // Fills in the operator combo's edit text and the password, then calls the OK handler
    // directly, so any error becomes a recorded box and no key events are involved.
    void login(TFrmLogin& w, const QString& id, const QString& pw)
    {
        child<QComboBox>(w, "edtUserId")->setEditText(id);
        child<QLineEdit>(w, "edtPassWord")->setText(pw);
        w.BtnOkClick();
    }
    QString demo() const { return sec.ProgName + QStringLiteral("DEMO"); }
    // Opens the registry through the link the store holds, independently of the wizard.
    std::unique_ptr<Connection> master() { return AccountRegistry::openMaster(LinkString::parse(store->read({}).linkString)); }
    // A direct connection to a set, for seeding rows before a login and for checking what the
    // wizard wrote.
    std::unique_ptr<Connection> accountSet(const QString& code)
    {
        return Connection::open(store->accountSetLink(store->read({}), code));
    }
    void createSet(TFrmLogin& w, const QString& code, const QString& name)
    {
        // The code is recorded before anything is tried, so even a refused or half-done creation
        // is dropped in TearDown.
        created << code;
        w.ButtonMakeClick();
        child<QLineEdit>(w, "EditCode")->setText(code);
        child<QLineEdit>(w, "EditName")->setText(name);
        w.BtnNext4Click();
        child<QPushButton>(w, "BtnNext7")->click();   // through the button: errors become boxes
    }
};

// The first start opens on TabSheet3. The server button restores the demo and lists only it on
// TabSheet1. Choosing it moves to TabSheet2 with operator 0001 filled in, and 0001 logs in with an
// empty password and no boxes.
TEST_P(Wizard, FreshInstallRestoresTheDemoOnceAndTheAdministratorLogsIn)
{
    auto w = wizard();
    EXPECT_EQ(w->currentPage(), QStringLiteral("TabSheet3"));
    w->BitBtnServerClick();
    // The recorded boxes are streamed with the failure, so a refused restore shows why.
    ASSERT_EQ(w->currentPage(), QStringLiteral("TabSheet1")) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(listed(*w), QStringList{demo()}) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    w->ButtonSelectClick();
    EXPECT_EQ(w->currentPage(), QStringLiteral("TabSheet2"));
    EXPECT_EQ(child<QComboBox>(*w, "edtUserId")->currentText(), QStringLiteral("0001"));
    login(*w, QStringLiteral("0001"), QString());
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(sec.UserID, QStringLiteral("0001"));
    EXPECT_EQ(sec.DbName, demo());
    EXPECT_EQ(sec.FullName, sec.ProgName + QStringLiteral("演示帐套"));
    // The restored data keeps the company name stored in the backup, while FullName above comes
    // from the edition code.
    EXPECT_EQ(Connection::open(sec.LinkStr)->scalar(QStringLiteral("SELECT DANWEINAME FROM ACCINFO")).toString(),
              QStringLiteral("TRV5000PRO演示帐套"));
    EXPECT_TRUE(services.messages->texts().isEmpty()) << services.messages->texts().join(QLatin1Char('|')).toStdString();

    // dropped outside the program: its registry row keeps it from being restored again
    ServerAdmin(LinkString::parse(store->adminLink(store->read({}), QString()))).drop(demo());
    auto again = wizard();
    again->BitBtnServerClick();
    // The next start still lists the demo from its registry row, yet does not restore it again.
    EXPECT_EQ(listed(*again), QStringList{demo()});
    EXPECT_FALSE(ServerAdmin(LinkString::parse(store->adminLink(store->read({}), QString()))).exists(demo()));
}

// Three tries in all. A blank operator id only asks for input and uses none: 3 are left after it.
// Unknown id 0009 leaves 2, and a wrong password for 0002 leaves 1. Then " 0002" with its leading
// space trimmed logs in on that last try.
TEST_P(Wizard, OperatorTriesAndTheTrimmedOperatorId)
{
    auto w = wizard();
    w->BitBtnServerClick();
    // The seeded password is in the legacy ConstXor form. The login must still accept it and then
    // rewrite it as a hash.
    accountSet(demo())->exec(QStringLiteral("INSERT INTO Users (USERID, USER_NAME, PRICEQX, PSWORD) VALUES (?, '张三', 0, ?)"),
                             {QStringLiteral("0002"), TPassWordOption::ConstXor(QStringLiteral("123456"))});
    w->ButtonSelectClick();
    login(*w, QStringLiteral("  "), QString());
    EXPECT_EQ(w->remainingTries(), 3);
    login(*w, QStringLiteral("0009"), QString());
    login(*w, QStringLiteral("0002"), QStringLiteral("12345"));
    EXPECT_EQ(services.messages->texts(),
              (QStringList{QStringLiteral("请输入用户代码信息！"), QStringLiteral("操作员名错,请重新输入!您还有2次机会。"),
                           QStringLiteral("密码错,请重新输入!您还有1次机会。")}));
    login(*w, QStringLiteral(" 0002"), QStringLiteral("123456"));
    ASSERT_EQ(w->result(), QDialog::Accepted);
    EXPECT_EQ(sec.UserID, QStringLiteral("0002"));
    // The operator who logged in is remembered; the next wizard below shows it pre-filled.
    EXPECT_EQ(TFrmLogin::lastOperator(), QStringLiteral("0002"));
    // the legacy stored form gave way to a hash that still takes the same password
    const QString stored = accountSet(demo())->scalar(QStringLiteral("SELECT PSWORD FROM Users WHERE USERID='0002'")).toString();
    EXPECT_TRUE(TPassWordOption::isHashed(stored));
    EXPECT_TRUE(TPassWordOption::matches(stored, QStringLiteral("123456")));

    auto next = wizard();
    next->BitBtnServerClick();
    next->ButtonSelectClick();
    EXPECT_EQ(child<QComboBox>(*next, "edtUserId")->currentText(), QStringLiteral("0002"));
    // Clearing the boxes makes the count of error icons below cover only the three failures.
    services.messages->clear();
    // A new dialog starts again with three tries, so the third wrong password ends it with one
    // error box and the dialog rejected.
    for (int i = 0; i < 3; ++i)
        login(*next, QStringLiteral("0002"), QStringLiteral("wrong"));
    EXPECT_EQ(services.messages->texts().last(), QStringLiteral("非法用户！系统将终止运行！"));
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_EQ(next->result(), QDialog::Rejected);
}

// A disabled operator is refused with its own message, and the attempt uses a try (2 left). Once
// DISABLED is 0 again, a new start lets the same operator in.
TEST_P(Wizard, AStoppedOperatorDoesNotLogIn)
{
    auto w = wizard();
    w->BitBtnServerClick();
    accountSet(demo())->exec(QStringLiteral("INSERT INTO Users (USERID, USER_NAME, PRICEQX, PSWORD, DISABLED) VALUES "
                                            "('0004', '王五', 0, '', 1)"));
    w->ButtonSelectClick();
    login(*w, QStringLiteral("0004"), QString());
    EXPECT_NE(w->result(), QDialog::Accepted);
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("此操作员已停用,不能登录!您还有2次机会。")});
    accountSet(demo())->exec(QStringLiteral("UPDATE Users SET DISABLED = 0 WHERE USERID = '0004'"));
    auto again = wizard();
    again->BitBtnServerClick();
    again->ButtonSelectClick();
    login(*again, QStringLiteral("0004"), QString());
    EXPECT_EQ(again->result(), QDialog::Accepted);
}

TEST_P(Wizard, AnOlderHashIsRaisedToTodaysWorkAtLogin)
{
    auto w = wizard();
    w->BitBtnServerClick();
    // The hash is made with a work count of 60000. After a successful login the stored hash must
    // carry currentIterations() and still match the same password.
    accountSet(demo())->exec(QStringLiteral("INSERT INTO Users (USERID, USER_NAME, PRICEQX, PSWORD) VALUES (?, '李四', 0, ?)"),
                             {QStringLiteral("0003"), TPassWordOption::hashPassword(QStringLiteral("pw"), 60000)});
    w->ButtonSelectClick();
    login(*w, QStringLiteral("0003"), QStringLiteral("pw"));
    ASSERT_EQ(w->result(), QDialog::Accepted);
    const QString stored = accountSet(demo())->scalar(QStringLiteral("SELECT PSWORD FROM Users WHERE USERID='0003'")).toString();
    EXPECT_EQ(TPassWordOption::iterationsOf(stored), TPassWordOption::currentIterations());
    EXPECT_TRUE(TPassWordOption::matches(stored, QStringLiteral("pw")));
}

// Each refused entry leaves a single message and keeps the wizard on TabSheet4. The cases are a
// blank code, a code starting with a digit, one starting with a non-Latin letter, illegal
// characters, a blank name, a 51-character name over the 50 limit, and the demo's code, which is
// already listed.
TEST_P(Wizard, CreateValidatesListsBeforeSuccessAndImportsInOneGo)
{
    auto w = wizard();
    w->BitBtnServerClick();
    struct Case {
        QString code, name, message;
    };
    const QList<Case> refused = {
        {QStringLiteral(" "), QStringLiteral("x"), QStringLiteral("帐套编码不能为空")},
        {QStringLiteral("1abc"), QStringLiteral("x"), QStringLiteral("帐套编码必须以a..Z或A...Z字母开头")},
        {QStringLiteral("客户"), QStringLiteral("x"), QStringLiteral("帐套编码必须以a..Z或A...Z字母开头")},
        {QStringLiteral("a1;DROP"), QStringLiteral("x"), QStringLiteral("帐套编码只能由字母、数字和下划线组成，且不能多于50个字符")},
        {QStringLiteral("a1"), QStringLiteral("  "), QStringLiteral("帐套名称不能为空")},
        {QStringLiteral("a1"), QString(51, QChar(0x516C)), QStringLiteral("公司名称不能多于50个字符，请重新输入")},
        {demo(), QStringLiteral("x"), QStringLiteral("帐套编码已经存在，请重新输入帐套编码")},
    };
    for (const Case& c : refused) {
        services.messages->clear();
        w->ButtonMakeClick();
        child<QLineEdit>(*w, "EditCode")->setText(c.code);
        child<QLineEdit>(*w, "EditName")->setText(c.name);
        w->BtnNext4Click();
        EXPECT_EQ(services.messages->texts(), QStringList{c.message}) << c.code.toStdString();
        EXPECT_EQ(w->currentPage(), QStringLiteral("TabSheet4"));
    }

    // The prefix keeps the new set's code unique to this edition and starting with a letter.
    const QString code = QStringLiteral("N") + sec.ProgName;
    bool listedAtSuccess = false;
    services.messages->clear();
    // Runs when each box appears. At the success box it counts the registry rows for the new code,
    // which proves the set was registered before success was announced.
    services.messages->onShow = [&](const MessageRequest& r) {
        if (r.text.startsWith(QStringLiteral("创建")))
            listedAtSuccess = master()->scalar(QStringLiteral("SELECT COUNT(*) FROM Korvex WHERE dbname=? AND SoftFlag=?"),
                                               {code, sec.ProgName}).toInt() == 1;
        return BoxAnswer::Ok;
    };
    // Quotes and an ampersand in the name must reach ACCINFO unchanged.
    createSet(*w, code, QStringLiteral("O'Brien & 张's"));
    services.messages->onShow = nullptr;
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("创建\"%1\"帐套成功！").arg(code)});
    EXPECT_TRUE(listedAtSuccess);
    EXPECT_EQ(w->currentPage(), QStringLiteral("TabSheet5"));
    EXPECT_EQ(accountSet(code)->scalar(QStringLiteral("SELECT DANWEINAME FROM ACCINFO")).toString(), QStringLiteral("O'Brien & 张's"));

    // the demo holds clients with balances; the new set is no source of its own
    accountSet(demo())->exec(QStringLiteral("UPDATE CLIENT SET BALANCE=99, SURAMT=5"));
    // Only the demo is offered as a source for importing basic data: the grid holds one row, and
    // the new set is not in it.
    w->BtnNext5Click();
    auto* grid = child<QTableWidget>(*w, "DBGrid2");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), demo());
    w->BtnSelect6Click();
    auto n = accountSet(code);
    const int goods = accountSet(demo())->scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt();
    EXPECT_GT(goods, 0);
    // The goods come over in full, the client balances and SURAMT amounts come over as zero, and
    // the GOODS key counter equals the number of goods copied. After the import the wizard returns
    // to the set list.
    EXPECT_EQ(n->scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), goods);
    EXPECT_EQ(n->scalar(QStringLiteral("SELECT COUNT(*) FROM CLIENT WHERE BALANCE<>0 OR SURAMT<>0")).toInt(), 0);
    EXPECT_EQ(n->scalar(QStringLiteral("SELECT KEYVALUE FROM KEYVALUETABLE WHERE TABLENAME='GOODS'")).toInt(), goods);
    EXPECT_EQ(w->currentPage(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(services.messages->texts().last(), QStringLiteral("引入基础资料成功！"));
}

// Return on the first page acts like the server button, a double-click on a set chooses it, and
// Return in the password field logs in.
TEST_P(Wizard, EnterConfirmsTheVisiblePageAndADoubleClickChoosesASet)
{
    auto w = wizard();
    w->show();
    QTest::keyClick(w.get(), Qt::Key_Return);
    ASSERT_EQ(w->currentPage(), QStringLiteral("TabSheet1"));
    auto* grid = child<QTableWidget>(*w, "DBGrid1");
    // the code column shows the whole code
    EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(demo()));
    emit grid->cellDoubleClicked(0, 0);
    ASSERT_EQ(w->currentPage(), QStringLiteral("TabSheet2"));
    child<QComboBox>(*w, "edtUserId")->setEditText(QStringLiteral("0001"));
    auto* pw = child<QLineEdit>(*w, "edtPassWord");
    pw->setFocus();
    QTest::keyClick(pw, Qt::Key_Return);
    EXPECT_EQ(w->result(), QDialog::Accepted) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sec.UserID, QStringLiteral("0001"));
}

TEST_P(Wizard, DataFilesAreTheOwnersOnlyWhateverTheUmask)
{
    // A umask of 0 would leave new files readable by everyone, so the modes checked below have to
    // come from the program itself.
    const mode_t saved = ::umask(0);
    auto w = wizard();
    w->BitBtnServerClick();
    const QString code = QStringLiteral("P") + sec.ProgName;
    createSet(*w, code, QStringLiteral("私有"));
    ASSERT_EQ(services.messages->texts(), QStringList{QStringLiteral("创建\"%1\"帐套成功！").arg(code)});
    const QString backup = tmp.filePath(QStringLiteral("out/set.kx"));
    KxBackup::write(*accountSet(code), backup, sec.ProgName);
    ::umask(saved);

    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto mode = [](const QString& f) {
        // The "User" flags describe the current user's access and repeat the owner bits for the
        // process's own files. Masking them leaves the owner, group and other bits to compare.
        return QFileInfo(f).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    QStringList files = {tmp.filePath(QStringLiteral("cfg/StockLINK.db")), backup};
    if (GetParam() == Engine::Sqlite) {
        const QDir data(tmp.filePath(QStringLiteral("data")));
        // The data folder is owner-only rwx. The link store, the backup and each SQLite database
        // file are owner-only rw.
        EXPECT_EQ(mode(data.path()), owner | QFileDevice::ExeOwner);
        files << data.filePath(QStringLiteral("master.db")) << data.filePath(code + QStringLiteral(".db"))
              << data.filePath(demo() + QStringLiteral(".db"));
        // the registry is one file, whatever the letter case it was named in
        for (const QFileInfo& f : data.entryInfoList({QStringLiteral("*.db")}, QDir::Files))
            EXPECT_FALSE(f.completeBaseName().compare(QLatin1String("master"), Qt::CaseInsensitive) == 0 &&
                         f.completeBaseName() != QLatin1String("master")) << f.fileName().toStdString();
    }
    for (const QString& f : files) {
        ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();
        EXPECT_EQ(mode(f), owner) << f.toStdString();
    }
}

// A database that exists on the server but is not listed for this edition, including the demo's
// code in lower case, is refused at the last step and left alone. A broken creation script fails
// with one error box and leaves neither a database nor a registry row.
TEST_P(Wizard, AnExistingDatabaseOrABrokenScriptLeavesNothingBehind)
{
    auto w = wizard();
    w->BitBtnServerClick();
    // a database this edition does not list is refused, and stays as it was
    const QString other = QStringLiteral("O") + sec.ProgName;
    // Recorded for cleanup, because this test creates the database itself.
    created << other;
    const ServerAdmin admin(LinkString::parse(store->adminLink(store->read({}), QString())));
    admin.create(other);
    services.messages->clear();
    createSet(*w, other, QStringLiteral("别人的"));
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("帐套编码已经存在，请重新输入帐套编码")});
    // on a server the administrator's password is asked for by the name he logs in with
    if (GetParam() == Engine::Postgres) {
        const QString user = postgresServerLink().user();
        // On PostgreSQL, exactly one password prompt was made, and it names the server user.
        EXPECT_EQ(passwordAsked, QStringList{QStringLiteral("请输入PostgreSQL服务器用户%1的密码|%1 密码  ").arg(user)});
    }
    EXPECT_EQ(services.messages->count(BoxIcon::Warning), 1);
    EXPECT_TRUE(admin.exists(other));
    // The refusal keeps the wizard on the last creation page.
    EXPECT_EQ(w->currentPage(), QStringLiteral("TabSheet7"));
    // the demo's code in small letters passes the list, which compares exactly, and is refused the same way
    services.messages->clear();
    w->ButtonMakeClick();
    child<QLineEdit>(*w, "EditCode")->setText(demo().toLower());
    child<QLineEdit>(*w, "EditName")->setText(QStringLiteral("小写"));
    w->BtnNext4Click();
    ASSERT_EQ(w->currentPage(), QStringLiteral("TabSheet7"));
    // The list check passes the lower-case code, and the existence check at creation refuses it
    // with the same single warning.
    child<QPushButton>(*w, "BtnNext7")->click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("帐套编码已经存在，请重新输入帐套编码")});
    EXPECT_EQ(services.messages->count(BoxIcon::Warning), 1);
    EXPECT_EQ(listed(*w), QStringList{demo()});

    // a damaged creation script
    const QString bad = tmp.filePath(QStringLiteral("bad.sql"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A script that is not in the expected enciphered form, followed by a line that looks like an
    // end marker.
    f.write("not enciphered at all\n----------ENDFLAG\n");
    f.close();
    TFrmLogin::Options o;
    o.scriptPath = bad;
    o.dataRoot = tmp.filePath(QStringLiteral("ship"));
    o.prober = [](const QString&) { return true; };
    // A second dialog on the same store, whose only difference is the script path; it has no
    // settings callback.
    TFrmLogin w2(sec, *store, o);
    w2.initialise();
    w2.BitBtnServerClick();
    const QString code = QStringLiteral("B") + sec.ProgName;
    created << code;
    services.messages->clear();
    w2.ButtonMakeClick();
    w2.findChild<QLineEdit*>(QStringLiteral("EditCode"))->setText(code);
    w2.findChild<QLineEdit*>(QStringLiteral("EditName"))->setText(QStringLiteral("坏脚本"));
    w2.BtnNext4Click();
    w2.findChild<QPushButton*>(QStringLiteral("BtnNext7"))->click();
    ASSERT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_FALSE(admin.exists(code));
    // Neither the database nor a registry row for the code survives the failed script, and the
    // demo's data is untouched.
    EXPECT_EQ(master()->scalar(QStringLiteral("SELECT COUNT(*) FROM Korvex WHERE dbname=?"), {code}).toInt(), 0);
    EXPECT_TRUE(accountSet(demo())->scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt() > 0);
}

// Deletion asks first, with No as the default button, and answering No keeps the set. While
// another connection works in the set the deletion is refused and the uncommitted-looking work
// stays readable. Once that connection is gone, Yes deletes the set, empties the list, disables
// Select and leaves Make enabled.
TEST_P(Wizard, DeleteAsksAndIsRefusedWhileInUse)
{
    auto w = wizard();
    w->BitBtnServerClick();
    selectRow(*w, "DBGrid1", demo());
    // Answers are queued in the order the boxes appear; this No answers the confirmation.
    services.messages->answers.enqueue(BoxAnswer::No);
    w->ButtonDelteClick();
    EXPECT_EQ(services.messages->shown.first().text, QStringLiteral("帐套删除后不能用了!,现在把\"%1\"帐套删除吗？").arg(demo()));
    EXPECT_EQ(services.messages->shown.first().defaultButton, BoxAnswer::No);
    EXPECT_EQ(listed(*w), QStringList{demo()});

    const ServerAdmin admin(LinkString::parse(store->adminLink(store->read({}), QString())));
    {
        auto busy = accountSet(demo());   // another workstation works in it
        busy->exec(QStringLiteral("UPDATE ACCINFO SET DANWEINAME='仍在使用'"));
        services.messages->clear();
        services.messages->answers.enqueue(BoxAnswer::Yes);
        // Pressed through the button, so the refusal arrives as a box.
        child<QPushButton>(*w, "ButtonDelte")->click();
        EXPECT_EQ(services.messages->texts().last(), QStringLiteral("帐套\"%1\"正在被其他用户使用，不能删除！").arg(demo()));
        EXPECT_TRUE(admin.exists(demo()));
        EXPECT_EQ(listed(*w), QStringList{demo()});
        // its work since the last checkpoint is still there
        EXPECT_EQ(busy->scalar(QStringLiteral("SELECT DANWEINAME FROM ACCINFO")).toString(), QStringLiteral("仍在使用"));
    }
    // without the shipped backup the demo is not brought back by the relisting that follows
    QFile::remove(tmp.filePath(QStringLiteral("ship/KxErp3000/DATA/")) + demo() + QStringLiteral(".kx"));
    services.messages->clear();
    services.messages->answers.enqueue(BoxAnswer::Yes);
    w->ButtonDelteClick();
    EXPECT_EQ(services.messages->texts().last(), QStringLiteral("成功删除\"%1\"帐套！").arg(demo()));
    EXPECT_FALSE(admin.exists(demo()));
    EXPECT_TRUE(listed(*w).isEmpty());
    EXPECT_FALSE(child<QPushButton>(*w, "ButtonSelect")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(*w, "ButtonMake")->isEnabled());
}

// Shown as the login shows it, the wizard stands in the middle of the screen's free area, and the
// calendar of the login date drops under the date (the program left the wizard where the toolkit guessed,
// off the middle by the frame this window has not got, and under a window manager did not know where it
// stood at all, so the calendar dropped at the screen's corner). Digits typed after a click into the
// date's day replace the day, and the login takes that date.
TEST_P(Wizard, ShownItStandsInTheMiddleAndItsDateTakesWhatIsTyped)
{
    // The checks run in a zero-delay timer, which fires once exec() has shown the dialog. If the
    // date box is missing or the window never becomes active, the dialog is rejected so exec()
    // returns and the assertions below report the failure.
    auto w = wizard();
    QRect shown, free, popup, field;
    QDate typed;
    QTimer::singleShot(0, w.get(), [&] {
        // The geometry is captured before the server click, so it is the position the dialog was
        // shown at.
        shown = w->frameGeometry();
        free = w->screen()->availableGeometry();
        guarded([&] {
            w->BitBtnServerClick();
            w->ButtonSelectClick();
        });
        auto* date = w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"));
        // The wait box of the demo's restore took the activation with it; a window manager gives it back.
        w->activateWindow();
        if (!date || !date->isVisible() || !QTest::qWaitForWindowActive(w.get())) {
            w->reject();
            return;
        }
        field = QRect(date->mapToGlobal(QPoint(0, 0)), date->size());
        // The drop-down button at the box's right end.
        QTest::mouseClick(date, Qt::LeftButton, Qt::NoModifier, QPoint(date->width() - 6, date->height() / 2));
        if (QWidget* p = QApplication::activePopupWidget()) {
            popup = p->frameGeometry();
            p->close();
        }
        date->setDate(QDate(2026, 3, 9));
        // The character just past the month marker in the editor's text is the day's first digit;
        // clicking there puts the cursor in the day section.
        const int day = int(date->findChild<QLineEdit*>()->text().indexOf(QStringLiteral("月"))) + 1;
        clickIntoText(date, day);
        // Typing two digits must replace the day, not append to it, and the date typed is the one
        // the login records in SYSDATE.
        typeKeys(QApplication::focusWidget(), QStringLiteral("21"));
        typed = date->date();
        child<QPushButton>(*w, "BtnOk")->click();
    });
    w->exec();
    EXPECT_EQ(shown.center(), free.center()) << shown.x() << ',' << shown.y() << ' ' << shown.width() << 'x' << shown.height();
    ASSERT_TRUE(field.isValid()) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(popup.isValid());
    // Its top at the box's bottom and its left edge at the box's, give or take the popup's border.
    EXPECT_LE(std::abs(popup.top() - field.bottom()), 4) << popup.y() << " under " << field.bottom();
    EXPECT_LE(std::abs(popup.left() - field.left()), 4) << popup.x() << " at " << field.x();
    EXPECT_EQ(typed, QDate(2026, 3, 21));
    EXPECT_EQ(w->result(), QDialog::Accepted) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sec.SYSDATE.date(), QDate(2026, 3, 21));
}

TEST_P(Wizard, UnreachableServerOffersTheSettings)
{
    // Port 1 on the loopback address stands for a server that cannot be reached. For SQLite, the
    // data folder is moved to a path under /proc, where the folder cannot be created.
    store->save(true, QStringLiteral("127.0.0.1:1"), QStringLiteral("nobody"), QStringLiteral("x"), true);
    if (GetParam() == Engine::Sqlite)
        store->save(false, QStringLiteral("/proc/no/such/folder"), QString(), QString(), true);
    auto w = wizard();
    w->BitBtnServerClick();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("连接失败，请重新设置！")});
    EXPECT_EQ(settingsShown, 1);
    // One failure message, the settings offered once, and the wizard stays on its first page.
    EXPECT_EQ(w->currentPage(), QStringLiteral("TabSheet3"));
}

// A restore killed while it swaps the account set for the restored copy, between the swap's two renames:
// the next start lists the set, opens it and finds the books as they were. The swap runs in a process of
// its own, this test program run again for SwapChild below, which stops between the renames to be killed.
constexpr const char* kSwapChildVar = "KX_SWAP_CHILD";

TEST(SwapChild, StopsBetweenTheRenames)
{
    // Outside the child process this test only skips, so a normal run does nothing here.
    if (!qEnvironmentVariableIsSet(kSwapChildVar))
        GTEST_SKIP() << "run by Wizard.ASetWhoseSwapWasKilledBetweenItsRenamesOpensAtTheNextStart only";
    // The hook runs between the swap's two renames. It prints the marker the parent waits for,
    // flushes so the pipe sees it at once, then sleeps until it is killed.
    ServerAdmin::betweenRenames() = [] {
        std::puts("between the renames");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    };
    const ServerAdmin admin(LinkString::parse(qEnvironmentVariable(kSwapChildVar)));
    // Swaps the set named in KX_SWAP_SET for the copy named in KX_SWAP_COPY.
    admin.replace(qEnvironmentVariable("KX_SWAP_SET"), qEnvironmentVariable("KX_SWAP_COPY"), true);
}

TEST_P(Wizard, ASetWhoseSwapWasKilledBetweenItsRenamesOpensAtTheNextStart)
{
    wizard()->BitBtnServerClick();
    const QString adminLink = store->adminLink(store->read({}), QString());
    const ServerAdmin admin(LinkString::parse(adminLink));
    ASSERT_TRUE(admin.exists(demo()));
    // A marker row with the value 'before' in the live set. The copy below gets 'restored', so the
    // final check can tell which data the next start opened.
    accountSet(demo())->exec(QStringLiteral("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) VALUES ('KXTEST', 'before')"));
    // The restored copy, ready to take the set's place.
    const QString copy = QStringLiteral("kxrestore_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    created << copy;
    admin.createFrom(copy, demo());
    Connection::open(admin.linkTo(copy))->exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = 'restored' WHERE OPTIONNAME = 'KXTEST'"));

    QProcess swap;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSwapChildVar), adminLink);
    env.insert(QStringLiteral("KX_SWAP_SET"), demo());
    env.insert(QStringLiteral("KX_SWAP_COPY"), copy);
    swap.setProcessEnvironment(env);
    swap.setProcessChannelMode(QProcess::MergedChannels);
    // Reruns this same test program with only SwapChild selected; the environment carries the link
    // and the two names.
    swap.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SwapChild.StopsBetweenTheRenames")});
    QByteArray out;
    QDeadlineTimer deadline(120000);
    // Reads until the marker appears, the child ends or 120 seconds pass, waiting at most one
    // second per read.
    while (!out.contains("between the renames") && !deadline.hasExpired() && swap.state() != QProcess::NotRunning)
        if (swap.waitForReadyRead(1000))
            out += swap.readAll();
    ASSERT_TRUE(out.contains("between the renames")) << out.toStdString();
    // While the swap runs, its set aside is its own: nothing puts it back.
    EXPECT_EQ(admin.putBackSetsLeftAside(), 0);
    swap.kill();
    ASSERT_TRUE(swap.waitForFinished(30000));
    // The embedded engine's swap is two file renames: the kill left the set under its name aside only.
    if (GetParam() == Engine::Sqlite)
        EXPECT_FALSE(admin.exists(demo()));

    auto w = wizard();
    w->BitBtnServerClick();
    // After the next start the set is listed, 0001 logs in, the marker still reads 'before', and
    // no _old_ database is left on the server.
    EXPECT_EQ(listed(*w), QStringList{demo()});
    selectRow(*w, "DBGrid1", demo());
    w->ButtonSelectClick();
    login(*w, QStringLiteral("0001"), QString());
    ASSERT_EQ(w->result(), QDialog::Accepted) << services.messages->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(accountSet(demo())->scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'KXTEST'")).toString(),
              QStringLiteral("before"));
    for (const QString& name : admin.list())
        EXPECT_FALSE(name.contains(QStringLiteral("_old_"), Qt::CaseInsensitive)) << name.toStdString();
}

INSTANTIATE_ENGINES(Wizard);

// The login runner is replaced by one that refuses and counts its calls. Startup then fails after
// one call and builds no main window, and both the runner and the login hook are restored.
TEST(StartupLogin, CancelledLoginEndsWithoutAWindow)
{
    ServiceDoubles services;
    auto& sec = TKorvexADOSecurity::instance();
    const auto saved = sec.loginRunner;
    int asked = 0;
    sec.loginRunner = [&](TKorvexADOSecurity&) {
        ++asked;
        return false;
    };
    TKorvexADOSecurity::install();
    Startup s;
    EXPECT_FALSE(s.run());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.mainWindow(), nullptr);
    sec.loginRunner = saved;
    AppHooks::instance().login = nullptr;
}

// The N8 menu action runs the security dialog. With no user logged in, the component shows only
// its own refusal message, and UserID and the hooks are restored afterwards.
TEST(StartupLogin, TheMainMenusPasswordItemRunsTheSecurityDialog)
{
    ServiceDoubles services;
    auto& sec = TKorvexADOSecurity::instance();
    const QString savedUser = sec.UserID;
    sec.UserID.clear();
    TKorvexADOSecurity::install();
    {
        TFrmMain m;
        auto* item = m.findChild<QAction*>(QStringLiteral("N8"));
        ASSERT_NE(item, nullptr);
        item->trigger();
    }
    // Nobody is logged in, so the component refuses with its own message instead of opening the dialog.
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先给控件设置正确的属性")});
    sec.UserID = savedUser;
    AppHooks::instance() = AppHooks();
}

} // namespace
} // namespace kx::test
