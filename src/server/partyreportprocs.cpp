#include "server/partyreportprocs.h"

#include "data/connection.h"
#include "data/dialect.h"
#include "data/procedures.h"
#include "server/procstreams.h"

#include <cmath>

namespace kx::server {

namespace {

struct Party {
    char kind;
    const char* table;   // CLIENT / VENDOR
    const char* key;     // CLIENTID / VENDORID
    const char* flows;   // CLIENTBILLFLOW / VENDORBILLFLOW
    int goodsIn, goodsBack;   // the goods bills whose invoice state the statement shows
    int opening;              // BILLTYPE of the statement's opening row (the open-item type of an opening balance)
};

const Party kClient{'C', "CLIENT", "CLIENTID", "CLIENTBILLFLOW", 2, 12, -3};
const Party kVendor{'V', "VENDOR", "VENDORID", "VENDORBILLFLOW", 1, 7, -2};

const Party& partyOf(char kind) { return kind == 'V' ? kVendor : kClient; }

const QString kNoFilter = QStringLiteral("GGGG");

bool given(const QString& typed) { return !typed.trimmed().isEmpty() && typed != kNoFilter; }

QDate dateParam(Connection& c, const QVariant& v)
{
    const QVariant n = Connection::normalise(v);
    QDate d = n.typeId() == QMetaType::QDate ? n.toDate() : QDate::fromString(n.toString().trimmed().left(10), Qt::ISODate);
    if (!d.isValid())
        throw DbError(QStringLiteral("日期不正确"), c.engine());
    return d;
}

QString sqlText(const char* s) { return QString::fromLatin1(s); }

double cents(double v)
{
    const double r = std::round(v * 100.0) / 100.0;
    return r == 0 ? 0.0 : r;   // no negative zero
}

QString quoted(const QStringList& values)
{
    QStringList out;
    for (const QString& v : values)
        out << Dialect::quote(v);
    return out.join(QLatin1Char(','));
}

// A booking period of the flows with the first and the last day its rows are dated.
struct PeriodSpan {
    QString period;
    QDate first, last;
};

QString nextMonth(const QString& yyyymm)
{
    return QDate::fromString(yyyymm + QStringLiteral("01"), QStringLiteral("yyyyMMdd")).addMonths(1).toString(QStringLiteral("yyyyMM"));
}

// Every period from the first to the last one booked, each read at the two ends of the index on period
// and date, so that finding them costs a few index probes however many rows there are.
QList<PeriodSpan> periodSpans(Connection& c, const QString& flows)
{
    const RowSet ends = c.query(QStringLiteral("SELECT (SELECT MIN(YYYYMM) FROM %1), (SELECT MAX(YYYYMM) FROM %1)").arg(flows));
    const QString first = ends.value(0, 0).toString(), last = ends.value(0, 1).toString();
    QList<PeriodSpan> spans;
    if (first.size() != 6 || last.size() != 6)
        return spans;
    QStringList probes;
    for (QString p = first; p <= last && probes.size() < 1200; p = nextMonth(p))
        probes << QStringLiteral("SELECT %1 AS P, (SELECT MIN(BILLDATE) FROM %2 WHERE YYYYMM = %1) AS F, "
                                 "(SELECT MAX(BILLDATE) FROM %2 WHERE YYYYMM = %1) AS L")
                      .arg(Dialect::quote(p), flows);
    const RowSet r = c.query(probes.join(QStringLiteral(" UNION ALL ")));
    for (int i = 0; i < r.size(); ++i) {
        const QDate f = Connection::normalise(r.value(i, 1)).toDate(), l = Connection::normalise(r.value(i, 2)).toDate();
        if (f.isValid() && l.isValid())
            spans << PeriodSpan{r.value(i, 0).toString(), f, l};
    }
    return spans;
}

} // namespace

RowSet partyBalances(Connection& c, char kind, const QDate& from, const QDate& to, const QString& area, const QString& code,
                     const QString& name, bool dropZero, const QString& partyId)
{
    const Party& p = partyOf(kind);
    const QString table = sqlText(p.table), key = sqlText(p.key), flows = sqlText(p.flows);
    const QString kindText = QString(QLatin1Char(p.kind));
    if (to < from)
        return c.query(QStringLiteral("SELECT %1, CODE, NAME, 0.0 AS BAMOUNT, 0.0 AS INAMOUNT, 0.0 AS OUTAMOUNT, 0.0 AS EAMOUNT "
                                      "FROM %2 WHERE 1 = 0").arg(key, table));
    const bool lite = c.engine() == Engine::Sqlite;
    // The latest period kept at or before the start: its opening holds every flow booked before it.
    const QString kept = c.scalar(QStringLiteral("SELECT MAX(YYYYMM) FROM PARTYINIT WHERE PARTYKIND = ? AND YYYYMM <= ?"),
                                  {kindText, from.toString(QStringLiteral("yyyyMM"))})
                             .toString();
    // Which booking periods hold rows the figures need: from the kept period on, those holding a day up to
    // the end (they move the opening or are the range's figures); before it, those holding a day from the
    // start on (the kept opening counts them, the opening before the start must not).
    QStringList later, earlier;
    const QList<PeriodSpan> all = periodSpans(c, flows);
    for (const PeriodSpan& span : all) {
        if (kept.isEmpty() || span.period >= kept) {
            if (span.first <= to)
                later << span.period;
        } else if (span.last >= from) {
            earlier << span.period;
        }
    }
    const QString one = partyId.isEmpty() ? QString() : QStringLiteral(" AND %1 = ?").arg(key);
    // Every flow at once, and on SQLite always: summed per party and joined to the parties, as a plain
    // aggregate would (SQLite indexes the summed flows for the join). A few periods on the server: the
    // parties and their flows summed in one grouping.
    const bool plain = lite || (earlier.isEmpty() && later.size() == all.size());
    const QString names = plain ? QString() : QStringLiteral("NULL AS CODE, NULL AS NAME, ");
    QStringList parts;
    QVariantList params;
    if (!later.isEmpty()) {
        // Every period: one plain pass over the flows. SQLite reads the periods' run of the index on period
        // and date, which carries what is summed, and is kept off the index on the date; the periods
        // between the first and the last that are not among them hold no row dated up to the end.
        const QString periods = lite ? QStringLiteral(" AND YYYYMM >= ? AND YYYYMM <= ?")
            : later.size() == all.size() ? QString()
                                         : QStringLiteral(" AND YYYYMM IN (%1)").arg(quoted(later));
        parts << QStringLiteral("SELECT %1 AS PID, %6CASE WHEN BILLDATE < ? THEN INAMOUNT - OUTAMOUNT ELSE 0 END AS PRE, "
                                "CASE WHEN BILLDATE >= ? THEN INAMOUNT ELSE 0 END AS INA, "
                                "CASE WHEN BILLDATE >= ? THEN OUTAMOUNT ELSE 0 END AS OUTA FROM %2 WHERE %3BILLDATE <= ?%4%5")
                     .arg(key, flows, lite ? QStringLiteral("+") : QString(), periods, one, names);
        params << from << from << from << to;
        if (lite)
            params << later.first() << later.last();
        if (!partyId.isEmpty())
            params << partyId;
    }
    if (!earlier.isEmpty()) {
        parts << QStringLiteral("SELECT %1 AS PID, %5OUTAMOUNT - INAMOUNT AS PRE, CASE WHEN BILLDATE <= ? THEN INAMOUNT ELSE 0 END AS INA, "
                                "CASE WHEN BILLDATE <= ? THEN OUTAMOUNT ELSE 0 END AS OUTA FROM %2 WHERE BILLDATE >= ? "
                                "AND YYYYMM IN (%3)%4")
                     .arg(key, flows, quoted(earlier), one, names);
        params << to << to << from;
        if (!partyId.isEmpty())
            params << partyId;
    }
    if (parts.isEmpty() && plain)
        parts << QStringLiteral("SELECT %1 AS PID, 0.0 AS PRE, 0.0 AS INA, 0.0 AS OUTA FROM %2 WHERE 1 = 0").arg(key, flows);
    const QString flowRows = parts.join(QStringLiteral(" UNION ALL "));
    QString opening = QStringLiteral("P.BEGINAMOUNT");
    QString keptJoin;
    QVariantList keptParams;
    if (!kept.isEmpty()) {
        opening = QStringLiteral("COALESCE(I.AMOUNT, P.BEGINAMOUNT)");
        keptJoin = QStringLiteral(" LEFT JOIN PARTYINIT I ON I.YYYYMM = ? AND I.PARTYKIND = ? AND I.PARTYID = P.%1").arg(key);
        keptParams << kept << kindText;
    }
    QStringList where;
    QVariantList whereParams;
    if (!partyId.isEmpty()) {
        where << QStringLiteral("P.%1 = ?").arg(key);
        whereParams << partyId;
    }
    if (given(area)) {
        where << QStringLiteral("P.AREAID IN (SELECT SELF_NO FROM AREATREE WHERE INDIRECT_NO = ?)");
        whereParams << area.trimmed();
    }
    const Dialect d(c.engine());
    if (given(code)) {
        where << QStringLiteral("P.CODE %1 ? ESCAPE '\\'").arg(d.likeOp());
        whereParams << Dialect::containsPattern(code);
    }
    if (given(name)) {
        where << QStringLiteral("P.NAME %1 ? ESCAPE '\\'").arg(d.likeOp());
        whereParams << Dialect::containsPattern(name);
    }
    // Amounts are rounded to the cent here, not by the engine: a function call in the statement would keep
    // PostgreSQL from reading the flows in parallel.
    const QString filter = where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    const QString sql = plain
        ? QStringLiteral("SELECT P.%1 AS %1, P.CODE AS CODE, P.NAME AS NAME, %2 + COALESCE(F.PRE, 0) AS BAMOUNT, "
                         "COALESCE(F.INA, 0) AS INAMOUNT, COALESCE(F.OUTA, 0) AS OUTAMOUNT, 0.0 AS EAMOUNT "
                         "FROM %3 P%4 LEFT JOIN (SELECT PID, SUM(PRE) AS PRE, SUM(INA) AS INA, SUM(OUTA) AS OUTA FROM (%5) U "
                         "GROUP BY PID) F ON F.PID = P.%1%6 ORDER BY P.CODE, P.%1")
              .arg(key, opening, table, keptJoin, flowRows, filter)
        : QStringLiteral("SELECT PID AS %1, MAX(CODE) AS CODE, MAX(NAME) AS NAME, SUM(PRE) AS BAMOUNT, SUM(INA) AS INAMOUNT, "
                         "SUM(OUTA) AS OUTAMOUNT, 0.0 AS EAMOUNT FROM (SELECT P.%1 AS PID, P.CODE AS CODE, P.NAME AS NAME, "
                         "%2 AS PRE, 0.0 AS INA, 0.0 AS OUTA FROM %3 P%4%5%6) U GROUP BY PID HAVING MAX(CODE) IS NOT NULL "
                         "ORDER BY 2, 1")
              .arg(key, opening, table, keptJoin, filter,
                   flowRows.isEmpty() ? QString() : QStringLiteral(" UNION ALL ") + flowRows);
    RowSet rows = c.query(sql, plain ? keptParams + params + whereParams : keptParams + whereParams + params);
    QList<QVariantList> shown;
    shown.reserve(rows.rows.size());
    for (QVariantList& r : rows.rows) {
        const double b = cents(r.value(3).toDouble()), in = cents(r.value(4).toDouble()), out = cents(r.value(5).toDouble());
        const double e = cents(b + in - out);
        if (dropZero && e == 0)
            continue;
        r[3] = b;
        r[4] = in;
        r[5] = out;
        r[6] = e;
        shown << std::move(r);
    }
    rows.rows = std::move(shown);
    return rows;
}

namespace {

ProcResult summaryProc(Connection& c, char kind, const QVariantList& in)
{
    ProcResult r;
    r.outputs = in;
    r.rows = partyBalances(c, kind, dateParam(c, in.value(0)), dateParam(c, in.value(1)), in.value(3).toString(),
                           in.value(4).toString(), in.value(5).toString(), in.value(6).toInt() == 1);
    return r;
}

ProcResult statementProc(Connection& c, char kind, const QVariantList& in)
{
    const Party& p = partyOf(kind);
    const QString partyId = in.value(0).toString().trimmed();
    const QDate from = dateParam(c, in.value(1)), to = dateParam(c, in.value(2));
    RowSet rows;
    rows.columns = {QStringLiteral("ID"), QStringLiteral("BILLID"), QStringLiteral("BILLTYPE"), QStringLiteral("BILLCODE"),
                    QStringLiteral("BILLDATE"), QStringLiteral("BILLTYPENAME"), QStringLiteral("INAMOUNT"), QStringLiteral("OUTAMOUNT"),
                    QStringLiteral("EAMOUNT"), QStringLiteral("zhaiyao"), QStringLiteral("FaPiaoFlag_NAME"), QStringLiteral("FaPiaoTypeName"),
                    QStringLiteral("FaPiao_NO"), QStringLiteral("FaPiaoDATE"), QStringLiteral("SUMQTY"), QStringLiteral("WeiKaiPiao")};
    ProcResult r;
    r.outputs = in;
    const RowSet opening = partyBalances(c, kind, from, to, {}, {}, {}, false, partyId);
    if (partyId.isEmpty() || to < from || opening.isEmpty()) {
        r.rows = rows;
        return r;
    }
    double balance = opening.value(0, QStringLiteral("BAMOUNT")).toDouble();
    rows.rows << QVariantList{1, QVariant(), p.opening, QVariant(), from, QStringLiteral("期初余额"), QVariant(), QVariant(),
                              balance, QStringLiteral("期初余额"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
    // Keys of the flows are zero-padded counters: their text order is the posting order.
    const RowSet flows = c.query(QStringLiteral("SELECT F.BILLID, F.BILLTYPE, F.BILLCODE, F.BILLDATE, N.NAME, F.INAMOUNT, F.OUTAMOUNT, "
                                                "F.ZHAIYAO FROM %1 F LEFT JOIN BILLNAME N ON N.BILLTYPEID = F.BILLTYPE "
                                                "WHERE F.%2 = ? AND F.BILLDATE >= ? AND F.BILLDATE <= ? ORDER BY F.BILLDATE, F.ID")
                                     .arg(sqlText(p.flows), sqlText(p.key)),
                                 {partyId, from, to});
    for (int i = 0; i < flows.size(); ++i) {
        const QVariantList& f = flows.rows[i];
        const int type = f.value(1).toInt();
        balance = cents(balance + f.value(5).toDouble() - f.value(6).toDouble());
        QVariantList row{i + 2, f.value(0), type, f.value(2), Connection::normalise(f.value(3)), f.value(4), f.value(5), f.value(6),
                         balance, f.value(7), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()};
        if (type == p.goodsIn || type == p.goodsBack) {
            const ProcResult inv = c.call(QStringLiteral("GET_FaPiao_NO"), {f.value(0), type});
            // Outputs: flag name, number, date, kind name, invoiced, not yet invoiced.
            row[10] = inv.output(2);
            row[12] = inv.output(3);
            row[13] = inv.output(4);
            row[11] = inv.output(5);
            row[14] = inv.output(6);
            row[15] = inv.output(7);
        }
        rows.rows << row;
    }
    r.rows = std::move(rows);
    return r;
}

// The sales lines under the caller's condition with revenue, cost, profit and margin, goods by goods:
// each goods' lines under a heading with its code and name, then its subtotal with the margin of the
// subtotal's own sums. The condition applies to the view itself; the lines carry their cost per base unit.
ProcResult profitLines(Connection& c, const QVariantList& in)
{
    const QString where = in.value(0).toString().trimmed();
    if (!where.isEmpty() && !where.startsWith(QStringLiteral("where"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("查询条件不正确"), c.engine());
    // The lines with what their figures are worked out from; the figures come in an outer select over them.
    const auto inner = [](const QString& where) {
        return QStringLiteral("SELECT V.BILLID, V.ITEMNO, V.BILLTYPE, V.CODE AS BILLCODE, V.BILLDATE, V.CLIENTID, P.NAME AS CLIENTNAME, V.GOODSID, "
                              "G.CODE AS GOODSCODE, G.NAME AS GOODSNAME, U.UNITNAME AS UNIT, V.quantity AS QUANTITY, V.price AS PRICE, V.TAXRATE, "
                              "V.DISC AS KX_DISC, V.BASEQTY AS KX_BASEQTY, COALESCE(V.BASEAPRICE, 0) AS KX_COST "
                              "FROM (SELECT BILLID, ITEMNO, BILLTYPE, CODE, BILLDATE, CLIENTID, GOODSID, UNITID, quantity, price, DISC, TAXRATE, "
                              "BASEQTY, BASEAPRICE FROM VIEWXSCK %1) V "
                              "LEFT JOIN CLIENT P ON P.CLIENTID = V.CLIENTID LEFT JOIN GOODS G ON G.GOODSID = V.GOODSID "
                              "LEFT JOIN GOODSUNIT U ON U.GOODSID = V.GOODSID AND U.UNITID = V.UNITID")
            .arg(where);
    };
    const auto figures = [](const QString& from) {
        const QString cost = QStringLiteral("X.KX_BASEQTY * X.KX_COST");
        return QStringLiteral("SELECT Y.*, CASE WHEN Y.AMT <> 0 THEN Y.MLRAMT / Y.AMT * 100 END AS MLV FROM ("
                              "SELECT X.BILLID, X.ITEMNO, X.BILLTYPE, X.BILLCODE, X.BILLDATE, X.CLIENTID, X.CLIENTNAME, X.GOODSID, "
                              "X.GOODSCODE, X.GOODSNAME, X.UNIT, X.QUANTITY, X.PRICE, X.TAXRATE, "
                              "CASE WHEN X.QUANTITY <> 0 THEN %1 / X.QUANTITY ELSE X.KX_COST END AS APRICE, "
                              "ROUND(X.KX_DISC * 0.01 * X.QUANTITY * X.PRICE, 2) AS AMT, ROUND(%1, 2) AS XSCBAMT, "
                              "ROUND(X.KX_DISC * 0.01 * X.QUANTITY * X.PRICE - %1, 2) AS MLRAMT FROM (%2) X) Y")
            .arg(cost, from);
    };
    const QString lines = figures(inner(where));
    // Lines of goods no longer in GOODS (or of none) come after every goods on either engine.
    static const char* const kOrder = "GOODSCODE, GOODSID, BILLDATE, BILLCODE, ITEMNO, BILLTYPE, BILLID";
    // PostgreSQL works out a select's figures before it sorts, for every line of the history; sorted in the
    // inner select, the lines get their figures only as they are read, a page at a time.
    // (The rest of the lines, read in bulk, are worked out by PostgreSQL's parallel workers before the sort.)
    const QString order =
        QStringLiteral(" ORDER BY Y.GOODSCODE IS NULL, Y.") + QString::fromLatin1(kOrder).replace(QStringLiteral(", "), QStringLiteral(", Y."));
    const bool pg = c.dialect().isPostgres();
    const auto statementOf = [=](const QString& where) {
        Statement statement{figures(inner(where)) + order, {}};
        if (pg) {
            statement.bulkSql = statement.sql;
            statement.sql = figures(inner(where) + QStringLiteral(" ORDER BY G.CODE IS NULL, ") + QLatin1String(kOrder)) + order;
        }
        return statement;
    };
    Grouping g;
    g.key = QStringLiteral("GOODSID");
    g.carried = {QStringLiteral("GOODSID"), QStringLiteral("GOODSCODE"), QStringLiteral("GOODSNAME")};
    g.title = {QStringLiteral("GOODSCODE"), QStringLiteral("GOODSNAME")};
    g.amounts = {QStringLiteral("AMT"), QStringLiteral("XSCBAMT"), QStringLiteral("MLRAMT")};
    g.quantities = {QStringLiteral("QUANTITY")};
    g.complete = [](QVariantList& row, const std::function<int(const char*)>& col) {
        const double amt = row[col("AMT")].toDouble();
        row[col("MLV")] = amt != 0 ? QVariant(row[col("MLRAMT")].toDouble() / amt * 100) : QVariant();
    };
    ProcResult r;
    r.outputs = in;
    // Goods by goods, a few at a time: the first page costs the lines of the goods it shows, not a sort of
    // every line of the range by the goods' code. Read whole, the lines come from one statement.
    if (c.readsWhole())
        r.stream = std::make_shared<GroupedLines>(c, statementOf(where), std::move(g));
    else
        r.stream = std::make_shared<GroupedLines>(
            goodsByGoods(c,
                         [=](const QString& test, int onePage) {
                             Statement st = statementOf(whereAnd(where, test));
                             // As the line lists: one goods' first page is sorted and limited before the
                             // party, goods and unit of its lines are looked up.
                             if (onePage > 0) {
                                 if (!pg)
                                     st.bulkSql = st.sql;
                                 st.sql = figures(inner(whereAnd(where, test) + oneGoodsPage(onePage))) + order;
                             }
                             return st;
                         }),
            std::move(g));
    r.lines = Statement{lines, {}};
    return r;
}

} // namespace

void registerPartyReportProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    reg.add(QStringLiteral("CLIENTYYYYMMDD"), [](Connection& c, const QVariantList& in) { return summaryProc(c, 'C', in); });
    reg.add(QStringLiteral("VENDORYYYYMMDD"), [](Connection& c, const QVariantList& in) { return summaryProc(c, 'V', in); });
    reg.add(QStringLiteral("CLIENTINOUTMXBREP"), [](Connection& c, const QVariantList& in) { return statementProc(c, 'C', in); });
    reg.add(QStringLiteral("VENDORINOUTMXBREP"), [](Connection& c, const QVariantList& in) { return statementProc(c, 'V', in); });
    reg.add(QStringLiteral("GOODSXSCKMLRMXB"), profitLines);
}

} // namespace kx::server
