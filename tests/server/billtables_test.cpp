// The bill tables: kinds, defaults, and what the database does when a bill is saved.
#include "ledgerfixture.h"

#include <cmath>

#include <QSet>

using namespace kx;
using namespace kx::test;
namespace bt = kx::billtype;

// Each of the 18 rows below must resolve to one BillKind object: the lookups by master table, by
// bill type and by form name must all return the same pointer, not just equal data.
TEST(BillKinds, EveryKindIsFoundByTableTypeAndForm)
{
    // Each row gives the bill type, master and detail table, form name, code prefix and stock
    // direction. The direction is 1 for stock in, -1 for stock out, and 0 for the four kinds here
    // that move no stock.
    const struct {
        int type;
        const char* master;
        const char* detail;
        const char* form;
        const char* prefix;
        int inOut;
    } expected[] = {
        {701, "STORECGDDM", "STORECGDDD", "FormCGDDBILL", "CD", 1},   {1, "STORECGRKM", "STORECGRKD", "FormStoreDouble", "RK", 1},
        {7, "STORECGTHM", "STORECGTHD", "FormCGTHBILL", "CT", -1},    {21, "STORECGFPM", "STORECGFPD", "FormCGFPBILL", "CF", 0},
        {702, "STOREXSDDM", "STOREXSDDD", "FormXSDDBILL", "XD", -1},  {2, "STOREXSCKM", "STOREXSCKD", "FormXSCKBILL", "XK", -1},
        {12, "STOREXSTHM", "STOREXSTHD", "FormXSTHBILL", "XT", -1},   {22, "STOREXSFPM", "STOREXSFPD", "FormXSFPBILL", "XF", 0},
        {4, "STOREXSSKM", "STOREXSSKD", "FormXSSKBILL", "SK", 0},     {8, "STORECGFKM", "STORECGFKD", "FormCGFKBILL", "FK", 0},
        {215, "STOREJYCKM", "STOREJYCKD", "FormJYCKBILL", "JC", -1},  {216, "STOREJYCKTHM", "STOREJYCKTHD", "FormJYCKTHBILL", "JH", 1},
        {205, "STOREJYRKM", "STOREJYRKD", "FormJYRKBILL", "JR", 1},   {5, "STORECKDBM", "STORECKDBD", "FormCKDBBILL", "DB", -1},
        {6, "STORECKPDM", "STORECKPDD", "FormCKPDBILL", "PD", -1},    {-1, "STORECSHM", "STORECSHD", "FormCSHBILL", "CS", 1},
        {511, "STOREPLLLMBM", "STOREPLLLMBD", "FormPLLLMBBILL", "PL", 1}, {512, "STORECPJCMBM", "STORECPJCMBD", "FormCPJCMBBILL", "CJ", 1},
    };
    // 18 listed kinds plus one more gives 19. The extra kind is type 213 on STOREGJRKM, checked
    // separately below because it belongs to the ReadOnly family.
    EXPECT_EQ(billKinds().size(), std::size(expected) + 1); // and the read-only estimated receipt
    for (const auto& e : expected) {
        // The master name is lowercased before lookup, so this passes only if billKindByMaster
        // ignores case.
        const BillKind* k = billKindByMaster(QString::fromLatin1(e.master).toLower());
        ASSERT_NE(k, nullptr) << e.master;
        EXPECT_EQ(k, billKindByType(e.type));
        EXPECT_EQ(k, billKindByForm(e.form));
        EXPECT_EQ(k->detailTable(), e.detail);
        // The window class is the form name with a leading "T"; for example, FormCGDDBILL gives
        // TFormCGDDBILL.
        EXPECT_EQ(k->windowClass(), QString("T") + e.form);
        EXPECT_STREQ(k->prefix, e.prefix);
        EXPECT_EQ(k->inOutFlag, e.inOut);
    }
    EXPECT_EQ(billKindByType(213)->masterTable(), "STOREGJRKM");
    EXPECT_EQ(billKindByMaster("STOREGJRKM")->family, BillFamily::ReadOnly);
    // An empty form name and the unused type 3 must give null rather than falling back to some
    // default kind.
    EXPECT_EQ(billKindByForm(""), nullptr);
    EXPECT_EQ(billKindByType(3), nullptr);
}

class BillTables : public LedgerTest {};

// Only BILLID and CODE are written, so BILLTYPE and every flag column come from the database
// defaults. Each table holds just this one row, which is why the SELECTs need no WHERE.
TEST_P(BillTables, DatabaseSuppliesTypesAndZeroFlags)
{
    for (const BillKind& k : billKinds()) {
        db().exec(QStringLiteral("INSERT INTO %1 (BILLID, CODE) VALUES ('X1', 'X-1')").arg(k.masterTable()));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT BILLTYPE FROM %1").arg(k.masterTable())).toInt(), k.billType) << k.stem;
        const RowSet r = db().query(QStringLiteral("SELECT * FROM %1").arg(k.masterTable()));
        // Not every master table has every one of these columns; indexOf returns a negative value
        // for a missing column, and that column is skipped.
        for (const char* flag : {"FLAGPOST", "SFLAG", "STATUS", "DISCAMT", "SUMAMT", "YaoPiaoFlag"})
            if (r.indexOf(flag) >= 0) {
                EXPECT_FALSE(r.value(0, flag).isNull()) << k.stem << " " << flag;
                EXPECT_EQ(r.value(0, flag).toInt(), 0) << k.stem << " " << flag;
            }
    }
    // The bill catalogue holds the posting kinds and not the templates.
    EXPECT_EQ(count("SELECT COUNT(*) FROM VIEWBILL"), 16);
}

// A2 is a box of 12, so 2 boxes are stored as QUANTITY 24, while 3 pieces stay 3. The total is
// 35.1 + 10 = 45.1.
TEST_P(BillTables, SavingLinesKeepsBaseQuantityAndTotal)
{
    BillLine boxes = line("A", 2, "A2");
    boxes.taxAmt = 35.1;
    BillLine pieces = line("A", 3);
    pieces.taxAmt = 10;
    const QString xk = bill(bt::SalesDelivery, {boxes, pieces});
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, xk, xk + "-0001", "QUANTITY").toDouble(), 24);
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, xk, xk + "-0002", "QUANTITY").toDouble(), 3);
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 45.1);

    db().exec("UPDATE STOREXSCKD SET UNITQTY = 1, TAXAMT = 17.55 WHERE ITEMNO = ?", {xk + "-0001"});
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, xk, xk + "-0001", "QUANTITY").toDouble(), 12);
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 27.55);
    db().exec("DELETE FROM STOREXSCKD WHERE ITEMNO = ?", {xk + "-0002"});
    EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 17.55);

    // Returns carry a negative total; count lines keep the counted quantity typed in the base unit.
    BillLine back = line("A", 1);
    back.taxAmt = 11.7;
    // For a purchase return, a line of 11.7 gives a total of -11.7.
    EXPECT_DOUBLE_EQ(masterValue(bt::PurchaseReturn, bill(bt::PurchaseReturn, {back}), "SUMAMT").toDouble(), -11.7);
    // A count line entered as 5 boxes but with quantity set to 7 keeps 7, not 5 × 12 = 60.
    BillLine counted = line("A", 5, "A2");
    counted.quantity = 7;
    const QString pd = bill(bt::StockCount, {counted});
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd, pd + "-0001", "QUANTITY").toDouble(), 7);
}

// The total follows every insert, change, move and delete of a line exactly, adding each line's amount to
// the cent; a new bill starts from zero whatever total its master row was written with.
TEST_P(BillTables, TotalFollowsEachLineExactly)
{
    // Worked sum: 12345678901234.56 + 0.1 + 1.12 = 12345678901235.78. The 999.99 written into the
    // master is ignored.
    BillLine a = line("A", 1), b = line("A", 1), c = line("A", 1);
    a.taxAmt = 12345678901234.56;
    b.taxAmt = 0.1;
    c.taxAmt = 1.115; // a part of a cent: the line counts as 1.12
    const QString xk = bill(bt::SalesDelivery, {a, b, c}, {{"SUMAMT", 999.99}});
    // EXPECT_EQ, not EXPECT_DOUBLE_EQ, so the total must match to the exact double and not just
    // within a tolerance.
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 12345678901235.78);
    db().exec("UPDATE STOREXSCKD SET TAXAMT = 0.2 WHERE ITEMNO = ?", {xk + "-0002"});
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 12345678901235.88);
    db().exec("DELETE FROM STOREXSCKD WHERE ITEMNO = ?", {xk + "-0001"});
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 1.32);
    db().exec("UPDATE STOREXSCKD SET UNITQTY = 4 WHERE ITEMNO = ?", {xk + "-0003"});
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 1.32);

    // A line moved to another bill leaves one total for the other.
    const QString other = bill(bt::SalesDelivery, {});
    db().exec("UPDATE STOREXSCKD SET BILLID = ? WHERE ITEMNO = ?", {other, xk + "-0003"});
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 0.2);
    EXPECT_EQ(masterValue(bt::SalesDelivery, other, "SUMAMT").toDouble(), 1.12);
    // This deletes every line of the detail table. Both totals must reach zero, and signbit checks
    // that other ends at +0 rather than -0 after subtracting 1.12.
    db().exec("DELETE FROM STOREXSCKD");
    EXPECT_EQ(masterValue(bt::SalesDelivery, xk, "SUMAMT").toDouble(), 0);
    EXPECT_FALSE(std::signbit(masterValue(bt::SalesDelivery, other, "SUMAMT").toDouble()));

    // Returns count negative.
    BillLine back = line("A", 1);
    // A large amount must still come back negated exactly.
    back.taxAmt = 70368744177663.91;
    const QString th = bill(bt::SalesReturn, {back});
    EXPECT_EQ(masterValue(bt::SalesReturn, th, "SUMAMT").toDouble(), -70368744177663.91);
    // Posting keeps the total the lines gave.
    BillLine r = line("A", 3);
    r.amt = 3;
    r.taxAmt = 1.115;
    // Each of the three lines counts as 1.12, so the total is 3.36, not the rounded 3 × 1.115.
    // Posting copies that same 3.36 into the vendor flow.
    const QString rk = postNew(bt::PurchaseReceipt, {r, r, r});
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, rk, "SUMAMT").toDouble(), 3.36);
    EXPECT_EQ(db().scalar("SELECT INAMOUNT FROM VENDORBILLFLOW WHERE BILLID = ?", {rk}).toDouble(), 3.36);
}

TEST_P(BillTables, PostedBillsAreReadOnlyExceptTheAllowedColumns)
{
    BillLine l = line("A", 2);
    l.amt = 10;
    const QString rk = postNew(bt::PurchaseReceipt, {l});
    const QString item = rk + "-0001";
    // The refused list covers a line's quantity, warehouse and amount, deleting or adding a line,
    // the master's code and vendor, and deleting the master. Each one must throw.
    const QString refused[] = {
        "UPDATE STORECGRKD SET UNITQTY = 5 WHERE ITEMNO = '" + item + "'",
        "UPDATE STORECGRKD SET STOREID = '02' WHERE ITEMNO = '" + item + "'",
        "UPDATE STORECGRKD SET AMT = 11 WHERE ITEMNO = '" + item + "'",
        "DELETE FROM STORECGRKD WHERE ITEMNO = '" + item + "'",
        "INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY) VALUES ('" + rk + "', 'N', 'A', 'A1', 1)",
        "UPDATE STORECGRKM SET CODE = 'X' WHERE BILLID = '" + rk + "'",
        "UPDATE STORECGRKM SET VENDORID = 'V9' WHERE BILLID = '" + rk + "'",
        "DELETE FROM STORECGRKM WHERE BILLID = '" + rk + "'",
    };
    for (const QString& sql : refused)
        EXPECT_THROW(db().exec(sql), DbError) << sql.toStdString();
    // The client writes the operator after posting, and the invoice issue writes its columns.
    db().exec("UPDATE STORECGRKM SET POSTMAN = '张三', INVOICECODE = 'F1', INVOICEFLAG = 2, STATUS = 1 WHERE BILLID = ?", {rk});
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, rk, "FLAGPOST").toInt(), 1);
    EXPECT_EQ(masterValue(bt::PurchaseReceipt, rk, "POSTMAN").toString(), "张三");
    EXPECT_DOUBLE_EQ(lineValue(bt::PurchaseReceipt, rk, item, "UNITQTY").toDouble(), 2);

    // A count line's AMT values its difference at its cost, so it follows the cost the recompute gives it.
    BillLine found = line("A", 0);
    found.price = 2;
    found.quantity = 3;
    const QString pd = postNew(bt::StockCount, {found});
    // The counted quantity is locked after posting, but APRICE and AMT may be written together,
    // and AMT then reads back 6.
    EXPECT_THROW(db().exec("UPDATE STORECKPDD SET QUANTITY = 4 WHERE BILLID = ?", {pd}), DbError);
    db().exec("UPDATE STORECKPDD SET APRICE = 6, AMT = 6 WHERE BILLID = ?", {pd});
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd, pd + "-0001", "AMT").toDouble(), 6);
}

INSTANTIATE_ENGINES(BillTables);
