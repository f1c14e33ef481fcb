// Stock value at and across zero: posting sequences with negative stock allowed, checked after every step
// (quantity, value and current cost of the costing scope, and what the step's bill booked), then taken
// back bill by bill in reverse, each step restoring the one before.
#include "ledgerfixture.h"

#include <cmath>

using namespace kx;
using namespace kx::test;
namespace bt = kx::billtype;

namespace {

enum Op { Receipt, Issue, SalesBack, VendorBack, Count, Move };

struct Step {
    Op op;
    QString store;
    double qty;
    double amount; // receipts and vendor returns: the line's amount; counts: the typed cost per unit
    double expQty, expValue, expCost, expBooked; // of the scope the step moved (the receiving warehouse of a move)
};

struct Sequence {
    const char* name;
    bool perStore;
    QList<Step> steps;
};

// Goods A, negative stock allowed. Prices per unit are in the comments.
const Sequence kSequences[] = {
    {"receipt back to exactly zero leaves no value", true,
     {{Receipt, "01", 10, 50, 10, 50, 5, 50},        // 5
      {Issue, "01", 15, 0, -5, -25, 5, -75},          // at 5
      {Receipt, "01", 5, 30, 0, 0, 5, 25},            // 6, but only what the negative stock went out at stays
      {Receipt, "01", 10, 400, 10, 400, 40, 400}}},   // 40, nothing left over from before
    {"receipt across zero values the stock above zero at its price", true,
     {{Receipt, "01", 10, 50, 10, 50, 5, 50},
      {Issue, "01", 13, 0, -3, -15, 5, -65},
      {Receipt, "01", 4, 28, 1, 7, 7, 22},            // 7: one unit at 7, the negative part settled at 5
      {Issue, "01", 1, 0, 0, 0, 7, -7},
      {Issue, "01", 2, 0, -2, -14, 7, -14},
      {Receipt, "01", 2, 4, 0, 0, 7, 14}}},           // 2 each, settling stock that went out at 7
    {"sales return back to zero leaves no value", true,
     {{Receipt, "01", 10, 50, 10, 50, 5, 50},
      {Issue, "01", 12, 0, -2, -10, 5, -60},
      {Receipt, "01", 1, 8, -1, -2, 5, 8},            // still below zero: booked as it came
      {SalesBack, "01", 1, 0, 0, 0, 5, 2}}},          // comes back at 5, books what is left
    {"vendor return and count never leave positive stock negative", true,
     {{Receipt, "01", 10, 50, 10, 50, 5, 50},
      {VendorBack, "01", 9, 90, 1, 0, 0, -50},        // goes back at 10 a unit: takes all the value there is
      {Receipt, "01", 9, 45, 10, 45, 4.5, 45},
      {Count, "01", -6, 9, 4, 0, 0, -45}}},           // counted 6 short at 9 a unit
    {"move across zero values the stock above zero at its cost", true,
     {{Receipt, "01", 10, 50, 10, 50, 5, 50},
      {Issue, "02", 3, 0, -3, -15, 5, -15},           // an empty warehouse issues at the goods' cost
      {Receipt, "01", 10, 150, 20, 200, 10, 150},
      {Move, "02", 5, 0, 2, 20, 10, 35}}},            // from 01 at 10: two units at 10 stay in 02
    {"over all warehouses: zero and across zero on the goods' balance", false,
     {{Receipt, "01", 10, 50, 10, 50, 5, 50},
      {Issue, "02", 12, 0, -2, -10, 5, -60},
      {Receipt, "01", 2, 14, 0, 0, 5, 10},            // 7, but the goods' balance is empty now
      {Receipt, "02", 10, 70, 10, 70, 7, 70},
      {Issue, "01", 13, 0, -3, -21, 7, -91},
      {Receipt, "02", 4, 32, 1, 8, 8, 29},            // 8: one unit above zero at 8
      {Move, "02", 1, 0, 1, 8, 8, 0},                 // 01 to 02 leaves the goods' balance as it is
      {Issue, "02", 1, 0, 0, 0, 8, -8}}},
};

} // namespace

class LedgerSettle : public LedgerTest {
protected:
    struct State {
        double qty, value, cost;
    };

    State state(const QString& store, bool perStore)
    {
        const QString scopeStore = perStore ? store : QString();
        const double value = perStore
            ? db().scalar("SELECT COALESCE(SUM(AMOUNT), 0) FROM STOCKBALANCE WHERE GOODSID = 'A' AND STOREID = ?", {store}).toDouble()
            : db().scalar("SELECT COALESCE(SUM(AMOUNT), 0) FROM STOCKBALANCE WHERE GOODSID = 'A'").toDouble();
        return {qty("A", scopeStore), value, db().call("GET_EPRICE ", {"A", store}).output(2).toDouble()};
    }

    // Posts a step's bill; returns its id and type.
    std::pair<QString, int> run(const Step& s)
    {
        BillLine l = line("A", s.qty);
        l.store = s.store;
        QVariantMap master;
        int type = bt::PurchaseReceipt;
        switch (s.op) {
        case Receipt:
            l.amt = l.taxAmt = s.amount;
            break;
        case Issue:
            type = bt::SalesDelivery;
            break;
        case SalesBack:
            type = bt::SalesReturn;
            break;
        case VendorBack:
            type = bt::PurchaseReturn;
            l.amt = l.taxAmt = s.amount;
            break;
        case Count: {
            type = bt::StockCount;
            const double book = qty("A", s.store);
            l.qty = 0;
            l.price = book;
            l.quantity = book + s.qty;
            l.aprice = s.amount;
            break;
        }
        case Move:
            type = bt::Transfer;
            master = {{"CLIENTID", s.store == "01" ? "02" : "01"}, {"VENDORID", s.store}};
            break;
        }
        return {postNew(type, {l}, master), type};
    }
};

TEST_P(LedgerSettle, ValueAtAndAcrossZeroStockStepByStep)
{
    for (const Sequence& seq : kSequences) {
        SCOPED_TRACE(seq.name);
        db().exec("DELETE FROM DETAILBILLFLOW");
        db().exec("DELETE FROM STOCKBALANCE");
        db().exec("DELETE FROM GOODSINIT");
        db().exec("UPDATE GOODS SET APRICE = 0");
        setOption("NEGCLOSEOFF", 1);
        setOption("STOREHSFS", seq.perStore ? 1 : 0);
        QList<std::pair<QString, int>> bills;
        for (int i = 0; i < seq.steps.size(); ++i) {
            const Step& s = seq.steps[i];
            SCOPED_TRACE(QStringLiteral("step %1").arg(i + 1).toStdString());
            bills << run(s);
            const State st = state(s.store, seq.perStore);
            EXPECT_NEAR(st.qty, s.expQty, 1e-9);
            EXPECT_NEAR(st.value, s.expValue, 1e-9);
            EXPECT_NEAR(st.cost, s.expCost, 1e-9);
            const double booked = db().scalar(seq.perStore ? "SELECT SUM(INAMOUNT - OUTAMOUNT) FROM DETAILBILLFLOW WHERE BILLID = ? AND STOREID = ?"
                                                           : "SELECT SUM(INAMOUNT - OUTAMOUNT) FROM DETAILBILLFLOW WHERE BILLID = ? AND STOREID <> ?",
                                              {bills.last().first, seq.perStore ? s.store : QStringLiteral("-")})
                                      .toDouble();
            EXPECT_NEAR(booked, s.expBooked, 1e-9);
            // Every balance agrees with its stock-flow rows.
            EXPECT_EQ(count("SELECT COUNT(*) FROM STOCKBALANCE B WHERE ABS(B.AMOUNT - (SELECT COALESCE(SUM(INAMOUNT - OUTAMOUNT), 0) "
                            "FROM DETAILBILLFLOW F WHERE F.GOODSID = B.GOODSID AND F.STOREID = B.STOREID)) > 0.001"),
                      0);
        }
        // Taken back last first, each bill restores the state before it.
        for (int i = int(seq.steps.size()) - 1; i >= 0; --i) {
            SCOPED_TRACE(QStringLiteral("taking back step %1").arg(i + 1).toStdString());
            const PostAnswer a = unpost(bills[i].first, bills[i].second);
            ASSERT_EQ(a.code, 2) << a.text.toStdString();
            const Step& prev = seq.steps[std::max(0, i - 1)];
            if (i == 0) {
                EXPECT_EQ(count("SELECT COUNT(*) FROM STOCKBALANCE"), 0);
                continue;
            }
            const State st = state(seq.steps[i].store, seq.perStore);
            if (prev.store == seq.steps[i].store || !seq.perStore) {
                EXPECT_NEAR(st.qty, prev.expQty, 1e-9);
                EXPECT_NEAR(st.value, prev.expValue, 1e-9);
            }
        }
    }
}

// Taking back a bill the later movements were valued on would leave value at zero stock: refused until the
// later bills are taken back.
TEST_P(LedgerSettle, TakingBackABillALaterOneSettledOnIsRefused)
{
    setOption("NEGCLOSEOFF", 1);
    BillLine r1 = line("A", 10);
    r1.amt = r1.taxAmt = 50;
    const QString first = postNew(bt::PurchaseReceipt, {r1});
    postNew(bt::SalesDelivery, {line("A", 10)});
    BillLine r2 = line("A", 10);
    r2.amt = r2.taxAmt = 100;
    const QString second = postNew(bt::PurchaseReceipt, {r2});

    const PostAnswer refused = unpost(first, bt::PurchaseReceipt);
    EXPECT_EQ(refused.code, 0);
    EXPECT_EQ(refused.text, "货品:螺丝的成本已被其后的单据结转，请先取消其后单据的记帐");
    EXPECT_DOUBLE_EQ(qty("A", "01"), 10);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 100);

    // Taken back in turn, each restores the cost the goods had before it, though they hold nothing to average.
    EXPECT_EQ(unpost(second, bt::PurchaseReceipt).code, 2);
    EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"A", "01"}).output(2).toDouble(), 5);
    EXPECT_EQ(unpost(first, bt::PurchaseReceipt).code, 2);
    EXPECT_DOUBLE_EQ(qty("A", "01"), -10);
    EXPECT_DOUBLE_EQ(amount("A", "01"), -50);
    EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"A", "01"}).output(2).toDouble(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM POSTAPRICE"), 0);
}

// Money keeps every cent of an amount a double carries exactly.
TEST_P(LedgerSettle, LargeAmountsKeepTheirCents)
{
    BillLine r = line("A", 1);
    r.amt = r.taxAmt = 12345678901.23;
    const QString id = postNew(bt::PurchaseReceipt, {r});
    BillLine big = line("A", 3);
    big.amt = big.taxAmt = 12345678901234.56;
    postNew(bt::PurchaseReceipt, {big});
    EXPECT_EQ(db().scalar("SELECT INAMOUNT FROM DETAILBILLFLOW WHERE BILLID = ?", {id}).toDouble(), 12345678901.23);
    EXPECT_EQ(amount("A", "01"), 12358024580135.79);
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, id, "SUMAMT").toDouble(), 12345678901.23);
    EXPECT_EQ(db().scalar("SELECT INAMOUNT FROM VENDORBILLFLOW WHERE BILLID = ?", {id}).toDouble(), 12345678901.23);
}

INSTANTIATE_ENGINES(LedgerSettle);
