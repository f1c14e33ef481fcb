// Writes a picture of a report window run over the demo account set:
//   kx_reportshot <form name> <file.png> [<field>]
// (for example "FormSTOREHZB"); with a field, the list is scrolled sideways to bring that column in view.
// Run it on a display (e.g. under xvfb-run) for the pictures in docs/.
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "app/accountsettings.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/kxbackup.h"
#include "data/queryworker.h"
#include "data/serveradmin.h"
#include "reports/install.h"
#include "server/server.h"
#include "support/guard.h"
#include "widgets/listviews.h"
#include "data/demobackup.h"

#include <QAbstractItemView>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

using namespace kx;

int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: kx_reportshot <form name> <file.png> [<field>]\n");
        return 2;
    }
    server::registerServerProcedures();
    QTemporaryDir dir;
    const ServerAdmin admin(LinkString::sqlite(dir.path(), QStringLiteral("master")));
    const QString backup = shippedDemoBackupPath();
    const LinkString link = KxBackup::restore(admin, QStringLiteral("shot"), backup, defaultCreationScriptPath());
    TDmData dm;
    dm.ConnectDatabase(link.toString());
    SystemInfo.UserID = QStringLiteral("0001");
    SystemInfo.YYYYMM = GetCurrentPeriod(dm.connection());
    SystemInfo.QtyFormat = GetQtyFormat(dm.connection());
    SystemInfo.PriceFormat = GetPriceFormat(dm.connection());
    TFrmMain main;
    reports::install();
    FormRegistry::instance().registerAll();
    QWidget* w = FormRegistry::instance().create(QString::fromLocal8Bit(argv[1]));
    if (!w) {
        std::fprintf(stderr, "no window %s\n", argv[1]);
        return 1;
    }
    w->resize(1200, 700);
    w->show();
    int rc = 1;
    QTimer::singleShot(200, [&] {
        if (auto* run = w->findChild<QToolButton*>(QStringLiteral("ToolButton5")))
            run->click();
        auto* list = dynamic_cast<ListColumnsHost*>(w->findChild<QAbstractItemView*>());
        if (argc == 4 && list) {
            auto* view = w->findChild<QAbstractItemView*>();
            auto* header = view->findChild<QHeaderView*>();
            const int s = modelSectionOf(list->sourceModel(), QString::fromLocal8Bit(argv[3]));
            for (QHeaderView* h : view->findChildren<QHeaderView*>())
                if (h->orientation() == Qt::Horizontal)
                    header = h;
            if (s >= 0 && header)
                view->horizontalScrollBar()->setValue(header->sectionPosition(s));
        }
        QTimer::singleShot(300, [&] {
            // The footer's totals are in once the query worker has answered.
            WorkerQuery::waitIdle();
            QCoreApplication::processEvents();
            rc = w->grab().save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
            QCoreApplication::exit(rc);
        });
    });
    QCoreApplication::exec();
    delete w;
    return rc;
}
