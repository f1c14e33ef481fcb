// Posting and unposting through the procedure interface, as the client calls it.
#include "ledgerfixture.h"

#include "server/settlement.h"

#include <QDate>

#include <cmath>
#include <limits>

using namespace kx;
using namespace kx::test;
namespace bt = kx::billtype;

// The parameterised fixture for every test below; each test takes its database, bill helpers and
// options from LedgerTest.
class Ledger : public LedgerTest {};

// Builds an incoming line in warehouse 01 unless told otherwise. The tax-inclusive total is set
// equal to the amount, so a receipt's cost per unit is simply amt / q unless a test overrides
// taxAmt.
static BillLine in(const QString& goods, double q, double amt, const QString& store = QStringLiteral("01"))
{
    BillLine l;
    l.goods = goods;
    l.qty = q;
    l.amt = amt;
    l.taxAmt = amt;
    l.store = store;
    return l;
}

// Builds an outgoing line with no amount: its cost is filled in by the posting from the goods'
// current average.
static BillLine out(const QString& goods, double q, const QString& store = QStringLiteral("01"))
{
    BillLine l;
    l.goods = goods;
    l.qty = q;
    l.store = store;
    return l;
}

TEST_P(Ledger, ReceiptThenDeliveryMovesStockAtCost)
{
    // Ten received for 50 sets the cost at 5.00, so issuing 4 takes out 20 and leaves 6 worth 30.
    const QString rk = postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    const QString xk = postNew(bt::SalesDelivery, {out("A", 4)});
    EXPECT_DOUBLE_EQ(qty("A", "01"), 6);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 30);
    // Line item ids are the bill id plus a four-digit line number, so the first line is "-0001".
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, xk, xk + "-0001", "APRICE").toDouble(), 5);
    // One flow row per posted line: one for the receipt and one for the delivery.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE GOODSID = 'A'"), 2);
    EXPECT_FALSE(lineValue(bt::PurchaseReceipt, rk, rk + "-0001", "DETAILBILLFLOWID").toString().isEmpty());
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, rk, "FLAGPOST").toInt(), 1);
    // Output 2 of GET_EPRICE is the per-unit cost of the goods in that warehouse.
    EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"A", "01"}).output(2).toDouble(), 5);
    // One log row for each of the two postings.
    EXPECT_EQ(count("SELECT COUNT(*) FROM POSTLOG"), 2);
}

TEST_P(Ledger, MovingAverageAndCostScope)
{
    // Two receipts make 20 units for 110, an average of 5.50. Issuing 5 takes 27.50 and leaves 15
    // worth 82.50.
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    postNew(bt::PurchaseReceipt, {in("A", 10, 60)});
    const QString xk = postNew(bt::SalesDelivery, {out("A", 5)});
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, xk, xk + "-0001", "APRICE").toDouble(), 5.5);
    EXPECT_DOUBLE_EQ(qty("A", "01"), 15);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 82.5);

    // Over all warehouses: the average of 01 (5.50) and 02 (10 at 8.50) prices an issue from 02.
    setOption("STOREHSFS", 0);
    // With costing over all warehouses, the issue from 02 is priced on 15 + 10 units worth 82.50 +
    // 85, so 167.50 / 25 = 6.70.
    postNew(bt::PurchaseReceipt, {in("A", 10, 85, "02")});
    const QString jc = postNew(bt::MaterialIssue, {out("A", 5, "02")});
    EXPECT_DOUBLE_EQ(lineValue(bt::MaterialIssue, jc, jc + "-0001", "APRICE").toDouble(), 6.7);
    // After 5 leave at 6.70 (33.50), 20 units worth 134 remain across both warehouses, still 6.70
    // each, and warehouse 02 reports that shared cost.
    EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"A", "02"}).output(2).toDouble(), (82.5 + 85 - 33.5) / 20);
}

// Worked examples of moving-average costing: what the goods cost after the receipts, what an issue takes
// out at that cost (to the cent), and what stays behind (the rest of the value, so nothing is lost to
// rounding).
TEST_P(Ledger, MovingAverageWorkedExamples)
{
    // One receipt of a case: its quantity and its amount.
    struct Receipt {
        double qty, amount;
    };
    const struct {
        const char* name;
        QList<Receipt> receipts;
        double cost;                    // per unit after the receipts
        double issued, issuedAmount;    // the issue and what it takes out
        double leftQty, leftAmount, leftCost;
    } cases[] = {
        {"1 at 5.00 and 1 at 6.00", {{1, 5.00}, {1, 6.00}}, 5.50, 1, 5.50, 1, 5.50, 5.50},
        {"3 for 10.00, 2 issued", {{3, 10.00}}, 10.0 / 3, 2, 6.67, 1, 3.33, 3.33},
    };
    // In the second case, 3 for 10.00 costs 3.333… each. Issuing 2 takes 6.67, rounded to the
    // cent, and leaves 1 worth 3.33, the remainder of 10.00. That remainder becomes the new cost.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears flows, balances and the goods' cost, so each case starts from zero stock and its
        // first receipt alone sets the price.
        db().exec("DELETE FROM DETAILBILLFLOW");
        db().exec("DELETE FROM STOCKBALANCE");
        db().exec("UPDATE GOODS SET APRICE = 0");
        for (const Receipt& r : c.receipts)
            postNew(bt::PurchaseReceipt, {in("A", r.qty, r.amount)});
        EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"A", "01"}).output(2).toDouble(), c.cost);
        const QString xk = postNew(bt::SalesDelivery, {out("A", c.issued)});
        // Compared exactly rather than with a tolerance: the issued amount must be stored as the
        // rounded cent figure.
        EXPECT_EQ(db().scalar("SELECT OUTAMOUNT FROM DETAILBILLFLOW WHERE BILLID = ?", {xk}).toDouble(), c.issuedAmount);
        // The line's price is the rounded amount over the quantity, e.g. 6.67 / 2 = 3.335, not the
        // unrounded average.
        EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, xk, xk + "-0001", "APRICE").toDouble(), c.issuedAmount / c.issued);
        EXPECT_DOUBLE_EQ(qty("A", "01"), c.leftQty);
        // Exact as well: what stays behind is the receipt total minus the rounded issue, so no
        // fraction of a cent is lost.
        EXPECT_EQ(amount("A", "01"), c.leftAmount);
        EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"A", "01"}).output(2).toDouble(), c.leftCost);
    }
}

TEST_P(Ledger, UnitsConvertToBaseQuantity)
{
    // Unit A2 turns 2 into 24 base units at first, 12 to a unit, so the 240 costs 10 per base
    // unit.
    BillLine boxes = in("A", 2, 240);
    boxes.unit = "A2";
    const QString rk = postNew(bt::PurchaseReceipt, {boxes});
    EXPECT_DOUBLE_EQ(qty("A", "01"), 24);
    EXPECT_DOUBLE_EQ(lineValue(bt::PurchaseReceipt, rk, rk + "-0001", "QUANTITY").toDouble(), 24);
    EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"A", "01"}).output(2).toDouble(), 10);

    // A box that holds ten by the time the bill is posted: the line's base quantity follows the posting.
    const QString later = bill(bt::PurchaseReceipt, {boxes});
    // When the bill is saved, the base quantity is taken from the rate in force then: still 24.
    EXPECT_DOUBLE_EQ(lineValue(bt::PurchaseReceipt, later, later + "-0001", "QUANTITY").toDouble(), 24);
    db().exec("UPDATE GOODSUNIT SET RATE = 10 WHERE UNITID = 'A2'");
    // Posting recomputes the base quantity from the rate at posting time, 2 × 10 = 20. Stock
    // becomes 24 + 20 = 44.
    EXPECT_EQ(post(later, bt::PurchaseReceipt).code, 2);
    EXPECT_DOUBLE_EQ(lineValue(bt::PurchaseReceipt, later, later + "-0001", "QUANTITY").toDouble(), 20);
    EXPECT_DOUBLE_EQ(qty("A", "01"), 44);
}

// Posting and unposting a second time answer 1; unposting gives back the books as they were before the
// bill, in every warehouse it moved, beside a receipt that stays.
TEST_P(Ledger, PostAndUnpostTwiceAnswerOne)
{
    // Snapshots the books as one string: each balance row with 17 significant digits, so any drift
    // left by unposting shows, plus the row counts of four tables and the goods' cost.
    const auto books = [&] {
        QStringList out;
        for (const QVariantList& r : db().query("SELECT GOODSID, STOREID, QTY, AMOUNT FROM STOCKBALANCE ORDER BY GOODSID, STOREID").rows)
            out << QStringLiteral("%1 %2 %3 %4").arg(r[0].toString(), r[1].toString(), QString::number(r[2].toDouble(), 'g', 17),
                                                    QString::number(r[3].toDouble(), 'g', 17));
        for (const char* table : {"DETAILBILLFLOW", "GOODSINIT", "VENDORBILLFLOW", "POSTLOG"})
            out << QStringLiteral("%1 %2").arg(table).arg(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)));
        out << QStringLiteral("cost %1").arg(db().scalar("SELECT APRICE FROM GOODS WHERE GOODSID = 'A'").toDouble());
        return out.join(QStringLiteral(" | ")).toStdString();
    };
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    const std::string before = books();
    // Ten for 70 into 01 and five for 20 into 02. Warehouse 01 then holds 10 + 10 units worth 50 +
    // 70.
    const QString rk = bill(bt::PurchaseReceipt, {in("A", 10, 70), in("A", 5, 20, "02")});
    // Answer 2 means the posting was done. A second posting of the same bill answers 1, and the
    // balances below show nothing was posted twice.
    EXPECT_EQ(post(rk, bt::PurchaseReceipt).code, 2);
    EXPECT_EQ(post(rk, bt::PurchaseReceipt).code, 1);
    EXPECT_DOUBLE_EQ(qty("A", "01"), 20);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 120);
    EXPECT_DOUBLE_EQ(qty("A", "02"), 5);
    EXPECT_DOUBLE_EQ(amount("A", "02"), 20);
    // Unposting answers 2 the first time and 1 the second. The snapshot must then match the one
    // taken before the bill existed, down to the last digit.
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).code, 2);
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).code, 1);
    EXPECT_EQ(books(), before);
    EXPECT_DOUBLE_EQ(qty("A", "01"), 10);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 50);
    EXPECT_DOUBLE_EQ(qty("A", "02"), 0);
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, rk, "FLAGPOST").toInt(), 0);
}

TEST_P(Ledger, NegativeStockFollowsTheOption)
{
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    // A delivery of 12 against 10 on hand. It is saved first, so the refused posting can be
    // retried later.
    const QString xk = bill(bt::SalesDelivery, {out("A", 12)});
    const PostAnswer refused = post(xk, bt::SalesDelivery);
    // Answer 0 carries the refusal text, which names the goods. Nothing is written: the stock is
    // unchanged, only the receipt's flow row exists and the delivery stays unposted.
    EXPECT_EQ(refused.code, 0);
    EXPECT_EQ(refused.text, "货品:螺丝库存不足，不能出库");
    EXPECT_DOUBLE_EQ(qty("A", "01"), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 1);
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "FLAGPOST").toInt(), 0);

    // With negative stock allowed, the same saved bill posts and drives the warehouse to -2.
    setOption("NEGCLOSEOFF", 1);
    EXPECT_EQ(post(xk, bt::SalesDelivery).code, 2);
    EXPECT_DOUBLE_EQ(qty("A", "01"), -2);
    // Unposting the receipt now would take the warehouse further below zero: allowed with the option,
    // refused without it.
    setOption("NEGCLOSEOFF", 0);
    // The only purchase receipt in this test is the first one. Unposting it would take the stock
    // from -2 to -12.
    const PostAnswer r = unpost(db().scalar("SELECT BILLID FROM STORECGRKM").toString(), bt::PurchaseReceipt);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.text, "货品:螺丝库存不足，不能取消记帐");
}

TEST_P(Ledger, TransferMovesBetweenTheMastersWarehouses)
{
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    // A transfer takes its source warehouse from CLIENTID and its destination from VENDORID. Three
    // units leave 01 at cost 5, so 15 of value moves from 01 (50 → 35) to 02.
    const QString db1 = postNew(bt::Transfer, {out("A", 3)}, {{"CLIENTID", "01"}, {"VENDORID", "02"}});
    EXPECT_DOUBLE_EQ(qty("A", "01"), 7);
    EXPECT_DOUBLE_EQ(qty("A", "02"), 3);
    EXPECT_DOUBLE_EQ(amount("A", "02"), 15);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 35);
    EXPECT_EQ(masterValue(bt::Transfer, db1, "BILLTYPE").toInt(), 5);

    // Same warehouse on both sides, an empty source and an empty destination are all refused with
    // the same text.
    for (const auto& [from, to] : {std::pair{"01", "01"}, std::pair{"", "02"}, std::pair{"01", ""}}) {
        const QString bad = bill(bt::Transfer, {out("A", 1)}, {{"CLIENTID", from}, {"VENDORID", to}});
        const PostAnswer a = post(bad, bt::Transfer);
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(a.text, "转出仓库和转入仓库不能为空或相同");
    }
}

TEST_P(Ledger, StockCountAppliesCountedMinusBook)
{
    // Ten for 25 puts the cost at 2.50.
    postNew(bt::PurchaseReceipt, {in("A", 10, 25)});
    // Counted 8 against a book figure of 10 at 2.50. The difference of -2 leaves as an issue of
    // 5.00, so 8 units worth 20 remain.
    BillLine l = out("A", 0);
    l.quantity = 8; // counted
    l.price = 10;   // book
    l.aprice = 2.5;
    const QString pd = postNew(bt::StockCount, {l});
    EXPECT_DOUBLE_EQ(qty("A", "01"), 8);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 20);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT OUTAMOUNT FROM DETAILBILLFLOW WHERE BILLID = ?", {pd}).toDouble(), 5);
    // The typed counted quantity is kept, never derived from the unit.
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd, pd + "-0001", "QUANTITY").toDouble(), 8);

    // A line whose cost was left empty takes the cost posting found, and its difference's amount at it.
    BillLine noCost = l;
    // Counted 5 against a book figure of 8, with no cost typed. Posting takes the current 2.50 (20
    // / 8) and sets the amount to (5 − 8) × 2.50 = -7.50.
    noCost.quantity = 5;
    noCost.price = 8;
    noCost.aprice.reset();
    const QString pd2 = postNew(bt::StockCount, {noCost});
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd2, pd2 + "-0001", "APRICE").toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd2, pd2 + "-0001", "AMT").toDouble(), -7.5);
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd, pd + "-0001", "AMT").toDouble(), 0) << "a typed cost leaves the amount as typed";
}

TEST_P(Ledger, BatchGoodsDrawOnTheirBatch)
{
    // Ten of B in batch B1 for 30, a cost of 3.00 each.
    BillLine b1 = in("B", 10, 30);
    b1.batch = "B1";
    const QString rk = postNew(bt::PurchaseReceipt, {b1});
    // The batch row to draw on: the earliest valid date for B in 01. A test needs it to exist
    // before going on.
    const QString flow = db().scalar("SELECT ID FROM VIEWGoodsBATCHCODE WHERE STOREID = '01' AND GOODSID = 'B' ORDER BY VALIDDATE").toString();
    ASSERT_FALSE(flow.isEmpty());

    BillLine d4 = out("B", 4);
    // A delivery refers to its batch through reFlow. Drawing 4 leaves 6 valid in the batch, at the
    // batch's cost of 3.00.
    d4.reFlow = flow;
    const QString xk = postNew(bt::SalesDelivery, {d4});
    EXPECT_DOUBLE_EQ(db().scalar("Select VALIDQTY AS QTY from  VIEWGoodsBATCHCODE  where ID = ?", {flow}).toDouble(), 6);
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, xk, xk + "-0001", "APRICE").toDouble(), 3);

    BillLine d7 = out("B", 7);
    d7.reFlow = flow;
    // Seven more exceed the 6 left in the batch, so the posting is refused.
    const PostAnswer tooMuch = post(bill(bt::SalesDelivery, {d7}), bt::SalesDelivery);
    EXPECT_EQ(tooMuch.code, 0);
    EXPECT_EQ(tooMuch.text, "货品:药品引用的批次数量不够出库");

    // A receipt of B without a batch number is refused, since B is kept by batch.
    BillLine noBatch = in("B", 1, 3);
    EXPECT_EQ(post(bill(bt::PurchaseReceipt, {noBatch}), bt::PurchaseReceipt).text, "货品:药品的批号不能为空");

    // The receipt cannot be unposted while a delivery draws on its batch. Once the delivery is
    // unposted, the batch is back to 10 and the receipt unposts.
    const PostAnswer drawn = unpost(rk, bt::PurchaseReceipt);
    EXPECT_EQ(drawn.code, 0);
    EXPECT_EQ(drawn.text, "批次已经被引用，不能取消记帐");
    EXPECT_EQ(unpost(xk, bt::SalesDelivery).code, 2);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT VALIDQTY FROM VIEWGoodsBATCHCODE WHERE ID = ?", {flow}).toDouble(), 10);
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).code, 2);
}

TEST_P(Ledger, ReceiptExecutesItsOrderLine)
{
    // An order for 10 on item PO-1. Setting WCQTY to 4 marks 4 as already executed.
    BillLine ordered = in("A", 10, 50);
    ordered.itemNo = "PO-1";
    const QString po = postNew(bt::PurchaseOrder, {ordered});
    db().exec("UPDATE STORECGDDD SET WCQTY = 4 WHERE ITEMNO = 'PO-1'");
    const QString code = masterValue(bt::PurchaseOrder, po, "CODE").toString();

    // The receipt points at the order by its code and item number. Its 6 bring the executed
    // quantity to 4 + 6 = 10, the full order, and the order's status turns to 1.
    BillLine taken = in("A", 6, 30);
    taken.reCode = code;
    taken.reItem = "PO-1";
    const QString rk = postNew(bt::PurchaseReceipt, {taken});
    EXPECT_DOUBLE_EQ(db().scalar("SELECT WCQTY FROM STORECGDDD WHERE ITEMNO = 'PO-1'").toDouble(), 10);
    EXPECT_EQ(masterValue(bt::PurchaseOrder, po, "STATUS").toInt(), 1);

    // An order that receipts have executed cannot be unposted.
    const PostAnswer executed = unpost(po, bt::PurchaseOrder);
    EXPECT_EQ(executed.code, 0);
    EXPECT_EQ(executed.text, "订单已经执行，不能取消记帐");

    // Unposting the receipt gives back its 6 (10 → 4) and reopens the order.
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).code, 2);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT WCQTY FROM STORECGDDD WHERE ITEMNO = 'PO-1'").toDouble(), 4);
    EXPECT_EQ(masterValue(bt::PurchaseOrder, po, "STATUS").toInt(), 0);

    // A stopped order executes nothing.
    db().exec("UPDATE STORECGDDM SET SFLAG = 1 WHERE BILLID = ?", {po});
    const PostAnswer stopped = post(rk, bt::PurchaseReceipt);
    EXPECT_EQ(stopped.code, 0);
    EXPECT_EQ(stopped.text, "货品:螺丝引用的订单不存在、未记帐或已中止");
}

TEST_P(Ledger, PartyFlowsAndSettledBills)
{
    BillLine l = in("A", 10, 50);
    // A tax-inclusive total above the 50 amount: the bill total and the vendor's flow follow the
    // taxAmt, not amt.
    l.taxAmt = 58.5;
    const QString rk = postNew(bt::PurchaseReceipt, {l}, {{"VENDORID", "V1"}});
    EXPECT_DOUBLE_EQ(masterValue(bt::PurchaseReceipt, rk, "SUMAMT").toDouble(), 58.5);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT INAMOUNT FROM VENDORBILLFLOW WHERE VENDORID = 'V1'").toDouble(), 58.5);
    // The flow's summary is the kind's name, a space and the bill's code.
    EXPECT_EQ(db().scalar("SELECT ZHAIYAO FROM VENDORBILLFLOW WHERE BILLID = ?", {rk}).toString(),
              "采购入库 " + masterValue(bt::PurchaseReceipt, rk, "CODE").toString());

    // Settled by a payment: cannot be unposted. Invoiced: neither.
    db().exec("UPDATE STORECGRKM SET DISCAMT = 20 WHERE BILLID = ?", {rk});
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).text, "单据已经结算，不能取消记帐");
    db().exec("UPDATE STORECGRKM SET DISCAMT = 0, FaPiaoAMT = 58.5 WHERE BILLID = ?", {rk});
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).text, "单据已经开具发票，不能取消记帐");

    // A cash sale is settled as it is posted and can still be unposted; a return carries a negative total.
    BillLine s = out("A", 2);
    s.taxAmt = 23.4;
    // SFLAG = 1 on a delivery makes it a cash sale: posting settles its whole total at once
    // (DISCAMT = 23.4) and writes the client flow.
    const QString xk = postNew(bt::SalesDelivery, {s}, {{"CLIENTID", "C1"}, {"SFLAG", 1}});
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 23.4);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT OUTAMOUNT FROM CLIENTBILLFLOW WHERE BILLID = ?", {xk}).toDouble(), 23.4);
    // Unposting a cash sale clears its own settlement and removes its client flow.
    EXPECT_EQ(unpost(xk, bt::SalesDelivery).code, 2);
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CLIENTBILLFLOW"), 0);

    BillLine r = in("A", 1, 5);
    r.taxAmt = 11.7;
    // A return's total and its client flow carry the tax-inclusive 11.7 with a minus sign.
    const QString xt = postNew(bt::SalesReturn, {r}, {{"CLIENTID", "C1"}});
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesReturn, xt, "SUMAMT").toDouble(), -11.7);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT INAMOUNT FROM CLIENTBILLFLOW WHERE BILLID = ?", {xt}).toDouble(), -11.7);
}

TEST_P(Ledger, PeriodAndAccountSetState)
{
    // A bill left unposted in an earlier month (saving into it is refused once the month is past).
    setPeriod("201412");
    // Saved while 201412 is the current period, then left behind when the period moves on.
    const QString old = bill(bt::PurchaseReceipt, {in("A", 1, 5)}, {{"YYYYMM", "201412"}});
    setPeriod("201501");
    const PostAnswer p = post(old, bt::PurchaseReceipt);
    EXPECT_EQ(p.code, 0);
    EXPECT_EQ(p.text, "不是本会计期间的单据，不能记帐");

    // Posted in 201501, then the period moved on: unposting answers 1.
    const QString rk = postNew(bt::PurchaseReceipt, {in("A", 1, 5)});
    setPeriod("201502");
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).code, 1);
    setPeriod("201501");

    // An opening-stock bill can be posted only while the account set is not yet enabled (STATUS
    // 0). Once enabled, it can be neither posted nor unposted.
    const QString cs = bill(bt::OpeningStock, {in("A", 5, 25)});
    const PostAnswer enabled = post(cs, bt::OpeningStock);
    EXPECT_EQ(enabled.code, 0);
    EXPECT_EQ(enabled.text, "帐套已经启用，不能记帐库存初始化单据");

    setOption("STATUS", 0);
    EXPECT_EQ(post(cs, bt::OpeningStock).code, 2);
    // A posted opening-stock bill reads BILLTYPE -1.
    EXPECT_EQ(masterValue(bt::OpeningStock, cs, "BILLTYPE").toInt(), -1);
    // While STATUS is 0, an ordinary delivery is refused instead.
    EXPECT_EQ(post(bill(bt::SalesDelivery, {out("A", 1)}), bt::SalesDelivery).text, "帐套未启用，不能记帐");
    setOption("STATUS", 1);
    EXPECT_EQ(unpost(cs, bt::OpeningStock).text, "帐套已经启用，不能取消记帐");

    EXPECT_EQ(post("NOSUCH", bt::PurchaseReceipt).text, "单据不存在");
    // Calling the procedure directly with an unknown table: output 3 carries the answer code and
    // output 2 its text.
    const ProcResult unknown = db().call("STORE_Tally", {"X", "NOSUCHTABLE"});
    EXPECT_EQ(unknown.output(3).toInt(), 0);
    EXPECT_EQ(unknown.output(2).toString(), "未知的单据类型");
}

TEST_P(Ledger, InvalidLinesAreRefusedWithTheGoodsName)
{
    // Each bad line goes second, after a valid line, so a single bad line must refuse the whole
    // bill. The message names the goods by its name, or by its id when the goods does not exist.
    BillLine noUnit = in("A", 1, 5);
    noUnit.unit = "B1";
    BillLine noStore = in("A", 1, 5, "");
    BillLine unknown = in("ZZ", 1, 5);
    BillLine negative = in("A", -1, -5);
    const struct {
        BillLine line;
        const char* text;
    } cases[] = {
        {noUnit, "货品:螺丝的单位不正确"},
        {noStore, "货品:螺丝的仓库不能为空"},
        {unknown, "货品:ZZ不存在"},
        {negative, "货品:螺丝的数量不能为负数"},
    };
    for (const auto& c : cases) {
        const PostAnswer a = post(bill(bt::PurchaseReceipt, {in("A", 1, 5), c.line}), bt::PurchaseReceipt);
        EXPECT_EQ(a.code, 0);
        EXPECT_EQ(a.text, QString::fromUtf8(c.text));
    }
    // A bill with no lines is refused, and none of the attempts above left a flow row.
    EXPECT_EQ(post(bill(bt::PurchaseReceipt, {}), bt::PurchaseReceipt).text, "单据明细不能为空");
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 0);
}

TEST_P(Ledger, FiguresTheBooksCannotHoldAreRefusedAtPosting)
{
    // Lines written past the client (another program, an edited database): the posting is the last guard.
    const double inf = std::numeric_limits<double>::infinity();
    // SQLite cannot store NaN, so on SQLite the NaN cases below use 1e20, which is refused for its
    // size instead.
    const bool pg = db().engine() == Engine::Postgres;
    // Stock to deliver from, so a delivery fails only on the figure written into it.
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    const struct {
        const char* column;
        double value;
        const char* text;
    } cases[] = {
        {"UNITQTY", 1e308, "第2行“数量”列的“1e+308”超出允许的范围（绝对值不能超过90000000000000）"},
        {"UNITQTY", -inf, "第2行“数量”列的“-inf”不是有效的数字"},
        {"AMT", inf, "第2行“金额”列的“inf”不是有效的数字"},
        {"TAXAMT", 9.5e13, "第2行“价税合计”列的“9.5e+13”超出允许的范围（绝对值不能超过90000000000000）"},
        {"PRICE", -1e308, "第2行“单价”列的“-1e+308”超出允许的范围（绝对值不能超过90000000000000）"},
        // SQLite keeps no NaN (it stores NULL), so only the server engine can hold one.
        {"UNITQTY", pg ? std::nan("") : 1e20, pg ? "第2行“数量”列的“nan”不是有效的数字"
                                                : "第2行“数量”列的“1e+20”超出允许的范围（绝对值不能超过90000000000000）"},
        {"AMT", pg ? std::nan("") : 1e20, pg ? "第2行“金额”列的“nan”不是有效的数字"
                                            : "第2行“金额”列的“1e+20”超出允许的范围（绝对值不能超过90000000000000）"},
    };
    for (int kind : {bt::PurchaseReceipt, bt::SalesDelivery}) {
        for (const auto& c : cases) {
            // A two-line bill whose second line is then overwritten in its detail table. Writing
            // straight to the table skips whatever checks saving does, so only posting can catch
            // the figure.
            const QString id = bill(kind, {kind == bt::PurchaseReceipt ? in("A", 1, 5) : out("A", 1), in("A", 2, 10)});
            const BillKind* k = billKindByType(kind);
            db().exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE BILLID = ? AND ITEMNO = ?").arg(k->detailTable(), c.column),
                      {c.value, id, id + "-0002"});
            const PostAnswer a = post(id, kind);
            EXPECT_EQ(a.code, 0) << c.column;
            // Every refusal ends with the suffix that says the bill cannot be posted, for receipts
            // and deliveries alike.
            EXPECT_EQ(a.text.toStdString(), (QString::fromUtf8(c.text) + "，不能记帐").toStdString()) << c.column;
        }
    }
    // Only the first receipt's flow row exists, and its 10 for 50 are untouched.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 1);
    EXPECT_DOUBLE_EQ(qty("A", "01"), 10);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 50);

    // A settlement whose amount is no figure settles nothing.
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, BEGINAMOUNT, SURAMT) VALUES ('C1', 'C1', '客户一', 300, 0)");
    const BillKind* sk = billKindByType(bt::SalesReceipt);
    // A bad amount is tried first on the settlement line, then, with the line set back to 50, on
    // the master total. Each is refused with a message naming its own field.
    for (const double bad : {1e308, inf, pg ? std::nan("") : -1e15}) {
        const QString id = QStringLiteral("S%1").arg(++m_seq);
        insertRow(sk->masterTable(), {{"BILLID", id}, {"CODE", id}, {"BILLDATE", QDate(2015, 1, 12)}, {"YYYYMM", "201501"},
                                      {"BILLTYPE", bt::SalesReceipt}, {"VENDOR_CLIENT_ID", "C1"}, {"AMT", 50.0}});
        insertRow(sk->detailTable(), {{"BILLID", id}, {"ITEMNO", id + "-1"}, {"REBILLTYPE", -3}, {"AMT", bad}});
        const PostAnswer a = post(id, bt::SalesReceipt);
        EXPECT_EQ(a.code, 0) << bad;
        EXPECT_TRUE(a.text.startsWith("第1行“本次收款金额”列的“")) << a.text.toStdString();
        db().exec(QStringLiteral("UPDATE %1 SET AMT = ? WHERE BILLID = ?").arg(sk->masterTable()), {bad, id});
        db().exec(QStringLiteral("UPDATE %1 SET AMT = 50 WHERE BILLID = ?").arg(sk->detailTable()), {id});
        EXPECT_TRUE(post(id, bt::SalesReceipt).text.startsWith("“收款金额”的“")) << bad;
    }
    // No attempt moved the client's balance or wrote a client flow.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT SURAMT FROM CLIENT WHERE CLIENTID = 'C1'").toDouble(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CLIENTBILLFLOW"), 0);
}

TEST_P(Ledger, HundredLineBillIsAllOrNothing)
{
    QList<BillLine> lines;
    // Alternates goods A and C with quantities 1 to 7 and amounts 10 to 109, so both goods and
    // many balance rows are touched.
    for (int i = 0; i < 100; ++i)
        lines << in(i % 2 ? "A" : "C", 1 + i % 7, 10 + i);
    const QString rk = bill(bt::PurchaseReceipt, lines);
    const QString last = rk + "-0100";
    // Makes writing the flow of the last line fail, after 99 lines have already been written
    // within the same posting.
    injectFlowFailure(last);
    const PostAnswer failed = post(rk, bt::PurchaseReceipt);
    EXPECT_EQ(failed.code, 0);
    // The failure comes back as a short text with the failure prefix, at most 60 characters. Every
    // flow, balance, line link and the posted flag are rolled back.
    EXPECT_TRUE(failed.text.startsWith("记帐失败：")) << failed.text.toStdString();
    EXPECT_LE(failed.text.size(), 60);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STOCKBALANCE"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STORECGRKD WHERE DETAILBILLFLOWID IS NOT NULL"), 0);
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, rk, "FLAGPOST").toInt(), 0);

    // Dropping a trigger on Postgres needs its table named; on SQLite it does not.
    db().exec("DROP TRIGGER KX_INJECT" + QString(db().engine() == Engine::Postgres ? " ON DETAILBILLFLOW" : ""));
    EXPECT_EQ(post(rk, bt::PurchaseReceipt).code, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 100);

    // Unposting fails whole too: the posting log row cannot go, so nothing else goes.
    if (db().engine() == Engine::Sqlite)
        db().exec("CREATE TRIGGER KX_INJECT2 BEFORE DELETE ON POSTLOG BEGIN SELECT RAISE(ABORT, 'injected'); END");
    else
        db().exec("CREATE TRIGGER KX_INJECT2 BEFORE DELETE ON POSTLOG FOR EACH ROW EXECUTE FUNCTION kx_inject()");
    // The abort on deleting the log row fails the whole unposting: all 100 flows stay, the bill
    // stays posted, and stock still equals the received base quantities.
    EXPECT_EQ(unpost(rk, bt::PurchaseReceipt).code, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 100);
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, rk, "FLAGPOST").toInt(), 1);
    EXPECT_DOUBLE_EQ(qty("C", "01") + qty("A", "01"), db().scalar("SELECT SUM(QUANTITY) FROM STORECGRKD").toDouble());
}

TEST_P(Ledger, StockOnHandAcrossWarehouses)
{
    // Four of C into 01 and six into 02.
    postNew(bt::PurchaseReceipt, {in("C", 4, 8), in("C", 6, 12, "02")});
    EXPECT_DOUBLE_EQ(qty("C", "02"), 6);
    // An empty warehouse asks for the total over all warehouses, 4 + 6. An unknown warehouse gives
    // 0.
    EXPECT_DOUBLE_EQ(qty("C", ""), 10);
    EXPECT_DOUBLE_EQ(qty("C", "99"), 0);
    // GOODSINIT lists the warehouses that hold the goods.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT DISTINCT STOREID, GOODSID FROM GOODSINIT) X"), 2);
}

TEST_P(Ledger, SettlementBillsSettleAndInvoiceTheBillsTheyName)
{
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    BillLine s = out("A", 2);
    s.taxAmt = 117;
    // Delivery of 2 with a tax-inclusive total of 117. The client is inserted after it, with an
    // opening receivable of 300 and a balance of 200.
    const QString xk = postNew(bt::SalesDelivery, {s}, {{"CLIENTID", "C1"}, {"YaoPiaoFlag", 1}});
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, BEGINAMOUNT, SURAMT) VALUES ('C1', 'C1', '客户一', 300, 200)");

    using Item = std::tuple<QString, int, double>; // settled bill, its type, amount
    // Writes a settlement master and its detail lines directly. The master AMT is the sum of the
    // line amounts, and an invoice also gets a date and an invoice code.
    const auto settlement = [&](int type, const std::vector<Item>& lines) {
        const BillKind* k = billKindByType(type);
        const QString id = QStringLiteral("S%1").arg(++m_seq);
        double total = 0;
        for (const auto& item : lines)
            total += std::get<2>(item);
        QVariantMap m{{"BILLID", id}, {"CODE", id}, {"BILLDATE", QDate(2015, 1, 12)}, {"YYYYMM", "201501"},
                      {"BILLTYPE", type}, {"VENDOR_CLIENT_ID", "C1"}, {"AMT", total}};
        if (type == bt::SalesInvoice) {
            m.insert("INVOICEDATE", QDate(2015, 1, 12));
            m.insert("INVOICECODE", "No.1");
        }
        insertRow(k->masterTable(), m);
        int n = 0;
        for (const auto& [bill, billType, amt] : lines)
            insertRow(k->detailTable(), {{"BILLID", id}, {"ITEMNO", QString::number(++n)}, {"REBILLID", bill},
                                         {"REBILLTYPE", billType}, {"AMT", amt}});
        return id;
    };
    // A receipt settles 100 of the delivery and 50 of the client's opening receivable.
    const QString sk = settlement(bt::SalesReceipt, {Item{xk, 2, 100.0}, Item{QString(), -3, 50.0}});
    EXPECT_EQ(post(sk, bt::SalesReceipt).code, 2);
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 100);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT SURAMT FROM CLIENT WHERE CLIENTID = 'C1'").toDouble(), 250);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT OUTAMOUNT FROM CLIENTBILLFLOW WHERE BILLID = ?", {sk}).toDouble(), 150);
    EXPECT_EQ(db().scalar("SELECT ZHAIYAO FROM CLIENTBILLFLOW WHERE BILLID = ?", {sk}).toString(), "收款单 " + sk);
    EXPECT_EQ(unpost(xk, bt::SalesDelivery).text, "单据已经结算，不能取消记帐");

    // Invoicing 117 of the delivery sets its FaPiaoAMT.
    const QString xf = settlement(bt::SalesInvoice, {Item{xk, 2, 117.0}});
    EXPECT_EQ(post(xf, bt::SalesInvoice).code, 2);
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "FaPiaoAMT").toDouble(), 117);

    // A line naming a bill that is not there refuses the whole receipt.
    const QString bad = settlement(bt::SalesReceipt, {Item{xk, 2, 1.0}, Item{"NOSUCH", 2, 1.0}});
    EXPECT_EQ(post(bad, bt::SalesReceipt).text, "结算的单据不存在或未记帐");
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 100);

    // Unposting the invoice and then the receipt restores DISCAMT, FaPiaoAMT, SURAMT and the
    // client flow. Only then can the delivery itself be unposted.
    EXPECT_EQ(unpost(xf, bt::SalesInvoice).code, 2);
    EXPECT_EQ(unpost(sk, bt::SalesReceipt).code, 2);
    EXPECT_EQ(unpost(sk, bt::SalesReceipt).code, 1);
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 0);
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "FaPiaoAMT").toDouble(), 0);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT SURAMT FROM CLIENT WHERE CLIENTID = 'C1'").toDouble(), 200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CLIENTBILLFLOW WHERE BILLID = ?", {sk}), 0);
    EXPECT_EQ(unpost(xk, bt::SalesDelivery).code, 2);
}

// Receipts and invoice registrations made and posted as the settlement windows make them. What a bill has
// been settled and invoiced is kept to the cent: 0.10 and 0.20 make 0.30, not the 0.30000000000000004
// the two doubles add up to, so the delivery reads as settled exactly.
TEST_P(Ledger, SettledAndInvoicedAmountsAreKeptToTheCent)
{
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('C1', 'C1', '客户一')");
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    BillLine s = out("A", 1);
    s.taxAmt = 0.30;
    const QString xk = postNew(bt::SalesDelivery, {s}, {{"CLIENTID", "C1"}, {"YaoPiaoFlag", 1}});
    // The bill total is compared exactly, at 0.30.
    ASSERT_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 0.30);
    // Confirms that 0.10 + 0.20 in doubles is not 0.30, so the exact check below can only pass if
    // the sum is kept in cents.
    ASSERT_NE(0.10 + 0.20, 0.30);
    for (const int type : {bt::SalesReceipt, bt::SalesInvoice}) {
        SCOPED_TRACE(type);
        for (const double part : {0.10, 0.20}) {
            // Saved the way the settlement windows save it. Invoice code and date are set on every
            // draft, but checked only by invoice registrations.
            server::SettlementDraft d;
            d.billType = type;
            d.partyId = "C1";
            d.amount = part;
            d.allocations = {{xk, part}};
            d.billDate = QDate(2015, 1, 12);
            d.invoiceCode = "No.1";
            d.invoiceDate = QDate(2015, 1, 12);
            const server::SettlementResult r = server::saveSettlement(db(), d);
            ASSERT_EQ(r.tally.code, 2) << r.tally.text.toStdString();
        }
        const double done = masterValue(bt::SalesDelivery, xk, type == bt::SalesReceipt ? "DISCAMT" : "FaPiaoAMT").toDouble();
        // Two parts of 0.10 and 0.20 must read as exactly 0.30, after receipts on DISCAMT and
        // after invoices on FaPiaoAMT, so the delivery drops out of the open items.
        EXPECT_EQ(done, 0.30) << QString::number(done, 'g', 17).toStdString();
        EXPECT_TRUE(server::openItems(db(), type, "C1").isEmpty());
    }
}

// A receipt settles no more of a bill than is left open: with 60 of a delivery of 100 settled, a second
// receipt of 60 is refused, whether it is saved now or was saved before the first was posted; 40 settles it.
TEST_P(Ledger, ASecondReceiptSettlesNoMoreThanIsLeftOpen)
{
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('C1', 'C1', '客户一')");
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    BillLine s = out("A", 2);
    s.taxAmt = 100;
    const QString xk = postNew(bt::SalesDelivery, {s}, {{"CLIENTID", "C1"}});
    const QString code = masterValue(bt::SalesDelivery, xk, "CODE").toString();
    // Saves a receipt settling amount of the delivery, posting it when post is true. It answers 2
    // even when saving without posting.
    const auto receipt = [&](double amount, bool post) {
        server::SettlementDraft d;
        d.partyId = "C1";
        d.amount = amount;
        d.allocations = {{xk, amount}};
        d.billDate = QDate(2015, 1, 12);
        return server::saveSettlement(db(), d, post);
    };
    // Saved but not posted: 60, while nothing is settled yet.
    const server::SettlementResult early = receipt(60, false);
    ASSERT_EQ(early.tally.code, 2) << early.tally.text.toStdString();
    ASSERT_EQ(receipt(60, true).tally.code, 2);
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 60);

    const QString refusal = "单据" + code + "的本次结算金额超过未结金额";
    // The early receipt was saved when 100 was open, but posting it now would make 120 settled
    // against 100. It is refused by the delivery's code.
    const PostAnswer late = post(early.billId, bt::SalesReceipt);
    EXPECT_EQ(late.code, 0);
    EXPECT_EQ(late.text, refusal);
    // A new receipt of 60 is refused as it is saved and posted, and no bill is kept (empty
    // billId). The early one stays unposted, with no flow.
    const server::SettlementResult now = receipt(60, true);
    EXPECT_EQ(now.tally.code, 0);
    EXPECT_EQ(now.tally.text, refusal);
    EXPECT_TRUE(now.billId.isEmpty());
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 60);
    EXPECT_EQ(masterValue(bt::SalesReceipt, early.billId, "FLAGPOST").toInt(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CLIENTBILLFLOW WHERE BILLID = ?", {early.billId}), 0);

    // The 40 still open settles the delivery fully.
    ASSERT_EQ(receipt(40, true).tally.code, 2);
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 100);
}

TEST_P(Ledger, SummariesGarbledByEarlierBuildsAreMendedOnceAndNothingElseIsTouched)
{
    // Reads a name's UTF-8 bytes as Latin-1, which gives the garbled form a summary was written
    // in.
    const auto garbled = [](const char* name) { return QString::fromLatin1(QByteArray(name)) + " "; };
    const auto flow = [&](const char* table, const QString& id, const QString& summary) {
        db().exec(QStringLiteral("INSERT INTO %1 (ID, BILLID, ZHAIYAO) VALUES (?, ?, ?)").arg(table), {id, id, summary});
    };
    flow("VENDORBILLFLOW", "1", garbled("采购入库") + "RK-1");
    flow("VENDORBILLFLOW", "2", garbled("转仓单(移库)") + "DB-1");
    flow("CLIENTBILLFLOW", "3", garbled("收款单") + "SK-1");
    flow("CLIENTBILLFLOW", "4", "销售出库 XK-1");
    flow("CLIENTBILLFLOW", "5", "ébauche é");
    flow("CLIENTBILLFLOW", "6", garbled("销售出库"));  // a kind's name with no number
    // Rows 1, 2, 3 and 6 are garbled and mended, so the count is 4. Row 4 is already right, and
    // row 5 is genuine accented Latin text that must not be taken for garbling.
    EXPECT_EQ(server::repairPartyFlowSummaries(db()), 4);
    const auto summary = [&](const char* table, const char* id) {
        return db().scalar(QStringLiteral("SELECT ZHAIYAO FROM %1 WHERE ID = ?").arg(table), {id}).toString();
    };
    EXPECT_EQ(summary("VENDORBILLFLOW", "1"), "采购入库 RK-1");
    EXPECT_EQ(summary("VENDORBILLFLOW", "2"), "转仓单(移库) DB-1");
    EXPECT_EQ(summary("CLIENTBILLFLOW", "3"), "收款单 SK-1");
    EXPECT_EQ(summary("CLIENTBILLFLOW", "4"), "销售出库 XK-1");
    EXPECT_EQ(summary("CLIENTBILLFLOW", "5"), "ébauche é");
    // A garbled kind name with no code after it is mended too, keeping its trailing space.
    EXPECT_EQ(summary("CLIENTBILLFLOW", "6"), "销售出库 ");
    // A second run finds nothing left, answers 0 and leaves the mended rows as they are.
    EXPECT_EQ(server::repairPartyFlowSummaries(db()), 0);
    EXPECT_EQ(summary("VENDORBILLFLOW", "1"), "采购入库 RK-1");
}

TEST_P(Ledger, ASetMadeWithoutTheOpenItemIndexesGetsThemOnce)
{
    const QStringList names = {"IX_STOREXSCKM_OPEN",       "IX_STORECGRKM_OPEN",   "IX_STOREXSCKM_UNINVOICED",
                               "IX_STORECGRKM_UNINVOICED", "IX_STOREXSFPD_REBILL", "IX_STORECGFPD_REBILL"};
    // Postgres lists indexes in pg_indexes under lower-cased names, while SQLite keeps them in
    // sqlite_master as created.
    const bool pg = db().engine() == Engine::Postgres;
    const auto present = [&] {
        int n = 0;
        for (const QString& name : names)
            n += count(pg ? "SELECT COUNT(*) FROM pg_indexes WHERE indexname = ?"
                          : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?",
                       {pg ? name.toLower() : name});
        return n;
    };
    // A fresh set starts with all six indexes. Dropping them mimics a set made without them.
    ASSERT_EQ(present(), names.size());
    for (const QString& name : names)
        db().exec("DROP INDEX " + name);
    ASSERT_EQ(present(), 0);
    server::ensureOpenItemIndexes(db());
    EXPECT_EQ(present(), names.size());
    // Calling again must leave exactly the six, without failing on those already there.
    server::ensureOpenItemIndexes(db());
    EXPECT_EQ(present(), names.size());
}

// The tests branch on db().engine() for SQLite and Postgres, so the suite is expected to run
// against both.
INSTANTIATE_ENGINES(Ledger);
