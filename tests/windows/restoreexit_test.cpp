// The account set restored from the main window's menu and the program left by its exit command, as an
// operator does it: logged in on the demo set with the rights applied, bill windows open, on both engines.
#include "demowindows.h"

#include "app/dboperation.h"
#include "app/frmmain.h"
#include "app/windowbar.h"
#include "documents/formdoubletableroot.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

namespace kx::test {

namespace {

const QString kSaveQuestion = QStringLiteral("当前数据资料已被修改，是否需要保存？");
const QString kExitQuestion = QStringLiteral("确定要退出系统吗？");
const QString kRecomputeQuestion =
    QStringLiteral("重算本期成本可能要花上几分钟到几十分钟的时间，具体的时间要视本期业务量的大小。你确认需要重新计算吗？");
const QString kInUse = QStringLiteral("数据库正在使用中，造成数据恢复失败。可能是由于其他用户没有退出，请确认推出然后重试！");

class RestoreAndExit : public ::testing::TestWithParam<Engine>, public DemoWindows {
protected:
    void SetUp() override
    {
        openDemo(GetParam());
        logInRights();
        // 确定 to every notice, 否 to every question unless the test says otherwise.
        services.messages->onShow = [this](const MessageRequest& r) {
            if (r.buttons == BoxButtons::YesNoCancel)
                return saveAnswer;
            if (r.buttons == BoxButtons::OkCancel)
                return BoxAnswer::Ok;
            if (r.buttons == BoxButtons::YesNo)
                return r.text == kExitQuestion ? exitAnswer : BoxAnswer::No;
            return BoxAnswer::Ok;
        };
        ASSERT_NO_FATAL_FAILURE(showMain());
        services.messages->clear();
    }
    void TearDown() override
    {
        logOutRights();
        others.clear();
        closeDemo();
    }

    Connection& db() { return dm->connection(); }
    QString marker() { return db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'KXTEST'").toString(); }

    // A backup of the set as it is, then a change after it that a restore takes away again.
    QString backupThenChange()
    {
        const QString file = backups.filePath("set.kx");
        db().exec("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) VALUES ('KXTEST', 'before')");
        KxBackup::write(db(), file, "TRV5000PRO");
        db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = 'after' WHERE OPTIONNAME = 'KXTEST'");
        return file;
    }

    // A new purchase receipt through the menu, left unsaved.
    documents::TFormDoubleTableROOT* newReceipt()
    {
        main->findChild<QAction*>(QStringLiteral("N50"))->trigger();
        QMdiSubWindow* s = main->mdiArea()->activeSubWindow();
        auto* bill = s ? qobject_cast<documents::TFormDoubleTableROOT*>(s->widget()) : nullptr;
        EXPECT_TRUE(bill) << services.messages->texts().join('|').toStdString();
        if (bill) {
            bill->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
            EXPECT_TRUE(bill->DBOperation1->NeedSaveFlag);
        }
        services.messages->clear();
        return bill;
    }

    // Another workstation's session on the set.
    void otherUser()
    {
        others.push_back(Connection::open(db().link()));
        others.back()->scalar("SELECT COUNT(*) FROM GOODS");
    }

    // The question a purchase receipt left unsaved asks when it closes: its kind and number.
    static QString saveQuestionOf(documents::TFormDoubleTableROOT* bill)
    {
        return QStringLiteral("采购入库“%1”已被修改，是否需要保存？").arg(bill->qryMaster->value("CODE").toString().trimmed());
    }

    QStringList texts() const { return services.messages->texts(); }
    const MessageRequest* shown(const QString& text) const
    {
        for (const MessageRequest& r : services.messages->shown)
            if (r.text == text)
                return &r;
        return nullptr;
    }

    BoxAnswer saveAnswer = BoxAnswer::Cancel;
    BoxAnswer exitAnswer = BoxAnswer::No;
    QTemporaryDir backups;
    std::vector<std::unique_ptr<Connection>> others;
};

} // namespace

TEST_P(RestoreAndExit, RestoreFromTheMenuWithRightsAppliedReplacesTheSetAndGoesOnWithTheSameConnection)
{
    const QString file = backupThenChange();
    // The rights component holds its own session on the set, beside the data module's.
    ASSERT_EQ(Connection::programSessionsOn(db().link()).size(), 2);
    // On the server one other workstation is ended; this program's own two sessions are nobody else's.
    if (GetParam() == Engine::Postgres)
        otherUser();
    Connection* before = &db();
    services.files->nextOpen = file;
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    EXPECT_TRUE(texts().contains(QStringLiteral("恢复完成。并退出！"))) << texts().join('|').toStdString();
    EXPECT_FALSE(texts().contains(kInUse));
    EXPECT_EQ(marker(), QStringLiteral("before"));
    // 否 at the exit question: the program goes on with the same connection object, on the restored set.
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(&db(), before);
    if (GetParam() == Engine::Postgres) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return KxBackup::otherSessions(db()) == 0; }, 10000));
    }
    // Windows open and take their rights on the restored set.
    services.messages->clear();
    documents::TFormDoubleTableROOT* bill = newReceipt();
    ASSERT_TRUE(bill);
    EXPECT_TRUE(texts().isEmpty()) << texts().join('|').toStdString();
    bill->DBOperation1->NeedSaveFlag = false;
    bill->close();

    // Two other users are refused (on the server before anything is asked); the program's own sessions
    // still do not count.
    others.clear();
    otherUser();
    otherUser();
    db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = 'again' WHERE OPTIONNAME = 'KXTEST'");
    services.messages->clear();
    services.files->asked.clear();
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    EXPECT_TRUE(texts().contains(kInUse)) << texts().join('|').toStdString();
    EXPECT_EQ(marker(), QStringLiteral("again"));
    if (GetParam() == Engine::Postgres) {
        EXPECT_TRUE(services.files->asked.isEmpty());
        EXPECT_EQ(KxBackup::otherSessions(db()), 2);
    }
}

namespace {

// Writes over the page header of the index on a backup's manifest: its count of fragmented bytes. Reading
// the manifest goes on as before; only the engine's own integrity check finds the page damaged.
void garbleManifestIndex(const QString& path)
{
    qint64 root = 0, pageSize = 0;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kx_index"));
        d.setDatabaseName(path);
        ASSERT_TRUE(d.open());
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
        pageSize = q.value(0).toLongLong();
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'KX_BACKUP_TABLES'"))
                    && q.next());
        root = q.value(0).toLongLong();
        ASSERT_GT(root, 1);
        q.finish();
        d.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("kx_index"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((root - 1) * pageSize + 7));
    ASSERT_EQ(f.write("\x37", 1), 1);
}

} // namespace

TEST_P(RestoreAndExit, ABackupWithAGarbledIndexIsRefusedAndTheSetStaysAsItWas)
{
    const QString file = backupThenChange();
    ASSERT_NO_FATAL_FAILURE(garbleManifestIndex(file));
    try {
        KxBackup::check(file);
        ADD_FAILURE() << "checked";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("备份文件已损坏"))) << e.message().toStdString();
    }
    services.files->nextOpen = file;
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    ASSERT_EQ(texts().size(), 2) << texts().join('|').toStdString();
    EXPECT_TRUE(texts()[1].startsWith(QStringLiteral("恢复失败：备份文件已损坏"))) << texts()[1].toStdString();
    EXPECT_EQ(marker(), QStringLiteral("after"));
}

TEST_P(RestoreAndExit, NoToTheExitAfterARestoreGoesOnWithThePeriodAndRightsOfTheRestoredBooks)
{
    // The backup denies this operator the payment bill and is in another period than the books now.
    db().exec("INSERT INTO FUNCTIONM (FUNCTION_ID, CONTROL_OWNER, CONTROL_NAME, PROGRAM_NAME) "
              "VALUES ('90000051', 'FrmMain', 'N51', 'TRV5000PRO')");
    db().exec("INSERT INTO SECURITY (USERID, FUNCTION_ID, CANACCESS) VALUES ('0001', '90000051', 0)");
    db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = '201503' WHERE OPTIONNAME = 'YYYYMM'");
    const QString file = backupThenChange();
    db().exec("DELETE FROM SECURITY WHERE USERID = '0001'");
    db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = '201505' WHERE OPTIONNAME = 'YYYYMM'");
    SystemInfo.YYYYMM = QStringLiteral("201505");
    main->showPeriod();
    QAction* n51 = main->findChild<QAction*>(QStringLiteral("N51"));
    ASSERT_TRUE(n51->isVisible());

    services.files->nextOpen = file;
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    ASSERT_TRUE(texts().contains(QStringLiteral("恢复完成。并退出！"))) << texts().join('|').toStdString();
    ASSERT_TRUE(texts().contains(kExitQuestion));
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(SystemInfo.YYYYMM, QStringLiteral("201503"));
    EXPECT_EQ(main->panel(7)->text(), QStringLiteral("会计期间：2015年03月"));
    EXPECT_FALSE(n51->isVisible());
    // The administrator's items stay enabled; the chart still holds "显示导航图".
    EXPECT_TRUE(main->findChild<QAction*>(QStringLiteral("N70"))->isEnabled());
    EXPECT_EQ(main->findChild<QAction*>(QStringLiteral("N185"))->isEnabled(), main->navigationChart() == nullptr);

    // Restored books without this operator: the program says so and ends without asking.
    const QString second = backups.filePath("second.kx");
    KxBackup::write(db(), second, "TRV5000PRO");
    db().exec("INSERT INTO USERS (USERID, USER_NAME, PRICEQX) VALUES ('0077', '临时', 0)");
    const QString who = SystemInfo.UserID;
    SystemInfo.UserID = QStringLiteral("0077");
    TKorvexADOSecurity::instance().UserID = QStringLiteral("0077");
    services.messages->clear();
    services.files->nextOpen = second;
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    SystemInfo.UserID = who;
    EXPECT_EQ(texts().count(kExitQuestion), 1) << texts().join('|').toStdString();
    EXPECT_TRUE(texts().last().startsWith(QStringLiteral("恢复后的帐套中没有操作员"))) << texts().join('|').toStdString();
    EXPECT_FALSE(main->isVisible());
}

TEST_P(RestoreAndExit, AWindowThatStaysOpenStopsTheRestoreBeforeAnythingChanges)
{
    const QString file = backupThenChange();
    documents::TFormDoubleTableROOT* bill = newReceipt();
    ASSERT_TRUE(bill);
    Connection* before = &db();
    services.files->nextOpen = file;
    saveAnswer = BoxAnswer::Cancel;
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    EXPECT_TRUE(texts().contains(saveQuestionOf(bill))) << texts().join('|').toStdString();
    EXPECT_FALSE(texts().contains(QStringLiteral("恢复完成。并退出！")));
    EXPECT_EQ(marker(), QStringLiteral("after"));
    // The bill stays open in front, still new, its datasets on the live connection.
    ASSERT_EQ(main->mdiArea()->activeSubWindow()->widget(), bill);
    EXPECT_TRUE(bill->isVisible());
    EXPECT_TRUE(bill->DBOperation1->NeedSaveFlag);
    EXPECT_EQ(&db(), before);
    EXPECT_EQ(bill->qryMaster->connection(), before);
    EXPECT_NO_THROW(bill->qryMaster->connection()->scalar("SELECT COUNT(*) FROM STORECGRKM"));

    // 否 at the save question: the window closes and the restore goes through.
    services.messages->clear();
    saveAnswer = BoxAnswer::No;
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    EXPECT_TRUE(texts().contains(QStringLiteral("恢复完成。并退出！"))) << texts().join('|').toStdString();
    EXPECT_EQ(marker(), QStringLiteral("before"));
    EXPECT_EQ(&db(), before);
}

TEST_P(RestoreAndExit, ExitAsksFirstThenClosesEveryWindowWithItsOwnQuestion)
{
    db().exec("UPDATE ACCINFO SET JISUANAPRICE = 1 WHERE GUID = '0001'");
    documents::TFormDoubleTableROOT* bill = newReceipt();
    ASSERT_TRUE(bill);
    const int windows = main->mdiArea()->subWindowList().size();
    // 否 to the exit, information icon and 否 as the default button: the program goes on with every
    // window as it was, the unsaved bill still open and not asked about.
    saveAnswer = BoxAnswer::No;
    exitAnswer = BoxAnswer::No;
    main->findChild<QAction*>(QStringLiteral("N29"))->trigger();
    EXPECT_EQ(texts(), (QStringList{kRecomputeQuestion, kExitQuestion}));
    for (const QString& q : {kRecomputeQuestion, kExitQuestion}) {
        const MessageRequest* r = shown(q);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->icon, BoxIcon::Information);
        EXPECT_EQ(r->defaultButton, BoxAnswer::No);
    }
    QTest::qWait(0);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->mdiArea()->subWindowList().size(), windows);
    EXPECT_TRUE(bill->isVisible());
    EXPECT_TRUE(bill->DBOperation1->NeedSaveFlag);

    // 是 to it, then 取消 at the bill's question: the program stays with the bill open.
    services.messages->clear();
    saveAnswer = BoxAnswer::Cancel;
    exitAnswer = BoxAnswer::Yes;
    main->findChild<QAction*>(QStringLiteral("N29"))->trigger();
    EXPECT_EQ(texts(), (QStringList{kRecomputeQuestion, kExitQuestion, saveQuestionOf(bill)}));
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(bill->isVisible());
    EXPECT_TRUE(bill->DBOperation1->NeedSaveFlag);
}

// An unsaved bill behind other windows: once the exit is confirmed its question comes with the bill in
// front (its window-bar button down), over the bill, and names the bill's kind and number; 取消 keeps it
// there, open and unsaved.
TEST_P(RestoreAndExit, TheExitAsksAboutAnUnsavedBillWithThatBillInFront)
{
    documents::TFormDoubleTableROOT* bill = newReceipt();
    ASSERT_TRUE(bill);
    const QString code = bill->qryMaster->value("CODE").toString().trimmed();
    ASSERT_FALSE(code.isEmpty());
    for (const char* item : {"N180", "N32"})
        main->findChild<QAction*>(QString::fromLatin1(item))->trigger();
    QApplication::processEvents();
    ASSERT_NE(main->mdiArea()->activeSubWindow()->widget(), bill);

    QWidget* front = nullptr;
    QWidget* about = nullptr;
    bool buttonDown = false;
    services.messages->onShow = [&](const MessageRequest& r) {
        if (r.buttons == BoxButtons::YesNo)
            return r.text == kExitQuestion ? BoxAnswer::Yes : BoxAnswer::No;
        if (r.buttons != BoxButtons::YesNoCancel)
            return BoxAnswer::Ok;
        QMdiSubWindow* s = main->mdiArea()->activeSubWindow();
        front = s ? s->widget() : nullptr;
        about = r.about;
        QToolButton* b = main->windowBar()->buttonOf(bill);
        buttonDown = b && b->isChecked();
        return BoxAnswer::Cancel;
    };
    main->findChild<QAction*>(QStringLiteral("N29"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(texts().count(QStringLiteral("采购入库“%1”已被修改，是否需要保存？").arg(code)), 1) << texts().join('|').toStdString();
    EXPECT_FALSE(texts().contains(kSaveQuestion));
    EXPECT_EQ(front, bill);
    EXPECT_EQ(about, bill);
    EXPECT_TRUE(buttonDown);
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(bill->isVisible());
    EXPECT_EQ(main->mdiArea()->activeSubWindow()->widget(), bill);
    EXPECT_TRUE(bill->DBOperation1->NeedSaveFlag);
}

TEST_P(RestoreAndExit, WhatAKilledBackupOrRestoreLeftGoesAtTheNextBackupAndWhatIsInUseStays)
{
    // A staging set of a restore that was killed, and one a running restore holds.
    const QString killed = QStringLiteral("kxrestore_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    m_admin->create(killed);
    const RestoreStaging running(*m_admin);
    m_admin->create(running.name());
    // Unfinished backup files: a killed backup's, and one a running backup is writing.
    const auto write = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half");
    };
    const QString dead = backups.filePath("set.kx.part-0123abcd"), busy = backups.filePath("set.kx.part-89abcdef"),
                  other = backups.filePath("notes.part-0123abcd");
    write(dead);
    write(dead + "-journal");
    write(busy);
    write(other);
    QLockFile busyLock(busy + ".lock");
    busyLock.setStaleLockTime(0);
    ASSERT_TRUE(busyLock.tryLock(0));

    services.files->nextSave = backups.filePath("new.kx");
    main->findChild<QAction*>(QStringLiteral("N37"))->trigger();
    EXPECT_TRUE(texts().contains(QStringLiteral("备份完成。"))) << texts().join('|').toStdString();
    EXPECT_FALSE(m_admin->exists(killed));
    EXPECT_TRUE(m_admin->exists(running.name()));
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(dead + "-journal"));
    EXPECT_TRUE(QFile::exists(busy));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(QDir(backups.path()).entryList({"*.lock"}, QDir::Files | QDir::Hidden), QStringList{"set.kx.part-89abcdef.lock"});
    m_admin->drop(running.name());
}

TEST_P(RestoreAndExit, ASwapTheServerRefusesSaysWhy)
{
    if (GetParam() != Engine::Postgres)
        GTEST_SKIP() << "the embedded engine's swap is a file rename in the program's own folder";
    const QString file = backupThenChange();
    // An operator whose server account may create databases but does not own the account set's.
    {
        auto admin = Connection::open(postgresServerLink());
        admin->exec("DO $$ BEGIN CREATE ROLE kxnotowner LOGIN CREATEDB; EXCEPTION WHEN OTHERS THEN NULL; END $$");
    }
    db().exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO kxnotowner");
    db().exec("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO kxnotowner");
    const LinkString owner = db().link();
    const LinkString link = LinkString::postgres(owner.host(), owner.port(), "kxnotowner", QString(), owner.database());
    dm->ConnectDatabase(link.toString());
    TKorvexADOSecurity::instance().LinkStr = link.toString();

    services.files->nextOpen = file;
    main->findChild<QAction*>(QStringLiteral("N70"))->trigger();
    ASSERT_EQ(texts().size(), 2) << texts().join('|').toStdString();
    EXPECT_TRUE(texts()[1].startsWith(QStringLiteral("恢复失败：数据库用户没有替换帐套数据库的权限"))) << texts()[1].toStdString();
    EXPECT_TRUE(texts()[1].contains("owner")) << texts()[1].toStdString();
    // The set as it was, the staging copy gone, and the program at work on the set.
    EXPECT_EQ(marker(), QStringLiteral("after"));
    dm->ConnectDatabase(owner.toString());
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM pg_database d JOIN pg_roles r ON r.oid = d.datdba "
                          "WHERE r.rolname = 'kxnotowner'")
                  .toInt(),
              0);
}

INSTANTIATE_ENGINES(RestoreAndExit);

} // namespace kx::test
