// Gross profit of sales deliveries and returns at prices without tax: sales after discount against the
// cost of the goods sold, per client, per sales document, per goods, and line by line. Each line's
// profit is rounded once on the unrounded difference; the margin is profit over sales in percent and
// stays empty where the sales come to nothing.
#include "reports/reportparts.h"

#include "data/connection.h"
#include "data/rowstream.h"
#include "server/procstreams.h"

#include <QHash>

namespace kx::reports {

using namespace parts;

namespace {

const char* kHead = "  where  ((BILLTYPE  = 2)  OR (BILLTYPE  = 12))";

// The three sums of a group. The lines carry their cost per base unit, so the cost of a line is its base
// quantity times that cost, in whichever unit the line was sold.
QString sums()
{
    return QStringLiteral("sum(ROUND(BASEQTY*BASEAPRICE,2)) AS XSCBAMT, sum(ROUND(DISC*0.01*quantity*price,2)) AS XSAmt,"
                          " sum(ROUND(DISC*0.01*quantity*price-BASEQTY*BASEAPRICE,2)) AS MLRAmt");
}

// The margin of a row, from its rounded sums.
QString margin(const QString& alias)
{
    return QStringLiteral("CASE WHEN ROUND(%1.XSAmt, 2) <> 0 THEN %1.MLRAmt / %1.XSAmt * 100 END AS MLV").arg(alias);
}

QList<Column> profitColumns(const QString& profitCaption)
{
    return {amount(QStringLiteral("XSAmt"), QStringLiteral("销售金额")), amount(QStringLiteral("XSCBAMT"), QStringLiteral("销售成本")),
            amount(QStringLiteral("MLRAmt"), profitCaption), Column{QStringLiteral("MLV"), QStringLiteral("销售毛利率"), 10, Fmt::Rate}};
}

QList<Total> profitTotals(const QString& marginVariable)
{
    return {{QStringLiteral("XSAmt"), QStringLiteral("销售金额合计")},
            {QStringLiteral("XSCBAMT"), QStringLiteral("销售成本合计")},
            {QStringLiteral("MLRAmt"), QStringLiteral("销售毛利润合计")},
            {QStringLiteral("MLV"), marginVariable, false, true}};
}

ReportSpec base(const char* cls, const char* title, const char* dataSet, const char* guard)
{
    ReportSpec r;
    r.className = QString::fromUtf8(cls);
    r.title = QString::fromUtf8(title);
    r.generation = 2;
    r.runCaption = QStringLiteral("汇总");
    r.head = QString::fromUtf8(kHead);
    r.guard = QString::fromUtf8(guard);
    r.dataSetName = QString::fromUtf8(dataSet);
    r.exportPrefix = r.title;
    r.layout = false;
    return r;
}

ReportSpec byClient()
{
    ReportSpec r = base("TFormCLIENTXSCKMLR", "销售毛利汇总表(按客户、不含税价)", "销售毛利汇总表（按客户、不含税价）", "请先进行汇总！");
    r.reads = Reads::Range;
    r.filters = {date(), picker(FilterKind::Client, QStringLiteral(" AND CLIENTID = "))};
    r.sql = QStringLiteral("SELECT R.CLIENTID, P.NAME AS CLIENTNAME, R.XSCBAMT, R.XSAmt, R.MLRAmt, %1"
                           " FROM (SELECT CLIENTID, %2 FROM (SELECT CLIENTID, quantity, price, DISC, BASEQTY, BASEAPRICE"
                           " FROM VIEWXSCK {WHERE}) V GROUP BY CLIENTID) R LEFT JOIN CLIENT P ON P.CLIENTID = R.CLIENTID"
                           " ORDER BY R.CLIENTID")
                .arg(margin(QStringLiteral("R")), sums());
    r.columns = QList<Column>{text(QStringLiteral("CLIENTNAME"), QStringLiteral("客户名称"), 30)} + profitColumns(QStringLiteral("销售毛利润"));
    r.labelField = QStringLiteral("CLIENTNAME");
    r.totals = profitTotals(QStringLiteral("销售毛利率合计"));
    r.printVariables = {QStringLiteral("开始日期"), QStringLiteral("截止日期"), QStringLiteral("客户")};
    return r;
}

// The posted deliveries and returns of a condition on their bills' columns, a page of them after a bill in
// the list's order (date, number, key, kind): each table read from its date index and the two merged, so a
// page costs its own bills however long the history. SQLite merges a compound select by its ORDER BY, each
// part with its own condition; PostgreSQL merges the two tables under one condition outside them.
QString billPage(bool postgres)
{
    const QString order = QStringLiteral(" ORDER BY BILLDATE, CODE, BILLID, BILLTYPE LIMIT %1");
    const QString bills = QStringLiteral("SELECT BILLID, %1 AS BILLTYPE, CODE, BILLDATE, CLIENTID, FLAGPOST FROM %2")
                              + (postgres ? QString() : QStringLiteral(" WHERE FLAGPOST = 1"));
    const QString page = postgres
        ? QStringLiteral("SELECT * FROM (%1 UNION ALL %2) B {WHERE}").arg(bills.arg(2).arg(QStringLiteral("STOREXSCKM")),
                                                                     bills.arg(12).arg(QStringLiteral("STOREXSTHM"))) + order
        : QStringLiteral("SELECT * FROM (%1) B {WHERE} UNION ALL SELECT * FROM (%2) B {WHERE}")
                  .arg(bills.arg(2).arg(QStringLiteral("STOREXSCKM")), bills.arg(12).arg(QStringLiteral("STOREXSTHM")))
              + order;
    return QStringLiteral("SELECT B.BILLID, B.BILLTYPE, B.CODE, B.CLIENTID, B.BILLDATE, P.NAME AS CLIENTNAME FROM (%1) B"
                          " LEFT JOIN CLIENT P ON P.CLIENTID = B.CLIENTID ORDER BY B.BILLDATE, B.CODE, B.BILLID, B.BILLTYPE")
        .arg(page);
}

// The rows of the gross profit by sales document read a page of bills at a time: the page's bills in the
// list's order, then the sums of their lines by one statement over those bills alone, with the same sums
// and margin the whole list's statement gives. A bill without lines is not listed.
class BillProfitPages : public PartedRowStream {
public:
    BillProfitPages(Connection& c, const QString& where) : m_c(c), m_where(where.trimmed())
    {
        m_columns = {QStringLiteral("CODE"), QStringLiteral("CLIENTID"), QStringLiteral("BILLDATE"), QStringLiteral("CLIENTNAME"),
                     QStringLiteral("XSCBAMT"), QStringLiteral("XSAmt"), QStringLiteral("MLRAmt"), QStringLiteral("MLV")};
        m_types = {QMetaType::QString, QMetaType::QString, QMetaType::QDate, QMetaType::QString,
                   QMetaType::Double, QMetaType::Double, QMetaType::Double, QMetaType::Double};
        readPart();
    }

private:
    // The next bills after the last one read.
    void readPart() override
    {
        const bool postgres = m_c.dialect().isPostgres();
        QStringList tests;
        if (postgres)
            tests << QStringLiteral("FLAGPOST = 1");
        QVariantList params;
        if (!m_last.isEmpty()) {
            tests << QStringLiteral("(BILLDATE, CODE, BILLID, BILLTYPE) > (?, ?, ?, ?)");
            params = m_last;
            if (!postgres)
                params += m_last;   // once for each table's part
        }
        QString sql = billPage(postgres).arg(m_part);
        sql.replace(QStringLiteral("{WHERE}"), tests.isEmpty() ? m_where : server::whereAnd(m_where, tests.join(QStringLiteral(" AND "))));
        const RowSet bills = m_c.query(sql, params);
        startPart(bills.size());
        if (bills.isEmpty())
            return;
        const QVariantList& last = bills.rows.last();
        m_last = {last[4], last[2], last[0], last[1]};
        QStringList marks;
        QVariantList ids;
        for (const QVariantList& b : bills.rows) {
            marks << QStringLiteral("?");
            ids << b[0];
        }
        QHash<QString, QVariantList> sums;   // BILLTYPE|BILLID -> the bill's sums and margin
        for (const QVariantList& r : m_c.query(billSums().arg(marks.join(QLatin1Char(','))), ids).rows)
            sums.insert(r[1].toString() + QLatin1Char('|') + r[0].toString(), r.mid(2));
        for (const QVariantList& b : bills.rows) {
            const auto s = sums.constFind(b[1].toString() + QLatin1Char('|') + b[0].toString());
            if (s != sums.cend())
                m_rows << (QVariantList{b[2], b[3], b[4], b[5]} + *s);
        }
    }

    static QString billSums();

    Connection& m_c;
    QString m_where;
    QVariantList m_last;   // the last bill read: date, number, key, kind
};

// The sums and margin of each bill of a list of keys (BILLID IN (%1)), by bill.
QString BillProfitPages::billSums()
{
    return QStringLiteral("SELECT X.*, %1 FROM (SELECT BILLID, BILLTYPE, %2 FROM (SELECT BILLID, BILLTYPE, quantity, price, DISC,"
                          " BASEQTY, BASEAPRICE FROM VIEWXSCK WHERE BILLID IN (%3)) V GROUP BY BILLID, BILLTYPE) X")
        .arg(margin(QStringLiteral("X")), sums(), QStringLiteral("%1"));
}

ReportSpec byDocument()
{
    ReportSpec r = base("TFormXSCKBILLMLR", "销售按单毛利计算(不含税价)", "销售按单毛利计算（不含税价）", "请先进行汇总！");
    r.filters = {date(), picker(FilterKind::Client, QStringLiteral(" AND CLIENTID = "))};
    // The bills with their sums and margins are the lines the totals are summed and averaged over.
    r.lines = QStringLiteral("SELECT X.*, %1 FROM (SELECT BILLID, BILLTYPE, CODE, CLIENTID, BILLDATE, %2 FROM (SELECT BILLID, BILLTYPE,"
                             " CODE, CLIENTID, BILLDATE, quantity, price, DISC, BASEQTY, BASEAPRICE FROM VIEWXSCK {WHERE}) V"
                             " GROUP BY BILLID, BILLTYPE, CODE, CLIENTID, BILLDATE) X")
                  .arg(margin(QStringLiteral("X")), sums());
    r.sql = QStringLiteral("SELECT R.CODE, R.CLIENTID, R.BILLDATE, P.NAME AS CLIENTNAME, R.XSCBAMT, R.XSAmt, R.MLRAmt, R.MLV"
                           " FROM ({LINES}) R LEFT JOIN CLIENT P ON P.CLIENTID = R.CLIENTID ORDER BY R.BILLDATE, R.CODE, R.BILLID, R.BILLTYPE");
    r.pages = [](Connection& c, const QString& where) { return std::make_shared<BillProfitPages>(c, where); };
    r.columns = QList<Column>{day(QStringLiteral("BILLDATE"), QStringLiteral("开单日期")), text(QStringLiteral("CODE"), QStringLiteral("单据号"), 16),
                              text(QStringLiteral("CLIENTNAME"), QStringLiteral("客户名称"), 30)}
        + profitColumns(QStringLiteral("销售毛利润"));
    r.labelField = QStringLiteral("CLIENTNAME");
    r.totals = profitTotals(QStringLiteral("销售毛利率合计"));
    r.printVariables = {QStringLiteral("开始日期"), QStringLiteral("截止日期"), QStringLiteral("客户")};
    return r;
}

// Per goods in its base unit, with the quantity sold and the goods' own columns.
ReportSpec byGoods()
{
    ReportSpec r = base("TFormXSCKBILLMLRHZB", "销售毛利汇总表(按商品、不含税价)", "销售毛利汇总表", "请先进行汇总");
    r.reads = Reads::Range;
    r.layout = true;
    r.filters = {date(), picker(FilterKind::Store, QStringLiteral(" AND STOREID = ")),
                 picker(FilterKind::Client, QStringLiteral(" AND CLIENTID = "), QStringLiteral("客 户")), salesman(),
                 goodsCode(QStringLiteral("GOODSID"), QStringLiteral("货品编号")), goodsType(QStringLiteral("GOODSID"))};
    r.sql = QStringLiteral("SELECT R.GOODSID, B.UNITID, R.UNITQTY, R.XSCBAMT, R.XSAmt, R.MLRAmt, %1, G.CODE AS GOODSCODE,"
                           " G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, G.MAKEAREA, G.FACTORY AS Factory, G.OLDCODE, B.UNITNAME AS UNIT,"
                           " A.UNITNAME AS Unit1, A.RATE AS Rate1, B.MAXPPRICE, B.MINSPRICE,"
                           " CASE WHEN A.RATE <> 0 AND R.UNITQTY <> 0 THEN R.UNITQTY / A.RATE END AS FuZhuQTY"
                           " FROM (SELECT GOODSID, sum(quantity) AS UNITQTY, sum(ROUND(quantity*Aprice,2)) AS XSCBAMT,"
                           " sum(ROUND(DISC*0.01*quantity*price,2)) AS XSAmt, sum(ROUND(DISC*0.01*quantity*price-quantity*Aprice,2)) AS MLRAmt"
                           " FROM (SELECT GOODSID, quantity, price, DISC, Aprice FROM VIEWXSCKGOODSBaseUnit {WHERE}) V GROUP BY GOODSID) R"
                           " LEFT JOIN GOODS G ON G.GOODSID = R.GOODSID"
                           " LEFT JOIN GOODSUNIT B ON B.GOODSID = R.GOODSID AND B.UNITTYPE = 1"
                           " LEFT JOIN GOODSUNIT A ON A.GOODSID = R.GOODSID AND A.UNITTYPE = 2 ORDER BY R.GOODSID")
                .arg(margin(QStringLiteral("R")));
    r.columns = goodsColumnsWithCustom();
    r.columns << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)
              << qty(QStringLiteral("UNITQTY"), QStringLiteral("数量")) << text(QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 6)
              << qty(QStringLiteral("FuZhuQTY"), QStringLiteral("辅助数量")) << profitColumns(QStringLiteral("销售毛利"))
              << goodsPriceLimitColumns();
    r.labelField = QStringLiteral("GOODSNAME");
    // The quantity is summed and shown with the money (its footer was always empty before).
    r.totals = QList<Total>{{QStringLiteral("UNITQTY"), QStringLiteral("销售数量合计"), true}} + profitTotals(QStringLiteral("销售毛利率平均值"));
    r.printVariables = {QStringLiteral("开始日期"), QStringLiteral("截止日期"), QStringLiteral("客户"), QStringLiteral("仓库"),
                        QStringLiteral("业务员"), QStringLiteral("货品编码"), QStringLiteral("货品类别")};
    return r;
}

// Every sales line with its sales, cost, profit and margin (procedure).
ReportSpec lines()
{
    ReportSpec r;
    r.className = QStringLiteral("TFormGOODSXSCKMLRMXB");
    r.title = QStringLiteral("销售毛利明细表(不含税价)");
    r.source = Source::WhereProc;
    r.sql = QStringLiteral("GOODSXSCKMLRMXB");
    r.head = QString::fromUtf8(kHead);
    r.filters = {date(), picker(FilterKind::Store, QStringLiteral(" AND VIEWXSCK.STOREID = ")),
                 picker(FilterKind::Client, QStringLiteral(" AND CLIENTID = ")), salesman()};
    r.columns = {text(QStringLiteral("BILLCODE"), QStringLiteral("单号"), 16), text(QStringLiteral("CLIENTNAME"), QStringLiteral("客户名称"), 20),
                 day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期")), text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6),
                 qty(QStringLiteral("QUANTITY"), QStringLiteral("数量")), price(QStringLiteral("PRICE"), QStringLiteral("销售价")),
                 price(QStringLiteral("APRICE"), QStringLiteral("成本价")), amount(QStringLiteral("AMT"), QStringLiteral("销售收入")),
                 amount(QStringLiteral("XSCBAMT"), QStringLiteral("销售成本")), amount(QStringLiteral("MLRAMT"), QStringLiteral("销售毛利润")),
                 Column{QStringLiteral("MLV"), QStringLiteral("销售毛利率"), 10, Fmt::Rate}};
    r.dataSetName = QStringLiteral("销售毛利明细表（不含税价）");
    r.exportPrefix = r.title;
    r.layout = false;
    return r;
}

} // namespace

QList<ReportSpec> profitReports() { return {byClient(), byDocument(), byGoods(), lines()}; }

} // namespace kx::reports
