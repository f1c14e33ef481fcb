/*
 * Tests the code trees of goods categories and areas, plus the bill-type lookups. A category row
 * has a code LCODE and a parent PREVNO, where 0000 means top level. The rebuild fills a closure
 * table of (INDIRECT_NO ancestor, SELF_NO) pairs, self pairs included, and writes each row's path
 * of concatenated codes into GOODSNOJS. Codes that are not four digits are renumbered everywhere
 * they are used. The helpers add rows, read the closure as an unordered set, and run the rebuild
 * the way the tree window does.
 */
#include "app/global.h"
#include "app/billtypes.h"
#include "app/codetrees.h"
#include "common/accountset.h"
#include "common/fakes.h"
#include "data/dataset.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <set>

using namespace kx;
using kx::test::ServiceDoubles;

namespace {

using Pairs = std::set<std::pair<QString, QString>>;

class CodeTrees : public kx::test::AccountSetTest {
protected:
    ServiceDoubles services;

    void addType(const char* code, const char* parent)
    {
        // The name is a fixed prefix followed by the code, so every row gets a distinct name
        // without the test spelling one out.
        db().exec(QStringLiteral("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO) VALUES (?, ?, ?)"),
                  {QString::fromLatin1(code), QStringLiteral("类") + QString::fromLatin1(code), QString::fromLatin1(parent)});
    }
    Pairs closure()
    {
        // A set makes the comparison independent of the order the closure table returns its rows.
        Pairs p;
        const RowSet rs = db().query(QStringLiteral("SELECT INDIRECT_NO, SELF_NO FROM GOODSTYPETREE"));
        for (int r = 0; r < rs.size(); ++r)
            p.insert({rs.value(r, 0).toString(), rs.value(r, 1).toString()});
        return p;
    }
    void rebuild()
    {
        DataSet ds(&db());
        ds.setSql(QStringLiteral("SELECT * FROM GOODSTYPE ORDER BY LCODE"));
        ds.setUpdateTable(QStringLiteral("GOODSTYPE"));
        ds.setKeyFields(QStringLiteral("LCODE"));
        // In cached mode, changes the rebuild makes to the dataset's rows (corrected parents, new
        // codes) reach GOODSTYPE only through the applyUpdates below.
        ds.setUpdateMode(DataSet::UpdateMode::Cached);
        ds.open();
        RebuildGoodsTypeTree(db(), ds);
        ds.applyUpdates();   // as the tree window does with its rows
    }
    QString path(const char* code)
    {
        return db().scalar(QStringLiteral("SELECT GOODSNOJS FROM GOODSTYPE WHERE LCODE = ?"), {QString::fromLatin1(code)}).toString();
    }
};

} // namespace

TEST_P(CodeTrees, RebuildGivesOnePairPerAncestorAndNoStalePairAfterAMove)
{
    db().exec(QStringLiteral("DELETE FROM GOODSTYPE"));
    db().exec(QStringLiteral("DELETE FROM GOODSTYPETREE"));
    addType("0001", "0000");
    addType("0002", "0001");
    addType("0003", "0002");
    addType("0004", "0004");   // its own parent: becomes a top-level row
    rebuild();
    // The chain 0001→0002→0003 gives three self pairs and three ancestor pairs; 0004, its own
    // parent, gets a self pair only and its PREVNO is rewritten to 0000.
    EXPECT_EQ(closure(), (Pairs{{"0001", "0001"}, {"0002", "0002"}, {"0003", "0003"}, {"0004", "0004"},
                                {"0001", "0002"}, {"0001", "0003"}, {"0002", "0003"}}));
    // A path joins the four-digit codes from the top down, so 0003 under 0002 under 0001 reads
    // 000100020003.
    EXPECT_EQ(path("0003"), QStringLiteral("000100020003"));
    EXPECT_EQ(path("0004"), QStringLiteral("0004"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PREVNO FROM GOODSTYPE WHERE LCODE = '0004'")).toString(), QStringLiteral("0000"));
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("树型结构维护成功")});

    // 0002 (with 0003 below it) moves under 0004; 0001 goes away.
    db().exec(QStringLiteral("UPDATE GOODSTYPE SET PREVNO = '0004' WHERE LCODE = '0002'"));
    db().exec(QStringLiteral("DELETE FROM GOODSTYPE WHERE LCODE = '0001'"));
    rebuild();
    // After 0001 is deleted and 0002 moves under 0004, every pair naming 0001 has gone and 0004
    // becomes the ancestor of both 0002 and 0003.
    EXPECT_EQ(closure(), (Pairs{{"0002", "0002"}, {"0003", "0003"}, {"0004", "0004"},
                                {"0004", "0002"}, {"0004", "0003"}, {"0002", "0003"}}));
    EXPECT_EQ(path("0003"), QStringLiteral("000400020003"));
}

TEST_P(CodeTrees, AParentCycleIsRefusedInsteadOfHanging)
{
    db().exec(QStringLiteral("DELETE FROM GOODSTYPE"));
    addType("0001", "0000");
    // 0002 and 0003 are each other's parent, so climbing from either never reaches 0000.
    addType("0002", "0003");
    addType("0003", "0002");
    // The path reader gives up on the cycle with an empty string. The rebuild shows one warning
    // box and throws SilentAbort instead of looping.
    EXPECT_TRUE(GoodsTypeCodePath(db(), QStringLiteral("0002")).isEmpty());
    EXPECT_THROW(rebuild(), SilentAbort);
    ASSERT_EQ(services.messages->shown.size(), 1);
    EXPECT_EQ(services.messages->shown[0].icon, BoxIcon::Warning);
    // A move under its own descendant is caught before it is made; other moves pass.
    db().exec(QStringLiteral("UPDATE GOODSTYPE SET PREVNO = '0001' WHERE LCODE = '0002'"));
    // WouldMoveUnderItself(node, newParent): 0003 is a child of 0002, so putting 0002 under 0003
    // is refused, and so is putting a node under itself. Moving 0003 under 0001 or to the top
    // level is allowed.
    EXPECT_TRUE(WouldMoveUnderItself(db(), CodeTree::GoodsType, QStringLiteral("0002"), QStringLiteral("0003")));
    EXPECT_TRUE(WouldMoveUnderItself(db(), CodeTree::GoodsType, QStringLiteral("0001"), QStringLiteral("0001")));
    EXPECT_FALSE(WouldMoveUnderItself(db(), CodeTree::GoodsType, QStringLiteral("0003"), QStringLiteral("0001")));
    EXPECT_FALSE(WouldMoveUnderItself(db(), CodeTree::GoodsType, QStringLiteral("0003"), QStringLiteral("0000")));
}

TEST_P(CodeTrees, ACodeThatIsNotFourDigitsIsRenumberedWithEverythingThatNamesIt)
{
    // As an older demo made them: sub-categories coded parent code + four digits.
    db().exec(QStringLiteral("DELETE FROM GOODSTYPE"));
    addType("0001", "0000");
    addType("00010001", "0001");
    addType("000100010001", "00010001");
    // The parent 12 is neither an existing row nor a four-digit code, so 0002 ends up at the top
    // level with PREVNO 0000.
    addType("0002", "12");   // a parent that is neither a node nor a code
    db().exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, LCODE) VALUES ('G1', 'G1', '电饭煲', '00010001')"));
    // A closure pair under the old eight-digit code is left in place to show that the rebuild
    // drops it.
    db().exec(QStringLiteral("INSERT INTO GOODSTYPETREE (INDIRECT_NO, SELF_NO) VALUES ('00010001', '00010001')"));
    rebuild();
    // Worked case: 00010001 becomes 0003 and 000100010001 becomes 0004. The parent links, the
    // goods G1 that named 00010001, and the path 000100030004 all follow the new codes.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSTYPE WHERE LENGTH(LCODE) <> 4")).toInt(), 0);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PREVNO FROM GOODSTYPE WHERE LCODE = '0003'")).toString(), QStringLiteral("0001"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PREVNO FROM GOODSTYPE WHERE LCODE = '0004'")).toString(), QStringLiteral("0003"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT PREVNO FROM GOODSTYPE WHERE LCODE = '0002'")).toString(), QStringLiteral("0000"));
    EXPECT_EQ(path("0004"), QStringLiteral("000100030004"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT LCODE FROM GOODS WHERE GOODSID = 'G1'")).toString(), QStringLiteral("0003"));
    EXPECT_EQ(closure(), (Pairs{{"0001", "0001"}, {"0002", "0002"}, {"0003", "0003"}, {"0004", "0004"},
                                {"0001", "0003"}, {"0001", "0004"}, {"0003", "0004"}}));
    ASSERT_EQ(services.messages->shown.size(), 1);
    // The single box is the success text followed by one old → new line per renumbered code, in
    // the same order as the renumbering.
    EXPECT_EQ(services.messages->shown[0].text, QStringLiteral("树型结构维护成功\n以下编码不是四位数字，已改为新的编码：\n"
                                                               "00010001 → 0003\n000100010001 → 0004"));
    // A second rebuild finds nothing to repair.
    services.messages->clear();
    // Every code is now four digits, so the second rebuild reports plain success and leaves the
    // path unchanged.
    rebuild();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("树型结构维护成功")});
    EXPECT_EQ(path("0004"), QStringLiteral("000100030004"));
}

TEST_P(CodeTrees, AreasRenumberedCarryTheirClientsAndVendors)
{
    db().exec(QStringLiteral("DELETE FROM AREA"));
    // Only 0001 is four digits, so 00010001 is renumbered to 0002 below.
    db().exec(QStringLiteral("INSERT INTO AREA (LCODE, NAME, PREVNO) VALUES ('0001', '华南', '0000'), ('00010001', '广东', '0001')"));
    db().exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME, AREAID) VALUES ('K1', 'K1', '广州百货', '00010001')"));
    db().exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME, AREAID) VALUES ('V1', 'V1', '佛山电器', '00010001')"));
    DataSet ds(&db());
    ds.setSql(QStringLiteral("SELECT * FROM AREA ORDER BY LCODE"));
    ds.setUpdateTable(QStringLiteral("AREA"));
    ds.setKeyFields(QStringLiteral("LCODE"));
    ds.open();
    // The area rebuild moves the clients' and vendors' AREAID to the new code 0002 and writes the
    // path 00010002 and the pair (0001, 0002). No applyUpdates is needed for these checks.
    RebuildAreaTree(db(), ds);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT AREAID FROM CLIENT WHERE CLIENTID = 'K1'")).toString(), QStringLiteral("0002"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT AREAID FROM VENDOR WHERE VENDORID = 'V1'")).toString(), QStringLiteral("0002"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT GOODSNOJS FROM AREA WHERE LCODE = '0002'")).toString(), QStringLiteral("00010002"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM AREATREE WHERE INDIRECT_NO = '0001' AND SELF_NO = '0002'")).toInt(), 1);
}

TEST_P(CodeTrees, PathKeepsAMissingParentInFront)
{
    db().exec(QStringLiteral("DELETE FROM GOODSTYPE"));
    addType("0005", "0009");
    // A parent with no row of its own still heads the path (0009 then 0005); an area code with no
    // row gives just itself.
    EXPECT_EQ(GoodsTypeCodePath(db(), QStringLiteral("0005")), QStringLiteral("00090005"));
    EXPECT_EQ(AreaCodePath(db(), QStringLiteral("7777")), QStringLiteral("7777"));
}

// Instantiates CodeTrees once for every engine the test suite supports.
INSTANTIATE_ENGINES(CodeTrees);

TEST(BillTypes, NamesAndDrillDownTargets)
{
    // Code -1 is a real bill type here, not a sentinel; code 0 has no name and gives an empty
    // optional.
    const std::pair<int, const char*> names[] = {{-1, "库存初始"}, {3, "其他收入"}, {9, "其它入库"}, {217, "报损单"}, {702, "销售订单"}};
    for (const auto& [code, name] : names)
        EXPECT_EQ(billTypeName(code).value_or(QString()), QString::fromUtf8(name)) << code;
    EXPECT_FALSE(billTypeName(0).has_value());

    QStringList opened;
    // The opener records the form, master SQL and detail SQL, plus the BILLID parameter as it
    // stands in Global() while the opener is running.
    setBillOpener([&](const QString& f, const QString& m, const QString& d) {
        opened << f << m << d << Global().OpenMasterParams.value("BILLID").toString();
    });
    OpenBillByType(1, QStringLiteral("B1"));
    EXPECT_EQ(opened, (QStringList{QStringLiteral("FormStoreDouble"), QStringLiteral(" select * from STORECGRKM where BILLID = :BILLID"),
                                   QStringLiteral(" select * from STORECGRKD where BILLID=:BILLID ORDER BY ITEMNO"), QStringLiteral("B1")}));
    // The BILLID parameter is present only during the opener call; afterwards OpenMasterParams is
    // empty again.
    EXPECT_TRUE(Global().OpenMasterParams.isEmpty());
    opened.clear();
    // A quote inside the bill id reaches the opener unchanged, as the parameter value, and is not
    // written into the SQL text.
    OpenBillByType(216, QStringLiteral("O'K"));
    EXPECT_EQ(opened.value(0), QStringLiteral("FormJYCKTHBILL"));
    EXPECT_EQ(opened.value(1), QStringLiteral(" select * from STOREJYCKTHM where  BILLID = :BILLID"));
    EXPECT_EQ(opened.value(3), QStringLiteral("O'K"));
    opened.clear();
    // These types, including -1, which has a name, open no window at all.
    for (int t : {21, 22, 511, 512, -1, 213})
        OpenBillByType(t, QStringLiteral("X"));
    EXPECT_TRUE(opened.isEmpty());
    // The opener captures the local `opened` by reference, so it is cleared before the list goes
    // out of scope.
    setBillOpener({});
}
