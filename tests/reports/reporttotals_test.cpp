// A report window's footer totals: a summary's are the sums of the rows its run reads to the end; a list
// read a page at a time has them summed by the engine on the query worker while the first page is already
// on screen. Either way they agree with the lines shown, belong to the run on screen, reach the print when
// it is asked for at once, and a window closed while they are summed goes without waiting or harm.
#include "reportfixture.h"
#include "kxpaths.h"

#include "app/routines.h"
#include "data/procedures.h"
#include "data/queryworker.h"
#include "printing/report.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

class ReportTotals : public ReportBooks {
protected:
    void TearDown() override
    {
        WorkerQuery::setBeforeRun({});
        m_gate.release(100);
        WorkerQuery::waitIdle();
        TReportWindow::setPreviewRunner({});
        TReportWindow::setTemplateFolder({});
        ReportBooks::TearDown();
    }
    // Holds the worker before each statement until let go.
    void hold()
    {
        WorkerQuery::setBeforeRun([this] {
            m_entered.release();
            m_gate.tryAcquire(1, 60000);
        });
    }
    void letGo(int statements = 1) { m_gate.release(statements); }
    // The worker's answers delivered, as the event loop delivers them to a user who waits.
    static void settle()
    {
        WorkerQuery::waitIdle();
        QCoreApplication::processEvents();
    }
    // The footer cell as the list shows it now.
    static QString shown(TReportWindow* w, const QString& field) { return dynamic_cast<ListColumnsHost*>(w->list())->footerText(field); }
    static void setRange(TReportWindow* w, const QDate& from, const QDate& to)
    {
        if (auto* box = w->findChild<QCheckBox*>("CheckBox20"))
            box->setChecked(true);
        // The current stock has no dates.
        if (auto* edit = w->findChild<QDateEdit*>("DateTimePicker21")) {
            edit->setDate(from);
            w->findChild<QDateEdit*>("DateTimePicker22")->setDate(to);
        }
    }
    // What a total reads as over the lines shown (headings and subtotals left out): their sum, or for an
    // average the mean of the lines that have a value.
    QString expectedText(TReportWindow* w, const reports::Total& t)
    {
        RowStoreModel* m = w->rows();
        m->fetchAll();
        const int kind = modelSectionOf(m, "ROWKIND"), c = modelSectionOf(m, t.field);
        EXPECT_GE(c, 0) << t.field.toStdString();
        double s = 0;
        int n = 0;
        for (int r = 0; r < m->rowCount(); ++r)
            if ((kind < 0 || m->value(r, kind).toInt() == 0) && !(t.average && m->isNull(r, c))) {
                s += m->value(r, c).toDouble();
                ++n;
            }
        if (t.average)
            s = n ? s / n : 0;
        QString text = reports::totalText(t.quantity ? std::round(s * 10000) / 10000 : RoundTo2(s));
        for (const reports::Column& col : w->spec().columns)
            if (col.fmt == reports::Fmt::Rate && col.field.compare(t.field, Qt::CaseInsensitive) == 0)
                text += '%';
        return text;
    }
    void expectTotals(TReportWindow* w)
    {
        for (const reports::Total& t : w->spec().totals) {
            EXPECT_EQ(shown(w, t.field), expectedText(w, t)) << t.field.toStdString();
            if (!t.variable.isEmpty())
                EXPECT_EQ(w->AcReport1->variable(t.variable), shown(w, t.field)) << t.variable.toStdString();
        }
    }
    int sessionsOnTheSet()
    {
        return db().dialect().isPostgres()
                   ? db().scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()").toInt()
                   : 0;
    }

    QSemaphore m_gate, m_entered;
};

// Every window with totals (but the ones that run only once a party is chosen), as its description says
// it reads: a list read a page at a time, and the summaries and the current stock, which a run reads to
// the end.
QList<const reports::ReportSpec*> withTotals(reports::Reads reads)
{
    QList<const reports::ReportSpec*> out;
    for (const reports::ReportSpec& s : reports::reportSpecs()) {
        bool party = false;
        for (const reports::Filter& f : s.filters)
            party = party || !f.required.isEmpty();
        if (!s.totals.isEmpty() && !party && (s.reads == reads || (reads == reports::Reads::Range && s.reads == reports::Reads::State)))
            out << &s;
    }
    return out;
}

// A summary's totals are the sums of its rows, which the run reads to the end: they show with the first
// page, and nothing goes to the engine for them, however few rows the list takes at a time.
TEST_P(ReportTotals, ASummaryShowsTheSumsOfItsRowsWithTheFirstPage)
{
    writeBooks();
    hold();
    const QList<const reports::ReportSpec*> specs = withTotals(reports::Reads::Range);
    ASSERT_GE(specs.size(), 10);
    int listed = 0;   // the warehouse bills' summaries list nothing of these books
    for (const reports::ReportSpec* spec : specs)
        for (const int chunk : {RowStoreModel::DefaultChunk, 1}) {
            SCOPED_TRACE(spec->formName().toStdString() + " taking " + std::to_string(chunk));
            TReportWindow* w = open(spec->formName());
            w->rows()->setChunkSize(chunk);
            setRange(w, QDate(2015, 1, 1), QDate(2015, 12, 31));
            w->ToolButton5Click();
            listed += w->rows()->rowCount() > 1 && chunk == 1;
            expectTotals(w);
        }
    EXPECT_GE(listed, 8);
    EXPECT_EQ(m_entered.available(), 0);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// A list read a page at a time has its totals summed by the engine over its lines while the first page is
// on screen, and they agree with the lines; a list whose rows all came with the first page sums them.
TEST_P(ReportTotals, AListsTotalsComeAfterItsFirstPageAndAgreeWithItsLines)
{
    writeBooks();
    hold();
    const QList<const reports::ReportSpec*> specs = withTotals(reports::Reads::Page);
    ASSERT_GE(specs.size(), 8);
    int listed = 0;   // the purchase invoice list has no receipt to invoice in these books
    for (const reports::ReportSpec* spec : specs) {
        SCOPED_TRACE(spec->formName().toStdString());
        // All its rows in the first page: summed at once.
        TReportWindow* whole = open(spec->formName());
        setRange(whole, QDate(2015, 1, 1), QDate(2015, 12, 31));
        whole->ToolButton5Click();
        ASSERT_TRUE(whole->rows()->atEnd());
        if (whole->rows()->rowCount() == 0)
            continue;
        ++listed;
        EXPECT_EQ(m_entered.available(), 0);
        for (const reports::Total& t : spec->totals)
            EXPECT_EQ(shown(whole, t.field), expectedText(whole, t)) << t.field.toStdString();
        // A row at a time in a list one row high, as a long list's first page fills its window: the totals
        // are still being summed when the first row shows.
        TReportWindow* w = open(spec->formName());
        w->list()->setFixedHeight(1);
        w->rows()->setChunkSize(1);
        setRange(w, QDate(2015, 1, 1), QDate(2015, 12, 31));
        w->ToolButton5Click();
        QCoreApplication::processEvents();
        if (!spec->labelField.isEmpty())
            EXPECT_EQ(shown(w, spec->labelField), QStringLiteral("     合       计"));
        for (const reports::Total& t : spec->totals) {
            EXPECT_EQ(shown(w, t.field), QString()) << t.field.toStdString();
            if (!t.variable.isEmpty())
                EXPECT_EQ(w->AcReport1->variable(t.variable), QString()) << t.variable.toStdString();
        }
        m_entered.acquire();
        letGo();
        settle();
        for (const reports::Total& t : spec->totals)
            EXPECT_EQ(shown(w, t.field), shown(whole, t.field)) << t.field.toStdString();
        expectTotals(w);
    }
    EXPECT_EQ(listed, specs.size() - 1);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// Run again with other dates before the first run's totals are shown, whether they are still being
// summed or already summed and on their way: only the second run's totals ever show.
TEST_P(ReportTotals, ARunAgainShowsOnlyItsOwnTotals)
{
    writeBooks();
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "first totals being summed" : "first totals on their way");
        TReportWindow* w = open("FormXSFaPiaoTJB");
        w->rows()->setChunkSize(1);
        setRange(w, QDate(2015, 1, 1), QDate(2015, 12, 31));
        if (held)
            hold();
        w->ToolButton5Click();
        const QString whole = expectedText(w, w->spec().totals[0]);
        if (!held)
            WorkerQuery::waitIdle();
        setRange(w, QDate(2015, 1, 5), QDate(2015, 1, 20));
        w->ToolButton5Click();
        if (held) {
            WorkerQuery::setBeforeRun({});
            letGo();
        }
        settle();
        QCoreApplication::processEvents();
        expectTotals(w);
        EXPECT_NE(shown(w, w->spec().totals[0].field), whole);
    }
}

// Printing at once after a run waits for the run's totals; when the worker is busy with another
// window's, the window sums its own at once.
TEST_P(ReportTotals, PrintStraightAfterARunHasTheRunsTotals)
{
    writeBooks();
    QMap<QString, QString> seen;
    TReportWindow::setPreviewRunner([&](printing::Report& r, bool) { seen = r.variables(); });
    TReportWindow::setTemplateFolder(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    auto printed = [&](TReportWindow* w) {
        for (const reports::Total& t : w->spec().totals)
            EXPECT_EQ(seen.value(t.variable), expectedText(w, t)) << t.variable.toStdString();
    };

    TReportWindow* w = open("FormSTOREMXB");
    w->rows()->setChunkSize(1);
    setRange(w, QDate(2015, 1, 1), QDate(2015, 12, 31));
    w->ToolButton5Click();
    w->ToolButton8Click();
    printed(w);

    hold();
    TReportWindow* busy = open("FormXSFaPiaoTJB");
    busy->rows()->setChunkSize(1);
    setRange(busy, QDate(2015, 1, 1), QDate(2015, 12, 31));
    busy->ToolButton5Click();
    m_entered.acquire();   // the worker is at the first window's totals
    seen.clear();
    w->ToolButton5Click();
    w->ToolButton8Click();
    printed(w);
    expectTotals(w);
    letGo();
    settle();
    expectTotals(busy);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// Closing a window while its totals are summed neither waits for them nor shows them anywhere, and the
// worker leaves no session on the account set.
TEST_P(ReportTotals, ClosingWhileTheTotalsAreSummedIsQuiet)
{
    writeBooks();
    TReportWindow* w = open("FormXSFaPiaoTJB");
    w->rows()->setChunkSize(1);
    setRange(w, QDate(2015, 1, 1), QDate(2015, 12, 31));
    w->ToolButton5Click();
    settle();
    const int sessions = sessionsOnTheSet();
    hold();
    w->setAttribute(Qt::WA_DeleteOnClose, true);
    QPointer<TReportWindow> gone(w);
    w->ToolButton5Click();
    m_entered.acquire();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    letGo();
    settle();
    // The server lets a session go a moment after its client has closed it.
    for (int i = 0; i < 100 && sessionsOnTheSet() != sessions; ++i)
        QThread::msleep(50);
    EXPECT_EQ(sessionsOnTheSet(), sessions);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// Totals the engine cannot sum leave the footer and the print variables empty, with the first page
// shown and the reason in the error log.
TEST_P(ReportTotals, TotalsThatFailLeaveTheFooterEmpty)
{
    writeBooks();
    QTemporaryDir dir;
    SetErrorLogPath(dir.filePath("errorlog.txt"));
    const QString proc = reports::findReportSpec("TFormSTOREMXB")->sql;
    const ProcBody original = ProcRegistry::instance().find(proc);
    ProcRegistry::instance().replace(proc, [original](Connection& c, const QVariantList& in) {
        ProcResult r = original(c, in);
        r.lines.sql = QStringLiteral("SELECT * FROM KX_NO_SUCH_LINES");
        r.lines.params.clear();
        return r;
    });
    TReportWindow* w = open("FormSTOREMXB");
    w->rows()->setChunkSize(1);
    setRange(w, QDate(2015, 1, 1), QDate(2015, 12, 31));
    w->ToolButton5Click();
    settle();
    ProcRegistry::instance().replace(proc, original);
    SetErrorLogPath({});
    EXPECT_GT(w->rows()->rowCount(), 0);
    EXPECT_EQ(shown(w, w->spec().labelField), QStringLiteral("     合       计"));
    for (const reports::Total& t : w->spec().totals) {
        EXPECT_EQ(w->footerText(t.field), QString()) << t.field.toStdString();
        EXPECT_EQ(w->AcReport1->variable(t.variable), QString()) << t.variable.toStdString();
    }
    QFile log(dir.filePath("errorlog.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().toUpper().contains("KX_NO_SUCH_LINES"));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

INSTANTIATE_ENGINES(ReportTotals);

} // namespace
