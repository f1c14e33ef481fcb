/*
 * Tests the start-up sequence run by Startup::run, with the login step replaced through the
 * AppHooks singleton so each test decides what the login returns. SetUp and TearDown reset both
 * the hooks and the global SystemInfo record, because run fills SystemInfo and a hook left from
 * one test would otherwise drive the next. Each test checks the steps recorded in Startup::trace,
 * what was filled or created, and how the stock alarm, leftover staging sets and a broken link are
 * handled. The whole suite runs once per database engine through INSTANTIATE_ENGINES.
 */
#include "appfixture.h"

#include "app/apphooks.h"
#include "app/frmmain.h"
#include "app/routines.h"
#include "app/startup.h"
#include "app/systeminfo.h"
#include "data/serveradmin.h"
#include "printing/defaulttemplates.h"
#include "printing/report.h"
#include "support/gbk.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <QWidget>

namespace kx::test {

namespace {

class StartupTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Cleared before each test so a login or stock-alarm hook installed by an earlier test
        // cannot take part in this one.
        AppHooks::instance() = AppHooks();
        SystemInfo = TSystemInfo();
    }
    void TearDown() override
    {
        // Reset before the fixture's own teardown so no hook still captures a fixture that is
        // being torn down.
        AppHooks::instance() = AppHooks();
        AppFixture::TearDown();
    }
    void loginAs(const QString& user)
    {
        // The hook captures this and reads the scratch link only when run calls it, so start-up
        // connects to the fixture's database. The system date 2015-03-05 is what yields the YYYYMM
        // value "201503" checked later.
        AppHooks::instance().login = [this, user](LoginResult& r) {
            r.linkStr = scratch().link().toString();
            r.userId = user;
            r.userName = "操作员" + user;
            r.password = "secret";
            r.fullName = "测试帐套";
            r.sysDate = QDateTime(QDate(2015, 3, 5), QTime());
            return true;
        };
    }
};

} // namespace

TEST_P(StartupTest, ACancelledLoginEndsBeforeAnyConnectionOrWindow)
{
    // Returning false stands for a cancelled login: the trace ends at "Login" and the data module
    // never connects.
    AppHooks::instance().login = [](LoginResult&) { return false; };
    Startup s;
    EXPECT_FALSE(s.run());
    EXPECT_EQ(s.trace(), (QStringList{"DMSystem", "DmData", "Login"}));
    EXPECT_FALSE(s.dmData()->isConnected());
    EXPECT_EQ(s.mainWindow(), nullptr);
    EXPECT_EQ(TFrmMain::instance(), nullptr);
}

TEST_P(StartupTest, RunsTheStepsInOrderAndFillsTheSystemRecord)
{
    loginAs("0003");
    // With the alarm condition cleared, the StockAlarm step still appears in the trace but opens
    // no window, so stockAlarm() stays null.
    db().exec("UPDATE GOODS SET DOWNQTY = 0");  // no goods outside its limits
    Startup s;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.trace(), (QStringList{"DMSystem", "DmData", "Login", "ConnectDatabase", "ReadSettings",
                                      "SetSystemInfo", "FrmMain", "StockAlarm"}));
    const TSystemInfo& i = SystemInfo;
    EXPECT_EQ(i.UserID, "0003");
    EXPECT_EQ(i.OperatorID, "0003");
    EXPECT_EQ(i.UserName, "操作员0003");
    // All four reserved fields are expected to hold "0001" whichever user logs in.
    EXPECT_EQ(QStringList({i.Reserved1, i.Reserved2, i.Reserved3, i.Reserved4}), QStringList(4, "0001"));
    EXPECT_EQ(i.Password, "secret");
    EXPECT_EQ(i.SysDate.date(), QDate(2015, 3, 5));
    EXPECT_EQ(i.YYYYMM, "201503");
    EXPECT_EQ(i.FullName, "测试帐套");
    EXPECT_EQ(i.DanWeiName, "测试公司");
    EXPECT_EQ(printing::Report::globalVariables().value(printing::kCompanyNameVar), "测试公司");
    EXPECT_TRUE(i.QtyFormat.isEmpty());
    EXPECT_TRUE(i.PriceFormat.isEmpty());
    ASSERT_TRUE(s.mainWindow());
    // run builds the main window but leaves it hidden.
    EXPECT_FALSE(s.mainWindow()->isVisible());
    EXPECT_EQ(s.stockAlarm(), nullptr);
    EXPECT_EQ(s.dmData()->GetStoreName("S1"), "一号仓");

    // From the login on, the error log names the operator.
    QTemporaryDir dir;
    // The log path is set only around the single write and then cleared, so later tests do not
    // write to the temporary file.
    SetErrorLogPath(dir.filePath("errorlog.txt"));
    WriteErrorLog("失败");
    SetErrorLogPath(QString());
    QFile log(dir.filePath("errorlog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log is GBK-encoded, and the operator line and the message are separated by a bare
    // carriage return.
    EXPECT_TRUE(gbk::decode(log.readAll()).contains("登录用户：操作员0003\r错误信息:失败"));
}

TEST_P(StartupTest, AStagingSetThatAKilledRestoreLeftGoesAtStart)
{
    loginAs("0001");
    const ServerAdmin admin(scratch().serverLink());
    // The random 12-character suffix keeps parallel runs on one server from sharing a name, and
    // the prefix is what marks it as a restore's staging set.
    const QString killed = QStringLiteral("kxrestore_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    admin.create(killed);
    Startup s;
    ASSERT_TRUE(s.run());
    // Another program starting on the same server at the same moment may have found the leftover first:
    // this start then leaves it to that program, whose drop may still be under way.
    QDeadlineTimer peer(10000);
    // Polls every 50 ms for up to 10 seconds, leaving time for the other program's drop to finish.
    while (admin.exists(killed) && !peer.hasExpired())
        QThread::msleep(50);
    EXPECT_FALSE(admin.exists(killed));
}

TEST_P(StartupTest, AGoodsOutsideItsLimitsOpensTheAlarmBeforeTheMainWindow)
{
    loginAs("0001");
    bool mainVisibleAtAlarm = true;
    // Records whether the main window was already visible when the alarm was built, and returns a
    // shown widget whose "rows" property holds how many rows the alarm received.
    AppHooks::instance().createStockAlarm = [&](const RowSet& rows) {
        mainVisibleAtAlarm = TFrmMain::instance() && TFrmMain::instance()->isVisible();
        auto* w = new QWidget;
        w->setObjectName("DLGFormSTORELEDGER_BJ");
        w->setProperty("rows", rows.size());
        w->show();
        return w;
    };
    Startup s;
    ASSERT_TRUE(s.run());
    ASSERT_TRUE(s.stockAlarm());
    EXPECT_TRUE(s.stockAlarm()->isVisible());
    // With the fixture's data as it is, exactly one goods row falls outside its limits.
    EXPECT_EQ(s.stockAlarm()->property("rows").toInt(), 1);
    EXPECT_FALSE(mainVisibleAtAlarm);
}

TEST_P(StartupTest, AFailingStockAlarmIsReportedAndStartUpGoesOn)
{
    loginAs("0001");
    // ProcFake stands in for the STORELEDGER_BJ procedure while p is in scope; throwing DbError
    // makes the alarm query fail.
    ProcFake p("STORELEDGER_BJ", [](Connection& c, const QVariantList&) -> ProcResult {
        throw DbError("库存报警查询失败", c.engine());
    });
    Startup s;
    ASSERT_TRUE(s.run());
    EXPECT_TRUE(s.mainWindow());
    EXPECT_EQ(s.stockAlarm(), nullptr);
    // The failure shows one error box carrying the database message, and start-up still finishes
    // and returns true.
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_TRUE(services.messages->texts().value(0).contains("库存报警查询失败"));
}

TEST_P(StartupTest, ABrokenLinkRaisesFromTheSecondAttempt)
{
    AppHooks::instance().login = [](LoginResult& r) {
        // A provider that cannot be opened makes run throw KxError instead of returning false, and
        // no main window is left behind.
        r.linkStr = "Provider=NOSUCH;Initial Catalog=x";
        r.userId = "0001";
        return true;
    };
    Startup s;
    EXPECT_THROW(s.run(), KxError);
    EXPECT_EQ(s.mainWindow(), nullptr);
}

INSTANTIATE_ENGINES(StartupTest);

} // namespace kx::test
