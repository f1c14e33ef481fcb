// Opens and closes every window registered by name, on both engines, on the shipped demo account set:
// any error box or exception fails the test.
#include "common/fakes.h"
#include "common/testdb.h"

#include "app/apphooks.h"
#include "app/columnlayoutwindows.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "basicdata/install.h"
#include "data/accountset.h"
#include "data/dataset.h"
#include "data/kxbackup.h"
#include "data/serveradmin.h"
#include "documents/install.h"
#include "reports/install.h"
#include "security/security.h"
#include "server/server.h"
#include "support/guard.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace kx::test {

namespace {

QString demoBackup()
{
    return QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral("../KxErp3000/DATA/TRV5000PRODEMO.kx"));
}

class EveryWindow : public ::testing::TestWithParam<Engine> {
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
        m_admin = std::make_unique<ServerAdmin>(GetParam() == Engine::Postgres
                                                    ? postgresServerLink()
                                                    : LinkString::sqlite(m_dir.filePath("data"), QStringLiteral("master")));
        m_code = QStringLiteral("kxdemo_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const LinkString link = KxBackup::restore(*m_admin, m_code, demoBackup(), defaultCreationScriptPath());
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
        try {
            m_admin->drop(m_code);
        } catch (...) {
        }
    }
    QTemporaryDir m_dir;
    std::unique_ptr<ServerAdmin> m_admin;
    QString m_code;
    ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
};

} // namespace

TEST_P(EveryWindow, OpensAndClosesWithoutAnErrorBox)
{
    // Questions a window may ask on closing are answered No: nothing is saved or changed.
    services.messages->onShow = [](const MessageRequest& r) {
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : r.buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel : BoxAnswer::No;
    };
    const auto runner = TDBOperation::dialogRunner();
    TDBOperation::dialogRunner() = [](QDialog&) { return int(QDialog::Rejected); };
    main = std::make_unique<TFrmMain>();
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    ASSERT_TRUE(main->navigationChart());
    QStringList names = FormRegistry::instance().classNames();
    names.sort(Qt::CaseInsensitive);
    ASSERT_GT(names.size(), 20);
    int opened = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const int before = int(services.messages->shown.size());
        const bool ok = guarded([&] {
            QPointer<QWidget> w = FormRegistry::instance().create(name);
            if (!w)
                return;
            if (auto* d = qobject_cast<QDialog*>(w.data())) {
                for (DataSet* ds : d->findChildren<DataSet*>())
                    if (!ds->connection())
                        ds->setConnection(&dm->connection());
                d->show();
                QTest::qWait(1);
                d->reject();
                delete w.data();
            } else if (w->isWindow() && (w->windowFlags() & Qt::FramelessWindowHint)) {
                w->show();
                QTest::qWait(1);
                delete w.data();
            } else {
                QMdiSubWindow* s = main->addFormWindow(w);
                s->showMaximized();
                QTest::qWait(1);
                s->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (w)
                    delete w.data();
            }
            ++opened;
        });
        EXPECT_TRUE(ok) << services.messages->texts().mid(before).join(" | ").toStdString();
        for (int i = before; i < services.messages->shown.size(); ++i)
            EXPECT_NE(services.messages->shown[i].icon, BoxIcon::Error) << services.messages->shown[i].text.toStdString();
    }
    EXPECT_GT(opened, 20);
    TDBOperation::dialogRunner() = runner;
}

INSTANTIATE_ENGINES(EveryWindow);

} // namespace kx::test
