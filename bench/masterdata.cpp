// The goods window over a big account set, on SQLite and, when KX_TEST_PG names a server, on PostgreSQL:
//  - first rows: the window's list query read a page at a time as the list reads it, as a ratio to the
//    plain query of the first page (LIMIT 100), every value read (bound: 1.5);
//  - category subtree: the same for the list narrowed to a category with its subcategories (bound: 2);
//  - the whole refresh as the operator sees it (list, view, record pane and units) vs the plain first
//    page (bound: 6 times: four reads and the view's layout against one read);
//  - saving one goods with its base unit and two auxiliary units through the window, on the full set and on
//    a set a twentieth of its size: equal costs mean the save does not grow with the table (bound: 1.5).
// Exit code 1 when a figure is over its bound.
//   bench_masterdata [goods]
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "basicdata/goodsform.h"
#include "basicdata/install.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "server/server.h"
#include "support/guard.h"
#include "support/services.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;

namespace {

class QuietMessages : public MessageService {
public:
    BoxAnswer show(const MessageRequest& r) override
    {
        if (r.icon == BoxIcon::Error || r.icon == BoxIcon::Warning)
            std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return BoxAnswer::Yes;
    }
};

double bestMs(int runs, const std::function<void()>& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

double medianMs(int runs, const std::function<void(int)>& f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f(i);
        v.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 20 top categories with ten subcategories each; goods spread over the 200 subcategories, one base unit each.
void generate(Connection& c, int goods)
{
    Transaction tx(c);
    QSqlQuery t = c.prepare(QStringLiteral("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO) VALUES (?, ?, ?)"));
    for (int i = 1; i <= 220; ++i) {
        const QString code = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString parent = i <= 20 ? QStringLiteral("0000") : QStringLiteral("%1").arg((i - 21) / 10 + 1, 4, 10, QLatin1Char('0'));
        t.bindValue(0, code), t.bindValue(1, QStringLiteral("类别%1").arg(i)), t.bindValue(2, parent);
        c.execPrepared(t);
    }
    for (int i = 1; i <= 220; ++i)
        c.call(QStringLiteral("Bs_Update_GoodsTypeTree"), {QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))});
    c.exec(QStringLiteral("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('01', '01', '个')"));
    c.exec(QStringLiteral(
               "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
               "INSERT INTO GOODS (GOODSID, CODE, NAME, SPECNAME, UNIT, LCODE, PLANPRICE) "
               "SELECT 'G' || CAST(100000000 + I AS VARCHAR(12)), 'C' || CAST(1000000 + I AS VARCHAR(12)), "
               "'货品' || CAST(I AS VARCHAR(12)), '规格', '个', "
               "SUBSTR(CAST(10000 + 21 + (I % 200) AS VARCHAR(12)), 2, 4), I % 97 FROM N")
               .arg(goods));
    c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) "
                          "SELECT GOODSID, 'U' || GOODSID, 1, '个', 1 FROM GOODS"));
    tx.commit();
}

// The first page of a query, every value read.
void plainPage(Connection& c, const QString& sql)
{
    QSqlQuery q = c.prepare(sql + QStringLiteral(" LIMIT 100"));
    c.execPrepared(q);
    const int columns = q.record().count();
    volatile int n = 0;
    while (q.next())
        for (int i = 0; i < columns; ++i)
            n = n + q.value(i).toString().size();
}

struct Figures {
    double firstRows = 0, firstPlain = 0, subtree = 0, subtreePlain = 0, save = 0, windowAll = 0, windowSubtree = 0;
};

Figures measure(const LinkString& link, int size)
{
    Figures f;
    TDmData dm;
    dm.ConnectDatabase(link.toString());
    TFrmMain main;
    FormRegistry& reg = FormRegistry::instance();
    if (!reg.has(QStringLiteral("FormGOODS"))) {
        basicdata::install();
        reg.registerAll();
    }
    std::unique_ptr<TFormGOODS> w(qobject_cast<TFormGOODS*>(reg.create(QStringLiteral("FormGOODS"))));
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    Connection& c = dm.connection();
    const QString cols = w->columnList();
    QStringList gcols = cols.split(QStringLiteral(", "));
    for (QString& s : gcols)
        s.prepend(QStringLiteral("G."));

    // The window's list: its own query, read a page at a time by the dataset layer as the list reads it.
    const auto listRows = [&](const QString& category) {
        w->showSubtree(category);
        DataSet list(&c);
        list.setSql(w->listSqlText());
        if (!category.isEmpty())
            list.setParam(QStringLiteral("LCODE"), category);
        list.setPacketSize(w->listDataSet()->packetSize());
        return bestMs(7, [&] {
            list.close();
            list.open();
            for (int r = 0; r < list.recordCount(); ++r)
                for (int i = 0; i < list.fieldCount(); ++i)
                    list.valueAt(r, list.field(i));
        });
    };
    f.firstRows = listRows(QString());
    f.subtree = listRows(QStringLiteral("0003"));
    // The whole refresh as the operator sees it: list, view, record pane and its units.
    f.windowAll = bestMs(7, [&] { w->showSubtree(QString()); });
    f.windowSubtree = bestMs(7, [&] { w->showSubtree(QStringLiteral("0003")); });
    f.firstPlain = bestMs(7, [&] { plainPage(c, QStringLiteral("SELECT %1 FROM GOODS ORDER BY CODE").arg(cols)); });
    f.subtreePlain = bestMs(7, [&] {
        plainPage(c, QStringLiteral("SELECT %1 FROM GOODSTYPETREE T, GOODS G WHERE T.INDIRECT_NO = '0003' AND T.SELF_NO = G.LCODE "
                                    "ORDER BY G.CODE")
                         .arg(gcols.join(QStringLiteral(", "))));
    });

    w->showSubtree(QString());
    DataSet* r = w->recordDataSet();
    DataSet* u = w->unitDataSet();
    const auto saveOne = [&](int i) {
        w->ActionNewExecute();
        r->setValue(QStringLiteral("CODE"), QStringLiteral("BENCH%1").arg(i));
        r->setValue(QStringLiteral("NAME"), QStringLiteral("新货品"));
        r->setValue(QStringLiteral("LCODE"), QStringLiteral("0021"));
        r->setValue(QStringLiteral("UNIT"), QStringLiteral("个"));
        w->ActionPostExecute();
        for (const auto& [name, rate] : {std::pair{QStringLiteral("箱"), 12.0}, std::pair{QStringLiteral("托"), 240.0}}) {
            w->ButtonAddUnitClick();
            u->setValue(QStringLiteral("UNITNAME"), name);
            u->setValue(QStringLiteral("RATE"), rate);
            w->Button7Click();
        }
        if (u->recordCount() != 3 || r->isEditing())
            std::fprintf(stderr, "save %d did not complete\n", i);
    };
    saveOne(-1);
    f.save = medianMs(21, saveOne);
    w.reset();
    (void)size;
    return f;
}

int run(const char* engine, const LinkString& server, int goods)
{
    const ServerAdmin admin(server);
    const QString name = QStringLiteral("kxgoods%1").arg(QCoreApplication::applicationPid());
    Figures small, big;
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
        (size == goods ? big : small) = measure(link, size);
    }
    admin.drop(name);
    const double first = big.firstRows / big.firstPlain, sub = big.subtree / big.subtreePlain, flat = big.save / small.save;
    std::printf("%-8s %d goods: first rows %.2f ms vs plain first page %.2f ms, ratio %.2f (bound 1.5)\n", engine, goods,
                big.firstRows, big.firstPlain, first);
    std::printf("%-8s %d goods: category subtree %.2f ms vs plain subtree page %.2f ms, ratio %.2f (bound 2)\n", engine,
                goods, big.subtree, big.subtreePlain, sub);
    std::printf("%-8s %d goods: whole window refresh (list, view, record pane, units) %.2f ms, ratio %.2f (bound 6); "
                "on a category %.2f ms, ratio %.2f (bound 6)\n",
                engine, goods, big.windowAll, big.windowAll / big.firstPlain, big.windowSubtree,
                big.windowSubtree / big.subtreePlain);
    std::printf("%-8s save one goods with three units: %.2f ms at %d goods, %.2f ms at %d goods, ratio %.2f (bound 1.5)\n",
                engine, big.save, goods, small.save, goods / 20, flat);
    return (first > 1.5) + (sub > 2.0) + (flat > 1.5) + (big.windowAll / big.firstPlain > 6) + (big.windowSubtree / big.subtreePlain > 6);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KxApplication app(argc, argv);
    Services::setMessages(std::make_shared<QuietMessages>());
    const int goods = argc > 1 ? std::atoi(argv[1]) : 200000;
    server::registerServerProcedures();
    QTemporaryDir dir;
    int over = run("SQLite", LinkString::sqlite(dir.path(), QStringLiteral("master")), goods);
    const QByteArray pg = qgetenv("KX_TEST_PG");
    if (!pg.isEmpty()) {
        const QString hp = QString::fromLocal8Bit(pg);
        const int colon = hp.lastIndexOf(QLatin1Char(':'));
        over += run("Postgres",
                    LinkString::postgres(hp.left(colon), hp.mid(colon + 1).toInt(), QStringLiteral("postgres"), QString(),
                                         QStringLiteral("postgres")),
                    goods);
    }
    std::printf("%d figure(s) over their bound\n", over);
    return over == 0 ? 0 : 1;
}
