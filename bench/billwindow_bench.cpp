// The goods-bill window against plain baselines in the same run, on each engine:
//  - opening a 1,000-line purchase receipt as an operator opens it from a list (the main window's
//    one-bill opener, the window in the work area and painted) vs showing what it shows plainly: the
//    master row, the first 100 lines the window opens with (the rest are read as the grid scrolls) and
//    the sums of every line for its footer, read with plain queries into line edits, a table view and a
//    label in a frame of the work area, shown and painted (bound: 2 times). Timed in the steady state, the
//    second and later opens: a closed window of the kind is kept and opens the next bill. The first open,
//    which builds the window, is printed too, with no bound;
//  - saving and posting a new 1,000-line bill through the window's controller vs writing the same rows
//    raw in one transaction and posting them with the ledger procedure, no window (bound: 2 times);
//  - typing a line (goods code, quantity, price filled, footer updated) on a bill of 1,000 lines vs one
//    of 10 lines (bound: 1.5 times: the cost must not grow with the bill).
// Usage: bench_billwindow_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "data/accountset.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "documents/goodsbills.h"
#include "documents/install.h"
#include "server/server.h"
#include "support/services.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

using namespace kx;
using documents::TFormDoubleTableROOT;
using documents::TFormStoreDouble;

namespace {

using bench::ms;
using bench::median;

constexpr int kGoods = 100;
constexpr int kLines = 1000;
int g_bill = 0;

// An error or a warning shown, or a bill left unposted: each fails the run as a figure over its bound.
int g_faults = 0;

// Every question answered Yes, every box acknowledged, nothing shown.
class Quiet : public MessageService {
public:
    BoxAnswer show(const MessageRequest& r) override
    {
        if (r.icon == BoxIcon::Error || r.icon == BoxIcon::Warning) {
            std::printf("   ** message: %s\n", qPrintable(r.text));
            ++g_faults;
        }
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
    }
};

QString goods(int i) { return QStringLiteral("G%1").arg(i % kGoods, 4, 10, QLatin1Char('0')); }

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('01', '01', '总仓')"));
    c.exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES ('V1', 'V1', '供应商')"));
    for (int g = 0; g < kGoods; ++g) {
        c.exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, STOREID, INF_COSTINGTYPEID) VALUES (?, ?, ?, '个', '01', 1)"),
               {goods(g), goods(g), QStringLiteral("货品%1").arg(g)});
        c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE, PPRICE) VALUES (?, ?, 1, '个', 1, 2.5)"),
               {goods(g), goods(g) + QLatin1Char('U')});
    }
    c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, NEGCLOSEOFF = 1, CG_TAXRATE = 17 WHERE GUID = '0001'"));
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '201501' WHERE OPTIONNAME = 'YYYYMM'"));
    tx.commit();
}

// A receipt of n lines written raw in one transaction, as a save writes it.
QString writeRaw(Connection& c, int lines)
{
    const QString id = QStringLiteral("R%1").arg(++g_bill, 8, 10, QLatin1Char('0'));
    Transaction tx(c);
    c.exec(QStringLiteral("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID) VALUES (?, ?, ?, '201501', 'V1')"),
           {id, id, QDate(2015, 1, 10)});
    QSqlQuery q = c.prepare(QStringLiteral("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, "
                                           "DISC, TAXRATE, TAXPRICE, AMT, TAXAMT, TAXJIN) VALUES (?, ?, ?, ?, '01', 2, 2.5, 100, 17, "
                                           "2.925, 5, 5.85, 0.85)"));
    for (int i = 0; i < lines; ++i) {
        q.bindValue(0, id);
        q.bindValue(1, QStringLiteral("%1-%2").arg(id).arg(i, 5, 10, QLatin1Char('0')));
        q.bindValue(2, goods(i));
        q.bindValue(3, goods(i) + QLatin1Char('U'));
        c.execPrepared(q);
    }
    tx.commit();
    return id;
}

void tally(Connection& c, const QString& id)
{
    const ProcResult r = c.call(QStringLiteral("STORE_Tally"), {id, QStringLiteral("STORECGRKM")});
    if (r.output(3).toInt() != 2)
        throw KxError(QStringLiteral("posting answered %1").arg(r.output(2).toString()));
}

// The lines a bill window opens with (its line packet); the rest are read as the grid scrolls to them.
constexpr int kOpenLines = 100;

// What the window shows, done plainly: the master row in a column of line edits, its first lines in a
// table view over a query model and the sums of every line in a label, in a window of the work area's
// size kept from one bill to the next as the bill window is, shown and painted.
class PlainBill {
public:
    explicit PlainBill(QSize size)
    {
        m_body.resize(size);
        auto* layout = new QVBoxLayout(&m_body);
        m_header = new QFormLayout;
        layout->addLayout(m_header);
        m_lines = new QTableView;
        m_lines->setModel(&m_model);
        layout->addWidget(m_lines, 1);
        m_sums = new QLabel;
        layout->addWidget(m_sums);
    }

    double show(Connection& c, const QString& id)
    {
        return ms([&] {
            QSqlQuery master = read(c, "select * from STORECGRKM where BILLID = ?", id);
            if (master.next()) {
                const QSqlRecord r = master.record();
                for (int f = 0; f < r.count(); ++f) {
                    if (f == int(m_edits.size())) {
                        m_edits.push_back(new QLineEdit);
                        m_header->addRow(r.fieldName(f), m_edits.back());
                    }
                    m_edits[f]->setText(master.value(f).toString());
                }
            }
            m_model.setQuery(read(c, m_linesSql, id));
            QSqlQuery sums = read(c, "select SUM(UNITQTY), SUM(AMT), SUM(TAXJIN), SUM(TAXAMT) from STORECGRKD where BILLID = ?", id);
            if (sums.next())
                m_sums->setText(QStringLiteral("%1  %2  %3  %4").arg(sums.value(0).toString(), sums.value(1).toString(),
                                                                       sums.value(2).toString(), sums.value(3).toString()));
            m_body.show();
            QApplication::processEvents();
        });
    }

    void hide()
    {
        m_body.hide();
        QApplication::processEvents();
    }

private:
    static QSqlQuery read(Connection& c, const QByteArray& sql, const QString& id)
    {
        QSqlQuery q = c.prepare(QString::fromLatin1(sql));
        q.bindValue(0, id);
        c.execPrepared(q);
        return q;
    }

    const QByteArray m_linesSql = QByteArray("select * from STORECGRKD where BILLID = ? ORDER BY ITEMNO LIMIT ") + QByteArray::number(kOpenLines);
    QWidget m_body;
    QFormLayout* m_header = nullptr;
    std::vector<QLineEdit*> m_edits;
    QTableView* m_lines = nullptr;
    QSqlQueryModel m_model;
    QLabel* m_sums = nullptr;
};

// A window on the bills of the period as the menu opens it, on its own.
TFormStoreDouble* openOn()
{
    TFormStoreDouble* w = TFormDoubleTableROOT::create<TFormStoreDouble>(nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    return w;
}

// A bill opened from a list through the main window, shown and painted in the work area.
QMdiSubWindow* openFromList(TFrmMain& main, const QString& id)
{
    main.OpenBillCGRK(id);
    QApplication::processEvents();
    QMdiSubWindow* s = main.mdiArea()->activeSubWindow();
    auto* w = s ? qobject_cast<TFormStoreDouble*>(s->widget()) : nullptr;
    if (!w || w->qryMaster->value(QStringLiteral("BILLID")).toString() != id)
        throw KxError(QStringLiteral("the bill did not open"));
    // What the plain read reads: the window opened with its first lines, not more.
    if (w->qryDetail->recordCount() < kOpenLines)
        throw KxError(QStringLiteral("the bill opened with %1 lines").arg(w->qryDetail->recordCount()));
    return s;
}

// Closed by its frame, as the operator closes it, with what follows the closing (the window behind
// it maximised again, the frame freed) done before the next open.
void closeWindow(QMdiSubWindow* s)
{
    s->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

void trigger(QWidget* w, const char* action) { w->findChild<QAction*>(QLatin1String(action))->trigger(); }

// Types one line into the bill being edited: goods by code, a quantity; the price comes from the vendor.
void typeLine(TFormStoreDouble* w, int i)
{
    trigger(w, "ActionNewSub");
    const int row = w->qryDetail->currentRow();
    w->enterCell(row, QStringLiteral("GOODSCODE"), goods(i));
    w->enterCell(row, QStringLiteral("UNITQTY"), QStringLiteral("2"));
    w->qryDetail->post();
}

// A new bill in the window with n typed lines, left in edit state.
void newBill(TFormStoreDouble* w, int lines)
{
    trigger(w, "ActionNew");
    w->qryMaster->setValue(QStringLiteral("VENDORID"), QStringLiteral("V1"));
    const int first = w->qryDetail->currentRow();
    w->enterCell(first, QStringLiteral("GOODSCODE"), goods(0));
    w->qryDetail->post();
    for (int i = 1; i < lines; ++i)
        typeLine(w, i);
}

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-52s %9.2f ms  baseline %9.2f ms  ratio %5.2f (bound %.1f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    return ratio > bound ? 1 : 0;
}

int run(const char* engine, Connection& c, const LinkString& link)
{
    setUp(c);
    TDmData dm;
    dm.useConnection(Connection::open(link));
    SystemInfo.YYYYMM = QStringLiteral("201501");
    SystemInfo.SysDate = QDateTime(QDate(2015, 1, 10), QTime(9, 0));
    SystemInfo.UserID = QStringLiteral("0001");
    SystemInfo.UserName = QStringLiteral("基准");
    TFrmMain main;
    main.show();
    QApplication::processEvents();
    int over = 0;

    // Opening a 1,000-line bill from a list: built the first time (every window closed before, so none
    // is kept), then again with the window kept from the last one.
    const QString big = writeRaw(c, kLines);
    closeWindow(openFromList(main, big));   // warm-up
    std::vector<double> plain, first, window;
    for (int r = 0; r < 9; ++r) {
        main.closeChildWindows();
        QMdiSubWindow* s = nullptr;
        first.push_back(ms([&] { s = openFromList(main, big); }));
        closeWindow(s);
    }
    {
        PlainBill plainBill(main.mdiArea()->viewport()->size());
        plainBill.show(c, big);   // warm-up
        plainBill.hide();
        for (int r = 0; r < 9; ++r) {
            plain.push_back(plainBill.show(c, big));
            plainBill.hide();
            QMdiSubWindow* s = nullptr;
            window.push_back(ms([&] { s = openFromList(main, big); }));
            closeWindow(s);
        }
    }
    std::printf("%-10s %-52s %9.2f ms  (%.2f times the plain showing, no bound)\n", engine, "first open of a 1,000-line bill",
                median(first), median(first) / median(plain));
    over += report(engine, "open a 1,000-line bill again vs plain showing", median(window), median(plain), 2);
    main.closeChildWindows();

    // Save and post through the controller vs raw rows posted by the ledger.
    std::vector<double> ledger, controller;
    for (int r = 0; r < 5; ++r) {
        ledger.push_back(ms([&] {
            const QString id = writeRaw(c, kLines);
            tally(c, id);
        }));
        TFormStoreDouble* w = openOn();
        newBill(w, kLines);
        controller.push_back(ms([&] {
            trigger(w, "ActionPost");
            trigger(w, "ActionAccount");
        }));
        if (w->qryMaster->value(QStringLiteral("FLAGPOST")).toInt() != 1) {
            std::printf("   ** the bill was not posted\n");
            ++g_faults;
        }
        delete w;
    }
    over += report(engine, "save and post 1,000 lines vs raw rows and ledger post", median(controller), median(ledger), 2);

    // Typing a line on a short and on a long bill, in alternating rounds so that the machine's load
    // falls on both alike.
    TFormStoreDouble* shortBill = openOn();
    newBill(shortBill, 10);
    TFormStoreDouble* longBill = openOn();
    newBill(longBill, kLines);
    std::vector<double> shortTimes, longTimes;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 10; ++i)
            shortTimes.push_back(ms([&] { typeLine(shortBill, i); }));
        for (int i = 0; i < 10; ++i)
            longTimes.push_back(ms([&] { typeLine(longBill, i); }));
    }
    for (TFormStoreDouble* w : {shortBill, longBill}) {
        w->DBOperation1->CancelBill();
        delete w;
    }
    over += report(engine, "type a line on 1,000 lines vs on 10 lines", median(longTimes), median(shortTimes), 1.5);
    return over + std::exchange(g_faults, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Services::setMessages(std::make_shared<Quiet>());
    server::registerServerProcedures();
    documents::install();
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
