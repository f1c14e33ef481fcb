#include "server/procstreams.h"

#include "data/connection.h"
#include "data/dialect.h"
#include "support/decimalround.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kx::server {

DerivedStream::DerivedStream(Connection& c, Statement statement, int firstPage)
    : m_source(std::make_unique<PagedQuery>(c, std::move(statement), firstPage)), m_in(*m_source)
{
}

DerivedStream::DerivedStream(std::unique_ptr<RowStream> in) : m_source(std::move(in)), m_in(*m_source) {}

bool DerivedStream::next(QVariantList& row)
{
    while (m_out.empty()) {
        if (m_ended)
            return false;
        if (m_in.next(m_read)) {
            take(m_read);
        } else {
            m_ended = true;
            finish();
        }
    }
    row = std::move(m_out.front());
    m_out.pop_front();
    return true;
}

int DerivedStream::inputColumn(const QString& name) const
{
    const QStringList& cols = m_in.columns();
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

KeyedParts::KeyedParts(Connection& c, int keys, std::function<Statement(int, int)> statementFor, int firstPage, int firstKeys)
    : KeyedParts(c, [keys](int n) { return std::min(n, keys); }, std::move(statementFor), firstPage, firstKeys)
{
}

KeyedParts::KeyedParts(Connection& c, std::function<int(int)> keysUpTo, std::function<Statement(int, int)> statementFor, int firstPage,
                       int firstKeys)
    : m_c(c), m_keysUpTo(std::move(keysUpTo)), m_statementFor(std::move(statementFor)), m_firstPage(std::max(1, firstPage)),
      m_size(std::max(1, firstKeys))
{
    // The columns as the first part with rows declares them (SQLite tells the kind of an expression by
    // its first value), or as the first part does when none has any.
    bool declared = false;
    QVariantList row;
    while (int(m_ahead.size()) < m_firstPage && (m_part || openPart())) {
        if (m_columns.isEmpty()) {
            m_columns = m_part->columns();
            m_types = m_part->types();
        }
        if (readPart(row)) {
            if (!declared) {
                m_types = m_part->types();
                declared = true;
            }
            m_ahead.push_back(std::move(row));
        }
    }
    if (m_columns.isEmpty()) {
        // No key at all: the statement over none answers no row but tells the columns.
        PagedQuery none(c, m_statementFor(0, 0), 1);
        m_columns = none.columns();
        m_types = none.types();
    }
    // Each kind judged from the first value the page holds, as a paged read of the whole statement would.
    for (int i = 0; i < m_types.size(); ++i)
        for (const QVariantList& r : m_ahead)
            if (!r.value(i).isNull()) {
                m_types[i] = PagedQuery::kindOf(r.value(i));
                break;
            }
}

bool KeyedParts::openPart()
{
    const int count = m_keysUpTo(m_from + m_size) - m_from;
    if (count <= 0)
        return false;
    m_part = std::make_unique<PagedQuery>(m_c, m_statementFor(m_from, count), m_firstPage);
    m_from += count;
    m_partKeys = count;
    m_partRows = 0;
    return true;
}

bool KeyedParts::readPart(QVariantList& row)
{
    if (m_part->next(row)) {
        ++m_partRows;
        return true;
    }
    // The next part takes as many keys as the lines still wanted need at this part's lines per key, with
    // half as many again to spare; after no line at all, or at most, sixteen times as many keys (and never
    // so many that a statement grows long).
    const int wanted = std::max(m_firstPage - int(m_ahead.size()), 1);
    const int most = std::min(m_partKeys * 16, 256);
    m_size = m_partRows == 0 ? most
                             : std::clamp(int(std::ceil(1.5 * wanted * m_partKeys / double(m_partRows))), 1, most);
    m_part.reset();
    return false;
}

bool KeyedParts::next(QVariantList& row)
{
    if (!m_ahead.empty()) {
        row = std::move(m_ahead.front());
        m_ahead.pop_front();
        return true;
    }
    while (m_part || openPart())
        if (readPart(row))
            return true;
    return false;
}

QString whereAnd(const QString& where, const QString& test)
{
    const QString w = where.trimmed();
    if (w.isEmpty())
        return QStringLiteral(" WHERE ") + test;
    return QStringLiteral(" WHERE (%1) AND %2").arg(w.mid(5), test);   // after the leading WHERE
}

QString oneGoodsPage(int rows)
{
    return QStringLiteral(" ORDER BY BILLDATE, CODE, ITEMNO, BILLTYPE, BILLID LIMIT %1").arg(rows);
}

namespace {

// The goods in their code order (then key), read from the index on both a batch at a time as a list's parts
// come to them, so that the first page costs the few goods it shows and not a read of every goods. After the
// last goods, once read, comes one key more: the lines of goods GOODS no longer holds (or of none).
class GoodsInCodeOrder {
public:
    GoodsInCodeOrder(Connection& c, int batch) : m_c(c), m_batch(std::max(1, batch)) {}

    // How many of the list's first n keys there are, reading the goods as far as they are needed.
    int upTo(int n)
    {
        while (!m_complete && m_ids.size() < n)
            read(std::max(int(n - m_ids.size()), m_batch));
        return int(std::min<qsizetype>(n, m_ids.size() + (m_complete ? 1 : 0)));
    }
    // A key's goods, quoted, or empty for the key after the last goods.
    QString at(int i) const { return i < m_ids.size() ? m_ids.at(i) : QString(); }

private:
    void read(int rows)
    {
        const QString sql = QStringLiteral("SELECT GOODSID, CODE FROM GOODS%1 ORDER BY CODE, GOODSID LIMIT %2");
        const RowSet r = m_after.isEmpty() ? m_c.query(sql.arg(QString()).arg(rows))
                                           : m_c.query(sql.arg(QStringLiteral(" WHERE (CODE, GOODSID) > (?, ?)")).arg(rows), m_after);
        for (const QVariantList& g : r.rows)
            m_ids << Dialect::quote(g.value(0).toString());
        if (!r.rows.isEmpty())
            m_after = {r.rows.last().value(1), r.rows.last().value(0)};
        m_complete = r.size() < rows;
    }

    Connection& m_c;
    int m_batch;
    QStringList m_ids;
    QVariantList m_after;   // the code and key of the last goods read
    bool m_complete = false;
};

} // namespace

std::unique_ptr<RowStream> goodsByGoods(Connection& c, std::function<Statement(const QString& test, int onePage)> statementFor,
                                        int firstPage)
{
    // PostgreSQL: the lines of the first goods and their bills are read from memory, by their indexes. At
    // its default cost of a random read the planner would rather hash every bill head of the history to
    // find the few hundred the first page needs. The setting holds for the statements of this call only
    // (the caller's transaction); the rest of the list, read as it scrolls, is planned as usual.
    if (c.dialect().isPostgres() && c.inTransaction())
        c.exec(QStringLiteral("SET LOCAL random_page_cost = 1.1"));
    auto goods = std::make_shared<GoodsInCodeOrder>(c, firstPage);
    auto statement = [goods, statementFor = std::move(statementFor), firstPage](int from, int count) {
        QStringList ids;
        bool strays = false;
        for (int i = from; i < from + count; ++i) {
            if (const QString id = goods->at(i); !id.isEmpty())
                ids << id;
            else
                strays = true;
        }
        QStringList tests;
        if (!ids.isEmpty())
            tests << QStringLiteral("GOODSID IN (%1)").arg(ids.join(QLatin1Char(',')));
        if (strays)
            tests << QStringLiteral("GOODSID IS NULL OR GOODSID NOT IN (SELECT GOODSID FROM GOODS)");
        return statementFor(tests.isEmpty() ? QStringLiteral("1 = 0") : QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
                            ids.size() == 1 && !strays ? firstPage : 0);
    };
    // The first part is one goods on both engines. SQLite, given statistics, reads a date range by its date
    // index once a few goods' lines outnumber what it guesses of the range, and would then read the whole
    // range for each part; PostgreSQL reads every line of each goods of the part over the range before the
    // first row, so a part of several goods costs several goods' history. On a short history the next
    // part, sized by the first one's lines per goods, fills the page.
    return std::make_unique<KeyedParts>(c, [goods](int n) { return goods->upTo(n); }, std::move(statement), firstPage, 1);
}

// The goods of the lines of the tables that GOODS does not hold: each table's goods index is walked from
// one goods to the next, a seek per goods, so this costs the goods and not the lines.
QStringList goodsGone(Connection& c, const QStringList& lineTables)
{
    QStringList ids;
    for (const QString& t : lineTables)
        for (const QVariantList& r : c.query(QStringLiteral("WITH RECURSIVE K(ID) AS (SELECT MIN(GOODSID) FROM %1 UNION ALL"
                                                           " SELECT (SELECT MIN(GOODSID) FROM %1 WHERE GOODSID > K.ID) FROM K WHERE K.ID IS NOT NULL)"
                                                           " SELECT ID FROM K WHERE ID IS NOT NULL AND ID NOT IN (SELECT GOODSID FROM GOODS)")
                                                .arg(t))
                                       .rows)
            ids << Dialect::quote(r.value(0).toString());
    ids.removeDuplicates();
    return ids;
}

namespace {

// Lines of the tables for goods GOODS does not hold, for no goods, or for a goods without a code.
bool hasStrayLines(Connection& c, const QStringList& lineTables, const QStringList& gone)
{
    if (!gone.isEmpty())
        return true;
    for (const QString& t : lineTables)
        if (!c.query(QStringLiteral("SELECT 1 FROM %1 WHERE GOODSID IS NULL OR GOODSID IN (SELECT GOODSID FROM GOODS WHERE CODE IS NULL)"
                                    " LIMIT 1")
                         .arg(t))
                 .rows.isEmpty())
            return true;
    return false;
}

// SQLite: a part is read from the bills of the range, in their date order, when the range holds fewer than
// this many bills for each line of the part's goods over the whole history. A line reached by the goods
// index costs a seek into the lines and one into the bills, and most of them fall outside a short range;
// a bill walked by the date index costs a step along that index and a look at its few lines.
constexpr qint64 kBillsPerGoodsLine = 2;

} // namespace

std::unique_ptr<RowStream> goodsCodeByCode(Connection& c, const QStringList& lineTables,
                                           std::function<Statement(const QString& test, bool withinCode, int onePage)> statementFor,
                                           std::function<qint64(qint64 most)> rangeBills, int firstPage, const QString& then)
{
    QStringList codes;
    for (const QVariantList& r : c.query(QStringLiteral("SELECT DISTINCT CODE FROM GOODS WHERE CODE IS NOT NULL ORDER BY CODE")).rows)
        codes << Dialect::quote(r.value(0).toString());
    const bool sqlite = !c.dialect().isPostgres();
    const bool missingFirst = sqlite;
    // SQLite reads the rows without a code first: whether there are any is known at once, and a list
    // without them does not open with an empty part (after which the next part would take many codes).
    bool strays = true;
    QStringList gone;
    bool goneKnown = false;
    if (missingFirst) {
        gone = goodsGone(c, lineTables);
        goneKnown = true;
        strays = hasStrayLines(c, lineTables, gone);
    }
    if (!sqlite)
        rangeBills = nullptr;
    const bool slicing = sqlite && !then.isEmpty();
    // After the last code (and the rows without one), a key that reads what a code read in slices left.
    const int keys = int(codes.size()) + (strays ? 1 : 0) + (slicing ? 1 : 0);
    const int tail = slicing ? keys - 1 : -1;
    // The bills of the range as far as they have been counted, and whether that count is all of them.
    auto counted = std::make_shared<std::pair<qint64, bool>>(0, false);
    QString rest;   // the test of the rows of a code read in slices that the next part reads
    auto statement = [&c, lineTables, codes = std::move(codes), missingFirst, strays, gone, goneKnown, counted, tail, then, firstPage, rest,
                      rangeBills = std::move(rangeBills), statementFor = std::move(statementFor)](int from, int count) mutable {
        const int missing = !strays ? -1 : missingFirst ? 0 : int(codes.size());   // the key of the rows without a code
        const int shift = strays && missingFirst ? 1 : 0;
        QStringList listed, tests;
        bool strayPart = false;
        for (int i = from; i < from + count; ++i) {
            if (i == missing)
                strayPart = true;
            else if (i != tail)
                listed << codes.at(i - shift);
        }
        const QString left = std::exchange(rest, QString());
        const QString goods = QStringLiteral("GOODSID IN (SELECT GOODSID FROM GOODS WHERE CODE IN (%1))").arg(listed.join(QLatin1Char(',')));
        if (!listed.isEmpty() && !strayPart && left.isEmpty() && rangeBills) {
            // From the bills of the range when they are few beside the lines the goods' index would reach.
            qint64 reached = 0;
            for (const QString& t : lineTables)
                reached += c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(t, goods)).toLongLong();
            const qint64 most = kBillsPerGoodsLine * reached;
            if (!counted->second && counted->first < most) {
                counted->first = rangeBills(most);
                counted->second = counted->first < most;
            }
            if (counted->second && counted->first < most) {
                // The unary plus keeps the goods index out of the plan; one code's rows read in the
                // order within a code come as the bills do, a page at a time.
                return statementFor(QLatin1Char('+') + goods, listed.size() == 1, 0);
            }
        }
        if (tail >= 0 && count == 1 && listed.size() == 1 && left.isEmpty()) {
            // One code by the goods index: its first page sorted and limited before anything is looked up
            // for its rows, and the rest of them by the whole statement. Where the statement has no such
            // page, the rows up to the then value of the page's last one, found from that column alone,
            // and the rest of them with the next part (the engine sorts a missing value first). A value
            // the engine might take for a number is not compared with the column's text.
            const Statement paged = statementFor(goods, false, firstPage);
            if (!paged.bulkSql.isEmpty())
                return paged;
            const Statement whole = statementFor(goods, false, 0);
            if (whole.params.isEmpty()) {
                const RowSet at = c.query(QStringLiteral("SELECT %1 FROM (%2) S ORDER BY %1 LIMIT 1 OFFSET %3").arg(then, whole.sql).arg(firstPage - 1));
                const QVariant v = at.rows.isEmpty() ? QVariant() : at.rows.first().value(0);
                const QString text = v.typeId() == QMetaType::QString && !v.isNull() ? v.toString().trimmed() : QString();
                bool number = false;
                text.toDouble(&number);
                if (!text.isEmpty() && !number) {
                    const QString value = Dialect::quote(v.toString());
                    rest = QStringLiteral("(%1 AND %2 > %3)").arg(goods, then, value);
                    return statementFor(QStringLiteral("(%1 AND (%2 IS NULL OR %2 <= %3))").arg(goods, then, value), false, 0);
                }
            }
        }
        if (!listed.isEmpty())
            tests << goods;
        if (!left.isEmpty())
            tests << left;
        if (strayPart) {
            // Each by an index of the lines' goods: none, a goods without a code, a goods gone from GOODS.
            tests << QStringLiteral("GOODSID IS NULL OR GOODSID IN (SELECT GOODSID FROM GOODS WHERE CODE IS NULL)");
            if (!goneKnown) {
                gone = goodsGone(c, lineTables);
                goneKnown = true;
            }
            if (!gone.isEmpty())
                tests << QStringLiteral("GOODSID IN (%1)").arg(gone.join(QLatin1Char(',')));
        }
        return statementFor(tests.isEmpty() ? QStringLiteral("1 = 0") : QLatin1Char('(') + tests.join(QStringLiteral(" OR ")) + QLatin1Char(')'),
                            false, 0);
    };
    return std::make_unique<KeyedParts>(c, keys, std::move(statement), firstPage, 1);
}

GroupedLines::GroupedLines(Connection& c, Statement statement, Grouping grouping, int firstPage)
    : DerivedStream(c, std::move(statement), firstPage), m_g(std::move(grouping))
{
    setUp();
}

GroupedLines::GroupedLines(std::unique_ptr<RowStream> in, Grouping grouping) : DerivedStream(std::move(in)), m_g(std::move(grouping))
{
    setUp();
}

void GroupedLines::setUp()
{
    m_columns << QStringLiteral("ID") << m_in.columns() << QStringLiteral("ROWKIND");
    m_types << QMetaType::LongLong << m_in.types() << QMetaType::LongLong;
    // Output positions: the statement's columns follow ID.
    auto out = [this](const QString& name) {
        const int i = inputColumn(name);
        return i < 0 ? -1 : i + 1;
    };
    auto outAll = [&](const QStringList& names) {
        QList<int> cols;
        for (const QString& n : names)
            if (const int i = out(n); i >= 0)
                cols << i;
        return cols;
    };
    m_key = out(m_g.key);
    m_label = out(QStringLiteral("BILLCODE"));
    m_unit = out(QStringLiteral("UNIT"));
    m_carried = outAll(m_g.carried);
    m_title = outAll(m_g.title);
    m_amounts = outAll(m_g.amounts);
    m_quantities = outAll(m_g.quantities);
    // The label holds the group's name and "小计": text whatever the first page held.
    if (m_label >= 0)
        m_types[m_label] = QMetaType::QString;
    for (int i : m_amounts + m_quantities)
        m_types[i] = QMetaType::Double;
}

QVariantList GroupedLines::blank(RowKind kind)
{
    QVariantList r(m_columns.size());
    r[0] = ++m_id;
    r[m_columns.size() - 1] = int(kind);
    for (int i : std::as_const(m_carried))
        r[i] = m_first.value(i);
    return r;
}

void GroupedLines::take(QVariantList& in)
{
    // The line is ID, the statement's columns and ROWKIND, made at once and given the values read.
    QVariantList line(m_columns.size());
    for (qsizetype i = 0; i < in.size(); ++i)
        line[i + 1] = std::move(in[i]);
    line[m_columns.size() - 1] = int(LineRow);
    const QVariant key = m_key >= 0 ? line[m_key] : QVariant();
    if (!m_open || key.toString() != m_groupKey.toString()) {
        closeGroup();
        m_open = true;
        m_groupKey = key;
        m_first = line;
        m_sums = QList<double>(m_amounts.size() + m_quantities.size(), 0.0);
        m_oneUnit = true;
        m_groupUnit = m_unit >= 0 ? line[m_unit] : QVariant();
        QVariantList heading = blank(HeadingRow);
        QStringList parts;
        for (int i : std::as_const(m_title))
            if (const QString t = line[i].toString().trimmed(); !t.isEmpty())
                parts << t;
        if (m_label >= 0)
            heading[m_label] = parts.isEmpty() ? key.toString() : parts.join(QStringLiteral("  "));
        put(std::move(heading));
    }
    for (int k = 0; k < m_amounts.size(); ++k)
        m_sums[k] += line[m_amounts[k]].toDouble();
    for (int k = 0; k < m_quantities.size(); ++k)
        m_sums[m_amounts.size() + k] += line[m_quantities[k]].toDouble();
    if (m_unit >= 0 && line[m_unit].toString() != m_groupUnit.toString())
        m_oneUnit = false;
    line[0] = ++m_id;
    put(std::move(line));
}

void GroupedLines::closeGroup()
{
    if (!m_open)
        return;
    m_open = false;
    QVariantList sub = blank(SubtotalRow);
    if (m_label >= 0)
        sub[m_label] = QStringLiteral("小计");
    for (int k = 0; k < m_amounts.size(); ++k)
        sub[m_amounts[k]] = roundMoney(m_sums[k]);
    // Quantities of different units do not add up: their subtotal stays empty.
    if (m_oneUnit) {
        for (int k = 0; k < m_quantities.size(); ++k)
            sub[m_quantities[k]] = std::round(m_sums[m_amounts.size() + k] * 1e6) / 1e6;
        if (m_unit >= 0)
            sub[m_unit] = m_groupUnit;
    }
    if (m_g.complete)
        m_g.complete(sub, [this](const char* name) {
            for (int i = 0; i < m_columns.size(); ++i)
                if (m_columns[i].compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return i;
            return -1;
        });
    put(std::move(sub));
}

void GroupedLines::finish() { closeGroup(); }

} // namespace kx::server
