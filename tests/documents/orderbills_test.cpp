// The road of the purchase and sales orders on both engines: new, party, line, save, post (no stock
// moves), unpost, delete.
#include "billfixture.h"

namespace kx::test {
namespace {

struct Kind {
    const char* form;
    const char* master;
    const char* detail;
    const char* code;
};

const Kind kKinds[] = {
    {"FormCGDDBILL", "STORECGDDM", "STORECGDDD", "CD-2026-12-0001"},
    {"FormXSDDBILL", "STOREXSDDM", "STOREXSDDD", "XD-2026-12-0001"},
};

class OrderBills : public BillFixture {};

TEST_P(OrderBills, EveryOrderGoesTheWholeRoadWithoutMovingStock)
{
    receive("00000003", "00000001", "00000002", 10);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.form);
        services.messages->clear();
        auto& w = open(k.form);
        trigger("ActionNew");
        EXPECT_EQ(w.qryMaster->value("CODE").toString(), k.code);
        pickNext("00000001");
        w.wwDBComboDlg1CustomDlg();
        ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
        ASSERT_TRUE(type(0, "UNITQTY", "3"));
        ASSERT_TRUE(type(0, "UNITPRICE", "10"));
        trigger("ActionPost");
        ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
        const QString id = w.qryMaster->value("BILLID").toString();

        trigger("ActionAccount");
        EXPECT_TRUE(shown().contains("本次记帐成功")) << shown().toStdString();
        EXPECT_EQ(w.qryMaster->value("FLAGPOST").toInt(), 1);
        EXPECT_DOUBLE_EQ(stock("00000003", "00000002"), 10);
        trigger("ActionAccountCANCEL");
        EXPECT_EQ(scalar(QString("SELECT FLAGPOST FROM %1 WHERE BILLID = ?").arg(k.master), {id}).toInt(), 0);

        services.messages->answers.enqueue(BoxAnswer::Yes);
        trigger("ActionDelete");
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1 WHERE BILLID = ?").arg(k.master), {id}).toInt(), 0);
        EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM %1 WHERE BILLID = ?").arg(k.detail), {id}).toInt(), 0);
        delete form;
        form = nullptr;
    }
}

TEST_P(OrderBills, StoppingCancelsWhatIsLeftOnceAndForAll)
{
    auto& w = open("FormCGDDBILL");
    services.messages->clear();
    click("ButtonSTOP");
    EXPECT_EQ(shown(), "没有订单单据可以终止");

    trigger("ActionNew");
    pickNext("00000001");
    w.wwDBComboDlg1CustomDlg();
    ASSERT_TRUE(type(0, "GOODSCODE", "RY001"));
    ASSERT_TRUE(type(0, "UNITQTY", "10"));
    trigger("ActionPost");
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    const QString id = w.qryMaster->value("BILLID").toString();
    db().exec("UPDATE STORECGDDD SET WCQTY = 4 WHERE BILLID = ?", {id});

    services.messages->clear();
    services.messages->answers.enqueue(BoxAnswer::No);
    click("ButtonSTOP");
    EXPECT_EQ(shown(), "中止执行此CD-2026-12-0001订单吗？");
    EXPECT_EQ(scalar("SELECT SFLAG FROM STORECGDDM WHERE BILLID = ?", {id}).toInt(), 0);

    services.messages->answers.enqueue(BoxAnswer::Yes);
    click("ButtonSTOP");
    EXPECT_EQ(scalar("SELECT SFLAG FROM STORECGDDM WHERE BILLID = ?", {id}).toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar("SELECT ZhongZhiQTY FROM STORECGDDD WHERE BILLID = ?", {id}).toDouble(), 6);
    EXPECT_EQ(w.qryMaster->value("SFLAG").toInt(), 1);

    services.messages->clear();
    click("ButtonSTOP");
    EXPECT_EQ(shown(), "此CD-2026-12-0001订单已经中止执行了");
}

INSTANTIATE_ENGINES(OrderBills);

} // namespace
} // namespace kx::test
