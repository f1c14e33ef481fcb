/*
 * Tests how per-operator rights hide or disable parts of a window. applyDenials walks a window and
 * acts on the components whose object name is in the denied list, according to the ControlVisible
 * and ControlEnabled flags. TKorvexADOSecurity::ApplySecurity reads the logged-in user's rows from
 * the FunctionM and Security tables and applies the denials for this edition and window.
 * RightsWindow builds one window holding each kind of component, plus a child dialog, so each test
 * can check exactly which parts changed.
 */
#include "common/accountset.h"
#include "common/fakes.h"
#include "security/security.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QToolButton>

namespace kx::test {
namespace {

// A window with one component of each kind the rights walk knows.
struct RightsWindow {
    QMainWindow w;
    // All of these objects are owned by w through Qt parent links. The fixture keeps the pointers
    // only to inspect state.
    QMenu* n90;
    QAction* n7;
    QAction* actionNew;
    QToolButton* toolButtonNew;
    QLineEdit* edit;
    // A plain QObject with a denied name checks that the walk copes with non-widget objects.
    QObject* plain;
    // A separate Qt::Dialog whose child has the same object name as edit. It shows that denials
    // stop at the window they are applied to.
    QWidget* dialog;
    QLineEdit* dialogEdit;

    RightsWindow()
    {
        w.setObjectName(QStringLiteral("FormTEST"));
        QMenu* file = w.menuBar()->addMenu(QStringLiteral("文件"));
        file->setObjectName(QStringLiteral("N1"));
        n7 = file->addAction(QStringLiteral("打开"));
        n7->setObjectName(QStringLiteral("N7"));
        // For a submenu, its menuAction is what gets hidden.
        n90 = new QMenu(QStringLiteral("报表"), &w);
        n90->setObjectName(QStringLiteral("N90"));
        w.menuBar()->addMenu(n90);
        actionNew = new QAction(QStringLiteral("新增"), &w);
        actionNew->setObjectName(QStringLiteral("ActionNew"));
        auto* central = new QWidget(&w);
        w.setCentralWidget(central);
        toolButtonNew = new QToolButton(central);
        toolButtonNew->setObjectName(QStringLiteral("ToolButtonNEW"));
        // The button's default action is actionNew, so hiding or disabling the action acts on the
        // button too.
        toolButtonNew->setDefaultAction(actionNew);
        edit = new QLineEdit(central);
        edit->setObjectName(QStringLiteral("wwDBEdit1"));
        plain = new QObject(&w);
        plain->setObjectName(QStringLiteral("ADOQuery1"));
        dialog = new QWidget(&w, Qt::Dialog);
        dialog->setObjectName(QStringLiteral("SomeDialog"));
        dialogEdit = new QLineEdit(dialog);
        dialogEdit->setObjectName(QStringLiteral("wwDBEdit1"));
        // The window is shown because isVisible is false for every child of an unshown window,
        // which would make the visibility checks meaningless.
        w.show();
    }
};

TEST(ApplyDenials, HidesEachKindByExactName)
{
    RightsWindow f;
    // "n1" differs from "N1" only in case, so it checks that matching by name is case-sensitive.
    applyDenials(&f.w, {QStringLiteral("N7"), QStringLiteral("N90"), QStringLiteral("ActionNew"),
                        QStringLiteral("wwDBEdit1"), QStringLiteral("ADOQuery1"), QStringLiteral("n1")},
                 ControlVisible);
    EXPECT_FALSE(f.n7->isVisible());
    EXPECT_FALSE(f.n90->menuAction()->isVisible());
    EXPECT_FALSE(f.actionNew->isVisible());
    EXPECT_FALSE(f.toolButtonNew->isVisible());   // follows its action
    EXPECT_FALSE(f.edit->isVisible());
    // another window's component of the same name, and a name differing in case, are untouched
    EXPECT_FALSE(f.dialogEdit->isHidden());
    EXPECT_TRUE(f.w.findChild<QMenu*>(QStringLiteral("N1"))->menuAction()->isVisible());
}

TEST(ApplyDenials, BothOptionsHideAndDisable)
{
    RightsWindow f;
    // The two options combine as a bitmask: each named component is both hidden and disabled.
    applyDenials(&f.w, {QStringLiteral("N7"), QStringLiteral("ToolButtonNEW")}, ControlVisible | ControlEnabled);
    EXPECT_FALSE(f.n7->isVisible());
    EXPECT_FALSE(f.n7->isEnabled());
    EXPECT_FALSE(f.toolButtonNew->isVisible());
    EXPECT_FALSE(f.toolButtonNew->isEnabled());
    // The command behind the denied button goes too: its shortcut must not run it.
    EXPECT_FALSE(f.actionNew->isVisible());
    EXPECT_FALSE(f.actionNew->isEnabled());
}

class Rights : public AccountSetTest {
protected:
    ServiceDoubles services;
    TKorvexADOSecurity sec;

    // Adds operator 0002 with an empty password and four rights rows. Row 1 denies a component of
    // this edition and window, row 2 allows one, row 3 denies one under another edition, and row 4
    // denies one in another window. Only row 1 may take effect.
    void SetUp() override
    {
        AccountSetTest::SetUp();
        sec.LinkStr = scratch().link().toString();
        // The security object reaches the database through this callable, which returns the
        // fixture's connection.
        sec.DatabaseConnection = [this] { return &db(); };
        db().exec(QStringLiteral("INSERT INTO Users (USERID, USER_NAME, PRICEQX, PSWORD) VALUES ('0002', '张三', 0, '')"));
        const QStringList rows[] = {
            {QStringLiteral("90000001"), QStringLiteral("FormTEST"), QStringLiteral("ActionNew"), QStringLiteral("TRV5000PRO"), QStringLiteral("0")},
            {QStringLiteral("90000002"), QStringLiteral("FormTEST"), QStringLiteral("N7"), QStringLiteral("TRV5000PRO"), QStringLiteral("1")},
            {QStringLiteral("90000003"), QStringLiteral("FormTEST"), QStringLiteral("N90"), QStringLiteral("TRV5000"), QStringLiteral("0")},
            {QStringLiteral("90000004"), QStringLiteral("FormOTHER"), QStringLiteral("wwDBEdit1"), QStringLiteral("TRV5000PRO"), QStringLiteral("0")},
        };
        for (const QStringList& r : rows) {
            db().exec(QStringLiteral("INSERT INTO FunctionM (FUNCTION_ID, CONTROL_OWNER, CONTROL_NAME, PROGRAM_NAME) "
                                     "VALUES (?, ?, ?, ?)"),
                      {r[0], r[1], r[2], r[3]});
            // Parameters bind in order: function id from column 0, and CanAccess from column 4 as
            // an integer.
            db().exec(QStringLiteral("INSERT INTO Security (USERID, FUNCTION_ID, CANACCESS) VALUES ('0002', ?, ?)"),
                      {r[0], r[4].toInt()});
        }
    }
};

TEST_P(Rights, DeniesOnlyThisEditionsRowsWithCanAccessZero)
{
    RightsWindow f;
    // With no UserID set, ApplySecurity leaves the window alone.
    sec.ApplySecurity(&f.w);   // before login: nothing happens
    EXPECT_TRUE(f.actionNew->isVisible());

    sec.UserID = QStringLiteral("0002");
    sec.ApplySecurity(&f.w);
    EXPECT_FALSE(f.actionNew->isVisible());
    EXPECT_FALSE(f.toolButtonNew->isVisible());
    EXPECT_TRUE(f.n7->isVisible());                   // CanAccess 1
    EXPECT_TRUE(f.n90->menuAction()->isVisible());    // another edition's row
    EXPECT_FALSE(f.edit->isHidden());                 // another window's row

    // A fresh window for operator 0001 must get none of 0002's denials.
    RightsWindow admin;
    sec.UserID = QStringLiteral("0001");
    sec.ApplySecurity(&admin.w);
    EXPECT_TRUE(admin.actionNew->isVisible());
}

TEST_P(Rights, UnreadableRightsDenyTheWholeWindow)
{
    RightsWindow f;
    sec.UserID = QStringLiteral("0002");
    // The link points to a file that cannot exist, so the rights cannot be read. ApplySecurity
    // then throws a fixed message and disables the whole window instead of leaving it usable with
    // nothing denied.
    sec.LinkStr = LinkString::sqlite(QStringLiteral("/nonexistent/kx"), QStringLiteral("nothere")).toString();
    try {
        sec.ApplySecurity(&f.w);
        FAIL() << "no error raised";
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("There are some error, pls contact Korvex！"));
    }
    EXPECT_FALSE(f.w.isEnabled());
}

// The component's own session ends under it (a server restart): the rights are read on a new session,
// for a window being shown and for the main menu's commands alike, as if nothing had happened.
TEST_P(Rights, RightsAreReadAgainOnANewSessionAfterTheServerEndedTheOld)
{
    // On Postgres this ends every other session on this database, sec's own included. It then
    // polls up to 200 times at 10 ms, about 2 s, until none is left. On SQLite there are no
    // sessions to end.
    const auto serverEndsOtherSessions = [this] {
        if (GetParam() != Engine::Postgres)
            return;
        const QString others = "FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid()";
        db().exec("SELECT pg_terminate_backend(pid) " + others);
        for (int i = 0; i < 200 && db().scalar("SELECT COUNT(*) " + others).toInt() > 0; ++i)
            QThread::msleep(10);
    };
    sec.UserID = QStringLiteral("0002");
    RightsWindow before;
    sec.ApplySecurity(&before.w);
    ASSERT_FALSE(before.actionNew->isVisible());

    serverEndsOtherSessions();
    // deniedMainMenu and ApplySecurity must each read the rights again on a new session. No
    // message may reach the user, and the denials must come out the same as before.
    EXPECT_NO_THROW(sec.deniedMainMenu());
    serverEndsOtherSessions();
    RightsWindow after;
    EXPECT_NO_THROW(sec.ApplySecurity(&after.w));
    EXPECT_FALSE(after.actionNew->isVisible());
    EXPECT_TRUE(after.n7->isVisible());
    EXPECT_TRUE(after.w.isEnabled());
    EXPECT_TRUE(services.messages->shown.isEmpty());
}

TEST_P(Rights, ChangePasswordNeedsALoggedInOperator)
{
    // With no UserID set, ChangePassword shows this one message and nothing else.
    sec.ChangePassword();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先给控件设置正确的属性")});
}

INSTANTIATE_ENGINES(Rights);

} // namespace
} // namespace kx::test
