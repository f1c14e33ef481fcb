// Writes a picture of a goods bill with a few typed lines over the demo data:
//   kx_billshot SEED_SQL FormStoreDouble|FormXSCKBILL <file.png> [saved|editing]
// Run it on a display (e.g. under xvfb-run) for the picture in docs/. The lines are typed through the
// window's own cells, as an operator types them, so the pricing and the footer are the real ones.
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "documents/formdoubletable.h"
#include "documents/install.h"
#include "server/server.h"
#include "support/guard.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace kx;

// Builds a throwaway account set from the seed file, opens the named bill form, types three lines
// into it, optionally saves, and writes a picture of the window. It returns 2 for a short command
// line and 1 for an unreadable seed, a form that is not a goods bill, a failed typing run or a
// failed save of the picture.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    // The seed, the form and the picture file are required; the fourth argument is optional.
    if (argc < 4) {
        std::fprintf(stderr, "usage: kx_billshot SEED_SQL FormStoreDouble|FormXSCKBILL <file.png> [saved|editing]\n");
        return 2;
    }
    const QString form = QString::fromLocal8Bit(argv[2]);
    // The bill is saved unless the fourth argument is exactly "editing"; leaving it out, or giving
    // "saved" or any other word, saves.
    const bool save = argc < 5 || QLatin1String(argv[4]) != QLatin1String("editing");
    server::registerServerProcedures();
    // The master and the account set are SQLite files in this directory, which is removed when
    // main returns.
    QTemporaryDir dir;
    const ServerAdmin admin(LinkString::sqlite(dir.path(), QStringLiteral("master")));
    NewAccountSet a;
    a.code = QStringLiteral("shot");
    a.companyName = QStringLiteral("示例公司");
    const LinkString link = AccountSetCreator(admin).create(a);
    {
        auto c = Connection::open(link);
        QFile seed(QString::fromLocal8Bit(argv[1]));
        if (!seed.open(QIODevice::ReadOnly | QIODevice::Text)) {
            std::fprintf(stderr, "kx_billshot: cannot read %s\n", argv[1]);
            return 1;
        }
        QTextStream in(&seed);
        in.setEncoding(QStringConverter::Utf8);
        Transaction t(*c);
        // Each non-empty line that is not a "--" comment is executed as one statement, so no
        // statement may span lines. All of them and the update below are committed together.
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1String("--")))
                c->exec(line);
        }
        c->exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, CG_TAXRATE = 17, XS_TAXRATE = 17 WHERE GUID = '0001'"));
        t.commit();
        // The working period is read back once the seed is committed; later stock lookups go by
        // this period.
        SystemInfo.YYYYMM = c->scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'")).toString();
    }
    SystemInfo.SysDate = QDateTime::currentDateTime();
    SystemInfo.UserID = QStringLiteral("0001");
    SystemInfo.UserName = QStringLiteral("管理员");
    TDmData dm;
    dm.ConnectDatabase(link.toString());
    TFrmMain main;
    documents::install();
    FormRegistry::instance().registerAll();
    // A name that is unknown, or a form that is not a TFormDoubleTable, yields null and ends the
    // run.
    auto* w = qobject_cast<documents::TFormDoubleTable*>(FormRegistry::instance().create(form));
    if (!w) {
        std::fprintf(stderr, "kx_billshot: %s is not a goods bill\n", argv[2]);
        return 1;
    }
    w->resize(1280, 640);
    w->show();
    // A bill with a VENDORID field is taken as a purchase and gets the vendor. Any other bill gets
    // the client.
    const bool purchase = w->qryMaster->findField(QStringLiteral("VENDORID")) != nullptr;
    const bool typed = guarded([&] {
        w->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        w->qryMaster->setValue(purchase ? QStringLiteral("VENDORID") : QStringLiteral("CLIENTID"), QStringLiteral("00000001"));
        const char* lines[][3] = {{"DQ001", "10", "180"}, {"DQ002", "1", "65"}, {"RY001", "24", "6.5"}};
        bool first = true;
        for (const auto& l : lines) {
            // The first line is typed into the row that is current after ActionNew; only later
            // lines need ActionNewSub.
            if (!first)
                w->findChild<QAction*>(QStringLiteral("ActionNewSub"))->trigger();
            first = false;
            const int row = w->qryDetail->currentRow();
            w->enterCell(row, QStringLiteral("GOODSCODE"), QString::fromLatin1(l[0]));
            w->enterCell(row, QStringLiteral("UNITQTY"), QString::fromLatin1(l[1]));
            w->enterCell(row, QStringLiteral("UNITPRICE"), QString::fromLatin1(l[2]));
            // Each line is posted before the next is added, so pricing and the footer take it in.
            w->qryDetail->post();
        }
        if (save)
            w->findChild<QAction*>(QStringLiteral("ActionPost"))->trigger();
    });
    int rc = typed ? 0 : 1;
    // The grab waits 400 ms so the window has been laid out and painted. A failed typing run skips
    // the grab and keeps its code 1.
    QTimer::singleShot(400, [&] {
        if (rc == 0)
            rc = w->grab().save(QString::fromLocal8Bit(argv[3])) ? 0 : 1;
        QCoreApplication::exit(rc);
    });
    QCoreApplication::exec();
    // The window is deleted explicitly below, not left to close-and-delete.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // A bill still unsaved, as in "editing", is cancelled before the window is deleted.
    if (w->DBOperation1->NeedSaveFlag)
        w->DBOperation1->CancelBill();
    delete w;
    return rc;
}
