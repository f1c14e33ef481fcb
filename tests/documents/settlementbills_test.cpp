// The settlement bills on both engines: a receipt lists the client's open items, allocates its amount
// oldest first and by hand, saves, posts (the items' open amounts and the party flow move), unposts,
// deletes; advances and set-offs; invoice registrations; and the bad input of each.
#include "billfixture.h"

#include "documents/settlementbills.h"
#include "server/settlement.h"

#include "app/formregistry.h"
#include "app/systeminfo.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <numeric>
#include <tuple>

namespace kx::test {
namespace {

// Adds cash pay type 01, the method every test selects, and gives client 00000001 an opening
// balance.
class SettlementBills : public BillFixture {
protected:
    void SetUp() override
    {
        BillFixture::SetUp();
        receive("00000003", "00000001", "02", 100);
        db().exec("INSERT INTO PAYTYPE (PAYTYPEID, CODE, PAYTYPENAME) VALUES ('01', '01', '现金')");
        // An opening receivable of 200 with 50 of it already settled, so the opening item is open
        // for 150.
        db().exec("UPDATE CLIENT SET BEGINAMOUNT = 200, SURAMT = 50 WHERE CLIENTID = '00000001'");
    }

    // A posted delivery of one line to the client, its total `amount`; returns its BILLID.
    QString deliver(double amount, const QDate& day, int yaoPiao = 0, const QString& client = "00000001")
    {
        // m_n numbers the deliveries of one test. The first is BILLID XK1 with code XK-1, the code
        // the refusals quote.
        const QString id = QStringLiteral("XK%1").arg(++m_n);
        db().exec("INSERT INTO STOREXSCKM (BILLID, CODE, BILLDATE, YYYYMM, CLIENTID, YaoPiaoFlag) VALUES (?, ?, ?, '202612', ?, ?)",
                  {id, QStringLiteral("XK-%1").arg(m_n), day, client, yaoPiao});
        // One untaxed line of quantity 1 priced at the amount, so AMT and TAXAMT both equal the
        // amount.
        db().exec("INSERT INTO STOREXSCKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, AMT, "
                  "TAXAMT, TAXJIN) VALUES (?, '1', '00000003', '00000001', '00000002', 1, ?, 100, 0, ?, ?, 0)",
                  {id, amount, amount, amount});
        // Posted at once; a failed posting prints the ledger's text from output 2.
        const ProcResult r = db().call("STORE_Tally", {id, "STOREXSCKM"});
        EXPECT_EQ(r.output(3).toInt(), 2) << r.output(2).toString().toStdString();
        return id;
    }

    // The open window as the settlement form; this holds only while a settlement bill window is
    // open.
    documents::TFormDoubleTableSFK& sfk() { return *qobject_cast<documents::TFormDoubleTableSFK*>(window.data()); }
    // DISCAMT is how much of a delivery has been settled so far.
    double discAmt(const QString& id) { return scalar("SELECT DISCAMT FROM STOREXSCKM WHERE BILLID = ?", {id}).toDouble(); }
    double surAmt() { return scalar("SELECT SURAMT FROM CLIENT WHERE CLIENTID = '00000001'").toDouble(); }
    // Reads a detail field by row and field index from the detail query.
    QVariant line(int row, const char* field) { return window->qryDetail->valueAt(row, window->qryDetail->findField(field)); }

    // A new bill of the open window for the client, with its open items loaded.
    void newFor(const QString& party)
    {
        trigger("ActionNew");
        pickNext(party);
        // Called directly, as the party dialog would call it, so the party's open items load into
        // the lines.
        sfk().wwDBComboDlgVENDOR_CLIENTCustomDlg();
    }

    int m_n = 0;
};

TEST_P(SettlementBills, AReceiptSettlesTheOldestItemsFirstAndPostsExactly)
{
    const QString a = deliver(100, QDate(2026, 12, 1));
    const QString b = deliver(80, QDate(2026, 12, 2));
    auto& w = openBill("FormXSSKBILL");
    EXPECT_EQ(w.windowTitle(), "销售收款");
    newFor("00000001");
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "SK-2026-12-0001");
    // Kind 4 is the ordinary settling receipt and the default of a new bill.
    EXPECT_EQ(w.qryMaster->value("SFKTYPE").toInt(), 4);
    // The opening balance first, then the deliveries by date.
    ASSERT_EQ(w.qryDetail->recordCount(), 3);
    EXPECT_EQ(line(0, "REBILLCODE").toString(), "期初应收款");
    EXPECT_EQ(line(0, "REBILLTYPENAME").toString(), "");
    EXPECT_DOUBLE_EQ(line(0, "REBILL_WS_AMT").toDouble(), 150);
    EXPECT_EQ(line(1, "REBILLID").toString(), a);
    EXPECT_EQ(line(1, "REBILLTYPENAME").toString(), "销售出库");

    // ButtonSelectMB allocates the receipt amount over the lines from the top. Here 200 covers the
    // opening 150, then 50 of delivery a, and nothing of b.
    w.qryMaster->setValue("AMT", 200);
    w.qryMaster->setValue("PAYTYPEID", "01");
    click("ButtonSelectMB");
    EXPECT_DOUBLE_EQ(line(0, "AMT").toDouble(), 150);
    EXPECT_DOUBLE_EQ(line(1, "AMT").toDouble(), 50);
    EXPECT_DOUBLE_EQ(line(2, "AMT").toDouble(), 0);
    EXPECT_DOUBLE_EQ(w.qryMaster->value("WFPAMT").toDouble(), 0);
    EXPECT_EQ(sfk().footerText("AMT"), "200.00");

    // By hand: 40 of the second delivery instead of 50 of the first leaves 10 unallocated.
    ASSERT_TRUE(type(1, "AMT", "10"));
    // WFPAMT is the amount left unallocated: 200 − 150 − 10 = 40.
    EXPECT_DOUBLE_EQ(w.qryMaster->value("WFPAMT").toDouble(), 40);
    ASSERT_TRUE(type(2, "AMT", "40"));
    EXPECT_DOUBLE_EQ(w.qryMaster->value("WFPAMT").toDouble(), 0);
    services.messages->clear();
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    const QString id = w.qryMaster->value("BILLID").toString();
    // All three lines are saved, one for each open item.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STOREXSSKD WHERE BILLID = ?", {id}).toInt(), 3);

    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    // Posting settles 200 in total. The client's SURAMT goes from 50 to 200, a and b record 10 and
    // 40, and the party flow receives the 200.
    EXPECT_DOUBLE_EQ(surAmt(), 200);
    EXPECT_DOUBLE_EQ(discAmt(a), 10);
    EXPECT_DOUBLE_EQ(discAmt(b), 40);
    EXPECT_DOUBLE_EQ(scalar("SELECT OUTAMOUNT FROM CLIENTBILLFLOW WHERE BILLID = ?", {id}).toDouble(), 200);
    EXPECT_EQ(w.qryMaster->value("POSTMAN").toString(), "管理员");

    // The receipt prints with the default template.
    trigger("ActionPrint");
    EXPECT_EQ(printed.value("金额大写"), "贰佰圆整");
    EXPECT_EQ(printed.value("金额合计"), "200");

    // A settled delivery cannot be unposted; the ledger says why.
    EXPECT_EQ(db().call("STORE_Tally_DEL", {a, "STOREXSCKM"}).output(2).toString(), "单据已经结算，不能取消记帐");

    // The ledger has just refused to unpost delivery a because part of it is settled. Unposting
    // the receipt itself is allowed and reverses every effect its posting had.
    services.messages->clear();
    trigger("ActionAccountCANCEL");
    EXPECT_TRUE(shown().contains("本次取消记帐成功")) << shown().toStdString();
    EXPECT_DOUBLE_EQ(surAmt(), 50);
    EXPECT_DOUBLE_EQ(discAmt(a), 0);
    EXPECT_DOUBLE_EQ(discAmt(b), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CLIENTBILLFLOW WHERE BILLID = ?", {id}).toInt(), 0);

    deleteBill("STOREXSSKM", "STOREXSSKD", id);
}

// The allocation run again for a smaller amount leaves the lines it no longer reaches at nothing, so the
// lines add up to the amount (they kept what the larger amount had given them, and the receipt could
// not be saved until each was cleared by hand).
TEST_P(SettlementBills, AllocatingASmallerAmountAgainClearsTheLinesItNoLongerReaches)
{
    deliver(100, QDate(2026, 12, 1));
    auto& w = openBill("FormXSSKBILL");
    newFor("00000001");
    ASSERT_EQ(w.qryDetail->recordCount(), 2);   // the opening balance (150) and the delivery (100)
    // Each tuple holds an amount and the expected first and second lines after allocating. 120 and
    // 30 both stop inside the opening item. 0 settles both items in full (150 and 100).
    for (const auto& [amount, first, second] : {std::tuple{200.0, 150.0, 50.0}, std::tuple{120.0, 120.0, 0.0},
                                                 std::tuple{0.0, 150.0, 100.0}, std::tuple{30.0, 30.0, 0.0}}) {
        SCOPED_TRACE(amount);
        w.qryMaster->setValue("AMT", amount);
        click("ButtonSelectMB");
        EXPECT_DOUBLE_EQ(line(0, "AMT").toDouble(), first);
        EXPECT_DOUBLE_EQ(line(1, "AMT").toDouble(), second);
        // WFPAMT stays 0 each time, which shows that lines the smaller amount no longer reaches
        // are reset rather than kept from the previous run.
        EXPECT_DOUBLE_EQ(w.qryMaster->value("WFPAMT").toDouble(), 0);
    }
    w.qryMaster->setValue("PAYTYPEID", "01");
    trigger("ActionPost");
    EXPECT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
}

TEST_P(SettlementBills, APaymentOfAmountZeroSettlesEveryItemInFull)
{
    // A vendor opening payable of 30 becomes the first line.
    db().exec("UPDATE VENDOR SET BEGINAMOUNT = 30 WHERE VENDORID = '00000001'");
    auto& w = openBill("FormCGFKBILL");
    newFor("00000001");
    // The stock receipt of the fixture (1000) and the opening payable (30).
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    EXPECT_EQ(line(0, "REBILLCODE").toString(), "期初应付款");
    w.qryMaster->setValue("PAYTYPEID", "01");
    // With the amount left at 0, allocation settles every line in full and sets the amount to 1000
    // + 30 = 1030.
    click("ButtonSelectMB");
    EXPECT_DOUBLE_EQ(w.qryMaster->value("AMT").toDouble(), 1030);
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    // After posting, nothing is left open on any receipt or on the vendor's opening balance.
    EXPECT_DOUBLE_EQ(scalar("SELECT SUM(SUMAMT - DISCAMT) FROM STORECGRKM").toDouble(), 0);
    EXPECT_DOUBLE_EQ(scalar("SELECT BEGINAMOUNT - SURAMT FROM VENDOR WHERE VENDORID = '00000001'").toDouble(), 0);
}

TEST_P(SettlementBills, BadInputIsRefusedWithItsReasonAndNothingIsWritten)
{
    const QString a = deliver(100, QDate(2026, 12, 1));
    auto& w = openBill("FormXSSKBILL");

    // A client with nothing open.
    services.messages->clear();
    // Client 00000002 has no open items, so loading refuses and the new bill is cancelled.
    newFor("00000002");
    EXPECT_EQ(shown(), "此客户没有未结的单据");
    trigger("ActionCancel");

    newFor("00000001");
    // More than an item's open amount, typed or negative.
    services.messages->clear();
    // Row 1 is delivery a, open for 100. One cent over is refused, and the message quotes the
    // delivery's code.
    EXPECT_FALSE(type(1, "AMT", "100.01"));
    EXPECT_EQ(shown(), "单据XK-1的本次结算金额超过未结金额");
    EXPECT_FALSE(type(1, "AMT", "-5"));
    EXPECT_FALSE(type(1, "AMT", "abc"));
    // None of the refused values stuck to the line.
    EXPECT_DOUBLE_EQ(line(1, "AMT").toDouble(), 0);

    struct Case {
        double amount;
        const char* payType;
        double lineAmt;
        const char* message;
    };
    // Each case breaks one rule: a negative amount, then an empty method, then an amount of 150
    // against lines of 100. The line is typed every time so that only the named rule is broken.
    const Case cases[] = {
        {-10, "01", 0, "收款金额不能为负数。"},
        {100, "", 100, "收款方式不能为空。"},
        {150, "01", 100, "收款金额和收款明细项总金额不相等。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        services.messages->clear();
        w.qryMaster->setValue("AMT", c.amount);
        w.qryMaster->setValue("PAYTYPEID", QString::fromUtf8(c.payType));
        ASSERT_TRUE(type(1, "AMT", QString::number(c.lineAmt)));
        trigger("ActionPost");
        EXPECT_EQ(shown(), QString::fromUtf8(c.message));
        EXPECT_TRUE(w.qryMaster->isEditing());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM STOREXSSKM").toInt(), 0);
    }
    // Posting with unsaved changes goes through the same rules.
    services.messages->clear();
    // Posting unsaved changes first asks to save. Yes leads into the same checks, which here
    // refuse the mismatch left over from the last case.
    services.messages->answers.enqueue(BoxAnswer::Yes);
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("收款金额和收款明细项总金额不相等。")) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STOREXSSKM").toInt(), 0);
    EXPECT_DOUBLE_EQ(discAmt(a), 0);
}

// The payment's refusals speak of paying, in the order the receipt's are given.
TEST_P(SettlementBills, APaymentIsRefusedInItsOwnWords)
{
    auto& w = openBill("FormCGFKBILL");
    trigger("ActionNew");
    ASSERT_TRUE(w.qryMaster->isEditing());
    const std::pair<const char*, const char*> cases[] = {{"", "付款方式不能为空。"}, {"01", "付款金额和付款明细项总金额不相等。"}};
    for (const auto& [payType, message] : cases) {
        SCOPED_TRACE(message);
        services.messages->clear();
        // With no lines typed, an empty method is reported before the mismatch of 100 against 0.
        w.qryMaster->setValue("AMT", 100);
        w.qryMaster->setValue("PAYTYPEID", QString::fromUtf8(payType));
        trigger("ActionPost");
        EXPECT_EQ(shown(), QString::fromUtf8(message));
        EXPECT_TRUE(w.qryMaster->isEditing());
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGFKM").toInt(), 0);
    }
}

TEST_P(SettlementBills, TwoWorkstationsSettlingTheSameItemOneWinsTheOtherIsTold)
{
    const QString a = deliver(100, QDate(2026, 12, 1));
    server::SettlementDraft d;
    d.partyId = "00000001";
    d.allocations = {{a, 100}};
    d.payTypeId = "01";
    // The false argument saves without posting, so both bills can claim the same 100 of delivery
    // a.
    const server::SettlementResult first = server::saveSettlement(db(), d, false);
    const server::SettlementResult second = server::saveSettlement(db(), d, false);
    ASSERT_EQ(first.tally.code, 2) << first.tally.text.toStdString();
    ASSERT_EQ(second.tally.code, 2) << second.tally.text.toStdString();
    EXPECT_EQ(scalar("SELECT SFKTYPE FROM STOREXSSKM WHERE BILLID = ?", {first.billId}).toInt(), 4);   // settling, as the window shows it
    // The second bill posts first and settles all of a.
    EXPECT_EQ(server::postBill(db(), second.billId, "STOREXSSKM").code, 2);
    const server::TallyResult late = server::postBill(db(), first.billId, "STOREXSSKM");
    // The first bill then fails with code 0 and the ledger's text. Delivery a stays settled at
    // 100, and the first bill is neither posted nor in the flow.
    EXPECT_EQ(late.code, 0);
    EXPECT_EQ(late.text, "单据XK-1的本次结算金额超过未结金额");
    EXPECT_DOUBLE_EQ(discAmt(a), 100);
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREXSSKM WHERE BILLID = ?", {first.billId}).toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CLIENTBILLFLOW WHERE BILLID = ?", {first.billId}).toInt(), 0);

    // The window tells the operator the ledger's reason.
    auto& w = openBill("FormXSSKBILL");
    // With the window pointed at the first bill, asking to post it shows the ledger's reason.
    ASSERT_TRUE(w.qryMaster->locate("BILLID", first.billId));
    services.messages->clear();
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "单据XK-1的本次结算金额超过未结金额");
}

TEST_P(SettlementBills, AdvancesWaitForASetOffThatCannotTakeMoreThanThem)
{
    const QString a = deliver(100, QDate(2026, 12, 1));
    auto& w = openBill("FormXSSKBILL");
    newFor("00000001");
    // Kind 5 is an advance: its lines are emptied and the amount stands alone.
    sfk().chooseKind(5);
    EXPECT_TRUE(w.qryDetail->isEmpty());
    w.qryMaster->setValue("AMT", 60);
    w.qryMaster->setValue("PAYTYPEID", "01");
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    const QString advance = w.qryMaster->value("BILLID").toString();
    trigger("ActionAccount");
    // Posting the advance puts its 60 into the party flow.
    EXPECT_DOUBLE_EQ(scalar("SELECT OUTAMOUNT FROM CLIENTBILLFLOW WHERE BILLID = ?", {advance}).toDouble(), 60);

    // A set-off needs no method; it takes the advance, not new money.
    server::SettlementDraft d;
    d.partyId = "00000001";
    // A set-off draft of kind 6, with no pay type set.
    d.sfkType = 6;
    d.allocations = {{a, 80}};
    const server::SettlementResult over = server::saveSettlement(db(), d);
    // 80 is more than the 60 of advances, so the ledger refuses and a is left untouched.
    EXPECT_EQ(over.tally.text, "预收款余额不足，不能冲应收");
    EXPECT_DOUBLE_EQ(discAmt(a), 0);
    d.allocations = {{a, 60}};
    const server::SettlementResult off = server::saveSettlement(db(), d);
    ASSERT_EQ(off.tally.code, 2) << off.tally.text.toStdString();
    // 60 fits: a is settled by 60, and the set-off writes no flow row.
    EXPECT_DOUBLE_EQ(discAmt(a), 60);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM CLIENTBILLFLOW WHERE BILLID = ?", {off.billId}).toInt(), 0);

    services.messages->clear();
    trigger("ActionAccountCANCEL");
    // The window still shows the advance, which cannot be unposted while the set-off draws on it.
    EXPECT_EQ(shown(), "预收款已被冲销，不能取消记帐");
    // Once the set-off is unposted, the advance can be unposted too.
    EXPECT_EQ(server::unpostBill(db(), off.billId, "STOREXSSKM").code, 2);
    services.messages->clear();
    trigger("ActionAccountCANCEL");
    EXPECT_TRUE(shown().contains("本次取消记帐成功")) << shown().toStdString();
}

TEST_P(SettlementBills, AnInvoiceRegistrationInvoicesDeliveriesUpToTheirAmount)
{
    const QString a = deliver(100, QDate(2026, 12, 1), 1);
    deliver(70, QDate(2026, 12, 2), 0); // wants no invoice: never offered
    const QString c = deliver(50, QDate(2026, 12, 3), 1);
    auto& w = openBill("FormXSFPBILL");
    newFor("00000001");
    // Only the two deliveries with YaoPiaoFlag 1 are offered.
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    services.messages->clear();
    // Row 0 is a, open for 100, so 120 is refused.
    EXPECT_FALSE(type(0, "AMT", "120"));
    EXPECT_EQ(shown(), "单据XK-1的本次结算金额超过未结金额");

    w.qryMaster->setValue("AMT", 130);
    // 130 covers all 100 of a and 30 of c.
    click("ButtonSelectMB");
    EXPECT_DOUBLE_EQ(line(0, "AMT").toDouble(), 100);
    EXPECT_DOUBLE_EQ(line(1, "AMT").toDouble(), 30);
    services.messages->clear();
    trigger("ActionPost");
    // The invoice date is checked before the invoice number.
    EXPECT_EQ(shown(), "发票日期不能为空。");
    w.qryMaster->setValue("INVOICEDATE", QDate(2026, 12, 12));
    services.messages->clear();
    trigger("ActionPost");
    EXPECT_EQ(shown(), "发票号不能为空。");
    w.qryMaster->setValue("INVOICECODE", "No.0001");
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    // FaPiaoAMT records the invoiced part of each delivery.
    EXPECT_DOUBLE_EQ(scalar("SELECT FaPiaoAMT FROM STOREXSCKM WHERE BILLID = ?", {a}).toDouble(), 100);
    EXPECT_DOUBLE_EQ(scalar("SELECT FaPiaoAMT FROM STOREXSCKM WHERE BILLID = ?", {c}).toDouble(), 30);

    // An invoiced delivery cannot be unposted: the ledger's reason reaches the operator.
    auto& x = openBill("FormXSCKBILL");
    // Reopens the delivery window on a to try unposting it.
    ASSERT_TRUE(x.qryMaster->locate("BILLID", a));
    services.messages->clear();
    trigger("ActionAccountCANCEL");
    EXPECT_EQ(shown(), "单据已经开具发票，不能取消记帐");
}

TEST_P(SettlementBills, LinesAndAmountAreComparedAtTheCentAndStoredInCents)
{
    deliver(100, QDate(2026, 12, 1));
    deliver(80, QDate(2026, 12, 2));
    auto& w = openBill("FormXSSKBILL");
    // wwDBEdit9 is the amount editor, driven below the way a user would drive it.
    auto* amount = w.findChild<QLineEdit*>("wwDBEdit9");
    ASSERT_NE(amount, nullptr);
    struct Case {
        const char* amount;  // typed into the amount editor
        const char* second;  // typed as the second line's amount (the first takes 60)
        double wfp;          // unallocated amount shown before saving
        bool saves;
    };
    // Half a cent short no longer passes as balanced with 0.004 left: figures are cents on both sides.
    const Case cases[] = {
        {"100", "39.996", 0, true},
        {"100.004", "40", 0, true},
        {"100", "39.994", 0.01, false},
        {"100", "40.01", -0.01, false},
    };
    // Row 1 is the first delivery, always given 60, and row 2 takes the second figure. Figures are
    // rounded to cents: 39.996 becomes 40.00 and 100.004 becomes 100.00, and both balance. 39.994
    // becomes 39.99 and leaves 0.01 unallocated, while 40.01 leaves −0.01.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        newFor("00000001");
        w.qryMaster->setValue("PAYTYPEID", "01");
        amount->setText(c.amount);
        // setText alone does not emit textEdited, so both signals are sent by hand to run the
        // editor's handlers.
        emit amount->textEdited(c.amount);
        emit amount->editingFinished();
        ASSERT_TRUE(type(1, "AMT", "60"));
        ASSERT_TRUE(type(2, "AMT", c.second));
        EXPECT_DOUBLE_EQ(w.qryMaster->value("WFPAMT").toDouble(), c.wfp);
        services.messages->clear();
        trigger("ActionPost");
        EXPECT_EQ(!w.qryMaster->isEditing(), c.saves) << shown().toStdString();
        if (c.saves) {
            // A saved bill stores the rounded figures: no unallocated amount, an amount of 100,
            // and lines adding up to 100.
            const QString id = w.qryMaster->value("BILLID").toString();
            EXPECT_EQ(scalar("SELECT WFPAMT FROM STOREXSSKM WHERE BILLID = ?", {id}).toDouble(), 0.0);
            EXPECT_EQ(scalar("SELECT AMT FROM STOREXSSKM WHERE BILLID = ?", {id}).toDouble(), 100.0);
            EXPECT_EQ(scalar("SELECT SUM(AMT) FROM STOREXSSKD WHERE BILLID = ?", {id}).toDouble(), 100.0);
        } else {
            EXPECT_EQ(shown(), "收款金额和收款明细项总金额不相等。");
            // A refused bill is cancelled so the next case starts a new one.
            trigger("ActionCancel");
        }
    }
}

TEST_P(SettlementBills, PostingARegistrationInvoicesItsBillsAndUnpostingTakesItBack)
{
    const QString a = deliver(100, QDate(2026, 12, 1), 1);
    const QString b = deliver(80, QDate(2026, 12, 2), 1);
    // COALESCE turns a missing code or flag into empty and 0, so a delivery never invoiced reads
    // "/0/0".
    const auto invoiceOf = [this](const QString& id) {
        return scalar("SELECT COALESCE(INVOICECODE, '') || '/' || COALESCE(INVOICEFLAG, 0) || '/' || STATUS FROM STOREXSCKM "
                      "WHERE BILLID = ?",
                      {id})
            .toString();
    };
    const QString before = invoiceOf(a);
    EXPECT_EQ(before, "/0/0");
    // A registration of the whole first delivery and part of the second, VAT invoice.
    // A registration with an amount on each open item, in order.
    const auto registration = [&](const char* number, const QDate& day, const QList<double>& amounts) {
        auto& w = openBill("FormXSFPBILL");
        newFor("00000001");
        w.qryMaster->setValue("INVOICEDATE", day);
        w.qryMaster->setValue("INVOICECODE", number);
        w.qryMaster->setValue("INVOICEFLAG", 3);
        // The amount is the sum of the line amounts, so the registration balances.
        w.qryMaster->setValue("AMT", std::accumulate(amounts.begin(), amounts.end(), 0.0));
        EXPECT_EQ(w.qryDetail->recordCount(), amounts.size());
        // Lines are typed in the order the open items are listed.
        for (int i = 0; i < amounts.size(); ++i)
            EXPECT_TRUE(type(i, "AMT", QString::number(amounts[i])));
        trigger("ActionPost");
        EXPECT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
        services.messages->clear();
        trigger("ActionAccount");
        EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
        return w.qryMaster->value("BILLID").toString();
    };
    const QString first = registration("No.1", QDate(2026, 12, 10), {100, 30});
    // Delivery a is fully invoiced (STATUS 1). Delivery b carries the number but still has 50 of
    // its 80 open (STATUS 0).
    EXPECT_EQ(invoiceOf(a), "No.1/3/1");
    EXPECT_EQ(invoiceOf(b), "No.1/3/0");  // 50 of 80 still to invoice
    EXPECT_EQ(scalar("SELECT INVOICEDATE FROM STOREXSCKM WHERE BILLID = ?", {a}).toDate(), QDate(2026, 12, 10));
    // Deleted so the next registration opens a fresh window.
    delete window;
    // Only b is still open, so this registration has one line of 50.
    const QString second = registration("No.2", QDate(2026, 12, 11), {50});
    EXPECT_EQ(invoiceOf(b), "No.2/3/1");

    // The invoice lists now show both deliveries as invoiced.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STOREXSCKM WHERE YaoPiaoFlag = 1 AND FlagPost = 1 AND STATUS = 1").toInt(), 2);

    // Unposting gives each bill back what it showed before that posting.
    for (const QString& reg : {second, first}) {
        // The registrations are unposted newest first. Each unposting restores what the deliveries
        // showed before that posting.
        const ProcResult r = db().call("STORE_Tally_DEL", {reg, "STOREXSFPM"});
        ASSERT_EQ(r.output(3).toInt(), 2) << r.output(2).toString().toStdString();
        if (reg == second) {
            EXPECT_EQ(invoiceOf(b), "No.1/3/0");
            EXPECT_EQ(invoiceOf(a), "No.1/3/1");
        }
    }
    EXPECT_EQ(invoiceOf(a), before);
    EXPECT_EQ(invoiceOf(b), before);
    // The invoice date is cleared as well.
    EXPECT_TRUE(scalar("SELECT INVOICEDATE FROM STOREXSCKM WHERE BILLID = ?", {a}).isNull());
}

TEST_P(SettlementBills, ARegistrationWithoutLinesIsRefusedInTheOrderOfItsRules)
{
    auto& w = openBill("FormXSFPBILL");
    struct Case {
        double amount;
        const char* message;
    };
    const Case cases[] = {
        {500, "发票金额和发票明细项总金额不相等。"},
        {0, "单据明细不能为空，不能保存单据，请重新修改单据保存或取消单据"},
    };
    // With no lines, 500 fails the balance check first. At amount 0 the lines balance, and the
    // empty-lines rule speaks instead.
    trigger("ActionNew");
    w.qryMaster->setValue("INVOICEDATE", QDate(2026, 12, 12));
    w.qryMaster->setValue("INVOICECODE", "No.9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        services.messages->clear();
        w.qryMaster->setValue("AMT", c.amount);
        trigger("ActionPost");
        EXPECT_EQ(shown(), QString::fromUtf8(c.message));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM STOREXSFPM").toInt(), 0);
    }
    trigger("ActionCancel");
    // An advance without a client.
    openBill("FormXSSKBILL");
    trigger("ActionNew");
    // An advance bill with no client picked, which is refused for that reason before anything is
    // saved.
    sfk().chooseKind(5);
    window->qryMaster->setValue("AMT", 10);
    window->qryMaster->setValue("PAYTYPEID", "01");
    services.messages->clear();
    trigger("ActionPost");
    EXPECT_EQ(shown(), "先选择客户");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STOREXSSKM").toInt(), 0);
}

TEST_P(SettlementBills, TheKindDecidesWhatIsLoadedAndWhatMustBeTyped)
{
    deliver(100, QDate(2026, 12, 1));
    auto& w = openBill("FormXSSKBILL");
    auto* pay = w.findChild<QWidget*>("wwDBLookupComboPAY");
    auto* ticket = w.findChild<QLineEdit*>("wwDBEditINVOICECODE");
    newFor("00000001");
    ASSERT_EQ(w.qryDetail->recordCount(), 2);
    EXPECT_TRUE(pay->isVisible());
    // For kind 4 the ticket editor is bound to OLDBILLCODE.
    EXPECT_EQ(ticket->property("dataField").toString(), "OLDBILLCODE");

    // An advance empties the lines and saves unbalanced, but wants a method.
    sfk().chooseKind(5);
    EXPECT_TRUE(w.qryDetail->isEmpty());
    // Switching back to kind 4 loads the open items again.
    sfk().chooseKind(4);
    EXPECT_EQ(w.qryDetail->recordCount(), 2);
    // A set-off needs no method: its editor and the ticket number are hidden.
    sfk().chooseKind(6);
    EXPECT_FALSE(pay->isVisible());
    EXPECT_FALSE(ticket->isVisible());
    ASSERT_TRUE(type(1, "AMT", "30"));
    // Line and amount are both 30, so the set-off balances and saves.
    w.qryMaster->setValue("AMT", 30);
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT SFKTYPE FROM STOREXSSKM").toInt(), 6);
    // Without advances the set-off is refused by the ledger.
    services.messages->clear();
    // No advances exist, so the ledger refuses to post the set-off.
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "预收款余额不足，不能冲应收");
}

TEST_P(SettlementBills, APurchaseInvoiceRegistrationOffersTheReceiptsThatWantAnInvoice)
{
    // A posted receipt from vendor 00000001 that wants an invoice: 2 × 600 = 1200.
    db().exec("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID, YaoPiaoFlag) VALUES ('RK1', 'RK-1', ?, '202612', '00000001', 1)",
              {QDate(2026, 12, 2)});
    db().exec("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, AMT, TAXAMT, TAXJIN) "
              "VALUES ('RK1', '1', '00000003', '00000001', '00000002', 2, 600, 100, 0, 1200, 1200, 0)");
    ASSERT_EQ(db().call("STORE_Tally", {"RK1", "STORECGRKM"}).output(3).toInt(), 2);
    auto& w = openBill("FormCGFPBILL");
    EXPECT_EQ(w.windowTitle(), "采购发票登记");
    // The kind selector is hidden on invoice registrations.
    EXPECT_FALSE(w.findChild<QWidget*>("wwDBLookupComboSFKTYPE")->isVisible());
    newFor("00000001");
    EXPECT_EQ(w.qryMaster->value("CODE").toString(), "CF-2026-12-0001");
    // The fixture's stock receipt wants no invoice.
    ASSERT_EQ(w.qryDetail->recordCount(), 1);
    EXPECT_DOUBLE_EQ(line(0, "REBILL_WS_AMT").toDouble(), 1200);
    // Amount 0: every line in full.
    click("ButtonSelectMB");
    EXPECT_DOUBLE_EQ(w.qryMaster->value("AMT").toDouble(), 1200);
    w.qryMaster->setValue("INVOICEDATE", QDate(2026, 12, 12));
    w.qryMaster->setValue("INVOICECODE", "CG-77");
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    trigger("ActionAccount");
    EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
    // The receipt's invoiced amount is now its full 1200.
    EXPECT_DOUBLE_EQ(scalar("SELECT FaPiaoAMT FROM STORECGRKM WHERE BILLID = 'RK1'").toDouble(), 1200);
    // Nothing is left to invoice.
    services.messages->clear();
    newFor("00000001");
    // With RK1 fully invoiced, nothing is offered and the new bill is refused.
    EXPECT_EQ(shown(), "此供应商没有需要开票的单据");
}

// A dialog standing in for the find dialog: the controller fills its list and reads its result.
class FindStandIn : public QDialog {
public:
    // Carries only the children the controller looks up by name: the list it fills, the table stem
    // it writes, and the query it reads back.
    explicit FindStandIn(QWidget* parent) : QDialog(parent)
    {
        auto* list = new QListWidget(this);
        list->setObjectName("ListBox1");
        auto* table = new QLineEdit(this);
        table->setObjectName("EditTableName");
        auto* result = new QLineEdit(this);
        result->setObjectName("EditRETURNSTR");
    }
};

TEST_P(SettlementBills, FindGoesThroughTheSettlementFindOfTheControllerAndIsNotPeriodLimited)
{
    if (!FormRegistry::instance().has("TDLGFrmFINDBILL_SFK"))
        FormRegistry::instance().add("TDLGFrmFINDBILL_SFK", [](QWidget* p) { return new FindStandIn(p); });
    const QString a = deliver(100, QDate(2026, 12, 1));
    server::SettlementDraft d;
    d.partyId = "00000001";
    d.payTypeId = "01";
    d.allocations = {{a, 20}};
    // An unposted settlement of 20 against delivery a, saved in period 202612.
    const server::SettlementResult old = server::saveSettlement(db(), d, false);
    ASSERT_EQ(old.tally.code, 2) << old.tally.text.toStdString();
    // A workstation a period further on lists the bills from its own period on.
    SystemInfo.YYYYMM = "202701";
    auto& w = openBill("FormXSSKBILL");
    // The window lists bills from the workstation's period onward, so the old bill is not shown on
    // opening.
    EXPECT_TRUE(w.qryMaster->isEmpty());

    QStringList offered;
    QString table;
    dialogAnswer = [&](QDialog& dlg) {
        auto* list = dlg.findChild<QListWidget*>("ListBox1");
        for (int i = 0; list && i < list->count(); ++i)
            offered << list->item(i)->text();
        table = dlg.findChild<QLineEdit*>("EditTableName")->text();
        // The returned query has no period condition, and the window opens exactly what that query
        // returns.
        dlg.findChild<QLineEdit*>("EditRETURNSTR")->setText("select *  from  STOREXSSKM where 1=1 ORDER BY CODE");
        return int(QDialog::Accepted);
    };
    click("ToolButtonSearch");
    // The settlement find is given the stem STOREXSSK, which is the master table without its last
    // letter.
    EXPECT_EQ(table, "STOREXSSK");
    EXPECT_TRUE(offered.contains("单号"));
    ASSERT_EQ(w.qryMaster->recordCount(), 1);
    EXPECT_EQ(w.qryMaster->value("BILLID").toString(), old.billId);
    EXPECT_EQ(w.qryDetail->recordCount(), 1);
}

// Runs every SettlementBills test once for each database engine.
INSTANTIATE_ENGINES(SettlementBills);

} // namespace
} // namespace kx::test
