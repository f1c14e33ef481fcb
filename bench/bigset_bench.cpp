// The program at a large history against the same program at the normal demo's, on each engine. Both sets
// come from the demo generator (bench/demoset.h keeps them in the benchmark cache, made once) and are
// restored from their backups, so each figure is the same work on a short and on a long history:
//  - restoring the backup vs the engine's own bulk load of the same rows into the same schema (SQLite:
//    INSERT ... SELECT from the attached file; PostgreSQL: COPY), both timed from an empty server to a
//    committed set (bound: 2 times), on both sets;
//  - typing 100 lines into a purchase receipt window (each line checked for its goods, quantity and the
//    vendor's price), posting a 100-line receipt, and the first page of every report window opened as an
//    operator opens it (dates of the day) and over the whole history: long history vs short; a line list
//    that sorts by the goods' code also so sorted. Each window's bound follows from what its run reads, as
//    its description says (reports::Reads): a list's first page and the current state are flat (1.5; a
//    first page where the short history lists fewer lines than the long one: 1.5 times the ratio of the
//    lines shown, at most 3, the figure's name giving both); a summary reads every line of its range, so
//    its bound is 1.5 times the ratio of the histories over that range (as opened: the current period's
//    stock flows where its dates always apply, else the whole history's, as its unticked dates read; over
//    the whole history the larger ratio of the stock flows and of the bill lines, which a summary reads
//    one or the other of);
//  - for a report window with footer totals, the time from the run to the footer holding them, as opened
//    and over the whole history: long vs short, with the bound of what the totals sum (a list's and a
//    summary's: the lines of the range; the current state's: the state);
//  - recomputing and closing the current month, per stock-flow row of that month, long vs short
//    (bound 1.5: a month's work does not grow with the months before it).
// A message box the run brings up (an error, a refusal), a refused period step, a typed line that did not
// get its goods or price, a footer without its totals or a window that lists nothing over the whole history
// fails the run as a figure over its bound does.
// Usage: bench_bigset_bench [host:port [BILLS_PER_MONTH]]   (PostgreSQL from the argument or KX_TEST_PG)
//        KX_BENCH_REPORTS=FormXSMXB,FormCGMXB runs only those report windows (names as their forms are called)
//        bench_bigset_bench --make-only [BILLS_PER_MONTH]     (makes the cached sets and stops)
#include "benchengines.h"
#include "bulkload.h"
#include "demoset.h"
#include "listlines.h"

#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "data/billkinds.h"
#include "data/procedures.h"
#include "data/queryworker.h"
#include "documents/goodsbills.h"
#include "reports/reportspec.h"
#include "reports/reportwindow.h"
#include "server/period.h"
#include "server/server.h"
#include "support/services.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <map>

using namespace kx;
using documents::TFormDoubleTableROOT;
using documents::TFormStoreDouble;

namespace {

using bench::median;
using bench::ms;

int g_bigBills = KX_BIGSET_BILLS_PER_MONTH;
constexpr int kShortBills = 150;
const QDate kLastDay(2026, 12, 10);   // the last business day of the sets' current month
const QString kPeriod = QStringLiteral("202612");

// What went wrong besides the figures: each counts as a figure over its bound.
int g_faults = 0;

void fault(const char* engine, const QString& what)
{
    std::printf("%-10s ** %s\n", engine, qPrintable(what));
    std::fflush(stdout);
    ++g_faults;
}

// An error or a warning is a failure of the run; questions are answered Yes.
class Quiet : public MessageService {
public:
    BoxAnswer show(const MessageRequest& r) override
    {
        if (r.icon == BoxIcon::Error || r.icon == BoxIcon::Warning)
            fault("", QStringLiteral("message: ") + r.text);
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Yes;
    }
};

class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(kLastDay, QTime(10, 0)); }
    qint64 idleMs() const override { return 0; }
    void noteInput() override {}
};

QString scriptPath() { return defaultCreationScriptPath(); }
QString seedPath() { return QStringLiteral(KX_DEMO_SEED); }

LinkString serverLink(const LinkString& link, const QString& dir)
{
    return link.engine() == Engine::Postgres
               ? LinkString::postgres(link.host(), link.port(), link.user(), link.password(), QStringLiteral("postgres"))
               : LinkString::sqlite(dir, QStringLiteral("master"));
}

QString newCode() { return QStringLiteral("kxbig_") + QUuid::createUuid().toString(QUuid::Id128).left(8); }

// One restored set, kept open for the figures taken on it.
struct OpenSet {
    QString code;
    LinkString link;
    std::unique_ptr<Connection> c;
    qint64 flows = 0, monthFlows = 0;   // every stock flow, and those of the current period
    qint64 lines = 0;                   // every bill line
    QString vendor, store;
    QStringList codes, goods, units;
};

void trigger(QWidget* w, const char* action) { w->findChild<QAction*>(QLatin1String(action))->trigger(); }

// Typing 100 lines of the set's goods into a new purchase receipt, as billwindow_bench types them; the
// window works on the data module's connection, which is the set's own for the turn. Each line must hold
// the goods typed, the quantity and the vendor's price for it.
double typeLines(const char* engine, TDmData& dm, const OpenSet& set)
{
    dm.useConnection(Connection::open(set.link));
    TFormStoreDouble* w = TFormDoubleTableROOT::create<TFormStoreDouble>(nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    trigger(w, "ActionNew");
    w->qryMaster->setValue(QStringLiteral("VENDORID"), set.vendor);
    const double t = ms([&] {
        for (int i = 0; i < 100; ++i) {
            if (i)
                trigger(w, "ActionNewSub");
            const int row = w->qryDetail->currentRow();
            w->enterCell(row, QStringLiteral("GOODSCODE"), set.codes[i % set.codes.size()]);
            w->enterCell(row, QStringLiteral("UNITQTY"), QStringLiteral("2"));
            w->qryDetail->post();
        }
    });
    int wrong = 0, priced = 0;
    if (w->qryDetail->recordCount() != 100)
        fault(engine, QStringLiteral("the receipt holds %1 typed lines, not 100").arg(w->qryDetail->recordCount()));
    for (int i = 0; i < w->qryDetail->recordCount(); ++i) {
        w->qryDetail->setCurrentRow(i);
        const QString goods = w->qryDetail->value(QStringLiteral("GOODSID")).toString().trimmed();
        const QString unit = w->qryDetail->value(QStringLiteral("UNITID")).toString().trimmed();
        const double price = w->qryDetail->value(QStringLiteral("UNITPRICE")).toDouble();
        priced += price != 0;
        if (goods != set.goods[i % set.goods.size()] || w->qryDetail->value(QStringLiteral("UNITQTY")).toDouble() != 2
            || price != dm.GetPurchasePrice(set.vendor, goods, unit))
            ++wrong;
    }
    if (wrong || !priced)
        fault(engine, QStringLiteral("%1 typed lines without their goods, quantity or price; %2 priced").arg(wrong).arg(priced));
    w->DBOperation1->CancelBill();
    delete w;
    return t;
}

// The key of the receipt the benchmark posts in a turn.
QString benchBillId(int round) { return QStringLiteral("BIG%1").arg(round, 6, 10, QLatin1Char('0')); }

// A 100-line receipt saved raw and posted by the ledger: the posting is timed. It is posted on the
// connection the lines were just typed on, as the program types and posts a bill on one session (a second
// session would find the file changed and read its pages afresh, which the program never pays).
double postBill(Connection& c, const OpenSet& set, int round)
{
    const QString id = benchBillId(round);
    {
        Transaction tx(c);
        c.exec(QStringLiteral("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID) VALUES (?, ?, ?, ?, ?)"),
               {id, id, kLastDay, kPeriod, set.vendor});
        QSqlQuery q = c.prepare(QStringLiteral("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, "
                                               "DISC, TAXRATE, TAXPRICE, AMT, TAXAMT, TAXJIN) VALUES (?, ?, ?, ?, ?, 2, 2.5, 100, 17, "
                                               "2.925, 5, 5.85, 0.85)"));
        for (int i = 0; i < 100; ++i) {
            q.bindValue(0, id);
            q.bindValue(1, QStringLiteral("%1-%2").arg(id).arg(i, 4, 10, QLatin1Char('0')));
            q.bindValue(2, set.goods[i % set.goods.size()]);
            q.bindValue(3, set.units[i % set.units.size()]);
            q.bindValue(4, set.store);
            c.execPrepared(q);
        }
        tx.commit();
    }
    return ms([&] {
        const ProcResult r = c.call(QStringLiteral("STORE_Tally"), {id, QStringLiteral("STORECGRKM")});
        if (r.output(3).toInt() != 2)
            throw KxError(QStringLiteral("posting answered ") + r.output(2).toString());
    });
}

// Takes a receipt posted by postBill back and deletes it, leaving the set's ledger as it was restored.
void takeBack(const char* engine, Connection& c, int round)
{
    const QString id = benchBillId(round);
    const ProcResult r = c.call(QStringLiteral("STORE_Tally_DEL"), {id, QStringLiteral("STORECGRKM")});
    if (r.output(3).toInt() != 2)
        fault(engine, QStringLiteral("taking the receipt back answered ") + r.output(2).toString());
    Transaction tx(c);
    c.exec(QStringLiteral("DELETE FROM STORECGRKD WHERE BILLID = ?"), {id});
    c.exec(QStringLiteral("DELETE FROM STORECGRKM WHERE BILLID = ?"), {id});
    tx.commit();
}

// Sets every date filter of a report window to the whole history and ticks it.
void wholeHistory(reports::TReportWindow* w)
{
    const QList<QDateEdit*> edits = w->findChildren<QDateEdit*>();
    for (int i = 0; i + 1 < edits.size(); i += 2) {
        edits[i]->setDate(QDate(1999, 1, 1));
        edits[i + 1]->setDate(kLastDay);
        if (auto* grid = qobject_cast<QGridLayout*>(edits[i]->parentWidget()->layout())) {
            int row = 0, col = 0, rs = 0, cs = 0;
            grid->getItemPosition(grid->indexOf(edits[i]), &row, &col, &rs, &cs);
            if (QLayoutItem* head = col > 0 ? grid->itemAtPosition(row, col - 1) : nullptr)
                if (auto* box = qobject_cast<QCheckBox*>(head->widget()))
                    box->setChecked(true);
        }
    }
}

struct ReportFigures {
    double opened = 0, whole = 0;               // the first page
    double openedTotals = 0, wholeTotals = 0;   // from the run to the footer holding the totals
    int openedLines = 0, wholeLines = 0;        // the list's lines on that page (headings and subtotals left out)
};

// From the run (timed by t) to the footer holding the totals: the worker's answer, delivered to the
// window by the event loop as it is to an operator who waits for it. 0 for a window without totals.
double totalsArrive(const char* engine, const reports::ReportSpec& s, reports::TReportWindow* w, const QElapsedTimer& t)
{
    if (s.totals.isEmpty())
        return 0;
    WorkerQuery::waitIdle();
    QApplication::processEvents();
    const double at = double(t.nsecsElapsed()) / 1e6;
    for (const reports::Total& total : s.totals)
        if (dynamic_cast<ListColumnsHost*>(w->list())->footerText(total.field).isEmpty()) {
            fault(engine, QStringLiteral("%1: no %2 in the footer").arg(s.formName(), total.field));
            break;
        }
    return at;
}

// A report window opened and run as the operator opens it, then run again over the whole history: the
// first page, and the totals' arrival. A window that lists nothing over the whole history fails.
// sortItem: the item of the window's sort choice to pick first (-1: as it opens).
ReportFigures reportRun(const char* engine, const reports::ReportSpec& s, Connection& c, int sortItem = -1)
{
    ReportFigures f;
    reports::TReportWindow* w = nullptr;
    QElapsedTimer t;
    t.start();
    w = new reports::TReportWindow(s, nullptr, &c);
    w->show();
    if (sortItem >= 0)
        for (int i = 0; i < s.filters.size(); ++i)
            if (s.filters[i].sort)
                w->findChild<QRadioButton*>(QStringLiteral("%1Item%2").arg(reports::resolved(s.filters[i]).check).arg(sortItem))->setChecked(true);
    w->ToolButton5Click();
    QApplication::processEvents();
    f.opened = double(t.nsecsElapsed()) / 1e6;
    f.openedLines = bench::listLines(*w->rows());
    f.openedTotals = totalsArrive(engine, s, w, t);
    wholeHistory(w);
    t.restart();
    w->ToolButton5Click();
    QApplication::processEvents();
    f.whole = double(t.nsecsElapsed()) / 1e6;
    f.wholeLines = bench::listLines(*w->rows());
    f.wholeTotals = totalsArrive(engine, s, w, t);
    if (!w->isOpen() || w->rows()->rowCount() == 0)
        fault(engine, QStringLiteral("%1 lists nothing over the whole history").arg(s.formName()));
    delete w;
    return f;
}

double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The bound of a report window's figure from what its run reads (its description's Reads), not from its
// title: a first page or the current state does not grow with the history (1.5); the lines of a range grow
// with the stock flows of that range, so 1.5 times their ratio between the histories (rangeRatio: the
// current period's as the window opens, every flow's over the whole history). A first page costs the lines
// it shows: where the short history's list ends before a page (a few open orders, say) and the long one's
// shows more lines, the page's bound is 1.5 times the ratio of the lines shown (lineRatio), and at most
// twice that: much of a page's time is the run's own, whatever its lines, so a short list's page is not
// taken for a fraction of a full one's.
double boundOf(reports::Reads reads, double rangeRatio, double lineRatio = 1)
{
    if (reads == reports::Reads::Range)
        return 1.5 * std::max(1.0, rangeRatio);
    return reads == reports::Reads::Page ? 1.5 * std::clamp(lineRatio, 1.0, 2.0) : 1.5;
}

// The long history's lines on a list's first page over the short history's, and the figure's name saying so
// where the two differ (a summary's bound follows its range, whatever it lists).
std::pair<double, QByteArray> linesOfPages(reports::Reads reads, const QByteArray& name, int longLines, int shortLines)
{
    if (reads != reports::Reads::Page || longLines <= shortLines)
        return {1.0, name};
    return {double(longLines) / double(std::max(1, shortLines)), name + QByteArray(" (") + QByteArray::number(shortLines) + " lines vs "
                                                                        + QByteArray::number(longLines) + ")"};
}

// The range a window reads as it opens: the dates of the day where its date range always applies, the
// whole history where the range waits for its box to be ticked.
bool opensOnItsDates(const reports::ReportSpec& s)
{
    for (const reports::Filter& f : s.filters)
        if ((f.kind == reports::FilterKind::Date || f.kind == reports::FilterKind::InvoiceDate) && f.always)
            return true;
    return false;
}

// What a window's totals read: a list's and a summary's sum every line of the range; the current state's,
// the state.
reports::Reads totalsRead(const reports::ReportSpec& s) { return s.reads == reports::Reads::State ? s.reads : reports::Reads::Range; }

// Restores a set and times it against the engine's own bulk load of the same file, in turns; the last
// restored copy is kept open.
OpenSet restoreSet(const char* engine, const ServerAdmin& admin, const LinkString& server, const QString& backup, double& restoreMs,
                   double& bulkMs)
{
    const bench::BackupTables tables = bench::backupTables(backup);
    std::vector<double> restore, bulk;
    OpenSet set;
    for (int r = 0; r < 2; ++r) {
        const QString a = newCode(), b = newCode();
        restore.push_back(ms([&] { KxBackup::restore(admin, a, backup, scriptPath()); }));
        bulk.push_back(ms([&] {
            if (server.engine() == Engine::Postgres)
                bench::postgresBulkLoad(admin, server, b, backup, scriptPath(), tables);
            else
                bench::sqliteBulkLoad(admin, b, backup, scriptPath(), tables);
        }));
        admin.drop(b);
        if (set.code.isEmpty())
            set.code = a;
        else
            admin.drop(a);
    }
    restoreMs = least(restore);
    bulkMs = least(bulk);
    set.link = admin.linkTo(set.code);
    set.c = Connection::open(set.link);
    Connection& c = *set.c;
    if (c.dialect().isPostgres())
        c.exec(QStringLiteral("ANALYZE"));
    set.flows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW")).toLongLong();
    set.monthFlows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE YYYYMM = ?"), {kPeriod}).toLongLong();
    for (const BillKind& k : billKinds())
        set.lines += c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.detailTable())).toLongLong();
    set.vendor = c.scalar(QStringLiteral("SELECT MIN(VENDORID) FROM VENDOR")).toString().trimmed();
    set.store = c.scalar(QStringLiteral("SELECT MIN(STOREID) FROM STORE")).toString().trimmed();
    for (const auto& r : c.query(QStringLiteral("SELECT G.CODE, G.GOODSID, U.UNITID FROM GOODS G JOIN GOODSUNIT U ON U.GOODSID = "
                                               "G.GOODSID AND U.UNITTYPE = 1 WHERE G.INF_COSTINGTYPEID <> 2 ORDER BY G.CODE"))
             .rows) {
        set.codes << r[0].toString().trimmed();
        set.goods << r[1].toString().trimmed();
        set.units << r[2].toString().trimmed();
    }
    std::printf("%-10s restored %s: %lld stock flows\n", engine, qPrintable(QFileInfo(backup).fileName()), set.flows);
    std::fflush(stdout);
    return set;
}

// Recomputing and closing the current month, per stock-flow row of the month: the month's bills left for
// the operator are posted first, as the operator would before closing.
std::pair<double, double> closeMonth(const char* engine, Connection& c)
{
    for (const char* t : {"STORECGRKM", "STOREXSDDM"})
        for (const auto& r : c.query(QStringLiteral("SELECT BILLID FROM %1 WHERE FLAGPOST = 0").arg(QLatin1String(t))).rows) {
            const ProcResult p = c.call(QStringLiteral("STORE_Tally"), {r[0], QLatin1String(t)});
            if (p.output(3).toInt() != 2)
                fault(engine, QStringLiteral("posting before the closing answered ") + p.output(2).toString());
        }
    const double flows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE YYYYMM = ?"), {kPeriod}).toDouble();
    server::PeriodAnswer a;
    const double recompute = ms([&] { a = server::recomputePeriodCost(c, kPeriod); });
    if (!a.done)
        fault(engine, QStringLiteral("recompute refused: ") + a.text);
    const double close = ms([&] { a = server::closePeriod(c, kPeriod); });
    if (!a.done)
        fault(engine, QStringLiteral("close refused: ") + a.text);
    return {recompute / flows, close / flows};
}

int run(const char* engine, Connection&, const LinkString& link)
{
    const QString shortSet = bench::cachedDemoSet(scriptPath(), seedPath(), kShortBills);
    const QString longSet = bench::cachedDemoSet(scriptPath(), seedPath(), g_bigBills);
    QTemporaryDir dir;
    const LinkString server = serverLink(link, dir.path());
    const ServerAdmin admin(server);
    int over = 0;
    double restoreS = 0, bulkS = 0, restoreL = 0, bulkL = 0;
    OpenSet s = restoreSet(engine, admin, server, shortSet, restoreS, bulkS);
    OpenSet l = restoreSet(engine, admin, server, longSet, restoreL, bulkL);
    g_faults = 0;
    // A summary over the whole history reads its stock flows or its bill lines: the larger ratio of the two.
    const double history = std::max(double(l.flows) / double(s.flows), double(l.lines) / double(s.lines));
    const double month = double(l.monthFlows) / double(std::max<qint64>(1, s.monthFlows));
    std::printf("%-10s short history %lld stock flows, %lld bill lines (%d bills a month), long %lld, %lld (%d bills a month): "
                "%.1f times; the current period's flows %.1f times\n",
                engine, s.flows, s.lines, kShortBills, l.flows, l.lines, g_bigBills, history, month);
    over += bench::report(engine, "restore the short set vs the engine's bulk load", restoreS, bulkS, 2);
    over += bench::report(engine, "restore the long set vs the engine's bulk load", restoreL, bulkL, 2);
    {
        TDmData dm;
        SystemInfo.YYYYMM = kPeriod;
        SystemInfo.SysDate = QDateTime(kLastDay, QTime(10, 0));
        SystemInfo.UserID = QStringLiteral("0001");
        SystemInfo.UserName = QStringLiteral("系统管理员");
        dm.useConnection(Connection::open(s.link));
        TFrmMain main;
        typeLines(engine, dm, s);   // warm-up
        // Every figure is taken on the two sets in turns, so that a busy machine slows both alike; the
        // best of the turns is kept. A post takes some ten milliseconds, and a turn the machine spends
        // elsewhere can add half of that to one set's post: nine turns, as the reports' quick pages get.
        std::vector<double> ts, tl, ps, pl;
        const int turns = 9;
        for (int r = 0; r < turns; ++r) {
            ts.push_back(typeLines(engine, dm, s));
            ps.push_back(postBill(dm.connection(), s, r));
            tl.push_back(typeLines(engine, dm, l));
            pl.push_back(postBill(dm.connection(), l, r));
        }
        // The reports and the month steps below are timed on the sets as restored: the 900 lines posted
        // here are many times the short set's month of flows, from which the month's bounds are worked out.
        for (int r = 0; r < turns; ++r) {
            takeBack(engine, *s.c, r);
            takeBack(engine, *l.c, r);
        }
        over += bench::report(engine, "type 100 lines: long history vs short", least(tl), least(ts), 1.5);
        over += bench::report(engine, "post a 100-line bill: long history vs short", least(pl), least(ps), 1.5);
        const QStringList onlyReports = qEnvironmentVariable("KX_BENCH_REPORTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const reports::ReportSpec& spec : reports::reportSpecs()) {
            bool needsParty = false;
            for (const reports::Filter& f : spec.filters)
                needsParty = needsParty || !f.required.isEmpty();
            if (needsParty)
                continue;   // runs only once a party is chosen: the party reports have their own benchmark
            if (!onlyReports.isEmpty() && !onlyReports.contains(spec.formName()))
                continue;
            // A list with a sort by the goods' code is timed as it opens and so sorted.
            std::vector<int> sorts{-1};
            if (spec.goodsCodeSort >= 0)
                sorts.push_back(spec.goodsCodeSort);
            for (const int sortItem : sorts) {
                std::vector<double> os, ol, ws, wl, ost, olt, wst, wlt;
                // Three turns at least; a window whose pages answer in a few milliseconds gets up to nine, so
                // that a page timed in single milliseconds is not judged on a turn the machine spent
                // elsewhere. The pages' time decides, not the totals' that follow them: a list summing a
                // long history for a second still shows its first page in milliseconds.
                double pages = 0;
                ReportFigures a, b;
                for (int r = 0; r < 9 && (r < 3 || pages < 1500); ++r) {
                    a = reportRun(engine, spec, *s.c, sortItem);
                    b = reportRun(engine, spec, *l.c, sortItem);
                    pages += a.opened + a.whole + b.opened + b.whole;
                    os.push_back(a.opened);
                    ws.push_back(a.whole);
                    ol.push_back(b.opened);
                    wl.push_back(b.whole);
                    ost.push_back(a.openedTotals);
                    wst.push_back(a.wholeTotals);
                    olt.push_back(b.openedTotals);
                    wlt.push_back(b.wholeTotals);
                }
                const QByteArray name = spec.formName().toUtf8() + (sortItem >= 0 ? " by goods code" : "");
                const double opened = opensOnItsDates(spec) ? month : history;
                const auto [openedLines, openedName] = linesOfPages(spec.reads, name + " as opened", b.openedLines, a.openedLines);
                const auto [wholeLines, wholeName] = linesOfPages(spec.reads, name + " whole history", b.wholeLines, a.wholeLines);
                over += bench::report(engine, (openedName + ": long vs short").constData(), least(ol), least(os),
                                      boundOf(spec.reads, opened, openedLines));
                over += bench::report(engine, (wholeName + ": long vs short").constData(), least(wl), least(ws),
                                      boundOf(spec.reads, history, wholeLines));
                if (!spec.totals.isEmpty()) {
                    over += bench::report(engine, (name + " totals as opened: long vs short").constData(), least(olt), least(ost),
                                          boundOf(totalsRead(spec), opened));
                    over += bench::report(engine, (name + " totals, whole history: long vs short").constData(), least(wlt), least(wst),
                                          boundOf(totalsRead(spec), history));
                }
            }
        }
        dm.useConnection(Connection::open(s.link));
    }
    const auto [rs, cs] = closeMonth(engine, *s.c);
    const auto [rl, cl] = closeMonth(engine, *l.c);
    over += bench::report(engine, "recompute the month, per month's flow: long vs short", rl, rs, 1.5);
    over += bench::report(engine, "close the month, per month's flow: long vs short", cl, cs, 1.5);
    if (g_faults)
        std::printf("%-10s %d fault(s) besides the figures\n", engine, g_faults);
    over += g_faults;
    for (OpenSet* set : {&s, &l}) {
        set->c->close();
        set->c.reset();
        admin.drop(set->code);
    }
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    server::registerServerProcedures();
    try {
        if (argc > 1 && QByteArray(argv[1]) == "--make-only") {
            if (argc > 2)
                g_bigBills = QString::fromLocal8Bit(argv[2]).toInt();
            bench::cachedDemoSet(scriptPath(), seedPath(), kShortBills);
            std::printf("%s\n", qPrintable(bench::cachedDemoSet(scriptPath(), seedPath(), g_bigBills)));
            return 0;
        }
        if (argc > 2)
            g_bigBills = QString::fromLocal8Bit(argv[2]).toInt();
    } catch (const KxError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    Services::setMessages(std::make_shared<Quiet>());
    Services::setClock(std::make_shared<FixedClock>());
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
