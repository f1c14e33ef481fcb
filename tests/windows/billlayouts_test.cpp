// The column layouts of the bill windows on the demo account set, on both engines, as operators set them:
// the window's "设置" opens "自定义列" over the columns the window is designed with, and what is hidden,
// renamed or restored there shapes the next window of every operator.
#include "demowindows.h"

#include "documents/formdoubletableroot.h"
#include "reports/reportwindow.h"
#include "widgets/listviews.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace kx::test {

namespace {

// Columns of the "自定义列" window's table.
enum LayoutCol { ColId, ColDefault, ColCaption, ColWidth, ColShow, ColGroup };

struct LayoutWindow {
    const char* item;     // the menu command that opens it
    const char* button;   // its layout button
    const char* grid;     // the grid the layout shapes
};

// The sixteen kinds of bills, the two templates and a grid report beside them.
const LayoutWindow kWindows[] = {
    {"N180", "ToolButtonSETCOL", "wwDBGrid1"}, {"N50", "ToolButtonSETCOL", "wwDBGrid1"},  {"N168", "ToolButtonSETCOL", "wwDBGrid1"},
    {"N225", "ToolButtonSETCOL", "wwDBGrid1"}, {"N181", "ToolButtonSETCOL", "wwDBGrid1"}, {"N27", "ToolButtonSETCOL", "wwDBGrid1"},
    {"N169", "ToolButtonSETCOL", "wwDBGrid1"}, {"N226", "ToolButtonSETCOL", "wwDBGrid1"}, {"N193", "ToolButtonSETCOL", "wwDBGrid1"},
    {"N194", "ToolButtonSETCOL", "wwDBGrid1"}, {"N182", "ToolButtonSETCOL", "wwDBGrid1"}, {"N61", "ToolButtonSETCOL", "wwDBGrid1"},
    {"N41", "ToolButtonSETCOL", "wwDBGrid1"},  {"N81", "ToolButtonSETCOL", "wwDBGrid1"},  {"N51", "ToolButtonSETCOL", "wwDBGrid1"},
    {"N22", "ToolButtonSETCOL", "wwDBGrid1"},  {"N144", "ToolButtonSETCOL", "wwDBGrid1"}, {"N158", "ToolButtonSETCOL", "wwDBGrid1"},
    {"N107", "TBsetbillcol", "DetailGrid"},
};

// One row of "自定义列" as it shows it.
struct ShownRow {
    QString id, defaultCaption, caption, width;
    bool shown = true;
};

class BillLayouts : public DemoMenuTest {
protected:
    void SetUp() override
    {
        DemoMenuTest::SetUp();
        // A second operator, made before any layout exists, with every right and the prices.
        db().exec("INSERT INTO USERS (USERID, USER_NAME, PRICEQX) VALUES ('0002', '张三', 1)");
        db().call(QStringLiteral("INSERTTOSecurity"), {QStringLiteral("0002"), 0});
        ASSERT_NO_FATAL_FAILURE(loginAs("0001", "系统管理员"));
        TDBOperation::dialogRunner() = [this](QDialog& d) {
            d.show();
            if (!onLayout)
                return int(QDialog::Rejected);
            auto* t = d.findChild<QTableWidget*>(QStringLiteral("wwDBGrid1"));
            EXPECT_TRUE(t);
            if (t)
                onLayout(d, *t);
            return d.result();
        };
    }
    void TearDown() override
    {
        TDBOperation::dialogRunner() = [](QDialog& d) { return d.exec(); };
        TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
        sec.UserID.clear();
        sec.LinkStr.clear();
        sec.resetOwnConnection();
        DemoMenuTest::TearDown();
    }

    // The operator logs in: a main window of his, his rights on its menu and on every window it opens.
    void loginAs(const char* id, const char* name)
    {
        main.reset();
        SystemInfo.UserID = QString::fromLatin1(id);
        SystemInfo.UserName = QString::fromUtf8(name);
        TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
        sec.UserID = SystemInfo.UserID;
        sec.ProgName = QStringLiteral("TRV5000PRO");
        sec.LinkStr = db().link().toString();
        sec.SecurityOptions = ControlVisible;
        sec.resetOwnConnection();
        ASSERT_NO_FATAL_FAILURE(showMain());
    }

    QWidget* openWindow(const LayoutWindow& w)
    {
        auto* win = menu<QWidget>(w.item);
        EXPECT_TRUE(win) << w.item;
        return win;
    }
    static void closeWindow(QWidget* win)
    {
        if (auto* b = win->findChild<QAbstractButton*>(QStringLiteral("ToolButtonClose")))
            b->click();
        else
            win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The titles over the grid's columns as it shows them, left to right.
    static QStringList header(QWidget* win, const LayoutWindow& w)
    {
        auto* g = win->findChild<Grid*>(QString::fromLatin1(w.grid));
        EXPECT_TRUE(g) << w.item;
        QStringList out;
        if (!g)
            return out;
        const QHeaderView* h = g->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) {
            const int l = h->logicalIndex(v);
            if (!h->isSectionHidden(l))
                out << g->model()->headerData(l, Qt::Horizontal).toString();
        }
        return out;
    }
    // Opens the window, reads its titles and closes it again.
    QStringList headerOfNext(const LayoutWindow& w)
    {
        QWidget* win = openWindow(w);
        if (!win)
            return {};
        const QStringList h = header(win, w);
        closeWindow(win);
        return h;
    }

    static QList<ShownRow> rowsOf(QTableWidget& t)
    {
        QList<ShownRow> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << ShownRow{t.item(r, ColId)->text(), t.item(r, ColDefault)->text(), t.item(r, ColCaption)->text(),
                            t.item(r, ColWidth)->text(), t.item(r, ColShow)->checkState() == Qt::Checked};
        return out;
    }
    // Types a text into a cell of the table as the operator does: the cell's editor, then Enter.
    static void typeInto(QTableWidget& t, int row, int col, const QString& text)
    {
        t.setFocus();
        t.setCurrentCell(row, col);
        t.editItem(t.item(row, col));
        // The cell's editor, on the table's viewport.
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : t.viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        ASSERT_TRUE(editor);
        editor->selectAll();
        // Each character as a keyboard with an input method types it.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(editor, &press);
        }
        // Enter acts as Tab: the Tab that follows it commits the cell.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    // The check box of a row, ticked or cleared with the space bar.
    static void toggleShown(QTableWidget& t, int row)
    {
        t.setFocus();
        t.setCurrentCell(row, ColShow);
        QTest::keyClick(&t, Qt::Key_Space);
    }
    static void press(QDialog& d, const char* button)
    {
        auto* b = d.findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Presses the window's layout button with the editor answered by `fn`.
    void setLayout(QWidget* win, const LayoutWindow& w, std::function<void(QDialog&, QTableWidget&)> fn)
    {
        onLayout = std::move(fn);
        auto* b = win->findChild<QAbstractButton*>(QString::fromLatin1(w.button));
        ASSERT_TRUE(b) << w.item;
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << w.item;
        b->click();
        onLayout = {};
    }

    std::function<void(QDialog&, QTableWidget&)> onLayout;
};

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace
} // namespace kx::test

// Lists of titles print as their texts.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QLatin1Char('|')).toStdString(); }

namespace kx::test {

// Every bill kind (and the templates and a grid report): "设置" lists the columns the window shows, in order, numbered from
// 01; one hidden and one renamed there are so in the next window of the administrator and of another
// operator; that operator's "恢复缺省值" brings the design back for both.
TEST_P(BillLayouts, EveryBillKindsColumnsAreHiddenRenamedAndRestoredForEveryOperator)
{
    const QString renamed = QStringLiteral("改过的列名");
    QMap<QString, QStringList> design, changed;
    for (const LayoutWindow& w : kWindows) {
        SCOPED_TRACE(w.item);
        QWidget* win = openWindow(w);
        ASSERT_TRUE(win);
        design[w.item] = header(win, w);
        ASSERT_GE(design[w.item].size(), 3);
        setLayout(win, w, [&](QDialog& d, QTableWidget& t) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("自定义列"));
            const QList<ShownRow> rows = rowsOf(t);
            QStringList listed;
            QList<int> shownRows;
            for (int r = 0; r < rows.size(); ++r) {
                EXPECT_EQ(rows[r].id, two(r + 1));
                EXPECT_EQ(rows[r].caption, rows[r].defaultCaption);
                if (rows[r].shown) {
                    listed << rows[r].defaultCaption;
                    shownRows << r;
                }
            }
            EXPECT_EQ(listed, design[w.item]);
            // A bill's rows are its designed columns, every one shown; a report's also name the further
            // fields of its result, hidden.
            if (QByteArray(w.button) == "ToolButtonSETCOL")
                EXPECT_EQ(rows.size(), design[w.item].size());
            ASSERT_GE(shownRows.size(), 3);
            // The second column shown is hidden, the third renamed.
            const int second = shownRows[1], third = shownRows[2];
            toggleShown(t, second);
            typeInto(t, third, ColCaption, renamed);
            EXPECT_EQ(t.item(third, ColCaption)->text(), renamed);
            EXPECT_FALSE(t.item(second, ColShow)->checkState() == Qt::Checked);
            press(d, "ButtonOK");
            EXPECT_EQ(d.result(), QDialog::Accepted);
        });
        closeWindow(win);
        QStringList expected = design[w.item];
        expected[2] = renamed;
        expected.removeAt(1);
        changed[w.item] = expected;
        EXPECT_EQ(headerOfNext(w), expected);
        EXPECT_EQ(headerOfNext(w), expected) << "opened once more";
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();

    ASSERT_NO_FATAL_FAILURE(loginAs("0002", "张三"));
    for (const LayoutWindow& w : kWindows) {
        SCOPED_TRACE(w.item);
        QWidget* win = openWindow(w);
        ASSERT_TRUE(win);
        EXPECT_EQ(header(win, w), changed[w.item]);
        setLayout(win, w, [&](QDialog& d, QTableWidget& t) {
            QStringList captions;
            for (const ShownRow& r : rowsOf(t))
                if (r.shown)
                    captions << r.caption;
            EXPECT_EQ(captions, changed[w.item]);
            press(d, "ButtonDefault");
            QStringList restored;
            for (const ShownRow& r : rowsOf(t)) {
                EXPECT_EQ(r.caption, r.defaultCaption);
                if (r.shown)
                    restored << r.caption;
            }
            EXPECT_EQ(restored, design[w.item]);
            press(d, "ButtonOK");
        });
        closeWindow(win);
        EXPECT_EQ(headerOfNext(w), design[w.item]);
    }

    ASSERT_NO_FATAL_FAILURE(loginAs("0001", "系统管理员"));
    for (const LayoutWindow& w : kWindows)
        EXPECT_EQ(headerOfNext(w), design[w.item]) << w.item;
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The order is the template operator's own: a column the administrator moves moves in his windows, while
// another operator keeps his order with the administrator's titles; the first row does not move up, nor
// the last down; 取消 keeps a move but not a title typed.
TEST_P(BillLayouts, MovesAreTheAdministratorsOwnAndCancelKeepsOnlyThem)
{
    const LayoutWindow& w = kWindows[1];   // the purchase receipt, whose window is kept when it closes
    QWidget* win = openWindow(w);
    ASSERT_TRUE(win);
    const QStringList design = header(win, w);
    setLayout(win, w, [&](QDialog& d, QTableWidget& t) {
        const QList<ShownRow> before = rowsOf(t);
        t.setCurrentCell(0, ColCaption);
        press(d, "ButtonUp");
        t.setCurrentCell(t.rowCount() - 1, ColCaption);
        press(d, "ButtonDown");
        t.setCurrentCell(0, ColCaption);
        press(d, "ButtonDown");
        EXPECT_EQ(t.currentRow(), 1);
        const QList<ShownRow> after = rowsOf(t);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after[0].defaultCaption, before[1].defaultCaption);
        EXPECT_EQ(after[1].defaultCaption, before[0].defaultCaption);
        EXPECT_EQ(after[0].id, QStringLiteral("01"));
        EXPECT_EQ(after.last().defaultCaption, before.last().defaultCaption);
        typeInto(t, 0, ColCaption, QStringLiteral("不要的名称"));
        press(d, "ButtonCancel");
        EXPECT_EQ(d.result(), QDialog::Rejected);
    });
    closeWindow(win);
    QStringList moved = design;
    moved.swapItemsAt(0, 1);
    EXPECT_EQ(headerOfNext(w), moved);

    // A title and a width saved afterwards reach the other operator in his own order.
    win = openWindow(w);
    ASSERT_TRUE(win);
    setLayout(win, w, [&](QDialog& d, QTableWidget& t) {
        typeInto(t, 0, ColCaption, QStringLiteral("名称"));
        typeInto(t, 0, ColWidth, QStringLiteral("40"));
        press(d, "ButtonOK");
    });
    closeWindow(win);
    moved[0] = QStringLiteral("名称");
    EXPECT_EQ(headerOfNext(w), moved);
    ASSERT_NO_FATAL_FAILURE(loginAs("0002", "张三"));
    QStringList his = design;
    his[1] = QStringLiteral("名称");
    win = openWindow(w);
    ASSERT_TRUE(win);
    EXPECT_EQ(header(win, w), his);
    auto* g = win->findChild<Grid*>(QStringLiteral("wwDBGrid1"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->columns().at(1).width, 40);
    closeWindow(win);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// "自定义列" as its window describes it, by component name: title, the table's columns, the buttons; the
// group column only for a layout with groups; a width that is not a number is refused in words and
// nothing is written.
TEST_P(BillLayouts, TheLayoutWindowsControlsAndItsRefusal)
{
    const LayoutWindow& bill = kWindows[0];
    QWidget* win = openWindow(bill);
    ASSERT_TRUE(win);
    QString first;
    setLayout(win, bill, [&](QDialog& d, QTableWidget& t) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TDlgFrmSETCOL"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("自定义列"));
        QStringList heads;
        for (int c = 0; c < t.columnCount(); ++c)
            heads << t.horizontalHeaderItem(c)->text() + (t.isColumnHidden(c) ? QStringLiteral("(hidden)") : QString());
        EXPECT_EQ(heads, (QStringList{"序号", "缺省名称", "列名称", "列宽", "是否显示", "列分组(hidden)"}));
        QStringList buttons;
        for (const char* n : {"ButtonUp", "ButtonDown", "ButtonDefault", "ButtonOK", "ButtonCancel"}) {
            auto* b = d.findChild<QPushButton*>(QString::fromLatin1(n));
            buttons << (b ? b->text() : QStringLiteral("?"));
        }
        EXPECT_EQ(buttons, (QStringList{"向上移动", "向下移动", "恢复缺省值", "确定", "取消"}));
        for (int c : {ColId, ColDefault})
            EXPECT_FALSE(t.item(0, c)->flags() & Qt::ItemIsEditable) << c;
        for (int c : {ColCaption, ColWidth})
            EXPECT_TRUE(t.item(0, c)->flags() & Qt::ItemIsEditable) << c;
        EXPECT_TRUE(t.item(0, ColShow)->flags() & Qt::ItemIsUserCheckable);
        // The titles are read whole.
        for (int r = 0; r < t.rowCount(); ++r)
            EXPECT_GE(t.columnWidth(ColDefault), t.fontMetrics().horizontalAdvance(t.item(r, ColDefault)->text())) << r;

        first = t.item(0, ColCaption)->text();
        typeInto(t, 0, ColWidth, QStringLiteral("宽"));
        press(d, "ButtonOK");
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_TRUE(d.isVisible());
        press(d, "ButtonCancel");
    });
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("列“%1”的列宽必须是0到500之间的整数！").arg(first)});
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM SETCOL WHERE BILLNAME = 'STORECGDDM' AND LEN <> QSLEN").toInt(), 0);
    closeWindow(win);

    // A layout whose columns stand in groups shows the group column.
    db().exec("UPDATE SETCOL SET HAVEGROUP = 1 WHERE BILLNAME = 'STORECGDDM'");
    win = openWindow(bill);
    ASSERT_TRUE(win);
    setLayout(win, bill, [&](QDialog& d, QTableWidget& t) {
        EXPECT_FALSE(t.isColumnHidden(ColGroup));
        press(d, "ButtonCancel");
    });
    closeWindow(win);
}

INSTANTIATE_ENGINES(BillLayouts);

} // namespace kx::test
