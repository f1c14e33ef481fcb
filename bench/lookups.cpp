// The data module's lookups on a big account set (20,000 goods with two units each, 2,000 clients,
// 2,000 vendors, 50 warehouses), on SQLite and, when KX_TEST_PG names a server, on PostgreSQL:
//  - OpenLookups as a ratio to the raw queries of the same rows, every value read once (bound: 1.5 times),
//    on the big set and on a set a twentieth of its size;
//  - the time from the start of the start-up sequence to the first idle moment of the message loop, as a
//    ratio to those raw queries (bound: 2 times: start-up is the lookups and a main window);
//  - name lookups and row fillers per call, on the big set against a set a twentieth of its size (bound:
//    2.5 times: the cost does not grow with the table, but a table twenty times larger misses the
//    processor's caches more often).
// Exit code 1 when a figure is over its bound.
//   bench_lookups [goods]
#include "benchengines.h"
#include "app/apphooks.h"
#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/startup.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "server/server.h"
#include "support/guard.h"
#include "support/services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace kx;

namespace {

double msOf(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Answers every question with Yes and shows nothing.
class QuietMessages : public MessageService {
public:
    BoxAnswer show(const MessageRequest& r) override
    {
        if (r.icon == BoxIcon::Error || r.icon == BoxIcon::Warning)
            std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return BoxAnswer::Yes;
    }
};

void generate(Connection& c, int goods)
{
    Transaction tx(c);
    QSqlQuery s = c.prepare(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES (?, ?, ?)"));
    for (int i = 0; i < 50; ++i) {
        const QString id = QStringLiteral("S%1").arg(i, 3, 10, QLatin1Char('0'));
        s.bindValue(0, id), s.bindValue(1, id), s.bindValue(2, QStringLiteral("仓库%1").arg(i));
        c.execPrepared(s);
    }
    c.exec(QStringLiteral("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO, LONGNAME) VALUES ('01', '商品', '0000', '商品')"));
    QSqlQuery g = c.prepare(QStringLiteral(
        "INSERT INTO GOODS (GOODSID, CODE, NAME, SPECNAME, UNIT, LCODE, STOREID, ENGLISHINAME) VALUES (?, ?, ?, ?, '个', '01', ?, ?)"));
    QSqlQuery u = c.prepare(QStringLiteral(
        "INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE, MAXPPRICE) VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < goods; ++i) {
        const QString id = QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0'));
        g.bindValue(0, id), g.bindValue(1, QStringLiteral("C%1").arg(i)), g.bindValue(2, QStringLiteral("货品%1").arg(i));
        g.bindValue(3, QStringLiteral("规格%1").arg(i % 17)), g.bindValue(4, QStringLiteral("S%1").arg(i % 50, 3, 10, QLatin1Char('0')));
        g.bindValue(5, QStringLiteral("69%1").arg(i, 10, 10, QLatin1Char('0')));
        c.execPrepared(g);
        for (int t = 1; t <= 2; ++t) {
            u.bindValue(0, id), u.bindValue(1, QStringLiteral("U%1").arg(t)), u.bindValue(2, t);
            u.bindValue(3, t == 1 ? QStringLiteral("个") : QStringLiteral("箱")), u.bindValue(4, t == 1 ? 1.0 : 12.0);
            u.bindValue(5, 1.5 * t);
            c.execPrepared(u);
        }
    }
    for (const char* table : {"CLIENT", "VENDOR"}) {
        QSqlQuery p = c.prepare(QStringLiteral("INSERT INTO %1 (%1ID, CODE, NAME, CONTATOR, PHONE, ADDRESS) VALUES (?, ?, ?, ?, ?, ?)")
                                    .arg(QString::fromLatin1(table)));
        for (int i = 0; i < 2000; ++i) {
            p.bindValue(0, QStringLiteral("P%1").arg(i)), p.bindValue(1, QStringLiteral("K%1").arg(i));
            p.bindValue(2, QStringLiteral("单位%1").arg(i)), p.bindValue(3, QStringLiteral("联系人"));
            p.bindValue(4, QStringLiteral("020-%1").arg(i)), p.bindValue(5, QStringLiteral("地址%1").arg(i));
            c.execPrepared(p);
        }
    }
    tx.commit();
}

// The same statements OpenLookups sends, read row by row with every value taken once.
double rawBaseline(Connection& c, TDmData& dm)
{
    return msOf([&] {
        for (const QString& name : TDmData::lookupOrder()) {
            QSqlQuery q(c.db());
            q.setForwardOnly(true);
            q.exec(dm.lookup(name).sql());
            const int n = q.record().count();
            QList<QVariantList> rows;
            while (q.next()) {
                QVariantList row;
                row.reserve(n);
                for (int i = 0; i < n; ++i)
                    row << q.value(i);
                rows << row;
            }
        }
    });
}

double perCallNs(TDmData& dm, int goods, int calls)
{
    auto* rng = QRandomGenerator::global();
    RecordRow row({"GoodsID", "UNITID", "GoodsCODE", "goodsname", "Longname", "unit", "unitBase", "Rate", "unit1",
                   "unit2", "Rate1", "Rate2", "SPECNAME", "INF_COSTINGTYPEID", "VALIDDAY", "maxpprice", "MINSprice",
                   "OLDCODE", "MODELNAME", "MAKEAREA", "Factory"});
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i) {
        const int k = int(rng->bounded(goods));
        row.setValue("GoodsID", QStringLiteral("G%1").arg(k, 6, 10, QLatin1Char('0')));
        row.setValue("UNITID", i % 2 ? QStringLiteral("U1") : QStringLiteral("U2"));
        dm.FillGoodsUnitColumns(row);
        dm.GetClientName(QStringLiteral("P%1").arg(k % 2000));
    }
    return double(t.nsecsElapsed()) / calls;
}

int run(const char* engine, const LinkString& server, int goods)
{
    int over = 0;
    double smallNs = 0;
    const ServerAdmin admin(server);
    const QString name = QStringLiteral("kxlook%1").arg(QCoreApplication::applicationPid());
    for (int size : {goods / 20, goods}) {
        if (admin.exists(name))
            admin.drop(name);
        NewAccountSet a;
        a.code = name;
        a.companyName = QStringLiteral("bench");
        const LinkString link = AccountSetCreator(admin).create(a);
        {
            auto c = Connection::open(link);
            generate(*c, size);
        }
        TDmData dm;
        dm.ConnectDatabase(link.toString());
        Connection& c = dm.connection();
        // Warm both paths once, then take the best of three of each.
        rawBaseline(c, dm);
        double raw = 1e300, open = 1e300;
        for (int i = 0; i < 3; ++i) {
            raw = std::min(raw, rawBaseline(c, dm));
            open = std::min(open, msOf([&] { dm.OpenLookups(); }));
        }
        const double ns = perCallNs(dm, size, 100000);
        const QByteArray what = QStringLiteral("OpenLookups on %1 goods vs raw queries").arg(size).toUtf8();
        over += bench::report(engine, what.constData(), open, raw, 1.5);
        if (size == goods)
            over += bench::report(engine, qPrintable(QStringLiteral("1,000 fills and name lookups, %1 vs %2 goods").arg(size).arg(goods / 20)),
                                  ns / 1e3, smallNs / 1e3, 2.5);
        else
            smallNs = ns;

        if (size == goods) {
            // Launch to the first idle moment: start-up, then the main window's show on the message loop.
            AppHooks::instance().login = [&](LoginResult& r) {
                r.linkStr = link.toString();
                r.userId = QStringLiteral("0001");
                r.userName = QStringLiteral("系统管理员");
                r.sysDate = QDateTime::currentDateTime();
                return true;
            };
            AppHooks::instance().createStockAlarm = [](const RowSet&) { return nullptr; };
            QElapsedTimer t;
            t.start();
            double idleMs = 0;
            {
                Startup s;
                s.run();
                QTimer::singleShot(0, s.mainWindow(), [&] {
                    s.mainWindow()->showMaximized();
                    QTimer::singleShot(0, [&] {
                        idleMs = double(t.nsecsElapsed()) / 1e6;
                        QCoreApplication::exit(0);
                    });
                });
                QCoreApplication::exec();
            }
            over += bench::report(engine, "launch to first idle vs the raw lookup queries", idleMs, raw, 2);
        }
    }
    admin.drop(name);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KxApplication app(argc, argv);
    Services::setMessages(std::make_shared<QuietMessages>());
    const int goods = argc > 1 ? std::atoi(argv[1]) : 20000;
    server::registerServerProcedures();
    QTemporaryDir dir;
    int over = run("SQLite", LinkString::sqlite(dir.path(), QStringLiteral("master")), goods);
    const QByteArray pg = qgetenv("KX_TEST_PG");
    if (!pg.isEmpty()) {
        const QString hp = QString::fromLocal8Bit(pg);
        const int colon = hp.lastIndexOf(QLatin1Char(':'));
        over += run("PostgreSQL", LinkString::postgres(hp.left(colon), hp.mid(colon + 1).toInt(), QStringLiteral("postgres"), QString(),
                                             QStringLiteral("postgres")), goods);
    }
    return over == 0 ? 0 : 1;
}
