// A bill window opened from the menu while the account set's sessions are not what they were: the
// PostgreSQL server restarted under the logged-in main window, or the operator's rights cannot be read.
// The window opens (after connecting again) or is refused in the program's words; a window whose rights
// cannot be read is never shown; the main window keeps its menu, window bar and work area whole.
#include "demowindows.h"

#include "app/windowbar.h"
#include "documents/formdoubletableroot.h"

#include <QApplication>
#include <QMenuBar>
#include <QProcess>
#include <QToolButton>

namespace kx::test {

namespace {

const QString kRightsError = QStringLiteral("There are some error, pls contact Korvex！");

// A PostgreSQL server of the test's own, restarted without disturbing the server the other tests share.
class OwnServer {
public:
    OwnServer()
    {
        // The server runs as its own user, who must reach its folder.
        QFile::setPermissions(m_parent.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther);
        const QString hostPort = run("start");
        const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
        if (colon > 0)
            m_link = LinkString::postgres(hostPort.left(colon), hostPort.mid(colon + 1).toInt(), QStringLiteral("postgres"),
                                          QString(), QStringLiteral("postgres"));
    }
    ~OwnServer() { run("stop"); }
    bool started() const { return m_link.has_value(); }
    const LinkString& link() const { return *m_link; }
    // Stops the server, which ends every session on it, and starts it again on the same port.
    void restart() { run("restart"); }
    // Stops the server for good: nothing answers on its port any more.
    void stop() { run("stop"); }

private:
    QString run(const char* command)
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral(KX_PG_SCRIPT), QLatin1String(command), m_parent.filePath("pg")});
        const bool done = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        EXPECT_TRUE(done) << command << ": " << p.readAllStandardError().toStdString();
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir m_parent;
    std::optional<LinkString> m_link;
};

// The demo set on each engine, the administrator logged in with the rights component reading his rights
// on its own session, and the main window shown.
class OpeningAgain : public ::testing::TestWithParam<Engine>, public DemoWindows {
protected:
    void start(const std::optional<LinkString>& server = std::nullopt)
    {
        openDemo(GetParam(), server);
        logInRights();
        // An error box waits for the operator, and the program's queued work goes on meanwhile.
        services.messages->onShow = [](const MessageRequest&) {
            QCoreApplication::processEvents();
            return BoxAnswer::Ok;
        };
        ASSERT_NO_FATAL_FAILURE(showMain());
        m_menus = visibleMenus();
    }
    void TearDown() override
    {
        logOutRights();
        closeDemo();
    }

    // 销售出库 from the menu, as the operator runs it: the delivery window it brought to the front, or null.
    documents::TFormDoubleTableROOT* openDelivery()
    {
        services.messages->clear();
        main->findChild<QAction*>(QStringLiteral("N27"))->trigger();
        QCoreApplication::processEvents();
        QMdiSubWindow* s = main->mdiArea()->activeSubWindow();
        auto* w = s ? qobject_cast<documents::TFormDoubleTableROOT*>(s->widget()) : nullptr;
        return w && w->objectName().compare(QLatin1String("FormXSCKBILL"), Qt::CaseInsensitive) == 0 ? w : nullptr;
    }
    void close(documents::TFormDoubleTableROOT* w)
    {
        w->findChild<QAction*>(QStringLiteral("ActionClose"))->trigger();
        QCoreApplication::processEvents();
    }
    QStringList visibleMenus() const
    {
        QStringList out;
        for (QAction* a : main->menuBar()->actions())
            if (a->isVisible())
                out << a->text();
        return out;
    }
    // The main window as the operator sees it: its menu and window bar in place, its work area covered
    // neither by a frame of its own nor by one floating above it, every frame shown inside the work area.
    void expectMainWhole()
    {
        EXPECT_TRUE(main->isEnabled());
        EXPECT_TRUE(main->menuBar()->isVisible());
        EXPECT_EQ(visibleMenus(), m_menus);
        EXPECT_TRUE(main->windowBar()->isVisible());
        QMdiArea* area = main->mdiArea();
        QWidget* atMiddle = main->childAt(area->mapTo(main.get(), area->rect().center()));
        EXPECT_TRUE(atMiddle && (atMiddle == area || area->isAncestorOf(atMiddle)))
            << (atMiddle ? atMiddle->metaObject()->className() : "nothing");
        for (QMdiSubWindow* s : main->findChildren<QMdiSubWindow*>())
            if (s->isVisible())
                EXPECT_EQ(s->mdiArea(), area) << s->windowTitle().toStdString();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<QMdiSubWindow*>(w) && w->isVisible()) << w->windowTitle().toStdString();
    }
    // No delivery window anywhere: not in the work area, not held for later, not on the window bar.
    void expectNoDelivery()
    {
        for (QWidget* w : main->findChildren<documents::TFormDoubleTableROOT*>())
            EXPECT_NE(w->objectName().toUpper(), QStringLiteral("FORMXSCKBILL"));
        for (QToolButton* b : main->windowBar()->buttons())
            EXPECT_NE(b->text(), QStringLiteral("销售出库"));
    }

    QStringList m_menus;
};

class ServerRestart : public OpeningAgain {
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Postgres) {
            m_server = std::make_unique<OwnServer>();
            ASSERT_TRUE(m_server->started());
            start(m_server->link());
        } else {
            start();
        }
    }
    void TearDown() override
    {
        OpeningAgain::TearDown();
        m_server.reset();
    }
    std::unique_ptr<OwnServer> m_server;
};

class UnreadableRights : public OpeningAgain {
protected:
    void SetUp() override { start(); }
};

} // namespace

// The data module's session and the rights component's sit idle while the server restarts (on the
// embedded engine nothing happens); a delivery window was opened and closed before, and is kept.
TEST_P(ServerRestart, ABillWindowOpensAfterTheRestartOrIsRefusedInTheProgramsWords)
{
    documents::TFormDoubleTableROOT* before = openDelivery();
    ASSERT_TRUE(before) << services.messages->texts().join('|').toStdString();
    close(before);
    if (m_server)
        m_server->restart();
    documents::TFormDoubleTableROOT* bill = nullptr;
    for (int attempt = 1; attempt <= 2 && !bill; ++attempt) {
        SCOPED_TRACE(attempt);
        bill = openDelivery();
        EXPECT_EQ(services.messages->texts(), bill ? QStringList() : QStringList{Connection::lostMessage()});
        expectMainWhole();
    }
    ASSERT_TRUE(bill);
    EXPECT_TRUE(bill->isVisible());
    EXPECT_TRUE(bill->isEnabled());
    EXPECT_TRUE(bill->qryMaster->isActive());
}

// The server stops under the logged-in main window and does not come back: each try to open a bill is
// refused in the program's words (the server's own reason goes only to the error log), and the main
// window stays whole. On the embedded engine nothing stops and the bill opens.
TEST_P(ServerRestart, AStoppedServerIsToldInTheProgramsWords)
{
    documents::TFormDoubleTableROOT* before = openDelivery();
    ASSERT_TRUE(before) << services.messages->texts().join('|').toStdString();
    close(before);
    if (!m_server) {
        EXPECT_TRUE(openDelivery());
        return;
    }
    const LinkString link = dm->connection().link();
    m_server->stop();
    const QStringList words = {Connection::lostMessage(), kRightsError,
                               QStringLiteral("无法重新连接数据库服务器 %1 的数据库 %2，本次操作没有完成。请确认服务器已经启动后重新操作。")
                                   .arg(link.host(), link.database())};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        services.messages->clear();
        EXPECT_EQ(openDelivery(), nullptr);
        const QStringList shown = services.messages->texts();
        EXPECT_FALSE(shown.isEmpty());
        for (const QString& text : shown)
            EXPECT_TRUE(words.contains(text)) << text.toStdString();
        expectMainWhole();
    }
}

// The rights come from a set that cannot be reached: for a new delivery window, then for the window kept
// since the last one closed. Neither is shown; the refusal is told once; the next opening, with the rights
// readable again, is as usual.
TEST_P(UnreadableRights, AWindowWhoseRightsCannotBeReadIsNotShownAndTheMainWindowStaysWhole)
{
    TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
    const QString readable = sec.LinkStr;
    const QString unreachable = dm->connection().link().withDatabase(QStringLiteral("kxnosuchset")).toString();
    const int bar = main->windowBar()->count();
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "kept window" : "new window");
        if (kept) {
            documents::TFormDoubleTableROOT* w = openDelivery();
            ASSERT_TRUE(w) << services.messages->texts().join('|').toStdString();
            close(w);
        }
        sec.LinkStr = unreachable;
        EXPECT_EQ(openDelivery(), nullptr);
        EXPECT_EQ(services.messages->texts(), QStringList{kRightsError});
        expectNoDelivery();
        EXPECT_EQ(main->windowBar()->count(), bar);
        expectMainWhole();
        sec.LinkStr = readable;
    }
    documents::TFormDoubleTableROOT* w = openDelivery();
    ASSERT_TRUE(w) << services.messages->texts().join('|').toStdString();
    EXPECT_TRUE(w->isEnabled());
    EXPECT_TRUE(services.messages->texts().isEmpty());
    expectMainWhole();
}

INSTANTIATE_ENGINES(ServerRestart);
INSTANTIATE_ENGINES(UnreadableRights);

} // namespace kx::test
