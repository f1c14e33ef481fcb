// The road of the purchase and sales orders on both engines: new, party, line, save, post (no stock
// moves), unpost, delete.
#include "billfixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

namespace kx::test {
namespace {

// An order window, with its master and detail tables and the code its first new bill is expected
// to get.
struct Kind {
    const char* form;
    const char* master;
    const char* detail;
    const char* code;
};

// Purchase order and sales order; each loop below deletes its bill and window before the next kind
// runs.
const Kind kKinds[] = {
    {"FormCGDDBILL", "STORECGDDM", "STORECGDDD", "CD-2026-12-0001"},
    {"FormXSDDBILL", "STOREXSDDM", "STOREXSDDD", "XD-2026-12-0001"},
};

// The fixture adds nothing; INSTANTIATE_ENGINES runs each test once per engine.
class OrderBills : public BillFixture {};

TEST_P(OrderBills, EveryOrderGoesTheWholeRoadWithoutMovingStock)
{
    // A stock of 10 is put in place first, so the check after posting has a known figure that an
    // order must leave unchanged.
    receive("00000003", "00000001", "02", 10);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.form);
        services.messages->clear();
        auto& w = open(k.form);
        trigger("ActionNew");
        EXPECT_EQ(w.qryMaster->value("CODE").toString(), k.code);
        pickParty("00000001");
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        ASSERT_TRUE(type(0, "UNITQTY", "3"));
        ASSERT_TRUE(type(0, "UNITPRICE", "10"));
        // ActionPost saves the bill and ends editing; ActionAccount then posts it, setting
        // FLAGPOST to 1.
        trigger("ActionPost");
        ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
        const QString id = w.qryMaster->value("BILLID").toString();

        trigger("ActionAccount");
        EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
        EXPECT_EQ(w.qryMaster->value("FLAGPOST").toInt(), 1);
        EXPECT_DOUBLE_EQ(stock("00000003", "02"), 10);
        trigger("ActionAccountCANCEL");
        // Unposting is checked in the table itself, where FLAGPOST goes back to 0.
        EXPECT_EQ(scalar(QString("SELECT FLAGPOST FROM %1 WHERE BILLID = ?").arg(k.master), {id}).toInt(), 0);

        // The bill's rows go directly through the fixture, then the window is deleted and the
        // fixture's form pointer cleared before the next kind opens its own.
        deleteBill(k.master, k.detail, id);
        delete form;
        form = nullptr;
    }
}

TEST_P(OrderBills, StoppingCancelsWhatIsLeftOnceAndForAll)
{
    auto& w = open("FormCGDDBILL");
    services.messages->clear();
    // With no bill shown there is nothing to stop, and only the refusal message appears.
    click("ButtonSTOP");
    EXPECT_EQ(shown(), "没有订单单据可以终止");

    trigger("ActionNew");
    pickParty("00000001");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    ASSERT_TRUE(type(0, "UNITQTY", "10"));
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    const QString id = w.qryMaster->value("BILLID").toString();
    // Marks 4 of the 10 ordered as executed straight in the table, so the stop has a partial
    // remainder to cancel.
    db().exec("UPDATE STORECGDDD SET WCQTY = 4 WHERE BILLID = ?", {id});

    services.messages->clear();
    // Answering No to the confirmation leaves SFLAG at 0.
    services.messages->answers.enqueue(BoxAnswer::No);
    click("ButtonSTOP");
    EXPECT_EQ(shown(), "中止执行此CD-2026-12-0001订单吗？");
    EXPECT_EQ(scalar("SELECT SFLAG FROM STORECGDDM WHERE BILLID = ?", {id}).toInt(), 0);

    services.messages->answers.enqueue(BoxAnswer::Yes);
    click("ButtonSTOP");
    EXPECT_EQ(scalar("SELECT SFLAG FROM STORECGDDM WHERE BILLID = ?", {id}).toInt(), 1);
    // The stopped quantity is what was left open: 10 ordered − 4 executed = 6.
    EXPECT_DOUBLE_EQ(scalar("SELECT ZhongZhiQTY FROM STORECGDDD WHERE BILLID = ?", {id}).toDouble(), 6);
    EXPECT_EQ(w.qryMaster->value("SFLAG").toInt(), 1);

    services.messages->clear();
    // A second stop asks nothing and reports that the order is already stopped.
    click("ButtonSTOP");
    EXPECT_EQ(shown(), "此CD-2026-12-0001订单已经中止执行了");
}

// A receipt or delivery drawn from an order executes it when posted and gives it back when unposted; the
// order cannot be unposted or deleted while a bill draws on it; no line takes more than is left.
TEST_P(OrderBills, ExecutionAcrossReceiptUnpostAndDelete)
{
    // Pairs an order kind with the receipt or delivery drawn from it, with the table names and
    // first codes of both.
    struct Drawn {
        const char* order;
        const char* orderMaster;
        const char* orderDetail;
        const char* orderCode;
        const char* bill;
        const char* billMaster;
        const char* billDetail;
        const char* billCode;
        // A purchase receipt adds the 6 drawn to stock; a sales delivery takes 6 away.
        double stockMove;  // of the drawn 6
    };
    const Drawn kinds[] = {
        {"FormCGDDBILL", "STORECGDDM", "STORECGDDD", "CD-2026-12-0001", "FormStoreDouble", "STORECGRKM", "STORECGRKD",
         "RK-2026-12-0001", 6},
        {"FormXSDDBILL", "STOREXSDDM", "STOREXSDDD", "XD-2026-12-0001", "FormXSCKBILL", "STOREXSCKM", "STOREXSCKD",
         "XK-2026-12-0001", -6},
    };
    // 20 in stock, so the delivery of 6 has stock to move.
    receive("00000003", "00000001", "02", 20);
    for (const Drawn& k : kinds) {
        SCOPED_TRACE(k.order);
        // Reads one column of the order detail table with no filter. It relies on the order typed
        // below being the only one in that table.
        const auto orderLine = [&](const char* column) {
            return scalar(QString("SELECT %1 FROM %2").arg(column, k.orderDetail)).toDouble();
        };
        // The order: 10 towels, saved and posted.
        auto& o = open(k.order);
        trigger("ActionNew");
        pickParty("00000001");
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        ASSERT_TRUE(type(0, "UNITQTY", "10"));
        ASSERT_TRUE(type(0, "UNITPRICE", "10"));
        trigger("ActionPost");
        trigger("ActionAccount");
        ASSERT_EQ(scalar(QString("SELECT FLAGPOST FROM %1").arg(k.orderMaster)).toInt(), 1) << shown().toStdString();
        const QString orderId = o.qryMaster->value("BILLID").toString();
        delete form;
        form = nullptr;

        // The bill drawn from it: the whole open 10 arrives; 12 is more than is left.
        auto& b = open(k.bill);
        trigger("ActionNew");
        pickParty("00000001");
        // Accepts the order-picking dialog, so ButtonSELECT fills the line from the order with its
        // open 10 and the order's code in RECODE.
        dialogAnswer = [](QDialog&) { return int(QDialog::Accepted); };
        click("ButtonSELECT");
        EXPECT_EQ(b.qryDetail->value("RECODE").toString(), k.orderCode);
        EXPECT_DOUBLE_EQ(b.qryDetail->value("UNITQTY").toDouble(), 10);
        // 12 exceeds the open 10: the save is refused with a message, the bill stays in editing,
        // and no row exists under the bill code.
        ASSERT_TRUE(type(0, "UNITQTY", "12"));
        services.messages->clear();
        trigger("ActionPost");
        EXPECT_EQ(shown(), QString("货品:毛巾的数量12超过订单%1未执行的数量10，请修改数量").arg(k.orderCode));
        EXPECT_TRUE(b.qryMaster->isEditing());
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1 WHERE CODE = ?").arg(k.billMaster), {QString(k.billCode)}).toInt(), 0);
        ASSERT_TRUE(type(0, "UNITQTY", "6"));
        trigger("ActionPost");
        ASSERT_FALSE(b.qryMaster->isEditing()) << shown().toStdString();
        const QString billId = b.qryMaster->value("BILLID").toString();
        // COALESCE because WCQTY can still be NULL before any execution; saving alone executes
        // nothing.
        EXPECT_DOUBLE_EQ(orderLine("COALESCE(WCQTY, 0)"), 0);  // saved, not yet executed
        const double before = stock("00000003", "02");
        trigger("ActionAccount");
        EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
        EXPECT_DOUBLE_EQ(orderLine("WCQTY"), 6);
        EXPECT_EQ(scalar(QString("SELECT STATUS FROM %1").arg(k.orderMaster)).toInt(), 0);
        EXPECT_DOUBLE_EQ(stock("00000003", "02"), before + k.stockMove);

        // A second bill taking 5 of the 4 left is refused by the posting itself, and leaves nothing.
        db().exec(QString("INSERT INTO %1 (BILLID, CODE, BILLDATE, YYYYMM, VENDORID, CLIENTID) VALUES ('X2', 'X2', ?, "
                          "'202612', '00000001', '00000001')").arg(k.billMaster),
                  {QDate(2026, 12, 6)});
        // A second bill is built directly in the tables. Its line takes 5 and points back at the
        // order's line through RECODE and REITEMNO, while only 4 remain open.
        db().exec(QString("INSERT INTO %1 (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, AMT, "
                          "TAXAMT, TAXJIN, RECODE, REITEMNO) SELECT 'X2', 'X2L', GOODSID, UNITID, STOREID, 5, 10, 100, 0, 50, "
                          "50, 0, ?, ITEMNO FROM %2").arg(k.billDetail, k.orderDetail),
                  {QString(k.orderCode)});
        // The posting procedure is called directly. Output 3 is 0 on refusal, output 2 carries the
        // message, and WCQTY stays at 6. The hand-made bill is then removed.
        const ProcResult r = db().call("STORE_Tally", {"X2", k.billMaster});
        EXPECT_EQ(r.output(3).toInt(), 0);
        EXPECT_EQ(r.output(2).toString(), QString("货品:毛巾的数量超过订单%1未执行的数量4").arg(k.orderCode));
        EXPECT_DOUBLE_EQ(orderLine("WCQTY"), 6);
        db().exec(QString("DELETE FROM %1 WHERE BILLID = 'X2'").arg(k.billMaster));

        // The order cannot be unposted or deleted while the bill draws on it.
        delete form;
        form = nullptr;
        auto& o2 = open(k.order);
        ASSERT_TRUE(o2.qryMaster->locate("BILLID", orderId));
        services.messages->clear();
        // While the bill draws on the order, both unposting and deleting the order are refused,
        // each naming the bill's code.
        trigger("ActionAccountCANCEL");
        EXPECT_EQ(shown(), QString("订单已经被单据%1引用，不能取消记帐").arg(k.billCode));
        services.messages->clear();
        trigger("ActionDelete");
        EXPECT_EQ(shown(), QString("订单已经被单据%1引用，不能删除").arg(k.billCode));
        EXPECT_EQ(scalar(QString("SELECT FLAGPOST FROM %1").arg(k.orderMaster)).toInt(), 1);
        delete form;
        form = nullptr;

        // Unposting the bill gives the quantity back; once the bill is deleted the order is free again.
        auto& b2 = open(k.bill);
        ASSERT_TRUE(b2.qryMaster->locate("BILLID", billId));
        trigger("ActionAccountCANCEL");
        // Unposting the bill returns its 6 to the order. Deleting the bill needs a Yes to the
        // confirmation queued next.
        EXPECT_DOUBLE_EQ(orderLine("COALESCE(WCQTY, 0)"), 0);
        services.messages->answers.enqueue(BoxAnswer::Yes);
        trigger("ActionDelete");
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1 WHERE CODE = ?").arg(k.billMaster), {QString(k.billCode)}).toInt(), 0);
        delete form;
        form = nullptr;
        auto& o3 = open(k.order);
        ASSERT_TRUE(o3.qryMaster->locate("BILLID", orderId));
        services.messages->clear();
        // With the bill gone, the order unposts and then deletes.
        trigger("ActionAccountCANCEL");
        EXPECT_EQ(scalar(QString("SELECT FLAGPOST FROM %1").arg(k.orderMaster)).toInt(), 0) << shown().toStdString();
        services.messages->answers.enqueue(BoxAnswer::Yes);
        trigger("ActionDelete");
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1").arg(k.orderMaster)).toInt(), 0) << shown().toStdString();
        delete form;
        form = nullptr;
        // Reset so later kinds and tests no longer accept dialogs automatically.
        dialogAnswer = {};
    }
}

TEST_P(OrderBills, HeaderCarriesDeliveryDateAddressAndTheStoppedState)
{
    receive("00000003", "00000001", "02", 10);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.form);
        services.messages->clear();
        auto& w = open(k.form);
        // The date and address editors are checked later against INVOICEDATE and INVOICECODE in
        // the master table.
        auto* date = w.part<QDateEdit>("wwDBDateTimePickerVOICEDATE");
        auto* address = w.part<QLineEdit>("wwDBEditINVOICECODE");
        auto* stopped = w.part<QCheckBox>("wwCheckBox1");
        EXPECT_EQ(w.part<QLabel>("LabelVOICEDATE")->text(), "交货日期：");
        EXPECT_EQ(w.part<QLabel>("LabelINVOICECODE")->text(), "交货地址：");
        EXPECT_EQ(stopped->text(), "中止执行");
        trigger("ActionNew");
        EXPECT_TRUE(date->isEnabled());
        EXPECT_TRUE(address->isEnabled());
        // The stopped checkbox stays disabled even on a new bill; only ButtonSTOP changes it.
        EXPECT_FALSE(stopped->isEnabled());
        pickParty("00000001");
        date->setDate(QDate(2027, 1, 15));
        address->setText("上海市中山路1号");
        // QLineEdit::setText does not emit textEdited, so the signal is sent by hand as typing
        // would send it.
        emit address->textEdited(address->text());
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        trigger("ActionPost");
        ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
        const QString id = w.qryMaster->value("BILLID").toString();
        EXPECT_EQ(scalar(QString("SELECT INVOICECODE FROM %1 WHERE BILLID = ?").arg(k.master), {id}).toString(),
                  "上海市中山路1号");
        EXPECT_EQ(Connection::normalise(scalar(QString("SELECT INVOICEDATE FROM %1 WHERE BILLID = ?").arg(k.master), {id}))
                      .toDate(),
                  QDate(2027, 1, 15));
        // The executed quantity is the ledger's: read-only in the line grid.
        EXPECT_FALSE(type(0, "WCQTY", "3"));
        services.messages->answers.enqueue(BoxAnswer::Yes);
        click("ButtonSTOP");
        EXPECT_TRUE(stopped->isChecked());
        delete form;
        form = nullptr;
    }
}

TEST_P(OrderBills, PurchaseOrderShowsItsTaxInclusivePriceInThePriceFormat)
{
    receive("00000003", "00000001", "02", 10);
    // The shared price format has two decimals for positive, negative and zero values, so
    // 11.70000001 shows as 11.70 where it applies.
    SystemInfo.PriceFormat = QStringLiteral("##,###.00;-##,###.00;#;#");
    // The purchase order keeps a price format on 含税价; the sales order shows it plainly, as typed.
    const std::pair<const char*, const char*> shownAs[] = {{"FormCGDDBILL", "11.70"}, {"FormXSDDBILL", "11.70000001"}};
    for (const auto& [name, text] : shownAs) {
        SCOPED_TRACE(name);
        auto& w = open(name);
        trigger("ActionNew");
        pickParty("00000001");
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        ASSERT_TRUE(type(0, "UNITQTY", "3"));
        ASSERT_TRUE(type(0, "TAXPRICE", "11.70000001"));
        trigger("ActionPost");
        ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
        EXPECT_EQ(w.qryDetail->findField("TAXPRICE")->displayText(), text);
        delete form;
        form = nullptr;
    }
}

INSTANTIATE_ENGINES(OrderBills);

} // namespace
} // namespace kx::test
