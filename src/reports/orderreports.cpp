// The order reports over posted sales and purchase orders: ordered, executed, stopped and open
// (ordered - executed - stopped), per party and per goods, summed and line by line.
#include "reports/reportparts.h"

namespace kx::reports {

using namespace parts;

namespace {

// Carries everything that differs between the sales and purchase sides. The sales flag picks class
// names, titles and captions, and the party fields name the key column, the joined table and the
// name alias that the SQL is built from.
struct OrderSide {
    bool sales;
    QString view;             // VIEWXSDD / VIEWCGDD
    FilterKind party;
    QString partyKey, partyTable, partyName;
};

// An amount of a quantity in the line's unit: x price x discount x (1 + tax), rounded per line.
QString amountOf(const QString& qty)
{
    // The quantity is wrapped in parentheses, so an expression such as UNITQTY-WCQTY-ZhongZhiQTY
    // is multiplied as a whole. DISC and TAXRATE are percents: quantity 10 at price 5 with DISC 90
    // and TAXRATE 13 gives 0.9*10*5*1.13 = 50.85. Each line is rounded to 2 places before the sum.
    return QStringLiteral("sum(ROUND(DISC*0.01*(%1)*UNITPRICE*(100+TAXRATE)*0.01,2))").arg(qty);
}

// The four column groups; names of the ordered, executed and open columns as the data set spells them.
QList<Column> orderGroups(const QString& q, const QString& a, const QString& wq, const QString& wa, const QString& oq,
                          const QString& oa, int width = 12, const QString& amountCaption = QStringLiteral("金额"))
{
    // The stopped group always reads ZhongZhiQTY and ZhongZhiTaxAMT whatever the arguments. Only
    // the ordered amount's caption can be changed.
    const QString dh = QStringLiteral("订货"), yz = QStringLiteral("已执行"), zz = QStringLiteral("终止"), wz = QStringLiteral("未执行");
    const QString n = QStringLiteral("数量");
    // Eight columns in the order ordered, executed, stopped, open, each a quantity followed by its
    // amount, all sharing one width.
    return {qty(q, n, width, dh), amount(a, amountCaption, width, dh), qty(wq, n, width, yz), amount(wa, QStringLiteral("金额"), width, yz),
            qty(QStringLiteral("ZhongZhiQTY"), n, width, zz), amount(QStringLiteral("ZhongZhiTaxAMT"), QStringLiteral("金额"), width, zz),
            qty(oq, n, width, wz), amount(oa, QStringLiteral("金额"), width, wz)};
}

// The unit filter plus two ticks that append conditions. The first drops lines whose UNITQTY
// equals WCQTY, so fully executed lines are hidden. The second drops lines with SFLAG 1.
QList<Filter> detailOptions()
{
    return {unit(), option(QStringLiteral("CheckBoxFlag"), QStringLiteral("不显示订单已经完成的"), QStringLiteral(" AND UNITQTY <> WCQTY ")),
            option(QStringLiteral("CheckBoxSFLAG"), QStringLiteral("不显示终止执行的订单"), QStringLiteral(" AND SFLAG <> 1 "))};
}

// One row per party, with four tax-inclusive amounts summed from the side's view.
ReportSpec partySummary(const OrderSide& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormCLIENTXSDDHZB") : QStringLiteral("TFormVENDORCGDDHZTJB");
    r.title = s.sales ? QStringLiteral("客户销售订单汇总表") : QStringLiteral("供应商采购订单汇总表");
    r.reads = Reads::Range;
    r.runCaption = QStringLiteral("汇总");
    r.head = QStringLiteral("  where 1=1  ");
    // The picker's condition ends in "= ", ready for the chosen key to follow. The purchase side
    // passes an empty caption.
    r.filters = {date(), picker(s.party, QStringLiteral(" AND %1 = ").arg(s.partyKey), s.sales ? QStringLiteral("客   户") : QString())};
    // The inner select groups the view by the party key; the open amount comes from
    // UNITQTY-WCQTY-ZhongZhiQTY per line. The LEFT JOIN keeps a grouped party even when its table
    // has no row for it, in which case the name comes back null. On the sales side %1 becomes
    // CLIENTID, %7 VIEWXSDD and %8 CLIENT.
    r.sql = QStringLiteral("SELECT R.%1, P.NAME AS %2, R.TAXAmt, R.WCTAXAmt, R.ZhongZhiAmt, R.WEITAXAmt FROM (SELECT %1,"
                           " %3 AS TAXAmt, %4 AS WCTAXAmt, %5 AS ZhongZhiAmt, %6 AS WEITAXAmt FROM %7 {WHERE} GROUP BY %1) R"
                           " LEFT JOIN %8 P ON P.%1 = R.%1 ORDER BY R.%1")
                .arg(s.partyKey, s.partyName, amountOf(QStringLiteral("UNITQTY")), amountOf(QStringLiteral("WCQTY")),
                     amountOf(QStringLiteral("ZhongZhiQTY")), amountOf(QStringLiteral("UNITQTY-WCQTY-ZhongZhiQTY")), s.view, s.partyTable);
    // The name column is 40 wide on the sales side and 50 on the purchase side; the amounts are 15
    // wide.
    r.columns = {text(s.partyName, s.sales ? QStringLiteral("客户名称") : QStringLiteral("供应商名称"), s.sales ? 40 : 50),
                 amount(QStringLiteral("TAXAMT"), QStringLiteral("订货金额"), 15), amount(QStringLiteral("WCTAXAMT"), QStringLiteral("已执行金额"), 15),
                 amount(QStringLiteral("ZhongZhiAmt"), QStringLiteral("终止金额"), 15), amount(QStringLiteral("WEITAXAMT"), QStringLiteral("未执行金额"), 15)};
    r.labelField = s.partyName;
    r.totals = {{QStringLiteral("TAXAMT"), QStringLiteral("订货金额")}, {QStringLiteral("WCTAXAMT"), QStringLiteral("已执行金额")},
                {QStringLiteral("ZhongZhiAmt"), QStringLiteral("终止金额")}, {QStringLiteral("WEITAXAMT"), QStringLiteral("未执行金额")}};
    // Both sides use this same data set name.
    r.dataSetName = QStringLiteral("供应商供货汇总表");
    r.exportPrefix = r.title;
    r.layout = false;
    // The purchase side's run sets only the totals; the print sets the filters' variables.
    if (!s.sales)
        r.runLeaves = {QStringLiteral("*")};
    // "打印格式" shows the designer the dates and the party as they stand (the client as "供应商" too).
    r.designVariables = {{QStringLiteral("开始日期"), QStringLiteral("开始日期")}, {QStringLiteral("截止日期"), QStringLiteral("截止日期")},
                         {QStringLiteral("供应商"), s.sales ? QStringLiteral("客户") : QStringLiteral("供应商")}};
    return r;
}

// One row per goods code, with quantities converted to the base unit through RATE. The view read
// is the side's view name with GOODSCODE appended, for example VIEWXSDDGOODSCODE. The stopped
// figures are whatever ordered minus executed minus open leaves: ordered 10, executed 4 and open 5
// give stopped 1.
ReportSpec goodsSummary(const OrderSide& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormStoreXSDDHZB") : QStringLiteral("TFormStoreCGDDHZB");
    r.title = s.sales ? QStringLiteral("商品销售订单汇总表") : QStringLiteral("商品采购订单汇总表");
    r.reads = Reads::Range;
    r.runCaption = QStringLiteral("汇总");
    r.head = QStringLiteral("  where 1=1 ");
    // The goods code and goods type filters both test GOODSID.
    r.filters = {date(), picker(FilterKind::Store, QStringLiteral(" AND STOREID = ")),
                 picker(s.party, QStringLiteral(" AND %1 = ").arg(s.partyKey)), salesman(),
                 goodsCode(QStringLiteral("GOODSID"), QStringLiteral("货品编号")), goodsType(QStringLiteral("GOODSID"))};
    // Quantities in the base unit; the ordered amount from the base quantity and price, the others per line unit.
    r.sql = QStringLiteral("SELECT R.GOODSCODE, R.GOODSID, G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, G.OLDCODE,"
                           " G.FACTORY AS Factory, G.MAKEAREA, B.UNITNAME AS UNIT,"
                           " R.QTY, R.TAXAmt, R.WCQTY, R.WCTAXAmt, R.QTY - R.WCQTY - R.WEIQTY AS ZhongZhiQTY,"
                           " R.TAXAmt - R.WCTAXAmt - R.WEITAXAmt AS ZhongZhiTaxAMT, R.WEIQTY, R.WEITAXAmt"
                           " FROM (SELECT GOODSCODE, MIN(GOODSID) AS GOODSID,"
                           " sum(ROUND(quantity*price*(100+TAXRATE)*0.01*DISC*0.01,2)) AS TAXAmt, sum(quantity) AS QTY,"
                           " %1 AS WCTAXAmt, sum(WCQTY*RATE) AS WCQTY, %2 AS WEITAXAmt,"
                           " sum(quantity-WCQTY*RATE-ZhongZhiQTY*RATE) AS WEIQTY"
                           " FROM %3GOODSCODE {WHERE} GROUP BY GOODSCODE) R"
                           " LEFT JOIN GOODS G ON G.GOODSID = R.GOODSID"
                           " LEFT JOIN GOODSUNIT B ON B.GOODSID = R.GOODSID AND B.UNITTYPE = 1 ORDER BY R.GOODSCODE")
                .arg(amountOf(QStringLiteral("WCQTY")), amountOf(QStringLiteral("UNITQTY-WCQTY-ZhongZhiQTY")), s.view);
    // The sales side shows the goods' custom columns after the model, the purchase side after the figures.
    const QList<Column> figures = orderGroups(QStringLiteral("QTY"), QStringLiteral("TAXAmt"), QStringLiteral("WCQTY"), QStringLiteral("WCTAXAmt"),
                                              QStringLiteral("WEIQTY"), QStringLiteral("WEITAXAmt"), s.sales ? 12 : 10);
    // Only the figure width differs in size: 12 on the sales side and 10 on the purchase side.
    if (s.sales)
        r.columns << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << figures;
    else
        r.columns << goodsColumns() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << figures << goodsCustomColumns();
    // This recaptions whichever column the goods column list puts third. Changing that list's
    // order changes which column gets this caption.
    r.columns[2].caption = QStringLiteral("货品规格");
    r.labelField = QStringLiteral("GOODSNAME");
    // The stopped group has no footer totals; only ordered, executed and open are summed.
    r.totals = {{QStringLiteral("QTY"), QStringLiteral("订货数量合计"), true}, {QStringLiteral("TAXAmt"), QStringLiteral("订货金额合计")},
                {QStringLiteral("WCQTY"), QStringLiteral("已执行数量合计"), true}, {QStringLiteral("WCTAXAmt"), QStringLiteral("已执行金额合计")},
                {QStringLiteral("WEIQTY"), QStringLiteral("未执行数量合计"), true}, {QStringLiteral("WEITAXAmt"), QStringLiteral("未执行金额合计")}};
    // Only the sales side gets a guard message; the purchase side's is empty.
    r.guard = s.sales ? QStringLiteral("请先进行汇总！") : QString();
    // The purchase side leaves the goods code and category to the print.
    if (!s.sales)
        r.runLeaves = {QStringLiteral("货品编码"), QStringLiteral("货品类别")};
    r.dataSetName = QStringLiteral("商品采购汇总表");
    r.exportPrefix = r.title;
    return r;
}

// One row per order line, read through a procedure that takes a WHERE clause. The purchase
// procedure's name carries a ";1" suffix.
ReportSpec partyDetail(const OrderSide& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormCLIENTXSDDMXB") : QStringLiteral("TFormVENDORCGDDMXB");
    r.title = s.sales ? QStringLiteral("客户销售订单明细表") : QStringLiteral("供应商采购订单明细表");
    r.source = Source::WhereProc;
    r.sql = s.sales ? QStringLiteral("CLIENTXSDDMXB") : QStringLiteral("VENDORCGDDMXB;1");
    r.head = QStringLiteral("  where 1=1 ");
    // Qualifies the filter columns with the view, so the store condition reads, for example, " AND
    // VIEWXSDD.STOREID = ".
    const QString q = s.view + QLatin1Char('.');
    // Both sides pass the same fourth argument to the party picker; only the third argument
    // differs.
    r.filters = {date(), picker(FilterKind::Store, QStringLiteral(" AND %1STOREID = ").arg(q)),
                 picker(s.party, QStringLiteral(" AND %1%2 = ").arg(q, s.partyKey), s.sales ? QStringLiteral("客 户") : QString(),
                        QStringLiteral("供应商")),
                 salesman(), goodsCode(q + QStringLiteral("GOODSID"), QStringLiteral("货品编号")), goodsType(q + QStringLiteral("GOODSID"))};
    // The unit filter and the two ticks go after the other filters, so their positions in the list
    // follow the goods type filter.
    r.filters << detailOptions();
    // Each party's heading row names it; its name on the lines is there for a layout to show.
    r.columns << hidden(text(s.partyName, s.sales ? QStringLiteral("客户名称") : QStringLiteral("供应商"), 20))
              << text(QStringLiteral("BILLCODE"), QStringLiteral("单号"), 16) << day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期"))
              << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)
              << orderGroups(QStringLiteral("QUANTITY"), QStringLiteral("TAXAMT"), QStringLiteral("WCQTY"), QStringLiteral("WCTAXAMT"),
                             QStringLiteral("WEIQTY"), QStringLiteral("WEITAXAMT"))
              << userColumns();
    r.dataSetName = QStringLiteral("供应商采购订单明细表");
    r.exportPrefix = r.title;
    return r;
}

// One row per order line, grouped by goods, read through a procedure. The store and party
// conditions are qualified with the view name just as in partyDetail.
ReportSpec goodsDetail(const OrderSide& s)
{
    ReportSpec r;
    r.className = s.sales ? QStringLiteral("TFormStoreXSDDMXB") : QStringLiteral("TFormStoreCGDDMXB");
    r.title = s.sales ? QStringLiteral("商品销售订单明细表") : QStringLiteral("商品采购订单明细表");
    r.source = Source::WhereProc;
    r.sql = s.sales ? QStringLiteral("GOODSXSDDMXB") : QStringLiteral("GOODSCGDDMXB;1");
    r.head = QStringLiteral("  where 1=1 ");
    const QString q = s.view + QLatin1Char('.');
    r.filters = {date(), picker(FilterKind::Store, QStringLiteral(" AND  %1STOREID = ").arg(q)),
                 picker(s.party, QStringLiteral(" AND %1%2 = ").arg(q, s.partyKey), s.sales ? QStringLiteral("客  户") : QString()),
                 salesman()};
    // Here the options follow the salesman filter; this report has no goods code or goods type
    // filter.
    r.filters << detailOptions();
    // Each goods' heading row names it; its code and name on the lines are there for a layout to show.
    r.columns << hidden(text(QStringLiteral("GOODSCODE"), QStringLiteral("货品编号")))
              << hidden(text(QStringLiteral("GOODSNAME"), QStringLiteral("货品名称"), 20))
              << text(QStringLiteral("BILLCODE"), QStringLiteral("单号"), 30)
              << text(s.partyName, s.sales ? QStringLiteral("客户名称") : QStringLiteral("供应商"), 20)
              << day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期")) << day(QStringLiteral("INVOICEDATE"), QStringLiteral("交货日期"))
              << text(QStringLiteral("SpecName"), QStringLiteral("商品规格")) << text(QStringLiteral("ModelName"), QStringLiteral("商品型号"))
              << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)
              << orderGroups(QStringLiteral("DHQTY"), QStringLiteral("DHAMT"), QStringLiteral("YZXQTY"), QStringLiteral("YZXAMT"),
                             QStringLiteral("WZXQTY"), QStringLiteral("WZXAMT"), 12, QStringLiteral(" 金额"));
    r.dataSetName = QStringLiteral("商品采购明细表");
    r.exportPrefix = r.title;
    // Unlike the other three order reports, this one names a layout button.
    r.layoutButton = QStringLiteral("ToolButton6");
    // Only the purchase side adds design variables, each of the five names mapped to itself; the
    // sales side adds none.
    if (!s.sales)
        for (const char* v : {"开始日期", "截止日期", "供应商", "仓库", "业务员"})
            r.designVariables << qMakePair(QString::fromUtf8(v), QString::fromUtf8(v));
    return r;
}

// Always four reports per side, in this order: party summary, goods summary, party detail, goods
// detail.
QList<ReportSpec> sideReports(const OrderSide& s)
{
    return {partySummary(s), goodsSummary(s), partyDetail(s), goodsDetail(s)};
}

} // namespace

// Eight reports, the four sales ones first. The braced values follow OrderSide's field order:
// flag, view, filter kind, key, table, name alias.
QList<ReportSpec> orderReports()
{
    return sideReports({true, QStringLiteral("VIEWXSDD"), FilterKind::Client, QStringLiteral("CLIENTID"), QStringLiteral("CLIENT"),
                        QStringLiteral("CLIENTNAME")})
        + sideReports({false, QStringLiteral("VIEWCGDD"), FilterKind::Vendor, QStringLiteral("VENDORID"), QStringLiteral("VENDOR"),
                       QStringLiteral("VENDORNAME")});
}

} // namespace kx::reports
