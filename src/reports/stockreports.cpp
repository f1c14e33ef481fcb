// The stock reports: the stock summary of a date range, the stock movement ledger, the current stock,
// the goods locations and the posting order of a period. Each reads its rows from its procedure; the
// warehouse and costing-method lists send codes by the rules below.
#include "reports/reportparts.h"

#include "app/accountsettings.h"
#include "app/systeminfo.h"
#include "data/connection.h"

namespace kx::reports {

using namespace parts;

namespace {

// The costing-method digit of a costing item ("3   全月一次加权平均法" gives 3).
int costingDigitOf(const QString& item)
{
    // Only the first character after trimming is read, so "4   计划成本价法" gives 4 and "0   全部核算方式"
    // gives 0. An empty item also gives 0, because QString::toInt returns 0 when it cannot parse.
    return item.trimmed().left(1).toInt();
}

// Warehouse items: the key, four blanks and the name; each item carries its key, which the run sends
// ("0000" for all warehouses, "全部" for the ledger's single item), so no key is read back out of a text.
void addStores(ComboItems& out, Connection& c)
{
    // Rows come back in CODE order, not key order, so the list follows the warehouses' codes.
    for (const QVariantList& r : c.query(QStringLiteral("select STOREID, STOREname from STORE   order by CODE")).rows) {
        // The item's text is the trimmed key, four blanks and the name. A padded key from the
        // table therefore shows without its padding.
        out.items << r.value(0).toString().trimmed() + QStringLiteral("    ") + r.value(1).toString();
        // keys grows in step with items, so entry n of keys belongs to item n. This also holds
        // after the fixed first items that the callers put in before calling addStores.
        out.keys << r.value(0).toString().trimmed();
    }
}

// Store lists: the summary offers every warehouse, chosen freely only when cost is kept per warehouse;
// the ledger shows one warehouse at a time under per-warehouse costing, else only "全部仓库"; the
// current stock is always free.
enum class StoreList { Summary, Ledger, Current };

// The loader captures only the list kind, so the costing mode is read from the connection at every
// load rather than once when the spec is built.
Filter storeCombo(StoreList kind)
{
    Filter f{FilterKind::Combo, {}, QStringLiteral("选择仓库"), QStringLiteral("仓库")};
    f.check = QStringLiteral("ComboBoxStore");
    f.load = [kind](Connection& c) {
        ComboItems out;
        const int mode = GetStoreCostingMode(c);
        // The ledger takes its own path with no "0000" item. Under mode 1 it lists only the real
        // warehouses, so a single warehouse is always chosen.
        if (kind == StoreList::Ledger) {
            if (mode == 1)
                addStores(out, c);
            else if (mode == 0) {
                out.items = {QStringLiteral("全部仓库")};
                out.keys = {QStringLiteral("全部")};
            }
            // Under mode 0 the list is disabled, so the ledger stays on its single "全部" item;
            // under mode 1 it can be changed.
            out.enabled = mode != 0;
            return out;
        }
        // The "0000" item is put in first in both items and keys, so the two lists stay aligned
        // after addStores appends the warehouses.
        out.items = {QStringLiteral("0000  全部仓库")};
        out.keys = {QStringLiteral("0000")};
        addStores(out, c);
        // Example: under mode 0 the summary's list is disabled and stays on "0000", while the
        // current stock's list is still enabled.
        out.enabled = kind == StoreList::Current || mode != 0;
        return out;
    };
    return f;
}

// Only the current stock passes planned as true, which adds the fifth method. No keys are set, so
// each run reads the method from the chosen item's name through costingDigitOf.
Filter costingCombo(bool planned)
{
    Filter f{FilterKind::Combo, {}, QStringLiteral("成本价核算方式"), QStringLiteral("成本价核算方式")};
    f.check = QStringLiteral("ComboBoxCosting");
    f.load = [planned](Connection&) {
        ComboItems out;
        out.items = {QStringLiteral("0   全部核算方式"), QStringLiteral("1   移动加权法"), QStringLiteral("2   个别计价法"),
                     QStringLiteral("3   全月一次加权平均法")};
        if (planned)
            out.items << QStringLiteral("4   计划成本价法");
        return out;
    };
    return f;
}

Filter dateRange(const QString& from, const QString& to)
{
    Filter f{FilterKind::Date, {}, from};
    f.items = {to};
    f.always = true;
    return f;
}

Filter goodsName()
{
    Filter f{FilterKind::Text, {}, QStringLiteral("货品名称"), QStringLiteral("货品名称")};
    f.check = QStringLiteral("CheckBoxGOODSNAME");
    f.keyEdit = QStringLiteral("EditGOODSNAME");
    return f;
}

// Wraps parts::option and adds a variable name; the default leaves the variable empty.
Filter flag(const QString& check, const QString& caption, bool ticked, const QString& variable = {})
{
    Filter f = parts::option(check, caption, QString(), ticked);
    f.variable = variable;
    return f;
}

// An invalid or null date becomes an empty string, so the procedure gets no date text rather than
// a malformed one.
QString isoDay(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

// Goods columns of the summary and the current stock.
QList<Column> goodsInfo(const QString& group = {})
{
    QList<Column> out{text(QStringLiteral("GoodsCode"), QStringLiteral("货品编号")), text(QStringLiteral("GOODSNAME"), QStringLiteral("货品名称"), 20),
                      text(QStringLiteral("SPECNAME"), QStringLiteral("货品规格")), text(QStringLiteral("MODELNAME"), QStringLiteral("型号"))};
    out << goodsCustomColumns();
    // Every column, the custom ones included, takes the group caption. With the default empty
    // group, as in the current stock, the columns stay ungrouped.
    for (Column& c : out)
        c.group = group;
    return out;
}

ReportSpec summary()
{
    ReportSpec r;
    r.className = QStringLiteral("TFormSTOREHZB");
    r.title = QStringLiteral("库存汇总表");
    r.reads = Reads::Range;
    r.generation = 2;
    r.runCaption = QStringLiteral("汇总");
    r.source = Source::TypedProc;
    r.sql = QStringLiteral("STOREYYYYMMDD");
    // typedParams reads the values by position: v[0] date range, v[1] warehouse, v[2] costing,
    // v[3] flag, then v[4] to v[6] type, code and name. Inserting or reordering a filter here
    // shifts all of these indices.
    r.filters = {dateRange(QStringLiteral("起始日期"), QStringLiteral("终止日期")), storeCombo(StoreList::Summary), costingCombo(false),
                 flag(QStringLiteral("CheckBoxDB"), QStringLiteral("含同价调拨"), true, QStringLiteral("含同价调拨")),
                 goodsType(QStringLiteral("GOODSID")), goodsCode(QStringLiteral("GOODSID"), QStringLiteral("货品编号")), goodsName()};
    // "含同价调拨" prints its tick; the run leaves it empty.
    r.filters[3].printOnly = true;
    r.typedParams = [](const ReportSpec&, const QList<FilterValue>& v) {
        // The procedure's arguments go in this order: warehouse key, from day, to day, current
        // period, the flag as 1 or 0, the three goods texts, and the costing digit last.
        // SystemInfo.YYYYMM is read at each run, not when the spec is built.
        return QVariantList{v[1].key, isoDay(v[0].from), isoDay(v[0].to), SystemInfo.YYYYMM, v[3].ticked ? 1 : 0,
                            typedText(v[4]), typedText(v[5]), typedText(v[6]), costingDigitOf(v[2].name)};
    };
    const QString info = QStringLiteral("货品信息");
    r.columns << goodsInfo(info) << Column{QStringLiteral("LongName"), QStringLiteral("货品类别"), 16, Fmt::Text, info}
              << Column{QStringLiteral("UNIT"), QStringLiteral("单位"), 6, Fmt::Text, info}
              << Column{QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 6, Fmt::Text, info};
    struct Band {
        const char *name, *qty, *aux, *price, *amount;
    };
    // The four bands, in order, are opening, receipts, issues and closing. Each band adds
    // quantity, auxiliary quantity, price and amount under its own group caption, which gives 16
    // columns after the goods information.
    for (const Band& b : {Band{"上期结存", "BQTY", "FuZhuBQTY", "BPrice", "BAMOUNT"}, Band{"本期收入", "INQTY", "FuZhuINQTY", "INPrice", "INAMOUNT"},
                          Band{"本期发出", "OUTQTY", "FuZhuOUTQTY", "OUTPrice", "OUTAMOUNT"},
                          Band{"本期结存", "EQTY", "FuZhuEQTY", "Eprice", "EAMOUNT"}}) {
        const QString g = QString::fromUtf8(b.name);
        r.columns << qty(QLatin1String(b.qty), QStringLiteral("数量"), 10, g) << qty(QLatin1String(b.aux), QStringLiteral("辅助数量"), 10, g)
                  << Column{QLatin1String(b.price), QStringLiteral("单价"), 10, Fmt::Price, g}
                  << amount(QLatin1String(b.amount), QStringLiteral("金额"), 12, g);
        // Each band gets two totals, quantity and amount, captioned with the band name and a
        // suffix, for example "上期结存数量合计". Price and auxiliary quantity get no total.
        r.totals << Total{QLatin1String(b.qty), g + QStringLiteral("数量合计"), true} << Total{QLatin1String(b.amount), g + QStringLiteral("金额合计")};
    }
    r.labelField = QStringLiteral("GOODSNAME");
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    return r;
}

ReportSpec ledger()
{
    ReportSpec r;
    r.className = QStringLiteral("TFormSTOREMXB");
    r.title = QStringLiteral("库存明细表");
    r.runCaption = QStringLiteral("汇总");
    r.source = Source::TypedProc;
    r.sql = QStringLiteral("STOREINOUTMXBREP");
    // This list has no flag, so its positions differ from the summary's: v[0] dates, v[1]
    // warehouse, v[2] costing, v[3] to v[5] type, code and name.
    r.filters = {dateRange(QStringLiteral("起  始  日  期"), QStringLiteral("终  止  日  期")), storeCombo(StoreList::Ledger),
                 costingCombo(false), goodsType(QStringLiteral("GOODSID")),
                 goodsCode(QStringLiteral("GOODSID"), QStringLiteral("货品编号")), goodsName()};

    r.typedParams = [](const ReportSpec&, const QList<FilterValue>& v) {
        // No period or flag is sent. The warehouse key can be "全部" when costing is not kept per
        // warehouse.
        return QVariantList{v[1].key, isoDay(v[0].from), isoDay(v[0].to), typedText(v[3]), typedText(v[4]), typedText(v[5]),
                            costingDigitOf(v[2].name)};
    };
    r.columns = {text(QStringLiteral("GoodsCode"), QStringLiteral("货品编码")), text(QStringLiteral("GOODSNAME"), QStringLiteral("货品名称"), 20),
                 text(QStringLiteral("SPECNAME"), QStringLiteral("规格")), text(QStringLiteral("MODELNAME"), QStringLiteral("型号")),
                 text(QStringLiteral("BILLCODE"), QStringLiteral("单据号"), 16), parts::day(QStringLiteral("BILLDATE"), QStringLiteral("开单日期")),
                 text(QStringLiteral("BILLTYPENAME"), QStringLiteral("业务类型")), text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6)};
    struct Group {
        const char *name, *qty, *price, *amount;
    };
    // The ledger's three groups carry no auxiliary quantity, unlike the summary's bands.
    for (const Group& g : {Group{"本期收入", "INQTY", "INPRICE", "INAMOUNT"}, Group{"本期发出", "OUTQTY", "OUTPRICE", "OUTAMOUNT"},
                           Group{"结存", "EQTY", "EPRICE", "EAMOUNT"}}) {
        const QString n = QString::fromUtf8(g.name);
        r.columns << qty(QLatin1String(g.qty), QStringLiteral("数量"), 10, n)
                  << Column{QLatin1String(g.price), QStringLiteral("单价"), 10, Fmt::Price, n}
                  << amount(QLatin1String(g.amount), QStringLiteral("金额"), 12, n);
    }
    // In the ledger the custom goods columns and the category come after the figures, not beside
    // the goods information as in the summary.
    r.columns << goodsCustomColumns() << text(QStringLiteral("LongName"), QStringLiteral("货品类别"), 16);
    // The opening and closing rows carry no in/out figures: the totals are the movements'.
    r.labelField = QStringLiteral("GOODSNAME");
    r.totals = {{QStringLiteral("INQTY"), QStringLiteral("本期收入数量合计"), true}, {QStringLiteral("INAMOUNT"), QStringLiteral("本期收入金额合计")},
                {QStringLiteral("OUTQTY"), QStringLiteral("本期发出数量合计"), true}, {QStringLiteral("OUTAMOUNT"), QStringLiteral("本期发出金额合计")}};
    r.drillDown = true;
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    return r;
}

ReportSpec currentStock()
{
    ReportSpec r;
    r.className = QStringLiteral("TFormSTORELEDGER");
    r.title = QStringLiteral("当前库存表");
    r.reads = Reads::State;
    r.generation = 2;
    r.runCaption = QStringLiteral("汇总");
    r.source = Source::TypedProc;
    r.sql = QStringLiteral("STORELEDGER");
    // There is no date filter, so the warehouse is v[0] and every later index is one lower than in
    // the summary.
    r.filters = {storeCombo(StoreList::Current), costingCombo(true), goodsType(QStringLiteral("GOODSID")),
                 goodsCode(QStringLiteral("GOODSID")), goodsName(),
                 flag(QStringLiteral("CheckBoxZERO"), QStringLiteral("显示库存数量为0的货品"), false)};
    r.typedParams = [](const ReportSpec&, const QList<FilterValue>& v) {
        // The costing digit comes second to last, and the zero-quantity tick is sent last as 1 or
        // 0.
        return QVariantList{v[0].key, SystemInfo.YYYYMM, typedText(v[2]), typedText(v[3]), typedText(v[4]),
                            costingDigitOf(v[1].name), v[5].ticked ? 1 : 0};
    };
    r.columns << goodsInfo() << text(QStringLiteral("UNIT"), QStringLiteral("单位"), 6) << qty(QStringLiteral("UNITQTY"), QStringLiteral("数量"))
              << text(QStringLiteral("Unit1"), QStringLiteral("辅助单位"), 6) << qty(QStringLiteral("Rate1"), QStringLiteral("换算率"), 8)
              << Column{QStringLiteral("FuZhuQTY"), QStringLiteral("辅助数量"), 10, Fmt::Qty} << price(QStringLiteral("EPRICE"), QStringLiteral("成本价"))
              << amount(QStringLiteral("EAMOUNT"), QStringLiteral("金额")) << text(QStringLiteral("LongName"), QStringLiteral("货品类别"), 16)
              << goodsPriceLimitColumns();
    r.labelField = QStringLiteral("GOODSNAME");
    r.totals = {{QStringLiteral("UNITQTY"), QStringLiteral("数量合计"), true}, {QStringLiteral("EAMOUNT"), QStringLiteral("金额合计")}};
    r.dataSetName = r.title;
    // The export prefix differs from the title, unlike the other reports in this file.
    r.exportPrefix = QStringLiteral("当前库存余额");
    return r;
}

ReportSpec goodsLocations()
{
    ReportSpec r;
    r.className = QStringLiteral("TFormGOODS_STOREMXB");
    r.title = QStringLiteral("商品货位报表");
    r.reads = Reads::State;
    r.source = Source::WhereProc;
    r.sql = QStringLiteral("GOODS_STOREMXB");
    r.head = QStringLiteral("  ");
    // Each clause starts with " AND ", so the ticked filters chain one after another behind the
    // two-blank head.
    Filter code{FilterKind::Text, QStringLiteral(" AND CODE = "), QStringLiteral("货品编号"), QStringLiteral("货品编码")};
    code.check = QStringLiteral("CheckBoxGOODSCODE");
    code.keyEdit = QStringLiteral("EditGOODSCODE");
    Filter name = goodsName();
    // This clause carries no comparison operator, unlike the code filter's " = "; the filter has
    // like set instead.
    name.clause = QStringLiteral(" AND NAME ");
    name.like = true;
    r.filters = {goodsType(QStringLiteral("GOODSID")), code, name};
    // No column list: the grid shows what the procedure answers, under its own column names. No print;
    // "导出数据" writes the grid as every grid window's does, under the report's title.
    r.layout = false;
    r.printable = false;
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    return r;
}

ReportSpec postingOrder()
{
    ReportSpec r;
    r.className = QStringLiteral("TFormYYYYMMBILLCX");
    r.title = QStringLiteral("单据记帐顺序表");
    r.source = Source::TypedProc;
    r.sql = QStringLiteral("YYYYMMPOSTBILL");
    Filter period{FilterKind::Combo, {}, QStringLiteral("请选择会计期间"), QStringLiteral("会计期间")};
    period.check = QStringLiteral("ComboBoxYYYYMM");
    period.load = [](Connection& c) {
        ComboItems out;
        // The periods newest first, each found from the one after it by a probe of the flows' index on the
        // period, where reading them distinct passed over every flow of the history.
        for (const QVariantList& row : c.query(QStringLiteral(
                 "WITH RECURSIVE P (Y) AS (SELECT MAX(YYYYMM) FROM DETAILBILLFLOW UNION ALL SELECT (SELECT MAX(YYYYMM) FROM "
                 "DETAILBILLFLOW WHERE YYYYMM < P.Y) FROM P WHERE P.Y IS NOT NULL) SELECT Y FROM P WHERE Y IS NOT NULL ORDER BY Y DESC")).rows)
            out.items << row.value(0).toString().trimmed();
        // The loader fills only items, no keys. When there are no flows, MAX gives NULL, which
        // stops the recursion, so the list comes back empty.
        return out;
    };
    r.filters = {period};
    // Sends the first six characters of the trimmed chosen item, so any text after the period is
    // dropped.
    r.typedParams = [](const ReportSpec&, const QList<FilterValue>& v) { return QVariantList{v[0].name.trimmed().left(6)}; };
    r.columns = {parts::day(QStringLiteral("BILLDATE"), QStringLiteral("单据日期")), text(QStringLiteral("BILLCODE"), QStringLiteral("单据号"), 16),
                 text(QStringLiteral("VENDORNAME"), QStringLiteral("供应商"), 20), text(QStringLiteral("CLIENTNAME"), QStringLiteral("客户"), 20),
                 text(QStringLiteral("OLDBILLCODE"), QStringLiteral("原始单号"), 16), text(QStringLiteral("BUMENNAME"), QStringLiteral("部门")),
                 text(QStringLiteral("MAKEMAN"), QStringLiteral("制单人"), 8), text(QStringLiteral("POSTMAN"), QStringLiteral("记帐人"), 8),
                 text(QStringLiteral("EMPNAME"), QStringLiteral("业务员"), 8), text(QStringLiteral("MEMO"), QStringLiteral("备注"), 30)};
    r.layout = false;
    r.printable = false;
    r.drillDown = true;
    r.dataSetName = r.title;
    r.exportPrefix = r.title;
    return r;
}

} // namespace

// The reports come back in a fixed order: summary, ledger, current stock, goods locations, posting
// order.
QList<ReportSpec> stockReports() { return {summary(), ledger(), currentStock(), goodsLocations(), postingOrder()}; }

} // namespace kx::reports
