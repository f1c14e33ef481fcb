// The bill-line text import: splitting and checking lines, the file's encoding and size, and the
// wizard driven from a purchase receipt on both engines.
#include "billfixture.h"

#include "app/dboperation.h"
#include "documents/formdoubletable.h"
#include "documents/textimport.h"
#include "support/errors.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QListWidget>
#include <QPushButton>
#include <QStringEncoder>
#include <QTableWidget>

namespace kx::test {
namespace {

using documents::ImportGoods;
using documents::ImportGoodsIndex;
using documents::TDlgFrmTxtInToBILL;

// Exercises the bill-line text import at two levels. The plain tests call splitImportLine,
// checkImportLines and readImportFile directly: they check how lines are split, how rows are
// matched to goods through an ImportGoodsIndex and rejected with numbered messages, and how files
// are decoded or refused. The fixture tests open a bill, point the file service at a temporary
// file and drive the three-step wizard through dialogAnswer. The button order is Browse, Next to
// the matching step, Next to the checked lines, then Finish or Cancel. Results are read from the
// wizard's rejected list and the bill's detail dataset, and saving is checked in the database.
TEST(TextImport, SplittingAndCheckingLines)
{
    using documents::splitImportLine;
    // The full-width comma splits a line just as the ASCII one does.
    EXPECT_EQ(splitImportLine("货品编号，数量，单价"), (QStringList{"货品编号", "数量", "单价"}));
    // Empty fields are dropped, so a leading comma or a doubled comma does not shift the later
    // columns.
    EXPECT_EQ(splitImportLine(",货品编号,,数量,单价"), (QStringList{"货品编号", "数量", "单价"}));
    EXPECT_EQ(splitImportLine(""), QStringList{});

    ImportGoodsIndex goods;
    // The first four values are read back below as goodsId, unitId, goodsCode and barcode; the two
    // entries for code 111 differ only in unit and barcode.
    goods.add(ImportGoods{"G1", "U1", "111", "6901", "S1", 1});
    goods.add(ImportGoods{"G1", "U2", "111", "6902", "S1", 2});
    goods.add(ImportGoods{"G3", "U3", "333", "", "", 2}); // only an auxiliary unit
    const QStringList lines{"货品编号,数量,单价",
                            "111,12.3,34.5",
                            "111,,34.5",
                            "111,12,3,5",
                            "333,1,1",
                            "111,1x,2",
                            "999,1,1",
                            "111，2，3"};
    // With no mapping, the header row names the columns, and line numbers count from the first
    // data line, padded to four digits. The blank quantity, the extra fourth field and 1x make
    // lines incomplete; 333 and 999 are both reported as missing goods. The full-width line is the
    // second accepted row.
    const auto r = documents::checkImportLines(lines, {}, goods);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].goodsId, "G1");
    EXPECT_EQ(r.rows[0].unitId, "U1");
    EXPECT_EQ(r.rows[0].barcode, "6901");
    EXPECT_DOUBLE_EQ(r.rows[0].qty.toDouble(), 12.3);
    EXPECT_DOUBLE_EQ(r.rows[0].price.toDouble(), 34.5);
    EXPECT_EQ(r.rejected, (QStringList{"数据不完整:(0002)111,,34.5", "数据不完整:(0003)111,12,3,5",
                                       "货品不存在:(0004)333,1,1", "数据不完整:(0005)111,1x,2", "货品不存在:(0006)999,1,1"}));

    // A matched barcode column under another name; no price column: rows without price.
    const auto b = documents::checkImportLines({"条码,数量", "6902,4"}, {{"条码", "货品条码"}}, goods);
    ASSERT_EQ(b.rows.size(), 1u);
    EXPECT_EQ(b.rows[0].unitId, "U2");
    EXPECT_EQ(b.rows[0].goodsCode, "111");
    EXPECT_FALSE(b.rows[0].price.isValid());

    // A matched column in sixth place carries nothing and fails its check; two columns of one name are refused.
    const auto six = documents::checkImportLines({"货品编号,a,b,c,d,数量", "111,1,1,1,1,5"}, {}, goods);
    EXPECT_EQ(six.rejected.size(), 1);
    // A repeated column name throws KxError instead of producing rejected lines.
    EXPECT_THROW(documents::checkImportLines({"货品编号,数量,数量", "111,1,1"}, {}, goods), KxError);

    // Line numbers beyond four digits.
    QStringList many{"货品编号"};
    // With 10,000 data lines the last one is numbered 10000, which is longer than the four-digit
    // padding and is not cut.
    for (int i = 0; i < 10000; ++i)
        many << "999";
    EXPECT_EQ(documents::checkImportLines(many, {}, goods).rejected.last(), "货品不存在:(10000)999");
}

TEST(TextImport, FiguresTheBooksCannotHoldAreRefusedByRowAndColumn)
{
    ImportGoodsIndex goods;
    goods.add(ImportGoods{"G3", "U3", "G0003", "", "S1", 1});
    goods.add(ImportGoods{"G4", "U4", "G0004", "", "S1", 1});
    // Figures that are not finite, or whose magnitude exceeds 90000000000000, are rejected with
    // their row and column: 1e308, -1e400 and 90000000000001, one above the limit, count as out of
    // range, while NaN, inf and -Infinity count as not numbers.
    const QStringList lines{"货品编号,数量,单价", "G0003,1e308,1", "G0004,NaN,1", "G0003,2,inf",
                            "G0004,-Infinity,1", "G0003,1,-1e400", "G0004,90000000000001,1", "G0003,2,3.5"};
    const auto r = documents::checkImportLines(lines, {}, goods);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(r.rows[0].qty.toDouble(), 2);
    EXPECT_EQ(r.rejected, (QStringList{
                              "第1行“数量”列的“1e308”超出允许的范围（绝对值不能超过90000000000000）:(0001)G0003,1e308,1",
                              "第2行“数量”列的“NaN”不是有效的数字:(0002)G0004,NaN,1",
                              "第3行“单价”列的“inf”不是有效的数字:(0003)G0003,2,inf",
                              "第4行“数量”列的“-Infinity”不是有效的数字:(0004)G0004,-Infinity,1",
                              "第5行“单价”列的“-1e400”超出允许的范围（绝对值不能超过90000000000000）:(0005)G0003,1,-1e400",
                              "第6行“数量”列的“90000000000001”超出允许的范围（绝对值不能超过90000000000000）:"
                              "(0006)G0004,90000000000001,1",
                          }));
}

class TextImportFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString write(const QByteArray& bytes)
    {
        // Each write takes a new name from the counter, so one test can make several files in the
        // same temporary directory.
        const QString path = dir.filePath(QString("f%1.txt").arg(++n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    int n = 0;
};

TEST_F(TextImportFile, EncodingsAndBadFiles)
{
    // The same CRLF text is written as UTF-8, as UTF-8 with a byte-order mark, and as GB18030;
    // each must read back as the two lines, without the line endings or the mark.
    const QString text = "货品编号,数量\r\nDQ001,1\r\n";
    QStringEncoder gbk("GB18030");
    const QStringList expected{"货品编号,数量", "DQ001,1"};
    EXPECT_EQ(documents::readImportFile(write(text.toUtf8())), expected);
    EXPECT_EQ(documents::readImportFile(write("\xEF\xBB\xBF" + text.toUtf8())), expected);
    EXPECT_EQ(documents::readImportFile(write(gbk(text))), expected);

    // refusal returns the KxError message, or an empty string when the file is accepted, so an
    // accepted file fails the comparison.
    const auto refusal = [&](const QByteArray& bytes) {
        try {
            documents::readImportFile(write(bytes));
        } catch (const KxError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(refusal(""), "文件是空的，没有可以导入的内容");
    // A file holding only line breaks and a space counts as empty.
    EXPECT_EQ(refusal("\r\n \n"), "文件是空的，没有可以导入的内容");
    // These bytes begin with the UTF-32 little-endian byte-order mark, which the reader refuses as
    // an encoding it cannot recognise.
    EXPECT_EQ(refusal(QByteArray("\xff\xfe\x00\x00\x41\x00", 6)), "文件的编码无法识别，请保存为UTF-8或GBK编码的文本文件");
    // A file over the limit is refused by its size, before it is read.
    const QString big = dir.filePath("big.txt");
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        // resize makes the file 100 MB long without writing any data, well over the 20 MB limit
        // named in the message.
        f.resize(100 * 1024 * 1024);
    }
    try {
        documents::readImportFile(big);
        // Reaching this line means no exception was thrown.
        ADD_FAILURE();
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), "文件太大（超过20MB），不能导入");
    }
}

class TextImport : public BillFixture {
protected:
    QString file(const QByteArray& bytes)
    {
        // Files are named lines1.txt, lines2.txt and so on inside the fixture's tmp directory.
        const QString path = tmp.filePath(QString("lines%1.txt").arg(++n));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    int n = 0;
    // A new purchase receipt with one typed line.
    void newBill()
    {
        // The typed DQ002 line gives the bill one row before any import, which later counts are
        // measured against.
        open("FormStoreDouble");
        trigger("ActionNew");
        pickParty("00000001");
        ASSERT_TRUE(type(0, "GOODSCODE", "DQ002"));
        ASSERT_TRUE(type(0, "UNITQTY", "1"));
    }
    static void press(QDialog& d, const char* button) { d.findChild<QPushButton*>(button)->click(); }
    // Imports a file through the wizard with no change to its matching.
    void importFile(const QByteArray& bytes)
    {
        // nextOpen is the path the file service hands to the Browse button.
        services.files->nextOpen = file(bytes);
        dialogAnswer = [](QDialog& d) {
            // Browse, then Next twice to pass the matching and checked-lines steps unchanged, then
            // Finish; the dialog's own result is returned to the caller.
            for (const char* b : {"ButtonBrowse", "ButtonNext", "ButtonNext", "ButtonFinish"})
                press(d, b);
            return d.result();
        };
        click("ToolButtonTxtInToBill");
    }
    // The lines as they would be saved (every figure, null or not, but the keys) and the footer.
    QStringList lines() const
    {
        QStringList out;
        DataSet* d = form->qryDetail;
        for (int r = 0; r < d->recordCount(); ++r) {
            QStringList cells;
            // Fields that a kind of bill lacks are skipped, so the same list works for taxed and
            // untaxed bills, and the keys are left out so rows from two forms can be compared.
            for (const char* name : {"GOODSID", "UNITID", "STOREID", "UNITQTY", "UNITPRICE", "DISC", "TAXRATE", "TAXPRICE",
                                     "AMT", "TAXAMT", "TAXJIN", "GOODSNAME"})
                if (Field* f = d->findField(name)) {
                    const QVariant v = d->valueAt(r, f);
                    // null is written out so that a missing figure differs from a zero.
                    cells << QString("%1=%2").arg(name, v.isNull() ? QString("null") : v.toString());
                }
            out << cells.join(' ');
        }
        // Four footer totals follow the rows, so the list holds the row count plus four entries.
        for (const char* name : {"UNITQTY", "AMT", "TAXAMT", "TAXJIN"})
            out << QString("footer %1=%2").arg(name, form->footerText(name));
        return out;
    }
    // A new bill of a kind with one typed line, its party chosen when it has one.
    void newBillOf(const QString& kind, bool party)
    {
        open(kind);
        trigger("ActionNew");
        if (party) {
            // pickNext primes the picker, and wwDBComboDlg1CustomDlg opens it to choose the party.
            pickNext("00000001");
            form->wwDBComboDlg1CustomDlg();
        }
        ASSERT_TRUE(type(0, "GOODSCODE", "DQ002"));
        ASSERT_TRUE(type(0, "UNITQTY", "1"));
    }
};

TEST_P(TextImport, WizardAddsTheCheckedLinesAndListsTheRest)
{
    newBill();
    QStringEncoder gbk("GB18030");
    // A GB18030 file with a full-width header and CRLF endings: the DQ001 and RY001 lines pass,
    // XX9 is unknown and 2a is not a number.
    services.files->nextOpen = file(gbk(QString("货品编号，数量，单价\r\nDQ001,2,150\r\nXX9,1,1\r\nRY001,3,6.5\r\nDQ001,2a,1\r\n")));
    QStringList rejected;
    dialogAnswer = [&](QDialog& d) {
        auto& w = dynamic_cast<TDlgFrmTxtInToBILL&>(d);
        EXPECT_EQ(w.windowTitle(), "导入单据明细向导");
        press(w, "ButtonNext");
        // Next before Browse is refused, and the wizard stays on step 0.
        EXPECT_EQ(shown(), "请先选择外部文件");
        EXPECT_EQ(w.step(), 0);
        press(w, "ButtonBrowse");
        press(w, "ButtonNext");
        EXPECT_EQ(w.step(), 1);
        // The three header columns give three rows in the matching grid.
        EXPECT_EQ(w.findChild<QTableWidget*>("GridMatch")->rowCount(), 3);
        press(w, "ButtonNext");
        EXPECT_EQ(w.step(), 2);
        rejected = w.rejected();
        // ADOQueryXX holds the two lines that passed.
        EXPECT_EQ(w.ADOQueryXX->recordCount(), 2);
        // Back and forward again reads the file again.
        press(w, "ButtonPrior");
        press(w, "ButtonNext");
        // Going back and on again rebuilds the checked lines from the file, still two rather than
        // four.
        EXPECT_EQ(w.ADOQueryXX->recordCount(), 2);
        press(w, "ButtonFinish");
        return w.result();
    };
    click("ToolButtonTxtInToBill");
    EXPECT_EQ(rejected, (QStringList{"货品不存在:(0002)XX9,1,1", "数据不完整:(0004)DQ001,2a,1"}));
    DataSet* d = form->qryDetail;
    ASSERT_EQ(d->recordCount(), 3);
    // moveTo takes a 1-based row: row 1 is the typed line, and rows 2 and 3 are the imported lines
    // in file order.
    d->moveTo(1);
    EXPECT_EQ(d->value("GOODSID").toString(), "00000002"); // the typed line stays
    d->moveTo(2);
    EXPECT_EQ(d->value("GOODSID").toString(), "00000001");
    EXPECT_DOUBLE_EQ(d->value("UNITQTY").toDouble(), 2);
    EXPECT_DOUBLE_EQ(d->value("UNITPRICE").toDouble(), 150);
    d->moveTo(3);
    // RY001's line takes store 02, although the file names no store.
    EXPECT_EQ(d->value("STOREID").toString(), "02");
    // Nothing is saved until the operator saves; cancelling the bill drops the imported lines.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD").toInt(), 0);
    trigger("ActionCancel");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD").toInt(), 0);

    // Saved, the lines are the bill's.
    newBill();
    services.files->nextOpen = file("货品编号,数量,单价\nDQ001,2,150\n");
    dialogAnswer = [&](QDialog& d) {
        press(d, "ButtonBrowse");
        press(d, "ButtonNext");
        press(d, "ButtonNext");
        press(d, "ButtonFinish");
        return d.result();
    };
    click("ToolButtonTxtInToBill");
    trigger("ActionPost");
    // Posting saves the typed line and the imported one, two detail rows.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD").toInt(), 2) << shown().toStdString();
}

TEST_P(TextImport, EachStepShowsItsBannerCaptionsAndButtons)
{
    newBill();
    services.files->nextOpen = file("货品编号,数量,单价\nDQ001,2,150\n");
    struct Step {
        const char* banner;
        QList<std::pair<const char*, const char*>> texts;   // component, caption
        QStringList shownButtons;                            // in sight, enabled or not
        const char* disabled;                                // a button in sight but not enabled
    };
    // Each entry describes one step, indexed as step() reports it: the banner, the text of each
    // named component, the buttons in sight, and the one button expected to be disabled, or
    // nullptr.
    const QList<Step> steps{
        {"导入单据明细向导---3步骤之1",
         {{"LabelFile", "请选择外部文件名称："}, {"ButtonBrowse", "浏览..."}, {"LabelFormat", "导入的文本文件格式应该如下："},
          {"LabelExample1", "货品编号,数量,单价\n111,12.3,34.5\n333,11.9,97.1\n216,5.1,1.5"}, {"LabelOr", "或者："},
          {"LabelExample2", "货品条码,数量,单价\n111,12.3,34.5\n333,11.9,97.1\n216,5.1,1.5"}},
         {"ButtonPrior", "ButtonCancel", "ButtonNext"},
         "ButtonPrior"},
        {"导入单据明细向导---3步骤之2",
         {{"LabelMatch", "请选择系统的字段和来自文件的字段进行匹配 "}, {"LabelWJ", "来自文件的字段："}, {"LabelXT", "系统字段："},
          {"LabelResult", "匹配结果："}, {"ButtonADD", "增加"}, {"ButtonDEL", "删除"}, {"ButtonAUTO", "自动增加"}},
         {"ButtonAUTO", "ButtonCancel", "ButtonPrior", "ButtonNext"},
         nullptr},
        {"导入单据明细向导---3步骤之3",
         {{"LabelGood", "以下是可以成功添加的记录："}, {"LabelBad", "以下是由于某种原因不可以成功添加的记录："}},
         {"ButtonCancel", "ButtonPrior", "ButtonFinish"},
         nullptr},
    };
    const QList<std::pair<const char*, const char*>> buttons{{"ButtonCancel", "取消"}, {"ButtonPrior", "< 上一步"},
                                                             {"ButtonNext", "下一步 >"}, {"ButtonFinish", "完成"}};
    dialogAnswer = [&](QDialog& d) {
        auto& w = dynamic_cast<TDlgFrmTxtInToBILL&>(d);
        // The dialog is shown so that isVisible reflects each step's layout; children of a hidden
        // window all report as not visible.
        w.show();
        EXPECT_EQ(w.windowTitle(), "导入单据明细向导");
        for (const auto& [name, text] : buttons)
            EXPECT_EQ(w.findChild<QPushButton*>(name)->text(), QString::fromUtf8(text)) << name;
        for (int i = 0; i < steps.size(); ++i) {
            const Step& st = steps[i];
            EXPECT_EQ(w.step(), i);
            EXPECT_EQ(w.findChild<QLabel*>("LabelStep")->text(), QString::fromUtf8(st.banner));
            for (const auto& [name, text] : st.texts) {
                QWidget* c = w.findChild<QWidget*>(name);
                if (!c) {
                    ADD_FAILURE() << name;
                    continue;
                }
                // Captions are read through the generic text property, so labels and buttons
                // compare the same way.
                EXPECT_EQ(c->property("text").toString(), QString::fromUtf8(text)) << name;
                EXPECT_TRUE(c->isVisible()) << name << " on step " << i + 1;
            }
            for (const auto& [name, text] : buttons) {
                auto* b = w.findChild<QPushButton*>(name);
                EXPECT_EQ(b->isVisible(), st.shownButtons.contains(QLatin1String(name))) << name << " on step " << i + 1;
                if (b->isVisible())
                    EXPECT_EQ(b->isEnabled(), !st.disabled || qstrcmp(st.disabled, name) != 0) << name << " on step " << i + 1;
            }
            if (i == 0) {
                EXPECT_TRUE(w.findChild<QLineEdit*>("EditFileName")->isReadOnly());
                press(w, "ButtonBrowse");
                // Browse asks the file service with this title, its first recorded question, and a
                // filter that begins with the text-file label and includes *.txt.
                EXPECT_EQ(services.files->asked.value(0), "请选择外部文件名");
                EXPECT_TRUE(services.files->lastFilter.startsWith("文本文件")) << services.files->lastFilter.toStdString();
                EXPECT_TRUE(services.files->lastFilter.contains("*.txt")) << services.files->lastFilter.toStdString();
            }
            if (i == 1) {
                auto* match = w.findChild<QTableWidget*>("GridMatch");
                EXPECT_EQ(match->horizontalHeaderItem(0)->text(), "文件字段");
                EXPECT_EQ(match->horizontalHeaderItem(1)->text(), "系统字段");
                // The file-field column is at least eighteen digit widths wide in the grid's font.
                EXPECT_GE(match->columnWidth(0), 18 * match->fontMetrics().horizontalAdvance('0'));
            }
            if (i == 2) {
                // The checked lines' columns, each as wide as its characters: 10, 13, 8 and 8.
                auto* grid = w.findChild<QTableView*>("wwDBGrid1");
                QHeaderView* h = grid->horizontalHeader();
                QStringList shown;
                QList<int> widths;
                for (int v = 0; v < h->count(); ++v) {
                    const int s = h->logicalIndex(v);
                    if (h->isSectionHidden(s))
                        continue;
                    shown << grid->model()->headerData(s, Qt::Horizontal).toString();
                    widths << h->sectionSize(s);
                }
                EXPECT_EQ(shown, (QStringList{"货品编号", "货品条码", "数量", "单价"}));
                EXPECT_EQ(widths.size(), 4);
                if (widths.size() == 4) {
                    // Widths are compared rather than measured: quantity is narrower than code,
                    // code is narrower than barcode, and quantity and price are equal.
                    EXPECT_LT(widths[2], widths[0]);
                    EXPECT_LT(widths[0], widths[1]);
                    EXPECT_EQ(widths[2], widths[3]);
                }
                EXPECT_EQ(w.ADOQueryXX->recordCount(), 1);
                // A cell can be corrected before the lines go into the bill.
                EXPECT_TRUE(grid->model()->flags(grid->model()->index(0, h->logicalIndex(2))) & Qt::ItemIsEditable);
                // The loop ends on the last step without pressing Next, so Prior below returns to
                // the second step's banner.
                break;
            }
            press(w, "ButtonNext");
        }
        // Back shows the step before with its banner.
        press(w, "ButtonPrior");
        EXPECT_EQ(w.findChild<QLabel*>("LabelStep")->text(), "导入单据明细向导---3步骤之2");
        press(w, "ButtonCancel");
        return w.result();
    };
    click("ToolButtonTxtInToBill");
    // Cancelling leaves only the typed line.
    EXPECT_EQ(form->qryDetail->recordCount(), 1) << "cancelled, nothing is added";
}

TEST_P(TextImport, ColumnsOfOtherNamesAreMatchedByHand)
{
    newBill();
    // Only 单价 matches a system field by name; 编码 and qty must be paired by hand.
    services.files->nextOpen = file("编码,qty,单价\nDQ001,2,150\n");
    const auto items = [](QListWidget* l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i)
            out << l->item(i)->text();
        return out;
    };
    const auto pairs = [](QTableWidget* t) {
        QStringList out;
        for (int r = 0; r < t->rowCount(); ++r)
            out << t->item(r, 0)->text() + "=" + t->item(r, 1)->text();
        return out;
    };
    // choose selects the exact item, or clears the selection when the text is absent, because
    // value(0) is null when nothing matches.
    const auto choose = [](QListWidget* l, const QString& text) { l->setCurrentItem(l->findItems(text, Qt::MatchExactly).value(0)); };
    QStringList rejected;
    dialogAnswer = [&](QDialog& d) -> int {
        auto& w = dynamic_cast<TDlgFrmTxtInToBILL&>(d);
        press(w, "ButtonBrowse");
        press(w, "ButtonNext");
        auto* files = w.findChild<QListWidget*>("ListBoxWJ");
        auto* fields = w.findChild<QListWidget*>("ListBoxXT");
        auto* grid = w.findChild<QTableWidget*>("GridMatch");
        EXPECT_EQ(items(files), (QStringList{"编码", "qty"}));
        // The system list offers only fields that are not matched yet, so 单价, already paired by
        // name, is absent.
        EXPECT_EQ(items(fields), (QStringList{"货品编号", "货品条码", "数量"}));
        EXPECT_EQ(pairs(grid), QStringList{"单价=单价"});
        choose(files, "编码");
        choose(fields, "货品编号");
        press(w, "ButtonADD");
        choose(files, "qty");
        press(w, "ButtonADD"); // nothing chosen among the system fields: nothing matched
        EXPECT_EQ(pairs(grid), (QStringList{"单价=单价", "编码=货品编号"}));
        choose(fields, "数量");
        press(w, "ButtonADD");
        // Each pairing removes both names from their lists, which leaves no file names and only
        // 货品条码 among the system fields.
        EXPECT_TRUE(files->count() == 0 && fields->count() == 1);
        // 删除 puts the current row's names back; 自动增加 matches only names that are the same.
        grid->setCurrentCell(0, 0);
        press(w, "ButtonDEL");
        EXPECT_EQ(items(files), QStringList{"单价"});
        EXPECT_EQ(items(fields), (QStringList{"货品条码", "单价"}));
        press(w, "ButtonAUTO");
        // Auto adds 单价=单价 again after the pairs made by hand.
        EXPECT_EQ(pairs(grid), (QStringList{"编码=货品编号", "qty=数量", "单价=单价"}));
        EXPECT_EQ(items(fields), QStringList{"货品条码"});
        press(w, "ButtonNext");
        EXPECT_EQ(w.step(), 2);
        rejected = w.rejected();
        press(w, "ButtonFinish");
        return w.result();
    };
    click("ToolButtonTxtInToBill");
    EXPECT_TRUE(rejected.isEmpty()) << rejected.join('\n').toStdString();
    DataSet* d = form->qryDetail;
    ASSERT_EQ(d->recordCount(), 2);
    d->moveTo(2);
    EXPECT_EQ(d->value("GOODSID").toString(), "00000001");
    EXPECT_DOUBLE_EQ(d->value("UNITQTY").toDouble(), 2);
    EXPECT_DOUBLE_EQ(d->value("UNITPRICE").toDouble(), 150);
}

TEST_P(TextImport, NaNInfinityAndHugeFiguresNeverReachTheBill)
{
    newBill();
    // DQ001 with 1e308, DQ001 with NaN and RY001 with inf are rejected; only RY001,3,6.5 joins the
    // typed line.
    services.files->nextOpen = file("货品编号,数量,单价\nDQ001,1e308,1\nDQ001,NaN,1\nRY001,2,inf\nRY001,3,6.5\n");
    QStringList rejected;
    dialogAnswer = [&](QDialog& d) {
        auto& w = dynamic_cast<TDlgFrmTxtInToBILL&>(d);
        press(w, "ButtonBrowse");
        press(w, "ButtonNext");
        press(w, "ButtonNext");
        rejected = w.rejected();
        press(w, "ButtonFinish");
        return w.result();
    };
    click("ToolButtonTxtInToBill");
    EXPECT_EQ(rejected.size(), 3);
    EXPECT_TRUE(rejected.value(0).startsWith("第1行“数量”列的“1e308”超出允许的范围")) << rejected.value(0).toStdString();
    EXPECT_TRUE(rejected.value(1).startsWith("第2行“数量”列的“NaN”不是有效的数字")) << rejected.value(1).toStdString();
    EXPECT_TRUE(rejected.value(2).startsWith("第3行“单价”列的“inf”不是有效的数字")) << rejected.value(2).toStdString();
    DataSet* d = form->qryDetail;
    ASSERT_EQ(d->recordCount(), 2);
    d->moveTo(2);
    EXPECT_DOUBLE_EQ(d->value("UNITQTY").toDouble(), 3);
    trigger("ActionPost");
    EXPECT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
    // The count is zero only if no saved line carries a null quantity or an oversized quantity or
    // price.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD WHERE UNITQTY IS NULL OR ABS(UNITQTY) > 1000000 "
                     "OR ABS(UNITPRICE) > 1000000").toInt(), 0);
}

TEST_P(TextImport, BadFilesAndMatchingLeaveTheBillUnchanged)
{
    newBill();
    struct Case {
        QByteArray bytes;
        int stopsAt;
        QString message;
    };
    // stopsAt is the step the wizard stays on: 0 for files refused when read, and 1 for column
    // matches refused when leaving the matching step.
    const QList<Case> cases{
        {"", 0, "文件是空的，没有可以导入的内容"},
        {QByteArray("\xff\xfe\x00\x00", 4), 0, "文件的编码无法识别，请保存为UTF-8或GBK编码的文本文件"},
        {"数量,单价\n1,2\n", 1, "匹配字段必须选择货品编号和货品条码其中一个，否则不能继续"},
        {"货品编号,货品条码,数量\nDQ001,1,2\n", 1, "匹配字段只能选择货品编号和货品条码其中一个，否则不能继续"},
        {"货品编号,数量,数量\nDQ001,1,2\n", 1, "文件的列“数量”重复，不能导入"},
    };
    for (const Case& c : cases) {
        services.messages->clear();
        services.files->nextOpen = file(c.bytes);
        int stoppedAt = -1;
        dialogAnswer = [&](QDialog& d) {
            auto& w = dynamic_cast<TDlgFrmTxtInToBILL&>(d);
            press(w, "ButtonBrowse");
            press(w, "ButtonNext");
            // A second Next is pressed only when the first one got past step 0, so each case stops
            // at the step whose check refused it.
            if (w.step() == 1)
                press(w, "ButtonNext");
            stoppedAt = w.step();
            press(w, "ButtonCancel");
            return w.result();
        };
        click("ToolButtonTxtInToBill");
        EXPECT_EQ(stoppedAt, c.stopsAt) << c.message.toStdString();
        EXPECT_EQ(shown(), c.message);
        // Each refusal shows its message and leaves only the typed line.
        EXPECT_EQ(form->qryDetail->recordCount(), 1);
    }
}

TEST_P(TextImport, LinesMadeInOnePassAreThoseEnteredOneByOne)
{
    // Taxed purchase and sales bills, and an untaxed issue whose lines carry a discount and a rate.
    const QList<std::pair<QString, bool>> kinds{{"FormStoreDouble", true}, {"FormXSCKBILL", true}, {"FormJYCKBILL", false}};
    const QList<QByteArray> files{
        "货品编号,数量,单价\nDQ001,2,150\nRY001,3,6.5\nDQ001,1.5,0.333\nRY001,0,7\n",
        "货品编号,数量\nDQ001,2\nRY001,3\n",   // no price: the lines have none
        "货品编号,单价\nDQ001,12.5\n",           // no quantity
    };
    for (const auto& [kind, party] : kinds)
        for (const QByteArray& bytes : files) {
            SCOPED_TRACE((kind + " " + QString::fromUtf8(bytes.left(20))).toStdString());
            // got is indexed by the bool: got[0] holds the batch run and got[1] the one-by-one
            // run.
            QStringList got[2];
            for (bool oneByOne : {false, true}) {
                newBillOf(kind, party);
                if (oneByOne)
                    form->DBOperation1->AppendImportedLines = nullptr;
                services.messages->clear();
                importFile(bytes);
                // No message may appear in either run.
                EXPECT_EQ(shown(), "");
                got[oneByOne] = lines();
                delete form;
                form = nullptr;
            }
            EXPECT_EQ(got[0], got[1]);
            // Each newline ends the header or a data line, the typed line takes the header's place
            // in the count, and four footer entries follow; for the first file that is 5 + 4 = 9.
            EXPECT_EQ(got[0].size(), bytes.count('\n') + 4);
        }

    // An imported line is the line the operator types with the same goods, quantity and price.
    newBillOf("FormStoreDouble", true);
    importFile("货品编号,数量,单价\nDQ001,3,6.5\n");
    // ActionNewSub adds a third row, typed with the same goods, quantity and price as the imported
    // second row.
    trigger("ActionNewSub");
    ASSERT_TRUE(type(2, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(2, "UNITQTY", "3"));
    ASSERT_TRUE(type(2, "UNITPRICE", "6.5"));
    form->qryDetail->post();
    const QStringList typed = lines();
    // Seven entries: three rows and four footer totals.
    ASSERT_EQ(typed.size(), 7);
    EXPECT_EQ(typed[1], typed[2]);
    // With the purchase rate of 17 that is restored below, 3 × 6.5 = 19.5, 19.5 × 1.17 rounds to
    // 22.82, and the tax is their difference, 3.32.
    EXPECT_TRUE(typed[1].contains("AMT=19.5 TAXAMT=22.82 TAXJIN=3.32")) << typed[1].toStdString();
    delete form;
    form = nullptr;

    // The amounts follow the file's price wherever the grid's cursor stands: with the cursor in the
    // quantity column of an untaxed purchase they once kept the party's price beside the file's.
    db().exec("UPDATE ACCINFO SET CG_TAXRATE = 0 WHERE GUID = '0001'");
    newBillOf("FormStoreDouble", true);
    // With CG_TAXRATE at 0 for account 0001, the typed line still has a price, the party's.
    ASSERT_GT(form->qryDetail->value("UNITPRICE").toDouble(), 0);   // the party's price of a typed line
    // The grid cursor is put in the quantity column before the import.
    ASSERT_TRUE(form->setCurrentColumn("UNITQTY"));
    importFile("货品编号,数量,单价\nDQ002,3,6.5\n");
    form->qryDetail->moveTo(2);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("AMT").toDouble(), 19.5);
    // At a zero rate the taxed amount equals the amount, 3 × 6.5 = 19.5.
    EXPECT_DOUBLE_EQ(form->qryDetail->value("TAXAMT").toDouble(), 19.5);
    delete form;
    form = nullptr;
    // The rate is set back to 17, so the loop below uses taxed figures again.
    db().exec("UPDATE ACCINFO SET CG_TAXRATE = 17 WHERE GUID = '0001'");

    // A refused line takes back every line of the file, with the same message either way.
    const QList<std::pair<QByteArray, QString>> refused{
        {"货品编号,数量,单价\nDQ001,2,1\nRY001,-1,1\n", "数量不能为负数！"},
        {"货品编号,数量,单价\nDQ001,2,1\nRY001,1000000,1000000000\n", ""},
    };
    // A negative quantity is refused with its own message; the second file is refused with a
    // message that starts with row 3.
    for (const auto& [bytes, message] : refused) {
        QString said[2];
        for (bool oneByOne : {false, true}) {
            newBillOf("FormStoreDouble", true);
            if (oneByOne)
                form->DBOperation1->AppendImportedLines = nullptr;
            services.messages->clear();
            importFile(bytes);
            said[oneByOne] = shown();
            // Either path leaves only the typed line and the detail dataset out of edit mode, so
            // the whole file is taken back.
            EXPECT_EQ(form->qryDetail->recordCount(), 1);
            EXPECT_FALSE(form->qryDetail->isEditing());
            delete form;
            form = nullptr;
        }
        EXPECT_EQ(said[0], said[1]);
        if (!message.isEmpty())
            EXPECT_EQ(said[0], message);
        else
            EXPECT_TRUE(said[0].startsWith("第3行")) << said[0].toStdString();
    }
}

// Runs each test of the fixture once for every engine the macro supplies.
INSTANTIATE_ENGINES(TextImport);

} // namespace
} // namespace kx::test
