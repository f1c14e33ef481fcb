#include "server/stockreportprocs.h"

#include "data/billkinds.h"
#include "data/connection.h"
#include "data/dialect.h"
#include "data/procedures.h"
#include "server/procstreams.h"
#include "support/decimalround.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace kx::server {

namespace {

constexpr double kEps = 1e-7;

bool zero(double v) { return std::abs(v) <= kEps; }

QString textOf(const QVariant& v) { return v.toString().trimmed(); }

// A text filter: "GGGG" or blank is no filter.
QString filterText(const QVariant& v)
{
    const QString s = v.toString();
    const QString t = s.trimmed();
    return t.isEmpty() || t.compare(QStringLiteral("GGGG"), Qt::CaseInsensitive) == 0 ? QString() : t;
}

// A store code: "0000", "全部" and "" are every warehouse (empty answer).
QString storeOf(const QVariant& v)
{
    const QString s = textOf(v);
    return s.isEmpty() || s == QStringLiteral("0000") || s == QStringLiteral("全部") ? QString() : s;
}

// A blank bound leaves that end of the range open: from the first day of the books, up to today.
QDate dateOf(const QVariant& v, const QDate& blank)
{
    if (v.isNull() || textOf(v).isEmpty())
        return blank;
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(textOf(v).left(10), Qt::ISODate);
}

// Dates and periods enter the statements as literals only after they were read as such.
QString lit(const QDate& d) { return QLatin1Char('\'') + d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\''); }
QString litPeriod(const QString& p) { return QLatin1Char('\'') + p + QLatin1Char('\''); }

bool validPeriod(const QString& p)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}(0[1-9]|1[0-2])$"));
    return re.match(p).hasMatch();
}

struct GoodsFilter {
    QString lcode, code, name;
    int costing = 0;
    bool any() const { return !lcode.isEmpty() || !code.isEmpty() || !name.isEmpty() || costing > 0; }
};

GoodsFilter goodsFilter(const QVariant& lcode, const QVariant& code, const QVariant& name, const QVariant& costing)
{
    return {filterText(lcode), filterText(code), filterText(name), costing.toInt()};
}

// Where the rows of one statement branch come from: the warehouse (when one is chosen) and the goods
// filter, each value bound. The warehouse test is written so that no index leads with it: the goods
// and date indexes must carry these reads.
class Scope {
public:
    Scope(const Dialect& d, QString store, GoodsFilter goods) : m_d(d), m_store(std::move(store)), m_goods(std::move(goods)) {}

    bool allStores() const { return m_store.isEmpty(); }

    // The same scope over the goods listed (quoted keys, all in this scope): their rows are read through
    // the goods indexes, and the goods filter is not tested again.
    Scope narrowed(QStringList goodsKeys) const
    {
        Scope n(*this);
        n.m_keys = std::move(goodsKeys);
        return n;
    }

    // The stock-flow table read through one goods index when a goods filter narrows the read. SQLite
    // would otherwise take the goods' period-and-warehouse index and walk every row of the goods' history.
    QString flows(const char* index, const QString& alias = {}) const
    {
        const QString table = alias.isEmpty() ? QStringLiteral("DETAILBILLFLOW") : QStringLiteral("DETAILBILLFLOW ") + alias;
        if (!byGoods() || m_d.isPostgres())
            return table;
        return table + QStringLiteral(" INDEXED BY ") + QLatin1String(index);
    }
    // The stock-flow table for a read of the periods from an anchor on: SQLite would otherwise take the
    // date index for the branch's date bound and walk every row dated before it, the whole history.
    QString periodFlows() const
    {
        if (m_d.isPostgres())
            return QStringLiteral("DETAILBILLFLOW");
        return byGoods() ? QStringLiteral("DETAILBILLFLOW INDEXED BY IX_DETAILBILLFLOW_GOODSDATEFIGURES")
                             : QStringLiteral("DETAILBILLFLOW INDEXED BY IX_DETAILBILLFLOW_PERIOD");
    }
    // The condition of the flows posted in period `p` (a literal) or after, read from periodFlows(). SQLite
    // reads the goods listed in their date index, from the first date any of those periods holds (a few
    // probes of the period-and-date index), so that a goods' rows dated before them are not read.
    QString since(const QString& p) const
    {
        const QString posted = QStringLiteral("YYYYMM >= %1").arg(p);
        if (m_d.isPostgres() || !byGoods())
            return posted;
        return posted + QStringLiteral(
                            " AND BILLDATE >= (WITH RECURSIVE P (Y) AS (SELECT MIN(YYYYMM) FROM DETAILBILLFLOW WHERE YYYYMM >= %1"
                            " UNION ALL SELECT (SELECT MIN(YYYYMM) FROM DETAILBILLFLOW WHERE YYYYMM > P.Y) FROM P WHERE P.Y IS NOT NULL)"
                            " SELECT MIN((SELECT MIN(BILLDATE) FROM DETAILBILLFLOW WHERE YYYYMM = P.Y)) FROM P)")
                            .arg(p);
    }
    const QString& store() const { return m_store; }
    const Dialect& dialect() const { return m_d; }

    // The condition on a row source with GOODSID and STOREID columns (qualified by prefix).
    QString where(QVariantList& params, const QString& prefix = {}, bool store = true) const
    {
        QString w;
        if (store && !m_store.isEmpty()) {
            w += QStringLiteral(" AND %1STOREID || '' = ?").arg(prefix);
            params << m_store;
        }
        if (!m_keys.isEmpty())
            return w + QStringLiteral(" AND %1GOODSID IN (%2)").arg(prefix, m_keys.join(QLatin1Char(',')));
        w += goods(params, prefix + QStringLiteral("GOODSID"));
        return w;
    }

    QString goods(QVariantList& params, const QString& column) const
    {
        if (!m_goods.any())
            return QString();
        QString w;
        if (!m_goods.lcode.isEmpty()) {
            w += QStringLiteral(" AND GF.LCODE IN (SELECT SELF_NO FROM GOODSTYPETREE WHERE INDIRECT_NO = ?)");
            params << m_goods.lcode;
        }
        if (!m_goods.code.isEmpty()) {
            w += QStringLiteral(" AND GF.CODE %1 ? ESCAPE '\\'").arg(m_d.likeOp());
            params << Dialect::containsPattern(m_goods.code);
        }
        if (!m_goods.name.isEmpty()) {
            w += QStringLiteral(" AND GF.NAME %1 ? ESCAPE '\\'").arg(m_d.likeOp());
            params << Dialect::containsPattern(m_goods.name);
        }
        if (m_goods.costing > 0) {
            w += QStringLiteral(" AND GF.INF_COSTINGTYPEID = ?");
            params << m_goods.costing;
        }
        return QStringLiteral(" AND %1 IN (SELECT GF.GOODSID FROM GOODS GF WHERE 1=1%2)").arg(column, w);
    }

private:
    bool byGoods() const { return m_goods.any() || !m_keys.isEmpty(); }

    const Dialect& m_d;
    QString m_store;
    GoodsFilter m_goods;
    QStringList m_keys;
};

// The conditions (one per branch) of the flows dated on or after `b` that the kept balance of period `p`
// already holds: those booked before it, and the opening rows. SQLite tests period and kind on the
// entries of the date index and reads only the rows that pass; PostgreSQL needs each test in an index
// condition of its own, or it reads every row of the dates.
QStringList keptSince(const Dialect& d, const QString& b, const QString& p)
{
    if (!d.isPostgres())
        return {QStringLiteral("BILLDATE >= %1 AND (YYYYMM < %2 OR BILLTYPE = -1)").arg(b, p)};
    return {QStringLiteral("BILLDATE >= %1 AND YYYYMM < %2").arg(b, p),
            QStringLiteral("BILLDATE >= %1 AND YYYYMM >= %2 AND BILLTYPE = -1").arg(b, p)};
}

// Branches (GOODSID, Q, A) whose sums are each goods' balance just before `begin`: the kept balance of
// the anchor period, the flows posted since the anchor dated before `begin`, less the flows inside the
// kept balance dated on or after `begin`; without an anchor, every flow dated before `begin`.
QString openingBranches(const Scope& s, const QString& anchor, const QDate& begin, QVariantList& params)
{
    const QString b = lit(begin);
    if (anchor.isEmpty())
        return QStringLiteral("SELECT GOODSID, INQTY - OUTQTY AS Q, INAMOUNT - OUTAMOUNT AS A FROM %3 WHERE BILLDATE < %1%2")
            .arg(b, s.where(params), s.flows("IX_DETAILBILLFLOW_GOODSDATEFIGURES"));
    const QString p = litPeriod(anchor);
    QString sql = QStringLiteral("SELECT GOODSID, QTY AS Q, AMOUNT AS A FROM GOODSINIT WHERE YYYYMM = %1%2").arg(p, s.where(params));
    sql += QStringLiteral(" UNION ALL SELECT GOODSID, INQTY - OUTQTY, INAMOUNT - OUTAMOUNT FROM %4"
                          " WHERE %1 AND BILLTYPE <> -1 AND BILLDATE < %2%3")
               .arg(s.since(p), b, s.where(params), s.periodFlows());
    for (const QString& kept : keptSince(s.dialect(), b, p))
        sql += QStringLiteral(" UNION ALL SELECT GOODSID, OUTQTY - INQTY, OUTAMOUNT - INAMOUNT FROM %3 WHERE %1%2")
                   .arg(kept, s.where(params), s.flows("IX_DETAILBILLFLOW_GOODSDATEFIGURES"));
    return sql;
}

RowSet emptyRows(const QStringList& columns)
{
    RowSet r;
    r.columns = columns;
    return r;
}

QVariant ratio(double a, double q) { return zero(q) || zero(a) ? QVariant() : QVariant(a / q); }

const QStringList& summaryColumns()
{
    static const QStringList cols{QStringLiteral("GOODSID"), QStringLiteral("BQTY"), QStringLiteral("BAMOUNT"),
                                  QStringLiteral("INQTY"), QStringLiteral("INAMOUNT"), QStringLiteral("OUTQTY"),
                                  QStringLiteral("OUTAMOUNT"), QStringLiteral("EQTY"), QStringLiteral("EAMOUNT"),
                                  QStringLiteral("GoodsCode"), QStringLiteral("GOODSNAME"), QStringLiteral("SPECNAME"),
                                  QStringLiteral("MODELNAME"), QStringLiteral("OLDCODE"), QStringLiteral("Factory"),
                                  QStringLiteral("MAKEAREA"), QStringLiteral("LongName"), QStringLiteral("UNIT"),
                                  QStringLiteral("Unit1"), QStringLiteral("Rate1")};
    return cols;
}

QString goodsInfoColumns()
{
    return QStringLiteral("G.CODE AS GoodsCode, G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, G.OLDCODE, G.FACTORY AS Factory,"
                          " G.MAKEAREA, T.LONGNAME AS LongName, B.UNITNAME AS UNIT");
}

QString goodsInfoJoins(const QString& key)
{
    return QStringLiteral(" JOIN GOODS G ON G.GOODSID = %1 LEFT JOIN GOODSTYPE T ON T.LCODE = G.LCODE"
                          " LEFT JOIN GOODSUNIT B ON B.GOODSID = %1 AND B.UNITTYPE = 1")
        .arg(key);
}

// The summary's rows as they are read: a goods with no figure at all is left out; the auxiliary
// quantities and the unit prices are worked out from the row's own figures.
class SummaryStream : public DerivedStream {
public:
    // One row per goods at most, and no row before the engine has summed them all: read in one go, so the
    // sums are worked out once.
    SummaryStream(Connection& c, Statement s, const QStringList& cols) : DerivedStream(c, std::move(s), std::numeric_limits<int>::max())
    {
        m_columns = cols;
        m_types = m_in.types();
        for (int i = 1; i <= 8; ++i)
            m_types[i] = QMetaType::Double;
        while (m_types.size() < m_columns.size())
            m_types << QMetaType::Double;
    }

protected:
    void take(QVariantList& row) override
    {
        QVariantList r = row;
        const double bq = row[1].toDouble(), ba = row[2].toDouble(), iq = row[3].toDouble(), ia = row[4].toDouble();
        const double oq = row[5].toDouble(), oa = row[6].toDouble(), eq = row[7].toDouble(), ea = row[8].toDouble();
        if (zero(bq) && zero(ba) && zero(iq) && zero(ia) && zero(oq) && zero(oa) && zero(eq) && zero(ea))
            return;
        r[1] = zero(bq) ? 0.0 : bq;
        for (int i : {2, 3, 4, 5, 6, 8})
            r[i] = row[i].toDouble();
        r[7] = zero(eq) ? 0.0 : eq;
        const double rate = row[19].toDouble();
        for (double q : {bq, iq, oq, eq})
            r << (zero(rate) || zero(q) ? QVariant() : QVariant(q / rate));
        r << ratio(ba, bq) << ratio(ia, iq) << ratio(oa, oq) << ratio(ea, eq);
        put(std::move(r));
    }
};

// STOREYYYYMMDD: @STOREID, @Begin_Date, @End_date, @YYYYMM, @DBFLAG, @LCODE, @GOODSCODE, @GOODSNAME,
// @INF_COSTINGTYPEID -> one row per goods with a figure: opening, received, issued, closing.
// @DBFLAG 0 leaves out the transfers that begin and end inside the scope (over every warehouse, all of
// them: they move nothing in or out of it); a single warehouse always counts its transfers.
ProcResult stockSummary(Connection& c, const QVariantList& in)
{
    QStringList cols = summaryColumns();
    cols << QStringLiteral("FuZhuBQTY") << QStringLiteral("FuZhuINQTY") << QStringLiteral("FuZhuOUTQTY") << QStringLiteral("FuZhuEQTY")
         << QStringLiteral("BPrice") << QStringLiteral("INPrice") << QStringLiteral("OUTPrice") << QStringLiteral("Eprice");
    ProcResult res;
    const QDate begin = dateOf(in.value(1), QDate(1900, 1, 1)), end = dateOf(in.value(2), QDate::currentDate());
    if (!begin.isValid() || !end.isValid() || begin > end) {
        res.rows = emptyRows(cols);
        return res;
    }
    const Scope s(c.dialect(), storeOf(in.value(0)), goodsFilter(in.value(5), in.value(6), in.value(7), in.value(8)));
    const bool cutTransfers = s.allStores() && in.value(4).toInt() == 0;
    const QString cut = cutTransfers ? QStringLiteral(" AND BILLTYPE <> 5") : QString();
    const QString anchor = anchorPeriod(c, begin);
    const QString b = lit(begin), e = lit(end);

    QVariantList params;
    // Each flow row: its part of the opening, and its part of the range. The opening's part is written
    // around "@", the flow's own figure: the value is picked, not multiplied by 1 or 0 (PostgreSQL spent
    // a good part of a month's summary on those products).
    auto flows = [&](const QString& opening, const QString& inRange, const QString& where, const QString& table = {}) {
        return QStringLiteral("SELECT GOODSID, %1 AS BQ, %2 AS BA,"
                              " CASE WHEN %3%4 THEN INQTY ELSE 0 END AS IQ, CASE WHEN %3%4 THEN INAMOUNT ELSE 0 END AS IA,"
                              " CASE WHEN %3%4 THEN OUTQTY ELSE 0 END AS OQ, CASE WHEN %3%4 THEN OUTAMOUNT ELSE 0 END AS OA"
                              " FROM %7 WHERE %5%6")
            .arg(QString(opening).replace(QLatin1Char('@'), QStringLiteral("(INQTY - OUTQTY)")),
                 QString(opening).replace(QLatin1Char('@'), QStringLiteral("(INAMOUNT - OUTAMOUNT)")), inRange, cut, where,
                 s.where(params), table.isEmpty() ? QStringLiteral("DETAILBILLFLOW") : table);
    };
    const QString before = QStringLiteral("CASE WHEN BILLDATE < %1 THEN @ ELSE 0 END").arg(b);
    QString branches;
    if (anchor.isEmpty()) {
        // Before the first kept balance, and with no flow dated before the range (the whole history), every
        // flow up to the end is the range's and the opening is nothing: the flows are summed as they stand.
        // SQLite sums them goods by goods from the goods' date index, which carries their figures, and
        // compares the date as the text it holds (a date column's own comparison tries each row's value as
        // a number first).
        const bool earlier =
            c.scalar(QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM DETAILBILLFLOW WHERE BILLDATE < %1) THEN 1 ELSE 0 END").arg(b)).toInt() == 1;
        if (earlier) {
            branches = flows(before, QStringLiteral("BILLDATE >= %1").arg(b), QStringLiteral("BILLDATE <= %1").arg(e));
        } else {
            const bool lite = !c.dialect().isPostgres();
            branches = QStringLiteral("SELECT GOODSID, 0 AS BQ, 0 AS BA, INQTY AS IQ, INAMOUNT AS IA, OUTQTY AS OQ, OUTAMOUNT AS OA FROM %1"
                                      " WHERE %2BILLDATE <= %3%4%5")
                           .arg(lite ? QStringLiteral("DETAILBILLFLOW INDEXED BY IX_DETAILBILLFLOW_GOODSDATEFIGURES") : QStringLiteral("DETAILBILLFLOW"),
                                lite ? QStringLiteral("+") : QString(), e, cut, s.where(params));
        }
    } else {
        const QString p = litPeriod(anchor);
        branches = QStringLiteral("SELECT GOODSID, QTY AS BQ, AMOUNT AS BA, 0 AS IQ, 0 AS IA, 0 AS OQ, 0 AS OA FROM GOODSINIT"
                                  " WHERE YYYYMM = %1%2")
                       .arg(p, s.where(params));
        branches += QStringLiteral(" UNION ALL ")
            + flows(before, QStringLiteral("BILLDATE >= %1").arg(b), QStringLiteral("%1 AND BILLTYPE <> -1 AND BILLDATE <= %2").arg(s.since(p), e),
                    s.periodFlows());
        for (const QString& kept : keptSince(c.dialect(), b, p))
            branches += QStringLiteral(" UNION ALL ") + flows(QStringLiteral("-@"), QStringLiteral("BILLDATE <= %1").arg(e), kept);
    }
    // Each goods' figures as they are shown: amounts to the cent, the closing worked out from the three.
    const QString figures = QStringLiteral(
                                "SELECT R.GOODSID, R.BQTY, R.BAMOUNT, R.INQTY, R.INAMOUNT, R.OUTQTY, R.OUTAMOUNT,"
                                " R.BQTY + R.INQTY - R.OUTQTY AS EQTY, ROUND(R.BAMOUNT + R.INAMOUNT - R.OUTAMOUNT, 2) AS EAMOUNT, %1,"
                                " A.UNITNAME AS Unit1, A.RATE AS Rate1"
                                " FROM (SELECT GOODSID, SUM(BQ) AS BQTY, ROUND(SUM(BA), 2) AS BAMOUNT, SUM(IQ) AS INQTY,"
                                " ROUND(SUM(IA), 2) AS INAMOUNT, SUM(OQ) AS OUTQTY, ROUND(SUM(OA), 2) AS OUTAMOUNT"
                                " FROM (%2) X GROUP BY GOODSID) R%3"
                                " LEFT JOIN GOODSUNIT A ON A.GOODSID = R.GOODSID AND A.UNITTYPE = 2")
                                .arg(goodsInfoColumns(), branches, goodsInfoJoins(QStringLiteral("R.GOODSID")));
    res.stream = std::make_shared<SummaryStream>(c, Statement{figures + QStringLiteral(" ORDER BY G.CODE, R.GOODSID"), params}, cols);
    res.lines = Statement{figures, params};
    return res;
}

QString billTypeName(int type)
{
    if (type == billtype::OpeningStock)
        return QStringLiteral("期初库存");
    const BillKind* k = billKindByType(type);
    return k ? QString::fromUtf8(k->name) : QString();
}

// The movements the ledger reads for its first page.
constexpr int kLedgerPage = kFirstPageRows;

// The ledger's rows as the movements are read: per goods its opening, each movement with the running
// balance, and its closing once the next goods (or the end) is reached. A goods whose opening is nothing
// and that has no movement is left out. The movements (streamed) come goods by goods in the order of the
// goods in scope; the openings are read a part of that list at a time, only once the movements reach the
// part's goods, so the first page sums the flows of the goods it shows and not those of every goods. A
// part's openings come in the same order; they are merged by each goods' place in that order, which the
// engine gave, so no text comparison of ours decides it.
class LedgerStream : public DerivedStream {
public:
    // openingsOf(from, count): the openings of the goods at from .. from + count - 1 of goods, in order.
    LedgerStream(Connection& c, Statement movements, QStringList goods, std::function<RowSet(int from, int count)> openingsOf,
                 QStringList cols, const QDate& begin, const QDate& end)
        : DerivedStream(c, std::move(movements), kLedgerPage), m_goodsInOrder(std::move(goods)), m_openingsOf(std::move(openingsOf)),
          m_begin(begin), m_end(end)
    {
        for (int i = 0; i < m_goodsInOrder.size(); ++i)
            m_rank.insert(m_goodsInOrder[i], i);
        m_columns = std::move(cols);
        m_types = {QMetaType::LongLong, QMetaType::QString};
        for (int k = 0; k < 9; ++k)
            m_types << QMetaType::QString;
        m_types << QMetaType::QString << QMetaType::LongLong << QMetaType::QString << QMetaType::QDate << QMetaType::QString;
        while (m_types.size() < m_columns.size())
            m_types << QMetaType::Double;
    }

protected:
    void take(QVariantList& row) override
    {
        openThrough(m_rank.value(row[1].toString(), -1));
        feed(row);
    }
    void finish() override
    {
        openThrough(int(m_goodsInOrder.size()) - 1);
        closeGoods();
    }

private:
    void feed(const QVariantList& row)
    {
        const QString goods = row[1].toString();
        if (!m_open || goods != m_goods) {
            closeGoods();
            m_open = true;
            m_goods = goods;
            m_first = row;
            m_q = m_a = 0;
            m_openingShown = false;
            if (row[0].toInt() == 0) {
                m_q = row[6].toDouble();
                m_a = roundMoney(row[7].toDouble());
                return;
            }
        }
        showOpening();
        const double iq = row[6].toDouble(), ia = row[7].toDouble(), oq = row[8].toDouble(), oa = row[9].toDouble();
        m_q += iq - oq;
        m_a = roundMoney(m_a + ia - oa);
        QVariantList r = goodsPart(row);
        const int type = row[3].toInt();
        auto name = m_typeNames.constFind(type);
        if (name == m_typeNames.cend())
            name = m_typeNames.insert(type, billTypeName(type));
        r << row[2] << type << row[4] << row[5] << *name << (zero(iq) ? QVariant() : QVariant(iq))
          << ratio(ia, iq) << (zero(iq) ? QVariant() : QVariant(ia)) << (zero(oq) ? QVariant() : QVariant(oq)) << ratio(oa, oq)
          << (zero(oq) ? QVariant() : QVariant(oa)) << (zero(m_q) ? 0.0 : m_q) << (zero(m_q) ? QVariant() : QVariant(m_a / m_q)) << m_a;
        put(std::move(r));
    }
    QVariantList goodsPart(const QVariantList& row)
    {
        QVariantList r{++m_id, row[1]};
        for (int k = 0; k < 9; ++k)
            r << row[kInfo + k];
        return r;
    }
    void balanceRow(const QDate& date, const QString& name)
    {
        QVariantList r = goodsPart(m_first);
        r << QVariant() << 0 << QString() << date << name << QVariant() << QVariant() << QVariant() << QVariant() << QVariant()
          << QVariant() << (zero(m_q) ? 0.0 : m_q) << (zero(m_q) ? QVariant() : QVariant(m_a / m_q)) << m_a;
        put(std::move(r));
    }
    void showOpening()
    {
        if (m_openingShown)
            return;
        m_openingShown = true;
        balanceRow(m_begin, QStringLiteral("期初结存"));
    }
    void closeGoods()
    {
        if (!m_open)
            return;
        m_open = false;
        if (!m_openingShown && zero(m_q) && zero(m_a))
            return;
        showOpening();
        balanceRow(m_end, QStringLiteral("期末结存"));
    }

    // Feeds the openings of the goods up to place `at` in the goods' order, reading the parts they are in.
    // A part is at least the goods up to `at`, and twice the one before: the first page reads a few parts.
    void openThrough(int at)
    {
        for (;;) {
            while (m_nextOpening < m_openings.size()) {
                const QVariantList& o = m_openings.rows[m_nextOpening];
                if (m_rank.value(o[1].toString(), -1) > at)
                    return;
                ++m_nextOpening;
                feed(o);
            }
            const int left = int(m_goodsInOrder.size()) - m_read;
            if (left <= 0 || m_read > at)
                return;
            const int count = std::min({left, kMostGoods, std::max(m_partGoods, at - m_read + 1)});
            m_openings = m_openingsOf(m_read, count);
            m_nextOpening = 0;
            m_read += count;
            m_partGoods = std::min(kMostGoods, m_partGoods * 2);
        }
    }

    static constexpr int kInfo = 10;         // first goods column of the statement's rows
    static constexpr int kMostGoods = 256;   // goods in one statement of openings
    QStringList m_goodsInOrder;
    std::function<RowSet(int, int)> m_openingsOf;
    RowSet m_openings;                       // the part read last
    int m_nextOpening = 0, m_read = 0, m_partGoods = 8;
    QHash<QString, int> m_rank;
    QHash<int, QString> m_typeNames;
    QDate m_begin, m_end;
    qlonglong m_id = 0;
    bool m_open = false, m_openingShown = false;
    QString m_goods;
    QVariantList m_first;
    double m_q = 0, m_a = 0;
};

// STOREINOUTMXBREP: @STOREID, @Begin_Date, @End_date, @LCODE, @GOODSCODE, @GOODSNAME, @INF_COSTINGTYPEID ->
// per goods (by code) an opening row "期初结存", each movement in date and posting order with the running
// balance, and a closing row "期末结存". Opening and closing rows carry no bill (BILLTYPE 0) and no
// in/out figures, so sums over the list are the movements'. A goods with neither balance nor movement is
// not listed.
ProcResult stockLedger(Connection& c, const QVariantList& in)
{
    QStringList cols{QStringLiteral("ID"), QStringLiteral("GOODSID"), QStringLiteral("GoodsCode"), QStringLiteral("GOODSNAME"),
                     QStringLiteral("SPECNAME"), QStringLiteral("MODELNAME"), QStringLiteral("OLDCODE"), QStringLiteral("Factory"),
                     QStringLiteral("MAKEAREA"), QStringLiteral("LongName"), QStringLiteral("UNIT"), QStringLiteral("BILLID"),
                     QStringLiteral("BILLTYPE"), QStringLiteral("BILLCODE"), QStringLiteral("BILLDATE"), QStringLiteral("BILLTYPENAME"),
                     QStringLiteral("INQTY"), QStringLiteral("INPRICE"), QStringLiteral("INAMOUNT"), QStringLiteral("OUTQTY"),
                     QStringLiteral("OUTPRICE"), QStringLiteral("OUTAMOUNT"), QStringLiteral("EQTY"), QStringLiteral("EPRICE"),
                     QStringLiteral("EAMOUNT")};
    ProcResult res;
    const QDate begin = dateOf(in.value(1), QDate(1900, 1, 1)), end = dateOf(in.value(2), QDate::currentDate());
    if (!begin.isValid() || !end.isValid() || begin > end) {
        res.rows = emptyRows(cols);
        return res;
    }
    const Scope s(c.dialect(), storeOf(in.value(0)), goodsFilter(in.value(3), in.value(4), in.value(5), in.value(6)));
    // The kept balance the openings start from, and whether any flow is dated before the range: without
    // either, every goods opens at nothing and the openings need no statement of their own.
    const RowSet start = c.query(QStringLiteral("SELECT (SELECT MAX(NEXTYYYYMM) FROM PERIODCLOSE WHERE NEXTYYYYMM <= ?),"
                                                " CASE WHEN EXISTS (SELECT 1 FROM DETAILBILLFLOW WHERE BILLDATE < %1) THEN 1 ELSE 0 END")
                                     .arg(lit(begin)),
                                 {begin.toString(QStringLiteral("yyyyMM"))});
    QString anchor = start.value(0, 0).toString().trimmed();
    if (!validPeriod(anchor))
        anchor.clear();
    const bool opens = !anchor.isEmpty() || start.value(0, 1).toInt() == 1;
    QVariantList moved, streamed;
    const QString movements = QStringLiteral("SELECT 1 AS K, GOODSID, ID, BILLID, BILLTYPE, BILLCODE, BILLDATE, INQTY, INAMOUNT, OUTQTY,"
                                             " OUTAMOUNT FROM %4 WHERE BILLDATE >= %1 AND BILLDATE <= %2%3")
                                  .arg(lit(begin), lit(end), s.where(moved), s.flows("IX_DETAILBILLFLOW_GOODSDATEFIGURES"));
    // The goods in scope in the order both reads list them, and each part's openings by one grouped
    // statement over its goods: a row per goods, however long the history (the kept balance of the
    // anchor period carries it). Without openings no goods need listing.
    QStringList goodsInOrder, keys;
    if (opens) {
        QVariantList scoped;
        const QString inScope = s.goods(scoped, QStringLiteral("G.GOODSID"));
        QSqlQuery q = c.openQuery(QStringLiteral("SELECT G.GOODSID FROM GOODS G WHERE 1=1%1 ORDER BY G.CODE, G.GOODSID").arg(inScope), scoped);
        while (q.next()) {
            goodsInOrder << q.value(0).toString();
            keys << Dialect::quote(q.value(0).toString());
        }
    }
    auto openingsOf = [&c, s, anchor, begin, keys](int from, int count) {
        QVariantList params;
        const QString opening = openingBranches(s.narrowed(keys.mid(from, count)), anchor, begin, params);
        return c.query(QStringLiteral("SELECT 0 AS K, O.GOODSID, '' AS BILLID, 0 AS BILLTYPE, '' AS BILLCODE,"
                                      " CAST(NULL AS DATE) AS BILLDATE, O.Q AS INQTY, O.A AS INAMOUNT, 0 AS OUTQTY,"
                                      " 0 AS OUTAMOUNT, %1 FROM (SELECT GOODSID, SUM(Q) AS Q, SUM(A) AS A FROM (%2) X"
                                      " GROUP BY GOODSID) O%3 ORDER BY G.CODE, O.GOODSID")
                           .arg(goodsInfoColumns(), opening, goodsInfoJoins(QStringLiteral("O.GOODSID"))),
                       params);
    };
    // The movements with their goods, in the goods' order and then date and posting order: the engine
    // walks the goods by code and each goods' flows of the range by an index in that order, so the first
    // page comes without reading, or sorting, the rest of the range. SQLite is held to that plan: left to
    // itself, it reads the range by date and sorts it whole. PostgreSQL orders each goods' flows after
    // the join, so its first page takes no more than a page of each goods' flows from that index; the
    // rest of the list comes from the plain statement. (There the warehouse is compared as it is: the
    // planner then knows how many rows it keeps.)
    const bool lite = !c.dialect().isPostgres();
    QString inScope;
    if (!s.allStores()) {
        inScope = lite ? QStringLiteral(" AND F.STOREID || '' = ?") : QStringLiteral(" AND F.STOREID = ?");
        streamed << s.store();
    }
    inScope += s.where(streamed, QStringLiteral("F."), false);
    const QString range = QStringLiteral("F.BILLDATE >= %1 AND F.BILLDATE <= %2%3").arg(lit(begin), lit(end), inScope);
    const QString listed = QStringLiteral("SELECT 1 AS K, F.GOODSID, F.BILLID, F.BILLTYPE, F.BILLCODE, F.BILLDATE, F.INQTY, F.INAMOUNT,"
                                          " F.OUTQTY, F.OUTAMOUNT, %1 FROM GOODS G%2 CROSS JOIN %3"
                                          " LEFT JOIN GOODSTYPE T ON T.LCODE = G.LCODE"
                                          " LEFT JOIN GOODSUNIT B ON B.GOODSID = G.GOODSID AND B.UNITTYPE = 1%4"
                                          " ORDER BY G.CODE, G.GOODSID, F.BILLDATE, F.ID")
                                 .arg(goodsInfoColumns(), lite ? QStringLiteral(" INDEXED BY IX_GOODS_CODEID") : QString());
    Statement movementRows;
    movementRows.params = streamed;
    if (lite) {
        movementRows.sql = listed.arg(QStringLiteral("DETAILBILLFLOW F INDEXED BY IX_DETAILBILLFLOW_GOODSDATEFIGURES"),
                                      QStringLiteral(" WHERE F.GOODSID = G.GOODSID AND ") + range);
    } else {
        movementRows.sql = listed.arg(QStringLiteral("LATERAL (SELECT * FROM DETAILBILLFLOW F WHERE F.GOODSID = G.GOODSID AND %1"
                                                     " ORDER BY F.BILLDATE, F.ID LIMIT %2) F")
                                          .arg(range)
                                          .arg(kLedgerPage),
                                      QString());
        movementRows.bulkSql = listed.arg(QStringLiteral("DETAILBILLFLOW F"), QStringLiteral(" WHERE F.GOODSID = G.GOODSID AND ") + range);
    }
    res.stream = std::make_shared<LedgerStream>(c, std::move(movementRows), std::move(goodsInOrder), std::move(openingsOf), cols, begin, end);
    res.lines = Statement{QStringLiteral("SELECT M.INQTY, M.INAMOUNT, M.OUTQTY, M.OUTAMOUNT FROM (%1) M").arg(movements), moved};
    return res;
}

// STORELEDGER: @STOREID, @YYYYMM, @LCODE, @GOODSCODE, @GOODSNAME, @INF_COSTINGTYPEID, @ZEROFLAG -> the live
// stock of each goods in its base unit over the scope (the stock of the current period), with its cost
// price (as GET_EPRICE gives it) and value. @ZEROFLAG 0 lists the goods holding stock there; 1 adds the
// goods in use that hold none. The current-stock report and the stock-count generator both read it.
ProcResult currentStock(Connection& c, const QVariantList& in)
{
    const QString store = storeOf(in.value(0));
    const Scope s(c.dialect(), store, goodsFilter(in.value(2), in.value(3), in.value(4), in.value(5)));
    const bool perStore = c.scalar(QStringLiteral("SELECT STOREHSFS FROM ACCINFO WHERE GUID = '0001'")).toInt() == 1;
    QVariantList params;
    QString stockWhere, costWhere;
    if (!store.isEmpty()) {
        stockWhere = QStringLiteral(" WHERE STOREID = ?");
        params << store;
    }
    if (perStore && !store.isEmpty()) {
        costWhere = QStringLiteral(" WHERE STOREID = ?");
        params << store;
    }
    QString sql = QStringLiteral(
                      "SELECT G.GOODSID, B.UNITID, COALESCE(S.QTY, 0) AS UNITQTY, B.LPRICE1, B.LPRICE2, B.LPRICE3, G.DOWNQTY AS DOWNQty,"
                      " G.TOPQTY, %1, A.UNITNAME AS Unit1, A.RATE AS Rate1, G.INF_COSTINGTYPEID, G.VENDORFLAG AS vendorflag,"
                      " B.MAXPPRICE, B.MINSPRICE,"
                      " 0.0 AS HYEQTY,"
                      " C.QTY AS CQTY, C.AMOUNT AS CAMOUNT, G.APRICE"
                      " FROM GOODS G LEFT JOIN GOODSTYPE T ON T.LCODE = G.LCODE"
                      " LEFT JOIN GOODSUNIT B ON B.GOODSID = G.GOODSID AND B.UNITTYPE = 1"
                      " LEFT JOIN GOODSUNIT A ON A.GOODSID = G.GOODSID AND A.UNITTYPE = 2"
                      " LEFT JOIN (SELECT GOODSID, SUM(QTY) AS QTY FROM STOCKBALANCE%2 GROUP BY GOODSID) S ON S.GOODSID = G.GOODSID"
                      " LEFT JOIN (SELECT GOODSID, SUM(QTY) AS QTY, SUM(AMOUNT) AS AMOUNT FROM STOCKBALANCE%3 GROUP BY GOODSID) C"
                      " ON C.GOODSID = G.GOODSID WHERE 1=1")
                      .arg(goodsInfoColumns(), stockWhere, costWhere);
    sql += s.goods(params, QStringLiteral("G.GOODSID"));
    sql += in.value(6).toInt() == 1 ? QStringLiteral(" AND (COALESCE(G.STOPUSE, 0) = 0 OR ABS(COALESCE(S.QTY, 0)) > 0.0000001)")
                                     : QStringLiteral(" AND ABS(COALESCE(S.QTY, 0)) > 0.0000001");
    sql += QStringLiteral(" ORDER BY G.CODE, G.GOODSID");
    const RowSet raw = c.query(sql, params);
    RowSet out;
    const int cqty = raw.indexOf(QStringLiteral("CQTY"));
    out.columns = raw.columns.mid(0, cqty);
    out.columns << QStringLiteral("FuZhuQTY") << QStringLiteral("EPRICE") << QStringLiteral("EAMOUNT");
    const int rateCol = raw.indexOf(QStringLiteral("Rate1"));
    for (const QVariantList& row : raw.rows) {
        QVariantList r = row.mid(0, cqty);
        const double qty = row[2].toDouble(), rate = row[rateCol].toDouble();
        const double cq = row[cqty].toDouble();
        const double price = cq > kEps ? row[cqty + 1].toDouble() / cq : row[cqty + 2].toDouble();
        r[2] = zero(qty) ? 0.0 : qty;
        r << (zero(rate) || zero(qty) ? QVariant() : QVariant(qty / rate)) << price << roundMoney(price * qty);
        out.rows << r;
    }
    ProcResult res;
    res.rows = std::move(out);
    return res;
}

// GOODS_STOREMXB: @WHERESTING, a condition on GOODS (" AND ..." clauses, values quoted) -> each goods of
// the condition in each warehouse holding it, with its default warehouse, in the goods' code order.
// The list is read a page at a time from the goods in the order of their code index, each goods' stock
// after it by its key, so the first page costs its own rows however many goods and warehouses hold stock;
// on SQLite the goods' test is kept off the goods' key index (+), which it would otherwise read the goods
// by and then sort every stock row before the first.
ProcResult goodsLocations(Connection& c, const QVariantList& in)
{
    const QString cond = in.value(0).toString();
    const QString t = cond.trimmed();
    if (!t.isEmpty() && !t.startsWith(QStringLiteral("AND "), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("查询条件不正确"), c.engine());
    ProcResult res;
    res.stream = std::make_shared<PagedQuery>(
        c, Statement{QStringLiteral("SELECT G.CODE AS \"货品编号\", G.NAME AS \"货品名称\", G.SPECNAME AS \"规格\", G.MODELNAME AS \"型号\","
                                    " U.UNITNAME AS \"单位\", S.STORENAME AS \"仓库\", B.QTY AS \"库存数量\", D.STORENAME AS \"默认仓库\""
                                    " FROM GOODS G JOIN STOCKBALANCE B ON B.GOODSID = G.GOODSID LEFT JOIN STORE S ON S.STOREID = B.STOREID"
                                    " LEFT JOIN STORE D ON D.STOREID = G.STOREID LEFT JOIN GOODSUNIT U ON U.GOODSID = G.GOODSID AND U.UNITTYPE = 1"
                                    " WHERE ABS(B.QTY) > 0.0000001 AND %1G.GOODSID IN (SELECT GOODSID FROM GOODS WHERE 1=1 %2)"
                                    " ORDER BY G.CODE, G.GOODSID, B.STOREID")
                         .arg(c.dialect().isPostgres() ? QString() : QStringLiteral("+"), cond),
                     {}});
    return res;
}

// The rows of YYYYMMPOSTBILL read a part of the period's postings at a time, in the order they were
// posted (the log's key): each part's bills are looked up table by table, so the first page costs its own
// bills, however many the period holds.
class PostingStream : public PartedRowStream {
public:
    PostingStream(Connection& c, QString period) : m_c(c), m_period(std::move(period))
    {
        m_columns = {QStringLiteral("ID"), QStringLiteral("BILLID"), QStringLiteral("BILLTYPE"), QStringLiteral("BILLCODE"),
                     QStringLiteral("BILLDATE")};
        m_columns << masterColumns() << QStringLiteral("VENDORNAME") << QStringLiteral("CLIENTNAME") << QStringLiteral("BUMENNAME")
                  << QStringLiteral("EMPNAME");
        m_types = {QMetaType::LongLong, QMetaType::QString, QMetaType::LongLong, QMetaType::QString, QMetaType::QDate};
        while (m_types.size() < m_columns.size())
            m_types << QMetaType::QString;
        m_done = !validPeriod(m_period);
        if (!m_done)
            readPart();
    }


    static const QStringList& masterColumns()
    {
        static const QStringList cols{QStringLiteral("VENDORID"), QStringLiteral("CLIENTID"), QStringLiteral("EMPID"),
                                      QStringLiteral("BUMENID"), QStringLiteral("MAKEMAN"), QStringLiteral("POSTMAN"),
                                      QStringLiteral("OLDBILLCODE"), QStringLiteral("MEMO")};
        return cols;
    }

private:
    // The next postings after the last one read, with their bills' columns.
    void readPart() override
    {
        // The period and the last key are written into the statement (quoted): a plan the server keeps for
        // the statement with bound values is made for any period, and reads the log in key order from the
        // history's first posting, passing over every posting before the period's, where the period's index
        // gives its own postings at once.
        const RowSet log = m_c.query(QStringLiteral("SELECT ID, TABLENAME, BILLID, BILLTYPE, BILLCODE, BILLDATE FROM POSTLOG"
                                                    " WHERE YYYYMM = %1 AND ID > %2 ORDER BY ID LIMIT %3")
                                         .arg(Dialect::quote(m_period), Dialect::quote(m_lastId))
                                         .arg(m_part));
        startPart(log.size());
        if (log.isEmpty())
            return;
        m_lastId = log.value(log.size() - 1, 0).toString();
        QHash<QString, QStringList> billsOf;   // table -> the part's bills posted from it
        for (const QVariantList& r : log.rows)
            billsOf[r[1].toString().trimmed().toUpper()] << r[2].toString();
        QHash<QString, QVariantList> masters;   // TABLENAME|BILLID -> master columns and names
        for (auto it = billsOf.cbegin(); it != billsOf.cend(); ++it) {
            const QString lookup = lookupOf(it.key());
            if (lookup.isEmpty())
                continue;
            QStringList marks;
            QVariantList ids;
            for (const QString& id : it.value()) {
                marks << QStringLiteral("?");
                ids << id;
            }
            const RowSet m = m_c.query(lookup.arg(marks.join(QLatin1Char(','))), ids);
            for (const QVariantList& r : m.rows)
                masters.insert(it.key() + QLatin1Char('|') + r[0].toString(), r.mid(1));
        }
        for (const QVariantList& r : log.rows) {
            QVariantList row{++m_id, r[2], r[3].toInt(), r[4], r[5]};
            QVariantList m = masters.value(r[1].toString().trimmed().toUpper() + QLatin1Char('|') + r[2].toString());
            while (m.size() < masterColumns().size() + 4)
                m << QVariant();
            row << m;
            m_rows << row;
        }
    }

    // The statement reading a master table's bills (BILLID IN (%1)) with their columns and names; empty
    // for a table that is no bill kind's. Each table name is checked against the bill kinds.
    QString lookupOf(const QString& table)
    {
        auto known = m_lookups.constFind(table);
        if (known != m_lookups.cend())
            return *known;
        QString sql;
        if (const BillKind* k = billKindByMaster(table)) {
            const QStringList have = m_c.dialect().columns(m_c, k->masterTable());
            auto has = [&](const QString& col) {
                for (const QString& h : have)
                    if (h.compare(col, Qt::CaseInsensitive) == 0)
                        return true;
                return false;
            };
            QStringList sel{QStringLiteral("M.BILLID")};
            for (const QString& col : masterColumns())
                sel << (has(col) ? QStringLiteral("M.") + col : QStringLiteral("NULL AS ") + col);
            QString joins;
            auto name = [&](const QString& key, const QString& tableName, const QString& nameCol, const QString& alias) {
                if (has(key)) {
                    sel << QStringLiteral("%1.%2 AS %3").arg(alias.left(2), nameCol, alias);
                    joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.%3 = M.%3").arg(tableName, alias.left(2), key);
                } else {
                    sel << QStringLiteral("NULL AS ") + alias;
                }
            };
            // Receipts, payments and invoice registrations keep their party in one column: a vendor on the
            // purchase side, a client on the sales side.
            const bool oneParty = !has(QStringLiteral("VENDORID")) && !has(QStringLiteral("CLIENTID"))
                                  && has(QStringLiteral("VENDOR_CLIENT_ID"));
            const bool vendorSide = k->billType == billtype::PurchasePayment || k->billType == billtype::PurchaseInvoice;
            auto party = [&](bool vendor) {
                const QString alias = vendor ? QStringLiteral("VENDORNAME") : QStringLiteral("CLIENTNAME");
                if (oneParty && vendor == vendorSide) {
                    const QString t = vendor ? QStringLiteral("VENDOR") : QStringLiteral("CLIENT");
                    sel << QStringLiteral("%1.NAME AS %2").arg(alias.left(2), alias);
                    joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.%1ID = M.VENDOR_CLIENT_ID").arg(t, alias.left(2));
                } else {
                    name(vendor ? QStringLiteral("VENDORID") : QStringLiteral("CLIENTID"), vendor ? QStringLiteral("VENDOR") : QStringLiteral("CLIENT"),
                         QStringLiteral("NAME"), alias);
                }
            };
            party(true);
            party(false);
            name(QStringLiteral("BUMENID"), QStringLiteral("BUMEN"), QStringLiteral("BUMENNAME"), QStringLiteral("BUMENNAME"));
            name(QStringLiteral("EMPID"), QStringLiteral("EMPLOY"), QStringLiteral("NAME"), QStringLiteral("EMPNAME"));
            sql = QStringLiteral("SELECT %1 FROM %2 M%3 WHERE M.BILLID IN (%4)").arg(sel.join(QStringLiteral(", ")), k->masterTable(), joins,
                                                                                   QStringLiteral("%1"));
        }
        m_lookups.insert(table, sql);
        return sql;
    }

    Connection& m_c;
    QString m_period;
    QHash<QString, QString> m_lookups;
    QString m_lastId = QStringLiteral("");   // the keys after it are every key
    qlonglong m_id = 0;
};

// YYYYMMPOSTBILL: @YYYYMM -> the bills posted in the period, in the order they were posted, with their
// parties, department, employee and people.
ProcResult postingOrder(Connection& c, const QVariantList& in)
{
    QString period = textOf(in.value(0)).left(6);
    // No period chosen: the newest one bills were posted in.
    if (period.isEmpty())
        period = c.scalar(QStringLiteral("SELECT MAX(YYYYMM) FROM POSTLOG")).toString().trimmed();
    ProcResult res;
    res.stream = std::make_shared<PostingStream>(c, period);
    return res;
}

} // namespace

QString anchorPeriod(Connection& c, const QDate& date)
{
    if (!date.isValid())
        return QString();
    const QString p = c.scalar(QStringLiteral("SELECT MAX(NEXTYYYYMM) FROM PERIODCLOSE WHERE NEXTYYYYMM <= ?"),
                               {date.toString(QStringLiteral("yyyyMM"))})
                          .toString()
                          .trimmed();
    return validPeriod(p) ? p : QString();
}

void registerStockReportProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    reg.add(QStringLiteral("STOREYYYYMMDD"), stockSummary);
    reg.add(QStringLiteral("STOREINOUTMXBREP"), stockLedger);
    reg.add(QStringLiteral("STORELEDGER"), currentStock);
    reg.add(QStringLiteral("GOODS_STOREMXB"), goodsLocations);
    reg.add(QStringLiteral("YYYYMMPOSTBILL"), postingOrder);
}

} // namespace kx::server
