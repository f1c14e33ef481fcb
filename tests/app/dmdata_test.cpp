/*
 * Tests the TDmData lookup and fill helpers against a seeded scratch set on each engine that
 * INSTANTIATE_ENGINES registers. Name lookups and row fillers read seeded records: goods G1 with
 * units U1 and U2, store S1, client C1 and vendor V1. The price, invoice, alarm, recompute and key
 * tests in DmData script procedure results through scoped ProcFake objects. The upgrade test
 * counts the statements sent on dm's connection. DmDataServer cases call the procedures with no
 * ProcFake, so their keys, bill numbers and alarm rows come from the database itself.
 */
#include "appfixture.h"

#include "app/accountsettings.h"
#include "data/dataset.h"
#include "app/systeminfo.h"
#include "server/setupgrade.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

namespace kx::test {

namespace {

// Adds nothing to AppFixture; it gives these parameterised cases their own suite name for engine
// instantiation.
class DmData : public AppFixture {};

// Declares every column the goods fillers write, so a filler never meets a missing field here;
// only GoodsID and UNITID are set and the rest start null.
RecordRow goodsRow(const QString& goodsId, const QString& unitId = {})
{
    RecordRow row({"GoodsID", "UNITID", "GoodsCODE", "goodsname", "Longname", "unit", "unitBase", "Rate", "unit1",
                   "unit2", "Rate1", "Rate2", "SPECNAME", "INF_COSTINGTYPEID", "VALIDDAY", "VENDORFLAG", "maxpprice",
                   "MINSprice", "OLDCODE", "MODELNAME", "MAKEAREA", "Factory", "STOREID"});
    row.setValue("GoodsID", goodsId);
    row.setValue("UNITID", unitId);
    return row;
}

} // namespace

TEST_P(DmData, NameLookupsFindWholeKeysAndGiveEmptyTextOtherwise)
{
    // fn is a pointer to a TDmData member taking the key; the loop calls it on *dm, so one table
    // covers every lookup.
    struct Case {
        QString (TDmData::*fn)(const QString&);
        QString key, expected;
    };
    // Matching is exact: "S" (a prefix), "s1" (wrong case) and barcode "690123" (one digit short)
    // all give empty text, as do the unknown type and area "99".
    const QList<Case> cases = {
        {&TDmData::GetStoreName, "S1", "一号仓"},        {&TDmData::GetStoreName, "S", ""},
        {&TDmData::GetStoreName, "s1", ""},              {&TDmData::GetVendorName, "V1", "太古"},
        {&TDmData::GetClientName, "C1", "好又多"},       {&TDmData::GetEmployName, "E1", "王五"},
        {&TDmData::GetBumenName, "B1", "销售部"},        {&TDmData::GetPayTypeName, "P1", "现金"},
        {&TDmData::GetGoodsTypeName, "01", "饮料"},      {&TDmData::GetGoodsTypeLongName, "01", "食品/饮料"},
        {&TDmData::GetGoodsTypeName, "99", ""},          {&TDmData::GetGoodsTypeLongName, "99", ""},
        {&TDmData::GetAreaName, "01", "华南"},           {&TDmData::GetAreaLongName, "01", "中国/华南"},
        {&TDmData::GetGoodsIDByBarcode, "6901234", "G1"}, {&TDmData::GetGoodsIDByBarcode, "690123", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(((*dm).*c.fn)(c.key), c.expected) << c.key.toStdString();
}

TEST_P(DmData, GoodsFillersCopyTheLocatedUnitAndLeaveUnknownRowsAlone)
{
    // G1 with unit U2 fills from that unit: unit 箱, Rate 24 against base 瓶, maxpprice 60; Longname
    // is the long name of goods type 01, matching the lookup table above.
    RecordRow row = goodsRow("G1", "U2");
    dm->FillGoodsUnitColumns(row);
    EXPECT_EQ(row.value("GoodsCODE").toString(), "A001");
    EXPECT_EQ(row.value("goodsname").toString(), "可乐");
    EXPECT_EQ(row.value("unit").toString(), "箱");
    EXPECT_EQ(row.value("unitBase").toString(), "瓶");
    EXPECT_DOUBLE_EQ(row.value("Rate").toDouble(), 24);
    EXPECT_EQ(row.value("unit1").toString(), "箱");
    EXPECT_DOUBLE_EQ(row.value("maxpprice").toDouble(), 60);
    EXPECT_EQ(row.value("INF_COSTINGTYPEID").toInt(), 2);
    EXPECT_EQ(row.value("VALIDDAY").toInt(), 30);
    EXPECT_EQ(row.value("Longname").toString(), "食品/饮料");

    // With UNITID empty the base-unit filler uses the base unit itself, so Rate is 1, and
    // FillBaseUnitID then writes that unit's id U1.
    RecordRow base = goodsRow("G1");
    dm->FillBaseUnitColumns(base);
    EXPECT_EQ(base.value("unit").toString(), "瓶");
    EXPECT_DOUBLE_EQ(base.value("Rate").toDouble(), 1);
    dm->FillBaseUnitID(base);
    EXPECT_EQ(base.value("UNITID").toString(), "U1");

    // U9 is not a unit of G1, so neither filler touches the row: the preset name survives and unit
    // stays null.
    RecordRow unknown = goodsRow("G1", "U9");
    unknown.setValue("goodsname", "原样");
    dm->FillGoodsColumns(unknown);
    dm->FillGoodsUnitColumns(unknown);
    EXPECT_EQ(unknown.value("goodsname").toString(), "原样");
    EXPECT_TRUE(unknown.value("unit").isNull());

    // A row lacking the columns the filler writes raises KxError rather than being skipped.
    RecordRow missingField({"GoodsID", "UNITID"});
    missingField.setValue("GoodsID", "G1");
    missingField.setValue("UNITID", "U1");
    EXPECT_THROW(dm->FillGoodsColumns(missingField), KxError);
}

TEST_P(DmData, ByCodeCopiesTheUnitOnlyWhenAsked)
{
    // GoodsID is empty, so the lookup goes through GoodsCODE A001; the flag decides whether the
    // preset unit 旧 is replaced by the base unit 瓶.
    RecordRow row = goodsRow("");
    row.setValue("GoodsCODE", "A001");
    row.setValue("unit", "旧");
    dm->FillGoodsColumnsByCode(row, false);
    EXPECT_EQ(row.value("goodsname").toString(), "可乐");
    EXPECT_EQ(row.value("unit").toString(), "旧");
    dm->FillGoodsColumnsByCode(row, true);
    EXPECT_EQ(row.value("unit").toString(), "瓶");
}

TEST_P(DmData, DefaultStoreNeverOverwritesAWarehouseAlreadySet)
{
    struct Case {
        QString goods, rowStore, expected;
    };
    // S9 already set is kept; empty and whitespace-only values count as unset and receive S1; G2
    // has no default store and stays blank.
    for (const Case& c : QList<Case>{{"G1", "S9", "S9"}, {"G1", "", "S1"}, {"G1", "  ", "S1"}, {"G2", "", ""}}) {
        RecordRow row = goodsRow(c.goods);
        row.setValue("STOREID", c.rowStore);
        dm->FillDefaultStore(row);
        // Trims before comparing, so a blank value left in place still matches the empty
        // expectation.
        EXPECT_EQ(row.value("STOREID").toString().trimmed(), c.expected) << c.goods.toStdString() << "/" << c.rowStore.toStdString();
    }
}

TEST_P(DmData, VisibleGoodsColumnsLeaveHiddenColumnsUntouched)
{
    // Only the columns present are filled; MODELNAME is hidden, so its preset text must survive
    // while the visible columns get G1's values.
    RecordRow row({"GoodsID", "goodsCODE", "goodsname", "unit", "SPECNAME", "MODELNAME", "OLDCODE", "Factory",
                   "MAKEAREA", "LongName"});
    row.setValue("GoodsID", "G1");
    row.setValue("MODELNAME", "隐藏");
    row.setVisible("MODELNAME", false);
    dm->FillVisibleGoodsColumns(row);
    EXPECT_EQ(row.value("MODELNAME").toString(), "隐藏");
    EXPECT_EQ(row.value("goodsCODE").toString(), "A001");
    EXPECT_EQ(row.value("SPECNAME").toString(), "500ml");
    EXPECT_EQ(row.value("LongName").toString(), "食品/饮料");
}

TEST_P(DmData, ContactFillers)
{
    // Each contact filler keys on its ID column and fills the rest of that party's columns.
    RecordRow c({"CLIENTID", "CLIENTName", "CLIENT_CONTATOR", "CLIENT_PHONE", "CLIENT_address"});
    c.setValue("CLIENTID", "C1");
    dm->FillClientContact(c);
    EXPECT_EQ(c.value("CLIENT_address").toString(), "天河路1号");
    RecordRow v({"VENDORID", "VENDORName", "VENDOR_CONTATOR", "VENDOR_PHONE", "VENDOR_address"});
    v.setValue("VENDORID", "V1");
    dm->FillVendorContact(v);
    EXPECT_EQ(v.value("VENDORName").toString(), "太古");
    EXPECT_EQ(v.value("VENDOR_CONTATOR").toString(), "李四");
}

TEST_P(DmData, OpenLookupsShowsANameChangedByAnotherConnection)
{
    // The update goes through a second connection, so dm's loaded lookups keep the old name until
    // OpenLookups reloads them.
    auto other = scratch().connect();
    other->exec("UPDATE STORE SET STORENAME = '新仓' WHERE STOREID = 'S1'");
    EXPECT_EQ(dm->GetStoreName("S1"), "一号仓");  // lookups lag until refreshed
    dm->OpenLookups();
    EXPECT_EQ(dm->GetStoreName("S1"), "新仓");
}

TEST_P(DmData, OpeningTheSetMendsSummariesGarbledByEarlierBuilds)
{
    // Reads the UTF-8 bytes of the summary prefix as Latin-1, reproducing the garbled text;
    // opening the set must restore it.
    const QString garbled = QString::fromLatin1(QByteArray("销售出库 ")) + "XK-1";
    db().exec("INSERT INTO CLIENTBILLFLOW (ID, CLIENTID, BILLID, ZHAIYAO) VALUES ('1', 'C1', 'X1', ?)", {garbled});
    dm->ConnectDatabase(scratch().link().toString());
    EXPECT_EQ(db().scalar("SELECT ZHAIYAO FROM CLIENTBILLFLOW WHERE ID = '1'").toString(), "销售出库 XK-1");
    // A second open must leave the already-correct summary unchanged.
    dm->ConnectDatabase(scratch().link().toString());
    EXPECT_EQ(db().scalar("SELECT ZHAIYAO FROM CLIENTBILLFLOW WHERE ID = '1'").toString(), "销售出库 XK-1");
}

// The upgrade steps run once per set and build. A set whose definitions are those of an earlier build (a
// garbled summary, no open-item index, the price history's and the stock flows' earlier indexes) is left as
// it is by a login while it holds this build's mark: the login reads the mark and runs no step. With the mark
// of an earlier build, or none, a login brings every definition up to date and marks the set.
TEST_P(DmData, OpeningASetRunsItsUpgradeStepsOnceForEachBuild)
{
    // Index names differ by engine; Postgres stores unquoted names in lower case, hence LOWER(?),
    // while SQLite compares with NOCASE.
    const bool pg = db().engine() == Engine::Postgres;
    const QString link = scratch().link().toString();
    const QString garbled = QString::fromLatin1(QByteArray("销售出库 ")) + "XK-1";
    const auto hasIndex = [&](const char* name) {
        return db().scalar(pg ? "SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = LOWER(?)"
                              : "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE",
                           {QString::fromLatin1(name)})
                   .toInt() == 1;
    };
    const char* const priceIndex = pg ? "IX_PRICEHISTORY_BYPARTY" : "IX_PRICEHISTORY_PARTYPRICE";
    const char* const goodsDateIndex = pg ? "IX_DETAILBILLFLOW_GOODSDATEID" : "IX_DETAILBILLFLOW_GOODSDATEFIGURES";
    // Recreates every earlier definition that upgraded() checks: the garbled summary, no open-item
    // index, and the older price-history and goods-date indexes in place of the current ones.
    const auto putBackEarlierDefinitions = [&] {
        db().exec("DELETE FROM CLIENTBILLFLOW");
        db().exec("INSERT INTO CLIENTBILLFLOW (ID, CLIENTID, BILLID, ZHAIYAO) VALUES ('1', 'C1', 'X1', ?)", {garbled});
        db().exec("DROP INDEX IX_STOREXSCKM_OPEN");
        db().exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(priceIndex)));
        db().exec("CREATE INDEX IX_PRICEHISTORY_PARTY ON PRICEHISTORY (TABLENAME, GOODSID, UNITID, PARTYID, BILLDATE, BILLID, ITEMNO)");
        db().exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(goodsDateIndex)));
        db().exec("CREATE INDEX IX_DETAILBILLFLOW_GOODSDATE ON DETAILBILLFLOW (GOODSID, BILLDATE)");
    };
    // True only when each definition is current and both older indexes are gone.
    const auto upgraded = [&] {
        return db().scalar("SELECT ZHAIYAO FROM CLIENTBILLFLOW WHERE ID = '1'").toString() == "销售出库 XK-1"
            && hasIndex("IX_STOREXSCKM_OPEN") && hasIndex(priceIndex) && !hasIndex("IX_PRICEHISTORY_PARTY")
            && hasIndex(goodsDateIndex) && !hasIndex("IX_DETAILBILLFLOW_GOODSDATE");
    };
    // What a login sends besides a new session's settings and its lookups.
    const auto login = [&] {
        Connection& c = dm->connection();
        qint64 before = c.statementCount();
        // First measures a bare reopen plus lookup load as plain, then subtracts it from
        // ConnectDatabase's count, leaving only the statements ConnectDatabase adds.
        c.reopen(LinkString::parse(link));
        dm->OpenLookups();
        const qint64 plain = c.statementCount() - before;
        before = c.statementCount();
        dm->ConnectDatabase(link);
        return c.statementCount() - before - plain;
    };

    // A fresh set has no mark; the first open stores this build's mark.
    ASSERT_TRUE(server::storedUpgradeMark(db()).isEmpty());
    dm->ConnectDatabase(link);
    EXPECT_EQ(server::storedUpgradeMark(db()), server::upgradeMark());
    putBackEarlierDefinitions();
    // With the current mark the login sends one extra statement and leaves every earlier
    // definition in place.
    const qint64 current = login();
    EXPECT_FALSE(hasIndex("IX_STOREXSCKM_OPEN"));
    EXPECT_FALSE(hasIndex(goodsDateIndex));
    EXPECT_EQ(db().scalar("SELECT ZHAIYAO FROM CLIENTBILLFLOW WHERE ID = '1'").toString(), garbled);
    EXPECT_EQ(current, 1);   // the mark

    // The two ways a set can lack this build's mark; each must trigger the full upgrade.
    const std::pair<const char*, const char*> earlier[] = {
        {"an earlier build's mark", "UPDATE ACCOPTIONS SET OPTIONVALUE = '0:earlier' WHERE OPTIONNAME = 'UPGRADEMARK'"},
        {"no mark", "DELETE FROM ACCOPTIONS WHERE OPTIONNAME = 'UPGRADEMARK'"},
    };
    for (const auto& [what, sql] : earlier) {
        // Re-breaks only after an upgrade; on the first pass the definitions are still the earlier
        // ones put back above.
        if (upgraded())
            putBackEarlierDefinitions();
        db().exec(QString::fromLatin1(sql));
        // More than ten statements beyond the mark read shows the upgrade steps ran.
        EXPECT_GT(login(), current + 10) << what;
        EXPECT_TRUE(upgraded()) << what;
        EXPECT_EQ(server::storedUpgradeMark(db()), server::upgradeMark()) << what;
    }
}

TEST_P(DmData, PricesTakeTheFirstPositiveAmongTheirCandidates)
{
    struct Case {
        QList<double> rows;
        double sales, purchase;
    };
    // Sales scans at most three candidates and purchase at most two: {0,0,12.5} gives sales 12.5
    // but purchase 0, {0,7} gives 7 for both, and {0,0,0,9} gives 0 for both.
    const QList<Case> cases = {
        {{0, 0, 12.5}, 12.5, 0}, {{0, 0, 0, 9}, 0, 0}, {{0}, 0, 0}, {{}, 0, 0}, {{5, 7}, 5, 5}, {{0, 7}, 7, 7},
    };
    for (const Case& c : cases) {
        ProcFake xs("GETGOODS_XSPRICE", priceRows(c.rows));
        ProcFake cg("GETGOODS_CGPRICE", priceRows(c.rows));
        EXPECT_DOUBLE_EQ(dm->GetSalesPrice("C1", "G1", "U1"), c.sales);
        EXPECT_DOUBLE_EQ(dm->GetPurchasePrice("V1", "G1", "U1"), c.purchase);
    }
}

TEST_P(DmData, LastInPriceIsZeroOnAnyError)
{
    {
        // The procedure echoes its two inputs and returns the price as the third output, 4.25.
        ProcFake p("GET_Last_INPRICE ", [](Connection&, const QVariantList& in) {
            ProcResult r;
            r.outputs = {in[0], in[1], 4.25};
            return r;
        });
        EXPECT_DOUBLE_EQ(dm->GetLastInPrice("G1", "U1"), 4.25);
    }
    // When the procedure raises, GetLastInPrice returns 0 instead of propagating.
    ProcFake p("GET_Last_INPRICE ", [](Connection& c, const QVariantList&) -> ProcResult {
        throw DbError("boom", c.engine());
    });
    EXPECT_DOUBLE_EQ(dm->GetLastInPrice("G1", "U1"), 0);
}

TEST_P(DmData, InvoiceKindNames)
{
    // Kinds 1 to 3 have names; 0 and 4 fall outside and give empty text.
    const QStringList expected = {"", "收据", "普通发票", "增值税发票", ""};
    for (int k = 0; k < expected.size(); ++k)
        EXPECT_EQ(TDmData::GetInvoiceKindName(k), expected[k]);
}

TEST_P(DmData, InvoiceStatusWritesTheOutputsAndStopsQuietlyAtAMissingField)
{
    // The outputs after the echoed bill id and type map in order onto the row's columns, ending
    // with SUMQTY 80 and WeiKaiPiao 20.
    ProcFake p("GET_FaPiao_NO", [](Connection&, const QVariantList& in) {
        ProcResult r;
        r.outputs = {in[0], in[1], "已开", "NO123", "2015-03-05", "普通发票", 80.0, 20.0};
        return r;
    });
    RecordRow row({"BILLID", "BILLTYPE", "FaPiaoFlag_NAME", "FaPiao_NO", "FaPiaoDATE", "FaPiaoTypeName", "SUMQTY", "WeiKaiPiao"});
    row.setValue("BILLID", "0001");
    row.setValue("BILLTYPE", 2);
    dm->FillInvoiceStatus(row);
    EXPECT_EQ(row.value("FaPiao_NO").toString(), "NO123");
    EXPECT_DOUBLE_EQ(row.value("WeiKaiPiao").toDouble(), 20);

    // This row has only the first two target columns; they are written and filling stops at the
    // missing FaPiaoDATE without raising.
    RecordRow part({"BILLID", "BILLTYPE", "FaPiaoFlag_NAME", "FaPiao_NO"});
    part.setValue("BILLID", "0001");
    part.setValue("BILLTYPE", 2);
    EXPECT_NO_THROW(dm->FillInvoiceStatus(part));
    EXPECT_EQ(part.value("FaPiao_NO").toString(), "NO123");
}

TEST_P(DmData, StockAlarmAsksForTheCurrentPeriodAndRaisesOnFailure)
{
    SystemInfo.YYYYMM = "201503";
    QString asked;
    {
        // The current period is passed as the procedure's first input; no rows means no alarm.
        ProcFake p("STORELEDGER_BJ", [&](Connection&, const QVariantList& in) {
            asked = in.value(0).toString();
            ProcResult r;
            RowSet rows;
            rows.columns = {"GOODSID", "EQTY", "DOWNQTY", "TOPQTY"};
            r.rows = rows;
            return r;
        });
        EXPECT_FALSE(dm->HasStockAlarm());
        EXPECT_EQ(asked, "201503");
    }
    {
        // One returned row (stock 3 against a floor of 10) raises the alarm and is exposed through
        // stockAlarmRows.
        ProcFake p("STORELEDGER_BJ", [](Connection&, const QVariantList&) {
            ProcResult r;
            RowSet rows;
            rows.columns = {"GOODSID", "EQTY", "DOWNQTY", "TOPQTY"};
            rows.rows.append({"G1", 3.0, 10.0, 0.0});
            r.rows = rows;
            return r;
        });
        EXPECT_TRUE(dm->HasStockAlarm());
        EXPECT_EQ(dm->stockAlarmRows().size(), 1);
    }
    // Unlike the last in-price, a failing alarm query raises KxError.
    ProcFake p("STORELEDGER_BJ", [](Connection& c, const QVariantList&) -> ProcResult { throw DbError("boom", c.engine()); });
    EXPECT_THROW(dm->HasStockAlarm(), KxError);
}

TEST_P(DmData, RecomputeWarnsOnlyAfterTheWaitBoxIsGone)
{
    // The wait box is found by its object name among the top-level widgets.
    auto waitBoxOpen = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "dlgbox")
                return true;
        return false;
    };
    struct Case {
        int flag;
        bool throws;
        QString warning;
    };
    // Flag 2 is silent, flag 1 warns with the 000 text, and a raising procedure warns with the
    // plain text; RecomputePeriodCost itself never throws.
    const QList<Case> cases = {
        {2, false, ""},
        {1, false, "不可知原因导致重算本期成本失败000，请查明后再来进行重算本期成本！"},
        {0, true, "不可知原因导致重算本期成本失败，请查明后再来进行重算本期成本！"},
    };
    for (const Case& c : cases) {
        services.messages->clear();
        bool boxDuringRun = false;
        // Starts true, so a warning shown while the box is still open makes the check at the end
        // fail.
        bool boxAtWarning = true;
        services.messages->onShow = [&](const MessageRequest&) {
            boxAtWarning = waitBoxOpen();
            return BoxAnswer::Ok;
        };
        ProcFake p("STORE_Calculate_Aprice;1", [&](Connection& conn, const QVariantList& in) -> ProcResult {
            // Records that the wait box is open while the procedure runs.
            boxDuringRun = waitBoxOpen();
            if (c.throws)
                throw DbError("boom", conn.engine());
            ProcResult r;
            r.outputs = {in.value(0), c.flag};
            return r;
        });
        EXPECT_NO_THROW(dm->RecomputePeriodCost());
        EXPECT_TRUE(boxDuringRun);
        EXPECT_FALSE(waitBoxOpen());
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(services.messages->shown.isEmpty());
        } else {
            ASSERT_EQ(services.messages->shown.size(), 1);
            EXPECT_EQ(services.messages->shown[0].text, c.warning);
            EXPECT_EQ(services.messages->shown[0].icon, BoxIcon::Warning);
            EXPECT_FALSE(boxAtWarning);
        }
    }
}

TEST_P(DmData, KeyProceduresThatFailRaiseAClearError)
{
    // A failed key procedure raises KxError whose message names both the table and the database
    // error.
    ProcFake p("GETKEYVALUE", [](Connection& c, const QVariantList&) -> ProcResult { throw DbError("deadlock", c.engine()); });
    try {
        dm->GetKeyValue("GETKEYVALUE", "GOODS");
        FAIL() << "no error";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().contains("GOODS"));
        EXPECT_TRUE(e.message().contains("deadlock"));
    }
    // A null key output also raises, rather than returning empty text.
    ProcFake empty("GETKEYVALUE", [](Connection&, const QVariantList& in) {
        ProcResult r;
        r.outputs = {in.value(0), QVariant()};
        return r;
    });
    EXPECT_THROW(dm->GetKeyValue("GETKEYVALUE", "GOODS"), KxError);
}

TEST_P(DmData, IsQueryEmptyAndSettingsReaders)
{
    // goodstype has seeded rows and BANK has none; an unknown table raises instead of reporting
    // empty.
    EXPECT_FALSE(dm->IsQueryEmpty(" select *  from goodstype "));
    EXPECT_TRUE(dm->IsQueryEmpty(" select *  from BANK "));
    EXPECT_THROW(dm->IsQueryEmpty("select * from NOSUCHTABLE"), KxError);
    EXPECT_EQ(GetCurrentPeriod(), "201503");
    EXPECT_EQ(GetCompanyInfo("DANWEINAME"), "测试公司");
    // A missing company field gives two spaces rather than empty text.
    EXPECT_EQ(GetCompanyInfo("NOSUCH"), "  ");
    // Quantity decimals 0 give an empty format, and price decimals 9 give two spaces.
    db().exec("UPDATE ACCINFO SET QTYXiaoShu = 0, PRICEXiaoShu = 9");
    EXPECT_EQ(GetQtyFormat(), "");
    EXPECT_EQ(GetPriceFormat(), "  ");
    db().exec("UPDATE ACCINFO SET QTYXiaoShu = 3");
    // Three quantity decimals produce three zeros after the point in both the positive and
    // negative sections.
    EXPECT_EQ(GetQtyFormat(), "##,###.000;-##,###.000;#;#");
}

INSTANTIATE_ENGINES(DmData);

} // namespace kx::test

namespace kx::test {

class DmDataServer : public AppFixture {};

TEST_P(DmDataServer, KeysAndBillNumbersNeverRepeatAcrossTwoConnections)
{
    // A second TDmData on its own connection alternates with dm, so uniqueness must hold across
    // connections.
    TDmData second;
    second.useConnection(scratch().connect());
    QSet<QString> keys, numbers;
    for (int i = 0; i < 20; ++i) {
        TDmData& d = i % 2 ? second : *dm;
        // Key names differ only in case; all twenty keys must still be distinct.
        keys << d.GetKeyValue("GETKEYVALUE", i % 3 ? "GOODSunit" : "GOODSUNIT");
        numbers << d.GetBillNo("STOREXSCKM", "2015-03-05", "XK");
    }
    EXPECT_EQ(keys.size(), 20);
    EXPECT_EQ(numbers.size(), 20);
    // With the seeded BILLNOFLAG, numbers carry year and month; setting it to 0 adds the day.
    const QRegularExpression monthly("^XK-2015-03-\\d+$");
    for (const QString& n : numbers)
        EXPECT_TRUE(monthly.match(n).hasMatch()) << n.toStdString();

    db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = '0' WHERE OPTIONNAME = 'BILLNOFLAG'");
    EXPECT_TRUE(QRegularExpression("^XK-2015-03-05-\\d+$").match(dm->GetBillNo("STOREXSCKM", "2015-03-05", "XK")).hasMatch());
}

TEST_P(DmDataServer, AGoodsBelowItsStockFloorRaisesTheAlarm)
{
    SystemInfo.YYYYMM = "201503";
    EXPECT_TRUE(dm->HasStockAlarm());  // G1 has a floor of 10 and nothing in stock
    ASSERT_EQ(dm->stockAlarmRows().size(), 1);
    EXPECT_EQ(dm->stockAlarmRows().value(0, "GOODSID").toString(), "G1");
    // With every floor at 0, nothing falls below it and no alarm is raised.
    db().exec("UPDATE GOODS SET DOWNQTY = 0");
    EXPECT_FALSE(dm->HasStockAlarm());
}

INSTANTIATE_ENGINES(DmDataServer);

} // namespace kx::test

namespace kx::test {

// The DataSet overloads act on the row just appended.
TEST_P(DmData, FillersWorkOnTheCurrentRowOfADataSet)
{
    DataSet ds;
    for (const char* f : {"GoodsID", "STOREID", "goodsCODE", "goodsname", "unit", "SPECNAME", "MODELNAME", "OLDCODE",
                          "Factory", "MAKEAREA", "LongName"})
        ds.addField(f, FieldType::String);
    ds.open();
    ds.append();
    ds.setValue("GoodsID", "G1");
    ds.fieldByName("MODELNAME").setVisible(false);
    // The store is filled from G1's default S1, and the hidden MODELNAME stays null.
    dm->FillDefaultStore(ds);
    dm->FillVisibleGoodsColumns(ds);
    EXPECT_EQ(ds.value("STOREID").toString(), "S1");
    EXPECT_EQ(ds.value("goodsname").toString(), "可乐");
    EXPECT_TRUE(ds.value("MODELNAME").isNull());
}

} // namespace kx::test
