/*
 * Tests the account set's stored procedures on each engine. The procedures covered are key and
 * bill-number generation, price candidates, the stock alarm, data repair and invoice status. Each
 * test works on the database that AccountSetTest provides through db(). The helpers wrap
 * db().call() and read one output parameter back as text. LastPrices adds a helper that writes
 * one-line bills straight into the bill tables, so the last-price lookups can be tested without
 * posting through the application. INSTANTIATE_ENGINES runs every suite once per engine.
 */
#include "common/accountset.h"
#include "data/procedures.h"

#include <QSet>

#include <thread>

using namespace kx;
using namespace kx::test;

class AccountProcs : public AccountSetTest {
protected:
    // The input list must include a slot for each output parameter. The value at index `out` of
    // that list comes back as text.
    QString call1(const QString& proc, const QVariantList& in, int out) { return db().call(proc, in).output(out).toString(); }
    // The key procedures take the table name plus an empty output slot, and return the new key at
    // index 1.
    QString key(const QString& proc, const QString& table) { return call1(proc, {table, QVariant()}, 1); }
    // GET_BILL_NO takes the table, the bill date as text and the prefix, and returns the number in
    // slot 3.
    QString billNo(const QString& table, const QString& date, const QString& prefix)
    {
        return call1(QStringLiteral("GET_BILL_NO"), {table, date, prefix, QVariant()}, 3);
    }
    // CODE repeats the id and UNIT is fixed to '个'. DOWNQTY and TOPQTY are the stock limits. A
    // nonzero stopUse marks the goods as stopped, and the alarm test relies on stopped goods being
    // ignored.
    void addGoods(const QString& id, double down, double top, int stopUse = 0)
    {
        db().exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, DOWNQTY, TOPQTY, STOPUSE) "
                                 "VALUES (?, ?, ?, '个', ?, ?, ?)"),
                  {id, id, QStringLiteral("货品") + id, down, top, stopUse});
    }
};

// Table names compare without regard to case or surrounding spaces, so "GOODSunit", "GOODSUNIT"
// and " goodsunit " share one counter and get 1, 2 and 3. The procedure name is matched the same
// way. The suffix picks the key width: 8 digits by default, 2 for 00 and 4 for 04.
TEST_P(AccountProcs, KeysFollowOneSequencePerTableWhateverTheCase)
{
    struct Step {
        const char* proc;
        const char* table;
        const char* key;
    };
    const Step steps[] = {
        {"GETKEYVALUE", "GOODS", "00000001"},   {"GETKEYVALUE", "GOODSunit", "00000001"},
        {"GETKEYVALUE", "GOODSUNIT", "00000002"}, {"getkeyvalue", " goodsunit ", "00000003"},
        {"GETKEYVALUE", "STORECGRKM", "00000001"}, {"GETKEYVALUE00", "EMPTYPE", "01"},
        {"GETKEYVALUE00", "EMPTYPE", "02"},     {"GETKEYVALUE04", "BUMEN", "0001"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(key(QString::fromLatin1(s.proc), QString::fromLatin1(s.table)), QString::fromLatin1(s.key))
            << s.proc << " " << s.table;
    // A short key that outgrows its width gets longer instead of starting again.
    db().exec(QStringLiteral("UPDATE KEYVALUETABLE SET KEYVALUE = 99 WHERE TABLENAME = 'EMPTYPE'"));
    // The counter is set to 99, so the next key is 100. It has three digits rather than wrapping
    // to "01".
    EXPECT_EQ(key(QStringLiteral("GETKEYVALUE00"), QStringLiteral("EMPTYPE")), QStringLiteral("100"));
    // A table name of blanks only is refused.
    EXPECT_THROW(key(QStringLiteral("GETKEYVALUE"), QStringLiteral("  ")), DbError);
}

// Two connections draw 300 keys each from one table. They alternate the spelling of its name, so
// both spellings hit the same counter.
TEST_P(AccountProcs, KeysNeverRepeatBetweenTwoConnections)
{
    constexpr int perThread = 300;
    QStringList got[2];
    std::string failure[2];
    auto worker = [&](int t) {
        try {
            // Each thread opens its own connection, so the two draws really compete at the
            // database.
            auto c = scratch().connect();
            for (int i = 0; i < perThread; ++i)
                got[t] << c->call(QStringLiteral("GETKEYVALUE"), {i % 2 ? "GOODSunit" : "GOODSUNIT", QVariant()})
                              .output(1).toString();
        } catch (const std::exception& e) {
            // An exception escaping a std::thread would call std::terminate. It is recorded
            // instead and checked after both joins.
            failure[t] = e.what();
        }
    };
    std::thread a(worker, 0), b(worker, 1);
    a.join();
    b.join();
    ASSERT_EQ(failure[0], "");
    ASSERT_EQ(failure[1], "");
    QSet<QString> all;
    for (const QStringList& l : got)
        for (const QString& k : l)
            all.insert(k);
    // 600 distinct values out of 600 draws means no key was handed out twice.
    EXPECT_EQ(all.size(), 2 * perThread);
    EXPECT_TRUE(all.contains(QStringLiteral("00000001")));
    // The counter starts at 1, and its last value is 2 * 300 = 600, padded to 8 digits as
    // "00000600".
    EXPECT_TRUE(all.contains(QStringLiteral("%1").arg(2 * perThread, 8, 10, QLatin1Char('0'))));
}

// By default numbers run per table and per month as prefix-YYYY-MM-NNNN. Dates within July
// continue one counter, and August starts again at 0001. A different table, such as STOREXSCKM,
// has its own counter.
TEST_P(AccountProcs, BillNumbersByMonthOrByDay)
{
    EXPECT_EQ(billNo("STORECGRKM", "2004-07-01", "RK"), "RK-2004-07-0001");
    EXPECT_EQ(billNo("STORECGRKM", "2004-07-31", "RK"), "RK-2004-07-0002");
    EXPECT_EQ(billNo("storecgrkm", "2004-07-15", "RK"), "RK-2004-07-0003");
    EXPECT_EQ(billNo("STORECGRKM", "2004-08-01", "RK"), "RK-2004-08-0001");
    EXPECT_EQ(billNo("STOREXSCKM", "2004-07-01", "XK"), "XK-2004-07-0001");

    // BILLNOFLAG '0' switches to daily numbering. The day joins the number, and each day starts
    // again at 0001.
    db().exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = '0' WHERE OPTIONNAME = 'BILLNOFLAG'"));
    EXPECT_EQ(billNo("STORECGRKM", "2004-07-01", "RK"), "RK-2004-07-01-0001");
    EXPECT_EQ(billNo("STORECGRKM", "2004-07-01", "RK"), "RK-2004-07-01-0002");
    EXPECT_EQ(billNo("STORECGRKM", "2004-07-02", "RK"), "RK-2004-07-02-0001");

    // An empty date, month 13, a date without dashes and February 30 are all refused.
    for (const char* date : {"", "2004-13-01", "20040701", "2004-02-30"})
        EXPECT_THROW(billNo("STORECGRKM", date, "RK"), DbError) << date;
    // A table name that carries a second statement is refused rather than run.
    EXPECT_THROW(billNo("STORECGRKM; DROP TABLE GOODS", "2004-07-01", "RK"), DbError);
}

TEST_P(AccountProcs, BillNumbersSkipNumbersAlreadyOnABill)
{
    // The codes 0001 and 0002 already sit in the table's CODE column, so the counter must step
    // past them and return 0003.
    db().exec(QStringLiteral("CREATE TABLE KXNOTEST (BILLID VARCHAR(20) PRIMARY KEY, CODE VARCHAR(30))"));
    db().exec(QStringLiteral("INSERT INTO KXNOTEST VALUES ('1', 'TT-2010-01-0001'), ('2', 'TT-2010-01-0002')"));
    EXPECT_EQ(billNo("KXNOTEST", "2010-01-05", "TT"), "TT-2010-01-0003");
    EXPECT_EQ(billNo("KXNOTEST", "2010-01-05", "TT"), "TT-2010-01-0004");
}

// For the level-2 client the sales candidates come in this order: LPRICE2 (10.5), then SPRICE,
// then VIPPRICE. The level-0 client gets no level price. Purchase candidates are PPRICE then
// MAXPPRICE. Unknown goods yield no rows.
TEST_P(AccountProcs, PriceCandidatesComeInOrderOfPreference)
{
    addGoods(QStringLiteral("G1"), 0, 0);
    db().exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE, PPRICE, SPRICE, VIPPRICE, "
                             "MAXPPRICE, LPRICE2) VALUES ('G1', 'U1', 1, '个', 1, 8, 12.5, 11, 9, 10.5)"));
    db().exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME, LEV) VALUES ('C2', 'C2', '二级客户', 2), "
                             "('C0', 'C0', '普通客户', 0)"));
    auto rows = [&](const char* proc, const char* party) {
        QList<QPair<double, QString>> out;
        const ProcResult r = db().call(QString::fromLatin1(proc), {party, "G1", "U1"});
        for (int i = 0; i < r.rows->size(); ++i)
            out.append({r.rows->value(i, "PRICE").toDouble(), r.rows->value(i, "pricename").toString()});
        return out;
    };
    using P = QList<QPair<double, QString>>;
    EXPECT_EQ(rows("GETGOODS_XSPRICE", "C2"), (P{{10.5, "二级价"}, {12.5, "销售价"}, {11, "会员价"}}));
    EXPECT_EQ(rows("GETGOODS_XSPRICE", "C0"), (P{{12.5, "销售价"}, {11, "会员价"}}));
    EXPECT_EQ(rows("GETGOODS_CGPRICE", "V1"), (P{{8, "进价"}, {9, "最高进价"}}));
    EXPECT_TRUE(db().call(QStringLiteral("GETGOODS_XSPRICE"), {"C2", "NOPE", "U1"}).rows->isEmpty());

    // With no bills on file, the last purchase price equals the goods unit's PPRICE of 8. Unknown
    // goods give 0, and a trailing space in the procedure name is accepted.
    EXPECT_DOUBLE_EQ(db().call(QStringLiteral("GET_Last_INPRICE"), {"G1", "U1", QVariant()}).output(2).toDouble(), 8);
    EXPECT_DOUBLE_EQ(db().call(QStringLiteral("GET_Last_INPRICE "), {"NOPE", "U1", QVariant()}).output(2).toDouble(), 0);
}

// STORELEDGER_BJ lists goods whose total stock EQTY lies below DOWNQTY or above TOPQTY. A limit of
// 0 means no limit. At first no stock exists, so only A (0 < 5) is listed.
TEST_P(AccountProcs, StockAlarmListsGoodsOutsideTheirLimits)
{
    addGoods(QStringLiteral("A"), 5, 0);      // below its minimum
    addGoods(QStringLiteral("B"), 0, 15);     // within: at most 15
    addGoods(QStringLiteral("C"), 5, 0, 1);   // stopped goods raise no alarm
    addGoods(QStringLiteral("D"), 0, 0);      // no limits
    auto alarm = [&] {
        QStringList ids;
        const ProcResult r = db().call(QStringLiteral("STORELEDGER_BJ"), {"200407"});
        for (int i = 0; i < r.rows->size(); ++i)
            ids << QStringLiteral("%1:%2").arg(r.rows->value(i, "GOODSID").toString()).arg(r.rows->value(i, "EQTY").toDouble());
        return ids;
    };
    EXPECT_EQ(alarm(), QStringList({"A:0"}));

    // With a stock of 10 in each of two warehouses, A (minimum 5) is fine and B (maximum 15) is over.
    for (const char* g : {"A", "B", "C"})
        db().exec(QStringLiteral("INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES (?, '01', 10, 0), (?, '02', 10, 0)"),
                  {g, g});
    // Stock is summed over warehouses: 10 + 10 = 20. A is at or above 5, and B exceeds 15, so it
    // is listed. C is stopped and D has no limits.
    EXPECT_EQ(alarm(), QStringList({"B:20"}));
}

// G2 already has a base unit and G1 has none. Running UPDATE_DATA twice must leave exactly two
// base units, one per goods, with no duplicates from the second run. It must also restore the
// deleted BILLNOFLAG option as '1'.
TEST_P(AccountProcs, UpdateDataRestoresBaseUnitsAndOptions)
{
    addGoods(QStringLiteral("G1"), 0, 0);
    addGoods(QStringLiteral("G2"), 0, 0);
    db().exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('G2', 'X', 1, '个', 1)"));
    db().exec(QStringLiteral("DELETE FROM ACCOPTIONS WHERE OPTIONNAME = 'BILLNOFLAG'"));
    for (int i = 0; i < 2; ++i)
        db().call(QStringLiteral("UPDATE_DATA"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSUNIT WHERE UNITTYPE = 1")).toInt(), 2);
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT UNITNAME FROM VIEWGOODSBASEUNIT2013 WHERE GOODSID = 'G1'")).toString(),
              QStringLiteral("个"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'BILLNOFLAG'")).toString(),
              QStringLiteral("1"));
}

// The bill id and the value 2 are inputs, followed by six output slots. Outputs 2 to 7 are the
// status text, invoice code, invoice date, invoice type, invoiced amount and the amount still
// open.
TEST_P(AccountProcs, InvoiceStatusOfABill)
{
    auto status = [&](const char* bill) {
        const ProcResult r = db().call(QStringLiteral("GET_FaPiao_NO"), {bill, 2, {}, {}, {}, {}, {}, {}});
        return QStringLiteral("%1|%2|%3|%4|%5|%6").arg(r.output(2).toString(), r.output(3).toString(), r.output(4).toString(),
                                                     r.output(5).toString()).arg(r.output(6).toDouble()).arg(r.output(7).toDouble());
    };
    EXPECT_EQ(status("NONE"), "否||||0|0");
    // The table is created only when the fixture's schema lacks it.
    if (!db().dialect().hasTable(db(), QStringLiteral("STOREXSCKM")))
        db().exec(QStringLiteral("CREATE TABLE STOREXSCKM (BILLID VARCHAR(30) PRIMARY KEY, INVOICECODE VARCHAR(100), "
                                 "INVOICEDATE DATE, INVOICEFLAG INTEGER, FAPIAOAMT DOUBLE PRECISION, SUMAMT DOUBLE PRECISION)"));
    db().exec(QStringLiteral("INSERT INTO STOREXSCKM (BILLID, INVOICECODE, INVOICEDATE, INVOICEFLAG, FAPIAOAMT, SUMAMT) "
                             "VALUES ('B1', 'NO.1', ?, 3, 100, 100), ('B2', 'NO.2', ?, 2, 40, 100), ('B3', NULL, NULL, NULL, NULL, 80)"),
              {QDate(2004, 7, 1), QDate(2004, 7, 2)});
    // B1 is invoiced in full (100 of 100, flag 3), so nothing is open. B2 has 40 of 100 invoiced,
    // leaving 60. B3 has no invoice, so all of its 80 is open.
    EXPECT_EQ(status("B1"), "是|NO.1|2004-07-01|增值税发票|100|0");
    EXPECT_EQ(status("B2"), "部分|NO.2|2004-07-02|普通发票|40|60");
    EXPECT_EQ(status("B3"), "否||||0|80");
}

INSTANTIATE_ENGINES(AccountProcs);

// Reuses the AccountProcs helpers. kind selects the pair of tables STORE<kind>M and STORE<kind>D,
// and partyColumn names the vendor or client column of the master row.
class LastPrices : public AccountProcs {
protected:
    // A bill of one line, posted or not, written straight into the bill tables.
    void bill(const QString& kind, const QString& id, const QDate& date, const QString& partyColumn, const QString& party,
              double price, bool posted)
    {
        db().exec(QStringLiteral("INSERT INTO STORE%1M (BILLID, CODE, BILLDATE, %2) VALUES (?, ?, ?, ?)").arg(kind, partyColumn),
                  {id, id, date, party});
        db().exec(QStringLiteral("INSERT INTO STORE%1D (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, UNITPRICE) "
                                 "VALUES (?, '1', 'G1', 'U1', 1, ?)").arg(kind),
                  {id, price});
        // FLAGPOST = 1 marks a bill as posted. The test below shows that unposted bills are
        // ignored.
        if (posted)
            db().exec(QStringLiteral("UPDATE STORE%1M SET FLAGPOST = 1 WHERE BILLID = ?").arg(kind), {id});
    }
};

// The latest posted purchase overall is R2 at 7.5, because the later R3 is unposted. Per vendor,
// V1's newest posted price is 7 and V2's is 7.5. V3 has no bills, so it falls back to PPRICE 8. On
// the sales side C1 gets 13, and C9 falls back to SPRICE 12.5.
TEST_P(LastPrices, ComeFromTheLatestPostedBills)
{
    addGoods(QStringLiteral("G1"), 0, 0);
    db().exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE, PPRICE, SPRICE, MAXPPRICE) "
                             "VALUES ('G1', 'U1', 1, '个', 1, 8, 12.5, 9)"));
    bill("CGRK", "R1", QDate(2004, 7, 1), "VENDORID", "V1", 7, true);
    bill("CGRK", "R2", QDate(2004, 7, 5), "VENDORID", "V2", 7.5, true);
    bill("CGRK", "R3", QDate(2004, 7, 9), "VENDORID", "V1", 6, false);   // not posted: not a price yet
    bill("XSCK", "S1", QDate(2004, 7, 2), "CLIENTID", "C1", 13, true);

    EXPECT_DOUBLE_EQ(db().call(QStringLiteral("GET_Last_INPRICE "), {"G1", "U1", QVariant()}).output(2).toDouble(), 7.5);
    auto first = [&](const char* proc, const char* party) {
        const ProcResult r = db().call(QString::fromLatin1(proc), {party, "G1", "U1"});
        return QStringLiteral("%1 %2").arg(r.rows->value(0, "PRICE").toDouble()).arg(r.rows->value(0, "pricename").toString());
    };
    EXPECT_EQ(first("GETGOODS_CGPRICE", "V1"), QStringLiteral("7 最近进价"));
    EXPECT_EQ(first("GETGOODS_CGPRICE", "V2"), QStringLiteral("7.5 最近进价"));
    EXPECT_EQ(first("GETGOODS_CGPRICE", "V3"), QStringLiteral("8 进价"));
    EXPECT_EQ(first("GETGOODS_XSPRICE", "C1"), QStringLiteral("13 最近售价"));
    EXPECT_EQ(first("GETGOODS_XSPRICE", "C9"), QStringLiteral("12.5 销售价"));
}

INSTANTIATE_ENGINES(LastPrices);
