// Behaviour of the goods-bill base shared by every kind, on the purchase receipt and the sales delivery:
// drill-down to one bill, unit conversion columns, the expiry rule, Down in the amount columns, totals of
// a bill without lines and blank lines dropped at save; the window kept for the next bill of its kind.
#include "billfixture.h"

#include "app/windowbar.h"
#include "documents/footerbar.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

namespace kx::test {
namespace {

class BillWindow : public BillFixture {
protected:
    QString saveReceipt(const char* goods, const char* qty)
    {
        trigger("ActionNew");
        pickParty("00000001");
        EXPECT_TRUE(type(0, "GOODSCODE", goods));
        EXPECT_TRUE(type(0, "UNITQTY", qty));
        trigger("ActionPost");
        EXPECT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
        return form->qryMaster->value("BILLID").toString();
    }

    // A saved receipt of n lines: the one typed and copies of it under new line keys.
    QString saveLongReceipt(int lines)
    {
        const QString id = saveReceipt("DQ001", "1");
        QStringList cols = db().dialect().columns(db(), "STORECGRKD");
        QStringList picked;
        for (const QString& c : cols)
            picked << (c.compare("ITEMNO", Qt::CaseInsensitive) == 0 ? QStringLiteral("?") : c);
        for (int i = 1; i < lines; ++i)
            db().exec(QStringLiteral("INSERT INTO STORECGRKD (%1) SELECT %2 FROM STORECGRKD WHERE BILLID = ? AND ITEMNO = "
                                     "(SELECT MIN(ITEMNO) FROM STORECGRKD WHERE BILLID = ?)")
                          .arg(cols.join(','), picked.join(',')),
                      {QStringLiteral("L%1").arg(i, 5, 10, QLatin1Char('0')), id, id});
        return id;
    }

    // The bill opened from a report row, as a drill-down opens it.
    void openBill(const QString& id)
    {
        delete form;
        form = nullptr;
        ASSERT_TRUE(handle([&] { main->OpenBillCGRK(id); }));
        form = main->findChild<documents::TFormDoubleTable*>("FormStoreDouble");
        ASSERT_NE(form, nullptr);
        window = form;
    }

    // Every line of a bill as stored, in line order: key, goods, quantity, price and amounts.
    QStringList storedLines(const QString& id)
    {
        QStringList out;
        const RowSet rows = db().query("SELECT ITEMNO, GOODSID, UNITQTY, UNITPRICE, AMT, TAXAMT FROM STORECGRKD "
                                       "WHERE BILLID = ? ORDER BY ITEMNO", {id});
        for (int r = 0; r < rows.size(); ++r)
            out << QStringLiteral("%1 %2 %3 %4 %5 %6")
                       .arg(rows.value(r, 0).toString().trimmed(), rows.value(r, 1).toString().trimmed())
                       .arg(rows.value(r, 2).toDouble())
                       .arg(rows.value(r, 3).toDouble())
                       .arg(rows.value(r, 4).toDouble())
                       .arg(rows.value(r, 5).toDouble());
        return out;
    }
};

TEST_P(BillWindow, DrillDownShowsThatBillAlone)
{
    open("FormStoreDouble");
    const QString first = saveReceipt("DQ001", "1");
    saveReceipt("DQ002", "2");
    delete form;
    form = nullptr;
    ASSERT_TRUE(handle([&] { main->OpenBillCGRK(first); }));
    auto* opened = main->findChild<documents::TFormDoubleTable*>("FormStoreDouble");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->qryMaster->recordCount(), 1);
    EXPECT_EQ(opened->qryMaster->value("BILLID").toString(), first);
    EXPECT_EQ(opened->qryDetail->value("GOODSID").toString(), "00000001");
    opened->DBOperation1->NextBill();
    EXPECT_EQ(opened->qryMaster->value("BILLID").toString(), first);
    // A hostile id from a report row is one value: it matches no bill instead of every bill.
    delete opened;
    ASSERT_TRUE(handle([&] { main->OpenBillCGRK(first + "' or '1'='1"); }));
    opened = main->findChild<documents::TFormDoubleTable*>("FormStoreDouble");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->qryMaster->recordCount(), 0);
}

TEST_P(BillWindow, ALongBillOpensWithItsFirstLinesAndEveryCommandWorksOnAllOfThem)
{
    open("FormStoreDouble");
    constexpr int kLines = 300;
    const QString id = saveLongReceipt(kLines);
    const QString taxAmt = QLocale(QLocale::English, QLocale::UnitedStates)
                               .toString(scalar("SELECT SUM(TAXAMT) FROM STORECGRKD WHERE BILLID = ?", {id}).toDouble(), 'f', 2);
    openBill(id);
    ASSERT_NE(form, nullptr);
    // The window shows the first lines at once; its footer totals all of them.
    EXPECT_LT(form->qryDetail->recordCount(), kLines);
    EXPECT_EQ(form->footerText("UNITQTY"), "300.00");
    EXPECT_EQ(form->footerText("TAXAMT"), taxAmt);
    // Editing has every line, with the same totals.
    trigger("ActionEdit");
    EXPECT_EQ(form->qryDetail->recordCount(), kLines);
    EXPECT_EQ(form->footerText("TAXAMT"), taxAmt);
    trigger("ActionCancel");
    // Posting the bill as it was opened posts every line.
    handle([&] { form->DBOperation1->RefreshBill(); });
    EXPECT_LT(form->qryDetail->recordCount(), kLines);
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE BILLID = ?", {id}).toInt(), kLines);
}

TEST_P(BillWindow, ALongBillEditedNearItsEndKeepsEveryLineWhenSaved)
{
    open("FormStoreDouble");
    constexpr int kLines = 300;
    const QString id = saveLongReceipt(kLines);
    QStringList expected = storedLines(id);
    ASSERT_EQ(expected.size(), kLines);
    openBill(id);
    ASSERT_NE(form, nullptr);
    ASSERT_LT(form->qryDetail->recordCount(), kLines);
    // The quantity of the last line but one is typed into the grid, and the bill saved.
    trigger("ActionEdit");
    const int row = kLines - 2;
    ASSERT_EQ(form->lineGrid()->model()->rowCount(), kLines);
    const QString item = form->qryDetail->valueAt(row, &form->qryDetail->fieldByName("ITEMNO")).toString().trimmed();
    ASSERT_TRUE(type(row, "UNITQTY", "7")) << shown().toStdString();
    trigger("ActionPost");
    ASSERT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
    // Every line is still there as it was, the edited one with its new quantity and amounts.
    int edited = -1;
    for (int i = 0; i < expected.size() && edited < 0; ++i)
        if (expected[i].startsWith(item + ' '))
            edited = i;
    ASSERT_GE(edited, 0) << item.toStdString();
    QStringList now = storedLines(id);
    ASSERT_EQ(now.size(), kLines);
    const QStringList was = expected.takeAt(edited).split(' ');
    const QStringList is = now.takeAt(edited).split(' ');
    EXPECT_EQ(now, expected);
    EXPECT_EQ(is[0], was[0]);
    EXPECT_EQ(is[1], was[1]);
    EXPECT_EQ(is[2], "7");
    EXPECT_EQ(is[3], was[3]);
    EXPECT_NEAR(is[4].toDouble(), was[4].toDouble() * 7, 0.01);
    EXPECT_NEAR(is[5].toDouble(), was[5].toDouble() * 7, 0.01);
    EXPECT_EQ(form->footerText("UNITQTY"), "306.00");
}

TEST_P(BillWindow, ConversionColumnsExpiryAndEmptyBill)
{
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VALIDDAY = 180 WHERE GOODSID = '00000003'");
    dm->OpenLookups();
    auto& w = open("FormStoreDouble");
    trigger("ActionNew");
    EXPECT_EQ(w.footerText("UNITQTY"), "0.00");
    EXPECT_EQ(w.footerText("GOODSNAME"), "      合     计");
    pickParty("00000001");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    ASSERT_TRUE(type(0, "UNITQTY", "100"));
    EXPECT_DOUBLE_EQ(w.qryDetail->value("HUANSUANLV").toDouble(), 50);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("FUZHUQTY").toDouble(), 2);
    ASSERT_TRUE(handle([&] { w.qryDetail->setValue("UNITID", "00000002"); }));   // boxes of 50
    EXPECT_DOUBLE_EQ(w.qryDetail->value("HUANSUANLV").toDouble(), 1);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("FUZHUQTY").toDouble(), 100);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITPRICE").toDouble(), 320);   // the vendor's price of a box
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 32000);

    ASSERT_TRUE(type(0, "PRODUCTDATE", "2026-12-01"));
    EXPECT_EQ(w.qryDetail->value("VALIDDATE").toDate(), QDate(2027, 5, 30));

    // A blank line is dropped at save; the batch goods need their batch number, typed on the line the
    // refusal leaves current although the save's checks started from a line of other goods.
    const auto batchColumnOpen = [&] {
        for (const QString& entry : w.lineGrid()->property("columnList").toStringList()) {
            const QStringList parts = entry.split(QLatin1Char('\t'));
            if (parts.size() >= 4 && parts[0].trimmed().toUpper() == "BATCHCODE")
                return parts[3] == "F";
        }
        return false;
    };
    trigger("ActionNewSub");
    ASSERT_TRUE(type(1, "GOODSCODE", "DQ001"));
    trigger("ActionNewSub");
    EXPECT_FALSE(batchColumnOpen());
    services.messages->clear();
    trigger("ActionPost");
    EXPECT_EQ(shown(), "货品:毛巾的批号不能为空！");
    EXPECT_EQ(w.qryDetail->currentRow(), 0);
    EXPECT_TRUE(batchColumnOpen());
    ASSERT_TRUE(type(0, "BATCHCODE", "B1"));
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_EQ(w.qryDetail->recordCount(), 2);
}

TEST_P(BillWindow, DownInTheAmountColumnsMovesToTheNextColumn)
{
    auto& w = open("FormStoreDouble");
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    trigger("ActionNewSub");
    w.qryDetail->first();
    ASSERT_TRUE(w.setCurrentColumn("AMT"));
    const int row = w.lineGrid()->currentIndex().row();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(w.lineGrid(), &down);
    EXPECT_EQ(w.currentColumn(), "TAXJIN");
    EXPECT_EQ(w.lineGrid()->currentIndex().row(), row);
}

// A total under a column half scrolled out of the grid is drawn under the part of the column in sight,
// whole: its end was cut off at the grid's edge (-1,004.75 read -1,004.).
TEST_P(BillWindow, AFooterTotalUnderAColumnHalfInSightShowsWhole)
{
    auto& w = open("FormStoreDouble");
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    Grid* g = w.lineGrid();
    auto* footer = dynamic_cast<documents::FooterBar*>(w.findChild<QWidget*>("wwDBGrid1Footer"));
    ASSERT_NE(footer, nullptr);
    QHeaderView* h = g->horizontalHeader();
    // The lines scrolled sideways until a column ends past the grid's edge with 60 pixels of it in sight.
    QCoreApplication::processEvents();
    int cut = -1;
    for (int step = 0; step <= g->horizontalScrollBar()->maximum() && cut < 0; ++step) {
        g->horizontalScrollBar()->setValue(step);
        QCoreApplication::processEvents();
        for (int s = 0; s < h->count() && cut < 0; ++s)
            if (!h->isSectionHidden(s) && h->sectionViewportPosition(s) < g->viewport()->width() - 60
                && h->sectionViewportPosition(s) + h->sectionSize(s) > g->viewport()->width() + 20)
                cut = s;
    }
    ASSERT_GE(cut, 0) << "no column half in sight";
    const int x0 = g->verticalHeader()->width() + g->frameWidth();
    const int shownEnd = x0 + g->viewport()->width();
    const QRect r = footer->textRect(cut);
    EXPECT_LE(r.right(), shownEnd);
    EXPECT_GE(r.left(), x0);
    EXPECT_GE(r.width(), footer->fontMetrics().horizontalAdvance("-1,004.75"));
}

// A total wider than its column takes the empty room to its left: 99,999.00 under a narrow quantity
// column read 9,999.00 with its first digit cut off. Where even that is too little, "…" shows the cut.
TEST_P(BillWindow, AFooterTotalWiderThanItsColumnShowsItsLeadingDigits)
{
    auto& w = open("FormStoreDouble");
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    auto* footer = dynamic_cast<documents::FooterBar*>(w.findChild<QWidget*>("wwDBGrid1Footer"));
    ASSERT_NE(footer, nullptr);
    Grid* g = w.lineGrid();
    QHeaderView* h = g->horizontalHeader();
    const int qty = modelSectionOf(w.dsDetail, "UNITQTY");
    g->horizontalScrollBar()->setValue(0);
    g->scrollTo(g->model()->index(0, qty));
    h->resizeSection(qty, footer->fontMetrics().horizontalAdvance("99") + 4);
    QCoreApplication::processEvents();
    footer->texts.insert("UNITQTY", "99,999.00");
    auto drawn = [&] {
        for (const auto& p : footer->placed())
            if (p.field == "UNITQTY")
                return p;
        return documents::FooterBar::Placed{};
    };
    documents::FooterBar::Placed p = drawn();
    EXPECT_EQ(p.text, "99,999.00");
    EXPECT_GE(p.rect.width(), footer->fontMetrics().horizontalAdvance("99,999.00"));
    // The figure never runs into the text before it.
    for (const auto& q : footer->placed())
        if (q.rect.right() < p.rect.right())
            EXPECT_LT(q.rect.right(), p.rect.left()) << q.text.toStdString();
    // With a total in every column before it, there is no room to take: the cut is shown.
    for (int s = 0; s < h->count(); ++s)
        if (s != qty && !h->isSectionHidden(s))
            footer->texts.insert(modelFieldName(w.dsDetail, s).toUpper(), "1.00");
    p = drawn();
    EXPECT_TRUE(p.text.startsWith(QStringLiteral("…"))) << p.text.toStdString();
}

// A window closed by its frame is kept for the next bill of its kind, opened from a list as a
// drill-down opens it. What the operator sees of it, component by component: the enabled and
// read-only state of every action and editor, the header texts, the title, the lines and the cursor.
class KeptBillWindow : public BillWindow {
protected:
    QMdiSubWindow* openFromList(const QString& id)
    {
        const QList<QMdiSubWindow*> before = main->mdiArea()->subWindowList();
        EXPECT_TRUE(handle([&] { main->OpenBillCGRK(id); }));
        for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
            if (!before.contains(s))
                return s;
        ADD_FAILURE() << "no window opened";
        return nullptr;
    }
    static documents::TFormDoubleTable* billOf(QMdiSubWindow* s)
    {
        return s ? qobject_cast<documents::TFormDoubleTable*>(s->widget()) : nullptr;
    }
    static void closeFrame(QMdiSubWindow* s)
    {
        s->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static QStringList looks(documents::TFormDoubleTable* w)
    {
        QStringList out{w->windowTitle(), QString::number(w->DBOperation1->NeedSaveFlag)};
        for (QAction* a : w->findChildren<QAction*>())
            out << a->objectName() + (a->isEnabled() ? "+" : "-");
        for (QWidget* e : w->findChildren<QWidget*>()) {
            if (!e->property("dataField").isValid() && !qobject_cast<QLineEdit*>(e))
                continue;
            const auto* line = qobject_cast<QLineEdit*>(e);
            out << QStringLiteral("%1 %2%3 %4").arg(e->objectName(), e->isEnabled() ? "e" : "d",
                                                    line && line->isReadOnly() ? "r" : "w", line ? line->text() : QString());
        }
        const QModelIndex cur = w->lineGrid()->currentIndex();
        out << QStringLiteral("lines %1 at %2,%3 scrolled %4")
                   .arg(w->lineGrid()->model()->rowCount())
                   .arg(cur.row())
                   .arg(cur.column())
                   .arg(w->lineGrid()->verticalScrollBar()->value());
        for (int r = 0; r < w->qryDetail->recordCount(); ++r)
            out << w->qryDetail->valueAt(r, &w->qryDetail->fieldByName("GOODSID")).toString()
                       + w->qryDetail->valueAt(r, &w->qryDetail->fieldByName("UNITQTY")).toString();
        return out;
    }
    int bar() const { return main->windowBar()->count(); }
};

TEST_P(KeptBillWindow, TheNextBillOpensInTheClosedWindowAsInANewOne)
{
    open("FormStoreDouble");
    const QString posted = saveLongReceipt(60);
    handle([&] { form->DBOperation1->RefreshBill(); });
    trigger("ActionAccount");
    ASSERT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    const QString plain = saveReceipt("DQ002", "2");
    delete form;
    form = nullptr;

    // The posted bill, its cursor on a line far down, is closed; its window stays, out of sight.
    QMdiSubWindow* first = openFromList(posted);
    QPointer<documents::TFormDoubleTable> kept = billOf(first);
    ASSERT_NE(kept, nullptr);
    const QStringList postedLooks = looks(kept);
    EXPECT_EQ(bar(), 1);
    const QModelIndex far = kept->lineGrid()->model()->index(50, 3);
    kept->lineGrid()->setCurrentIndex(far);
    kept->lineGrid()->scrollTo(far);
    QCoreApplication::processEvents();
    ASSERT_EQ(kept->qryDetail->currentRow(), 50);
    closeFrame(first);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(bar(), 0);

    // The other bill opens in it, and looks as it does in a window built for it.
    QMdiSubWindow* again = openFromList(plain);
    ASSERT_EQ(billOf(again), kept.data());
    QMdiSubWindow* fresh = openFromList(plain);
    ASSERT_NE(billOf(fresh), nullptr);
    ASSERT_NE(billOf(fresh), kept.data());
    EXPECT_EQ(looks(kept), looks(billOf(fresh)));
    EXPECT_NE(looks(kept), postedLooks);
    EXPECT_EQ(kept->qryMaster->value("BILLID").toString(), plain);
    EXPECT_TRUE(kept->findChild<QAction*>("ActionEdit")->isEnabled());
    EXPECT_EQ(bar(), 2);
    closeFrame(again);
    closeFrame(fresh);
    ASSERT_NE(kept, nullptr);

    // An edit given up at the close question is not in the bill when it opens again, and the window
    // asks nothing more when closed untouched.
    again = openFromList(plain);
    ASSERT_EQ(billOf(again), kept.data());
    window = kept.data();
    form = kept.data();
    trigger("ActionEdit");
    ASSERT_TRUE(type(0, "UNITQTY", "5"));
    services.messages->clear();
    services.messages->answers.enqueue(BoxAnswer::No);
    closeFrame(again);
    EXPECT_EQ(services.messages->shown.size(), 1);
    window = nullptr;
    form = nullptr;
    ASSERT_NE(kept, nullptr);
    QMdiSubWindow* third = openFromList(plain);
    ASSERT_EQ(billOf(third), kept.data());
    EXPECT_EQ(kept->qryDetail->value("UNITQTY").toDouble(), 2);
    EXPECT_FALSE(kept->qryMaster->isEditing());
    services.messages->clear();
    closeFrame(third);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << shown().toStdString();
}

TEST_P(KeptBillWindow, TwoBillsOpenAtOnceHaveTwoWindowsAndClosingEveryWindowFreesTheKeptOne)
{
    open("FormStoreDouble");
    const QString a = saveReceipt("DQ001", "1");
    const QString b = saveReceipt("DQ002", "2");
    delete form;
    form = nullptr;

    QMdiSubWindow* sa = openFromList(a);
    QMdiSubWindow* sb = openFromList(b);
    QPointer<documents::TFormDoubleTable> wa = billOf(sa), wb = billOf(sb);
    ASSERT_TRUE(wa && wb);
    EXPECT_NE(wa, wb);
    EXPECT_EQ(wa->qryMaster->value("BILLID").toString(), a);
    EXPECT_EQ(wb->qryMaster->value("BILLID").toString(), b);
    // One window a kind is kept: the second one closed goes.
    closeFrame(sa);
    closeFrame(sb);
    EXPECT_NE(wa, nullptr);
    EXPECT_EQ(wb, nullptr);
    QMdiSubWindow* sb2 = openFromList(b);
    EXPECT_EQ(billOf(sb2), wa.data());
    EXPECT_EQ(wa->qryMaster->value("BILLID").toString(), b);
    EXPECT_EQ(wa->qryDetail->value("GOODSID").toString(), "00000002");
    // Closed by its own "关闭", it is kept as well, and leaves no empty frame behind.
    wa->findChild<QAction*>("ActionClose")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(wa, nullptr);
    EXPECT_TRUE(main->mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(bar(), 0);
    QMdiSubWindow* sa2 = openFromList(a);
    EXPECT_EQ(billOf(sa2), wa.data());
    EXPECT_EQ(bar(), 1);
    closeFrame(sa2);
    // Closing every window (exit, restore) takes the kept one along; the next bill has a new window.
    EXPECT_TRUE(main->closeChildWindows());
    EXPECT_EQ(wa, nullptr);
    QMdiSubWindow* next = openFromList(a);
    ASSERT_NE(billOf(next), nullptr);
    EXPECT_EQ(billOf(next)->qryMaster->value("BILLID").toString(), a);
}

INSTANTIATE_ENGINES(BillWindow);
INSTANTIATE_ENGINES(KeptBillWindow);

} // namespace
} // namespace kx::test
