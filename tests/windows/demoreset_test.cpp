// The demo's books emptied by "系统数据重建" from the main window's menu, as the administrator does it with
// the rights applied, on both engines: no report shows a figure of the old books in any month of the demo's
// year, the set reads as a new one, and no month-end closing of the old books can be undone on the new.
#include "demowindows.h"

#include "app/menucommands.h"
#include "app/picklists.h"
#include "documents/period.h"
#include "reports/reportspec.h"
#include "reports/reportwindow.h"
#include "widgets/listcolumns.h"
#include "widgets/rowstore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace kx::test {

namespace {

using reports::Fmt;
using reports::FilterKind;

class DemoReset : public DemoMenuTest {
protected:
    void SetUp() override
    {
        openDemo(GetParam());
        logInRights();
        // 是 to the reset's question, 确定 to every notice.
        services.messages->onShow = [](const MessageRequest& r) {
            return r.buttons == BoxButtons::YesNo ? BoxAnswer::Yes : BoxAnswer::Ok;
        };
        ASSERT_NO_FATAL_FAILURE(showMain());
        services.messages->clear();
    }
    void TearDown() override
    {
        setPickRunner({});
        logOutRights();
        closeDemo();
    }

    // The party with the most entries in one of the demo's flows of receivables or payables.
    QString busiest(const char* flow, const char* party)
    {
        return db().scalar(QStringLiteral("SELECT %2 FROM %1 GROUP BY %2 ORDER BY COUNT(*) DESC, %2").arg(flow, party)).toString();
    }
};

// Every figure a report shows after a run: a value other than 0 under a column of numbers, and a total
// other than 0 in the footer, each with its column's field.
QStringList figuresOf(reports::TReportWindow& w)
{
    QStringList out;
    RowStoreModel* rows = w.rows();
    rows->fetchAll();
    for (const reports::Column& col : w.spec().columns) {
        if (col.fmt == Fmt::Text || col.fmt == Fmt::Date)
            continue;
        const int at = modelSectionOf(rows, col.field);
        for (int r = 0; at >= 0 && r < rows->rowCount(); ++r)
            if (rows->value(r, at).toDouble() != 0)
                out << col.field + QLatin1Char('=') + rows->value(r, at).toString();
    }
    for (const reports::Total& t : w.spec().totals) {
        const QString shown = w.footerText(t.field);
        if (QString(shown).remove(QLatin1Char(',')).toDouble() != 0)
            out << t.field + QStringLiteral(" 合计=") + shown;
    }
    return out;
}

} // namespace

TEST_P(DemoReset, NoReportShowsAFigureOfTheOldBooksAndTheSetIsANewOne)
{
    const int year = db().scalar("SELECT MAX(YYYYMM) FROM PERIODCLOSE").toString().left(4).toInt();
    ASSERT_GT(db().scalar("SELECT COUNT(*) FROM PARTYINIT").toInt(), 0) << "the demo keeps the parties' openings";
    const QStringList parties{busiest("CLIENTBILLFLOW", "CLIENTID"), busiest("VENDORBILLFLOW", "VENDORID")};

    main->findChild<QAction*>(QStringLiteral("N19"))->trigger();
    ASSERT_EQ(services.messages->texts(),
              (QStringList{QStringLiteral("确定要删除系统中所有的单据和帐目吗？"), QStringLiteral("系统数据重建完毕")}));
    EXPECT_EQ(SystemInfo.YYYYMM, QStringLiteral("199912"));
    EXPECT_EQ(main->panel(7)->text(), QStringLiteral("会计期间：1999年12月"));
    EXPECT_EQ(db().scalar("SELECT STATUS FROM ACCINFO WHERE GUID = '0001'").toInt(), 0);
    for (const char* party : {"CLIENT", "VENDOR"})
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BEGINAMOUNT <> 0").arg(party)).toInt(), 0) << party;
    services.messages->clear();

    // Every report window of the menu, over each month of the demo's year (a report that needs a party,
    // over the party with the most business of the demo).
    setPickRunner([parties](PickListDialog& d) {
        for (int r = 0; r < d.rows().size(); ++r)
            if (parties.contains(d.rows().value(r, d.keyField()).toString().trimmed()))
                d.setCurrentRow(r);
        return int(QDialog::Accepted);
    });
    int reportsRun = 0;
    for (const MenuCommand& c : menuCommands()) {
        if (!reports::findReportSpec(QString::fromLatin1(c.target)))
            continue;
        auto* w = menu<reports::TReportWindow>(c.item);
        ASSERT_TRUE(w) << c.item;
        SCOPED_TRACE(c.target);
        ++reportsRun;
        QList<std::pair<QDateEdit*, QDateEdit*>> ranges;
        for (const reports::Filter& spec : w->spec().filters) {
            const reports::Filter f = reports::resolved(spec);
            if (f.kind == FilterKind::Date) {
                ranges.append(std::pair{w->findChild<QDateEdit*>(f.keyEdit), w->findChild<QDateEdit*>(f.nameEdit)});
                if (auto* box = w->findChild<QCheckBox*>(f.check))
                    box->setChecked(true);
            } else if (!f.required.isEmpty()) {
                w->findChild<QPushButton*>(f.button)->click();
            }
        }
        for (int month = 1; month <= (ranges.isEmpty() ? 1 : 12); ++month) {
            const QDate first(year, month, 1);
            for (const auto& [from, to] : ranges) {
                from->setDate(first);
                to->setDate(first.addMonths(1).addDays(-1));
            }
            w->findChild<QAbstractButton*>(QStringLiteral("ToolButton5"))->click();
            const QStringList figures = figuresOf(*w);
            EXPECT_TRUE(figures.isEmpty()) << first.toString("yyyy-MM").toStdString() << ": " << figures.join(' ').toStdString();
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(reportsRun, 40);
    EXPECT_EQ(services.messages->texts(), QStringList()) << services.messages->texts().join('|').toStdString();

    // Enabled in the second month of the demo's year, whose month before the old books had closed: that
    // closing is not the new books' to undo.
    auto* start = menu<TFORMSTART>("N93");
    ASSERT_TRUE(start);
    start->yearSpin()->setValue(year);
    start->monthSpin()->setValue(2);
    start->findChild<QPushButton*>(QStringLiteral("BitBtnRun"))->click();
    const QString second = QString::number(year) + QStringLiteral("02");
    ASSERT_EQ(SystemInfo.YYYYMM, second) << services.messages->texts().join('|').toStdString();
    services.messages->clear();
    auto* undo = menu<TFrmYueJieDel>("N89");
    ASSERT_TRUE(undo);
    undo->findChild<QPushButton*>(QStringLiteral("BitBtnRun"))->click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("没有可以取消的月末结帐")});
    EXPECT_EQ(SystemInfo.YYYYMM, second);
    EXPECT_EQ(main->panel(7)->text(), QStringLiteral("会计期间：%1年02月").arg(year));
    EXPECT_EQ(db().scalar("SELECT COALESCE(SUM(APRICE), 0) FROM GOODS").toDouble(), 0);
}

INSTANTIATE_ENGINES(DemoReset);

} // namespace kx::test
