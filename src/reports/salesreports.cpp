// The sales reports over deliveries and sales returns, and their purchasing twins over receipts and
// purchase returns: a line list with a sort choice, a summary and a detail per goods, a detail and a
// summary per party.
#include "reports/reportparts.h"

namespace kx::reports {

using namespace parts;

namespace {

// One side's names, read by every builder below. salesSide and purchaseSide fill it by position in
// field order, so a field added or moved here must be placed the same way in both of their
// initializers.
struct Side {
    // Picks between the two sides' class names, titles, captions and clause texts wherever the
    // builders differ; the other fields hold what the sides name differently but use alike.
    bool sales;
    QString lines;            // VIEWXSCK / VIEWCGRK
    // The picker kind of the party filter. partyKey is the column compared and joined on,
    // partyTable the table the name is read from, and partyName the alias that name gets in the
    // SQL and in the columns.
    FilterKind party;
    QString partyKey, partyTable, partyName, partyCaption;
    // Used unchanged by the goods summary and goods detail; the party detail trims it and puts two
    // spaces in front.
    QString head;             // the type test of the bill lines
    QString amt, taxJin;      // captions of the untaxed amount and the tax
    // summedLines reads both views with UNION ALL, and the builders add no sign of their own, so a
    // return's figures enter the sums as its view gives them.
    QString out, back;        // the posted lines of each kind: deliveries or receipts, and their returns
};

// The values follow Side's field order: sales, lines, party, partyKey, partyTable, partyName,
// partyCaption, head, amt, taxJin, out, back.
Side salesSide()
{
    return {true, QStringLiteral("VIEWXSCK"), FilterKind::Client, QStringLiteral("CLIENTID"), QStringLiteral("CLIENT"),
            QStringLiteral("CLIENTNAME"), QStringLiteral("客户"), QStringLiteral("  where  ((BILLTYPE  = 2)  OR (BILLTYPE  = 12)) "),
            QStringLiteral("销售货款"), QStringLiteral("销项税额"), QStringLiteral("VIEWXSCKPOSTED"), QStringLiteral("VIEWXSTHPOSTED")};
}

// Mirrors salesSide field for field, so that every builder can use either side.
Side purchaseSide()
{
    return {false, QStringLiteral("VIEWCGRK"), FilterKind::Vendor, QStringLiteral("VENDORID"), QStringLiteral("VENDOR"),
            QStringLiteral("VENDORNAME"), QStringLiteral("供应商"), QStringLiteral("  where  ((BILLTYPE  = 1)  OR  (BILLTYPE  = 7))  "),
            QStringLiteral("进货货款"), QStringLiteral("进项税额"), QStringLiteral("VIEWCGRKPOSTED"), QStringLiteral("VIEWCGTHPOSTED")};
}

// The columns of the side's lines a summary sums, read kind by kind, each kind with the window's condition.
QString summedLines(const Side& s, const QString& columns)
{
    // %1 appears in both selects, so each branch yields the same columns, as UNION ALL needs.
    // UNION ALL also keeps equal rows, so two identical lines from the two views both count. With
    // the sales side and "GOODSID, TaxJin" this gives "SELECT GOODSID, TaxJin FROM VIEWXSCKPOSTED
    // {WHERE} UNION ALL SELECT GOODSID, TaxJin FROM VIEWXSTHPOSTED {WHERE}".
    return QStringLiteral("SELECT %1 FROM %2 {WHERE} UNION ALL SELECT %1 FROM %3 {WHERE}").arg(columns, s.out, s.back);
}

// The shared tail of both detail reports. Only the untaxed amount and the tax take the side's
// captions; the other six columns are the same on both sides.
QList<Column> lineAmountColumns(const Side& s)
{
    return {qty(QStringLiteral("UNITQTY"), QStringLiteral("数量")), price(QStringLiteral("UNITPRICE"), QStringLiteral("单价")),
            amount(QStringLiteral("DISC"), QStringLiteral("折扣比率"), 8), amount(QStringLiteral("TAXRATE"), QStringLiteral("税率"), 6),
            price(QStringLiteral("TaxPrice"), QStringLiteral("含税价")), amount(QStringLiteral("AMT"), s.amt),
            amount(QStringLiteral("TAXJIN"), s.taxJin), amount(QStringLiteral("TAXAMT"), QStringLiteral("价税合计"))};
}

// The line list: every line with names, sorted as chosen.
ReportSpec lineList(const Side& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormXSMXB") : QStringLiteral("TFormCGMXB");
    r.title = s.sales ? QStringLiteral("销售明细表") : QStringLiteral("采购明细表");
    r.generation = 2;
    r.orderedRows = true;
    r.goodsCodeSort = 2;
    r.goodsCodeWithin = 1;
    // BILLDATE is also the first key of lineOrder below.
    r.goodsCodeThen = QStringLiteral("BILLDATE");
    // Line tables and bill tables are listed in the same order, outgoing kind first and return
    // second, so the same position in the two lists names the same kind.
    r.goodsLineTables = s.sales ? QStringList{QStringLiteral("STOREXSCKD"), QStringLiteral("STOREXSTHD")}
                                : QStringList{QStringLiteral("STORECGRKD"), QStringLiteral("STORECGTHD")};
    r.goodsBillTables = s.sales ? QStringList{QStringLiteral("STOREXSCKM"), QStringLiteral("STOREXSTHM")}
                                : QStringList{QStringLiteral("STORECGRKM"), QStringLiteral("STORECGTHM")};
    // Each filter clause below begins with " AND ", so "where 1=1 " lets any set of ticked filters
    // be appended, none included.
    r.head = QStringLiteral("where 1=1 ");
    Filter sort{FilterKind::Choice, {}, QStringLiteral("排序方式：")};
    sort.sort = true;
    // The items and sort.clauses below pair by position: party, date, goods code.
    sort.items = {s.sales ? QStringLiteral("按客户") : QStringLiteral("按供应商"), QStringLiteral("按日期"), QStringLiteral("按货品编号")};
    // Lines of one key by date, bill number and line, so the order is complete and the first page is read
    // alone: by party and by date from the bills' indexes.
    const QString lineOrder = QStringLiteral("BILLDATE, CODE, ITEMNO, BILLTYPE, BILLID ");
    // One code's first page in that order, before its lines' names are looked up.
    r.goodsCodePage = QStringLiteral(" ORDER BY ") + lineOrder + QStringLiteral("LIMIT %1");
    // Every clause ends in lineOrder, so rows that tie on party or goods code still fall in one
    // fixed order. The party column is ClientID or VENDORID, the same one the party filter below
    // tests.
    sort.clauses = {(s.sales ? QStringLiteral("  Order by ClientID, ") : QStringLiteral("  Order by VENDORID, ")) + lineOrder,
                    QStringLiteral("  Order by ") + lineOrder, QStringLiteral(" Order by GOODSCODE, ") + lineOrder};
    // The goods-code and goods-type filters both test GOODSID.
    r.filters = {date(), picker(FilterKind::Store, QStringLiteral(" AND STOREID = ")),
                 vendorNamedParty(s.party, s.sales ? QStringLiteral(" AND ClientID = ") : QStringLiteral(" AND VENDORID = "), s.partyCaption),
                 salesman(), goodsCode(QStringLiteral("GOODSID")), goodsType(QStringLiteral("GOODSID"), QStringLiteral("Button5")),
                 department(), project(), sort};
    // {WHERE} and {PAGE} sit in the innermost select over the side's view, so the condition and
    // the page limit cut the lines before any join. All joins are LEFT, so a line whose party,
    // employee, store or second unit is missing still appears with empty names. FuZhuQTY is null
    // unless both the rate and the quantity are nonzero: a quantity of 24 at a rate of 12 gives 2.
    // For the sales side the arguments give "P.NAME AS CLIENTNAME", "FROM VIEWXSCKGOODSUNIT" and
    // "LEFT JOIN CLIENT P ON P.CLIENTID = V.CLIENTID".
    r.sql = QStringLiteral(
                "SELECT * FROM (SELECT V.ITEMNO_BILLTYPE, V.BILLID, V.BILLTYPE, V.GOODSID, V.GOODSCODE, V.NAME AS GOODSNAME, V.SPECNAME,"
                " V.UNITNAME AS UNIT, V.BILLDATE, V.CODE, V.VENDORID, V.ClientID, V.EMPID, V.STOREID, V.OLDCODE, V.MODELNAME,"
                " V.MAKEAREA, V.Factory, V.USER_NAME1, V.USER_NAME2, V.USER_NAME3, V.USER_NAME4, V.USER_NAME5, V.QuanTITY,"
                " V.ITEMNO, V.UNITQTY, V.UNITPRICE, V.DISC, V.TAXRATE, V.taxPrice, V.Amt, V.TAXJin, V.TAXAmt, P.NAME AS %1,"
                " E.NAME AS EMPNAME, S.STORENAME, A.UNITNAME AS Unit1, A.RATE AS Rate1,"
                " CASE WHEN A.RATE <> 0 AND V.QuanTITY <> 0 THEN V.QuanTITY / A.RATE END AS FuZhuQTY"
                " FROM (SELECT * FROM %2GOODSUNIT {WHERE}{PAGE}) V"
                " LEFT JOIN %3 P ON P.%4 = V.%4 LEFT JOIN EMPLOY E ON E.EMPID = V.EMPID"
                " LEFT JOIN STORE S ON S.STOREID = V.STOREID"
                " LEFT JOIN GOODSUNIT A ON A.GOODSID = V.GOODSID AND A.UNITTYPE = 2) R {ORDER}")
                .arg(s.partyName, s.lines, s.partyTable, s.partyKey);
    // The first column reads partyName, the alias the SQL gives the party's name.
    r.columns = {text(s.partyName, s.sales ? QStringLiteral("客户名称") : QStringLiteral("供应商"), 20),
                 text(QStringLiteral("EMPNAME"), QStringLiteral("业务员")), text(QStringLiteral("STORENAME"), QStringLiteral("仓库名称")),
                 text(QStringLiteral("CODE"), QStringLiteral("单据号"), 16), day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期"))};
    // The untaxed amount's caption comes from the side on the sales side only; the purchase side
    // puts a fixed caption here.
    r.columns << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)
              << qty(QStringLiteral("UNITQTY"), QStringLiteral("数量")) << text(QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 6)
              << qty(QStringLiteral("FuZhuQTY"), QStringLiteral("辅助数量")) << price(QStringLiteral("UNITPRICE"), QStringLiteral("单价"))
              << amount(QStringLiteral("DISC"), QStringLiteral("折扣比率"), 8) << amount(QStringLiteral("TAXRATE"), QStringLiteral("税率"), 6)
              << price(QStringLiteral("taxPrice"), QStringLiteral("含税价"))
              << amount(QStringLiteral("Amt"), s.sales ? s.amt : QStringLiteral("采购货款"))
              << amount(QStringLiteral("TAXJin"), s.taxJin) << amount(QStringLiteral("TAXAmt"), QStringLiteral("价税合计")) << userColumns();
    r.guard = QStringLiteral("请先进行汇总！");
    r.dataSetName = QStringLiteral("商品采购汇总表");
    r.exportPrefix = r.title;
    r.printVariables = {QStringLiteral("开始日期"), QStringLiteral("截止日期"), QStringLiteral("仓库"), QStringLiteral("业务员"),
                        QStringLiteral("货品编码"), QStringLiteral("货品类别")};
    return r;
}

// Per goods in its base unit: quantity, amount before and after discount, the discount as an
// amount-weighted percentage (empty where the amount before discount is 0), tax and the taxed total.
ReportSpec goodsSummary(const Side& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormXSCKBILLHZTJB") : QStringLiteral("TFormStoreDoubleHZTJB");
    r.title = s.sales ? QStringLiteral("商品销售汇总表") : QStringLiteral("商品采购汇总表");
    r.reads = Reads::Range;
    r.generation = 2;
    r.runCaption = QStringLiteral("汇总");
    r.head = s.head;
    // The date filter gets two captions joined by '|' on the sales side and an empty string on the
    // purchase side. The sales captions are the names of the first two print variables below.
    r.filters = {date(s.sales ? QStringLiteral("开始日期|终止日期") : QString()), picker(FilterKind::Store, QStringLiteral(" AND STOREID = ")),
                 picker(s.party, QStringLiteral(" AND %1 = ").arg(s.partyKey), s.sales ? QStringLiteral("客 户") : s.partyCaption),
                 salesman(), goodsCode(QStringLiteral("GOODSID"), QStringLiteral("货品编号")), goodsType(QStringLiteral("GOODSID")),
                 department(), project()};
    // The summed lines are read in base units, with BASEQTY and BASEPRICE renamed to quantity and
    // price. Each line is rounded to cents before it is summed. DISC is a percentage, and the
    // summed DISC is the amount-weighted mean. Two lines of 30 at 90 and 10 at 100 give (2700 +
    // 1000) / 40 = 92.5. NULLIF leaves it null when the amounts before discount sum to 0. TAXAmt
    // is worked out again from each line's rate: 27 at 13 gives 30.51. TaxJin, however, is the
    // stored tax summed.
    r.sql = QStringLiteral(
                // The inner selects name only the columns summed, so the engine reads no others.
                "SELECT R.GOODSID, B.UNITID, R.UNITQTY, R.ZheQianAmt, R.Amt, R.DISC, R.TaxJin, R.TAXAmt, G.CODE AS GOODSCODE,"
                " G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, G.OLDCODE, G.FACTORY AS Factory, G.MAKEAREA,"
                " B.UNITNAME AS UNIT, A.UNITNAME AS Unit1, A.RATE AS Rate1, B.MAXPPRICE, B.MINSPRICE,"
                " CASE WHEN A.RATE <> 0 AND R.UNITQTY <> 0 THEN R.UNITQTY / A.RATE END AS FuZhuQTY"
                " FROM (SELECT GOODSID, sum(quantity) AS UNITQTY, sum(ROUND(quantity*price,2)) AS ZheQianAmt,"
                " sum(ROUND(DISC*0.01*quantity*price,2)) AS Amt,"
                " sum(ROUND(DISC*quantity*price,2)) / NULLIF(sum(ROUND(quantity*price,2)), 0) AS DISC,"
                " sum(TaxJin) AS TaxJin, sum(ROUND(DISC*0.01*quantity*price*(100+TAXRATE)*0.01,2)) AS TAXAmt"
                " FROM (%1) V GROUP BY GOODSID) R"
                " LEFT JOIN GOODS G ON G.GOODSID = R.GOODSID"
                " LEFT JOIN GOODSUNIT B ON B.GOODSID = R.GOODSID AND B.UNITTYPE = 1"
                " LEFT JOIN GOODSUNIT A ON A.GOODSID = R.GOODSID AND A.UNITTYPE = 2 ORDER BY R.GOODSID")
                .arg(summedLines(s, QStringLiteral("GOODSID, BASEQTY AS quantity, BASEPRICE AS price, DISC, TAXRATE, TaxJin")));
    // The columns' fields must match the aliases of the outer select above.
    r.columns << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)
              << qty(QStringLiteral("UNITQTY"), QStringLiteral("数量")) << text(QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 6)
              << qty(QStringLiteral("FuZhuQTY"), QStringLiteral("辅助数量")) << amount(QStringLiteral("ZheQianAmt"), QStringLiteral("折前金额"))
              << amount(QStringLiteral("DISC"), QStringLiteral("折扣率"), 8)
              << amount(QStringLiteral("Amt"), s.sales ? QStringLiteral("销货货款") : s.amt)
              << amount(QStringLiteral("TaxJin"), s.taxJin) << amount(QStringLiteral("TAXAmt"), QStringLiteral("价税合计"))
              << goodsPriceLimitColumns();
    // Renames the first column that goodsColumnsWithCustom returns, for this report only.
    r.columns[0].caption = QStringLiteral("货品编码");
    // The footer puts its total label under this column.
    r.labelField = QStringLiteral("GOODSNAME");
    // Each field here must be one of the SQL's summed aliases. The captions of the amount and tax
    // totals append the same text to the side's captions.
    r.totals = {{QStringLiteral("UNITQTY"), QStringLiteral("数量合计"), true},
                {QStringLiteral("ZheQianAmt"), QStringLiteral("折前金额合计")},
                {QStringLiteral("Amt"), s.amt + QStringLiteral("合计")},
                {QStringLiteral("TaxJin"), s.taxJin + QStringLiteral("合计")},
                {QStringLiteral("TAXAmt"), QStringLiteral("价税合计")}};
    // Only the sales side gets a guard; the purchase side's is empty.
    r.guard = s.sales ? QStringLiteral("请先进行汇总") : QString();
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    // Only the second name depends on the side. On the sales side it matches the date filter's
    // second caption.
    r.printVariables = {QStringLiteral("开始日期"), s.sales ? QStringLiteral("终止日期") : QStringLiteral("截止日期"),
                        s.partyCaption, QStringLiteral("仓库"), QStringLiteral("业务员"), QStringLiteral("货品编码"),
                        QStringLiteral("货品类别")};
    return r;
}

// The lines of each goods (procedure), listed goods by goods.
ReportSpec goodsDetail(const Side& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormXSCKBILLMXB") : QStringLiteral("TFormStoreDoubleMXB");
    r.title = s.sales ? QStringLiteral("商品销售明细表") : QStringLiteral("商品采购明细表");
    // With WhereProc, sql holds a procedure's name, not a statement.
    r.source = Source::WhereProc;
    r.sql = s.sales ? QStringLiteral("GOODSXSCKMXB") : QStringLiteral("GOODSCGRKMXB");
    r.head = s.head;
    // The store test is qualified with the side's view name, but the sales party test below is
    // not.
    const QString store = s.sales ? QStringLiteral(" AND VIEWXSCK.STOREID = ") : QStringLiteral(" AND  VIEWCGRK.STOREID = ");
    const QString party = s.sales ? QStringLiteral(" AND CLIENTID = ") : QStringLiteral(" AND VIEWCGRK.VENDORID = ");
    r.filters = {date(), picker(FilterKind::Store, store), picker(s.party, party), salesman()};
    // Only the sales side gets the goods filters here. The department and project filters follow
    // them on both sides.
    if (s.sales)
        r.filters << goodsCode(QStringLiteral("VIEWXSCK.GOODSID"), QStringLiteral("货品编号")) << goodsType(QStringLiteral("VIEWXSCK.GOODSID"));
    r.filters << department() << project();
    // Each goods' heading row names it; its code and name on the lines are there for a layout to show.
    r.columns << hidden(text(QStringLiteral("GOODSCODE"), QStringLiteral("货品编号")))
              << hidden(text(QStringLiteral("GOODSNAME"), QStringLiteral("货品名称"), 20))
              << text(QStringLiteral("BILLCODE"), QStringLiteral("单号"), 16) << text(s.partyName, s.sales ? QStringLiteral("客户名称") : s.partyCaption, 20)
              << day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期")) << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)
              << lineAmountColumns(s);
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    return r;
}

// The lines of each party (procedure), listed party by party.
ReportSpec partyDetail(const Side& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormCLIENTXSCKMXB") : QStringLiteral("TFormVENDORCGRKMXB");
    r.title = s.sales ? QStringLiteral("客户销售明细表") : QStringLiteral("供应商供货明细表");
    r.source = Source::WhereProc;
    r.sql = s.sales ? QStringLiteral("CLIENTXSCKMXB") : QStringLiteral("VENDORCGRKMXB");
    // "  where  ((BILLTYPE  = 2) ..." becomes "  where  ((BILLTYPE  = 2) ...", with the
    // surrounding spaces cut to exactly two in front and none behind.
    r.head = s.head.trimmed().prepend(QStringLiteral("  "));
    // For the sales side, q is "VIEWXSCK.", so the store clause becomes " AND VIEWXSCK.STOREID =
    // ".
    const QString q = s.lines + QLatin1Char('.');
    r.filters = {date(), picker(FilterKind::Store, QStringLiteral(" AND %1STOREID = ").arg(q))};
    // The sales side uses a plain picker on the bare CLIENTID. The purchase side uses
    // vendorNamedParty on the qualified VENDORID.
    r.filters << (s.sales ? picker(s.party, QStringLiteral(" AND CLIENTID = "))
                          : vendorNamedParty(s.party, QStringLiteral(" AND VIEWCGRK.VENDORID = "), s.partyCaption))
              << salesman() << goodsCode(q + QStringLiteral("GOODSID"), QStringLiteral("货品编号")) << goodsType(q + QStringLiteral("GOODSID"));
    // Each party's heading row names it; its name on the lines is there for a layout to show.
    r.columns << hidden(text(s.partyName, s.sales ? QStringLiteral("客户名称") : s.partyCaption, 20))
              << text(QStringLiteral("BILLCODE"), QStringLiteral("单号"), 16) << day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期"));
    // The sales side shows the goods' custom columns after the model, the purchase side after the figures.
    if (s.sales)
        r.columns << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << lineAmountColumns(s);
    else
        r.columns << goodsColumns() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << lineAmountColumns(s) << goodsCustomColumns();
    // User columns come last on both sides, after the purchase side's goods custom columns.
    r.columns << userColumns();
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    return r;
}

// Per party: untaxed amount, tax and taxed total.
ReportSpec partySummary(const Side& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormCLIENTXSCKHZTJB") : QStringLiteral("TFormVENDORCGRKHZTJB");
    r.title = s.sales ? QStringLiteral("客户销售汇总表") : QStringLiteral("供应商供货汇总表");
    // Only the date and party filters are offered, so the head needs nothing but "where 1=1" for
    // their " AND " clauses.
    r.reads = Reads::Range;
    r.runCaption = QStringLiteral("汇总");
    r.head = QStringLiteral("  where  1=1  ");
    r.filters = {date(), picker(s.party, QStringLiteral(" AND %1 = ").arg(s.partyKey))};
    // Unlike the goods summary, this one sums the views' quantity and price as they are, not the
    // base-unit ones. %1 is the party key throughout. For the sales side this gives "SELECT
    // R.CLIENTID, P.NAME AS CLIENTNAME ...", "GROUP BY CLIENTID" and "LEFT JOIN CLIENT P ON
    // P.CLIENTID = R.CLIENTID".
    r.sql = QStringLiteral(
                "SELECT R.%1, P.NAME AS %2, R.Amt, R.TaxJin, R.TAXAmt FROM (SELECT %1,"
                " sum(ROUND(DISC*0.01*quantity*price,2)) AS Amt, sum(TaxJIn) AS TaxJin,"
                " sum(ROUND(DISC*0.01*quantity*price*(100+TAXRATE)*0.01,2)) AS TAXAmt"
                " FROM (%3) V GROUP BY %1) R"
                " LEFT JOIN %4 P ON P.%1 = R.%1 ORDER BY R.%1")
                .arg(s.partyKey, s.partyName, summedLines(s, s.partyKey + QStringLiteral(", quantity, price, DISC, TAXRATE, TaxJin")),
                     s.partyTable);
    r.columns = {text(s.partyName, s.sales ? QStringLiteral("客户名称") : QStringLiteral("供应商名称"), 50),
                 amount(QStringLiteral("Amt"), s.amt, 16), amount(QStringLiteral("TaxJin"), s.taxJin, 16),
                 amount(QStringLiteral("TAXAmt"), QStringLiteral("价税合计"), 16)};
    // The total label sits under the party name, the one text column.
    r.labelField = s.partyName;
    r.totals = {{QStringLiteral("Amt"), s.amt + QStringLiteral("合计")},
                {QStringLiteral("TaxJin"), s.taxJin + QStringLiteral("合计")},
                {QStringLiteral("TAXAmt"), QStringLiteral("价税合计")}};
    r.guard = s.sales ? QStringLiteral("请先进行汇总！") : QString();
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    // The only builder here that sets layout to false.
    r.layout = false;
    return r;
}

// Both sides yield the same five reports in the same order: line list, goods summary, goods
// detail, party detail, party summary.
QList<ReportSpec> sideReports(const Side& s)
{
    return {lineList(s), goodsSummary(s), goodsDetail(s), partyDetail(s), partySummary(s)};
}

} // namespace

// Each call builds its five descriptions afresh from a new Side.
QList<ReportSpec> salesReports() { return sideReports(salesSide()); }
QList<ReportSpec> purchaseReports() { return sideReports(purchaseSide()); }

} // namespace kx::reports
