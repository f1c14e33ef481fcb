// The demo account set as a new operator fills in the first bills and reports, on both engines, through
// the main window's menu: lines, header figures and filters take what is typed where it is typed, and
// the windows keep their shape while they do.
#include "demowindows.h"

#include "common/typing.h"

#include "documents/formdoubletableroot.h"
#include "documents/period.h"
#include "app/windowbar.h"
#include "reports/reportwindow.h"
#include "widgets/datasetmodel.h"
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"
#include "data/dataset.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace kx::test {

namespace {

class FirstEntries : public DemoMenuTest {
protected:
    documents::TFormDoubleTableROOT* newBill(const char* action)
    {
        auto* w = menu<documents::TFormDoubleTableROOT>(action);
        EXPECT_TRUE(w) << action;
        if (!w)
            return nullptr;
        w->findChild<QAction*>("ActionNew")->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(w->qryMaster->isEditing()) << services.messages->texts().join('|').toStdString();
        return w;
    }

    // Types a goods code into the line grid, which has the focus, as an operator does: the first key
    // opens the cell's editor, Tab leaves it.
    static void typeCode(documents::TFormDoubleTableROOT* w, const QString& code)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_EQ(target, w->lineGrid());
        QTest::keyClick(target, code.at(0).toLatin1());
        QWidget* editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != target);
        QTest::keyClicks(editor, code.mid(1));
        QTest::keyClick(editor, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }

    QString goodsOf(const char* code)
    {
        return db().scalar("SELECT GOODSID FROM GOODS WHERE CODE = ?", {QString::fromLatin1(code)}).toString().trimmed();
    }
};

} // namespace

// The demo's bills carry 13% value-added tax, and so does a line typed into a new purchase receipt or
// sales delivery (the set's default rates were 0, so every new line had to be corrected by hand).
TEST_P(FirstEntries, NewLinesStartAtTheTaxRateOfTheDemosBills)
{
    for (const char* action : {"N50", "N27"}) {
        SCOPED_TRACE(action);
        auto* w = newBill(action);
        ASSERT_TRUE(w);
        Grid* lines = w->lineGrid();
        const int rate = modelSectionOf(w->dsDetail, "TAXRATE");
        ASSERT_GE(rate, 0);
        ASSERT_GE(lines->model()->rowCount(), 1);
        EXPECT_EQ(lines->model()->index(0, rate).data().toString(), QStringLiteral("13"));
        w->findChild<QAction*>("ActionCancel")->trigger();
    }
}

// "增加明细" appends a line and the goods code typed next lands in it (the button kept the focus, so the
// keys were lost).
TEST_P(FirstEntries, TheCodeTypedAfterAddingALineLandsInTheNewLine)
{
    auto* w = newBill("N50");
    ASSERT_TRUE(w);
    w->lineGrid()->setFocus();
    ASSERT_NO_FATAL_FAILURE(typeCode(w, QStringLiteral("010044")));
    EXPECT_EQ(w->qryDetail->value("GOODSID").toString().trimmed(), goodsOf("010044"));
    QTest::mouseClick(w->findChild<QPushButton*>("ButtonADD"), Qt::LeftButton);
    ASSERT_EQ(w->qryDetail->recordCount(), 2);
    ASSERT_NO_FATAL_FAILURE(typeCode(w, QStringLiteral("020177")));
    EXPECT_EQ(w->qryDetail->currentRow(), 1);
    EXPECT_EQ(w->qryDetail->value("GOODSID").toString().trimmed(), goodsOf("020177"));
}

// Down on the last line starts the next one once that line has its goods, the cursor in the new line's
// goods code; on the new line without goods Down stays.
TEST_P(FirstEntries, DownOnTheLastLineStartsTheNextOne)
{
    auto* w = newBill("N27");
    ASSERT_TRUE(w);
    w->lineGrid()->setFocus();
    ASSERT_NO_FATAL_FAILURE(typeCode(w, QStringLiteral("010044")));
    QTest::keyClick(w->lineGrid(), Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->qryDetail->recordCount(), 2);
    EXPECT_EQ(w->lineGrid()->currentIndex().row(), 1);
    EXPECT_EQ(w->currentColumn(), QStringLiteral("GOODSCODE"));
    QTest::keyClick(w->lineGrid(), Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->qryDetail->recordCount(), 2);
    ASSERT_NO_FATAL_FAILURE(typeCode(w, QStringLiteral("020177")));
    EXPECT_EQ(w->qryDetail->value("GOODSID").toString().trimmed(), goodsOf("020177"));

    // A quantity still in its editor is kept when Down starts the next line.
    w->setCurrentColumn(QStringLiteral("UNITQTY"));
    QTest::keyClick(w->lineGrid(), '7');
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != w->lineGrid());
    QTest::keyClick(editor, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->qryDetail->recordCount(), 3);
    EXPECT_DOUBLE_EQ(w->qryDetail->valueAt(1, w->qryDetail->findField("UNITQTY")).toDouble(), 7);
}

// A receipt's amount typed with cents keeps its decimal point (the editor was rewritten from the stored
// figure on every key, so "1011." became "1011" and the cents were typed onto the whole amount).
TEST_P(FirstEntries, AnAmountTypedWithCentsKeepsThem)
{
    auto* w = newBill("N81");
    ASSERT_TRUE(w);
    auto* amount = w->findChild<QLineEdit*>("wwDBEdit9");
    ASSERT_TRUE(amount && amount->isEnabled());
    amount->setFocus();
    amount->selectAll();
    QTest::keyClicks(amount, QStringLiteral("1011.35"));
    EXPECT_EQ(amount->text(), QStringLiteral("1011.35"));
    EXPECT_DOUBLE_EQ(w->qryMaster->value("AMT").toDouble(), 1011.35);
    QTest::keyClick(amount, Qt::Key_Backspace);
    QTest::keyClick(amount, Qt::Key_Backspace);
    EXPECT_EQ(amount->text(), QStringLiteral("1011."));
    EXPECT_DOUBLE_EQ(w->qryMaster->value("AMT").toDouble(), 1011);
}

// The receipt window's header editors stay where they are between a posted receipt (its state reads
// "已记帐") and a new one (the state blank): the blank state used to give its room to the editors.
TEST_P(FirstEntries, TheReceiptHeaderStaysPutWhetherPostedOrNew)
{
    main->resize(1024, 700);
    auto* w = menu<documents::TFormDoubleTableROOT>("N81");
    ASSERT_TRUE(w);
    w->findChild<QAction*>("ActionFirst")->trigger();
    ASSERT_EQ(w->qryMaster->value("FLAGPOST").toInt(), 1) << "the demo's first receipt is posted";
    QTest::qWait(20);
    const auto places = [w] {
        QList<QRect> r;
        for (const char* name : {"wwDBDateTimePicker1", "wwDBEdit1", "Label3"})
            r << w->findChild<QWidget*>(name)->geometry();
        return r;
    };
    const QList<QRect> posted = places();
    w->findChild<QAction*>("ActionNew")->trigger();
    QTest::qWait(20);
    ASSERT_TRUE(w->qryMaster->isEditing());
    EXPECT_EQ(places(), posted);
}

// The date range above a report keeps its pickers at their own width, side by side, the rest of the row
// left empty (the first picker took the width of the wider editors below it).
TEST_P(FirstEntries, ReportDatePickersKeepTheirOwnWidth)
{
    main->resize(1280, 760);
    for (const char* action : {"N83", "N105"}) {
        SCOPED_TRACE(action);
        auto* w = menu<reports::TReportWindow>(action);
        ASSERT_TRUE(w);
        QTest::qWait(20);
        auto* from = w->findChild<QDateEdit*>("DateTimePicker21");
        auto* to = w->findChild<QDateEdit*>("DateTimePicker22");
        ASSERT_TRUE(from && to);
        EXPECT_EQ(from->width(), from->sizeHint().width());
        EXPECT_EQ(to->width(), to->sizeHint().width());
        EXPECT_LT(to->x() - from->geometry().right(), 120) << "the second picker follows the first";
    }
}

// A click into a part of a date and digits typed replace that part, in a new bill's date as in a report's
// date range (the digits were refused until the part had been cleared with Backspace).
TEST_P(FirstEntries, DigitsTypedIntoADateReplaceThePartClicked)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    auto* w = newBill("N50");
    ASSERT_TRUE(w);
    auto* billDate = w->findChild<QDateEdit*>("wwDBDateTimePicker1");
    ASSERT_TRUE(billDate && billDate->isEnabled());
    const QDate day = billDate->date();
    clickIntoText(billDate, 8);   // yyyy-MM-|dd
    ASSERT_TRUE(billDate->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == billDate);
    typeKeys(QApplication::focusWidget(), QStringLiteral("15"));
    EXPECT_EQ(billDate->date(), QDate(day.year(), day.month(), 15));
    EXPECT_EQ(w->qryMaster->value("BILLDATE").toDate(), QDate(day.year(), day.month(), 15));
    w->findChild<QAction*>("ActionCancel")->trigger();

    auto* report = menu<reports::TReportWindow>("N83");
    ASSERT_TRUE(report);
    QTest::qWait(20);
    auto* from = report->findChild<QDateEdit*>("DateTimePicker21");
    auto* to = report->findChild<QDateEdit*>("DateTimePicker22");
    ASSERT_TRUE(from && to);
    const QDate until = to->date();
    clickIntoText(from, 0);   // |yyyy年M月d日
    typeKeys(QApplication::focusWidget(), QStringLiteral("2023年1月2日"));
    EXPECT_EQ(from->date(), QDate(2023, 1, 2));
    // A month of 31 days other than the shown one, so the day stays.
    const int month = until.month() == 5 ? 7 : 5;
    clickIntoText(to, 5);   // yyyy年|M月d日
    typeKeys(QApplication::focusWidget(), QString::number(month));
    EXPECT_EQ(to->date(), QDate(until.year(), month, until.day()));
}

// The current stock lists the goods' three custom fields under the set's captions, each with the goods'
// own value (the demo's goods leave them empty, so the columns look blank there).
TEST_P(FirstEntries, CurrentStockShowsTheGoodsCustomFields)
{
    db().exec("UPDATE GOODS SET OLDCODE = 'A-17', FACTORY = '佛山一厂', MAKEAREA = '广东' WHERE CODE = '010001'");
    auto* w = menu<reports::TReportWindow>("N4");
    ASSERT_TRUE(w);
    w->ToolButton5Click();
    QAbstractItemModel* m = w->list()->model();
    const int code = modelSectionOf(m, "GOODSCODE");
    ASSERT_GE(code, 0);
    int row = -1;
    for (int r = 0; r < m->rowCount() && row < 0; ++r)
        if (m->index(r, code).data().toString().trimmed() == QLatin1String("010001"))
            row = r;
    ASSERT_GE(row, 0);
    const std::pair<const char*, const char*> expected[] = {{"OLDCODE", "A-17"}, {"Factory", "佛山一厂"}, {"MAKEAREA", "广东"}};
    for (const auto& [field, value] : expected) {
        const int section = modelSectionOf(m, QString::fromLatin1(field));
        ASSERT_GE(section, 0) << field;
        EXPECT_EQ(m->index(row, section).data().toString().trimmed(), QString::fromUtf8(value)) << field;
    }
}

// The month-end windows open from the menu as small windows of their own above the main window, not as
// work windows in its window area: whole on the screen and in its middle, as large as they were laid out,
// not resizable, always on top and without the title bar's buttons (they opened maximised in the window
// area, their few lines lost on a page of grey). Each closes with its own 关闭 and a second choice of the
// command while it is open brings no second window.
TEST_P(FirstEntries, MonthEndWindowsOpenAsSmallWindowsOnTop)
{
    for (const QSize size : {QSize(1024, 700), QSize(1280, 760)}) {
        main->resize(size);
        QTest::qWait(20);
        // A work window open before, maximised, as an operator has it.
        main->findChild<QAction*>(QStringLiteral("N23"))->trigger();
        QTest::qWait(20);
        main->mdiArea()->activeSubWindow()->showMaximized();
        const int work = int(main->mdiArea()->subWindowList().size());
        for (const char* action : {"N98", "N88", "N89"}) {
            SCOPED_TRACE(std::to_string(size.width()) + action);
            auto* w = menu<TFrmPeriodStep>(action);
            ASSERT_TRUE(w) << services.messages->texts().join('|').toStdString();
            QTest::qWait(20);
            EXPECT_EQ(main->mdiArea()->subWindowList().size(), work);
            EXPECT_EQ(main->windowBar()->buttonOf(w), nullptr) << "a window-bar button that switches to nothing";
            EXPECT_TRUE(w->isWindow());
            const Qt::WindowFlags flags = w->windowFlags();
            EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
            EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
            EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint | Qt::WindowSystemMenuHint));
            EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "not resizable";
            EXPECT_LT(w->width(), 700);
            EXPECT_LT(w->height(), 500);
            const QRect free = w->screen()->availableGeometry();
            EXPECT_TRUE(free.contains(w->frameGeometry()));
            // In the middle, give or take its frame.
            EXPECT_LE((w->frameGeometry().center() - free.center()).manhattanLength(), 4);
            EXPECT_EQ(menu<TFrmPeriodStep>(action), w);
            int same = 0;
            for (QWidget* t : QApplication::topLevelWidgets())
                same += qobject_cast<TFrmPeriodStep*>(t) && t->isVisible();
            EXPECT_EQ(same, 1);
            QPointer<TFrmPeriodStep> open(w);
            w->findChild<QPushButton*>(QStringLiteral("BitBtnClose"))->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(open.isNull());
        }
        main->mdiArea()->activeSubWindow()->close();
        QTest::qWait(20);
    }
}

// The bill shown is the one marked in the list of bills under the lines, scrolled into view: 最后单 on
// the sales orders left the list at its top, the last order out of sight.
TEST_P(FirstEntries, TheListOfBillsScrollsToTheBillShown)
{
    main->resize(1024, 700);
    auto* w = menu<documents::TFormDoubleTableROOT>("N181");
    ASSERT_TRUE(w);
    auto* list = w->findChild<Grid*>("DetailGrid");
    ASSERT_TRUE(list);
    QTest::qWait(20);
    for (const char* step : {"ActionLast", "ActionFirst", "ActionLast"}) {
        SCOPED_TRACE(step);
        w->findChild<QAction*>(QString::fromLatin1(step))->trigger();
        QTest::qWait(20);
        ASSERT_EQ(list->currentIndex().row(), w->qryMaster->currentRow());
        const QRect shown = list->visualRect(list->currentIndex());
        EXPECT_TRUE(shown.isValid() && list->viewport()->rect().contains(shown.center())) << shown.y();
    }
    EXPECT_GT(w->qryMaster->recordCount(), 8) << "more orders than the list shows at once";
}

INSTANTIATE_ENGINES(FirstEntries);

} // namespace kx::test
