#include "server/reportprocs.h"

#include "data/accountset.h"
#include "data/billkinds.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "server/procstreams.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace kx::server {

namespace {

enum class Family { Lines, Orders };
enum class Group { Goods, Party };

struct DetailProc {
    const char* name;
    const char* view;
    Family family;
    Group group;
    const char* partyTable;   // CLIENT or VENDOR
    const char* partyKey;     // CLIENTID or VENDORID
    const char* partyName;    // result column of the party's name
    // The view the lines are read from, under the name of view (the caller's condition qualifies columns
    // by it); none: view itself.
    const char* lines = nullptr;
};

const DetailProc kProcs[] = {
    {"GOODSXSCKMXB", "VIEWXSCK", Family::Lines, Group::Goods, "CLIENT", "CLIENTID", "CLIENTNAME"},
    {"CLIENTXSCKMXB", "VIEWXSCK", Family::Lines, Group::Party, "CLIENT", "CLIENTID", "CLIENTNAME", "VIEWXSCKLINE"},
    {"GOODSCGRKMXB", "VIEWCGRK", Family::Lines, Group::Goods, "VENDOR", "VENDORID", "VENDORNAME"},
    {"VENDORCGRKMXB", "VIEWCGRK", Family::Lines, Group::Party, "VENDOR", "VENDORID", "VENDORNAME", "VIEWCGRKLINE"},
    {"GOODSXSDDMXB", "VIEWXSDD", Family::Orders, Group::Goods, "CLIENT", "CLIENTID", "CLIENTNAME"},
    {"CLIENTXSDDMXB", "VIEWXSDD", Family::Orders, Group::Party, "CLIENT", "CLIENTID", "CLIENTNAME"},
    {"GOODSCGDDMXB;1", "VIEWCGDD", Family::Orders, Group::Goods, "VENDOR", "VENDORID", "VENDORNAME"},
    {"VENDORCGDDMXB;1", "VIEWCGDD", Family::Orders, Group::Party, "VENDOR", "VENDORID", "VENDORNAME"},
};

// An order amount: quantity (line unit) x price x discount x (1 + tax), rounded to cents.
QString orderAmount(const QString& qty)
{
    return QStringLiteral("ROUND(V.DISC * 0.01 * (%1) * V.UNITPRICE * (100 + V.TAXRATE) * 0.01, 2)").arg(qty);
}

// The columns of the order views (VIEWXSDD, VIEWCGDD), as a caller's condition may name them.
const char* const kOrderViewColumns[] = {"BILLID", "ITEMNO", "BILLTYPE", "CODE", "BILLDATE", "CLIENTID", "VENDORID", "EMPID",
                                         "BUMENID", "XIANGMUID", "STOREID", "GOODSID", "UNITID", "UNITQTY", "QUANTITY", "RATE",
                                         "UNITPRICE", "DISC", "TAXRATE", "WCQTY", "ZhongZhiQTY", "SFLAG", "INVOICEDATE",
                                         "USER_NAME1", "USER_NAME2", "USER_NAME3", "USER_NAME4", "USER_NAME5"};

bool readsOrdersByParty(const DetailProc& p) { return p.family == Family::Orders && p.group == Group::Party; }

bool hasIndex(Connection& c, const QString& name)
{
    return c.scalar(c.dialect().isPostgres()
                        ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = LOWER(?)")
                        : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"),
                    {name})
               .toInt() > 0;
}

QString ordersByPartyIndex(const DetailProc& p)
{
    return QLatin1String(p.view) == QLatin1String("VIEWXSDD") ? QStringLiteral("IX_STOREXSDDM_CLIENTDATE")
                                                              : QStringLiteral("IX_STORECGDDM_VENDORDATE");
}

QString orderTables(const DetailProc& p, const char* suffix)
{
    return (QLatin1String(p.view) == QLatin1String("VIEWXSDD") ? QStringLiteral("STOREXSDD") : QStringLiteral("STORECGDD"))
        + QLatin1String(suffix);
}

// Whether the caller's condition holds an option's test as one of its terms (joined by AND, with no OR
// anywhere that could let other lines in), read outside the quoted values the operator typed.
bool conditionTests(const QString& where, const QRegularExpression& term)
{
    static const QRegularExpression quoted(QStringLiteral("'(?:[^']|'')*'"));
    static const QRegularExpression orTerm(QStringLiteral("\\bOR\\b"), QRegularExpression::CaseInsensitiveOption);
    QString bare = where;
    bare.replace(quoted, QStringLiteral("''"));
    return term.match(bare).hasMatch() && !orTerm.match(bare).hasMatch();
}

// The open-lines option of the order line lists, as the caller's condition holds it. A condition that
// tests it shows open lines only, which SQLite then reads from the open lines' partial indexes: the test
// it joins them by is the indexes' own, written the same.
bool showsOpenLinesOnly(const DetailProc& p, const QString& where)
{
    static const QRegularExpression term(QStringLiteral("\\bAND\\s+UNITQTY\\s*<>\\s*WCQTY\\b"), QRegularExpression::CaseInsensitiveOption);
    return p.family == Family::Orders && conditionTests(where, term);
}

// The option leaving stopped orders out, as the caller's condition holds it.
bool showsUnstoppedOnly(const DetailProc& p, const QString& where)
{
    static const QRegularExpression term(QStringLiteral("\\bAND\\s+SFLAG\\s*<>\\s*1\\b"), QRegularExpression::CaseInsensitiveOption);
    return p.family == Family::Orders && conditionTests(where, term);
}

// SQLite: the party index of the orders not stopped, read when the caller leaves stopped orders out.
QString unstoppedByPartyIndex(const DetailProc& p)
{
    return QLatin1String(p.view) == QLatin1String("VIEWXSDD") ? QStringLiteral("IX_STOREXSDDM_CLIENTUNSTOPPED")
                                                              : QStringLiteral("IX_STORECGDDM_VENDORUNSTOPPED");
}

// The orders that still have open lines, by party, with the stopped ones or without.
QString openByPartyIndex(const DetailProc& p, bool unstoppedOnly)
{
    return (QLatin1String(p.view) == QLatin1String("VIEWXSDD") ? QStringLiteral("IX_STOREXSDDM_CLIENTOPEN") : QStringLiteral("IX_STORECGDDM_VENDOROPEN"))
        + (unstoppedOnly ? QStringLiteral("UNSTOPPED") : QString());
}

QString openLinesIndex(const DetailProc& p, bool byGoods)
{
    return QStringLiteral("IX_%1%2").arg(orderTables(p, "D"), byGoods ? QStringLiteral("_OPENGOODS") : QStringLiteral("_OPEN"));
}

// PostgreSQL: the open lines' index by goods, stated as the test the lists add there (openLinesTest).
QString openLinesIndexPg(const DetailProc& p) { return QStringLiteral("IX_%1_OPENLINEGOODS").arg(orderTables(p, "D")); }

// PostgreSQL: the open-lines test as the open lines' indexes and statistics state it. Added to the
// caller's condition (which keeps its own test), it lets the server weigh the open lines by their
// statistics and read them from the indexes instead of a goods' every line.
const QString kOpenLinesTest = QStringLiteral("(UNITQTY <> WCQTY) IS TRUE");

// The open lines of the order table, joined to the order view line by line.
QString openLinesJoin(const DetailProc& p, const QString& bill)
{
    return QStringLiteral("STORE X INDEXED BY %1 ON X.BILLID = %2 AND X.UNITQTY <> COALESCE(X.WCQTY, 0)"
                          " CROSS JOIN %3 O ON O.BILLID = X.BILLID AND O.ITEMNO = X.ITEMNO")
        .replace(QStringLiteral("STORE"), orderTables(p, "D"))
        .arg(openLinesIndex(p, false), bill, QLatin1String(p.view));
}

// The order heads a party's order lines are read from on SQLite: the index walked, and the tests on the
// head that state its condition (SQLite reads a partial index only for a statement that tests what it holds).
struct PartyHeads {
    QString index;
    QStringList tests;
};

// SQLite: an order view as a party's order lines read it, bill by bill in the order of the party's index
// (party, date, number, key) with each bill's lines after it, under the view's own name so the caller's
// condition reads as it stands. SQLite plans without statistics: left to itself it reads a date range
// by the date index, or every line by its key, and sorts the whole range before the first row. Here
// the bills come from the party index alone (CROSS JOIN keeps them first), the date the condition tests
// is the bill's date as a value (+), not an index, and ORDERDATE is the same date to order by. Open lines
// only: the bills are those that still have open lines, and each one's open lines come from their index,
// so the executed history is not read at all. Stopped orders left out: the bills come from an index
// without them, so a stopped order's lines are not looked up either.
QString ordersByPartySource(const DetailProc& p, bool openOnly, const PartyHeads& heads)
{
    const QString master = orderTables(p, "M");
    const QString key = QString::fromLatin1(p.partyKey);
    QStringList cols;
    for (const char* c : kOrderViewColumns) {
        const QString name = QString::fromLatin1(c);
        if (name == QLatin1String("BILLDATE"))
            cols << QStringLiteral("+K.BILLDATE AS BILLDATE") << QStringLiteral("K.BILLDATE AS ORDERDATE");
        else if (name == QLatin1String("BILLID") || name == QLatin1String("CODE") || name == key)
            cols << QStringLiteral("K.") + name;
        else
            cols << QStringLiteral("O.") + name;
    }
    const QString lines = openOnly ? openLinesJoin(p, QStringLiteral("K.BILLID"))
                                   : QStringLiteral("%1 O ON O.BILLID = K.BILLID").arg(QLatin1String(p.view));
    return QStringLiteral("(SELECT %1 FROM %2 K INDEXED BY %3 CROSS JOIN %4%5) %6")
        .arg(cols.join(QStringLiteral(", ")), master, heads.index, lines,
             heads.tests.isEmpty() ? QString() : QStringLiteral(" WHERE ") + heads.tests.join(QStringLiteral(" AND ")),
             QLatin1String(p.view));
}

// SQLite: an order view's open lines by goods, under the view's name: the goods the caller's condition
// names are looked up in the open lines' goods index, so a goods' executed history is not read.
QString openLinesByGoodsSource(const DetailProc& p)
{
    QStringList cols;
    for (const char* c : kOrderViewColumns) {
        const QString name = QString::fromLatin1(c);
        cols << (name == QLatin1String("GOODSID") ? QStringLiteral("X.GOODSID") : QStringLiteral("O.") + name);
    }
    return QStringLiteral("(SELECT %1 FROM %2 X INDEXED BY %3 CROSS JOIN %4 O ON O.BILLID = X.BILLID AND O.ITEMNO = X.ITEMNO"
                          " WHERE X.UNITQTY <> COALESCE(X.WCQTY, 0)) %4")
        .arg(cols.join(QStringLiteral(", ")), orderTables(p, "D"), openLinesIndex(p, true), QLatin1String(p.view));
}

enum class Source { View, OrdersByParty, OpenOrdersByParty, OpenOrdersByGoods };

QString detailSql(const DetailProc& p, const QString& where, bool baseUnit, Source source = Source::View, const PartyHeads& heads = {})
{
    const bool sqliteOrdersByParty = source == Source::OrdersByParty || source == Source::OpenOrdersByParty;
    const QString view = p.lines ? QStringLiteral("%1 %2").arg(QLatin1String(p.lines), QLatin1String(p.view)) : QString::fromLatin1(p.view);
    const QString key = QString::fromLatin1(p.partyKey);
    // Quantities of the lines are in the line's unit; the base unit multiplies by the line's rate.
    const QString rate = p.family == Family::Lines ? QStringLiteral("COALESCE(V.BASEQTY / NULLIF(V.UNITQTY, 0), 1)")
                                                   : QStringLiteral("V.RATE");
    const QString f = baseUnit ? QStringLiteral(" * ") + rate : QString();
    const QString unitJoin = baseUnit ? QStringLiteral("U.UNITTYPE = 1") : QStringLiteral("U.UNITID = V.UNITID");
    QStringList cols{QStringLiteral("V.BILLID"), QStringLiteral("V.BILLTYPE"), QStringLiteral("V.CODE AS BILLCODE"),
                     QStringLiteral("V.BILLDATE"), QStringLiteral("V.GOODSID"), QStringLiteral("G.CODE AS GOODSCODE"),
                     QStringLiteral("G.NAME AS GOODSNAME"), QStringLiteral("G.SPECNAME"), QStringLiteral("G.MODELNAME"),
                     QStringLiteral("G.OLDCODE"), QStringLiteral("G.MAKEAREA"), QStringLiteral("G.FACTORY"),
                     QStringLiteral("G.VENDORFLAG"), QStringLiteral("V.%1").arg(key),
                     QStringLiteral("P.NAME AS %1").arg(QLatin1String(p.partyName)), QStringLiteral("U.UNITNAME AS UNIT")};
    if (p.family == Family::Lines) {
        cols << QStringLiteral("V.UNITQTY%1 AS UNITQTY").arg(f)
             << (baseUnit ? QStringLiteral("V.UNITPRICE / %1 AS UNITPRICE").arg(rate) : QStringLiteral("V.UNITPRICE"))
             << QStringLiteral("V.DISC") << QStringLiteral("V.TAXRATE") << QStringLiteral("V.TaxPrice")
             << QStringLiteral("V.AMT") << QStringLiteral("V.TaxJin AS TAXJIN") << QStringLiteral("V.TAXAMT")
             << QStringLiteral("CASE WHEN A.RATE <> 0 AND V.BASEQTY <> 0 THEN ROUND(V.BASEQTY / A.RATE, 4) END AS FuZhuQTY")
             << QStringLiteral("A.UNITNAME AS Unit1");
    } else {
        const bool g = p.group == Group::Goods;
        const QString open = QStringLiteral("V.UNITQTY - V.WCQTY - V.ZhongZhiQTY");
        cols << QStringLiteral("V.INVOICEDATE")
             << QStringLiteral("V.UNITQTY%1 AS %2").arg(f, g ? QStringLiteral("DHQTY") : QStringLiteral("QUANTITY"))
             << QStringLiteral("%1 AS %2").arg(orderAmount(QStringLiteral("V.UNITQTY")), g ? QStringLiteral("DHAMT") : QStringLiteral("TAXAMT"))
             << QStringLiteral("V.WCQTY%1 AS %2").arg(f, g ? QStringLiteral("YZXQTY") : QStringLiteral("WCQTY"))
             << QStringLiteral("%1 AS %2").arg(orderAmount(QStringLiteral("V.WCQTY")), g ? QStringLiteral("YZXAMT") : QStringLiteral("WCTAXAMT"))
             << QStringLiteral("V.ZhongZhiQTY%1 AS ZhongZhiQTY").arg(f)
             << QStringLiteral("%1 AS ZhongZhiTaxAMT").arg(orderAmount(QStringLiteral("V.ZhongZhiQTY")))
             << QStringLiteral("(%1)%2 AS %3").arg(open, f, g ? QStringLiteral("WZXQTY") : QStringLiteral("WEIQTY"))
             << QStringLiteral("%1 AS %2").arg(orderAmount(open), g ? QStringLiteral("WZXAMT") : QStringLiteral("WEITAXAMT"));
    }
    for (int i = 1; i <= 5; ++i)
        cols << QStringLiteral("V.USER_NAME%1").arg(i);
    // Every column the order names is a column of the result: SQLite then reads the view's two halves each
    // in the order of an index and merges them, so the first page comes without sorting every line.
    cols << QStringLiteral("V.ITEMNO");
    // The condition applies to the view itself; the inner select names only the columns used, so the
    // engine reads no others.
    QStringList inner{QStringLiteral("BILLID"), QStringLiteral("ITEMNO"), QStringLiteral("BILLTYPE"), QStringLiteral("CODE"),
                      QStringLiteral("BILLDATE"), key, QStringLiteral("GOODSID"), QStringLiteral("UNITID"), QStringLiteral("UNITQTY"),
                      QStringLiteral("UNITPRICE"), QStringLiteral("DISC"), QStringLiteral("TAXRATE")};
    inner << (p.family == Family::Lines
                  ? QStringList{QStringLiteral("BASEQTY"), QStringLiteral("TaxPrice"), QStringLiteral("AMT"), QStringLiteral("TaxJin"),
                                QStringLiteral("TAXAMT")}
                  : QStringList{QStringLiteral("RATE"), QStringLiteral("WCQTY"), QStringLiteral("ZhongZhiQTY"), QStringLiteral("INVOICEDATE")});
    for (int i = 1; i <= 5; ++i)
        inner << QStringLiteral("USER_NAME%1").arg(i);
    if (sqliteOrdersByParty)
        inner << QStringLiteral("ORDERDATE");
    QString sql = QStringLiteral("SELECT %1 FROM (SELECT %7 FROM %2 %3) V"
                                 " LEFT JOIN GOODS G ON G.GOODSID = V.GOODSID"
                                 " LEFT JOIN %4 P ON P.%5 = V.%5"
                                 " LEFT JOIN GOODSUNIT U ON U.GOODSID = V.GOODSID AND %6")
                      .arg(cols.join(QStringLiteral(", ")),
                           sqliteOrdersByParty ? ordersByPartySource(p, source == Source::OpenOrdersByParty, heads)
                           : source == Source::OpenOrdersByGoods ? openLinesByGoodsSource(p)
                                                                 : view,
                           where,
                           QLatin1String(p.partyTable), key, unitJoin, inner.join(QStringLiteral(", ")));
    if (p.family == Family::Lines)
        sql += QStringLiteral(" LEFT JOIN GOODSUNIT A ON A.GOODSID = V.GOODSID AND A.UNITTYPE = 2");
    return sql;
}

// The order the lines are listed in, group by group; the bill's type and key make it complete.
QString detailOrder(const DetailProc& p, bool sqliteOrdersByParty = false)
{
    // The lines of goods no longer in GOODS (or of none) come after every goods on either engine.
    if (p.group == Group::Goods)
        return QStringLiteral(" ORDER BY G.CODE IS NULL, G.CODE, V.GOODSID, V.BILLDATE, V.CODE, V.ITEMNO, V.BILLTYPE, V.BILLID");
    return QStringLiteral(" ORDER BY V.%1, V.%2, V.CODE, V.ITEMNO, V.BILLTYPE, V.BILLID")
        .arg(QLatin1String(p.partyKey), sqliteOrdersByParty ? QStringLiteral("ORDERDATE") : QStringLiteral("BILLDATE"));
}

// Headings and subtotals: per goods the goods' code and name, per party its name; every quantity and
// amount column of the family is subtotalled.
Grouping detailGrouping(const DetailProc& p)
{
    Grouping g;
    if (p.group == Group::Goods) {
        g.key = QStringLiteral("GOODSID");
        g.carried = {QStringLiteral("GOODSID"), QStringLiteral("GOODSCODE"), QStringLiteral("GOODSNAME"), QStringLiteral("SPECNAME"),
                     QStringLiteral("MODELNAME"), QStringLiteral("OLDCODE"), QStringLiteral("MAKEAREA"), QStringLiteral("FACTORY"),
                     QStringLiteral("VENDORFLAG")};
        g.title = {QStringLiteral("GOODSCODE"), QStringLiteral("GOODSNAME")};
    } else {
        g.key = QLatin1String(p.partyKey);
        g.carried = {QLatin1String(p.partyKey), QLatin1String(p.partyName)};
        g.title = {QLatin1String(p.partyName)};
    }
    if (p.family == Family::Lines) {
        g.amounts = {QStringLiteral("AMT"), QStringLiteral("TAXJIN"), QStringLiteral("TAXAMT")};
        g.quantities = {QStringLiteral("UNITQTY")};
    } else if (p.group == Group::Goods) {
        g.amounts = {QStringLiteral("DHAMT"), QStringLiteral("YZXAMT"), QStringLiteral("ZhongZhiTaxAMT"), QStringLiteral("WZXAMT")};
        g.quantities = {QStringLiteral("DHQTY"), QStringLiteral("YZXQTY"), QStringLiteral("ZhongZhiQTY"), QStringLiteral("WZXQTY")};
    } else {
        g.amounts = {QStringLiteral("TAXAMT"), QStringLiteral("WCTAXAMT"), QStringLiteral("ZhongZhiTaxAMT"), QStringLiteral("WEITAXAMT")};
        g.quantities = {QStringLiteral("QUANTITY"), QStringLiteral("WCQTY"), QStringLiteral("ZhongZhiQTY"), QStringLiteral("WEIQTY")};
    }
    return g;
}

ProcResult runDetail(Connection& c, const DetailProc& p, const QVariantList& in)
{
    QString where = in.value(0).toString().trimmed();
    // The condition is the caller's own WHERE clause; anything else is refused before it reaches the engine.
    if (!where.isEmpty() && !where.startsWith(QStringLiteral("where"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("查询条件不正确"), c.engine());
    const bool baseUnit = in.value(1).toInt() == 1;
    const bool sqlite = !c.dialect().isPostgres();
    const bool open = sqlite && showsOpenLinesOnly(p, where);
    const bool unstoppedTest = showsUnstoppedOnly(p, where);
    if (!sqlite && showsOpenLinesOnly(p, where)) {
        if (hasIndex(c, openLinesIndexPg(p)))
            where = whereAnd(where, kOpenLinesTest);
        // A party's orders that still have open lines, from their own index: the bills executed in full
        // are not read.
        if (readsOrdersByParty(p) && hasIndex(c, openByPartyIndex(p, unstoppedTest)))
            where = whereAnd(where, QStringLiteral("OPENLINES > 0"));
    }
    const QString lines = detailSql(p, where, baseUnit);
    ProcResult r;
    // PostgreSQL weighs the date range by its statistics and reads the party index by itself. A set that
    // could not be given the index (see ensureReportDefinitions) reads as before, only slower.
    if (readsOrdersByParty(p) && sqlite && hasIndex(c, ordersByPartyIndex(p))) {
        const Source source = open && hasIndex(c, openLinesIndex(p, false)) ? Source::OpenOrdersByParty : Source::OrdersByParty;
        PartyHeads heads{ordersByPartyIndex(p), {}};
        if (source == Source::OpenOrdersByParty && hasIndex(c, openByPartyIndex(p, unstoppedTest))) {
            heads = PartyHeads{openByPartyIndex(p, unstoppedTest), {QStringLiteral("K.OPENLINES > 0")}};
            if (unstoppedTest)
                heads.tests << QStringLiteral("K.SFLAG <> 1");
        } else if (unstoppedTest && hasIndex(c, unstoppedByPartyIndex(p))) {
            heads = PartyHeads{unstoppedByPartyIndex(p), {QStringLiteral("K.SFLAG <> 1")}};
        }
        r.stream = std::make_shared<GroupedLines>(
            c, Statement{detailSql(p, where, baseUnit, source, heads) + detailOrder(p, true), {}}, detailGrouping(p));
    } else if (p.group == Group::Goods && !c.readsWhole()) {
        // Goods by goods, a few at a time: the first page costs the lines of the goods it shows, not a sort
        // of every line of the range by the goods' code.
        const Source source = open && hasIndex(c, openLinesIndex(p, true)) ? Source::OpenOrdersByGoods : Source::View;
        // One goods' first page is sorted and limited before the goods, party and units of its lines are
        // looked up (SQLite looks them up for every line it sorts); the rest of its lines come from the
        // whole statement.
        auto part = [p, where, baseUnit, source](const QString& test, int onePage) {
            const QString partWhere = whereAnd(where, test);
            Statement st{detailSql(p, partWhere, baseUnit, source) + detailOrder(p), {}};
            if (onePage > 0) {
                st.bulkSql = st.sql;
                st.sql = detailSql(p, partWhere + oneGoodsPage(onePage), baseUnit, source) + detailOrder(p);
            }
            return st;
        };
        r.stream = std::make_shared<GroupedLines>(goodsByGoods(c, part), detailGrouping(p));
    } else {
        r.stream = std::make_shared<GroupedLines>(c, Statement{lines + detailOrder(p), {}}, detailGrouping(p));
    }
    r.lines = Statement{lines, {}};
    return r;
}

// The statement of a batch as the script runner hands it to the engine: comments out, ends trimmed.
QString statementOf(const QString& batch)
{
    QString out;
    bool inQuote = false;
    for (int i = 0; i < batch.size(); ++i) {
        const QChar ch = batch[i];
        if (ch == QLatin1Char('\''))
            inQuote = !inQuote;
        if (!inQuote && ch == QLatin1Char('-') && i + 1 < batch.size() && batch[i + 1] == QLatin1Char('-')) {
            while (i < batch.size() && batch[i] != QLatin1Char('\n'))
                ++i;
            out += QLatin1Char('\n');
            continue;
        }
        out += ch;
    }
    return out.trimmed();
}

// The report views an earlier build may have written differently, or not at all. Views built on them
// (the warehouse base-unit views) follow them by name.
const char* const kReportViews[] = {"VIEWXSCK", "VIEWCGRK", "VIEWXSDD", "VIEWCGDD", "VIEWJYCKLINES", "VIEWJYCKTHLINES", "VIEWJYCKGOODSUNIT",
                                    "VIEWJYCKTHGOODSUNIT", "VIEWXSCKLINE", "VIEWCGRKLINE", "VIEWXSCKGOODSUNIT",
                                    "VIEWCGRKGOODSUNIT", "VIEWXSCKPOSTED", "VIEWXSTHPOSTED", "VIEWCGRKPOSTED", "VIEWCGTHPOSTED",
                                    "VIEWXSCKGOODSBaseUnit", "VIEWCGRKGOODSBaseUnit"};

bool isReportView(const QString& name)
{
    for (const char* v : kReportViews)
        if (name.compare(QLatin1String(v), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Indexes the reports read by, each with the ones of earlier builds it takes the place of (none: "";
// several: separated by blanks). An index the script makes for the other engine only is passed over.
struct ReportIndex {
    const char* name;
    const char* replaces;
};
const ReportIndex kReportIndexes[] = {{"IX_DETAILBILLFLOW_DATEPERIOD", "IX_DETAILBILLFLOW_DATE"},
                                      {"IX_STOREXSDDM_CLIENTDATE", "IX_STOREXSDDM_CLIENTID"},
                                      {"IX_STORECGDDM_VENDORDATE", "IX_STORECGDDM_VENDORID"},
                                      {"IX_STOREXSCKM_DATECODE", "IX_STOREXSCKM_BILLDATE"},
                                      {"IX_STOREXSTHM_DATECODE", "IX_STOREXSTHM_BILLDATE"},
                                      {"IX_STORECGRKM_DATECODE", "IX_STORECGRKM_BILLDATE"},
                                      {"IX_STORECGTHM_DATECODE", "IX_STORECGTHM_BILLDATE"},
                                      {"IX_DETAILBILLFLOW_GOODSDATEID", "IX_DETAILBILLFLOW_GOODSDATE"},
                                      {"IX_DETAILBILLFLOW_GOODSDATEFIGURES", "IX_DETAILBILLFLOW_GOODSDATEID IX_DETAILBILLFLOW_GOODSDATE"},
                                      {"IX_POSTLOG_PERIOD", ""},
                                      {"IX_STOREXSCKM_OPENDATE", ""},
                                      {"IX_STORECGRKM_OPENDATE", ""},
                                      {"IX_STOREXSDDM_OPENDATE", ""},
                                      {"IX_STORECGDDM_OPENDATE", ""},
                                      {"IX_DETAILBILLFLOW_PERIODDATE", "IX_DETAILBILLFLOW_GOODSPERIODSTORE IX_DETAILBILLFLOW_GOODSPERIOD IX_DETAILBILLFLOW_GOODS"},
                                      {"IX_GOODS_CODEID", "IX_GOODS_CODE"},
                                      {"IX_STOREXSCKM_CLIENTDATE", "IX_STOREXSCKM_CLIENTID"},
                                      {"IX_STOREXSTHM_CLIENTDATE", "IX_STOREXSTHM_CLIENTID"},
                                      {"IX_STORECGRKM_VENDORDATE", "IX_STORECGRKM_VENDORID"},
                                      {"IX_STORECGTHM_VENDORDATE", "IX_STORECGTHM_VENDORID"},
                                      {"IX_STORECGDDD_OPEN", ""},
                                      {"IX_STORECGDDD_OPENGOODS", ""},
                                      {"IX_STOREXSDDD_OPEN", ""},
                                      {"IX_STOREXSDDD_OPENGOODS", ""},
                                      {"IX_STORECGDDM_VENDORUNSTOPPED", ""},
                                      {"IX_STOREXSDDM_CLIENTUNSTOPPED", ""},
                                      {"IX_STORECGDDM_VENDOROPEN", ""},
                                      {"IX_STORECGDDM_VENDOROPENUNSTOPPED", ""},
                                      {"IX_STOREXSDDM_CLIENTOPEN", ""},
                                      {"IX_STOREXSDDM_CLIENTOPENUNSTOPPED", ""},
                                      {"IX_STORECGDDD_OPENLINE", "IX_STORECGDDD_OPEN"},
                                      {"IX_STORECGDDD_OPENLINEGOODS", "IX_STORECGDDD_OPENGOODS"},
                                      {"IX_STOREXSDDD_OPENLINE", "IX_STOREXSDDD_OPEN"},
                                      {"IX_STOREXSDDD_OPENLINEGOODS", "IX_STOREXSDDD_OPENGOODS"},
                                      {"IX_STOREXSCKM_INVOICEDATE", ""},
                                      {"IX_STOREXSTHM_INVOICEDATE", ""},
                                      {"IX_STORECGRKM_INVOICEDATE", ""},
                                      {"IX_STORECGTHM_INVOICEDATE", ""}};

struct ViewDefinition {
    QString name, statement, select;
};

// Whether the stored view answers as the script's definition would: SQLite keeps the statement's text as
// it ran; PostgreSQL keeps a parsed query, compared through a temporary view made from the script's text.
bool sameView(Connection& c, const ViewDefinition& v)
{
    if (!c.dialect().isPostgres())
        return c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ? COLLATE NOCASE"), {v.name})
                   .toString()
                   .trimmed() == v.statement;
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_views WHERE schemaname = current_schema() AND viewname = ?"),
                 {v.name.toLower()})
            .toInt() == 0)
        return false;
    // A view reading one the set does not have yet differs; the probe's failure leaves the work as it was.
    try {
        Transaction probe(c);
        c.exec(QStringLiteral("CREATE TEMPORARY VIEW kx_viewprobe AS ") + v.select);
        const bool same = c.scalar(QStringLiteral("SELECT pg_get_viewdef(CAST(? AS regclass)) = pg_get_viewdef(CAST('kx_viewprobe' AS regclass))"),
                                   {v.name.toLower()})
                              .toBool();
        c.exec(QStringLiteral("DROP VIEW kx_viewprobe"));
        probe.commit();
        return same;
    } catch (const DbError&) {
        return false;
    }
}

// The orders' counts of open lines, for a set made before they were kept: the column, the triggers of the
// script that keep it (on PostgreSQL with the functions they and the posted-bill guard run, which the
// script replaces as they stand), and the counts taken from the lines. Returns whether anything was added.
bool ensureOrderOpenLines(Connection& c, const CreationScript& script)
{
    static const QRegularExpression functionRe(QStringLiteral("^CREATE\\s+OR\\s+REPLACE\\s+FUNCTION\\s+(\\w+)\\s*\\("),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression triggerRe(QStringLiteral("^CREATE\\s+TRIGGER\\s+(STORE(?:CG|XS)DDD_(?:D_)?OPEN\\w*)\\s"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QStringList functions{QStringLiteral("kx_master_guard"), QStringLiteral("kx_bill_sumamt_apply"),
                                       QStringLiteral("kx_order_open_pending")};
    const bool pg = c.dialect().isPostgres();
    bool added = false;
    for (const char* table : {"STORECGDDM", "STOREXSDDM"}) {
        if (c.dialect().columns(c, QLatin1String(table)).contains(QStringLiteral("OPENLINES"), Qt::CaseInsensitive))
            continue;
        c.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN OPENLINES INTEGER NOT NULL DEFAULT 0").arg(QLatin1String(table)));
        added = true;
    }
    const auto hasTrigger = [&](const QString& name) {
        return c.scalar(pg ? QStringLiteral("SELECT COUNT(*) FROM pg_trigger T JOIN pg_class R ON R.oid = T.tgrelid JOIN pg_namespace N"
                                            " ON N.oid = R.relnamespace WHERE N.nspname = current_schema() AND T.tgname = LOWER(?)")
                           : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ? COLLATE NOCASE"),
                        {name})
                   .toInt() > 0;
    };
    QStringList triggers;   // the missing ones, made once the functions they run are in
    for (const ScriptBatch& b : script.batches()) {
        if (!b.runsOn(c.engine()))
            continue;
        const QString st = statementOf(b.sql);
        if (const QRegularExpressionMatch m = functionRe.match(st); pg && m.hasMatch()) {
            if (functions.contains(m.captured(1), Qt::CaseInsensitive) && added)
                c.execScript(b.sql);
        } else if (const QRegularExpressionMatch t = triggerRe.match(st); t.hasMatch() && !hasTrigger(t.captured(1))) {
            triggers << b.sql;
        }
    }
    for (const QString& t : std::as_const(triggers))
        c.execScript(t);
    recountOrderOpenLines(c);
    return added || !triggers.isEmpty();
}

} // namespace

int ensureReportDefinitions(Connection& c)
{
    const ScriptCipher cipher;
    return ensureReportDefinitions(c, CreationScript::readFile(defaultCreationScriptPath(), &cipher));
}

int ensureReportDefinitions(Connection& c, const CreationScript& script)
{
    static const QRegularExpression viewRe(QStringLiteral("^CREATE\\s+VIEW\\s+(\\w+)\\s+AS\\s+(.*)$"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression roundRe(QStringLiteral("^CREATE\\s+OR\\s+REPLACE\\s+FUNCTION\\s+round\\s*\\("),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexRe(QStringLiteral("^CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(\\w+)\\s+ON\\s"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression statisticsRe(QStringLiteral("^CREATE\\s+STATISTICS\\s+(\\w+)\\s.*\\sFROM\\s+(\\w+)$"),
                                                 QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const bool pg = c.dialect().isPostgres();
    QList<ViewDefinition> views;   // every view of the script, in its order
    QHash<QString, QString> indexes;
    QList<QRegularExpressionMatch> statistics;   // PostgreSQL: statistics objects (name, table)
    QString rounding;
    for (const ScriptBatch& b : script.batches()) {
        if (!b.runsOn(c.engine()))
            continue;
        const QString st = statementOf(b.sql);
        if (const QRegularExpressionMatch m = viewRe.match(st); m.hasMatch())
            views << ViewDefinition{m.captured(1), st, m.captured(2)};
        else if (pg && roundRe.match(st).hasMatch())
            rounding = st;
        else if (const QRegularExpressionMatch m = statisticsRe.match(st); pg && m.hasMatch())
            statistics << m;
        else if (const QRegularExpressionMatch i = indexRe.match(st); i.hasMatch())
            indexes.insert(i.captured(1).toUpper(), st);
    }
    Transaction tx(c);
    int replaced = ensureOrderOpenLines(c, script) ? 1 : 0;
    // PostgreSQL: the function the planner may run in parallel, with the script's body.
    if (!rounding.isEmpty()) {
        const bool current =
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace"
                                    " WHERE N.nspname = current_schema() AND P.proname = 'round'"
                                    " AND pg_get_function_identity_arguments(P.oid) = 'double precision, integer'"
                                    " AND P.proparallel = 's' AND P.provolatile = 'i'"))
                .toInt() > 0;
        if (!current) {
            c.execScript(rounding);
            ++replaced;
        }
    }
    for (const ReportIndex& i : kReportIndexes) {
        const QString name = QString::fromLatin1(i.name);
        if (!indexes.contains(name) || hasIndex(c, name))
            continue;
        c.exec(indexes.value(name));
        for (const QString& old : QString::fromLatin1(i.replaces).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (hasIndex(c, old))
                c.exec(QStringLiteral("DROP INDEX %1").arg(old));
        ++replaced;
    }
    // PostgreSQL: statistics the script keeps of a test on a table's rows, gathered at once for a new one
    // (otherwise only when the server's background worker next measures the table).
    for (const QRegularExpressionMatch& m : std::as_const(statistics)) {
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_statistic_ext S JOIN pg_namespace N ON N.oid = S.stxnamespace"
                                    " WHERE N.nspname = current_schema() AND S.stxname = LOWER(?)"),
                     {m.captured(1)})
                .toInt() > 0)
            continue;
        c.exec(m.captured(0));
        c.exec(QStringLiteral("ANALYZE %1").arg(m.captured(2)));
        ++replaced;
    }
    QSet<QString> stale;
    for (const ViewDefinition& v : std::as_const(views))
        if (isReportView(v.name) && !sameView(c, v))
            stale.insert(v.name.toUpper());
    if (!stale.isEmpty()) {
        // PostgreSQL drops the views built on a stale one with it; they are made again from the script,
        // in its order, once the views they read are back.
        QSet<QString> existing;
        if (pg)
            for (const QVariantList& r : c.query(QStringLiteral("SELECT viewname FROM pg_views WHERE schemaname = current_schema()")).rows)
                existing.insert(r.value(0).toString().toUpper());
        for (const QString& name : std::as_const(stale))
            c.exec(QStringLiteral("DROP VIEW IF EXISTS %1%2").arg(name, pg ? QStringLiteral(" CASCADE") : QString()));
        QSet<QString> left;
        if (pg)
            for (const QVariantList& r : c.query(QStringLiteral("SELECT viewname FROM pg_views WHERE schemaname = current_schema()")).rows)
                left.insert(r.value(0).toString().toUpper());
        for (const ViewDefinition& v : std::as_const(views)) {
            const QString name = v.name.toUpper();
            if (stale.contains(name) || (pg && existing.contains(name) && !left.contains(name))) {
                c.execScript(v.statement);
                ++replaced;
            }
        }
    }
    tx.commit();
    return replaced;
}

QStringList reportProcedureNames()
{
    QStringList out;
    for (const DetailProc& p : kProcs)
        out << QString::fromLatin1(p.name);
    return out;
}

void registerReportProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    for (const DetailProc& p : kProcs) {
        if (reg.has(QString::fromLatin1(p.name)))
            continue;
        const DetailProc* proc = &p;
        reg.add(QString::fromLatin1(p.name), [proc](Connection& c, const QVariantList& in) { return runDetail(c, *proc, in); });
    }
}

} // namespace kx::server
