/*
 * Exercises the main window once per database engine, through MainWindowFixture and
 * INSTANTIATE_ENGINES. SetUp registers a placeholder window for each administrator item, once per
 * process, and logs in operator "0002", who is not the administrator. showMain opens the main
 * window and removes the navigation chart, so each test counts only the windows it opens itself.
 * The tests drive the window through its public methods, through fake services (message boxes with
 * queued answers, an idle clock) and through AppHooks. They check the status panels, the number
 * formats, the rights on menu items, the lock screen, the closing questions, the window bar,
 * maximised frames and opening windows by name.
 */
#include "appfixture.h"

#include "app/global.h"
#include "app/apphooks.h"
#include "app/formregistry.h"
#include "app/formroot.h"
#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "app/windowbar.h"
#include "printing/defaulttemplates.h"
#include "printing/report.h"

#include <QAction>
#include <QApplication>
#include "support/guard.h"
#include <QLabel>
#include <QLineEdit>
#include <QStatusTipEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx::test {

namespace {

// A business window with two edits and a tool button, recording what its own show code saw.
class SampleForm : public TFormRoot {
public:
    // Every child is parented to the form, so the form owns it. The button's object name is the
    // one the security hook in EachWindowKeepsItsBarButton looks for and hides.
    explicit SampleForm(const QString& caption)
    {
        setWindowTitle(caption);
        auto* lay = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        button = new QToolButton(this);
        button->setObjectName("ToolButtonNEW");
        lay->addWidget(first);
        lay->addWidget(second);
        lay->addWidget(button);
    }
    QLineEdit* first;
    QLineEdit* second;
    QToolButton* button;
    // Counts formShow calls. Opening a window once must run the show code exactly once.
    int shows = 0;
    // Is true only if security already hid the button before formShow ran, which proves the order
    // in which the main window applies them.
    bool buttonHiddenAtShow = false;

protected:
    void formShow() override
    {
        ++shows;
        buttonHiddenAtShow = button->isHidden();
    }
};

class MainWindow : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The administrator items are offered only when their windows exist.
        static bool registered = false;
        if (!registered) {
            registered = true;
            FormRegistry::instance().addRegistrar([](FormRegistry& r) {
                // Names the registry already knows are skipped, so a real window registered
                // elsewhere is never replaced by the placeholder.
                for (const char* name : {"TFormUSERS", "TFormUSERSSecurity", "TFORMCGWSET", "TFORMSTART", "TformDatainto",
                                         "TFormUpgradeDB"})
                    if (!r.has(name))
                        r.add(name, [](QWidget*) { return new SampleForm("窗口"); });
            });
        }
        // The second argument is the operator name that panel 3 must show. The 2015-03-05 date and
        // period "201503" are what the period and date panels in the first test are built from.
        SetSystemInfo("0002", "张会计", "", "", "0001", "0001", "0001", "0001", "pw", QDateTime(QDate(2015, 3, 5), QTime()),
                      "0002", "201503", "测试帐套", "", "", "测试公司", "");
    }
    TFrmMain& showMain()
    {
        MainWindowFixture::showMain();
        // The navigation chart opens with the main window; these tests count their own windows.
        delete main->navigationChart();
        // Flushes deleteLater requests so that anything scheduled to go with the chart is
        // destroyed before the test starts counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return *main;
    }
    SampleForm* openSample(const QString& caption)
    {
        auto* f = new SampleForm(caption);
        // addFormWindow wraps the form in an MDI subwindow, which the tests reach as
        // parentWidget(), and gives it a button on the window bar.
        main->addFormWindow(f);
        return f;
    }
};

} // namespace

TEST_P(MainWindow, ShowFillsThePanelsAndFormatsAndDisablesAdminItemsForOthers)
{
    // The formats start empty, so the values checked after showMain prove that showing the window
    // computes them.
    EXPECT_TRUE(SystemInfo.QtyFormat.isEmpty());
    TFrmMain& m = showMain();
    // Startup must raise no message box; on failure the joined texts are printed to show what
    // appeared.
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join("|").toStdString();
    EXPECT_EQ(m.panel(3)->text(), "张会计");
    EXPECT_EQ(m.findChild<QLabel*>("Panel9")->text(), "会计期间：2015年03月");
    EXPECT_EQ(m.findChild<QLabel*>("Panel5")->text(), "业务日期：2015年03月05日");
    EXPECT_EQ(SystemInfo.QtyFormat, "##,###.00;-##,###.00;#;#");
    EXPECT_EQ(SystemInfo.PriceFormat, "##,###.0000;-##,###.0000;#;#");
    // Prints show quantities and prices in the same formats.
    EXPECT_EQ(printing::Report::globalVariables().value(printing::kQuantityFormatVar), SystemInfo.QtyFormat);
    EXPECT_EQ(printing::Report::globalVariables().value(printing::kPriceFormatVar), SystemInfo.PriceFormat);
    // Ten minutes is the idle limit that TheLockScreenOpensOnceAfterTheIdleMinutes relies on.
    EXPECT_EQ(m.lockMinutes(), 10);
    QStatusTipEvent tip("保存当前单据");
    // A status tip sent to the main window lands in panel 1, the text panel beside the hint icon.
    QApplication::sendEvent(&m, &tip);
    EXPECT_EQ(m.panel(1)->text(), "保存当前单据");
    EXPECT_TRUE(m.panel(3)->isVisible());
    // The panels in their order, by name; every icon panel shows its picture under its hint.
    const std::pair<const char*, const char*> panels[] = {{"Panel0", "提示区域："}, {"Panel1", ""}, {"Panel2", "操作员："},
                                                          {"Panel3", ""},           {"Panel6", "服务器"}, {"Panel7", ""},
                                                          {"Panel8", "登陆部门"},   {"Panel9", ""},
                                                          {"Panel4", "日期/时间："}, {"Panel5", ""}};
    // panel(i) counts in display order, not by the number in the name: index 4 is Panel6 and index
    // 8 is Panel4.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(m.panel(i)->objectName(), panels[i].first) << i;
        EXPECT_EQ(m.panel(i)->toolTip(), QString::fromUtf8(panels[i].second)) << i;
    }
    // The even indexes are icon panels: each has a 16×16 picture, a tooltip and no text. The odd
    // ones carry the text.
    for (int i : {0, 2, 4, 6, 8}) {
        SCOPED_TRACE(i);
        const QPixmap icon = m.panel(i)->pixmap();
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(16, 16));
        EXPECT_FALSE(m.panel(i)->toolTip().isEmpty());
        EXPECT_TRUE(m.panel(i)->text().isEmpty());
    }
    // For an operator other than the administrator, every administrator item stays visible but
    // disabled.
    for (const QString& name : TFrmMain::adminItems()) {
        QAction* a = m.findChild<QAction*>(name);
        ASSERT_TRUE(a) << name.toStdString();
        EXPECT_FALSE(a->isEnabled()) << name.toStdString();
        EXPECT_TRUE(a->isVisible()) << name.toStdString();
    }
}

TEST_P(MainWindow, TheAdministratorGetsDisabledItemsBackButNotHiddenOnes)
{
    // "0001" is the administrator id. The hook below stands in for the rights table by hiding N19
    // and disabling N7.
    SystemInfo.UserID = "0001";
    AppHooks::instance().applySecurity = [](QWidget* w) {
        if (auto* a = w->findChild<QAction*>("N19"))
            a->setVisible(false);
        if (auto* a = w->findChild<QAction*>("N7"))
            a->setEnabled(false);
    };
    TFrmMain& m = showMain();
    // After security has run, the administrator gets disabled items back, but items that security
    // hid stay hidden.
    EXPECT_TRUE(m.findChild<QAction*>("N7")->isEnabled());
    EXPECT_FALSE(m.findChild<QAction*>("N19")->isVisible());
}

TEST_P(MainWindow, EnterMovesTheFocusAsTabDoes)
{
    showMain();
    SampleForm* f = openSample("单据");
    // A zero wait lets the new subwindow's show events run before focus is set.
    QTest::qWait(0);
    f->first->setFocus();
    // The main window must be active, otherwise focus is never granted and the wait below times
    // out.
    QApplication::setActiveWindow(main.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->first->hasFocus(); }));
    // Return in the first edit must land focus in the second, just as Tab would.
    QTest::keyClick(f->first, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->second->hasFocus(); }));
}

TEST_P(MainWindow, TheLockScreenOpensOnceAfterTheIdleMinutes)
{
    int created = 0;
    QPointer<QWidget> screen;
    // The hook counts creations; the QPointer drops to null once a screen is deleted.
    AppHooks::instance().createLockScreen = [&] {
        ++created;
        screen = new QWidget;
        screen->setObjectName("FormSuoDing");
        return screen.data();
    };
    TFrmMain& m = showMain();
    // 9 min 59 s is 599000 ms, one second short of the 10-minute limit, so no screen opens.
    services.clock->idle = (9 * 60 + 59) * 1000;
    m.Timer2Timer();
    EXPECT_EQ(created, 0);
    // 10 min 5 s is 605000 ms, past the limit, so this tick opens the first screen.
    services.clock->idle = (10 * 60 + 5) * 1000;
    m.Timer2Timer();
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(m.isLocked());
    // Further ticks while locked must not create a second screen.
    m.Timer2Timer();
    m.Timer2Timer();
    EXPECT_EQ(created, 1);
    // Unlocked and idle again: one new screen, never two at once.
    m.unlock();
    delete screen.data();
    // The idle time is still past the limit, so the first tick after unlocking opens a new screen.
    m.Timer2Timer();
    EXPECT_EQ(created, 2);
    delete screen.data();
}

TEST_P(MainWindow, ClosingAsksForTheRecomputeFirstWhenTheAccountSetWantsIt)
{
    int recomputes = 0;
    // Stands in for the stored procedure and counts its calls. The outputs echo the first input
    // followed by 2.
    ProcFake p("STORE_Calculate_Aprice;1", [&](Connection&, const QVariantList& in) {
        ++recomputes;
        ProcResult r;
        r.outputs = {in.value(0), 2};
        return r;
    });
    // With this account-set flag on, closing first asks whether to recompute the cost.
    db().exec("UPDATE ACCINFO SET JISUANAPRICE = 1");
    TFrmMain& m = showMain();
    // Yes to the recompute question runs the procedure once. No to the exit question keeps the
    // window open, so close() returns false.
    services.messages->answers << BoxAnswer::Yes << BoxAnswer::No;
    EXPECT_FALSE(m.close());
    EXPECT_EQ(recomputes, 1);
    ASSERT_EQ(services.messages->shown.size(), 2);
    EXPECT_TRUE(services.messages->shown[0].text.startsWith("重算本期成本可能要花上几分钟到几十分钟的时间"));
    EXPECT_EQ(services.messages->shown[1].text, "确定要退出系统吗？");
    EXPECT_TRUE(m.isVisible());

    // With the flag off, only the exit question is asked and the procedure is not called again.
    db().exec("UPDATE ACCINFO SET JISUANAPRICE = 0");
    services.messages->clear();
    services.messages->answers << BoxAnswer::Yes;
    EXPECT_TRUE(m.close());
    EXPECT_EQ(services.messages->texts(), QStringList{"确定要退出系统吗？"});
    EXPECT_EQ(recomputes, 1);
}

TEST_P(MainWindow, EachWindowKeepsItsBarButton)
{
    // Hides each new form's "ToolButtonNEW", so buttonHiddenAtShow shows whether security ran
    // before the form's own show code.
    AppHooks::instance().applySecurity = [](QWidget* w) {
        if (auto* b = w->findChild<QToolButton*>("ToolButtonNEW"))
            b->hide();
    };
    TFrmMain& m = showMain();
    SampleForm* a = openSample("采购订单");
    SampleForm* b = openSample("销售订单");
    SampleForm* c = openSample("收款单");
    WindowBar* bar = m.windowBar();
    ASSERT_EQ(bar->count(), 3);
    EXPECT_TRUE(b->buttonHiddenAtShow);
    EXPECT_EQ(b->shows, 1);

    // Activating b's frame checks only b's bar button; the other two stay unchecked.
    m.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(b->parentWidget()));
    EXPECT_TRUE(bar->buttonOf(b)->isChecked());
    EXPECT_FALSE(bar->buttonOf(a)->isChecked());
    EXPECT_FALSE(bar->buttonOf(c)->isChecked());

    // Renaming a child updates both its window title and its bar button.
    m.SetMDIChildCaption(c, "收款单 - 00012");
    EXPECT_EQ(c->windowTitle(), "收款单 - 00012");
    EXPECT_EQ(bar->buttonOf(c)->text(), "收款单 - 00012");
    // A long caption is shown whole, also in the bold face of the selected button.
    m.SetMDIChildCaption(a, "商品采购订单汇总表（按供应商）");
    // setDown selects a's button, and the selected button is drawn in bold. Activating the layout
    // settles the widths before they are measured.
    bar->setDown(a);
    bar->layout()->activate();
    QToolButton* ab = bar->buttonOf(a);
    QFont bold = ab->font();
    bold.setBold(true);
    // The button must be at least the bold text's advance plus 12 pixels wide, so the long caption
    // is not clipped.
    EXPECT_GE(ab->width(), QFontMetrics(bold).horizontalAdvance(ab->text()) + 12);

    QPointer<SampleForm> gone(b);
    // Closing the frame deletes the form later, so the test waits until the QPointer is null
    // before counting buttons.
    b->parentWidget()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(bar->count(), 2);
    EXPECT_TRUE(bar->buttonOf(a));
    EXPECT_TRUE(bar->buttonOf(c));
}

// Windows worked in maximised stay maximised: switching by the bar, and when the front one closes; their
// menu-bar icon is the program's, not the toolkit's logo.
TEST_P(MainWindow, MaximisedWindowsStayMaximised)
{
    TFrmMain& m = showMain();
    SampleForm* a = openSample("采购订单");
    SampleForm* b = openSample("销售订单");
    SampleForm* c = openSample("收款单");
    // Each form's frame is its parent QMdiSubWindow.
    auto frame = [](QWidget* f) { return qobject_cast<QMdiSubWindow*>(f->parentWidget()); };
    frame(c)->showMaximized();
    EXPECT_FALSE(frame(c)->windowIcon().isNull());
    // Equal cache keys mean the maximised frame carries the application's own icon.
    EXPECT_EQ(frame(c)->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    // Switching by the bar button to b must keep b maximised.
    m.windowBar()->buttonOf(b)->click();
    EXPECT_TRUE(frame(b)->isMaximized());
    QPointer<QMdiSubWindow> gone(frame(b));
    gone->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }));
    // After the frame is deleted, pending events run so that the MDI area settles on its next
    // active window.
    QCoreApplication::processEvents();
    QMdiSubWindow* front = m.mdiArea()->activeSubWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_TRUE(front->isMaximized());
    // The next front window may be either of the two left, but it must be maximised.
    EXPECT_TRUE(front == frame(a) || front == frame(c));
}

TEST_P(MainWindow, OpenersHandTheirExactTextsToOpeningByName)
{
    TFrmMain& m = showMain();
    QStringList seen;
    // The opener replaces real window creation. It records its arguments and the BILLID parameter
    // as it stands at the moment of the call.
    m.setFormOpener([&](const QString& form, const QString& master, const QString& detail, int mode) {
        seen = {form, master, detail, QString::number(mode), Global().OpenMasterParams.value("BILLID").toString()};
    });
    m.OpenBillCGRK("00000012");
    // The bill id is bound to :BILLID, never spliced into the text, and forgotten once the window is open.
    EXPECT_EQ(seen, (QStringList{"FormStoreDouble", " select * from STORECGRKM where BILLID = :BILLID",
                                 " select * from STORECGRKD where BILLID=:BILLID ORDER BY ITEMNO", "1", "00000012"}));
    // The texts are compared exactly. This master query has two blanks before BILLID, the purchase
    // receipt's has one.
    m.OpenBillJYCKTH("7");
    EXPECT_EQ(seen[1], " select * from STOREJYCKTHM where  BILLID = :BILLID");
    EXPECT_EQ(seen[2], " select * from STOREJYCKTHD where BILLID=:BILLID ORDER BY ITEMNO");
    // An id with quotes reaches the bound parameter unchanged while the query text stays the same.
    m.OpenBillXSCK("1' or '1'='1");
    EXPECT_EQ(seen[1], " select * from STOREXSCKM where  BILLID = :BILLID");
    EXPECT_EQ(seen[4], "1' or '1'='1");
    EXPECT_TRUE(Global().OpenMasterParams.isEmpty());
}

TEST_P(MainWindow, WindowsOpenByNameIgnoringCaseAndUnknownNamesGetAMessage)
{
    QStringList masters;
    FormRegistry::instance().addRegistrar([&](FormRegistry& r) {
        // The factory records the pending master query as it stands while the window is being
        // built.
        r.add("TFormAREA", [&](QWidget*) {
            masters << TFrmMain::pendingMasterSQL();
            return new SampleForm("区域资料");
        });
    });
    TFrmMain& m = showMain();
    // "formAREA" finds the window registered as "TFormAREA", so the lookup ignores case and the
    // leading T.
    m.openFormByName("formAREA");
    m.openFormByName("FORMAREA", "select 1", "select 2", 1);
    // With no master query given, the pending query is "1=1". With one given, it is that text.
    EXPECT_EQ(masters, (QStringList{"1=1", "select 1"}));
    // Once the window is open, the pending query goes back to the "1=1" default.
    EXPECT_EQ(TFrmMain::pendingMasterSQL(), "1=1");
    EXPECT_EQ(m.windowBar()->count(), 2);

    EXPECT_FALSE(guarded([&] { m.openFormByName("FormNOSUCH"); }));
    // An unknown name raises exactly one message, which names the window.
    EXPECT_EQ(services.messages->texts(), QStringList{"窗口“FormNOSUCH”尚未注册，无法打开。"});
    main.reset();
    EXPECT_FALSE(FormRegistry::instance().has("FormAREA"));
}

// Runs every test in this fixture once for each engine that the macro instantiates.
INSTANTIATE_ENGINES(MainWindow);

} // namespace kx::test
