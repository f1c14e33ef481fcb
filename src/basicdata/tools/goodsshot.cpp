// Writes a picture of the goods window over a small sample account set: kx_goodsshot <file.png>.
// Run it on a display (e.g. under xvfb-run) for the picture in docs/.
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "basicdata/goodsform.h"
#include "basicdata/install.h"
#include "basicdata/masterrules.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "server/server.h"
#include "support/guard.h"

#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

using namespace kx;

// Creates a throwaway SQLite account set in a temporary directory and fills it with goods types,
// one vendor, two units and six goods. It then opens the FormGOODS window and saves a grab of it
// to the single file argument. It exits with 2 on wrong usage and 1 if saving fails.
int main(int argc, char** argv)
{
    KxApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kx_goodsshot <file.png>\n");
        return 2;
    }
    // The server procedures are registered before the Bs_Update_GoodsTypeTree calls further down.
    server::registerServerProcedures();
    QTemporaryDir dir;
    const ServerAdmin admin(LinkString::sqlite(dir.path(), QStringLiteral("master")));
    NewAccountSet a;
    a.code = QStringLiteral("shot");
    a.companyName = QStringLiteral("示例公司");
    const LinkString link = AccountSetCreator(admin).create(a);
    {
        auto c = Connection::open(link);
        // Each row is code, name, parent code and long name. Top-level types have parent 0000, the
        // same top code the tree forms use.
        const char* types[][4] = {{"0001", "五金", "0000", "五金"}, {"0002", "紧固件", "0001", "五金 →紧固件"},
                                  {"0003", "工具", "0001", "五金 →工具"}, {"0004", "电器", "0000", "电器"}};
        for (const auto& t : types)
            c->exec(QStringLiteral("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO, LONGNAME) VALUES (?, ?, ?, ?)"),
                    {QString::fromUtf8(t[0]), QString::fromUtf8(t[1]), QString::fromUtf8(t[2]), QString::fromUtf8(t[3])});
        c->exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME, AREAID) VALUES ('00000001', 'GYS01', '宏达五金', '0001')"));
        c->exec(QStringLiteral("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('01', '01', '个'), ('02', '02', '盒')"));
        const char* goods[][6] = {{"A0001", "六角螺栓", "M8×40", "个", "0002", "0.35"}, {"A0002", "六角螺母", "M8", "个", "0002", "0.12"},
                                  {"A0003", "平垫圈", "Φ8", "个", "0002", "0.05"}, {"B0001", "活动扳手", "10寸", "个", "0003", "28"},
                                  {"B0002", "十字螺丝刀", "PH2×150", "个", "0003", "9.5"}, {"C0001", "墙壁开关", "86型单开", "个", "0004", "6.8"}};
        int n = 0;
        for (const auto& g : goods) {
            // Ids are the 1-based counter padded to eight digits, so the first goods gets
            // 00000001. ENGLISHINAME ends with the same counter padded to five digits.
            const QString id = QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0'));
            c->exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, SPECNAME, UNIT, LCODE, PLANPRICE, ENGLISHINAME, VENDORID) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '00000001')"),
                    {id, QString::fromUtf8(g[0]), QString::fromUtf8(g[1]), QString::fromUtf8(g[2]), QString::fromUtf8(g[3]),
                     QString::fromUtf8(g[4]), QString::fromUtf8(g[5]).toDouble(), QStringLiteral("69012345%1").arg(n, 5, 10, QLatin1Char('0'))});
            // Each goods gets its base unit from the unit name in its fourth column.
            EnsureBaseUnit(*c, id, QString::fromUtf8(g[3]));
        }
        // The tree table is rebuilt for each type code only after all the types exist.
        for (const char* code : {"0001", "0002", "0003", "0004"})
            c->call(QStringLiteral("Bs_Update_GoodsTypeTree"), {QString::fromLatin1(code)});
    }
    // The setup connection's scope has already closed, and the data module now connects through
    // the same link.
    TDmData dm;
    dm.ConnectDatabase(link.toString());
    TFrmMain main;
    basicdata::install();
    FormRegistry::instance().registerAll();
    QWidget* w = FormRegistry::instance().create(QStringLiteral("FormGOODS"));
    w->resize(1100, 640);
    w->show();
    int rc = 1;
    // The grab waits 300 ms before running. Its success decides the exit code, which also ends the
    // event loop.
    QTimer::singleShot(300, [&] {
        rc = w->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
        QCoreApplication::exit(rc);
    });
    QCoreApplication::exec();
    delete w;
    return rc;
}
