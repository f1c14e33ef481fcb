// The invoice lists: posted deliveries and returns (receipts and returns) that require an invoice,
// bill by bill, with the amount invoiced and the rest; a row opens its bill.
#include "reports/reportparts.h"

namespace kx::reports {

using namespace parts;

namespace {

ReportSpec invoiceList(bool sales)
{
    ReportSpec r;
    r.className = sales ? QStringLiteral("TFormXSFaPiaoTJB") : QStringLiteral("TFormCGFaPiaoTJB");
    r.title = sales ? QStringLiteral("销售发票清单报表") : QStringLiteral("采购发票清单报表");
    r.runCaption = QStringLiteral("汇总");
    r.head = sales ? QStringLiteral("  where  ((BILLTYPE  = 2)  OR (BILLTYPE  = 12))   AND YaoPiaoFlag = 1 AND FlagPost=1 ")
                   : QStringLiteral("  where  ((BILLTYPE  = 1)  OR (BILLTYPE  = 7))   AND YaoPiaoFlag = 1 AND FlagPost=1");
    Filter status{FilterKind::Choice, {}, QStringLiteral("开票状态")};
    status.items = {QStringLiteral("全部"), QStringLiteral("已开发票"), QStringLiteral("未开发票")};
    status.clauses = {QString(), QStringLiteral(" AND  status = 1 "), QStringLiteral(" AND  COALESCE(status,0) = 0 ")};
    const QString key = sales ? QStringLiteral("CLIENTID") : QStringLiteral("VendorID");
    r.filters = {date(), status, Filter{FilterKind::InvoiceDate},
                 picker(sales ? FilterKind::Client : FilterKind::Vendor, QStringLiteral(" AND %1 = ").arg(key))};
    const QString name = sales ? QStringLiteral("CLIENTNAME") : QStringLiteral("VENDORNAME");
    // Deliveries and returns are different bills in different tables, so their rows are listed together as
    // they stand (UNION ALL). The condition applies to the two together, which each engine passes on to
    // both tables; each is then read in the order of its date index (date, number, key) and the two are
    // merged, so the first page is read without sorting the whole history. The two tables number their
    // bills each on its own: the bill's type makes the order complete, so the first page is read alone.
    const QString select = QStringLiteral("SELECT CODE, BILLTYPE, BILLID, %1, BILLDATE, invoiceFlag, invoiceCode, invoiceDate,"
                                          " FaPiaoAMT AS SUMQTY, SUMAMT, status, YaoPiaoFlag, FlagPost FROM %2");
    // The invoice state reads as words: 是 once the invoice is issued, 否 before.
    r.lines = QStringLiteral("SELECT CODE, BILLTYPE, BILLID, %3, BILLDATE, invoiceFlag, invoiceCode, invoiceDate, SUMQTY, SUMAMT, status,"
                             " SUMAMT - COALESCE(SUMQTY, 0) AS WeiKaiPiao FROM (%1 UNION ALL %2) B {WHERE}")
                  .arg(select.arg(key, sales ? QStringLiteral("STOREXSCKM") : QStringLiteral("STORECGRKM")),
                       select.arg(key, sales ? QStringLiteral("STOREXSTHM") : QStringLiteral("STORECGTHM")), key);
    r.sql = QStringLiteral("SELECT R.CODE, R.BILLTYPE, R.BILLID, R.%3, R.BILLDATE, R.invoiceFlag, R.invoiceCode, R.invoiceDate, R.SUMQTY,"
                           " R.SUMAMT, CASE WHEN R.status = 1 THEN '是' ELSE '否' END AS STATUS,"
                           " P.NAME AS %1, R.WeiKaiPiao,"
                           " CASE R.invoiceFlag WHEN 1 THEN '收据' WHEN 2 THEN '普通发票' WHEN 3 THEN '增值税发票' ELSE '' END"
                           " AS invoiceName FROM ({LINES}) R LEFT JOIN %2 P ON P.%3 = R.%3"
                           " ORDER BY R.BILLDATE, R.CODE, R.BILLID, R.BILLTYPE")
                .arg(name, sales ? QStringLiteral("CLIENT") : QStringLiteral("VENDOR"), key);
    r.orderedRows = true;
    r.columns = {day(QStringLiteral("BILLDATE"), QStringLiteral("开单日期")), text(QStringLiteral("CODE"), QStringLiteral("单据号"), 16),
                 text(name, sales ? QStringLiteral("客户名称") : QStringLiteral("供应商"), sales ? 38 : 20),
                 text(QStringLiteral("STATUS"), QStringLiteral("已开发票"), 8),
                 text(QStringLiteral("invoiceName"), QStringLiteral("发票类型"), 10), day(QStringLiteral("invoiceDate"), QStringLiteral("发票日期")),
                 text(QStringLiteral("invoiceCode"), QStringLiteral("发票号"), 16), amount(QStringLiteral("SUMAMT"), QStringLiteral("单据金额")),
                 amount(QStringLiteral("SUMQTY"), QStringLiteral("已开发票金额")),
                 amount(QStringLiteral("WeiKaiPiao"), sales ? QStringLiteral("未开发票金额") : QStringLiteral("未开票金额"))};
    r.labelField = name;
    r.totals = {{QStringLiteral("SUMAMT"), QStringLiteral("单据金额合计")}, {QStringLiteral("SUMQTY"), QStringLiteral("已开票金额合计")},
                {QStringLiteral("WeiKaiPiao"), QStringLiteral("未开票金额合计")}};
    r.guard = QStringLiteral("请先进行汇总！");
    r.dataSetName = QStringLiteral("销售按单毛利计算（不含税价）");
    r.exportPrefix = QStringLiteral("销售发票清单报表");
    r.layout = false;
    r.drillDown = true;
    r.printVariables = {QStringLiteral("开始日期"), QStringLiteral("截止日期"), sales ? QStringLiteral("客户") : QStringLiteral("供应商")};
    return r;
}

} // namespace

QList<ReportSpec> invoiceReports() { return {invoiceList(true), invoiceList(false)}; }

} // namespace kx::reports
