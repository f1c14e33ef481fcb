// Documents still open, read from the bill masters: deliveries not fully collected and receipts not
// fully paid (amount against what settlements allocated to them), and posted orders neither executed
// nor stopped.
#include "reports/reportparts.h"

namespace kx::reports {

using namespace parts;

namespace {

ReportSpec uncollected(bool sales)
{
    ReportSpec r;
    r.className = sales ? QStringLiteral("TFormXSWSBILL") : QStringLiteral("TFormCGWFBILL");
    r.title = sales ? QStringLiteral("销售未收单据报表") : QStringLiteral("采购未付单据报表");
    r.runCaption = QStringLiteral("汇总");
    // Amounts and settled amounts are kept to the cent; the rounding keeps a settled bill off the list
    // whatever the floating-point remainder of the subtraction.
    r.head = QStringLiteral("  where  ROUND(SUMAMT-DISCAMT, 2) <> 0  ");
    Filter party = picker(sales ? FilterKind::Client : FilterKind::Vendor,
                          sales ? QStringLiteral(" AND CLIENTID = ") : QStringLiteral(" AND VENDORID = "),
                          sales ? QStringLiteral("客  户") : QStringLiteral("供应商"), QStringLiteral("供应商"));
    r.filters = {date(), party, salesman(), department(), project()};
    const QString key = sales ? QStringLiteral("CLIENTID") : QStringLiteral("VENDORID");
    r.lines = QStringLiteral("SELECT BILLID, BILLTYPE, %1 AS CLIENTID, CODE, EMPID, BILLDATE, INVOICEFLAG, SUMAMT, DISCAMT,"
                             " SUMAMT-DISCAMT AS QKAMT FROM %2 {WHERE}")
                  .arg(key, sales ? QStringLiteral("STOREXSCKM") : QStringLiteral("STORECGRKM"));
    r.sql = QStringLiteral("SELECT R.BILLID, R.BILLTYPE, R.CLIENTID, R.CODE, R.EMPID, R.BILLDATE, R.INVOICEFLAG, R.SUMAMT, R.DISCAMT, R.QKAMT,"
                           " P.NAME AS CLIENTNAME, E.NAME AS EMPNAME,"
                           " CASE R.INVOICEFLAG WHEN 1 THEN '收据' WHEN 2 THEN '普通发票' WHEN 3 THEN '增值税发票' ELSE '' END AS INVOICENAME"
                           " FROM ({LINES}) R LEFT JOIN %2 P ON P.%1 = R.CLIENTID LEFT JOIN EMPLOY E ON E.EMPID = R.EMPID"
                           " ORDER BY R.BILLDATE, R.CODE, R.BILLID")
                .arg(key, sales ? QStringLiteral("CLIENT") : QStringLiteral("VENDOR"));
    r.columns = {text(QStringLiteral("CLIENTNAME"), sales ? QStringLiteral("客户") : QStringLiteral("供应商"), 30),
                 day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期")),
                 text(QStringLiteral("CODE"), sales ? QStringLiteral("销售单号") : QStringLiteral("采购单号"), 16),
                 text(QStringLiteral("EMPNAME"), QStringLiteral("业务员"), 10), text(QStringLiteral("INVOICENAME"), QStringLiteral("发票类型"), 10),
                 amount(QStringLiteral("SUMAMT"), QStringLiteral("开单金额")),
                 amount(QStringLiteral("DISCAMT"), sales ? QStringLiteral("已收金额") : QStringLiteral("已付金额")),
                 amount(QStringLiteral("QKAMT"), sales ? QStringLiteral("未收金额") : QStringLiteral("未付金额"))};
    // Footer sums without a totals label.
    r.totals = {{QStringLiteral("SUMAMT"), QStringLiteral("开票金额")},
                {QStringLiteral("DISCAMT"), sales ? QStringLiteral("已收金额") : QStringLiteral("已付金额")},
                {QStringLiteral("QKAMT"), sales ? QStringLiteral("未收金额") : QStringLiteral("未付金额")}};
    // The documents in date and number order, their key last: the first page is read alone.
    r.orderedRows = true;
    r.dataSetName = QStringLiteral("商品采购汇总表");
    r.exportPrefix = r.title;
    r.layout = false;
    r.printVariables = {QStringLiteral("开始日期"), QStringLiteral("截止日期"), QStringLiteral("供应商"), QStringLiteral("业务员")};
    return r;
}

ReportSpec unexecuted(bool purchase)
{
    ReportSpec r;
    r.className = purchase ? QStringLiteral("TFormCGDDWZXBILL") : QStringLiteral("TFormXSDDWZXBILL");
    r.title = purchase ? QStringLiteral("未执行采购订单单据报表") : QStringLiteral("未执行销售订单单据报表");
    r.runCaption = QStringLiteral("汇总");
    r.head = QStringLiteral("  where STATUS=0  AND SFLAG=0 AND FLAGPOST=1 ");
    r.filters = {date(), purchase ? picker(FilterKind::Vendor, QStringLiteral(" AND VENDORID = "))
                                  : picker(FilterKind::Client, QStringLiteral(" AND clientID = "), QStringLiteral("客  户"))};
    const QString key = purchase ? QStringLiteral("VENDORID") : QStringLiteral("CLIENTID");
    r.lines = QStringLiteral("SELECT %1 AS VENDORID, BILLDATE, CODE, SUMAMT AS TAXAMT, BILLID FROM %2 {WHERE}")
                  .arg(key, purchase ? QStringLiteral("STORECGDDM") : QStringLiteral("STOREXSDDM"));
    r.sql = QStringLiteral("SELECT R.VENDORID, R.BILLDATE, R.CODE, R.TAXAMT, P.NAME AS VENDORNAME"
                           " FROM ({LINES}) R LEFT JOIN %2 P ON P.%1 = R.VENDORID ORDER BY R.BILLDATE, R.CODE, R.BILLID")
                .arg(key, purchase ? QStringLiteral("VENDOR") : QStringLiteral("CLIENT"));
    r.columns = {text(QStringLiteral("VENDORNAME"), purchase ? QStringLiteral("供应商名称") : QStringLiteral("客户名称"), 30),
                 day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期")),
                 text(QStringLiteral("CODE"), purchase ? QStringLiteral("采购订单号") : QStringLiteral("销售订单号"), 16),
                 amount(QStringLiteral("TAXAMT"), QStringLiteral("订货金额"))};
    r.labelField = QStringLiteral("VENDORNAME");
    // The footer's "合计" stands beside the sum of the orders listed; these windows print nothing, so the
    // sum goes to no print variable.
    r.totals = {{QStringLiteral("TAXAMT"), QString()}};
    r.orderedRows = true;
    r.exportPrefix = r.title;
    r.layout = false;
    r.printable = false;
    return r;
}

} // namespace

QList<ReportSpec> openItemReports() { return {uncollected(true), uncollected(false), unexecuted(true), unexecuted(false)}; }

} // namespace kx::reports
