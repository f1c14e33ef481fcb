// The keyboard on the bill windows: cells typed through the grid's own editors, Tab through the header.
#include "billfixture.h"

#include "widgets/datasetmodel.h"
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDialog>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace kx::test {
namespace {

// Collects Qt's warnings while in scope.
struct QtWarnings {
    static QStringList& seen()
    {
        static QStringList s;
        return s;
    }
    QtMessageHandler old;
    QtWarnings()
    {
        seen().clear();
        old = qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
            if (t == QtWarningMsg)
                seen() << m;
        });
    }
    ~QtWarnings() { qInstallMessageHandler(old); }
};

class GridKeys : public BillFixture {
protected:
    // A new purchase receipt for the first vendor in the active window, lookups open, as an operator
    // starts one from the menu.
    documents::TFormDoubleTable& newReceipt()
    {
        dm->OpenLookups();
        auto& w = open("FormStoreDouble");
        QApplication::setActiveWindow(&w);
        trigger("ActionNew");
        pickParty("00000001");
        return w;
    }

    // Keys as the window system delivers them, each to whatever has the focus (the grid or the cell it
    // opened), after an operator's pause (the view takes keys a moment apart as a new search); `last`
    // leaves the cell.
    void press(const QString& keys, Qt::Key last = Qt::Key_Tab)
    {
        QWindow* keyboard = window->window()->windowHandle();
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        for (const QChar c : keys) {
            QTest::keyClick(keyboard, c.toLatin1());
            QCoreApplication::processEvents();
        }
        QTest::keyClick(keyboard, last);
        QCoreApplication::processEvents();
    }
    void toCell(int row, const char* field)
    {
        window->lineGrid()->setCurrentIndex(window->lineGrid()->model()->index(row, modelSectionOf(window->dsDetail, field)));
    }
    QVariant cell(int row, const char* field)
    {
        return window->lineGrid()->model()->index(row, modelSectionOf(window->dsDetail, field)).data(Qt::EditRole);
    }

    // Types text into a cell as an operator does: the cell made current, the keys pressed on the grid
    // (the first opens the cell's editor), Return to leave the editor. False when no editor opened.
    bool typeKeys(int row, const QString& field, const QString& text)
    {
        Grid* g = window->lineGrid();
        QAbstractItemModel* m = g->model();
        const int section = modelSectionOf(window->dsDetail, field);
        EXPECT_GE(section, 0) << field.toStdString();
        g->setFocus();
        g->setCurrentIndex(m->index(row, section));
        QTest::keyClick(g, text.at(0).toLatin1());
        QWidget* editor = QApplication::focusWidget();
        if (!editor || editor == g)
            return false;
        QTest::keyClicks(editor, text.mid(1));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();   // the grid commits the editor's value from the event loop
        return true;
    }
};

// The demo has an unposted receipt of batch goods saved without batch numbers: once the bill is being
// edited, the batch cell of that saved line takes typing, and the bill then posts.
TEST_P(GridKeys, ABatchNumberIsTypedOnASavedLineOnceTheBillIsEdited)
{
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VALIDDAY = 180 WHERE GOODSID = '00000003'");
    db().exec("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, VENDORID, FLAGPOST) "
              "VALUES ('B1', 'RK-2026-12-0900', '2026-12-05', '202612', 1, '00000001', 0)");
    db().exec("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, AMT, "
              "TAXAMT, TAXJIN) VALUES ('B1', '1', '00000001', '00000003', '00000002', 1, 10, 100, 0, 10, 10, 0)");
    db().exec("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, AMT, "
              "TAXAMT, TAXJIN) VALUES ('B1', '2', '00000003', '00000001', '00000002', 5, 10, 100, 0, 50, 50, 0)");
    dm->OpenLookups();
    auto& w = open("FormStoreDouble");
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(w.qryMaster->locate("BILLID", "B1"));
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("的批号不能为空")) << shown().toStdString();
    services.messages->clear();

    trigger("ActionEdit");
    ASSERT_TRUE(w.qryMaster->isEditing());
    QtWarnings warnings;
    // The first line's goods are no batch goods: its batch cell stays shut.
    ASSERT_TRUE(typeKeys(0, "UNITQTY", "2"));
    typeKeys(0, "BATCHCODE", "X");
    EXPECT_TRUE(w.qryDetail->value("BATCHCODE").toString().isEmpty());
    ASSERT_TRUE(typeKeys(1, "UNITQTY", "6"));
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITQTY").toDouble(), 6);
    ASSERT_TRUE(typeKeys(1, "BATCHCODE", "B7")) << "the batch cell opened no editor";
    EXPECT_EQ(w.qryDetail->value("BATCHCODE").toString(), "B7");
    // Enter in a cell commits it once (Enter acts as Tab; both used to close the editor).
    EXPECT_FALSE(QtWarnings::seen().join('|').contains("does not belong to this view")) << QtWarnings::seen().join('|').toStdString();
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STORECGRKM WHERE BILLID = 'B1'").toInt(), 1) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT BATCHCODE FROM STORECGRKD WHERE BILLID = 'B1' AND ITEMNO = '2'").toString(), "B7");
}

// Every bill kind: Tab walks each editor of a new bill's header (from the bill date to the line grid)
// and of its footer (below the grid) once, in the order they stand on the window, row by row and left
// to right, and never stays in one (an empty date editor used to hold the focus for good). In the line
// grid itself Tab goes from cell to cell.
TEST_P(GridKeys, TabWalksEveryHeaderAndFooterEditorOfEveryBillKindInOrder)
{
    dm->OpenLookups();
    for (const char* kind : {"FormCGDDBILL", "FormXSDDBILL", "FormStoreDouble", "FormCGTHBILL", "FormXSCKBILL",
                             "FormXSTHBILL", "FormCKDBBILL", "FormCKPDBILL", "FormJYCKBILL", "FormJYCKTHBILL",
                             "FormJYRKBILL", "FormCSHBILL", "FormXSSKBILL", "FormCGFKBILL", "FormCGFPBILL",
                             "FormXSFPBILL", "FormPLLLMBBILL", "FormCPJCMBBILL"}) {
        SCOPED_TRACE(kind);
        const QString k = QString::fromLatin1(kind);
        // Opening stock is entered before the account set is enabled; a stock count is made by its
        // generator and then edited.
        db().exec("UPDATE ACCINFO SET STATUS = ? WHERE GUID = '0001'", {k == "FormCSHBILL" ? 0 : 1});
        if (k == "FormCKPDBILL")
            db().exec("INSERT INTO STORECKPDM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, FLAGPOST) "
                      "VALUES ('PD1', 'PD-2026-12-0001', '2026-12-12', '202612', 6, 0)");
        auto& w = openBill(kind);
        QApplication::setActiveWindow(&w);
        trigger(k == "FormCKPDBILL" ? "ActionEdit" : "ActionNew");
        ASSERT_TRUE(w.qryMaster->isEditing()) << shown().toStdString();
        QWidget* grid = w.lineGrid();
        const auto at = [&w](QWidget* e) { return e->mapTo(&w, QPoint(0, e->height() / 2)); };
        // The editors bound to the bill's fields that take the focus now, above and below the grid, in
        // the window's reading order.
        QList<QWidget*> header, footer;
        for (QWidget* e : w.findChildren<QWidget*>())
            if (!e->property("dataField").toString().isEmpty() && e->isVisibleTo(&w) && e->isEnabled()
                && (e->focusPolicy() & Qt::TabFocus))
                (at(e).y() < at(grid).y() ? header : footer) << e;
        for (QList<QWidget*>* list : {&header, &footer})
            std::sort(list->begin(), list->end(), [&](QWidget* a, QWidget* b) {
                const QPoint p = at(a), q = at(b);
                return std::abs(p.y() - q.y()) > 8 ? p.y() < q.y() : p.x() < q.x();
            });
        ASSERT_FALSE(header.isEmpty());
        const auto current = [] {
            QWidget* f = QApplication::focusWidget();
            while (f && f->parentWidget() && f->property("dataField").toString().isEmpty()
                   && !f->parentWidget()->property("dataField").toString().isEmpty())
                f = f->parentWidget();
            return f;
        };
        // Tab from the first editor of a list until the focus reaches the grid or comes back.
        const auto walk = [&](const QList<QWidget*>& editors) {
            editors.first()->setFocus();
            QList<QWidget*> walked{current()};
            for (int i = 0; i < 40; ++i) {
                QWidget* before = current();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* now = current();
                EXPECT_NE(now, before) << "Tab stays in " << before->objectName().toStdString();
                if (now == before || now == grid || now == editors.first())
                    break;
                walked << now;
            }
            QStringList want, got, path;
            for (QWidget* e : editors)
                want << e->objectName();
            for (QWidget* e : walked) {
                path << e->objectName();
                if (editors.contains(e) && !got.contains(e->objectName()))
                    got << e->objectName();
            }
            EXPECT_EQ(got.join(' ').toStdString(), want.join(' ').toStdString()) << "walked: " << path.join(' ').toStdString();
        };
        walk(header);
        if (!footer.isEmpty())
            walk(footer);
        window->DBOperation1->NeedSaveFlag = false;
        delete window;
    }
}

// Ctrl+Delete in the line grid asks the grid's own question before the line under the grid's cursor
// goes (the last line typed is the bill's current one until the cursor moves), and only while the bill
// is being edited; a line deleted so is gone from the saved bill.
TEST_P(GridKeys, CtrlDeleteAsksBeforeALineIsDeleted)
{
    auto& w = open("FormStoreDouble");
    QApplication::setActiveWindow(&w);
    trigger("ActionNew");
    pickParty("00000001");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "1"));
    trigger("ActionNewSub");
    ASSERT_TRUE(type(1, "GOODSCODE", "DQ002"));
    ASSERT_TRUE(type(1, "UNITQTY", "2"));
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    Grid* g = w.lineGrid();
    const auto ctrlDelete = [&](int row) {
        g->setFocus();
        g->setCurrentIndex(g->model()->index(row, modelSectionOf(w.dsDetail, "UNITQTY")));
        QCoreApplication::processEvents();   // the bill's current line follows the grid's cursor
        QTest::keyClick(g, Qt::Key_Delete, Qt::ControlModifier);
    };
    services.messages->clear();
    services.messages->answers.enqueue(BoxAnswer::No);
    ctrlDelete(0);
    ASSERT_EQ(services.messages->texts(), QStringList{"删除记录吗?"});
    EXPECT_EQ(services.messages->shown.first().buttons, BoxButtons::YesNo);
    EXPECT_EQ(w.qryDetail->recordCount(), 2);

    services.messages->clear();
    services.messages->answers.enqueue(BoxAnswer::Yes);
    ctrlDelete(0);
    EXPECT_EQ(services.messages->texts(), QStringList{"删除记录吗?"});
    ASSERT_EQ(w.qryDetail->recordCount(), 1);
    EXPECT_TRUE(w.DBOperation1->NeedSaveFlag);
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    const QString bill = w.qryMaster->value("BILLID").toString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD WHERE BILLID = ?", {bill}).toInt(), 1);
    EXPECT_EQ(scalar("SELECT UNITQTY FROM STORECGRKD WHERE BILLID = ?", {bill}).toDouble(), 2);

    // A saved bill shown, not edited: the key does nothing and asks nothing.
    services.messages->clear();
    ctrlDelete(0);
    EXPECT_TRUE(services.messages->texts().isEmpty()) << shown().toStdString();
    EXPECT_EQ(w.qryDetail->recordCount(), 1);
}

// "新增" leaves the keyboard in the first line's goods code, wherever the operator was before (the bill
// list, where a bill was just looked at): the code typed next makes the line.
TEST_P(GridKeys, ANewBillTakesTheGoodsCodeTypedNext)
{
    dm->OpenLookups();
    auto& w = open("FormStoreDouble");
    QApplication::setActiveWindow(&w);
    w.billList()->setFocus();
    click("ToolButtonNEW");
    ASSERT_TRUE(w.qryMaster->isEditing()) << shown().toStdString();
    ASSERT_EQ(QApplication::focusWidget(), w.lineGrid());
    QTest::keyClick(w.lineGrid(), 'D');
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != w.lineGrid()) << "no editor opened on the goods code";
    QTest::keyClicks(editor, "Q001");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.qryDetail->value("GOODSCODE").toString(), "DQ001");
    EXPECT_FALSE(w.qryDetail->value("GOODSID").toString().isEmpty());
}

// A click on the goods cell and the code typed at once: the click's own opening of the cell, which
// comes a moment later, keeps what was typed by then (it used to take back the first key).
TEST_P(GridKeys, TypingRightAfterAClickOnTheCellKeepsEveryKey)
{
    dm->OpenLookups();
    auto& w = open("FormStoreDouble");
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    click("ToolButtonNEW");
    Grid* g = w.lineGrid();
    const QModelIndex cell = g->model()->index(0, modelSectionOf(w.dsDetail, "GOODSCODE"));
    g->setCurrentIndex(cell);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(cell).center());
    QTest::keyClick(g, 'D');
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != g) << "no editor opened on the goods code";
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::keyClicks(QApplication::focusWidget(), "Q001");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.qryDetail->value("GOODSCODE").toString(), "DQ001") << shown().toStdString();
}

// Ctrl+C on the lines copies the cell, as in a text box; the bill and what was typed stay (the keys are
// also 取消's, which dropped the new bill and its lines without a word).
TEST_P(GridKeys, CopyingACellKeepsTheBillBeingTyped)
{
    auto& w = newReceipt();
    ASSERT_TRUE(typeKeys(0, "GOODSCODE", "DQ001"));
    Grid* g = w.lineGrid();
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, modelSectionOf(w.dsDetail, "GOODSCODE")));
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(w.qryMaster->isEditing());
    ASSERT_EQ(w.qryDetail->recordCount(), 1);
    EXPECT_EQ(w.qryDetail->value("GOODSCODE").toString(), "DQ001");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "DQ001");
    trigger("ActionPost");
    EXPECT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
}

// Figures typed through the cells' own editors reach the line as typed: a fraction in the quantity
// column (its editor used to be a whole-number spin box that took "2.5" as 25), a price with four
// decimals (a spin box cut it to two); text that is no figure gets the window's message; Down after a
// quantity leaves the figure as typed and moves to the next line.
TEST_P(GridKeys, FiguresTypedIntoCellsKeepEveryDecimal)
{
    auto& w = newReceipt();
    ASSERT_TRUE(typeKeys(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(typeKeys(0, "UNITQTY", "2.5"));
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITQTY").toDouble(), 2.5);
    ASSERT_TRUE(typeKeys(0, "UNITPRICE", "12.3456"));
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITPRICE").toDouble(), 12.3456);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 30.86);
    services.messages->clear();
    typeKeys(0, "UNITQTY", "abc");
    EXPECT_FALSE(shown().isEmpty()) << "text that is no figure is refused with a message";
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITQTY").toDouble(), 2.5);

    trigger("ActionNewSub");
    ASSERT_TRUE(typeKeys(1, "GOODSCODE", "DQ002"));
    ASSERT_TRUE(typeKeys(1, "UNITQTY", "2"));
    Grid* g = w.lineGrid();
    const int qty = modelSectionOf(w.dsDetail, "UNITQTY");
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, qty));
    QCoreApplication::processEvents();
    QTest::keyClick(g, '7');
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != g);
    QTest::keyClick(editor, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(g->model()->index(0, qty).data(Qt::EditRole).toDouble(), 7);
    EXPECT_EQ(g->currentIndex().row(), 1) << "Down moves to the next line";
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_DOUBLE_EQ(scalar("SELECT SUM(UNITQTY) FROM STORECGRKD WHERE BILLID = ?", {w.qryMaster->value("BILLID")}).toDouble(), 9);
}

// A line of batch goods typed into a new bill takes its batch number as soon as its goods are typed
// (the goods' costing is known only once the line has its unit too; the batch cell used to stay shut
// until the operator left the line and came back).
TEST_P(GridKeys, ABatchNumberIsTypedOnANewLineRightAfterItsGoods)
{
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VALIDDAY = 180 WHERE GOODSID = '00000003'");
    auto& w = newReceipt();
    const QString code = scalar("SELECT CODE FROM GOODS WHERE GOODSID = '00000003'").toString();
    ASSERT_TRUE(typeKeys(0, "GOODSCODE", code));
    ASSERT_EQ(w.qryDetail->value("GOODSID").toString(), "00000003");
    ASSERT_TRUE(typeKeys(0, "BATCHCODE", "B7")) << "the batch cell opened no editor";
    EXPECT_EQ(w.qryDetail->value("BATCHCODE").toString(), "B7");
    trigger("ActionPost");
    EXPECT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
}

// The keyboard as the window system delivers it: each key to whatever has the focus, the grid or the cell
// it opened. A second line's goods code and quantity keep every key typed, though the line above begins
// with the same letters (the key that opened a cell also searched the column for a line starting with it
// and moved there, so the code lost its first letter and the quantity landed as 1).
TEST_P(GridKeys, ASecondLineKeepsEveryKeyLikeTheLineAbove)
{
    auto& w = newReceipt();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    press("DQ001");
    toCell(0, "UNITQTY");
    press("12");
    click("ButtonADD");
    press("DQ002");
    toCell(1, "UNITQTY");
    press("15");
    EXPECT_TRUE(shown().isEmpty()) << shown().toStdString();
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    EXPECT_EQ(cell(0, "GOODSCODE").toString(), "DQ001");
    EXPECT_DOUBLE_EQ(cell(0, "UNITQTY").toDouble(), 12);
    EXPECT_EQ(cell(1, "GOODSCODE").toString(), "DQ002");
    EXPECT_DOUBLE_EQ(cell(1, "UNITQTY").toDouble(), 15);
}

// A goods code refused with a message box: once the box is closed the keyboard is back on the refused
// cell, and the code typed next makes the line (the focus went to the window bar's first button, and the operator's
// next keys took him out of the bill).
TEST_P(GridKeys, TheLinesKeepTheKeyboardAfterACodeIsRefused)
{
    auto& w = newReceipt();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    services.messages->onShow = [&](const MessageRequest&) {
        QDialog box(&w);   // modal over the window and closed with Enter, as the message box is
        QTimer::singleShot(0, &box, &QDialog::accept);
        box.exec();
        return BoxAnswer::Ok;
    };
    press("XX9");
    ASSERT_TRUE(shown().contains("XX9")) << shown().toStdString();
    QWidget* f = w.window()->focusWidget();   // where the keyboard goes in the window
    EXPECT_TRUE(f == w.lineGrid() || w.lineGrid()->isAncestorOf(f)) << (f ? f->objectName().toStdString() : "no focus");
    EXPECT_EQ(w.currentColumn(), "GOODSCODE") << "the cursor stays on the refused cell";
    press("DQ002");
    EXPECT_EQ(w.qryDetail->value("GOODSCODE").toString(), "DQ002");
    EXPECT_TRUE(w.isVisible() && w.qryMaster->isEditing());
}

// The footer's totals follow the line being typed, not only the lines already left: a quantity typed on
// the second line shows in the total at once (it showed what the line held when it was last left).
TEST_P(GridKeys, TheFooterFollowsTheLineBeingTyped)
{
    auto& w = newReceipt();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    press("DQ001");
    toCell(0, "UNITQTY");
    press("20");
    toCell(0, "UNITPRICE");
    press("3");
    click("ButtonADD");
    press("DQ002");
    toCell(1, "UNITQTY");
    press("5");
    toCell(1, "UNITPRICE");
    press("2");
    ASSERT_EQ(w.qryDetail->currentRow(), 1);
    EXPECT_EQ(w.footerText("UNITQTY"), "25.00");
    EXPECT_EQ(w.footerText("AMT"), "70.00");
    // A line given up goes out of the totals again.
    click("ButtonDEL");
    EXPECT_EQ(w.footerText("UNITQTY"), "20.00");
    EXPECT_EQ(w.footerText("AMT"), "60.00");
}

INSTANTIATE_ENGINES(GridKeys);

} // namespace
} // namespace kx::test
