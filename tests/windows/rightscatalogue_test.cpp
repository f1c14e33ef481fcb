// Every control that carries a right, on every window registered by name, has a function code; and every
// main-menu item has one. Runs over whatever is registered, so a new window without its catalogue entry
// fails here.
#include "demowindows.h"

#include "app/columnlayoutwindows.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "app/menucommands.h"
#include "app/systeminfo.h"
#include "basicdata/install.h"
#include "data/accountset.h"
#include "data/dataset.h"
#include "data/kxbackup.h"
#include "data/serveradmin.h"
#include "documents/install.h"
#include "reports/install.h"
#include "security/functioncodes.h"
#include "security/security.h"
#include "server/server.h"
#include "support/guard.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUuid>

namespace kx::test {

namespace {

// Gives the caption that the failure report shows for a control. A tool button with a default
// action reports that action's text, then a plain button's text, then an action's text, and
// anything else gives an empty string.
QString captionOf(QObject* o)
{
    // This test must come before the QAbstractButton one, because a QToolButton is also a
    // QAbstractButton. A tool button without a default action falls through and reports its own
    // text.
    if (auto* t = qobject_cast<QToolButton*>(o); t && t->defaultAction())
        return t->defaultAction()->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    return {};
}

// Runs on the embedded engine only, with no login. Each test builds its own TFrmMain.
class RightsCatalogue : public ::testing::Test, public DemoWindows {
protected:
    void SetUp() override { openDemo(Engine::Sqlite); }
    void TearDown() override { closeDemo(); }
};

} // namespace

TEST_F(RightsCatalogue, EveryMenuItemHasACode)
{
    main = std::make_unique<TFrmMain>();
    // Checks both the command table and the menus actually built, so an item missing a code in
    // either one fails and is reported by its name.
    for (const MenuCommand& c : menuCommands())
        EXPECT_TRUE(hasFunctionCode(QStringLiteral("FrmMain"), QLatin1String(c.item))) << c.item;
    // findChildren searches recursively, so submenus count too, and each menu's own name needs a
    // code. Separators are skipped, and so are actions that open a submenu, since that submenu is
    // checked as a menu itself.
    for (QMenu* m : main->menuBar()->findChildren<QMenu*>()) {
        EXPECT_TRUE(hasFunctionCode(QStringLiteral("FrmMain"), m->objectName())) << m->objectName().toStdString();
        for (QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu())
                EXPECT_TRUE(hasFunctionCode(QStringLiteral("FrmMain"), a->objectName())) << a->objectName().toStdString();
    }
}

TEST_F(RightsCatalogue, NoRightCarryingControlOfARegisteredWindowLacksACode)
{
    // Answers every box at once so that no window blocks while it is created: 确定 to notices, 取消 to
    // OK/Cancel boxes, and 否 to any other box.
    services.messages->onShow = [](const MessageRequest& r) {
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : r.buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel : BoxAnswer::No;
    };
    main = std::make_unique<TFrmMain>();
    FormRegistry::instance().registerAll();
    QStringList names = FormRegistry::instance().classNames();
    // Sorting keeps the order of the missing list stable from run to run.
    names.sort(Qt::CaseInsensitive);
    // Fails if the registry is empty or barely filled, since a near-empty registry would let the
    // check pass with nothing tested.
    ASSERT_GT(names.size(), 20);
    QStringList missing;
    for (const QString& name : names) {
        guarded([&] {
            std::unique_ptr<QWidget> w(FormRegistry::instance().create(name));
            // A name whose create gives null is skipped, not reported.
            if (!w)
                return;
            for (DataSet* ds : w->findChildren<DataSet*>())
                if (!ds->connection())
                    ds->setConnection(&dm->connection());
            // A control counts as missing when it has no object name or has no code under the
            // window's object name. Each entry lists the window, the control, its caption and the
            // kind of right read from that caption.
            for (QObject* o : rightCarryingControls(w.get()))
                if (o->objectName().isEmpty() || !hasFunctionCode(w->objectName(), o->objectName()))
                    missing << QStringLiteral("%1 %2 %3 %4").arg(w->objectName(), o->objectName(), captionOf(o),
                                                                 rightKindOfCaption(captionOf(o)));
        });
    }
    // All gaps are collected first and then reported together in one failure, one per line.
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace kx::test
