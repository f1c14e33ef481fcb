#pragma once
// The shipped demo account set restored into a scratch database of the engine asked for, every window
// registered by name, and the administrator logged in: the ground both window-wide tests stand on.
#include "common/fakes.h"
#include "common/testdb.h"

#include "app/columnlayoutwindows.h"
#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "basicdata/install.h"
#include "data/accountset.h"
#include "data/kxbackup.h"
#include "data/serveradmin.h"
#include "documents/install.h"
#include "reports/install.h"
#include "security/security.h"
#include "server/server.h"
#include "data/demobackup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kx::test {

class DemoWindows {
protected:
    // On PostgreSQL the set goes to the test server, or to the server of server when one is given.
    void openDemo(Engine engine, const std::optional<LinkString>& server = std::nullopt)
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
        m_admin = std::make_unique<ServerAdmin>(engine == Engine::Postgres
                                                    ? (server ? *server : postgresServerLink())
                                                    : LinkString::sqlite(m_dir.filePath("data"), QStringLiteral("master")));
        m_code = QStringLiteral("kxdemo_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString demo = shippedDemoBackupPath();
        const LinkString link = KxBackup::restore(*m_admin, m_code, demo, defaultCreationScriptPath());
        dm = std::make_unique<TDmData>();
        dm->useConnection(Connection::open(link));
        SetSystemInfo("0001", "系统管理员", "", "", "0001", "0001", "0001", "0001", "", QDateTime(QDate::currentDate(), QTime()),
                      "0001", dm->connection().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString(),
                      "演示帐套", "", "", "演示公司", "");
    }

    // Builds and shows the main window and waits until it is on screen.
    void showMain()
    {
        main = std::make_unique<TFrmMain>();
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    }

    // Logged in as the login wizard leaves it: the rights component reads the operator's rights on its
    // own session of the set, and the windows opened apply them.
    void logInRights()
    {
        TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
        sec.UserID = QStringLiteral("0001");
        sec.ProgName = QStringLiteral("TRV5000PRO");
        sec.LinkStr = dm->connection().link().toString();
        sec.SecurityOptions = ControlVisible;
    }
    void logOutRights()
    {
        TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
        sec.UserID.clear();
        sec.LinkStr.clear();
        sec.resetOwnConnection();
    }

    void closeDemo()
    {
        main.reset();
        dm.reset();
        try {
            if (m_admin && !m_code.isEmpty())
                m_admin->drop(m_code);
        } catch (...) {
            // A scratch database left on the test server goes with the server; the test's own result stands.
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ServerAdmin> m_admin;
    QString m_code;
    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
};

// The demo account set on each engine with the main window shown and no message counted yet: the
// operator's road through the menu.
class DemoMenuTest : public ::testing::TestWithParam<Engine>, public DemoWindows {
protected:
    void SetUp() override
    {
        openDemo(GetParam());
        ASSERT_NO_FATAL_FAILURE(showMain());
        services.messages->clear();
    }
    void TearDown() override { closeDemo(); }

    Connection& db() { return dm->connection(); }

    // Runs a menu command of the main window and returns the window it opened, in the main window's window
    // area or on its own (nullptr when neither the active one there nor a visible window beside the main
    // window is a W).
    template <typename W>
    W* menu(const char* action)
    {
        QAction* a = main->findChild<QAction*>(QString::fromLatin1(action));
        EXPECT_TRUE(a) << action;
        if (!a)
            return nullptr;
        a->trigger();
        QMdiSubWindow* s = main->mdiArea()->activeSubWindow();
        if (W* w = s ? qobject_cast<W*>(s->widget()) : nullptr)
            return w;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* w = qobject_cast<W*>(t); w && t != main.get() && w->isVisible())
                return w;
        return nullptr;
    }
};

} // namespace kx::test
