// The warehouse movement reports over posted transfers, product receipts, material issues (net of
// material returns) and stock counts: per kind a line list and a summary per goods and unit (stock
// counts: per goods code), built from the kind's base condition and the ticked filters.
#include "reports/reportparts.h"

namespace kx::reports {

using namespace parts;

namespace {

// Each kind yields two specs, a line list and a summary.
enum class Kind { Transfer, Receipt, Issue, Count };

// Holds one kind's strings for both of its specs, paired line and summary: classes, titles, views,
// head conditions, guard texts, export prefixes and data set names.
struct KindInfo {
    Kind kind;
    QString lineClass, sumClass, lineTitle, sumTitle;
    QString lineView, sumView;
    QString lineHead, sumHead;
    QString lineGuard, sumGuard;
    QString lineExport, sumExport, lineDataSet, sumDataSet;
};

// Each case fills KindInfo positionally in member order. Because all of these fields are QStrings,
// reordering the members would swap their values without any compile error.
KindInfo info(Kind k)
{
    switch (k) {
    case Kind::Transfer:
        return {k, QStringLiteral("TFormDBMXB"), QStringLiteral("TFormDBHZTJB"), QStringLiteral("转仓明细表"), QStringLiteral("转仓汇总表"),
                QStringLiteral("VIEWCKDBGOODSUNIT"), QStringLiteral("VIEWCKDBGOODSBaseUNIT"), QStringLiteral("  where  BILLTYPE  = 5"),
                QStringLiteral("  where  BILLTYPE  = 5"), QStringLiteral("请先进行查询！"), QStringLiteral("请先进行汇总"),
                QStringLiteral("转仓明细表"), QStringLiteral("转仓汇总表"), QStringLiteral("转仓明细表"), QStringLiteral("转仓汇总表")};
    case Kind::Receipt:
        return {k, QStringLiteral("TFormRKMXB"), QStringLiteral("TFormRKHZTJB"), QStringLiteral("产品进仓明细表"), QStringLiteral("产品进仓汇总表"),
                QStringLiteral("VIEWRUKUBILLGOODSUNIT"), QStringLiteral("VIEWRuKuBillGOODSBaseUNIT"), QStringLiteral("  where  billtype  = 205"),
                QStringLiteral("  where  BILLTYPE  = 205"), QStringLiteral("请先进行汇总！"), QStringLiteral("请先进行汇总！"),
                QStringLiteral("入库管理明细表"), QStringLiteral("入库管理汇总表"), QStringLiteral("商品采购汇总表"), QStringLiteral("入库管理汇总")};
    case Kind::Issue:
        // The line list prints without a run; its print shows the (empty) list as it stands.
        return {k, QStringLiteral("TFormCKMXB"), QStringLiteral("TFormCKHZTJB"), QStringLiteral("领料明细表"), QStringLiteral("领料汇总表"),
                QStringLiteral("VIEWLingLiaoBILLGOODSUNIT"), QStringLiteral("VIEWLingLiaoBILLGOODSBaseUNIT"), QStringLiteral("  where  1  = 1"),
                QStringLiteral("  where  1  = 1"), QString(), QStringLiteral("请先进行汇总！"), QStringLiteral("出库管理明细表"),
                QStringLiteral("出库管理汇总表"), QStringLiteral("出库管理明细表"), QStringLiteral("出库管理汇总表汇总表")};
    // A stock count uses the same view for its lines and its summary.
    case Kind::Count:
        return {k, QStringLiteral("TFormPDMXB"), QStringLiteral("TFormPDHZTJB"), QStringLiteral("盘点开单明细表"), QStringLiteral("盘点开单汇总表"),
                QStringLiteral("VIEWCKPDGOODSCODE"), QStringLiteral("VIEWCKPDGOODSCODE"), QStringLiteral("  where  BILLTYPE  = 6"),
                QStringLiteral("  where  BILLTYPE  = 6"), QStringLiteral("请先进行汇总！"), QStringLiteral("请先进行汇总"),
                QStringLiteral("盘点开单明细"), QStringLiteral("盘点开单汇总"), QStringLiteral("盘点开单明细表"), QStringLiteral("商品采购汇总表")};
    }
    // Reached only for a value outside the four kinds, and gives an empty KindInfo.
    return {};
}

// The destination warehouse of a transfer, beside the source warehouse's standard components.
Filter destination()
{
    // The destination warehouse filters on VENDORID, while the source filter below uses CLIENTID.
    // The line list's joins follow the same pairing.
    Filter f = picker(FilterKind::Store, QStringLiteral(" AND VENDORID = "), QStringLiteral("调入仓库"), QStringLiteral("调入仓库"));
    f.check = QStringLiteral("CheckBox5");
    f.keyEdit = QStringLiteral("Edit5");
    f.nameEdit = QStringLiteral("Edit9");
    f.button = QStringLiteral("Button7");
    return f;
}

// Builds the filter list for one kind and spec. The date filter is always first, and the remaining
// filters depend on the kind and on whether the spec is a summary.
QList<Filter> filtersOf(Kind k, bool summary)
{
    QList<Filter> f{date()};
    if (k == Kind::Transfer) {
        f << picker(FilterKind::Store, QStringLiteral(" AND CLIENTID = "), QStringLiteral("调出仓库"), QStringLiteral("调出仓库")) << destination()
          << picker(FilterKind::Salesman, QStringLiteral(" AND EMPID = "), QStringLiteral("经手人"),
                    summary ? QStringLiteral("经手人") : QStringLiteral("业务员"));
    } else {
        f << picker(FilterKind::Store, QStringLiteral(" AND STOREID = "));
        // The stock-count summary is the only spec built here without a salesman filter.
        if (!(k == Kind::Count && summary))
            f << salesman();
    }
    // For issue lines, the goods code and goods type filters take other variable names. Each name
    // is set through last() right after its filter is appended, so those two appends must stay in
    // place.
    const bool issueLines = k == Kind::Issue && !summary;
    f << goodsCode(QStringLiteral("GOODSID"), k == Kind::Receipt ? QStringLiteral("货品编码") : QStringLiteral("货品编号"));
    if (issueLines)
        f.last().variable = QStringLiteral("配件编号");
    f << goodsType(QStringLiteral("GOODSID"));
    if (issueLines)
        f.last().variable = QStringLiteral("配件类别");
    f << department();
    // Only transfers and stock counts get a project filter.
    if (k == Kind::Transfer || k == Kind::Count)
        f << project();
    return f;
}

// Joins the auxiliary unit (UNITTYPE = 2) as A on R.GOODSID. Any query that uses it must name its
// inner rows R and select GOODSID.
const QString kAux = QStringLiteral(" LEFT JOIN GOODSUNIT A ON A.GOODSID = R.GOODSID AND A.UNITTYPE = 2");
const QString kAuxCols = QStringLiteral(", A.UNITNAME AS Unit1, A.RATE AS Rate1");

ReportSpec lineList(const KindInfo& i)
{
    ReportSpec r;
    r.className = i.lineClass;
    r.title = i.lineTitle;
    // Stock-count lines are the only spec built here with generation 1.
    r.generation = i.kind == Kind::Count ? 1 : 2;
    r.head = i.lineHead;
    r.filters = filtersOf(i.kind, false);
    // The user-name columns are put into every line select as %1.
    const QString users = QStringLiteral("USER_NAME1,USER_NAME2,USER_NAME3,USER_NAME4,USER_NAME5");
    if (i.kind == Kind::Count) {
        // YKQTY is actual quantity less book quantity, with the book figure read from the price
        // column. Example: actual 10 and book 12 give -2, and an aprice of 3.5 gives an Amt of
        // -7.00.
        r.sql = QStringLiteral("SELECT R.*, G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, G.OLDCODE, G.FACTORY AS Factory, G.MAKEAREA,"
                               " U.UNITNAME AS UNIT FROM (SELECT GOODSCODE,GOODSID,BILLDATE,CODE,%1,quantity,aprice ,price ,"
                               "quantity-price  as YKQTY  , Round((quantity-price)*aprice,2) AS   Amt From VIEWCKPDGOODSCODE {WHERE}) R"
                               " LEFT JOIN GOODS G ON G.GOODSID = R.GOODSID LEFT JOIN GOODSUNIT U ON U.GOODSID = R.GOODSID AND U.UNITTYPE = 1"
                               " ORDER BY R.GOODSCODE, R.CODE")
                    .arg(users);
        r.columns << text(QStringLiteral("CODE"), QStringLiteral("单据号"), 16) << day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期"))
                  << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)
                  << qty(QStringLiteral("QUANTITY"), QStringLiteral("实际数量")) << qty(QStringLiteral("PRICE"), QStringLiteral("帐面数量"))
                  << qty(QStringLiteral("YKQTY"), QStringLiteral("盈亏数量")) << price(QStringLiteral("APRICE"), QStringLiteral("单价"))
                  << amount(QStringLiteral("Amt"), QStringLiteral("金额")) << userColumns();
    } else {
        // The spec'd selection, then names: warehouses, parties, department, employee, auxiliary unit.
        QString select;
        QString names;
        // select takes %1 for the user columns and %2 for the view. names takes %1 for the whole
        // line select, which it wraps as R.
        if (i.kind == Kind::Transfer) {
            select = QStringLiteral("SELECT ITEMNO_BILLTYPE,GOODSID,VENDORID,ClientID,BUMENID,EMPID,GOODSCODE,NAME AS GOODSNAME,SPECNAME,"
                                    "UNITNAME AS UNIT,BILLDATE,CODE,OLDCODE,MODELNAME,MAKEAREA,Factory,%1, UNITQTY AS quantity  ,"
                                    "unitprice as aprice , Round(unitqty*unitprice,2) AS   Amt, BASEQTY From %2 {WHERE}");
            // STORE is joined twice: SC for the source warehouse on CLIENTID and SV for the
            // destination on VENDORID.
            names = QStringLiteral(", SC.STORENAME AS CLIENTNAME, SV.STORENAME AS VENDORName, B.BUMENNAME, E.NAME AS EMPNAME"
                                   " FROM (%1) R LEFT JOIN STORE SC ON SC.STOREID = R.CLIENTID LEFT JOIN STORE SV ON SV.STOREID = R.VENDORID");
        } else {
            select = QStringLiteral("SELECT ITEMNO_BILLTYPE,GoodsID,GOODSCODE,NAME AS GOODSNAME,SPECNAME,UNITNAME AS UNIT,BILLDATE,CODE,"
                                    "VENDORID,EMPID,STOREID,OLDCODE,MODELNAME,MAKEAREA,Factory,BUMENID,%1,UNITQTY AS quantity   ,"
                                    "UNITPRICE AS PRICE, Round(quantity*price,2) AS   Amt, BASEQTY From %2 {WHERE}");
            names = QStringLiteral(", P.NAME AS VENDORNAME, S.STORENAME, B.BUMENNAME, E.NAME AS EMPNAME FROM (%1) R"
                                   " LEFT JOIN VENDOR P ON P.VENDORID = R.VENDORID LEFT JOIN STORE S ON S.STOREID = R.STOREID");
        }
        // Wraps a line select as R, adds the auxiliary columns and the department, employee and
        // auxiliary-unit joins. FuZhuQTY is BASEQTY divided by the rate, for example 24 / 12 = 2,
        // and stays NULL when either value is zero.
        const auto listed = [&](const QString& lines) {
            return QStringLiteral("SELECT R.*%1, CASE WHEN A.RATE <> 0 AND R.BASEQTY <> 0 THEN R.BASEQTY / A.RATE END AS FuZhuQTY")
                       .arg(kAuxCols)
                 + names.arg(lines)
                 + QStringLiteral(" LEFT JOIN BUMEN B ON B.BUMENID = R.BUMENID LEFT JOIN EMPLOY E ON E.EMPID = R.EMPID") + kAux;
        };
        if (i.kind == Kind::Issue) {
            // Issues and returns, each read in bill-code order and merged, so the first page is read
            // without sorting every line of the history: SQLite merges a compound ordered as a whole,
            // PostgreSQL the ordered halves of a union it reads from.
            const QString issues = select.arg(users, QStringLiteral("VIEWJYCKGOODSUNIT"));
            const QString returns = select.arg(users, QStringLiteral("VIEWJYCKTHGOODSUNIT"));
            // In SQLite the final ORDER BY applies to the whole compound and uses the unqualified
            // column names.
            r.sql = listed(issues) + QStringLiteral(" UNION ALL ") + listed(returns) + QStringLiteral(" ORDER BY CODE, ITEMNO_BILLTYPE");
            r.postgresSql = listed(QStringLiteral("(%1 ORDER BY CODE, ITEMNO_BILLTYPE) UNION ALL (%2 ORDER BY CODE, ITEMNO_BILLTYPE)")
                                       .arg(issues, returns))
                          + QStringLiteral(" ORDER BY R.CODE, R.ITEMNO_BILLTYPE");
        } else {
            // Every other kind reads only its own line view, ordered by bill code and then line
            // key.
            r.sql = listed(select.arg(users, i.lineView)) + QStringLiteral(" ORDER BY R.CODE, R.ITEMNO_BILLTYPE");
        }
        // Bill code, then the line's own key.
        r.orderedRows = true;
        r.columns << text(QStringLiteral("EMPNAME"), QStringLiteral("业务员"), 8);
        if (i.kind == Kind::Transfer)
            r.columns << text(QStringLiteral("CLIENTNAME"), QStringLiteral("调出仓库")) << text(QStringLiteral("VENDORName"), QStringLiteral("调入仓库"))
                      << text(QStringLiteral("BUMENNAME"), QStringLiteral("部门"));
        else
            r.columns << text(QStringLiteral("STORENAME"), QStringLiteral("仓库名称"));
        r.columns << text(QStringLiteral("CODE"), QStringLiteral("单据号"), 16) << day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期"))
                  << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << qty(QStringLiteral("QUANTITY"), QStringLiteral("数量"))
                  << text(QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 6) << qty(QStringLiteral("FuZhuQTY"), QStringLiteral("辅助数量"))
                  << price(i.kind == Kind::Transfer ? QStringLiteral("APRICE") : QStringLiteral("PRICE"), QStringLiteral("单价"))
                  << amount(QStringLiteral("Amt"), QStringLiteral("金额")) << userColumns();
    }
    r.guard = i.lineGuard;
    r.dataSetName = i.lineDataSet;
    r.exportPrefix = i.lineExport;
    return r;
}

ReportSpec summary(const KindInfo& i)
{
    ReportSpec r;
    r.className = i.sumClass;
    r.title = i.sumTitle;
    r.reads = Reads::Range;
    r.generation = 2;
    // Transfers and stock counts run under "汇总"; receipts and issues run under "查询".
    r.runCaption = i.kind == Kind::Transfer || i.kind == Kind::Count ? QStringLiteral("汇总") : QStringLiteral("查询");
    r.head = i.sumHead;
    r.filters = filtersOf(i.kind, true);
    if (i.kind == Kind::Count) {
        // Stock counts are grouped by GOODSCODE and joined to GOODS by code, not by id. sum(price)
        // is the book quantity, so book figures of 5 and 7 sum to 12.
        r.sql = QStringLiteral("SELECT R.*, G.GOODSID, G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, G.OLDCODE, G.FACTORY AS Factory,"
                               " G.MAKEAREA, U.UNITNAME AS UNIT FROM (SELECT GOODSCODE, sum(price) AS  price, sum(quantity) AS  quantity"
                               " ,sum(quantity-price) AS YKQTY , sum(Round((quantity-price)*Aprice,2)) AS   Amt From VIEWCKPDGOODSCODE {WHERE}"
                               " GROUP BY GOODSCODE) R LEFT JOIN GOODS G ON G.CODE = R.GOODSCODE"
                               " LEFT JOIN GOODSUNIT U ON U.GOODSID = G.GOODSID AND U.UNITTYPE = 1 ORDER BY R.GOODSCODE");
        r.columns << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << qty(QStringLiteral("QUANTITY"), QStringLiteral("实际数量"))
                  << qty(QStringLiteral("PRICE"), QStringLiteral("账面数量")) << qty(QStringLiteral("YKQTY"), QStringLiteral("盈亏数量"))
                  << amount(QStringLiteral("Amt"), QStringLiteral("金额"));
        // Every figure the template names is summed, the book and gain columns too.
        r.totals = {{QStringLiteral("QUANTITY"), QStringLiteral("实际数量合计"), true}, {QStringLiteral("PRICE"), QStringLiteral("帐面数量合计"), true},
                    {QStringLiteral("YKQTY"), QStringLiteral("盈亏数量合计"), true}, {QStringLiteral("Amt"), QStringLiteral("金额合计")}};
    } else {
        // The other kinds are grouped by goods and unit, with %1 as the auxiliary columns, %2 as
        // the summary view and %3 as the auxiliary join. Here FuZhuQTY divides UNITQTY, so 30 at a
        // rate of 10 gives 3.
        r.sql = QStringLiteral("SELECT R.GOODSID, R.UNITID, R.UNITQTY, R.Amt, G.CODE AS GOODSCODE, G.NAME AS GOODSNAME, G.SPECNAME,"
                               " G.MODELNAME, G.OLDCODE, G.FACTORY AS Factory, G.MAKEAREA, U.UNITNAME AS UNIT, U.MAXPPRICE, U.MINSPRICE%1,"
                               " CASE WHEN A.RATE <> 0 AND R.UNITQTY <> 0 THEN R.UNITQTY / A.RATE END AS FuZhuQTY"
                               " FROM (SELECT GOODSID,UNITID , sum(quantity) AS  UNITQTY , sum(Round(quantity*price,2)) AS   Amt From %2"
                               " {WHERE} GROUP BY GOODSID,UNITID) R LEFT JOIN GOODS G ON G.GOODSID = R.GOODSID"
                               " LEFT JOIN GOODSUNIT U ON U.GOODSID = R.GOODSID AND U.UNITID = R.UNITID%3 ORDER BY R.GOODSID, R.UNITID")
                    .arg(kAuxCols, i.sumView, kAux);
        r.columns << goodsColumnsWithCustom() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << qty(QStringLiteral("UNITQTY"), QStringLiteral("数量"))
                  << text(QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 6) << qty(QStringLiteral("FuZhuQTY"), QStringLiteral("辅助数量"))
                  << amount(QStringLiteral("Amt"), QStringLiteral("金额")) << goodsPriceLimitColumns();
        r.totals = {{QStringLiteral("UNITQTY"), QStringLiteral("数量合计"), true}, {QStringLiteral("Amt"), QStringLiteral("金额合计")}};
    }
    r.labelField = QStringLiteral("GOODSNAME");
    r.guard = i.sumGuard;
    r.dataSetName = i.sumDataSet;
    r.exportPrefix = i.sumExport;
    return r;
}

} // namespace

QList<ReportSpec> warehouseReports()
{
    QList<ReportSpec> out;
    // Returns eight specs, each kind's line list followed by its summary, in the order transfer,
    // receipt, issue, count.
    for (Kind k : {Kind::Transfer, Kind::Receipt, Kind::Issue, Kind::Count}) {
        const KindInfo i = info(k);
        out << lineList(i) << summary(i);
    }
    return out;
}

} // namespace kx::reports
