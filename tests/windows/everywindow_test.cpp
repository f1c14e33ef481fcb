// Opens and closes every window registered by name, on both engines, on the shipped demo account set:
// any error box or exception fails the test.
#include "demowindows.h"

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
#include "widgets/datepicker.h"

#include <QDateEdit>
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

class EveryWindow : public ::testing::TestWithParam<Engine>, public DemoWindows {
protected:
    void SetUp() override { openDemo(GetParam()); }
    void TearDown() override { closeDemo(); }
};

} // namespace

TEST_P(EveryWindow, OpensAndClosesWithoutAnErrorBox)
{
    // Questions a window may ask on closing are answered No: nothing is saved or changed.
    services.messages->onShow = [](const MessageRequest& r) {
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : r.buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel : BoxAnswer::No;
    };
    // The program's runner is kept so it can be put back once every window has been tried; until
    // then any dialog the program runs modally returns Rejected at once instead of waiting for the
    // operator.
    const auto runner = TDBOperation::dialogRunner();
    TDBOperation::dialogRunner() = [](QDialog&) { return int(QDialog::Rejected); };
    ASSERT_NO_FATAL_FAILURE(showMain());
    ASSERT_TRUE(main->navigationChart());
    QStringList names = FormRegistry::instance().classNames();
    names.sort(Qt::CaseInsensitive);
    // More than twenty registered names are required, so an empty or barely filled registry cannot
    // pass the test.
    ASSERT_GT(names.size(), 20);
    int opened = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The number of boxes shown so far, so that the checks below look only at the boxes raised
        // by this window.
        const int before = int(services.messages->shown.size());
        const bool ok = guarded([&] {
            QPointer<QWidget> w = FormRegistry::instance().create(name);
            // A name the registry creates nothing for is skipped and not counted as opened.
            if (!w)
                return;
            // Every date the window shows is typed into as in every other date box of the program.
            for (QDateEdit* d : w->findChildren<QDateEdit*>())
                EXPECT_TRUE(qobject_cast<DatePicker*>(d)) << d->objectName().toStdString();
            if (auto* d = qobject_cast<QDialog*>(w.data())) {
                // Data sets the dialog carries without a connection are given the demo's
                // connection before it shows.
                for (DataSet* ds : d->findChildren<DataSet*>())
                    if (!ds->connection())
                        ds->setConnection(&dm->connection());
                d->show();
                QTest::qWait(1);
                d->reject();
                delete w.data();
            } else if (w->isWindow() && (w->windowType() == Qt::Dialog || (w->windowFlags() & Qt::FramelessWindowHint))) {
                w->show();
                QTest::qWait(1);
                delete w.data();
            } else {
                QMdiSubWindow* s = main->addFormWindow(w);
                s->showMaximized();
                QTest::qWait(1);
                s->close();
                // Closing the sub-window may schedule deletions, so they are run here; the
                // QPointer is then null if the form went with them, and it is deleted directly
                // only when it survived.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (w)
                    delete w.data();
            }
            ++opened;
        });
        EXPECT_TRUE(ok) << services.messages->texts().mid(before).join(" | ").toStdString();
        // Any box with the error icon shown since this window was created fails the test.
        for (int i = before; i < services.messages->shown.size(); ++i)
            EXPECT_NE(services.messages->shown[i].icon, BoxIcon::Error) << services.messages->shown[i].text.toStdString();
    }
    // At least twenty-one windows must actually have been created and shown.
    EXPECT_GT(opened, 20);
    TDBOperation::dialogRunner() = runner;
}

INSTANTIATE_ENGINES(EveryWindow);

} // namespace kx::test
