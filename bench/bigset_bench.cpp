// The program at a large history against the same program at the normal demo's, on each engine. Both sets
// come from the demo generator (bench/demoset.h keeps them in the benchmark cache, made once) and are
// restored from their backups, so each figure is the same work on a short and on a long history:
//  - restoring the backup vs the engine's own bulk load of the same rows into the same schema (SQLite:
//    INSERT ... SELECT from the attached file; PostgreSQL: COPY), both timed from an empty server to a
//    committed set (bound: 2 times), on both sets;
//  - typing 100 lines into a purchase receipt window, posting a 100-line receipt, and the first page of
//    every report window opened as an operator opens it (dates of the day) and over the whole history:
//    long history vs short (bound 1.5: flat in history); a line list that sorts by the goods' code also so
//    sorted. A summary over the whole history reads every line it sums, so its bound is 1.5 times the
//    ratio of the histories' stock flows (linear at most);
//  - for a report window with footer totals (summed by the engine on the query worker while the first
//    page is on screen), the time from the run to the footer holding them, as opened and over the whole
//    history: long vs short, with the summary's bound (the totals sum every line of the range);
//  - recomputing and closing the current month, per stock-flow row of that month, long vs short
//    (bound 1.5: a month's work does not grow with the months before it).
// Usage: bench_bigset_bench [host:port [BILLS_PER_MONTH]]   (PostgreSQL from the argument or KX_TEST_PG)
//        KX_BENCH_REPORTS=FormXSMXB,FormCGMXB runs only those report windows (names as their forms are called)
//        bench_bigset_bench --make-only [BILLS_PER_MONTH]     (makes the cached sets and stops)
#include "benchengines.h"
#include "bulkload.h"
#include "demoset.h"

#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "data/procedures.h"
#include "data/queryworker.h"
#include "documents/goodsbills.h"
#include "reports/reportspec.h"
#include "reports/reportwindow.h"
#include "server/period.h"
#include "server/server.h"
#include "support/services.h"
#include "widgets/listviews.h"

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

class Quiet : public MessageService {
public:
    BoxAnswer show(const MessageRequest& r) override
    {
        if (r.icon == BoxIcon::Error || r.icon == BoxIcon::Warning)
            std::printf("   message: %s\n", qPrintable(r.text));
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
    qint64 flows = 0;
    QString vendor, store;
    QStringList codes, goods, units;
};

void trigger(QWidget* w, const char* action) { w->findChild<QAction*>(QLatin1String(action))->trigger(); }

// Typing 100 lines of the set's goods into a new purchase receipt, as billwindow_bench types them; the
// window works on the data module's connection, which is the set's own for the turn.
double typeLines(TDmData& dm, const OpenSet& set)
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
    w->DBOperation1->CancelBill();
    delete w;
    return t;
}

// A 100-line receipt saved raw and posted by the ledger: the posting is timed. It is posted on the
// connection the lines were just typed on, as the program types and posts a bill on one session (a second
// session would find the file changed and read its pages afresh, which the program never pays).
double postBill(Connection& c, const OpenSet& set, int round)
{
    const QString id = QStringLiteral("BIG%1").arg(round, 6, 10, QLatin1Char('0'));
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
};

// From the run (timed by t) to the footer holding the totals: the worker's answer, delivered to the
// window by the event loop as it is to an operator who waits for it. 0 for a window without totals.
double totalsArrive(const reports::ReportSpec& s, reports::TReportWindow* w, const QElapsedTimer& t)
{
    if (s.totals.isEmpty())
        return 0;
    WorkerQuery::waitIdle();
    QApplication::processEvents();
    const double at = double(t.nsecsElapsed()) / 1e6;
    if (dynamic_cast<ListColumnsHost*>(w->list())->footerText(s.totals.first().field).isEmpty())
        std::printf("   %s: no totals in the footer\n", qPrintable(s.formName()));
    return at;
}

// A report window opened and run as the operator opens it, then run again over the whole history: the
// first page, and the totals' arrival.
// sortItem: the item of the window's sort choice to pick first (-1: as it opens).
ReportFigures reportRun(const reports::ReportSpec& s, Connection& c, int sortItem = -1)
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
    f.openedTotals = totalsArrive(s, w, t);
    wholeHistory(w);
    t.restart();
    w->ToolButton5Click();
    QApplication::processEvents();
    f.whole = double(t.nsecsElapsed()) / 1e6;
    f.wholeTotals = totalsArrive(s, w, t);
    delete w;
    return f;
}

double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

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
        for (const auto& r : c.query(QStringLiteral("SELECT BILLID FROM %1 WHERE FLAGPOST = 0").arg(QLatin1String(t))).rows)
            c.call(QStringLiteral("STORE_Tally"), {r[0], QLatin1String(t)});
    const double flows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE YYYYMM = ?"), {kPeriod}).toDouble();
    server::PeriodAnswer a;
    const double recompute = ms([&] { a = server::recomputePeriodCost(c, kPeriod); });
    if (!a.done)
        std::printf("%-10s recompute refused: %s\n", engine, qPrintable(a.text));
    const double close = ms([&] { a = server::closePeriod(c, kPeriod); });
    if (!a.done)
        std::printf("%-10s close refused: %s\n", engine, qPrintable(a.text));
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
    const double history = double(l.flows) / double(s.flows);
    std::printf("%-10s short history %lld stock flows (%d bills a month), long %lld (%d bills a month): %.1f times\n", engine,
                s.flows, kShortBills, l.flows, g_bigBills, history);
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
        typeLines(dm, s);   // warm-up
        // Every figure is taken on the two sets in turns, so that a busy machine slows both alike; the
        // best of the turns is kept.
        std::vector<double> ts, tl, ps, pl;
        for (int r = 0; r < 4; ++r) {
            ts.push_back(typeLines(dm, s));
            ps.push_back(postBill(dm.connection(), s, r));
            tl.push_back(typeLines(dm, l));
            pl.push_back(postBill(dm.connection(), l, r));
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
                // Three turns at least; a window that answers in a few milliseconds gets up to nine, so that
                // a page timed in single milliseconds is not judged on a turn the machine spent elsewhere.
                QElapsedTimer spent;
                spent.start();
                for (int r = 0; r < 9 && (r < 3 || spent.elapsed() < 1500); ++r) {
                    const ReportFigures a = reportRun(spec, *s.c, sortItem);
                    const ReportFigures b = reportRun(spec, *l.c, sortItem);
                    os.push_back(a.opened);
                    ws.push_back(a.whole);
                    ol.push_back(b.opened);
                    wl.push_back(b.whole);
                    ost.push_back(a.openedTotals);
                    wst.push_back(a.wholeTotals);
                    olt.push_back(b.openedTotals);
                    wlt.push_back(b.wholeTotals);
                }
                // A line list shows its first page whatever the history; a summary sums every line of its range.
                const bool lines = spec.title.contains(QStringLiteral("明细")) || spec.title.contains(QStringLiteral("清单"));
                const double bound = lines ? 1.5 : 1.5 * std::max(1.0, history);
                const QByteArray name = spec.formName().toUtf8() + (sortItem >= 0 ? " by goods code" : "");
                over += bench::report(engine, (name + " as opened: long vs short").constData(), least(ol), least(os), bound);
                over += bench::report(engine, (name + " whole history: long vs short").constData(), least(wl), least(ws), bound);
                if (!spec.totals.isEmpty()) {
                    const double sums = 1.5 * std::max(1.0, history);
                    over += bench::report(engine, (name + " totals as opened: long vs short").constData(), least(olt), least(ost), sums);
                    over += bench::report(engine, (name + " totals, whole history: long vs short").constData(), least(wlt), least(wst), sums);
                }
            }
        }
        dm.useConnection(Connection::open(s.link));
    }
    const auto [rs, cs] = closeMonth(engine, *s.c);
    const auto [rl, cl] = closeMonth(engine, *l.c);
    over += bench::report(engine, "recompute the month, per month's flow: long vs short", rl, rs, 1.5);
    over += bench::report(engine, "close the month, per month's flow: long vs short", cl, cs, 1.5);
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
