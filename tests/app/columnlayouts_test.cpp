/*
 * Tests column layouts: the GBK tab-separated text import into SETCOL, the grid and tree layout
 * editors, their dialogs, and the import wizard. A layout line holds a field name, a width, a
 * title and an F/T read-only flag, optionally followed by a group. An import replaces the layout
 * named by the file's base name for every operator, and the tests check operators 0001 and 0002.
 * Tree layouts live in SETCOLDBTREE, with current values in the DB* columns and defaults in the
 * QS* columns. The fixture empties both tables and writes its files into a temporary directory.
 */
#include "app/columnlayouts.h"
#include "common/accountset.h"
#include "common/fakes.h"
#include "data/procedures.h"
#include "support/errors.h"
#include "support/gbk.h"
#include "widgets/listviews.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTemporaryDir>

using namespace kx;
using kx::test::ServiceDoubles;

namespace {

class ColumnLayouts : public kx::test::AccountSetTest {
protected:
    ServiceDoubles services;
    QTemporaryDir dir;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        db().exec(QStringLiteral("DELETE FROM SETCOL"));
        db().exec(QStringLiteral("DELETE FROM SETCOLDBTREE"));
        // Makes sure a second operator 0002 exists, so the tests can check what an import or a
        // save writes for operators other than 0001.
        if (db().scalar(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE USERID = '0002'")).toInt() == 0)
            db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME) VALUES ('0002', '张三')"));
    }
    QString file(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Files are written GBK-encoded because the import refuses UTF-8 text, as the refusal
        // cases below show.
        f.write(gbk::encode(text));
        return path;
    }
    // Returns the first column of every result row as text, so counts and values compare as string
    // lists.
    QStringList column(const QString& sql, const QVariantList& params = {})
    {
        QStringList out;
        const RowSet rs = db().query(sql, params);
        for (int r = 0; r < rs.size(); ++r)
            out << rs.value(r, 0).toString();
        return out;
    }
    void addTreeRow(const char* bill, const char* field, int index, const char* caption, const char* defCaption)
    {
        // Current and default settings get the same index, the current width is 90 and the default
        // 80, so a test can tell which set of values was applied.
        db().exec(QStringLiteral("INSERT INTO SETCOLDBTREE (BILLNAME, PROGRAMNAME, FEILDNAME, DBVISIBLE, DBINDEX, DBCOLINDEX, "
                                 "DBCAPTION, DBWIDTH, QSDBVISIBLE, QSDBINDEX, QSDBCOLINDEX, QSDBWIDTH, QSDBCAPTION) "
                                 "VALUES (?, 'TRV5000PRO', ?, 1, ?, ?, ?, 90, 1, ?, ?, 80, ?)"),
                  {QString::fromLatin1(bill), QString::fromLatin1(field), index, index, QString::fromUtf8(caption), index, index,
                   QString::fromUtf8(defCaption)});
    }
};

} // namespace

TEST_P(ColumnLayouts, ImportReplacesTheLayoutInOneTransactionInNumericOrder)
{
    db().exec(QStringLiteral("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME) VALUES ('FormXSMXB', 'TRV5000PRO', '0002', '01', 'OLD')"));
    // The first line has an empty field after ID, and it still imports as width 6, its title and
    // flag T; the next line holds only a tab and yields no column. With the 99 generated lines
    // that makes 100 columns.
    QString text = QStringLiteral("ID\t\t6\t序号\tT\r\n\t\r\n");
    for (int i = 2; i <= 100; ++i)
        text += QStringLiteral("F%1\t8\t列%1\tF\r\n").arg(i);
    const QString path = file(QStringLiteral("FormXSMXB.txt"), text);

    // A failure at the end leaves the old layout as it was.
    ProcBody original = ProcRegistry::instance().replace(QStringLiteral("UpDatePriceQX"), [](Connection&, const QVariantList&) -> ProcResult {
        throw KxError(QStringLiteral("失败"));
    });
    EXPECT_THROW(ImportColumnSettings(db(), path), KxError);
    // The original procedure body is restored before the real import, because the replacement is
    // registry-wide.
    ProcRegistry::instance().replace(QStringLiteral("UpDatePriceQX"), original);
    EXPECT_EQ(column(QStringLiteral("SELECT FEILDNAME FROM SETCOL WHERE BILLNAME = 'FormXSMXB'")), QStringList{"OLD"});

    EXPECT_EQ(ImportColumnSettings(db(), path), 100);
    // The first column is stored with ID 01.
    const RowSet first = db().query(QStringLiteral("SELECT * FROM SETCOL WHERE BILLNAME = 'FormXSMXB' AND USERID = '0001' AND ID = '01'"));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first.value(0, QStringLiteral("FEILDNAME")).toString(), QStringLiteral("ID"));
    EXPECT_EQ(first.value(0, QStringLiteral("LEN")).toString(), QStringLiteral("6"));
    EXPECT_EQ(first.value(0, QStringLiteral("CHINESENAME")).toString(), QStringLiteral("序号"));
    EXPECT_EQ(first.value(0, QStringLiteral("FABC")).toString(), QStringLiteral("T"));
    // With no group field on the line, HAVEGROUP is 0, and the default title QSCHINESENAME copies
    // the imported title.
    EXPECT_EQ(first.value(0, QStringLiteral("HAVEGROUP")).toInt(), 0);
    EXPECT_EQ(first.value(0, QStringLiteral("QSCHINESENAME")).toString(), QStringLiteral("序号"));
    // Every operator has the layout; the hundredth column comes last.
    GridLayoutEditor editor(db(), QStringLiteral("FormXSMXB"));
    ASSERT_EQ(editor.rows().size(), 100);
    // Rows are ordered by the numeric value of ID: in text order 100 would sort right after 10,
    // but here it is last and the eleventh row is F11.
    EXPECT_EQ(editor.rows().last().id, QStringLiteral("100"));
    EXPECT_EQ(editor.rows()[10].field, QStringLiteral("F11"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SETCOL WHERE BILLNAME = 'FormXSMXB' AND USERID = '0002'")), QStringList{"100"});

    // A blank path is refused with a KxError rather than an empty import.
    EXPECT_THROW(ImportColumnSettings(db(), QStringLiteral("  ")), KxError);
    // The layout name is the base name without extension, taken from a path with backslash
    // separators.
    EXPECT_EQ(layoutNameOfFile(QStringLiteral("C:\\kx\\FormGOODS.txt")), QStringLiteral("FormGOODS"));
}

TEST_P(ColumnLayouts, ImportRefusesWhatIsNotAColumnSettingTextAndKeepsTheLayout)
{
    // The FormZ layout starts as one CODE column, and each refusal below must leave it that way.
    ImportColumnSettings(db(), file(QStringLiteral("FormZ.txt"), QStringLiteral("CODE\t8\t编码\tF\n")));
    auto raw = [&](const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("FormZ.txt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    };
    // Random bytes from seed 7 are checked only for the message prefix, since the first bad line
    // and its reason depend on the bytes drawn.
    QByteArray noise(50000, '\0');
    QRandomGenerator rng(7);
    for (char& ch : noise)
        ch = char(rng.generate());
    QByteArray tooMany;
    for (int i = 1; i <= 501; ++i)
        tooMany += gbk::encode(QStringLiteral("F%1\t8\t列%1\tF\r\n").arg(i));
    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"random bytes", noise, ""},
        {"UTF-8 text", QStringLiteral("CODE\t8\t编码\tF\n").toUtf8(), "列设置文件第1行是UTF-8编码的文本，请另存为GBK（ANSI）编码后再导入。"},
        {"bytes GBK has no character for", QByteArray("CODE\t8\t\xFF\xFF\tF\n"), "列设置文件第1行不是GBK编码的文本，没有导入。"},
        {"a line of two fields", gbk::encode(QStringLiteral("CODE\t8\t编码\tF\n\nNAME\t20\n")),
         "列设置文件第3行的格式不对：每行应有字段名、列宽、列名称和只读标志（F或T），可以再有列分组，用Tab分开。没有导入。"},
        {"a width in words", gbk::encode(QStringLiteral("CODE\t宽\t编码\tF\n")), "列设置文件第1行的列宽“宽”不是整数，没有导入。"},
        {"a negative width", gbk::encode(QStringLiteral("CODE\t8\t编码\tF\nNAME\t-100\t名称\tF\n")),
         "列设置文件第2行的列宽“-100”超出范围（0到500），没有导入。"},
        {"a width past any screen", gbk::encode(QStringLiteral("CODE\t2147483647\t编码\tF\n")),
         "列设置文件第1行的列宽“2147483647”超出范围（0到500），没有导入。"},
        {"a width past the integers", gbk::encode(QStringLiteral("CODE\t2147483648\t编码\tF\n")),
         "列设置文件第1行的列宽“2147483648”不是整数，没有导入。"},
        {"a flag other than F or T", gbk::encode(QStringLiteral("CODE\t8\t编码\tX\n")), "列设置文件第1行的只读标志“X”应为F或T，没有导入。"},
        {"a title longer than its column", gbk::encode(QStringLiteral("CODE\t8\t%1\tF\n").arg(QString(101, u'名'))),
         "列设置文件第1行的列名称太长（最多100个字符），没有导入。"},
        {"a line longer than any column line", QByteArray(5000, 'A') + "\n", "列设置文件第1行太长，这不是列设置文件，没有导入。"},
        {"more columns than one import writes", tooMany, "列设置文件超过500列，一次最多导入500列，没有导入。"},
        {"an empty file", QByteArray("\r\n\t\r\n"), "列设置文件中没有任何列，没有导入。"},
    };
    for (const auto& c : cases) {
        try {
            ImportColumnSettings(db(), raw(c.bytes));
            ADD_FAILURE() << c.what << ": imported";
        } catch (const KxError& e) {
            if (*c.message)
                EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.what;
            else
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("列设置文件第"))) << c.what << ": " << e.message().toStdString();
        }
        // After every refused file, the earlier layout is still exactly the one CODE column.
        EXPECT_EQ(column(QStringLiteral("SELECT FEILDNAME FROM SETCOL WHERE BILLNAME = 'FormZ' AND USERID = '0001'")),
                  QStringList{"CODE"}) << c.what;
    }
    // Lines may end in CR LF, LF or CR alike; the last needs no end.
    EXPECT_EQ(ImportColumnSettings(db(), raw(gbk::encode(QStringLiteral("A\t1\t甲\tF\rB\t2\t乙\tT\r\nC\t3\t丙\tF\nD\t4\t丁\tF")))), 4);
    EXPECT_EQ(column(QStringLiteral("SELECT CHINESENAME FROM SETCOL WHERE BILLNAME = 'FormZ' AND USERID = '0001' ORDER BY ID")),
              (QStringList{"甲", "乙", "丙", "丁"}));
}

TEST_P(ColumnLayouts, GridEditorMovesAtOnceAndSavesTitlesForEveryOperatorButNotTheirOrder)
{
    ImportColumnSettings(db(), file(QStringLiteral("FormX.txt"), QStringLiteral("CODE\t8\t编码\tF\nNAME\t20\t名称\tF\nMEMO\t30\t备注\tF\n")));
    GridLayoutEditor e(db(), QStringLiteral("FormX"));
    // Up on the first row and down on the last row return false. moveDown(0) swaps rows at once in
    // the database for operator 0001, before any save.
    EXPECT_FALSE(e.moveUp(0));
    EXPECT_FALSE(e.moveDown(2));
    EXPECT_TRUE(e.moveDown(0));
    EXPECT_EQ(column(QStringLiteral("SELECT FEILDNAME FROM SETCOL WHERE BILLNAME = 'FormX' AND USERID = '0001' ORDER BY ID")),
              (QStringList{"NAME", "CODE", "MEMO"}));

    // After the move rows()[0] is NAME and rows()[1] is CODE; the title keeps its quote when
    // stored.
    e.rows()[0].caption = QStringLiteral("品名'全称");
    e.rows()[2].showFlag = 0;
    for (const char* width : {"宽", "-1", "501"}) {
        e.rows()[1].width = QString::fromUtf8(width);
        // Each bad width on CODE makes save return false with one warning box naming the column,
        // three in all; 500 is accepted, and 12 is then stored.
        EXPECT_FALSE(e.save()) << width;
    }
    EXPECT_EQ(services.messages->count(BoxIcon::Warning), 3);
    EXPECT_EQ(services.messages->shown.last().text, QStringLiteral("列“编码”的列宽必须是0到500之间的整数！"));
    e.rows()[1].width = QStringLiteral("500");
    ASSERT_TRUE(e.save());
    e.rows()[1].width = QStringLiteral("12");
    ASSERT_TRUE(e.save());

    QStringList columns, hidden;
    // Operator 0002's layout keeps his own order, CODE first, but takes the saved width 12, NAME's
    // new title, and MEMO hidden; hidden columns are listed by field name.
    ASSERT_TRUE(LayOutGridColumns(db(), QStringLiteral("FormX"), QStringLiteral("0002"), kProgramName,
                                  {QStringLiteral("CODE\t8\t编码\tF"), QStringLiteral("NAME\t20\t名称\tF"), QStringLiteral("MEMO\t30\t备注\tF")},
                                  columns, &hidden));
    // Operator 0002 keeps his order (CODE first) with the new titles, widths and visibility.
    EXPECT_EQ(columns, (QStringList{QStringLiteral("CODE\t12\t编码\tF"), QStringLiteral("NAME\t20\t品名'全称\tF")}));
    EXPECT_EQ(hidden, QStringList{QStringLiteral("MEMO")});

    // Defaults come back on screen only; the database changes on save.
    e.restoreDefaults();
    EXPECT_EQ(e.rows()[0].caption, QStringLiteral("名称"));
    EXPECT_EQ(column(QStringLiteral("SELECT CHINESENAME FROM SETCOL WHERE BILLNAME = 'FormX' AND FEILDNAME = 'NAME' AND USERID = '0002'")),
              QStringList{QStringLiteral("品名'全称")});
}

TEST_P(ColumnLayouts, TreeLayoutAppliesInIndexOrderAndDefaultsResetEveryWindow)
{
    addTreeRow("FormGOODS", "NAME", 0, "名称", "货品名称");
    addTreeRow("FormGOODS", "CODE", 1, "编码", "货品编码");
    // This row names a field no column is bound to, so applying the layout does not move any
    // column for it.
    addTreeRow("FormGOODS", "code", 2, "小写", "小写");      // no column is bound to "code"
    addTreeRow("FormCLIENT", "NAME", 0, "客户", "客户名称");

    QStandardItemModel m(1, 3);
    m.setHorizontalHeaderLabels({"CODE", "MEMO", "NAME"});
    TreeList t;
    t.setSourceModel(&m);
    ListColumns design;
    for (const char* f : {"CODE", "MEMO", "NAME"}) {
        ListColumn c;
        c.field = QString::fromLatin1(f);
        design.append(c);
    }
    t.setColumns(design);
    // A window with no layout rows leaves the designed order CODE, MEMO, NAME as it was.
    ApplyTreeListLayout(db(), t, QStringLiteral("FormNONE"));
    EXPECT_EQ(t.columns().at(0).field, QStringLiteral("CODE"));
    // FormGOODS orders the bound columns by DBINDEX, NAME then CODE, with their titles and the
    // width 90. MEMO has no row and comes after them.
    ApplyTreeListLayout(db(), t, QStringLiteral("FormGOODS"));
    EXPECT_EQ(t.columns().at(0).field, QStringLiteral("NAME"));
    EXPECT_EQ(t.columns().at(0).caption, QStringLiteral("名称"));
    EXPECT_EQ(t.columns().at(1).field, QStringLiteral("CODE"));
    EXPECT_EQ(t.columns().at(1).width, 90);
    EXPECT_EQ(t.columns().at(2).field, QStringLiteral("MEMO"));

    TreeLayoutEditor e(db(), QStringLiteral("FormGOODS"));
    EXPECT_FALSE(e.moveUp(0));
    // The tree editor writes a move at once: DBINDEX order becomes CODE, NAME, code, and CODE's
    // DBCOLINDEX becomes 0.
    EXPECT_TRUE(e.moveDown(0));
    e.setCaption(0, QStringLiteral("代码"));
    EXPECT_EQ(column(QStringLiteral("SELECT FEILDNAME FROM SETCOLDBTREE WHERE BILLNAME = 'FormGOODS' ORDER BY DBINDEX")),
              (QStringList{"CODE", "NAME", "code"}));
    EXPECT_EQ(column(QStringLiteral("SELECT DBCOLINDEX FROM SETCOLDBTREE WHERE BILLNAME = 'FormGOODS' AND FEILDNAME = 'CODE'")),
              QStringList{"0"});
    db().exec(QStringLiteral("UPDATE SETCOLDBTREE SET DBCAPTION = '改过' WHERE BILLNAME = 'FormCLIENT'"));
    // Restoring defaults copies the default captions back in the database for every window's tree
    // layout, including FormCLIENT, which this editor was not opened for.
    e.restoreDefaults();
    EXPECT_EQ(column(QStringLiteral("SELECT DBCAPTION FROM SETCOLDBTREE WHERE BILLNAME = 'FormGOODS' ORDER BY DBINDEX")),
              (QStringList{QStringLiteral("货品名称"), QStringLiteral("货品编码"), QStringLiteral("小写")}));
    // Every window's tree layout is reset, not only the one being edited.
    EXPECT_EQ(column(QStringLiteral("SELECT DBCAPTION FROM SETCOLDBTREE WHERE BILLNAME = 'FormCLIENT'")), QStringList{QStringLiteral("客户名称")});
}

INSTANTIATE_ENGINES(ColumnLayouts);

#include "app/columnlayoutdialog.h"

#include <QTableWidget>
#include <QPushButton>

// Reuses the ColumnLayouts fixture for the grid layout dialog.
class LayoutDialog : public ColumnLayouts {};

TEST_P(LayoutDialog, EditsMovesAndSavesThroughItsButtons)
{
    ImportColumnSettings(db(), file(QStringLiteral("FormY.txt"), QStringLiteral("CODE\t8\t编码\tF\nNAME\t20\t名称\tF\n")));
    GridLayoutDialog d(db(), QStringLiteral("FormY"));
    // The sixth column holds groups and stays hidden because the imported layout has none.
    EXPECT_TRUE(d.table()->isColumnHidden(5));   // no groups
    d.table()->item(0, 2)->setText(QStringLiteral("代码"));
    d.table()->setCurrentCell(0, 2);
    // The edited title moves down with its row when ButtonDown is clicked on the current cell.
    d.findChild<QPushButton*>(QStringLiteral("ButtonDown"))->click();
    EXPECT_EQ(d.table()->item(1, 2)->text(), QStringLiteral("代码"));
    // After the move, row 0 is NAME, so this unchecks NAME's visibility.
    d.table()->item(0, 4)->setCheckState(Qt::Unchecked);
    d.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // OK saves titles for operator 0002 in his own order, CODE then NAME, and stores NAME hidden
    // for operator 0001.
    EXPECT_EQ(column(QStringLiteral("SELECT CHINESENAME FROM SETCOL WHERE BILLNAME = 'FormY' AND USERID = '0002' ORDER BY ID")),
              (QStringList{QStringLiteral("代码"), QStringLiteral("名称")}));
    EXPECT_EQ(column(QStringLiteral("SELECT SHOWFLAG FROM SETCOL WHERE BILLNAME = 'FormY' AND USERID = '0001' AND FEILDNAME = 'NAME'")),
              QStringList{"0"});
}

// Instantiates LayoutDialog once for every engine the test suite supports.
INSTANTIATE_ENGINES(LayoutDialog);

#include "app/columnlayoutwindows.h"

#include <QLineEdit>

namespace {

QPushButton* button(QWidget& w, const char* name)
{
    // Records a failure naming the button when the dialog has no child of that name, so a renamed
    // button is easy to spot.
    auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

} // namespace

// Reuses the ColumnLayouts fixture for the tree layout dialog and the import wizard.
class LayoutWindows : public ColumnLayouts {};

TEST_P(LayoutWindows, TreeEditorWritesEachChangeAtOnceAndKeepsThemOnCancel)
{
    addTreeRow("FormGOODS", "CODE", 0, "编码", "货品编码");
    addTreeRow("FormGOODS", "NAME", 1, "名称", "货品名称");
    // A changed FormCLIENT caption is added so the later default restore can be seen to reach
    // other windows too.
    addTreeRow("FormCLIENT", "CODE", 0, "改过", "客户编码");
    const QString captions = QStringLiteral("SELECT DBCAPTION FROM SETCOLDBTREE WHERE BILLNAME = 'FormGOODS' ORDER BY DBINDEX");
    {
        TreeLayoutDialog d(db(), QStringLiteral("FormGOODS"));
        EXPECT_EQ(d.objectName(), QStringLiteral("TDlgFrmSETDBTreeCol"));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("自定义列"));
        QTableWidget* t = d.table();
        ASSERT_EQ(t->rowCount(), 2);
        QStringList heads;
        for (int c = 0; c < t->columnCount(); ++c)
            heads << t->horizontalHeaderItem(c)->text();
        EXPECT_EQ(heads, (QStringList{QStringLiteral("序号"), QStringLiteral("缺省名称"), QStringLiteral("列名称"),
                                      QStringLiteral("列宽"), QStringLiteral("是否显示")}));

        t->setCurrentCell(0, 2);
        button(d, "ButtonUp")->click();   // first row: nothing moves
        EXPECT_EQ(column(captions), (QStringList{QStringLiteral("编码"), QStringLiteral("名称")}));

        t->item(0, 2)->setText(QStringLiteral("代码"));     // retitle
        t->item(1, 4)->setCheckState(Qt::Unchecked);         // hide
        // A width that is not a number is refused with one box, and the cell shows the stored
        // width 90 again.
        t->item(1, 3)->setText(QStringLiteral("宽"));        // refused, stored width comes back
        EXPECT_EQ(services.messages->count(BoxIcon::Error) + services.messages->count(BoxIcon::Warning), 1);
        EXPECT_EQ(t->item(1, 3)->text(), QStringLiteral("90"));
        t->item(1, 3)->setText(QStringLiteral("120"));
        // The current row follows the moved row down, and the sequence cell of the new row 0 shows
        // 0.
        button(d, "ButtonDown")->click();
        EXPECT_EQ(t->currentRow(), 1);
        EXPECT_EQ(t->item(1, 2)->text(), QStringLiteral("代码"));
        EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("0"));
        t->setCurrentCell(1, 2);
        button(d, "ButtonDown")->click();   // last row: nothing moves
        // Cancel only closes the dialog: every change was already written when it was made, so the
        // database keeps the retitled, hidden, 120-wide, reordered layout.
        button(d, "ButtonCancel")->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
    }
    EXPECT_EQ(column(captions), (QStringList{QStringLiteral("名称"), QStringLiteral("代码")}));
    EXPECT_EQ(column(QStringLiteral("SELECT DBVISIBLE FROM SETCOLDBTREE WHERE BILLNAME = 'FormGOODS' AND FEILDNAME = 'NAME'")), QStringList{"0"});
    EXPECT_EQ(column(QStringLiteral("SELECT DBWIDTH FROM SETCOLDBTREE WHERE BILLNAME = 'FormGOODS' AND FEILDNAME = 'NAME'")), QStringList{"120"});

    TreeLayoutDialog d(db(), QStringLiteral("FormGOODS"));
    // ButtonDefault fills the table with the default captions and visibility, and OK then leaves
    // them in the database, for FormCLIENT as well.
    button(d, "ButtonDefault")->click();
    EXPECT_EQ(d.table()->item(0, 2)->text(), QStringLiteral("货品编码"));
    EXPECT_EQ(d.table()->item(1, 4)->checkState(), Qt::Checked);
    button(d, "ButtonOK")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(column(captions), (QStringList{QStringLiteral("货品编码"), QStringLiteral("货品名称")}));
    // every window goes back to its defaults, not only the edited one
    EXPECT_EQ(column(QStringLiteral("SELECT DBCAPTION FROM SETCOLDBTREE WHERE BILLNAME = 'FormCLIENT'")), QStringList{QStringLiteral("客户编码")});
}

TEST_P(LayoutWindows, TreeEditorShowsItsCaptionsWhole)
{
    addTreeRow("FormGOODS", "USER_NAME1", 0, "自定义项目一(产地及生产厂家)", "自定义项目一(产地及生产厂家)");
    TreeLayoutDialog d(db(), QStringLiteral("FormGOODS"));
    QTableWidget* t = d.table();
    // The default-title and title columns must be at least as wide as the text they hold, so a
    // long caption is not cut off.
    for (int c : {1, 2})
        EXPECT_GE(t->columnWidth(c), t->fontMetrics().horizontalAdvance(t->item(0, c)->text())) << c;
}

TEST_P(LayoutWindows, ImportWizardAsksForAFileAndReplacesTheLayoutItNames)
{
    ColumnImportDialog d(db());
    EXPECT_EQ(d.objectName(), QStringLiteral("TDlgFrmTxtInToDBSETCOL"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("导入列设置参数向导"));
    auto* edit = d.findChild<QLineEdit*>(QStringLiteral("EditFile"));
    ASSERT_NE(edit, nullptr);
    // The file box can only be filled through ButtonBrowse, never by typing.
    EXPECT_FALSE(edit->isEnabled());

    // Importing before any file is chosen shows one prompt and changes nothing.
    button(d, "ButtonImport")->click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先选择外部文件")});

    // The file dialog answers nothing here, so the box stays empty; the prompt and the txt filter
    // the dialog was given are checked.
    button(d, "ButtonBrowse")->click();   // cancelled: nothing chosen
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(services.files->asked, QStringList{QStringLiteral("请选择外部文件名")});
    EXPECT_EQ(services.files->lastFilter, QStringLiteral("文本文件 (*.txt *.TXT)"));

    // An earlier FormXSMXB row for operator 0002 is added so that the import can be seen to
    // replace the layout for every operator.
    db().exec(QStringLiteral("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME, LEN, CHINESENAME, FABC, SHOWFLAG, "
                             "HAVEGROUP, QSLEN, QSCHINESENAME, QSSHOWFLAG) VALUES ('FormXSMXB', 'TRV5000PRO', '0002', '01', 'OLD', "
                             "'5', '旧', 'F', 1, 0, '5', '旧', 1)"));
    services.files->nextOpen = file(QStringLiteral("FormXSMXB.txt"), QStringLiteral("ID\t\t6\t序号\tT\nNAME\t20\t名称\tF\n"));
    // The wizard reads the program name from its ProgName property.
    d.setProperty("ProgName", QStringLiteral("TRV5000PRO"));
    button(d, "ButtonBrowse")->click();
    EXPECT_EQ(edit->text(), services.files->nextOpen);
    services.messages->clear();
    button(d, "ButtonImport")->click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("成功导入")});
    EXPECT_EQ(column(QStringLiteral("SELECT FEILDNAME || '/' || LEN || '/' || CHINESENAME || '/' || FABC FROM SETCOL "
                                    "WHERE BILLNAME = 'FormXSMXB' AND USERID = '0001' ORDER BY ID")),
              (QStringList{QStringLiteral("ID/6/序号/T"), QStringLiteral("NAME/20/名称/F")}));
    // The old row has gone for every operator; only the imported ID and NAME columns remain.
    EXPECT_TRUE(column(QStringLiteral("SELECT FEILDNAME FROM SETCOL WHERE FEILDNAME = 'OLD'")).isEmpty());

    // a file that cannot be read is reported and the layout is kept
    services.messages->clear();
    // A path to a file that does not exist makes the import report one box that is not an
    // information box, and the two imported rows stay.
    services.files->nextOpen = dir.filePath(QStringLiteral("FormXSMXB_missing.txt"));
    button(d, "ButtonBrowse")->click();
    button(d, "ButtonImport")->click();
    EXPECT_EQ(services.messages->shown.size(), 1);
    EXPECT_NE(services.messages->shown.value(0).icon, BoxIcon::Information);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SETCOL WHERE BILLNAME = 'FormXSMXB' AND USERID = '0001'")), QStringList{"2"});

    button(d, "ButtonClose")->click();
    // ButtonClose closes the wizard with Accepted, the same result as after the successful import.
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// Instantiates LayoutWindows once for every engine the test suite supports.
INSTANTIATE_ENGINES(LayoutWindows);
