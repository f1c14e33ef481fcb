// The account set's own windows as the administrator meets them on the demo set, on both engines: logged
// in as the login leaves it, with the rights applied, each window opened from the menu and read by its
// components' names.
#include "demowindows.h"

#include "server/setupgrade.h"

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>

namespace kx::test {

namespace {

class SetForms : public ::testing::TestWithParam<Engine>, public DemoWindows {
protected:
    void SetUp() override
    {
        openDemo(GetParam());
        logInRights();
        ASSERT_NO_FATAL_FAILURE(showMain());
        services.messages->clear();
    }
    void TearDown() override
    {
        logOutRights();
        closeDemo();
    }

    Connection& db() { return dm->connection(); }
    QVariant info(const char* column) { return db().scalar(QStringLiteral("SELECT %1 FROM ACCINFO WHERE GUID = '0001'").arg(QLatin1String(column))); }

    // Runs a menu command and returns the window of that name it shows on its own.
    QWidget* openOwn(const char* action, const char* name)
    {
        main->findChild<QAction*>(QString::fromLatin1(action))->trigger();
        QTest::qWait(1);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->objectName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return w;
        ADD_FAILURE() << action << " opened no " << name << ": " << services.messages->texts().join('|').toStdString();
        return nullptr;
    }
};

} // namespace

// 帐套选项 shows the costing mode the set was created with and never lets it change, enabled or not (it
// could be changed while the set was not enabled); minutes of idle time of 0, lock at once, are shown as 0
// and stay 0 when the options are saved (the box started at 1 and saved 1).
TEST_P(SetForms, TheOptionsShowTheCostingModeFixedAndKeepNoIdleMinutes)
{
    for (const int status : {0, 1}) {
        SCOPED_TRACE(status);
        db().exec("UPDATE ACCINFO SET STATUS = ?, STOREHSFS = 1, PRINTCOUNT = 0 WHERE GUID = '0001'", {status});
        QPointer<QWidget> w = openOwn("N94", "FORMCGWSET");
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->findChild<QWidget*>("RadioGroup2")->isEnabled());
        EXPECT_FALSE(w->findChild<QWidget*>("RadioPerStore")->isEnabled());
        EXPECT_FALSE(w->findChild<QWidget*>("RadioAllStores")->isEnabled());
        auto* minutes = w->findChild<QSpinBox*>("PRINTCOUNT");
        ASSERT_TRUE(minutes);
        EXPECT_EQ(minutes->value(), 0);
        EXPECT_EQ(minutes->text(), QStringLiteral("0 分钟后锁定"));
        w->findChild<QPushButton*>("ButtonOK")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("重新启动软件后帐套参数生效")});
        services.messages->clear();
        EXPECT_TRUE(w.isNull()) << "freed when it closes";
        EXPECT_EQ(info("PRINTCOUNT").toInt(), 0);
        EXPECT_EQ(info("STOREHSFS").toInt(), 1);
    }
}

// A set made before the planned cost (计划成本价法) was a costing method lacks its row; opened by this
// build it gains it with the other upgrade steps, and the goods window offers it and names it on the goods
// costed by it.
TEST_P(SetForms, ASetFromAnEarlierBuildGainsThePlannedCostWhenOpened)
{
    db().exec("DELETE FROM INF_COSTINGTYPE WHERE INF_COSTINGTYPEID = 4");
    // The mark of the build before (the demo as shipped may have none: a set without one runs every step).
    db().exec("DELETE FROM ACCOPTIONS WHERE OPTIONNAME = 'UPGRADEMARK'");
    db().exec("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) VALUES ('UPGRADEMARK', '1:earlier')");
    ASSERT_EQ(server::storedUpgradeMark(db()), QStringLiteral("1:earlier"));
    dm->ConnectDatabase(db().link().toString());
    EXPECT_EQ(server::storedUpgradeMark(db()), server::upgradeMark());
    EXPECT_EQ(db().scalar("SELECT NAME FROM INF_COSTINGTYPE WHERE INF_COSTINGTYPEID = 4").toString(), QStringLiteral("计划成本价法"));
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM INF_COSTINGTYPE").toInt(), 4);

    main->findChild<QAction*>("N23")->trigger();
    QMdiSubWindow* s = main->mdiArea()->activeSubWindow();
    ASSERT_TRUE(s && s->widget()->objectName().compare(QLatin1String("FormGOODS"), Qt::CaseInsensitive) == 0)
        << services.messages->texts().join('|').toStdString();
    auto* costing = s->widget()->findChild<QComboBox*>("wwDBLookupCombo3");
    ASSERT_TRUE(costing);
    EXPECT_GE(costing->findText(QStringLiteral("计划成本价法")), 0);
}

INSTANTIATE_ENGINES(SetForms);

} // namespace kx::test
