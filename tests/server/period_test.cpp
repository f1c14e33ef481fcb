// Period processing on the server: enabling, the cost recompute by costing method, closing, undoing the
// last closing, the closed month staying closed, and refusals that leave everything as it was.
#include "ledgerfixture.h"
#include "server/period.h"
#include "server/setupgrade.h"
#include "support/decimalround.h"

#include <thread>

using namespace kx;
using namespace kx::test;
namespace bt = kx::billtype;

namespace {

BillLine in(const QString& goods, double qty, double amt, const QString& store = "01")
{
    BillLine l = line(goods, qty);
    l.amt = l.taxAmt = amt;
    l.store = store;
    return l;
}

BillLine out(const QString& goods, double qty, const QString& store = "01")
{
    BillLine l = line(goods, qty);
    l.store = store;
    l.amt = l.taxAmt = qty * 10;
    return l;
}

} // namespace

class Period : public LedgerTest {
protected:
    int enable(const QString& period, const QDate& date = QDate(2015, 1, 20))
    {
        return db().call("SM_Data_START;1", {period, date, 0}).output(2).toInt();
    }
    int recompute(const QString& period = "201501")
    {
        return db().call("STORE_Calculate_Aprice;1", {period}).output(1).toInt();
    }
    int close(const QString& period = "201501")
    {
        return db().call("SM_DataToNext;1", {period, 0}).output(1).toInt();
    }
    std::pair<QString, QString> reopen(const QString& period)
    {
        const ProcResult r = db().call("SM_DataToNextDel;1", {period, QString(), "0"});
        return {r.output(2).toString(), r.output(1).toString()};
    }
    QString period() { return db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString(); }
    // C counted 7 in warehouse 01 against a book of 10: a loss of 3, posted at the moving average.
    QString postCountLoss()
    {
        BillLine loss = line("C", 0);
        loss.store = "01";
        loss.price = 10;
        loss.quantity = 7;
        return postNew(bt::StockCount, {loss});
    }

    QStringList dump(const QString& sql)
    {
        QStringList out;
        for (const auto& row : db().query(sql).rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 12) : v.toString());
            out << cells.join('|');
        }
        return out;
    }

    // Everything a period step may change.
    QStringList snapshot()
    {
        QStringList s;
        for (const char* sql :
             {"SELECT * FROM DETAILBILLFLOW ORDER BY ID", "SELECT * FROM STOCKBALANCE ORDER BY GOODSID, STOREID",
              "SELECT * FROM GOODSINIT ORDER BY YYYYMM, GOODSID, STOREID", "SELECT * FROM GOODSINITAPRICE ORDER BY YYYYMM, GOODSID",
              "SELECT * FROM PARTYINIT ORDER BY YYYYMM, PARTYKIND, PARTYID", "SELECT * FROM PERIODCLOSE ORDER BY YYYYMM",
              "SELECT * FROM PERIODUNDO ORDER BY YYYYMM, SEQ", "SELECT GOODSID, APRICE FROM GOODS ORDER BY GOODSID",
              "SELECT BILLID, ITEMNO, APRICE FROM STOREXSCKD ORDER BY BILLID, ITEMNO",
              "SELECT BILLID, ITEMNO, APRICE FROM STORECKDBD ORDER BY BILLID, ITEMNO",
              "SELECT BILLID, ITEMNO, APRICE, AMT FROM STORECKPDD ORDER BY BILLID, ITEMNO",
              "SELECT STATUS, STARTDATE FROM ACCINFO", "SELECT * FROM ACCOPTIONS ORDER BY OPTIONNAME"})
            s << dump(sql) << "--";
        return s;
    }

    // Receipt 10 @ 5, delivery 4, receipt 10 @ 8, delivery 6; then the first delivery unposted and
    // posted again, so it now comes last and the second delivery's cost is stale.
    QString staleSequence()
    {
        postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
        const QString s1 = postNew(bt::SalesDelivery, {out("A", 4)});
        postNew(bt::PurchaseReceipt, {in("A", 10, 80)});
        const QString s2 = postNew(bt::SalesDelivery, {out("A", 6)});
        EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, s2, s2 + "-0001", "APRICE").toDouble(), 6.875);
        EXPECT_EQ(unpost(s1, bt::SalesDelivery).code, 2);
        EXPECT_EQ(post(s1, bt::SalesDelivery).code, 2);
        return s2;
    }
};

TEST_P(Period, PeriodArithmeticFollowsTheCalendar)
{
    EXPECT_EQ(server::nextPeriod("202412"), "202501");
    EXPECT_EQ(server::nextPeriod("202501"), "202502");
    EXPECT_EQ(server::previousPeriod("202501"), "202412");
    EXPECT_EQ(server::previousPeriod("202403"), "202402");
}

TEST_P(Period, EnablingNeedsEveryOpeningBillPostedAndHappensOnce)
{
    db().exec("UPDATE ACCINFO SET STATUS = 0");
    setPeriod("199912");
    db().exec("UPDATE CLIENT SET BEGINAMOUNT = 0");
    insertRow("CLIENT", {{"CLIENTID", "K1"}, {"CODE", "K1"}, {"NAME", "客户一"}, {"BEGINAMOUNT", 300.5}});
    insertRow("VENDOR", {{"VENDORID", "V1"}, {"CODE", "V1"}, {"NAME", "供应商一"}, {"BEGINAMOUNT", 120}});
    const QString open = bill(bt::OpeningStock, {in("A", 10, 45), in("C", 4, 8, "02")}, {{"YYYYMM", "199912"}});

    EXPECT_EQ(enable("201503"), 0) << "an unposted opening bill blocks enabling";
    EXPECT_EQ(db().scalar("SELECT STATUS FROM ACCINFO").toInt(), 0);
    EXPECT_EQ(period(), "199912");

    EXPECT_EQ(post(open, bt::OpeningStock).code, 2);
    EXPECT_EQ(enable("2015"), 0) << "a period of six digits";
    EXPECT_EQ(enable("201513"), 0);
    EXPECT_EQ(enable("201503", QDate(2015, 2, 27)), 1);
    EXPECT_EQ(db().scalar("SELECT STATUS FROM ACCINFO").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT STARTDATE FROM ACCINFO").toDate(), QDate(2015, 2, 27));
    EXPECT_EQ(period(), "201503");
    EXPECT_EQ(dump("SELECT GOODSID, STOREID, QTY, AMOUNT FROM GOODSINIT WHERE YYYYMM = '201503' ORDER BY GOODSID"),
              (QStringList{"A|01|10|45", "C|02|4|8"}));
    EXPECT_EQ(dump("SELECT PARTYKIND, PARTYID, AMOUNT FROM PARTYINIT WHERE YYYYMM = '201503' AND PARTYID IN ('K1', 'V1') "
                   "ORDER BY PARTYKIND"),
              (QStringList{"C|K1|300.5", "V|V1|120"}));
    EXPECT_DOUBLE_EQ(db().call("GETGOODSIDEQTY", {"01", "A", "201503"}).output(3).toDouble(), 10);

    const QStringList before = snapshot();
    EXPECT_EQ(enable("201504"), 0) << "enabled twice";
    EXPECT_EQ(snapshot(), before);
}

TEST_P(Period, RecomputeMovingAverageEqualsPostingInTheCurrentOrderAndIsIdempotent)
{
    const QString s2 = staleSequence();
    // In posting order now: receipts 10 @ 5 and 10 @ 8, delivery 6 at 6.50, delivery 4 at 6.50.
    EXPECT_EQ(recompute(), 2);
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, s2, s2 + "-0001", "APRICE").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(amount("A", "01"), 65);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT SUM(OUTAMOUNT) FROM DETAILBILLFLOW WHERE GOODSID = 'A'").toDouble(), 65);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT APRICE FROM GOODS WHERE GOODSID = 'A'").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(db().scalar("SELECT EAMOUNT FROM DETAILBILLFLOW WHERE ID = (SELECT MAX(ID) FROM DETAILBILLFLOW)").toDouble(), 65);

    const QStringList once = snapshot();
    EXPECT_EQ(recompute(), 2);
    EXPECT_EQ(snapshot(), once);
}

// Every figure the recompute writes, to the last bit: rows whose amounts go out at a new cost, a receipt
// whose own amount stays and whose end balance follows an earlier delivery's new cost, rows that keep
// every figure, and the end quantities of the rows a delivery posted again now stands behind (the first
// posting's quantity was still counted in them: 16 and 10 where 20 and 14 are left).
TEST_P(Period, RecomputeWritesEachStaleFigureOfTheFlowsAndLines)
{
    const QString a2 = staleSequence();
    // C by monthly average: the delivery goes out at 5 when posted and at (50 + 80) / 20 = 6.50 recomputed,
    // so the later receipt's end amount becomes 50 - 32.50 + 80.
    postNew(bt::PurchaseReceipt, {in("C", 10, 50)});
    const QString c = postNew(bt::SalesDelivery, {out("C", 5)});
    postNew(bt::PurchaseReceipt, {in("C", 10, 80)});
    const auto figures = [&] {
        QStringList out;
        for (const char* sql : {"SELECT GOODSID, BILLTYPE, INQTY, INPRICE, INAMOUNT, OUTQTY, OUTPRICE, OUTAMOUNT, EQTY, EPRICE, EAMOUNT "
                                "FROM DETAILBILLFLOW ORDER BY ID",
                                "SELECT GOODSID, APRICE FROM STOREXSCKD ORDER BY BILLID, ITEMNO"})
            for (const auto& row : db().query(sql).rows) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << (v.typeId() == QMetaType::QString ? v.toString().trimmed() : QString::number(v.toDouble(), 'g', 17));
                out << cells.join('|');
            }
        return out.join('\n').toStdString();
    };
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, a2, a2 + "-0001", "APRICE").toDouble(), 6.875);
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, c, c + "-0001", "APRICE").toDouble(), 5);
    EXPECT_EQ(recompute(), 2);
    EXPECT_EQ(figures(), QStringList({
                             "A|1|10|5|50|0|0|0|10|5|50",
                             "A|1|10|8|80|0|0|0|20|6.5|130",
                             "A|2|0|0|0|6|6.5|39|14|6.5|91",
                             "A|2|0|0|0|4|6.5|26|10|6.5|65",
                             "C|1|10|5|50|0|0|0|10|5|50",
                             "C|2|0|0|0|5|6.5|32.5|5|3.5|17.5",
                             "C|1|10|8|80|0|0|0|15|6.5|97.5",
                             "A|6.5",
                             "A|6.5",
                             "C|6.5",
                         }).join('\n').toStdString());
}

TEST_P(Period, RecomputeByCostingMethod)
{
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE, PLANPRICE) VALUES ('P', 'P', '钢板', 4, 0, 4)");
    db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('P', 'P1', 1, '张', 1)");
    // Monthly average C: (50 + 80) / 20 = 6.50 for the delivery posted between the receipts.
    postNew(bt::PurchaseReceipt, {in("C", 10, 50), in("P", 10, 50)});
    const QString sale = postNew(bt::SalesDelivery, {out("C", 5), out("P", 3)});
    postNew(bt::PurchaseReceipt, {in("C", 10, 80)});
    // Batch B: the delivery and the count draw on their batch at that batch's price whatever came in later.
    BillLine b = in("B", 10, 30);
    b.batch = "L1";
    postNew(bt::PurchaseReceipt, {b});
    BillLine b2 = in("B", 10, 90);
    b2.batch = "L2";
    postNew(bt::PurchaseReceipt, {b2});
    BillLine draw = out("B", 4);
    draw.reFlow = db().scalar("SELECT ID FROM DETAILBILLFLOW WHERE BATCHCODE = 'L1'").toString();
    const QString batchSale = postNew(bt::SalesDelivery, {draw});
    // Two of the six left of L1 not found: they go at L1's price, not at the goods' average (108 / 16).
    BillLine shortOfL1 = line("B", 0);
    shortOfL1.store = "01";
    shortOfL1.price = 6;
    shortOfL1.quantity = 4;
    shortOfL1.batch = "L1";
    shortOfL1.reFlow = draw.reFlow;
    const QString count = postNew(bt::StockCount, {shortOfL1});

    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, sale, sale + "-0001", "APRICE").toDouble(), 5) << "provisional";
    EXPECT_EQ(recompute(), 2);
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, sale, sale + "-0001", "APRICE").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(amount("C", "01"), 97.5);
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, sale, sale + "-0002", "APRICE").toDouble(), 4) << "planned price";
    EXPECT_DOUBLE_EQ(amount("P", "01"), 38);
    EXPECT_DOUBLE_EQ(lineValue(bt::SalesDelivery, batchSale, batchSale + "-0001", "APRICE").toDouble(), 3);
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, count, count + "-0001", "APRICE").toDouble(), 3);
    EXPECT_DOUBLE_EQ(amount("B", "01"), 102);

    const QStringList once = snapshot();
    EXPECT_EQ(recompute(), 2);
    EXPECT_EQ(snapshot(), once);
}

TEST_P(Period, StockCountGainsKeepTheirLineCostThroughTheRecompute)
{
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE, PLANPRICE) VALUES ('P', 'P', '钢板', 4, 0, 4)");
    db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('P', 'P1', 1, '张', 1)");
    for (const char* goods : {"A", "C", "P"}) {
        SCOPED_TRACE(goods);
        postNew(bt::PurchaseReceipt, {in(goods, 10, 50)});
        // Found 2 at a typed cost of 3, found 1 more at the cost posting proposes.
        BillLine typed = line(goods, 0);
        typed.store = "01";
        typed.price = 10;
        typed.quantity = 12;
        typed.aprice = 3;
        const QString first = postNew(bt::StockCount, {typed});
        BillLine proposed = typed;
        proposed.price = 12;
        proposed.quantity = 13;
        proposed.aprice.reset();
        const QString second = postNew(bt::StockCount, {proposed});
        postNew(bt::PurchaseReceipt, {in(goods, 10, 200)});
        const double posted = lineValue(bt::StockCount, second, second + "-0001", "APRICE").toDouble();
        EXPECT_NEAR(posted, 56.0 / 12, 1e-9) << "the moving average when it was posted";
        EXPECT_EQ(recompute(), 2);
        EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, first, first + "-0001", "APRICE").toDouble(), 3);
        EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, second, second + "-0001", "APRICE").toDouble(), posted);
        EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE BILLID = ? AND ABS(INAMOUNT - 6) < 0.001", {first}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE BILLID = ? AND ABS(INAMOUNT - ?) < 0.001", {second, kx::roundMoney(posted)}), 1);
    }
}

// A count line's AMT is its difference valued at its cost; the recompute that gives a short line its
// month's cost gives it the matching value, and undoing the closing puts both back.
TEST_P(Period, AStockCountLossIsRevaluedWithItsRecomputedCost)
{
    // C by monthly average: the loss goes out at 5 when posted, at (50 + 80) / 20 = 6.50 once recomputed.
    postNew(bt::PurchaseReceipt, {in("C", 10, 50)});
    const QString pd = postCountLoss();
    const auto value = [&](const char* column) { return lineValue(bt::StockCount, pd, pd + "-0001", column); };
    EXPECT_DOUBLE_EQ(value("APRICE").toDouble(), 5);
    EXPECT_DOUBLE_EQ(value("AMT").toDouble(), -15);
    postNew(bt::PurchaseReceipt, {in("C", 10, 80)});

    const QStringList before = snapshot();
    EXPECT_EQ(close(), 1);
    EXPECT_DOUBLE_EQ(value("APRICE").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(value("AMT").toDouble(), -19.5) << "-3 at 6.50";
    EXPECT_EQ(reopen("201502"), std::make_pair(QString("1"), QString()));
    EXPECT_EQ(snapshot(), before);
    EXPECT_DOUBLE_EQ(value("AMT").toDouble(), -15);

    EXPECT_EQ(recompute(), 2);
    EXPECT_DOUBLE_EQ(value("AMT").toDouble(), -19.5);
    const QStringList once = snapshot();
    EXPECT_EQ(recompute(), 2);
    EXPECT_EQ(snapshot(), once);

    // An AMT an earlier build left at the posting's cost is put right though the cost stands.
    db().exec("UPDATE STORECKPDD SET AMT = -15 WHERE BILLID = ?", {pd});
    EXPECT_EQ(recompute(), 2);
    EXPECT_EQ(snapshot(), once);
}

// A set made while a posted count line's AMT was read-only refuses the recompute that revalues a loss;
// opening it with this build brings its guard up to date, after which the recompute goes through, and
// opening it again leaves the guard as it is.
TEST_P(Period, AnEarlierSetGetsTheCountLineGuardAndThenRecomputes)
{
    const bool pg = db().engine() == Engine::Postgres;
    if (pg) {
        db().exec("CREATE OR REPLACE FUNCTION kx_line_guard() RETURNS trigger LANGUAGE plpgsql AS $$\n"
                  "DECLARE posted integer;\n"
                  "BEGIN\n"
                  "  IF TG_OP = 'UPDATE' THEN\n"
                  "    IF (to_jsonb(NEW) - ARRAY['aprice','detailbillflowid','wcqty','zhongzhiqty']) IS NOT DISTINCT FROM "
                  "(to_jsonb(OLD) - ARRAY['aprice','detailbillflowid','wcqty','zhongzhiqty']) THEN\n"
                  "      RETURN NEW;\n"
                  "    END IF;\n"
                  "  END IF;\n"
                  "  IF TG_OP <> 'INSERT' THEN\n"
                  "    EXECUTE format('SELECT flagpost FROM %I WHERE billid = $1', TG_ARGV[0]) INTO posted USING OLD.billid;\n"
                  "    IF posted = 1 THEN RAISE EXCEPTION '单据已经记帐，不能修改明细'; END IF;\n"
                  "  END IF;\n"
                  "  IF TG_OP <> 'DELETE' THEN\n"
                  "    EXECUTE format('SELECT flagpost FROM %I WHERE billid = $1', TG_ARGV[0]) INTO posted USING NEW.billid;\n"
                  "    IF posted = 1 THEN RAISE EXCEPTION '单据已经记帐，不能修改明细'; END IF;\n"
                  "    RETURN NEW;\n"
                  "  END IF;\n"
                  "  RETURN OLD;\n"
                  "END $$");
        db().exec("DROP TRIGGER STORECKPDD_B_GUARD ON STORECKPDD");
        db().exec("CREATE TRIGGER STORECKPDD_B_GUARD BEFORE INSERT OR UPDATE OR DELETE ON STORECKPDD FOR EACH ROW "
                  "EXECUTE FUNCTION kx_line_guard('storeckpdm')");
    } else {
        // The receipt lines' guard is the count lines' as it was: every column of the line.
        const QString receipt = db().scalar("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'STORECGRKD_GUARDU'").toString();
        db().exec("DROP TRIGGER STORECKPDD_GUARDU");
        db().exec(QString(receipt).replace("STORECGRKD", "STORECKPDD").replace("STORECGRKM", "STORECKPDM"));
    }
    postNew(bt::PurchaseReceipt, {in("C", 10, 50)});
    const QString pd = postCountLoss();
    const QString rk = postNew(bt::PurchaseReceipt, {in("C", 10, 80)});
    const QStringList before = snapshot();
    EXPECT_THROW(recompute(), DbError);
    EXPECT_EQ(snapshot(), before);

    db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = '0:earlier' WHERE OPTIONNAME = 'UPGRADEMARK'");
    db().exec("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) SELECT 'UPGRADEMARK', '0:earlier' WHERE NOT EXISTS "
              "(SELECT 1 FROM ACCOPTIONS WHERE OPTIONNAME = 'UPGRADEMARK')");
    QStringList failures;
    EXPECT_TRUE(server::upgradeOpenedSet(db(), [&](const QString& f) { failures << f; }));
    EXPECT_EQ(failures, QStringList());
    EXPECT_EQ(recompute(), 2);
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd, pd + "-0001", "APRICE").toDouble(), 6.5);
    EXPECT_DOUBLE_EQ(lineValue(bt::StockCount, pd, pd + "-0001", "AMT").toDouble(), -19.5);
    EXPECT_THROW(db().exec("UPDATE STORECGRKD SET AMT = 1 WHERE BILLID = ?", {rk}), DbError);
    EXPECT_THROW(db().exec("UPDATE STORECKPDD SET QUANTITY = 1 WHERE BILLID = ?", {pd}), DbError);

    // Up to date: only read.
    const qint64 sent = db().statementCount();
    server::ensureCountLineGuard(db());
    EXPECT_EQ(db().statementCount() - sent, pg ? 2 : 1);
}

TEST_P(Period, TransfersCarryTheRecomputedCostOverAllWarehousesOrPerWarehouse)
{
    for (int perStore : {1, 0}) {
        SCOPED_TRACE(perStore);
        db().exec("DELETE FROM DETAILBILLFLOW");
        db().exec("DELETE FROM STOCKBALANCE");
        db().exec("DELETE FROM GOODSINIT");
        db().exec("UPDATE GOODS SET APRICE = 0");
        setOption("STOREHSFS", perStore);
        setOption("NEGCLOSEOFF", 1);
        // C monthly: 01 receives 10 @ 4 and later 10 @ 6; 02 receives 10 @ 10; 01 sends 5 to 02.
        postNew(bt::PurchaseReceipt, {in("C", 10, 40), in("C", 10, 100, "02")});
        const QString t = postNew(bt::Transfer, {line("C", 5)}, {{"CLIENTID", "01"}, {"VENDORID", "02"}});
        postNew(bt::PurchaseReceipt, {in("C", 10, 60)});
        EXPECT_EQ(recompute(), 2);
        // Per warehouse: 01's average (40 + 60) / 20 = 5; over all: (40 + 100 + 60) / 30.
        const double unit = perStore ? 5.0 : 200.0 / 30.0;
        EXPECT_NEAR(lineValue(bt::Transfer, t, t + "-0001", "APRICE").toDouble(), kx::roundMoney(5 * unit) / 5, 1e-9);
        EXPECT_NEAR(amount("C", "02"), 100 + kx::roundMoney(5 * unit), 1e-9);
        EXPECT_NEAR(amount("C", "01") + amount("C", "02"), 200, 1e-9);
    }
}

TEST_P(Period, ClosingKeepsThePeriodBalancesAndClosesTheMonth)
{
    insertRow("CLIENT", {{"CLIENTID", "K1"}, {"CODE", "K1"}, {"NAME", "客户一"}, {"BEGINAMOUNT", 100}});
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)}, {{"VENDORID", "V9"}});
    const QString sale = postNew(bt::SalesDelivery, {out("A", 4)}, {{"CLIENTID", "K1"}});
    const QString pending = bill(bt::SalesDelivery, {out("A", 1)}, {{"CLIENTID", "K1"}});

    const QStringList before = snapshot();
    EXPECT_EQ(close(), 0) << "an unposted bill of the month";
    EXPECT_EQ(close("201412"), 0) << "a stale period";
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(post(pending, bt::SalesDelivery).code, 2);

    EXPECT_EQ(close(), 1);
    EXPECT_EQ(period(), "201502");
    EXPECT_EQ(dump("SELECT GOODSID, STOREID, QTY, AMOUNT FROM GOODSINIT WHERE YYYYMM = '201502'"), QStringList{"A|01|5|25"});
    EXPECT_EQ(dump("SELECT AMOUNT FROM PARTYINIT WHERE YYYYMM = '201502' AND PARTYKIND = 'C' AND PARTYID = 'K1'"),
              QStringList{"150"});
    EXPECT_EQ(dump("SELECT YYYYMM, NEXTYYYYMM FROM PERIODCLOSE"), QStringList{"201501|201502"});

    // The closed month's bills can no longer be posted, unposted, changed or deleted.
    // A workstation that opened its window before the closing still saves into the old month: refused in
    // the saving transaction, new bill or changed one, and nothing of it stays.
    try {
        Transaction tx(db());
        bill(bt::SalesDelivery, {out("A", 1)});
        tx.commit();
        ADD_FAILURE() << "a bill saved into the closed month";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("会计期间已经结帐"))) << e.message().toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM STOREXSCKM"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STOREXSCKD"), 2);
    const QString next = bill(bt::SalesDelivery, {out("A", 1)}, {{"YYYYMM", "201502"}, {"BILLDATE", QDate(2015, 2, 3)}});
    EXPECT_THROW(db().exec("UPDATE STOREXSCKM SET YYYYMM = '201501' WHERE BILLID = ?", {next}), DbError);
    EXPECT_EQ(db().exec("UPDATE STOREXSCKM SET MEMO = 'x' WHERE BILLID = ?", {next}), 1) << "the open month saves as before";
    EXPECT_EQ(unpost(sale, bt::SalesDelivery).code, 1);
    EXPECT_THROW(db().exec("DELETE FROM STOREXSCKM WHERE BILLID = ?", {sale}), DbError);
    EXPECT_THROW(db().exec("UPDATE STOREXSCKD SET UNITQTY = 9 WHERE BILLID = ?", {sale}), DbError);
    EXPECT_EQ(close("201501"), 0) << "closing the same month twice";
}

TEST_P(Period, UndoingTheLastClosingRestoresExactlyTheStateBefore)
{
    const auto notEnabled = [&] {
        db().exec("UPDATE ACCINFO SET STATUS = 0");
        const auto r = reopen("201501");
        db().exec("UPDATE ACCINFO SET STATUS = 1");
        return r;
    }();
    EXPECT_EQ(notEnabled.first, "0");
    EXPECT_EQ(notEnabled.second, "帐套未启用，不能取消结帐");
    EXPECT_EQ(reopen("201501"), std::make_pair(QString("0"), QString("没有可以取消的月末结帐")));

    staleSequence(); // the closing's recompute changes costs
    const QStringList before = snapshot();
    EXPECT_EQ(close(), 1);
    EXPECT_NE(snapshot(), before);
    EXPECT_EQ(reopen("201501").first, "0") << "stale period";
    EXPECT_EQ(reopen("201502"), std::make_pair(QString("1"), QString()));
    EXPECT_EQ(snapshot(), before);

    // With a bill posted in the new month the closing stays.
    EXPECT_EQ(close(), 1);
    setPeriod("201502");
    postNew(bt::PurchaseReceipt, {in("A", 1, 5)}, {{"YYYYMM", "201502"}});
    const QStringList closed = snapshot();
    EXPECT_EQ(reopen("201502"), std::make_pair(QString("0"), QString("本期已有记帐单据，不能取消结帐")));
    EXPECT_EQ(snapshot(), closed);
}

TEST_P(Period, UndoingAClosingPutsBackEveryFigureToTheLastBit)
{
    // A delivery of monthly-average goods leaving 11 units worth 50.63 (an end price of 50.63 / 11): a figure
    // whose shortest decimal text the embedded engine does not read back as the same number. The closing
    // revalues the delivery at the month's average; its journal must keep the figures it replaces exactly.
    postNew(bt::PurchaseReceipt, {in("C", 14, 64.44)});
    postNew(bt::SalesDelivery, {out("C", 3)});
    postNew(bt::PurchaseReceipt, {in("C", 10, 80)});
    const auto exact = [&] {
        QStringList out;
        for (const char* sql : {"SELECT ID, INPRICE, INAMOUNT, OUTPRICE, OUTAMOUNT, EPRICE, EAMOUNT FROM DETAILBILLFLOW ORDER BY ID",
                                "SELECT BILLID, ITEMNO, APRICE FROM STOREXSCKD ORDER BY BILLID, ITEMNO",
                                "SELECT GOODSID, STOREID, AMOUNT FROM STOCKBALANCE ORDER BY GOODSID, STOREID",
                                "SELECT GOODSID, APRICE FROM GOODS ORDER BY GOODSID"})
            for (const auto& row : db().query(sql).rows) {
                QStringList cells;
                for (const QVariant& v : row)
                    cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString().trimmed());
                out << cells.join('|');
            }
        return out;
    };
    const QStringList before = exact();
    EXPECT_EQ(close(), 1);
    EXPECT_NE(exact(), before);
    EXPECT_EQ(reopen("201502"), std::make_pair(QString("1"), QString()));
    EXPECT_EQ(exact(), before);
}

TEST_P(Period, AnInterruptedRecomputeLeavesThePeriodAsItWas)
{
    staleSequence();
    const QStringList before = snapshot();
    if (db().engine() == Engine::Sqlite) {
        db().exec("CREATE TRIGGER KX_CUT BEFORE UPDATE ON STOCKBALANCE BEGIN SELECT RAISE(ABORT, 'connection lost'); END");
    } else {
        db().exec("CREATE FUNCTION kx_cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'connection lost'; END $$");
        db().exec("CREATE TRIGGER KX_CUT BEFORE UPDATE ON STOCKBALANCE FOR EACH ROW EXECUTE FUNCTION kx_cut()");
    }
    EXPECT_THROW(recompute(), DbError);
    EXPECT_THROW(close(), DbError);
    EXPECT_EQ(snapshot(), before);
    db().exec("DROP TRIGGER KX_CUT" + QString(db().engine() == Engine::Postgres ? " ON STOCKBALANCE" : ""));
    EXPECT_EQ(recompute(), 2);
}

TEST_P(Period, AStepThatFailsAtItsLastWriteChangesNothing)
{
    // Each step is cut at the last write before it moves the period: everything it did before is undone.
    const auto cut = [&](const QString& table, const QString& event) {
        if (db().engine() == Engine::Sqlite) {
            db().exec(QString("CREATE TRIGGER KX_CUT BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'connection lost'); END").arg(event, table));
        } else {
            db().exec("CREATE OR REPLACE FUNCTION kx_cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'connection lost'; END $$");
            db().exec(QString("CREATE TRIGGER KX_CUT BEFORE %1 ON %2 FOR EACH ROW EXECUTE FUNCTION kx_cut()").arg(event, table));
        }
        return table;
    };
    const auto uncut = [&](const QString& table) {
        db().exec("DROP TRIGGER KX_CUT" + QString(db().engine() == Engine::Postgres ? " ON " + table : QString()));
    };
    insertRow("CLIENT", {{"CLIENTID", "K1"}, {"CODE", "K1"}, {"NAME", "客户一"}, {"BEGINAMOUNT", 100}});

    // Enabling: the account set's status and the first period's stock openings are written before the parties'.
    db().exec("UPDATE ACCINFO SET STATUS = 0");
    setPeriod("201412");
    QStringList before = snapshot();
    QString t = cut("PARTYINIT", "INSERT");
    EXPECT_THROW(enable("201501"), DbError);
    EXPECT_EQ(snapshot(), before);
    uncut(t);
    ASSERT_EQ(enable("201501"), 1);

    // Closing: the recompute, the next month's openings, then the closing's record.
    staleSequence();
    before = snapshot();
    t = cut("PERIODCLOSE", "INSERT");
    EXPECT_THROW(close(), DbError);
    EXPECT_EQ(snapshot(), before);
    uncut(t);
    ASSERT_EQ(close(), 1);

    // Undoing: the journal restored and the openings removed, then the closing's record.
    const QStringList closed = snapshot();
    t = cut("PERIODCLOSE", "DELETE");
    EXPECT_THROW(reopen("201502"), DbError);
    EXPECT_EQ(snapshot(), closed);
    uncut(t);
    EXPECT_EQ(reopen("201502").first, "1");
    EXPECT_EQ(snapshot(), before);
}

TEST_P(Period, TwoWorkstationsClosingAtOnceCloseOneMonth)
{
    postNew(bt::PurchaseReceipt, {in("A", 10, 50)});
    int answers[2] = {-1, -1};
    std::vector<std::thread> threads;
    for (int k = 0; k < 2; ++k)
        threads.emplace_back([&, k] {
            auto c = scratch().connect();
            answers[k] = c->call("SM_DataToNext;1", {"201501", 0}).output(1).toInt();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(answers[0] + answers[1], 1);
    EXPECT_EQ(period(), "201502");
    EXPECT_EQ(count("SELECT COUNT(*) FROM PERIODCLOSE"), 1);
}

INSTANTIATE_ENGINES(Period);
