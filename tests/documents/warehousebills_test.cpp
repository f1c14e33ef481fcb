// The road of every warehouse bill on both engines: new bill, lines typed by goods code, save, post,
// unpost, delete, with the book quantity and value of each warehouse checked after posting and after
// unposting.
#include "billfixture.h"

#include "app/formregistry.h"
#include "data/dataset.h"
#include "documents/billdialogs.h"
#include "documents/stockledger.h"
#include "documents/warehousebills.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace kx::test {
namespace {

// Runs each warehouse bill form through new, typed lines, save, post, unpost and delete, and
// checks the warehouse book quantity and value against snapshots taken before posting. kKinds
// gives each form its tables, first bill number and expected book moves, and one loop drives them
// all in order. Further tests cover refusals, batch capture and transfer, opening stock import,
// template multipliers, line pricing and the transfer header layout. Each test opens a form,
// drives it through triggered actions, typed grid cells and dialogAnswer hooks, then deletes the
// form and clears dialogAnswer when done.
const char* kGoods = "00000003";
const char* kMain = "01";  // 总仓库
const char* kShop = "02";  // 门市部仓库

// One row per form: which tables to clean up, what number a new bill must get, and how shop and
// main stock move once it is posted.
struct Kind {
    const char* form;
    const char* master;
    const char* detail;
    const char* code;    // number of the first bill ("" when the bill is not made by "新增")
    // These moves assume shop stock starts at 10 at a cost of 10. For example, a transfer of 3
    // takes 3 and 30 from the shop and adds 3 and 30 to main.
    double shopQty, shopValue, mainQty, mainValue;  // book moves of a posted bill
};

const Kind kKinds[] = {
    {"FormJYRKBILL", "STOREJYRKM", "STOREJYRKD", "JR-2026-12-0001", 3, 30, 0, 0},
    {"FormJYCKBILL", "STOREJYCKM", "STOREJYCKD", "JC-2026-12-0001", -3, -30, 0, 0},
    {"FormJYCKTHBILL", "STOREJYCKTHM", "STOREJYCKTHD", "JH-2026-12-0001", 3, 30, 0, 0},
    {"FormCKDBBILL", "STORECKDBM", "STORECKDBD", "DB-2026-12-0001", -3, -30, 3, 30},
    {"FormCKPDBILL", "STORECKPDM", "STORECKPDD", "", -2, -20, 0, 0},
    {"FormCSHBILL", "STORECSHM", "STORECSHD", "CS-2026-12-0001", 3, 30, 0, 0},
};

class WarehouseBills : public BillFixture {
protected:
    // Book value of kGoods in one warehouse. COALESCE gives 0 when the warehouse has no balance
    // row, so the comparisons still work before its first move.
    double value(const char* store)
    {
        return scalar("SELECT COALESCE(SUM(AMOUNT), 0) FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?",
                      {QString(kGoods), QString(store)})
            .toDouble();
    }
    // Picks a warehouse in a header combo by item data, not by text. A failed ASSERT here only
    // leaves this void helper; the calling test keeps running.
    void chooseStore(const char* box, const char* storeId)
    {
        auto* c = form->findChild<QComboBox*>(box);
        ASSERT_NE(c, nullptr) << box;
        const int i = c->findData(QString(storeId));
        ASSERT_GE(i, 0);
        c->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted by hand to act like a pick.
        emit c->activated(i);
    }
    // A count bill as the generator writes it: book 10, counted 8, at the cost of 10.
    void writeCount()
    {
        db().exec("INSERT INTO STORECKPDM (BILLID, CODE, BILLDATE, YYYYMM) VALUES ('PD1', 'PD-2026-12-0001', ?, '202612')",
                  {QDate(2026, 12, 5)});
        // One line: quantity 8 against the book's 10, at 10 each, so AMT is -20. This matches the
        // count row of kKinds.
        db().exec("INSERT INTO STORECKPDD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, QUANTITY, PRICE, APRICE, AMT) "
                  "VALUES ('PD1', '1', ?, '00000001', ?, 8, 8, 10, 10, -20)",
                  {QString(kGoods), QString(kShop)});
    }
};

TEST_P(WarehouseBills, EveryKindGoesTheWholeRoad)
{
    // Each kind is unposted before the next one starts, so every pass begins from these 10 in the
    // shop. That is the book 10 the count bill expects.
    receive(kGoods, "00000001", kShop, 10);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.form);
        services.messages->clear();
        const bool opening = QString(k.form) == "FormCSHBILL";
        // Status 0 on the account row lets the opening-stock form make a new bill. It is set back
        // to 1 after that kind is deleted.
        if (opening)
            db().exec("UPDATE ACCINFO SET STATUS = 0 WHERE GUID = '0001'");
        // The count bill cannot be made by ActionNew, so its bill is written straight into the
        // tables and reached with ActionLast.
        if (!*k.code)
            writeCount();
        auto& w = open(k.form);
        // Snapshots taken after setup, so the posted and unposted figures are compared with these
        // rather than with fixed numbers.
        const double shop = stock(kGoods, kShop), main = stock(kGoods, kMain);
        const double shopValue = value(kShop), mainValue = value(kMain);
        if (*k.code) {
            trigger("ActionNew");
            ASSERT_TRUE(w.qryMaster->isEditing()) << shown().toStdString();
            EXPECT_EQ(w.qryMaster->value("CODE").toString(), k.code);
            // The transfer's source box fills CLIENTID and its destination box fills VENDORID.
            if (QString(k.form) == "FormCKDBBILL") {
                chooseStore("wwDBLookupCombo3", kShop);
                chooseStore("wwDBLookupCombo4", kMain);
                EXPECT_EQ(w.qryMaster->value("CLIENTID").toString(), kShop);
                EXPECT_EQ(w.qryMaster->value("VENDORID").toString(), kMain);
            }
            ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
            // Transfer lines take the fixed "000000" instead of a real warehouse; the header holds
            // both warehouses.
            if (QString(k.form) == "FormCKDBBILL")
                EXPECT_EQ(w.qryDetail->value("STOREID").toString(), "000000");
            else
                EXPECT_EQ(w.qryDetail->value("STOREID").toString(), kShop);
            ASSERT_TRUE(type(0, "UNITQTY", "3"));
            // The issue, the return and the transfer go at cost: their price is not typed.
            const bool priced = QString(k.form) == "FormJYRKBILL" || QString(k.form) == "FormCSHBILL";
            // type reports whether the cell took the value. The result must be false for the forms
            // that price at cost.
            EXPECT_EQ(type(0, "UNITPRICE", "10"), priced);
            trigger("ActionPost");
            ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
        } else {
            trigger("ActionLast");
        }
        const QString id = w.qryMaster->value("BILLID").toString();
        ASSERT_FALSE(id.isEmpty());

        trigger("ActionAccount");
        EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
        EXPECT_DOUBLE_EQ(stock(kGoods, kShop), shop + k.shopQty);
        EXPECT_DOUBLE_EQ(stock(kGoods, kMain), main + k.mainQty);
        // A tolerance of half a cent absorbs floating-point rounding in the summed amounts.
        EXPECT_NEAR(value(kShop), shopValue + k.shopValue, 0.005);
        EXPECT_NEAR(value(kMain), mainValue + k.mainValue, 0.005);

        // Unposting must bring quantity and value back exactly to the snapshots.
        trigger("ActionAccountCANCEL");
        EXPECT_DOUBLE_EQ(stock(kGoods, kShop), shop);
        EXPECT_DOUBLE_EQ(stock(kGoods, kMain), main);
        EXPECT_NEAR(value(kShop), shopValue, 0.005);
        EXPECT_NEAR(value(kMain), mainValue, 0.005);

        deleteBill(k.master, k.detail, id);
        if (opening)
            db().exec("UPDATE ACCINFO SET STATUS = 1 WHERE GUID = '0001'");
        // The loop deletes each form itself and clears the pointer before the next kind opens
        // another.
        delete form;
        form = nullptr;
    }
}

TEST_P(WarehouseBills, TransferToItsOwnWarehouseAndOpeningStockOnceEnabledAreRefused)
{
    auto& w = open("FormCKDBBILL");
    trigger("ActionNew");
    chooseStore("wwDBLookupCombo3", kShop);
    chooseStore("wwDBLookupCombo4", kShop);
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    services.messages->clear();
    // The check happens on save. The bill stays in editing and no master row is written.
    trigger("ActionPost");
    EXPECT_EQ(shown(), "转出仓库和转入仓库不能相同");
    EXPECT_TRUE(w.qryMaster->isEditing());
    // Counting rows proves the refused save stored nothing.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECKDBM").toInt(), 0);
    trigger("ActionCancel");
    delete form;
    form = nullptr;

    auto& o = open("FormCSHBILL");
    services.messages->clear();
    trigger("ActionNew");
    EXPECT_EQ(shown(), "帐套已经启用，不能再输入仓库库存初始化单据");
    EXPECT_FALSE(o.qryMaster->isEditing());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECSHM").toInt(), 0);
    delete form;
    form = nullptr;

    auto& c = open("FormCKPDBILL");
    services.messages->clear();
    trigger("ActionNew");
    EXPECT_EQ(shown(), "仓库盘点单只能自动生成，不能通过新增按钮填写单据");
    EXPECT_FALSE(c.qryMaster->isEditing());
}

// A product receipt of batch goods is saved with the batch typed into its line grid, the column the
// save asks for ("的批号不能为空！") being in the window's own layout.
TEST_P(WarehouseBills, AProductReceiptOfBatchGoodsTakesItsBatchTypedInTheGrid)
{
    // INF_COSTINGTYPEID 2 makes the save demand a batch. The lookups are reopened after the update
    // and before the form opens.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VALIDDAY = 180 WHERE GOODSID = ?", {QString(kGoods)});
    dm->OpenLookups();
    auto& w = open("FormJYRKBILL");
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    ASSERT_TRUE(type(0, "UNITQTY", "2"));
    services.messages->clear();
    trigger("ActionPost");
    // The first save is refused because the batch is missing. The test then finds the batch column
    // in the grid and fills it.
    EXPECT_EQ(shown(), "货品:毛巾的批号不能为空！");
    ASSERT_TRUE(w.setCurrentColumn("BATCHCODE"));
    ASSERT_TRUE(type(0, "BATCHCODE", "P-1"));
    ASSERT_TRUE(type(0, "PRODUCTDATE", "2026-12-01"));
    // The valid date is worked out from the product date plus VALIDDAY, 180 days.
    EXPECT_EQ(w.qryDetail->value("VALIDDATE").toDate(), QDate(2027, 5, 30));
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT BATCHCODE FROM STOREJYRKD").toString(), "P-1");
}

TEST_P(WarehouseBills, TransferredBatchKeepsItsCodeAndCostWhereItArrives)
{
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VALIDDAY = 180 WHERE GOODSID = ?", {QString(kGoods)});
    dm->OpenLookups();
    // Two batches in the shop: B-1, 5 at 8, and B-2, 4 at 12, so the shop holds 9 in all.
    receive(kGoods, "00000001", kShop, 5, 8, "B-1");
    receive(kGoods, "00000001", kShop, 4, 12, "B-2");
    auto& w = open("FormCKDBBILL");
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    // The batch column stands in the window's own layout, open on this line of batch goods.
    EXPECT_TRUE(w.setCurrentColumn("BATCHCODE"));
    EXPECT_TRUE(w.lineGrid()->selected().contains("BATCHCODE\t10\t批号\tF"));
    // No source warehouse yet: nothing to choose from.
    services.messages->clear();
    handle([&] { w.wwDBComboDlg4CustomDlg(); });
    EXPECT_EQ(shown(), "先选择转出仓库");
    chooseStore("wwDBLookupCombo3", kShop);
    chooseStore("wwDBLookupCombo4", kMain);
    int offered = 0;
    // Counts the batches offered for the source warehouse and chooses B-2.
    dialogAnswer = [&](QDialog& d) {
        DataSet* b = static_cast<documents::TDlgFrmGoodsBATCHCODE&>(d).batches();
        offered = b->recordCount();
        b->locate("BATCHCODE", "B-2");
        return int(QDialog::Accepted);
    };
    handle([&] { w.wwDBComboDlg4CustomDlg(); });
    // Both shop batches are offered.
    EXPECT_EQ(offered, 2);
    EXPECT_EQ(w.qryDetail->value("BATCHCODE").toString(), "B-2");
    ASSERT_TRUE(type(0, "UNITQTY", "3"));
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    const auto batch = [&](const char* store, const char* column) {
        return scalar(QString("SELECT %1 FROM VIEWGoodsBATCHCODE WHERE GOODSID = ? AND STOREID = ? AND BATCHCODE = 'B-2'")
                          .arg(column),
                      {QString(kGoods), QString(store)});
    };
    // The main warehouse now holds 3 of batch B-2 at its own cost; the shop has 1 left of it.
    EXPECT_DOUBLE_EQ(batch(kMain, "VALIDQTY").toDouble(), 3);
    EXPECT_DOUBLE_EQ(batch(kMain, "INPRICE").toDouble(), 12);
    EXPECT_DOUBLE_EQ(batch(kShop, "VALIDQTY").toDouble(), 1);
    // 3 of B-2 at 12 each gives main a value of 36.
    EXPECT_NEAR(value(kMain), 36, 0.005);
    trigger("ActionAccountCANCEL");
    // Unposting removes main's B-2 row entirely and restores the shop's 4. The shop total is back
    // to 5 + 4 = 9.
    EXPECT_TRUE(batch(kMain, "VALIDQTY").isNull());
    EXPECT_DOUBLE_EQ(batch(kShop, "VALIDQTY").toDouble(), 4);
    EXPECT_DOUBLE_EQ(stock(kGoods, kShop), 9);
    dialogAnswer = {};
}

TEST_P(WarehouseBills, OpeningStockTakesLinesFromTheGoodsList)
{
    db().exec("UPDATE ACCINFO SET STATUS = 0 WHERE GUID = '0001'");
    auto& w = open("FormCSHBILL");
    EXPECT_EQ(w.part<QPushButton>("ButtonFIND")->text(), "从货品资料导入单据");
    trigger("ActionNew");
    ASSERT_TRUE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_EQ(w.qryMaster->value("BILLDATE").toDate(), QDate(1999, 12, 12));
    // Cancelled: no line.
    dialogAnswer = [](QDialog&) { return int(QDialog::Rejected); };
    click("ButtonFIND");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECSHD").toInt(), 0);
    int listed = -1, quoted = -1;
    // Filters twice inside the goods import dialog. First a name with a quote must match nothing
    // without failing. Then the shop plus code 0002 must leave exactly one row.
    dialogAnswer = [&](QDialog& d) {
        auto& g = static_cast<documents::TDLGFormGOODSDR&>(d);
        listed = g.rows()->recordCount();
        // A quote typed into a filter is a value like any other.
        g.findChild<QLineEdit*>("EditNAME")->setText("O'Neil");
        g.findChild<QCheckBox*>("CheckBox4")->setChecked(true);
        g.filter();
        quoted = g.rows()->recordCount();
        g.findChild<QCheckBox*>("CheckBox4")->setChecked(false);
        auto* box = g.findChild<QComboBox*>("ComboBoxSTORE");
        box->setCurrentIndex(box->findData(QString(kShop)));
        g.findChild<QLineEdit*>("EditLCODE")->setText("0002");
        g.findChild<QCheckBox*>("CheckBox3")->setChecked(true);
        g.filter();
        EXPECT_EQ(g.rows()->recordCount(), 1);
        EXPECT_EQ(g.rows()->value("LNAME").toString(), "日用品");
        return int(QDialog::Accepted);
    };
    click("ButtonFIND");
    // Three goods rows are listed before any filter.
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(quoted, 0);
    ASSERT_EQ(w.qryDetail->recordCount(), 1) << shown().toStdString();
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), kGoods);
    EXPECT_EQ(w.qryDetail->value("STOREID").toString(), kShop);
    EXPECT_EQ(w.qryDetail->value("UNITID").toString(), "00000001");
    ASSERT_TRUE(type(0, "UNITQTY", "4"));
    ASSERT_TRUE(type(0, "UNITPRICE", "2.5"));
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    // Nothing was received here, so 4 at 2.5 gives the shop a stock of 4 and a value of 10.
    EXPECT_DOUBLE_EQ(stock(kGoods, kShop), 4);
    EXPECT_NEAR(value(kShop), 10, 0.005);
    dialogAnswer = {};
}

// A stand-in for the template picker: its chosen template's lines and the multiplier.
class FakeTemplatePicker : public QDialog {
public:
    explicit FakeTemplatePicker(QWidget* parent) : QDialog(parent)
    {
        // The dataset is named qryDetail and the multiplier field EditBeiShu, the names the issue
        // form looks for in the chosen dialog. It has no STOREID field.
        auto* lines = new DataSet(nullptr, this);
        lines->setObjectName("qryDetail");
        lines->addField("GOODSID", FieldType::String);
        lines->addField("UNITID", FieldType::String);
        lines->addField("UNITQTY", FieldType::Float);
        lines->open();
        // Two lines: 2 of kGoods in unit 00000001, and 1.5 of goods 00000001 in unit 00000003.
        for (const auto& [goods, unit, qty] : {std::tuple{"00000003", "00000001", 2.0}, std::tuple{"00000001", "00000003", 1.5}}) {
            lines->append();
            lines->setValue("GOODSID", goods);
            lines->setValue("UNITID", unit);
            lines->setValue("UNITQTY", qty);
            lines->post();
        }
        auto* times = new QLineEdit("1", this);
        times->setObjectName("EditBeiShu");
    }
};

TEST_P(WarehouseBills, MaterialIssueAppliesATemplateTimesItsMultiplier)
{
    // The template pickers are registered: the button is offered.
    open("FormJYCKBILL");
    EXPECT_FALSE(form->part<QPushButton>("ButtonSelectMB")->isHidden());
    delete form;
    form = nullptr;

    // From here on, opening TDLGFormPLLLMB builds this picker.
    FormRegistry::instance().add("TDLGFormPLLLMB", [](QWidget* p) { return new FakeTemplatePicker(p); });
    auto& w = open("FormJYCKBILL");
    EXPECT_FALSE(w.part<QPushButton>("ButtonSelectMB")->isHidden());
    EXPECT_TRUE(w.part<QPushButton>("ButtonSelectMB")->text() == "使用模板");
    trigger("ActionNew");
    QString times = "x";
    dialogAnswer = [&](QDialog& d) {
        d.findChild<QLineEdit*>("EditBeiShu")->setText(times);
        return int(QDialog::Accepted);
    };
    services.messages->clear();
    click("ButtonSelectMB");
    // A multiplier that is not a number is refused with a message, and no line is filled.
    EXPECT_EQ(shown(), "领料模板倍数“x”不是有效的数字");
    EXPECT_TRUE(w.qryDetail->value("GOODSID").toString().isEmpty());
    times = "2";
    click("ButtonSelectMB");
    ASSERT_EQ(w.qryDetail->recordCount(), 2) << shown().toStdString();
    w.qryDetail->first();
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), "00000003");
    // 2 times 2 gives 4, and 1.5 times 2 gives 3. The warehouses are set by the issue form,
    // because the template lines carry none.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITQTY").toDouble(), 4);
    EXPECT_EQ(w.qryDetail->value("STOREID").toString(), kShop);
    w.qryDetail->next();
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), "00000001");
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITQTY").toDouble(), 3);
    EXPECT_EQ(w.qryDetail->value("STOREID").toString(), kMain);
    trigger("ActionCancel");
    dialogAnswer = {};
}

TEST_P(WarehouseBills, EachKindPricesANewLineFromItsOwnSource)
{
    // The last purchase of the towel was at 7.5; its sales price is 12 a piece and 580 a box of 50.
    receive(kGoods, "00000001", kShop, 10, 7.5);
    // The loop changes the account status per kind and sets it back to 1 at the end of each pass.
    db().exec("UPDATE ACCINFO SET STATUS = 0 WHERE GUID = '0001'");
    struct Case {
        const char* form;
        double price;           // the price the goods bring
        QVariant disc, rate;    // the line defaults (null where the kind has none)
    };
    const Case cases[] = {
        {"FormJYRKBILL", 7.5, 100, 17},
        {"FormJYCKBILL", 12, 100, 17},
        {"FormJYCKTHBILL", 12, 100, 17},
        {"FormCKDBBILL", 0, QVariant(), QVariant()},
        {"FormCSHBILL", 0, QVariant(), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        if (QString(c.form) == "FormJYRKBILL")
            db().exec("UPDATE ACCINFO SET STATUS = 1 WHERE GUID = '0001'");
        if (QString(c.form) == "FormCSHBILL")
            db().exec("UPDATE ACCINFO SET STATUS = 0 WHERE GUID = '0001'");
        auto& w = open(c.form);
        trigger("ActionNew");
        DataSet* d = w.qryDetail;
        // The receipt, issue and return default DISC 100 and TAXRATE 17. The transfer and opening
        // stock leave both null.
        EXPECT_EQ(d->value("DISC"), c.disc);
        EXPECT_EQ(d->value("TAXRATE"), c.rate);
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        EXPECT_DOUBLE_EQ(d->value("UNITPRICE").toDouble(), c.price);
        // The price alone is written; the amount follows when the line is posted.
        EXPECT_DOUBLE_EQ(d->value("AMT").toDouble(), 0);
        ASSERT_TRUE(type(0, "MEMO", "x"));
        // Posts the detail row directly. After that AMT equals the price alone, as one unit's
        // worth.
        w.DBOperation1->DataSetPost(d);
        EXPECT_DOUBLE_EQ(d->value("AMT").toDouble(), c.price);
        trigger("ActionCancel");
        delete form;
        form = nullptr;
        db().exec("UPDATE ACCINFO SET STATUS = 1 WHERE GUID = '0001'");
    }
}

TEST_P(WarehouseBills, AUnitChangeSetsThePriceOfTheUnitAndALineWithAnAmountFollowsIt)
{
    auto& w = open("FormJYCKTHBILL");
    trigger("ActionNew");
    DataSet* d = w.qryDetail;
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    // A new line: the box's price, no amount until the line is posted.
    pickNext("00000002");
    form->wwDBComboDlgGOODSUNITCustomDlg();
    EXPECT_EQ(d->value("UNITID").toString(), "00000002");
    // 580 is the box price, the same source as the 12 a piece checked below.
    EXPECT_DOUBLE_EQ(d->value("UNITPRICE").toDouble(), 580);
    EXPECT_DOUBLE_EQ(d->value("AMT").toDouble(), 0);
    ASSERT_TRUE(type(0, "UNITQTY", "2"));
    // 2 boxes at 580 gives 1160.
    EXPECT_DOUBLE_EQ(d->value("AMT").toDouble(), 1160);
    // Back to pieces: keeping 1,160.00 beside a price of 12 would store a wrong amount, so it follows.
    pickNext("00000001");
    form->wwDBComboDlgGOODSUNITCustomDlg();
    EXPECT_DOUBLE_EQ(d->value("UNITPRICE").toDouble(), 12);
    // 2 pieces at 12 gives 24.
    EXPECT_DOUBLE_EQ(d->value("AMT").toDouble(), 24);
}

TEST_P(WarehouseBills, AMaterialReturnTakesATypedPriceForBatchGoodsOnly)
{
    // Only goods 00000002 becomes batch goods, so the two lines of the return behave differently.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2 WHERE GOODSID = '00000002'");
    dm->OpenLookups();
    auto& w = open("FormJYCKTHBILL");
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    trigger("ActionNewSub");
    ASSERT_TRUE(type(1, "GOODSCODE", "DQ002"));
    // Finds the grid column of UNITPRICE so its edit flag can be read for each row.
    const int col = modelSectionOf(w.dsDetail, "UNITPRICE");
    QAbstractItemModel* m = w.lineGrid()->model();
    EXPECT_FALSE(m->flags(m->index(0, col)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m->flags(m->index(1, col)) & Qt::ItemIsEditable);
    EXPECT_FALSE(type(0, "UNITPRICE", "5"));
    // The refused edit leaves row 0 at the default price of 12.
    EXPECT_DOUBLE_EQ(w.qryDetail->valueAt(0, w.qryDetail->findField("UNITPRICE")).toDouble(), 12);
    EXPECT_TRUE(type(1, "UNITPRICE", "50"));
    // The typed 50 becomes the amount of the second line.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 50);
    // The issue's price stays the default's.
    open("FormJYCKBILL");
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ002"));
    // On the issue form even batch goods keep the default price.
    EXPECT_FALSE(type(0, "UNITPRICE", "5"));
}

TEST_P(WarehouseBills, TheIssuesPriceColumnOpensThePriceDialogWithTheHistory)
{
    // The operator's layout shows the PRICE column.
    auto& w = open("FormJYCKBILL");
    ASSERT_NE(w.findChild<QLineEdit*>("wwDBComboDlg5"), nullptr);
    EXPECT_EQ(w.findChild<QLineEdit*>("wwDBComboDlg5")->property("dataField").toString(), "PRICE");
    // Adds a PRICE entry to the grid layout so that column can be made current.
    QStringList cols = w.lineGrid()->columns().toEntries();
    cols << "PRICE\t9\t出库价\tF";
    w.lineGrid()->setSelected(cols);
    trigger("ActionNew");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    ASSERT_TRUE(type(0, "UNITQTY", "3"));
    w.DBOperation1->DataSetPost(w.qryDetail);
    // 3 at the default 12 gives 36 before the dialog changes the price.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 36);
    QStringList history;
    // The price dialog lists its history in wwDBLookupCombo1. Choosing 10 must set UNITPRICE.
    dialogAnswer = [&](QDialog& d) {
        EXPECT_EQ(d.objectName(), "DlgFrmOUTPRICE");
        auto* box = d.findChild<QComboBox*>("wwDBLookupCombo1");
        for (int i = 0; i < box->count(); ++i)
            history << box->itemText(i);
        box->setCurrentText("10");
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(w.setCurrentColumn("PRICE"));
    static_cast<documents::TFormJYCKBILL&>(w).wwDBGrid1DblClick();
    EXPECT_FALSE(history.isEmpty());
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITPRICE").toDouble(), 10);
    // 3 at the chosen 10 gives 30.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 30);
}

TEST_P(WarehouseBills, TransferLinesCarryNoWarehouseWhateverTheRoad)
{
    receive(kGoods, "00000001", kShop, 10);
    auto& w = open("FormCKDBBILL");
    trigger("ActionNew");
    chooseStore("wwDBLookupCombo3", kShop);
    chooseStore("wwDBLookupCombo4", kMain);
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    w.DBOperation1->DataSetPost(w.qryDetail);
    // The goods picker's "添加到单据" with the stock row of a warehouse chosen.
    dialogAnswer = [](QDialog& dlg) {
        auto& d = static_cast<documents::TDLGFormSTOREGOODS&>(dlg);
        d.filter();
        EXPECT_TRUE(d.goods()->locate("GOODSID", "00000003"));
        EXPECT_TRUE(d.addToBill(true));
        return int(QDialog::Rejected);
    };
    form->ButtonFINDClick();
    w.DBOperation1->DataSetPost(w.qryDetail);
    for (int r = 0; r < w.qryDetail->recordCount(); ++r)
        EXPECT_EQ(w.qryDetail->valueAt(r, w.qryDetail->findField("STOREID")).toString(), "000000") << r;
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECKDBD WHERE STOREID <> '000000'").toInt(), 0);
    // At least the typed line and the added line were saved.
    EXPECT_GE(scalar("SELECT COUNT(*) FROM STORECKDBD").toInt(), 2);
}

// The source warehouse box shares its header column with the date: a long warehouse name still shows whole
// in it, as in the destination box.
TEST_P(WarehouseBills, TheTransfersWarehouseBoxesShowTheLongestWarehouseName)
{
    const QString name = "华东地区第二配送中心仓库";
    db().exec("UPDATE STORE SET STORENAME = ? WHERE STOREID = ?", {name, QString(kMain)});
    dm->OpenLookups();
    auto& w = open("FormCKDBBILL");
    trigger("ActionNew");
    // Both boxes show the same long name so that each of them is measured.
    chooseStore("wwDBLookupCombo3", kMain);
    chooseStore("wwDBLookupCombo4", kMain);
    // Lets pending layout events run before the edit areas are measured.
    QCoreApplication::processEvents();
    for (const char* box : {"wwDBLookupCombo3", "wwDBLookupCombo4"}) {
        auto* c = w.findChild<QComboBox*>(box);
        ASSERT_EQ(c->currentText(), name) << box;
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        opt.currentText = c->currentText();
        // Measures the text area the style leaves inside the combo, without the arrow and frame,
        // and compares it with the name's width in the box's font.
        const QRect text = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        EXPECT_GE(text.width(), c->fontMetrics().horizontalAdvance(name)) << box;
    }
    trigger("ActionCancel");
}

// Runs each test of the suite once for each database engine.
INSTANTIATE_ENGINES(WarehouseBills);

} // namespace
} // namespace kx::test
