// The line dialogs of the goods bills on both engines: price entry, goods picker, order lines, batches
// and the invoice issue, driven through the bill windows and their component names.
#include "billfixture.h"

#include "app/dboperation.h"
#include "basicdata/picturepane.h"
#include "documents/billdialogs.h"
#include "documents/stockledger.h"
#include "widgets/listviews.h"

#include <QAbstractItemView>
#include <QBuffer>
#include <QCoreApplication>
#include <QScreen>
#include <QScrollBar>
#include <QCheckBox>
#include <QImage>
#include <QTabWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kx::test {
namespace {

using documents::TDLGFormCGDDMX;
using documents::TDLGFormKJFP;
using documents::TDLGFormSTOREGOODS;
using documents::TDlgFrmCGPRICE;
using documents::TDlgFrmGoodsBATCHCODE;

// Finds a dialog's line edit by object name and gives null if there is none. Callers dereference
// it directly.
QLineEdit* edit(QWidget& d, const char* name) { return d.findChild<QLineEdit*>(name); }

// Drives the bill windows through BillFixture. Dialogs opened by a bill are handed to
// dialogAnswer, whose return value stands as the dialog's result.
class BillDialogs : public BillFixture {
protected:
    // A new bill of the window with the party picked.
    void newBill(const char* formName, const char* party = "00000001")
    {
        // The window is opened, a new bill is begun, and only then is the party picked. The order
        // picker below refuses to open before a vendor is chosen.
        open(formName);
        trigger("ActionNew");
        pickParty(party);
    }
    // A posted purchase order of the first vendor: one line of 10 ordered, 4 received, price 5.
    void purchaseOrder()
    {
        // The order master carries the first vendor and the December period the test bills use.
        db().exec("INSERT INTO STORECGDDM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID) VALUES ('O1', 'CD-2026-12-0001', ?, "
                  "'202612', '00000001')", {QDate(2026, 12, 2)});
        // The line has UNITQTY 10 and WCQTY 4, so 6 remain to receive at price 5 with no tax,
        // which gives an amount of 50 for the whole line.
        db().exec("INSERT INTO STORECGDDD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, WCQTY, UNITPRICE, DISC, TAXRATE,"
                  " TAXPRICE, AMT, TAXAMT, TAXJIN) VALUES ('O1', 'L1', '00000002', '00000003', '00000001', 10, 4, 5, 100, 0,"
                  " 5, 50, 50, 0)");
        // The order is marked posted only after its line is in place.
        db().exec("UPDATE STORECGDDM SET FLAGPOST = 1 WHERE BILLID = 'O1'");
    }
};

// Goods DQ001 comes in at 180. With quantity 2 and a discount of 90 the net price is 180 × 0.9 =
// 162, so AMT = 2 × 162 = 324 and TAXAMT = 324 × 1.17 = 379.08.
TEST_P(BillDialogs, PriceDialogOnTheUnitPriceRepricesTheLineFromTheVendorsHistory)
{
    newBill("FormStoreDouble");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "2"));
    // The lambda checks the dialog's contents, sets the discount, and returns Accepted so that the
    // line takes the dialog's figures.
    dialogAnswer = [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "单价录入");
        auto* box = d.findChild<QComboBox*>("wwDBLookupCombo1");
        EXPECT_EQ(box->currentText(), "180");
        // The box lists the vendor's price history: each price with its name.
        const QAbstractItemModel* m = box->model();
        EXPECT_EQ(m->columnCount(), 2);
        EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "价格");
        EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "价格名称");
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 0).data().toString() + " " + m->index(r, 1).data().toString();
        // Exactly two history rows are expected: the last purchase price and a maximum price of 0.
        EXPECT_EQ(rows, (QStringList{"180 进价", "0 最高进价"}));
        EXPECT_EQ(d.findChild<QLabel*>("fcLabelquantity")->text(), "2");
        edit(d, "Editdisc")->setText("90");
        // discLeft runs the discount field's leave handler directly, the same step losing focus
        // would take, and so sets the net price to 162.
        static_cast<TDlgFrmCGPRICE&>(d).discLeft();
        EXPECT_EQ(edit(d, "Edit6")->text(), "162");
        return int(QDialog::Accepted);
    };
    // A double click with UNITPRICE as the current column is what opens the price dialog.
    form->setCurrentColumn("UNITPRICE");
    form->wwDBGrid1DblClick();
    // The line keeps the list price and carries the discount separately, which is why the amount
    // reflects 162 and not 180.
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 180);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("DISC").toDouble(), 90);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("AMT").toDouble(), 324);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("TAXAMT").toDouble(), 379.08);
}

// The dialog is built on its own, without a bill, so only its arithmetic and limits are exercised.
TEST_P(BillDialogs, PriceDialogRules)
{
    TDlgFrmCGPRICE d;
    const auto set = [&](const char* name, const char* t) { edit(d, name)->setText(t); };
    d.findChild<QLabel*>("fcLabelquantity")->setText("2");
    set("Edittaxrate", "17");
    set("Editdisc", "100");
    // Setting the list price to 10 recomputes the totals: 10 × 1.17 = 11.7 and × 2 = 23.4.
    d.findChild<QComboBox*>("wwDBLookupCombo1")->setEditText("10");
    EXPECT_EQ(edit(d, "Edittaxprice")->text(), "11.7");
    EXPECT_EQ(edit(d, "EditTAXAMT")->text(), "23.4");

    set("Edit6", "12");  // above the list price: cut back
    // A net price above the list price is cut back to the list price, the discount stays at 100,
    // and a message is shown.
    d.netPriceLeft();
    EXPECT_EQ(edit(d, "Edit6")->text(), "10");
    EXPECT_EQ(edit(d, "Editdisc")->text(), "100");
    EXPECT_TRUE(shown().contains("成交价不能大于原始价"));

    set("Editdisc", "120");
    // A discount above 100 is returned to 100.
    d.discLeft();
    EXPECT_EQ(edit(d, "Editdisc")->text(), "100");

    set("EditTAXAMT", "30");  // above Q x P0 x 1.17 = 23.4
    // A total above quantity × list price × 1.17 is cut back to 23.4.
    d.amountLeft();
    EXPECT_EQ(edit(d, "EditTAXAMT")->text(), "23.4");

    // With no list price, a discount of 80 and a net price of 8, leaving the net price derives the
    // list price as 8 / 0.8 = 10.
    d.findChild<QComboBox*>("wwDBLookupCombo1")->setEditText("0");
    set("Editdisc", "80");
    set("Edit6", "8");
    d.netPriceLeft();
    EXPECT_EQ(d.findChild<QComboBox*>("wwDBLookupCombo1")->currentText(), "10");
}

TEST_P(BillDialogs, GoodsPickerFillsALineWithWarehouseUnitAndPrice)
{
    newBill("FormStoreDouble");
    // The code filter with DQ002 ticked must leave exactly one goods row before the dialog is
    // accepted.
    dialogAnswer = [](QDialog& dlg) {
        auto& d = static_cast<TDLGFormSTOREGOODS&>(dlg);
        edit(d, "EditCode")->setText("DQ002");
        d.findChild<QCheckBox*>("CheckBoxCode")->setChecked(true);
        d.filter();
        EXPECT_EQ(d.goods()->recordCount(), 1);
        // The goods' columns all in sight beside the stores and pictures, as far as nine tenths of the
        // screen allow.
        dlg.show();
        QCoreApplication::processEvents();
        // The dialog may grow to at most nine tenths of the screen width. Either the goods grid
        // has no horizontal scroll range, or the dialog reached that cap, allowing one pixel of
        // rounding.
        const int cap = dlg.screen()->availableGeometry().width() * 9 / 10;
        EXPECT_LE(dlg.width(), cap);
        EXPECT_TRUE(d.findChild<QAbstractItemView*>("GridGoods")->horizontalScrollBar()->maximum() == 0 || dlg.width() >= cap - 1)
            << dlg.width() << " of " << cap;
        return int(QDialog::Accepted);
    };
    // A new detail line is added first, and the picker fills that line.
    trigger("ActionNewSub");
    form->ButtonFINDClick();
    // Accepting fills the goods, its warehouse, its unit and its price into the current line.
    EXPECT_EQ(form->qryDetail->value("GOODSID").toString(), "00000002");
    EXPECT_EQ(form->qryDetail->value("STOREID").toString(), "01");
    EXPECT_EQ(form->qryDetail->value("UNITID").toString(), "00000003");
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 65);

    // Filter text is matched as typed, quotes included.
    dialogAnswer = [](QDialog& dlg) {
        auto& d = static_cast<TDLGFormSTOREGOODS&>(dlg);
        // A name holding a single quote must match nothing and show no message. An empty shown()
        // means no database error was reported.
        edit(d, "EditName")->setText("O'Neil");
        d.findChild<QCheckBox*>("CheckBoxName")->setChecked(true);
        d.filter();
        EXPECT_EQ(d.goods()->recordCount(), 0);
        return int(QDialog::Rejected);
    };
    form->ButtonFINDClick();
    EXPECT_EQ(shown(), "");
}

TEST_P(BillDialogs, GoodsPickerShowsThePicturesOfTheCurrentGoodsOnly)
{
    // A small in-memory JPEG is stored as the second picture of goods 00000002 only.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(30, 120, 200));
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    ASSERT_TRUE(buf.open(QIODevice::WriteOnly) && img.save(&buf, "JPG"));
    db().exec("UPDATE GOODS SET GOODSIMAGE2 = ? WHERE GOODSID = '00000002'", {jpeg});
    newBill("FormStoreDouble");
    dialogAnswer = [](QDialog& dlg) {
        auto& d = static_cast<TDLGFormSTOREGOODS&>(dlg);
        // Reports "picture" or "empty" according to whether the named label holds a pixmap.
        const auto image = [&d](const char* name) { return d.findChild<QLabel*>(name)->pixmap().isNull() ? "empty" : "picture"; };
        // Five pages, shown only: nothing to import, export or delete from a picker.
        EXPECT_EQ(d.findChild<QTabWidget*>("PageControl2")->count(), 5);
        EXPECT_EQ(d.findChild<QTabWidget*>("PageControl2")->tabText(4), QStringLiteral("第五副图"));
        // The picker has no Button1, so it offers no import, export or delete.
        EXPECT_EQ(d.findChild<QPushButton*>("Button1"), nullptr);
        d.filter();
        EXPECT_TRUE(d.goods()->locate("GOODSID", "00000002"));
        // The second picture page is selected, so cxDBImage2 must hold the stored image while
        // cxDBImage1 stays empty.
        d.pictures()->setCurrent(1);
        EXPECT_STREQ(image("cxDBImage2"), "picture");
        EXPECT_STREQ(image("cxDBImage1"), "empty");
        // Another goods without pictures clears the page.
        EXPECT_TRUE(d.goods()->locate("GOODSID", "00000001"));
        EXPECT_STREQ(image("cxDBImage2"), "empty");
        return int(QDialog::Rejected);
    };
    trigger("ActionNewSub");
    form->ButtonFINDClick();
}

TEST_P(BillDialogs, OrderLineArrivesWithTheRemainingQuantityAndKeepsItsUnit)
{
    purchaseOrder();
    open("FormStoreDouble");
    trigger("ActionNew");
    // Before a vendor is picked, the select button only shows the refusal.
    click("ButtonSELECT");
    EXPECT_TRUE(shown().endsWith("先选择供应商"));
    pickParty("00000001");
    dialogAnswer = [](QDialog& dlg) {
        auto& d = static_cast<TDLGFormCGDDMX&>(dlg);
        // The one posted order of this vendor and its single line are listed.
        EXPECT_EQ(d.orders()->recordCount(), 1);
        EXPECT_EQ(d.lines()->recordCount(), 1);
        // The orders and their lines show every column, the ordered and the done quantity among them, as
        // far as nine tenths of the screen allow (the lines showed their code and half their name).
        dlg.show();
        QCoreApplication::processEvents();
        const int cap = dlg.screen()->availableGeometry().width() * 9 / 10;
        EXPECT_LE(dlg.width(), cap);
        for (const char* grid : {"GridLines", "GridOrders"})
            EXPECT_TRUE(dlg.findChild<QAbstractItemView*>(grid)->horizontalScrollBar()->maximum() == 0 || dlg.width() >= cap - 1)
                << grid << ": " << dlg.width() << " of " << cap;
        return int(QDialog::Accepted);
    };
    click("ButtonSELECT");
    EXPECT_EQ(form->qryDetail->value("GOODSID").toString(), "00000002");
    // The line arrives with the remaining 10 − 4 = 6 at price 5, so AMT is 30. RECODE carries the
    // order's code.
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 6);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 5);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("AMT").toDouble(), 30);
    EXPECT_EQ(form->qryDetail->value("RECODE").toString(), "CD-2026-12-0001");
    // currentRow is used because the line the picker added is the current one, not row 0.
    ASSERT_TRUE(type(form->qryDetail->currentRow(), "UNITQTY", "5"));
    EXPECT_DOUBLE_EQ(form->qryDetail->value("AMT").toDouble(), 25);

    services.messages->clear();
    // The unit picker refuses to change the unit of a line taken from an order. handle catches
    // what the call raises.
    handle([this] { form->wwDBComboDlgGOODSUNITCustomDlg(); });
    EXPECT_EQ(shown(), "由采购订单或估价入库形成的明细，不能修改单位");

    // A fully received or stopped order is not offered.
    db().exec("UPDATE STORECGDDD SET WCQTY = 10");
    dialogAnswer = [](QDialog& dlg) {
        EXPECT_EQ(static_cast<TDLGFormCGDDMX&>(dlg).orders()->recordCount(), 0);
        return int(QDialog::Rejected);
    };
    click("ButtonSELECT");
}

TEST_P(BillDialogs, ReturnDrawsOnlyFromBatchesWithStock)
{
    // Goods RY001 (00000003) is switched to batch costing with a 180-day validity, and the lookups
    // are reloaded so the bill sees the change.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VALIDDAY = 180 WHERE GOODSID = '00000003'");
    dm->OpenLookups();
    // Two receipts into warehouse 02 at price 10 create batch B-OLD with 5 and batch B-NEW with 7.
    receive("00000003", "00000001", "02", 5, 10, "B-OLD");
    receive("00000003", "00000001", "02", 7, 10, "B-NEW");
    newBill("FormCGTHBILL");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    dialogAnswer = [](QDialog& dlg) {
        DataSet* b = static_cast<TDlgFrmGoodsBATCHCODE&>(dlg).batches();
        EXPECT_EQ(b->recordCount(), 2);
        // Every column in sight, the free quantity too, with no scrolling.
        dlg.show();
        QCoreApplication::processEvents();
        // All batch columns fit, with no horizontal scroll range at all.
        EXPECT_EQ(dlg.findChild<QAbstractItemView*>("GridBatches")->horizontalScrollBar()->maximum(), 0);
        // Choosing B-NEW before accepting decides the batch the return line draws from.
        b->locate("BATCHCODE", "B-NEW");
        return int(QDialog::Accepted);
    };
    form->wwDBComboDlg4CustomDlg();
    EXPECT_EQ(form->qryDetail->value("BATCHCODE").toString(), "B-NEW");
    // Picking a batch fills in the line's REDETAILBILLFLOWID as well as its batch code.
    EXPECT_FALSE(form->qryDetail->value("REDETAILBILLFLOWID").toString().isEmpty());
    // Returning all 7 and then posting to the ledger empties B-NEW.
    ASSERT_TRUE(type(0, "UNITQTY", "7"));
    trigger("ActionPost");
    ASSERT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();

    // The spent batch is no longer offered.
    delete form;
    form = nullptr;
    newBill("FormCGTHBILL");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    dialogAnswer = [](QDialog& dlg) {
        DataSet* b = static_cast<TDlgFrmGoodsBATCHCODE&>(dlg).batches();
        // Only B-OLD, which still holds 5, is offered now.
        EXPECT_EQ(b->recordCount(), 1);
        EXPECT_EQ(b->value("BATCHCODE").toString(), "B-OLD");
        return int(QDialog::Rejected);
    };
    form->wwDBComboDlg4CustomDlg();
}

TEST_P(BillDialogs, InvoiceIsIssuedOnceOnAPostedReturnThatWantsOne)
{
    // Ten units are received first so that the returns have stock to draw from.
    receive("00000003", "00000001", "02", 10);
    // Each call begins a return bill with one RY001 line, sets the want-invoice box, and saves it.
    // An ASSERT failure here ends only the lambda, not the test.
    const auto returnBill = [this](bool wantsInvoice) {
        trigger("ActionNew");
        pickParty("00000001");
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        form->findChild<QCheckBox*>("wwCheckBox3")->setChecked(wantsInvoice);
        trigger("ActionPost");
        ASSERT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
    };
    open("FormCGTHBILL");
    returnBill(false);
    trigger("ActionAccount");
    services.messages->clear();
    click("ButtonKJFP");
    // A return saved without wanting an invoice is refused an invoice, even after it is posted to
    // the ledger.
    EXPECT_EQ(shown(), "单据不要发票！不能开具发票！");

    returnBill(true);
    services.messages->clear();
    click("ButtonKJFP");
    // A return that wants an invoice is refused until it is posted to the ledger.
    EXPECT_EQ(shown(), "单据未记帐,不能开具发票！");
    trigger("ActionAccount");
    const QString id = form->qryMaster->value("BILLID").toString();
    dialogAnswer = [](QDialog& d) {
        EXPECT_EQ(d.findChild<QLabel*>("fcLabel2")->text(), "供应商：  佛山家电制造厂");
        static_cast<TDLGFormKJFP&>(d).code()->setText("FP001");
        static_cast<TDLGFormKJFP&>(d).amount()->setText("100");
        d.findChild<QComboBox*>("wwDBLookupCombo3")->setCurrentText("增值税发票");
        return int(QDialog::Accepted);
    };
    click("ButtonKJFP");
    EXPECT_EQ(scalar("SELECT INVOICECODE FROM STORECGTHM WHERE BILLID = ?", {id}).toString(), "FP001");
    // The invoice amount typed as 100 is stored as −100 on the return. STATUS and INVOICEFLAG are
    // set to 1 and 3, and the bill's own field shows the code.
    EXPECT_DOUBLE_EQ(scalar("SELECT FAPIAOAMT FROM STORECGTHM WHERE BILLID = ?", {id}).toDouble(), -100);
    EXPECT_EQ(scalar("SELECT STATUS FROM STORECGTHM WHERE BILLID = ?", {id}).toInt(), 1);
    EXPECT_EQ(scalar("SELECT INVOICEFLAG FROM STORECGTHM WHERE BILLID = ?", {id}).toInt(), 3);
    EXPECT_EQ(form->findChild<QLineEdit*>("wwDBEditINVOICECODE")->text(), "FP001");
    services.messages->clear();
    click("ButtonKJFP");
    // A second issue on the same return is refused.
    EXPECT_EQ(shown(), "单据已经开具发票！不能重复开具！");
}

// What each price and picker dialog shows, read by component name: its caption, the texts of its labels,
// boxes and buttons, and the titles of its lists.
TEST_P(BillDialogs, EveryDialogCarriesItsCaptionsLabelsAndColumns)
{
    newBill("FormStoreDouble");
    // Gives the text of a label or button child. Any other or missing name gives "(no name)", so
    // the failure shows which component is absent.
    const auto said = [](QWidget& d, const char* name) -> QString {
        QObject* o = d.findChild<QObject*>(QString::fromLatin1(name));
        if (auto* l = qobject_cast<QLabel*>(o))
            return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            return b->text();
        return QStringLiteral("(no %1)").arg(QString::fromLatin1(name));
    };
    // Lists the captions of a Grid child's columns, or nothing if no Grid by that name exists.
    const auto titles = [](QWidget& d, const char* grid) {
        QStringList out;
        if (auto* g = d.findChild<Grid*>(QString::fromLatin1(grid)))
            for (const ListColumn& c : g->columns().list())
                out << c.caption;
        return out;
    };
    struct Shown {
        const char* name;
        const char* text;
    };
    // Checks the window title and every named text. The trace labels each failure with the
    // dialog's caption.
    const auto check = [&](QDialog& d, const char* caption, std::initializer_list<Shown> texts) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(caption));
        for (const Shown& t : texts)
            EXPECT_EQ(said(d, t.name), QString::fromUtf8(t.text)) << t.name;
    };

    TDlgFrmCGPRICE full;
    check(full, "单价录入",
          {{"LabelGoodscode", "货品编码："}, {"Labelgoodsname", "货品名称："}, {"Labelgoodsspecname", "货品规格："},
           {"Labelunit", "单位："}, {"Labelquantity", "数量："}, {"LabelPrice", "原始单价："}, {"LabelDisc", "折扣比率："},
           {"LabelPercent", "%"}, {"LabelEdit6", "成交单价："}, {"LabelTaxrate", "税率："}, {"LabelTaxprice", "含税单价："},
           {"LabelTAXAMT", "价税合计："}, {"ButtonOK", "确定"}, {"ButtonCancel", "取消"}});
    // The full price dialog stays on top, and its tax rate field is hidden.
    EXPECT_TRUE(full.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(edit(full, "Edittaxrate")->isVisibleTo(&full));
    // The simpler price dialog labels its price and total as plain price and amount.
    documents::TDlgFrmOUTPRICE simple;
    check(simple, "单价录入",
          {{"LabelGoodscode", "货品编码："}, {"Labelquantity", "数量："}, {"LabelPrice", "单价："}, {"LabelTAXAMT", "金额："},
           {"ButtonOK", "确定"}, {"ButtonCancel", "取消"}});

    // The order picker is built for purchases and for sales. Only the first order column's title
    // changes, from vendor to customer.
    for (const bool sales : {false, true}) {
        TDLGFormCGDDMX orders(db(), form->qryDetail, "00000001", sales);
        check(orders, "选择货品",
              {{"CheckBoxCode", "货品编码"}, {"CheckBoxName", "货品名称"}, {"CheckBoxSpec", "货品规格"},
               {"CheckBoxModel", "货品型号"}, {"ButtonFilter", "过滤"}, {"Button5", "添加到单据"}, {"ButtonOK", "确定"},
               {"ButtonCancel", "取消"}});
        EXPECT_EQ(titles(orders, "GridOrders"), (QStringList{sales ? "客户" : "供应商", "单据号", "单据日期"}));
        EXPECT_EQ(titles(orders, "GridLines"),
                  (QStringList{"货品编码", "货品名称", "规格", "型号", "订单数量", "完成数量", "自定义项目一单据", "自定义项目二单据",
                               "自定义项目三单据", "自定义项目四单据", "自定义项目五单据"}));
    }

    TDLGFormSTOREGOODS goods(db(), form->qryDetail);
    check(goods, "选择货品",
          {{"CheckBoxType", "货品类别"}, {"ButtonType", "..."}, {"CheckBoxCode", "货品编号"}, {"CheckBoxName", "货品名称"},
           {"CheckBoxSpec", "货品规格"}, {"CheckBoxModel", "货品型号"}, {"CheckBoxStock", "只显示库存不为0的货品"},
           {"ButtonFilter", "过滤"}, {"Button5", "添加到单据"}, {"ButtonOK", "确定"}, {"ButtonCancel", "取消"}});
    EXPECT_EQ(titles(goods, "GridGoods"),
              (QStringList{"货品编号", "货品名称", "规格", "型号", "单位", "货品自定义一", "货品自定义二", "货品自定义三"}));
    EXPECT_EQ(titles(goods, "GridStores"), (QStringList{"仓库名称", "数量"}));
    QStringList pages;
    // The first tab widget found in the goods picker holds the five picture pages.
    if (auto* tabs = goods.findChild<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->tabText(i);
    EXPECT_EQ(pages, (QStringList{"第一副图", "第二副图", "第三副图", "第四副图", "第五副图"}));

    documents::TDLGFormGOODSDR opening;
    check(opening, "选择货品资料和仓库",
          {{"Label1", "选择仓库"}, {"Label2", "成本价核算方式"}, {"CheckBox3", "货品类别"}, {"ButtonLCODE", "..."},
           {"CheckBox1", "货品编号"}, {"CheckBox4", "货品名称"}, {"ButtonFILTER", "过滤"}, {"ButtonOK", "全部添加到单据"},
           {"ButtonCLOSE", "取消"}});
    EXPECT_EQ(titles(opening, "wwDBGrid1"), (QStringList{"货品编号", "货品名称", "规格", "单位", "配件类别", "成本价核算方式"}));
    QStringList costing;
    auto* kinds = opening.findChild<QComboBox*>("ComboBoxCOSTING");
    for (int i = 0; i < kinds->count(); ++i)
        costing << kinds->itemText(i);
    // The costing box lists the all-methods entry and then the four methods, each prefixed with
    // its number.
    EXPECT_EQ(costing, (QStringList{"0   全部核算方式", "1   移动加权法", "2   个别计价法", "3   全月一次加权平均法", "4   计划成本价法"}));

    // The batch picker is built for warehouse 01 and goods 00000002, and like the price dialog it
    // stays on top.
    TDlgFrmGoodsBATCHCODE batches(db(), "01", "00000002");
    check(batches, "请选择批次产品", {{"ButtonOK", "确定"}, {"ButtonCancel", "取消"}});
    EXPECT_TRUE(batches.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(titles(batches, "GridBatches"), (QStringList{"单据名称", "产品批号", "单据号", "单据日期", "单价", "被引用数量",
                                                           "可用数量", "生产日期", "有效期至"}));

    TDLGFormKJFP invoice;
    check(invoice, "开具发票",
          {{"LabelHint", "请输入有关发票的信息！"}, {"LabelDate", "发票日期："}, {"LabelKind", "发票类型："},
           {"LabelCode", "发票号："}, {"LabelAmount", "发票金额："}, {"ButtonOK", "开具发票"}, {"ButtonCancel", "取消"}});
}

INSTANTIATE_ENGINES(BillDialogs);

} // namespace
} // namespace kx::test
