// Writes a picture of the main window or of a dialog, over the demo account set logged in as 0001:
//   kx_windowshot <file.png> [<menu item or dialog>...]
// Each menu item (by component name, e.g. N180 for the purchase order, N94 for the account-set options,
// N3 for the stock alarm) is run in turn; TDlgFrmCLIENT and TDlgFrmVENDOR open the client and vendor
// pickers; Name=index brings page index of the page control Name forward; menu:N1 opens the menu N1 of
// the menu bar; login shows the login wizard's account-set list as the first start shows it (the demo
// set restored into an empty data folder); lock shows the lock screen. The picture shows the dialog in front when one is open, a message box a command asks
// over the main window, else the whole screen.
// Run it on a display of 1280 × 800 (e.g. xvfb-run -s "-screen 0 1280x800x24") for the pictures in docs/.
#include "app/accountsettings.h"
#include "app/apphooks.h"
#include "app/columnlayoutwindows.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "app/picklists.h"
#include "app/systeminfo.h"
#include "basicdata/install.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/kxbackup.h"
#include "data/serveradmin.h"
#include "documents/install.h"
#include "reports/install.h"
#include "security/linkstore.h"
#include "security/loginwizard.h"
#include "security/security.h"
#include "server/server.h"
#include "support/guard.h"
#include "data/demobackup.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using namespace kx;

namespace {

// The screen as shown (menus and boxes on top included): the window's area, or the whole screen.
bool save(QWidget* w, const QString& file)
{
    QTest::qWait(300);
    QScreen* s = QGuiApplication::primaryScreen();
    const QPixmap shot = w ? s->grabWindow(0, w->frameGeometry().x(), w->frameGeometry().y(), w->frameGeometry().width(),
                                           w->frameGeometry().height())
                           : s->grabWindow(0);
    return shot.save(file);
}

} // namespace

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: kx_windowshot <file.png> [<menu item or dialog>...]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    server::registerServerProcedures();
    TKorvexADOSecurity::install();
    basicdata::install();
    documents::install();
    reports::install();
    installColumnLayoutWindows();
    QTemporaryDir dir;
    const ServerAdmin admin(LinkString::sqlite(dir.path(), QStringLiteral("master")));
    const QString backup = shippedDemoBackupPath();
    const LinkString link = KxBackup::restore(admin, QStringLiteral("shot"), backup, defaultCreationScriptPath());
    TDmData dm;
    dm.ConnectDatabase(link.toString());
    const QString period = GetCurrentPeriod(dm.connection());
    SetSystemInfo(QStringLiteral("0001"), QStringLiteral("系统管理员"), QString(), QString(), QStringLiteral("0001"),
                  QStringLiteral("0001"), QStringLiteral("0001"), QStringLiteral("0001"), QString(),
                  QDateTime(QDate(period.left(4).toInt(), period.mid(4, 2).toInt(), 1), QTime()), QStringLiteral("0001"), period,
                  QStringLiteral("演示帐套"), QString(), QString(), QStringLiteral("演示公司"), QString());

    TFrmMain main;
    main.setGeometry(main.screen()->availableGeometry());
    main.show();
    QTest::qWait(300);

    QPointer<QWidget> front;
    QString shotOfModal;
    TDBOperation::dialogRunner() = [&](QDialog& d) {
        d.show();
        QTest::qWait(300);
        shotOfModal = save(&d, file) ? QStringLiteral("ok") : QStringLiteral("failed");
        return int(QDialog::Rejected);
    };
    for (int i = 2; i < argc; ++i) {
        const QString item = QString::fromLocal8Bit(argv[i]);
        if (item.contains(QLatin1Char('='))) {
            // A page of the window in front: PageControl1=1.
            QWidget* in = front ? front.data() : &main;
            if (auto* pages = in->findChild<QTabWidget*>(item.section(QLatin1Char('='), 0, 0)))
                pages->setCurrentIndex(item.section(QLatin1Char('='), 1).toInt());
            continue;
        }
        if (item == QLatin1String("TDlgFrmCLIENT") || item == QLatin1String("TDlgFrmVENDOR")) {
            auto* d = new PickListDialog(dm.connection(), item == QLatin1String("TDlgFrmCLIENT") ? PickKind::Client : PickKind::Vendor,
                                         QString(), {}, &main);
            d->show();
            front = d;
            continue;
        }
        if (item == QLatin1String("login")) {
            // A first start: no settings and an empty data folder, so the wizard restores the demo set.
            static QTemporaryDir first;
            static LinkStore store(first.filePath(QStringLiteral("StockLINK.db")), first.filePath(QStringLiteral("data")));
            auto* w = new TFrmLogin(TKorvexADOSecurity::instance(), store, TFrmLogin::Options{}, &main);
            w->initialise();
            w->show();
            w->BitBtnServerClick();
            front = w;
            continue;
        }
        if (item == QLatin1String("lock")) {
            if (QWidget* w = createLockScreen()) {
                w->show();
                front = w;
            }
            continue;
        }
        if (item.startsWith(QLatin1String("menu:"))) {
            // A menu of the menu bar, opened as a click opens it.
            if (auto* m = main.findChild<QMenu*>(item.mid(5)))
                main.menuBar()->setActiveAction(m->menuAction());
            QTest::qWait(300);
            continue;
        }
        // A message box the command asks: the picture shows it over the main window, then it is answered No.
        QTimer::singleShot(500, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shotOfModal = save(nullptr, file) ? QStringLiteral("ok") : QStringLiteral("failed");
                box->done(QMessageBox::No);
            }
        });
        QAction* a = main.findChild<QAction*>(item);
        if (!a) {
            std::fprintf(stderr, "no menu item %s\n", argv[i]);
            return 1;
        }
        const QWidgetList tops = QApplication::topLevelWidgets();
        const QSet<QWidget*> before(tops.cbegin(), tops.cend());
        a->trigger();
        QTest::qWait(200);
        for (QWidget* t : QApplication::topLevelWidgets())
            if (!before.contains(t) && t->isVisible() && qobject_cast<QDialog*>(t))
                front = t;
    }
    if (!shotOfModal.isEmpty())
        return shotOfModal == QLatin1String("ok") ? 0 : 1;
    return save(front ? front.data() : nullptr, file) ? 0 : 1;
}
