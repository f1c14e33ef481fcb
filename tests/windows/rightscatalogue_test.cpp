// Every control that carries a right, on every window registered by name, has a function code; and every
// main-menu item has one. Runs over whatever is registered, so a new window without its catalogue entry
// fails here.
#include "common/fakes.h"
#include "common/testdb.h"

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

QString captionOf(QObject* o)
{
    if (auto* t = qobject_cast<QToolButton*>(o); t && t->defaultAction())
        return t->defaultAction()->text();
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return b->text();
    if (auto* a = qobject_cast<QAction*>(o))
        return a->text();
    return {};
}

class RightsCatalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        server::registerServerProcedures();
        static bool installed = false;
        if (!installed) {
            installed = true;
            TKorvexADOSecurity::install();
            basicdata::install();
            documents::install();
            reports::install();
            installColumnLayoutWindows();
        }
        ASSERT_TRUE(m_dir.isValid());
        m_admin = std::make_unique<ServerAdmin>(LinkString::sqlite(m_dir.filePath("data"), QStringLiteral("master")));
        const QString demo = QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral("../KxErp3000/DATA/TRV5000PRODEMO.kx"));
        const LinkString link = KxBackup::restore(*m_admin, QStringLiteral("kxrights"), demo, defaultCreationScriptPath());
        dm = std::make_unique<TDmData>();
        dm->useConnection(Connection::open(link));
        SetSystemInfo("0001", "系统管理员", "", "", "0001", "0001", "0001", "0001", "", QDateTime(QDate::currentDate(), QTime()),
                      "0001", dm->connection().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString(),
                      "演示帐套", "", "", "演示公司", "");
    }
    void TearDown() override
    {
        main.reset();
        dm.reset();
    }
    QTemporaryDir m_dir;
    std::unique_ptr<ServerAdmin> m_admin;
    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
};

} // namespace

TEST_F(RightsCatalogue, EveryMenuItemHasACode)
{
    main = std::make_unique<TFrmMain>();
    for (const MenuCommand& c : menuCommands())
        EXPECT_TRUE(hasFunctionCode(QStringLiteral("FrmMain"), QLatin1String(c.item))) << c.item;
    for (QMenu* m : main->menuBar()->findChildren<QMenu*>()) {
        EXPECT_TRUE(hasFunctionCode(QStringLiteral("FrmMain"), m->objectName())) << m->objectName().toStdString();
        for (QAction* a : m->actions())
            if (!a->isSeparator() && !a->menu())
                EXPECT_TRUE(hasFunctionCode(QStringLiteral("FrmMain"), a->objectName())) << a->objectName().toStdString();
    }
}

TEST_F(RightsCatalogue, NoRightCarryingControlOfARegisteredWindowLacksACode)
{
    services.messages->onShow = [](const MessageRequest& r) {
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : r.buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel : BoxAnswer::No;
    };
    main = std::make_unique<TFrmMain>();
    FormRegistry::instance().registerAll();
    QStringList names = FormRegistry::instance().classNames();
    names.sort(Qt::CaseInsensitive);
    ASSERT_GT(names.size(), 20);
    QStringList missing;
    for (const QString& name : names) {
        guarded([&] {
            std::unique_ptr<QWidget> w(FormRegistry::instance().create(name));
            if (!w)
                return;
            for (DataSet* ds : w->findChildren<DataSet*>())
                if (!ds->connection())
                    ds->setConnection(&dm->connection());
            for (QObject* o : rightCarryingControls(w.get()))
                if (o->objectName().isEmpty() || !hasFunctionCode(w->objectName(), o->objectName()))
                    missing << QStringLiteral("%1 %2 %3 %4").arg(w->objectName(), o->objectName(), captionOf(o),
                                                                 rightKindOfCaption(captionOf(o)));
        });
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
}

} // namespace kx::test
