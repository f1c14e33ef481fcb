// The stock-count generator and the stock alarm on both engines: a count made from the book of one
// warehouse, counted, posted and unposted; the refusal while the warehouse has an open count; the
// selection sent by the preview; the alarm's rows at start-up and from the menu.
#include "billfixture.h"

#include "app/apphooks.h"
#include "app/formregistry.h"
#include "data/dataset.h"
#include "data/procedures.h"
#include "documents/billdialogs.h"
#include "documents/stockledger.h"
#include "widgets/datasetmodel.h"
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QAbstractItemModel>
#include <QComboBox>
#include <QScreen>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTableView>

namespace kx::test {
namespace {

using documents::TDlgFrmGoodsBATCHCODE;
using documents::TDLGFormSTORELEDGER;
using documents::TDLGFormSTORELEDGER_BJ;

const char* kTowel = "00000003";   // RY001, base unit 00000001
const char* kCooker = "00000001";  // DQ001, base unit 00000003
// kShop is the warehouse most tests count; "01" is the other warehouse, whose stock must stay out
// of a count of kShop.
const char* kShop = "02";

// generateOn sets up the dialog answer before a test clicks ButtonCREAT. lastFooter and previewed
// keep what the preview showed, because the dialog is gone once Create closes it.
class StockCount : public BillFixture {
protected:
    // The generator answers by choosing the warehouse, previewing and generating.
    void generateOn(const char* store, const std::function<void(TDLGFormSTORELEDGER&)>& more = {})
    {
        // Everything is captured by copy because the answer runs later, when the bill window opens
        // the generator, after generateOn has returned.
        dialogAnswer = [=, this](QDialog& d) {
            auto* g = qobject_cast<TDLGFormSTORELEDGER*>(&d);
            EXPECT_NE(g, nullptr);
            // A wrong dialog type is rejected, so no count is generated and the later assertions
            // on the bill fail visibly.
            if (!g)
                return int(QDialog::Rejected);
            auto* box = g->findChild<QComboBox*>("ComboBoxSTORE");
            box->setCurrentIndex(box->findData(QString(store)));
            // Create is disabled until a preview has run, so the answer must preview before it
            // generates.
            EXPECT_FALSE(g->findChild<QPushButton*>("ButtonCREATE")->isEnabled());
            // The optional callback sets filters before the preview, so they become part of the
            // previewed selection that Create uses.
            if (more)
                more(*g);
            g->findChild<QPushButton*>("ButtonPREVIEW")->click();
            // Footer and row count are read between preview and create, while the dialog's rows
            // still hold the previewed selection.
            lastFooter = g->findChild<QLabel*>("LabelFooterQty")->text();
            previewed = g->rows()->recordCount();
            g->findChild<QPushButton*>("ButtonCREATE")->click();
            // Returning the dialog's own result hands the Accepted or Rejected from Create back to
            // whoever executed the dialog.
            return g->result();
        };
    }
    QString lastFooter;
    // -1 means the generator's preview never ran.
    int previewed = -1;
};

TEST_P(StockCount, GeneratedCountIsCountedPostedAndUnposted)
{
    // The shop receives 12.5 towels at 4 and 2 cookers at 100; the 5 cookers received into "01"
    // must not show up in the shop's count.
    receive(kTowel, "00000001", kShop, 12.5, 4);
    receive(kCooker, "00000003", kShop, 2, 100);
    receive(kCooker, "00000003", "01", 5, 100);
    auto& w = open("FormCKPDBILL");
    generateOn(kShop);
    click("ButtonCREAT");
    // Two previewed rows means only the shop's two goods were selected.
    ASSERT_EQ(previewed, 2) << shown().toStdString();
    // The footer totals quantities across units: 12.5 + 2 = 14.5, shown with four decimals.
    EXPECT_EQ(lastFooter, "14.5000");
    // The window shows the new bill: one line per goods of the warehouse, counted as the book says.
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM STORECKPDM").toInt(), 1);
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "PD-2026-12-0001");
    EXPECT_EQ(w.qryMaster->value("MAKEMAN").toString(), "管理员");
    EXPECT_EQ(w.qryMaster->value("FLAGPOST").toInt(), 0);
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    w.qryDetail->first();
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), kCooker);
    w.qryDetail->next();
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), kTowel);
    EXPECT_EQ(w.qryDetail->value("UNITID").toString(), "00000001");
    EXPECT_EQ(w.qryDetail->value("STOREID").toString(), kShop);
    // PRICE carries the book quantity (12.5), not a price. QUANTITY starts equal to it and APRICE
    // holds the unit cost 4, so the difference YKQTY starts at 0.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("PRICE").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("QUANTITY").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("APRICE").toDouble(), 4);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("YKQTY").toDouble(), 0);

    // Counted 10 of the 12.5 towels: 2.5 short at 4.00 a piece.
    trigger("ActionEdit");
    ASSERT_TRUE(w.qryMaster->isEditing()) << shown().toStdString();
    // Generating is switched off while the bill is being edited.
    EXPECT_FALSE(w.part<QPushButton>("ButtonCREAT")->isEnabled());
    ASSERT_TRUE(type(1, "QUANTITY", "10"));
    // YKQTY is counted minus book: 10 - 12.5 = -2.5. AMT values it at cost: -2.5 x 4 = -10.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("YKQTY").toDouble(), -2.5);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), -10);
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_TRUE(w.part<QPushButton>("ButtonCREAT")->isEnabled());
    // Accounting sets stock to the counted figures: towels drop to 10 and the cooker stays at 2.
    // The towel balance goes from 12.5 x 4 = 50 to 50 - 10 = 40.
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    EXPECT_DOUBLE_EQ(stock(kTowel, kShop), 10);
    EXPECT_DOUBLE_EQ(stock(kCooker, kShop), 2);
    EXPECT_NEAR(scalar("SELECT AMOUNT FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?", {QString(kTowel), QString(kShop)})
                    .toDouble(),
                40, 0.005);
    // Cancelling the account puts both the quantity (12.5) and the amount (50) back as they were
    // before posting.
    trigger("ActionAccountCANCEL");
    EXPECT_DOUBLE_EQ(stock(kTowel, kShop), 12.5);
    EXPECT_NEAR(scalar("SELECT AMOUNT FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?", {QString(kTowel), QString(kShop)})
                    .toDouble(),
                50, 0.005);
}

// Goods kept by batch are counted batch by batch: the generated count saves as it stands, and posting it
// takes a loss from the batch counted short and brings a gain in under the batch's own number, so that the
// batch picker afterwards lists what was found.
TEST_P(StockCount, BatchGoodsAreCountedBatchByBatch)
{
    // Costing type 2 is listed by the generator as 个别计价方式; the test uses it to make the towel
    // batch-kept. OpenLookups reloads the goods data so the change is seen.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VALIDDAY = 180 WHERE GOODSID = ?", {QString(kTowel)});
    dm->OpenLookups();
    // Shop batches: B1 is 5 at 4 and B2 is 3 at 6. B3 goes to "01", so the shop's towel book is 8
    // with an amount of 20 + 18 = 38.
    receive(kTowel, "00000001", kShop, 5, 4, "B1");
    receive(kTowel, "00000001", kShop, 3, 6, "B2");
    receive(kTowel, "00000001", "01", 7, 5, "B3");   // another warehouse's batch is not counted here
    receive(kCooker, "00000003", kShop, 2, 100);
    // batchRow finds the flow row that received a batch; each generated batch line must point back
    // to it through REDETAILBILLFLOWID.
    const auto batchRow = [this](const char* code) {
        return scalar("SELECT ID FROM DETAILBILLFLOW WHERE BATCHCODE = ?", {QString(code)}).toString();
    };
    auto& w = open("FormCKPDBILL");
    generateOn(kShop);
    click("ButtonCREAT");
    ASSERT_EQ(w.qryDetail->recordCount(), 3) << shown().toStdString();
    struct Expected {
        const char* goods;
        const char* batch;
        double book, cost;
    };
    // The cooker line has no batch, and its reference must be empty (checked below).
    const Expected lines[] = {{kCooker, "", 2, 100}, {kTowel, "B1", 5, 4}, {kTowel, "B2", 3, 6}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // moveTo is 1-based here, hence i + 1.
        w.qryDetail->moveTo(i + 1);
        EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), lines[i].goods);
        EXPECT_EQ(w.qryDetail->value("BATCHCODE").toString(), lines[i].batch);
        EXPECT_EQ(w.qryDetail->value("REDETAILBILLFLOWID").toString(), *lines[i].batch ? batchRow(lines[i].batch) : "");
        EXPECT_DOUBLE_EQ(w.qryDetail->value("PRICE").toDouble(), lines[i].book);
        EXPECT_DOUBLE_EQ(w.qryDetail->value("QUANTITY").toDouble(), lines[i].book);
        EXPECT_DOUBLE_EQ(w.qryDetail->value("APRICE").toDouble(), lines[i].cost);
    }

    // The grid tells the batches apart.
    QAbstractItemModel* m = w.lineGrid()->model();
    // Model row 2 (0-based) is the third line, B2, matching the order checked above.
    EXPECT_EQ(m->data(m->index(2, modelSectionOf(w.dsDetail, "BATCHCODE")), Qt::DisplayRole).toString(), "B2");

    // One short of B1, two more of B2 than the book holds.
    trigger("ActionEdit");
    // B1 counted 4 against a book of 5: -1 x 4 = -4. Then B2 counted 5 against 3: +2 x 6 = 12.
    ASSERT_TRUE(type(1, "QUANTITY", "4"));
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), -4);
    ASSERT_TRUE(type(2, "QUANTITY", "5"));
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 12);
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    ASSERT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    // Stock becomes 4 + 5 = 9, and the amount becomes 38 - 4 + 12 = 46.
    EXPECT_DOUBLE_EQ(stock(kTowel, kShop), 9);
    EXPECT_NEAR(scalar("SELECT AMOUNT FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?", {QString(kTowel), QString(kShop)})
                    .toDouble(),
                20 + 18 - 4 + 12, 0.005);
    // picked sums VALIDQTY per batch code from what the batch picker offers for a warehouse. The
    // isEmpty test stops the loop before walking an empty set.
    const auto picked = [this](const char* store) {
        TDlgFrmGoodsBATCHCODE picker(db(), store, kTowel);
        QMap<QString, double> left;
        for (DataSet& b = *picker.batches(); !b.isEmpty() && !b.eof(); b.next())
            left[b.value("BATCHCODE").toString()] += b.value("VALIDQTY").toDouble();
        return left;
    };
    // The shop's batches now hold the counted figures, and B3 in "01" is untouched.
    EXPECT_EQ(picked(kShop), (QMap<QString, double>{{"B1", 4}, {"B2", 5}}));
    EXPECT_EQ(picked("01"), (QMap<QString, double>{{"B3", 7}}));

    // Taken back, the count leaves the batches as they came in; posted again, the next count of the
    // warehouse starts from what the picker lists, the gain a batch row of its own.
    trigger("ActionAccountCANCEL");
    // Unposting returns the towels to 8 and each batch to its received quantity.
    EXPECT_DOUBLE_EQ(stock(kTowel, kShop), 8);
    EXPECT_EQ(picked(kShop), (QMap<QString, double>{{"B1", 5}, {"B2", 3}}));
    // The count is posted again, so the warehouse has no open count and a new one may be
    // generated.
    trigger("ActionAccount");
    generateOn(kShop);
    click("ButtonCREAT");
    // Four lines: the cooker, plus the towel batches, with the gain on B2 kept as a row of its
    // own.
    ASSERT_EQ(w.qryDetail->recordCount(), 4) << shown().toStdString();
    QMap<QString, double> book;
    // Rows 2 to 4 are the towel lines. Summing PRICE per batch code merges the two B2 rows (3 +
    // 2), so the book must equal the picker's 4 and 5.
    for (int i = 2; i <= 4; ++i) {
        w.qryDetail->moveTo(i);
        book[w.qryDetail->value("BATCHCODE").toString()] += w.qryDetail->value("PRICE").toDouble();
    }
    EXPECT_EQ(book, picked(kShop));
}

TEST_P(StockCount, TheLinesShowTheAccountSetsQuantityAndPriceFormats)
{
    // Each format has positive, negative, zero and null sections; the zero section "#" displays
    // nothing.
    SystemInfo.QtyFormat = "##,###.00;-##,###.00;#;#";
    SystemInfo.PriceFormat = "##,###.0000;-##,###.0000;#;#";
    // An average cost that does not come out even: (10 + 2 x 10.5) / 3.
    receive(kTowel, "00000001", kShop, 1, 10);
    receive(kTowel, "00000001", kShop, 2, 10.5);
    auto& w = open("FormCKPDBILL");
    generateOn(kShop);
    click("ButtonCREAT");
    ASSERT_EQ(w.qryDetail->recordCount(), 1) << shown().toStdString();
    QAbstractItemModel* m = w.lineGrid()->model();
    const auto cell = [&](const char* field) {
        return m->data(m->index(0, modelSectionOf(w.dsDetail, field)), Qt::DisplayRole).toString().toStdString();
    };
    // (10 + 21) / 3 = 10.3333..., shown to the price format's four decimals.
    EXPECT_EQ(cell("APRICE"), "10.3333");
    // PRICE is a quantity here (the book), so it takes the quantity format's two decimals.
    EXPECT_EQ(cell("PRICE"), "3.00");
    EXPECT_EQ(cell("QUANTITY"), "3.00");
    EXPECT_EQ(cell("YKQTY"), "");   // counted as the book says: the format's zero section shows nothing
    trigger("ActionEdit");
    ASSERT_TRUE(type(0, "QUANTITY", "1.5"));
    // 1.5 - 3 = -1.5, now non-zero, so it is displayed.
    EXPECT_EQ(cell("YKQTY"), "-1.50");

    // None left: the count shows blank in the grid, and the cell opened again shows the figure to type over.
    ASSERT_TRUE(type(0, "QUANTITY", "0"));
    // The line grid is looked up by name to reach its editor. The editor is either an index widget
    // or a child named CellEdit.
    auto* grid = w.findChild<QAbstractItemView*>("wwDBGrid1");
    ASSERT_NE(grid, nullptr);
    const QModelIndex quantity = grid->model()->index(0, modelSectionOf(w.dsDetail, "QUANTITY"));
    EXPECT_EQ(grid->model()->data(quantity, Qt::DisplayRole).toString(), "");
    // Counted 0 against a book of 3 gives -3, which does show.
    EXPECT_EQ(cell("YKQTY"), "-3.00");
    grid->setCurrentIndex(quantity);
    grid->edit(quantity);
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(quantity) ? grid->indexWidget(quantity)
                                                                         : grid->findChild<QLineEdit*>("CellEdit"));
    ASSERT_NE(editor, nullptr);
    // The editor shows the real 0 rather than the blank the display format gives.
    EXPECT_EQ(editor->text(), "0");
    // Left as it was, the figure stays a zero (not an empty count).
    grid->setCurrentIndex(grid->model()->index(0, modelSectionOf(w.dsDetail, "MEMO")));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.qryDetail->fieldByName("QUANTITY").isNull());
    EXPECT_DOUBLE_EQ(w.qryDetail->value("QUANTITY").toDouble(), 0);
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    // Both the value and non-null are checked in the saved table, since a null would also read
    // back as 0.
    EXPECT_EQ(scalar("SELECT QUANTITY FROM STORECKPDD").toDouble(), 0);
    EXPECT_FALSE(scalar("SELECT QUANTITY FROM STORECKPDD").isNull());
    // After posting, the grid still formats the zero count as blank.
    EXPECT_EQ(cell("QUANTITY"), "");
}

TEST_P(StockCount, AnOpenCountOfTheWarehouseRefusesANewOneAndAnEmptySelectionMakesNothing)
{
    receive(kTowel, "00000001", kShop, 3, 4);
    auto& w = open("FormCKPDBILL");
    generateOn(kShop);
    click("ButtonCREAT");
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM STORECKPDM").toInt(), 1);

    services.messages->clear();
    click("ButtonCREAT");
    // The refusal names the warehouse and the unaccounted bill that blocks it. The second count
    // and its lines are not created.
    EXPECT_EQ(shown(), "仓库“门市部仓库”还有未记帐的盘点单PD-2026-12-0001，请先记帐或删除后再生成盘点单");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECKPDM").toInt(), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECKPDD").toInt(), 1);
    // The database refuses it as well, whoever asks.
    EXPECT_THROW(db().call("STORELEDGER_CRAET_PD", {kShop, "202612", "2026-12-12", "x", "GGGG", "GGGG", "GGGG", 0, 0}),
                 KxError);

    // Once posted, the warehouse may be counted again; the main warehouse holds nothing, so no bill.
    trigger("ActionAccount");
    services.messages->clear();
    // "01" received nothing in this test, so the selection is empty and no bill is made.
    generateOn("01");
    click("ButtonCREAT");
    EXPECT_EQ(shown(), "没有符合条件的货品，没有生成盘点单");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECKPDM").toInt(), 1);
    generateOn(kShop);
    click("ButtonCREAT");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECKPDM").toInt(), 2);
    // The next bill takes the following sequence number.
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "PD-2026-12-0002");
}

TEST_P(StockCount, PreviewSendsItsSelectionAndGenerateSendsThePreviewedOne)
{
    receive(kTowel, "00000001", kShop, 3, 4);
    receive(kCooker, "00000003", kShop, 1, 100);
    db().exec("UPDATE GOODS SET NAME = '加厚纯棉吸水大号毛巾礼盒装特惠款' WHERE GOODSID = ?", {kTowel});
    dm->OpenLookups();
    QList<QVariantList> calls;
    ProcBody ledger = ProcRegistry::instance().find("STORELEDGER");
    // The wrapper records each input list and passes it through to the real STORELEDGER procedure.
    ProcBody old = ProcRegistry::instance().replace("STORELEDGER", [&](Connection& c, const QVariantList& in) {
        calls << in;
        return ledger(c, in);
    });
    TDLGFormSTORELEDGER g;
    auto* box = g.findChild<QComboBox*>("ComboBoxSTORE");
    EXPECT_EQ(box->itemText(0), "01    总仓库");
    box->setCurrentIndex(box->findData(QString(kShop)));
    g.findChild<QPushButton*>("ButtonPREVIEW")->click();
    // Category, code and name filters are taken only when ticked and not blank.
    g.findChild<QLineEdit*>("EditNAME")->setText("毛");
    g.findChild<QCheckBox*>("CheckBoxCODE")->setChecked(true);
    g.findChild<QCheckBox*>("CheckBoxNAME")->setChecked(true);
    g.findChild<QCheckBox*>("CheckBoxZERO")->setChecked(true);
    g.findChild<QComboBox*>("ComboBoxCOSTING")->setCurrentIndex(1);
    g.findChild<QPushButton*>("ButtonPREVIEW")->click();
    // The original is restored before any ASSERT, since a failing ASSERT returns early and would
    // leave the wrapper installed for later tests.
    ProcRegistry::instance().replace("STORELEDGER", old);
    ASSERT_EQ(calls.size(), 2);
    // With no filter ticked, the three filter slots are sent as "GGGG", followed by 0, 0.
    EXPECT_EQ(calls[0], (QVariantList{kShop, "202612", "GGGG", "GGGG", "GGGG", 0, 0}));
    // CODE is ticked but its edit is blank, so it still sends "GGGG". The name sends "毛", and the
    // zero box and the costing choice turn the last two into 1.
    EXPECT_EQ(calls[1], (QVariantList{kShop, "202612", "GGGG", "GGGG", "毛", 1, 1}));
    EXPECT_EQ(g.rows()->recordCount(), 1);
    // Only the towel's new name contains 毛, so the cooker is filtered out.
    EXPECT_EQ(g.rows()->value("GoodsCode").toString(), "RY001");
    EXPECT_EQ(g.rows()->value("UNIT").toString(), "个");
    // The list shows all its columns, the quantity its total stands under among them, as far as nine
    // tenths of the screen allow (it showed the code and the name, the total under no column).
    g.show();
    QCoreApplication::processEvents();
    // The dialog may widen up to 90% of the available screen width. The test passes if the list
    // needs no horizontal scrolling, or if the dialog has reached that cap.
    const int cap = g.screen()->availableGeometry().width() * 9 / 10;
    EXPECT_TRUE(g.findChild<QAbstractItemView*>("wwDBGrid1")->horizontalScrollBar()->maximum() == 0 || g.width() >= cap - 1)
        << g.width() << " of " << cap;

    // A filter changed after the preview does not change what is generated.
    g.findChild<QCheckBox*>("CheckBoxNAME")->setChecked(false);
    // Create uses the previewed selection, so the unticked name filter still yields only the
    // towel.
    g.findChild<QPushButton*>("ButtonCREATE")->click();
    EXPECT_EQ(g.result(), QDialog::Accepted) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECKPDD").toInt(), 1);
    EXPECT_EQ(scalar("SELECT GOODSID FROM STORECKPDD").toString(), kTowel);
}

// The headings of a list's shown columns, left to right.
QStringList headings(QAbstractItemView* v)
{
    QStringList out;
    // The cast assumes a QTableView; the result is used without a null check.
    auto* table = qobject_cast<QTableView*>(v);
    QHeaderView* h = table->horizontalHeader();
    // Visual positions are mapped through logicalIndex so headings come out in on-screen order,
    // with hidden sections skipped.
    for (int i = 0; i < h->count(); ++i) {
        const int s = h->logicalIndex(i);
        if (!h->isSectionHidden(s))
            out << v->model()->headerData(s, Qt::Horizontal).toString();
    }
    return out;
}

TEST_P(StockCount, CaptionsOfTheGeneratorAndTheAlarmAndTheTotalUnderItsColumn)
{
    receive(kTowel, "00000001", kShop, 3, 4);
    TDLGFormSTORELEDGER g;
    TDLGFormSTORELEDGER_BJ a;
    const struct {
        QWidget* w;
        const char* name;
        const char* text;
    } captions[] = {
        {&g, "DLGFormSTORELEDGER", "生成盘点单"}, {&g, "Label1", "选择仓库"}, {&g, "Label2", "成本价核算方式"},
        {&g, "CheckBoxLCODE", "货品类别"}, {&g, "ButtonLCODE", "..."}, {&g, "CheckBoxCODE", "货品编号"},
        {&g, "CheckBoxNAME", "货品名称"}, {&g, "CheckBoxZERO", "显示库存数量为0的货品"}, {&g, "ButtonPREVIEW", "预览"},
        {&g, "ButtonCREATE", "生成"}, {&g, "ButtonCLOSE", "关闭"},
        {&a, "DLGFormSTORELEDGER_BJ", "库存报警"}, {&a, "ButtonPRINT", "打印"}, {&a, "ButtonCLOSE", "关闭"},
    };
    for (const auto& c : captions) {
        // The dialog's own name matches the window itself; every other name is looked up among its
        // children.
        QWidget* w = c.w->objectName() == c.name ? c.w : c.w->findChild<QWidget*>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        // For a window the caption is its title; for any other widget it is the "text" property.
        QString text = w->isWindow() ? w->windowTitle() : w->property("text").toString();
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.name;
    }
    QStringList kinds;
    auto* costing = g.findChild<QComboBox*>("ComboBoxCOSTING");
    for (int i = 0; i < costing->count(); ++i)
        kinds << costing->itemText(i);
    EXPECT_EQ(kinds, (QStringList{"0   全部核算方式", "1   移动加权法", "2   个别计价方式", "3   全月一次加权平均法", "4   计划成本价法"}));
    auto* list = g.findChild<QAbstractItemView*>("wwDBGrid1");
    EXPECT_EQ(headings(list), (QStringList{"货品编号", "货品名称", "规格", "单位", "数量"}));
    EXPECT_EQ(headings(a.findChild<QAbstractItemView*>("wwDBGrid1")),
              (QStringList{"配件编号", "配件名称", "规格", "型号", "车型", "厂牌", "单位", "当前库存", "最低库存", "最高库存"}));

    // The total's caption stands under the goods name and the quantity total ends under the quantity.
    auto* box = g.findChild<QComboBox*>("ComboBoxSTORE");
    box->setCurrentIndex(box->findData(QString(kShop)));
    g.show();
    g.findChild<QPushButton*>("ButtonPREVIEW")->click();
    QCoreApplication::processEvents();
    auto* caption = g.findChild<QLabel*>("LabelFooterName");
    auto* total = g.findChild<QLabel*>("LabelFooterQty");
    EXPECT_EQ(caption->text(), "     合       计");
    EXPECT_EQ(total->text(), "3.0000");
    QHeaderView* h = qobject_cast<QTableView*>(list)->horizontalHeader();
    // columnX gives a section's left or right edge in the list viewport, mapped into dialog
    // coordinates so labels can be compared with it.
    const auto columnX = [&](const char* field, bool right) {
        const int s = modelSectionOf(list->model(), field);
        const int x = h->sectionViewportPosition(s) + (right ? h->sectionSize(s) : 0);
        return list->viewport()->mapTo(&g, QPoint(x, 0)).x();
    };
    const int nameLeft = columnX("GOODSNAME", false), nameRight = columnX("GOODSNAME", true);
    const int captionLeft = caption->mapTo(&g, QPoint(0, 0)).x();
    // The caption must start inside the name column, allowing one pixel of slack.
    EXPECT_GE(captionLeft, nameLeft - 1);
    EXPECT_LT(captionLeft, nameRight);
    const int qtyLeft = columnX("UNITQTY", false), qtyRight = columnX("UNITQTY", true);
    const QRect drawn = total->fontMetrics().boundingRect(total->text());
    const int totalRight = total->mapTo(&g, QPoint(total->contentsRect().right(), 0)).x();
    // The total must end within the quantity column, its drawn text must not start before the
    // column's left edge, and it must end within 8 px of the right edge.
    EXPECT_LE(totalRight, qtyRight + 1);
    EXPECT_GE(totalRight - drawn.width(), qtyLeft - 1);
    EXPECT_GT(totalRight, qtyRight - 8);
}

TEST_P(StockCount, AlarmListsGoodsOutsideTheirLimitsAtStartAndFromTheMenu)
{
    receive(kTowel, "00000001", kShop, 3, 4);
    // 30 cookers exceed the TOPQTY of 20 set below, and 3 towels fall short of the DOWNQTY of 5,
    // so both goods must be listed.
    receive(kCooker, "00000003", kShop, 30, 100);
    db().exec("UPDATE GOODS SET DOWNQTY = 5 WHERE GOODSID = ?", {QString(kTowel)});
    db().exec("UPDATE GOODS SET TOPQTY = 20, FACTORY = '美的' WHERE GOODSID = ?", {QString(kCooker)});
    dm->OpenLookups();
    ASSERT_TRUE(dm->HasStockAlarm());
    // The start-up alarm is built from the rows the data module reports; it is shown non-modal and
    // stays on top.
    std::unique_ptr<QWidget> start(createStockAlarm(dm->stockAlarmRows()));
    auto* a = qobject_cast<TDLGFormSTORELEDGER_BJ*>(start.get());
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(a->isModal());
    EXPECT_TRUE(a->windowFlags() & Qt::WindowStaysOnTopHint);
    DataSet& rows = *a->rows();
    ASSERT_EQ(rows.recordCount(), 2);
    // The cooker is the first row, and the towel follows.
    EXPECT_EQ(rows.value("GoodsCode").toString(), "DQ001");
    EXPECT_EQ(rows.value("Factory").toString(), "美的");
    EXPECT_DOUBLE_EQ(rows.value("EQTY").toDouble(), 30);
    EXPECT_DOUBLE_EQ(rows.value("TOPQTY").toDouble(), 20);
    rows.next();
    EXPECT_EQ(rows.value("GOODSNAME").toString(), "毛巾");
    EXPECT_DOUBLE_EQ(rows.value("DOWNQTY").toDouble(), 5);
    start.release()->close();

    // From the menu: modal, read afresh.
    int shownRows = -1;
    // The menu opens the alarm modally, so the dialog answer records how many rows it read.
    dialogAnswer = [&](QDialog& d) {
        auto* m = qobject_cast<TDLGFormSTORELEDGER_BJ*>(&d);
        shownRows = m ? m->rows()->recordCount() : -1;
        return int(QDialog::Accepted);
    };
    // N3 is the menu action that opens the alarm.
    QAction* n3 = main->findChild<QAction*>("N3");
    ASSERT_NE(n3, nullptr);
    n3->trigger();
    EXPECT_EQ(shownRows, 2);
}

TEST_P(StockCount, ALineAddedByHandStartsFromTheBook)
{
    receive(kTowel, "00000001", kShop, 3, 4);
    receive(kCooker, "00000003", kShop, 2, 100);
    // Giving the cooker a default store lets a hand-added line take its warehouse from the goods.
    db().exec("UPDATE GOODS SET STOREID = ? WHERE GOODSID = ?", {QString(kShop), QString(kCooker)});
    dm->OpenLookups();
    auto& w = open("FormCKPDBILL");
    // The code filter "RY" limits the generated count to the towel, leaving the cooker to be added
    // by hand.
    generateOn(kShop, [](TDLGFormSTORELEDGER& g) {
        g.findChild<QLineEdit*>("EditCODE")->setText("RY");
        g.findChild<QCheckBox*>("CheckBoxCODE")->setChecked(true);
    });
    click("ButtonCREAT");
    ASSERT_EQ(w.qryDetail->recordCount(), 1) << shown().toStdString();
    trigger("ActionEdit");
    trigger("ActionNewSub");
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    // Typing the cooker's code fills in the store, the book of 2 and the cost of 100, just as
    // generation would.
    ASSERT_TRUE(type(1, "GOODSCODE", "DQ001"));
    EXPECT_EQ(w.qryDetail->value("STOREID").toString(), kShop);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("PRICE").toDouble(), 2);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("QUANTITY").toDouble(), 2);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("APRICE").toDouble(), 100);
    ASSERT_TRUE(type(1, "QUANTITY", "3"));
    // Counted 3 against a book of 2: +1 x 100 = 100.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 100);
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    EXPECT_DOUBLE_EQ(stock(kCooker, kShop), 3);
    // The towel was counted as the book says, so it stays at 3.
    EXPECT_DOUBLE_EQ(stock(kTowel, kShop), 3);
}

// Each test in the fixture runs once per engine.
INSTANTIATE_ENGINES(StockCount);

} // namespace
} // namespace kx::test
