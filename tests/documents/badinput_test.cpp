// Bad input on the goods bills, on both engines: each case gives a clear message, the bill on screen
// keeps what was typed, and nothing half saved reaches the database.
#include "billfixture.h"

#include "app/dboperation.h"
#include "data/procedures.h"

#include <QThread>
#include <QLineEdit>

namespace kx::test {
namespace {

class BadInput : public BillFixture {
protected:
    void newReceipt(bool withVendor = true)
    {
        open("FormStoreDouble");
        trigger("ActionNew");
        if (withVendor) {
            pickParty("00000001");
        }
    }
    int bills() { return scalar("SELECT COUNT(*) FROM STORECGRKM").toInt(); }
};

TEST_P(BadInput, TypedCellsAreCheckedAndARefusedValueLeavesTheLineAsItWas)
{
    // Batch goods, whose production date takes typing.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2 WHERE GOODSID = '00000001'");
    dm->OpenLookups();
    newReceipt();
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "4"));
    struct Typed {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"UNITQTY", "abc", "第1行“数量”列的“abc”不是有效的数字"},
        {"UNITPRICE", "1O", "第1行“单价”列的“1O”不是有效的数字"},
        {"UNITQTY", "NaN", "第1行“数量”列的“NaN”不是有效的数字"},
        {"UNITQTY", "inf", "第1行“数量”列的“inf”不是有效的数字"},
        {"UNITPRICE", "-inf", "第1行“单价”列的“-inf”不是有效的数字"},
        {"UNITQTY", "1e308", "第1行“数量”列的“1e308”超出允许的范围（绝对值不能超过90000000000000）"},
        {"AMT", "1e308", "第1行“货款金额”列的“1e308”超出允许的范围（绝对值不能超过90000000000000）"},
        {"UNITQTY", "-2", "数量不能为负数！"},
        {"GOODSCODE", "NOPE", "货品编号“NOPE”不存在！"},
        {"STORENAME", "九号仓", "仓库“九号仓”不存在！"},
        {"PRODUCTDATE", "2026-13-45", "“2026-13-45”不是有效的日期"},
    };
    for (const Typed& t : cases) {
        services.messages->clear();
        EXPECT_FALSE(type(0, t.field, t.text)) << t.field;
        EXPECT_EQ(shown(), t.message);
    }
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 4);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 180);
    EXPECT_EQ(form->qryDetail->value("GOODSID").toString(), "00000001");
    EXPECT_DOUBLE_EQ(form->qryDetail->value("AMT").toDouble(), 720);

    // A typed figure within the limit whose amount would not be is refused before any figure changes.
    services.messages->clear();
    const double taxAmt = form->qryDetail->value("TAXAMT").toDouble();
    EXPECT_FALSE(type(0, "UNITPRICE", "80000000000000"));
    EXPECT_TRUE(shown().startsWith("第1行“") && shown().contains("超出允许的范围")) << shown().toStdString();
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 180);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("AMT").toDouble(), 720);
    EXPECT_DOUBLE_EQ(form->qryDetail->value("TAXAMT").toDouble(), taxAmt);

    // An amount cannot be turned back into a price without a quantity.
    ASSERT_TRUE(type(0, "UNITQTY", "0"));
    services.messages->clear();
    EXPECT_FALSE(type(0, "AMT", "30"));
    EXPECT_EQ(shown(), "数量或折扣为0，不能反算单价");
    EXPECT_DOUBLE_EQ(form->qryDetail->value("AMT").toDouble(), 0);
}

TEST_P(BadInput, SaveRefusesAMissingPartyOrWarehouseAndKeepsTheBill)
{
    newReceipt(false);
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "3"));
    trigger("ActionPost");
    EXPECT_EQ(shown(), "先选择供应商");
    EXPECT_TRUE(form->qryMaster->isEditing());
    EXPECT_EQ(bills(), 0);

    pickParty("00000001");
    ASSERT_TRUE(handle([this] {
        form->qryDetail->edit();
        form->qryDetail->setValue("STOREID", QVariant());
    }));
    services.messages->clear();
    trigger("ActionPost");
    EXPECT_EQ(shown(), "货品:电饭煲的仓库不能为空！");
    EXPECT_TRUE(form->qryMaster->isEditing());
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 3);
    EXPECT_EQ(bills(), 0);

    ASSERT_TRUE(type(0, "STORENAME", "02"));
    trigger("ActionPost");
    EXPECT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
    EXPECT_EQ(bills(), 1);
}

TEST_P(BadInput, BillPostedElsewhereWhileEditedIsNotOverwritten)
{
    newReceipt();
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "3"));
    trigger("ActionPost");
    ASSERT_FALSE(form->qryMaster->isEditing());
    const QString id = form->qryMaster->value("BILLID").toString();

    trigger("ActionEdit");
    ASSERT_TRUE(type(0, "UNITQTY", "5"));
    // Another workstation posts the bill meanwhile.
    const ProcResult r = db().call("STORE_Tally", {id, QStringLiteral("STORECGRKM")});
    ASSERT_EQ(r.output(3).toInt(), 2);
    services.messages->clear();
    trigger("ActionPost");
    EXPECT_TRUE(shown().contains("单据已经记帐，不能修改")) << shown().toStdString();
    EXPECT_TRUE(form->qryMaster->isEditing());
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 5);
    EXPECT_DOUBLE_EQ(scalar("SELECT UNITQTY FROM STORECGRKD WHERE BILLID = ?", {id}).toDouble(), 3);
    EXPECT_DOUBLE_EQ(stock("00000001", "01"), 3);
}

TEST_P(BadInput, LostConnectionAtSaveSavesTheWholeBillOrNothing)
{
    newReceipt();
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ002"));
    ASSERT_TRUE(type(0, "UNITQTY", "7"));
    services.messages->clear();
    if (GetParam() == Engine::Postgres) {
        // The server ends the session: the next save connects again and writes the whole bill.
        db().exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                  "AND pid <> pg_backend_pid()");
        // The server takes a moment to end the sessions; the save must meet a session already gone.
        for (int i = 0; i < 200; ++i) {
            if (scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                       "AND pid <> pg_backend_pid()").toInt() == 0)
                break;
            QThread::msleep(10);
        }
        trigger("ActionPost");
        EXPECT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
        EXPECT_EQ(bills(), 1);
        EXPECT_DOUBLE_EQ(scalar("SELECT UNITQTY FROM STORECGRKD").toDouble(), 7);
        return;
    }
    // The connection is gone for good: the save is refused and the bill keeps what was typed.
    dm->connection().close();
    trigger("ActionPost");
    EXPECT_GE(services.messages->count(BoxIcon::Error), 1) << shown().toStdString();
    EXPECT_TRUE(form->qryMaster->isEditing());
    EXPECT_EQ(form->qryDetail->value("GOODSID").toString(), "00000002");
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 7);
    EXPECT_EQ(bills(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM STORECGRKD").toInt(), 0);
}

// The month is closed on another workstation while this one types a bill of it: the database refuses
// the save, and the operator reads the refusal as it was written, with the error's class as the error
// box shows it, on both engines.
TEST_P(BadInput, SavingIntoAMonthClosedElsewhereShowsTheRefusalInItsOwnWords)
{
    newReceipt();
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ002"));
    ASSERT_TRUE(type(0, "UNITQTY", "7"));
    auto other = scratch().connect();
    ASSERT_EQ(other->call("SM_DataToNext;1", {QStringLiteral("202612"), 0}).output(1).toInt(), 1);
    services.messages->clear();
    trigger("ActionPost");
    EXPECT_EQ(services.messages->texts(),
              QStringList{"单据所在的会计期间已经结帐，不能保存单据，请重新进入系统 EDatabaseError"});
    EXPECT_TRUE(form->qryMaster->isEditing());
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 7);
    EXPECT_EQ(bills(), 0);
}

TEST_P(BadInput, DeliveryBelowStockFollowsTheNegativeStockOptionAndShowsTheLedgersReason)
{
    receive("00000003", "00000001", "02", 2);
    for (int allowNegative : {0, 1}) {
        SCOPED_TRACE(allowNegative);
        db().exec("UPDATE ACCINFO SET NEGCLOSEOFF = ? WHERE GUID = '0001'", {allowNegative});
        open("FormXSCKBILL");
        trigger("ActionNew");
        pickParty("00000001");
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        ASSERT_TRUE(type(0, "UNITQTY", "5"));
        services.messages->clear();
        services.messages->answers.enqueue(BoxAnswer::No);
        trigger("ActionPost");
        EXPECT_EQ(shown(), "货品:毛巾不够出库的！是否继续保存单据？");
        EXPECT_TRUE(form->qryMaster->isEditing());
        services.messages->answers.enqueue(BoxAnswer::Yes);
        trigger("ActionPost");
        ASSERT_FALSE(form->qryMaster->isEditing()) << shown().toStdString();
        services.messages->clear();
        services.messages->answers.enqueue(BoxAnswer::Yes);
        trigger("ActionAccount");
        const int posted = form->qryMaster->value("FLAGPOST").toInt();
        EXPECT_EQ(posted, allowNegative) << shown().toStdString();
        if (!allowNegative)
            EXPECT_TRUE(shown().endsWith("库存不足，不能出库")) << shown().toStdString();
        EXPECT_DOUBLE_EQ(stock("00000003", "02"), allowNegative ? -3 : 2);
        delete form;
        form = nullptr;
    }
}

TEST_P(BadInput, SalesDiscountBelowTheMinimumPriceIsRefusedAndUndone)
{
    db().exec("UPDATE GOODSUNIT SET MINSPRICE = 10 WHERE GOODSID = '00000003' AND UNITID = '00000001'");
    dm->OpenLookups();
    open("FormXSCKBILL");
    trigger("ActionNew");
    pickParty("00000001");
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 12);
    services.messages->clear();
    EXPECT_FALSE(type(0, "DISC", "80"));
    EXPECT_EQ(shown(), "销售的价格低于货品的最低售价！最低售价为：10");
    EXPECT_DOUBLE_EQ(form->qryDetail->value("DISC").toDouble(), 100);
    EXPECT_TRUE(type(0, "UNITPRICE", "9"));   // the guard watches the discount only
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITPRICE").toDouble(), 9);
}

INSTANTIATE_ENGINES(BadInput);

} // namespace
} // namespace kx::test
