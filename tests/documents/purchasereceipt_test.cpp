// The purchase receipt window on the demo base data, on both engines: a bill typed by goods code and by
// barcode, priced from the vendor's price, saved, posted, printed, unposted and deleted, with the
// database and the ledger checked after each step.
#include "billfixture.h"

#include "app/routines.h"
#include "widgets/listviews.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace kx::test {
namespace {

class PurchaseReceipt : public BillFixture {};

TEST_P(PurchaseReceipt, RoadFromNewBillToDeletedBill)
{
    // FormStoreDouble opens as the purchase receipt window. With no bills yet, the amount footer
    // shows 0.00.
    auto& w = open("FormStoreDouble");
    EXPECT_EQ(w.windowTitle(), "采购入库");
    EXPECT_EQ(w.footerText("AMT"), "0.00");

    trigger("ActionNew");
    ASSERT_TRUE(w.qryMaster->isEditing());
    // While a new bill is being edited, Label3's stateColour is red.
    EXPECT_EQ(w.findChild<QLabel*>("Label3")->property("stateColour").toString(), "red");
    // The first bill code of the 2026-12 period.
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "RK-2026-12-0001");
    EXPECT_EQ(w.qryMaster->value("MAKEMAN").toString(), "管理员");
    // A new bill starts with one empty line, ready for typing.
    EXPECT_EQ(w.qryDetail->recordCount(), 1);

    pickParty("00000001");
    EXPECT_EQ(w.findChild<QLineEdit*>("wwDBComboDlg1")->text(), "佛山家电制造厂");

    // type returns false when the window refuses the value. Goods DQ001 fills in store, unit and
    // the price of 180 taken for vendor 00000001.
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    EXPECT_EQ(w.qryDetail->value("STOREID").toString(), "01");
    EXPECT_EQ(w.qryDetail->value("UNITID").toString(), "00000003");
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITPRICE").toDouble(), 180);
    ASSERT_TRUE(type(0, "UNITQTY", "10"));
    // 10 × 180 = 1800 before tax. The tax of 306 is 17% of that, and 2106 is the taxed total.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("AMT").toDouble(), 1800);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("TAXAMT").toDouble(), 2106);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("TAXJIN").toDouble(), 306);

    // The same barcode twice gives one line of two.
    auto* barcode = w.findChild<QLineEdit*>("EditBarcode");
    // EditBarcodeExit is called directly, as leaving the barcode editor would call it. The first
    // pass adds a line and the second adds one to that line's quantity.
    for (int i = 0; i < 2; ++i) {
        barcode->setText("6900002");
        w.EditBarcodeExit();
    }
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    EXPECT_DOUBLE_EQ(w.qryDetail->value("UNITQTY").toDouble(), 2);
    // 152.1 is 130 before tax plus 17%. The footer adds it to 2106 to give 2,258.10, and the
    // quantity footer gives 10 + 2 = 12.
    EXPECT_DOUBLE_EQ(w.qryDetail->value("TAXAMT").toDouble(), 152.1);
    EXPECT_EQ(w.footerText("TAXAMT"), "2,258.10");
    EXPECT_EQ(w.footerText("UNITQTY"), "12.00");

    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    const QString id = w.qryMaster->value("BILLID").toString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD WHERE BILLID = ?", {id}).toInt(), 2);
    // SUMAMT holds the taxed total, while the AMT footer shows the untaxed 1800 + 130 = 1930.
    EXPECT_DOUBLE_EQ(scalar("SELECT SUMAMT FROM STORECGRKM WHERE BILLID = ?", {id}).toDouble(), 2258.1);
    EXPECT_EQ(w.footerText("AMT"), "1,930.00");

    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STORECGRKM WHERE BILLID = ?", {id}).toInt(), 1);
    // Posting puts 10 of goods 00000001 and 2 of goods 00000002 into store 01.
    EXPECT_DOUBLE_EQ(stock("00000001", "01"), 10);
    EXPECT_DOUBLE_EQ(stock("00000002", "01"), 2);
    EXPECT_EQ(w.findChild<QLabel*>("fcLabel4")->text(), "已记帐");
    trigger("ActionAccount");
    // A second posting of the same bill is refused.
    EXPECT_TRUE(shown().endsWith("此单据已经记帐，不能重复记帐"));

    trigger("ActionPrint");
    EXPECT_EQ(printed.value("价税合计"), "2,258.10");
    // AmountInWords gives the expected wording of each total.
    EXPECT_EQ(printed.value("价税合计大写"), AmountInWords(2258.1));
    EXPECT_EQ(printed.value("金额大写"), AmountInWords(1930));
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_GT(QFileInfo(pdf).size(), 1000);

    // Unposting clears FLAGPOST and takes the stock back to 0.
    trigger("ActionAccountCANCEL");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STORECGRKM WHERE BILLID = ?", {id}).toInt(), 0);
    EXPECT_DOUBLE_EQ(stock("00000001", "01"), 0);

    // The delete asks for confirmation, which the queued Yes answers; the bill goes together with
    // its lines.
    services.messages->answers.enqueue(BoxAnswer::Yes);
    trigger("ActionDelete");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKM").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD").toInt(), 0);
}

TEST_P(PurchaseReceipt, NewBillCancelledLeavesNothingAndNavigationWalksTheBills)
{
    auto& w = open("FormStoreDouble");
    // Two saved bills for vendor 00000002: RK-2026-12-0001 with DQ001 and RK-2026-12-0002 with
    // DQ002.
    for (const char* code : {"DQ001", "DQ002"}) {
        trigger("ActionNew");
        pickParty("00000002");
        ASSERT_TRUE(type(0, "GOODSCODE", code));
        trigger("ActionPost");
        ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    }
    // A new bill cancelled at once writes nothing.
    trigger("ActionNew");
    trigger("ActionCancel");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKM").toInt(), 2);
    EXPECT_EQ(w.qryMaster->recordCount(), 2);
    // 取消 goes back to the bill shown before 新增, with its lines, not to the first bill.
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "RK-2026-12-0002");
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), "00000002");
    // Cancelling a new bill started from the first bill returns to that bill with its single
    // original line. The line typed into the new bill is not kept.
    trigger("ActionFirst");
    trigger("ActionNew");
    pickParty("00000002");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ002"));
    trigger("ActionCancel");
    EXPECT_EQ(w.qryMaster->recordCount(), 2);
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "RK-2026-12-0001");
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), "00000001");
    EXPECT_EQ(w.qryDetail->recordCount(), 1);

    // Navigation moves the detail lines along with the master.
    trigger("ActionFirst");
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "RK-2026-12-0001");
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), "00000001");
    trigger("ActionNext");
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "RK-2026-12-0002");
    EXPECT_EQ(w.qryDetail->value("GOODSID").toString(), "00000002");
    trigger("ActionPrior");
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "RK-2026-12-0001");
    trigger("ActionLast");
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "RK-2026-12-0002");
}

INSTANTIATE_ENGINES(PurchaseReceipt);

} // namespace
} // namespace kx::test
