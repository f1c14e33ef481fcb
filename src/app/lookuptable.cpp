/*
 * Holds one query's rows in memory and finds rows by the text of one or two key columns. open or
 * setRows replaces the rows and drops every cached index and column position. locate builds a hash
 * index for its set of columns on first use, keeps it until the rows are next replaced, and moves
 * the current row to each row it finds.
 */
#include "app/lookuptable.h"

#include "data/connection.h"

namespace kx {

void LookupTable::open(Connection& c)
{
    setRows(c.query(m_sql));
}

void LookupTable::setRows(RowSet rows)
{
    m_rows = std::move(rows);
    m_indexes.clear();
    m_columnCache.clear();
    m_open = true;
    m_current = m_rows.isEmpty() ? -1 : 0;
}

void LookupTable::close()
{
    m_rows = RowSet();
    m_indexes.clear();
    m_columnCache.clear();
    m_open = false;
    m_current = -1;
}

int LookupTable::column(const QString& name) const
{
    for (const auto& [spelling, pos] : m_columnCache)
        if (spelling == name)
            return pos;
    const int c = m_rows.indexOf(name);
    if (c < 0)
        throw KxError(QStringLiteral("%1: 没有找到字段“%2”").arg(m_name, name));
    m_columnCache.append({name, c});
    return c;
}

QString LookupTable::keyText(const QVariant& v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        // A whole-valued double is written as an integer, so 3.0 gives "3", the same text an
        // integer 3 gives; 2.5 keeps its fraction, written with 17 significant digits.
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    default:
        return v.toString();
    }
}

const LookupTable::Index& LookupTable::index(const std::vector<int>& cols)
{
    for (const auto& [key, idx] : m_indexes)
        if (key == cols)
            return *idx;
    // Walk backwards so that the first row of a repeated key wins.
    auto idx = std::make_unique<Index>();
    idx->reserve(size_t(m_rows.size()));
    for (int r = m_rows.size() - 1; r >= 0; --r) {
        const QVariantList& row = m_rows.rows[r];
        // Several columns are joined with QChar(0x1f) between their texts, the same joining the
        // two-column locate uses to build the text it looks up.
        QString k = keyText(row[cols[0]]);
        for (size_t i = 1; i < cols.size(); ++i)
            k += QChar(0x1f) + keyText(row[cols[i]]);
        (*idx)[k] = r;
    }
    // Each index lives behind its own pointer, so a reference returned by an earlier call stays
    // valid when m_indexes grows.
    m_indexes.emplace_back(cols, std::move(idx));
    return *m_indexes.back().second;
}

int LookupTable::locate(const QString& col, const QVariant& key)
{
    const int c = column(col);
    // The column is checked before the key, so an unknown column throws even for a null key. A
    // null key or a miss returns -1 and leaves the current row unchanged.
    if (key.isNull())
        return -1;
    const Index& idx = index({c});
    const auto it = idx.find(keyText(key));
    if (it == idx.end())
        return -1;
    m_current = it->second;
    return m_current;
}

int LookupTable::locate(const QString& col1, const QVariant& key1, const QString& col2, const QVariant& key2)
{
    const int c1 = column(col1), c2 = column(col2);
    if (key1.isNull() || key2.isNull())
        return -1;
    const Index& idx = index({c1, c2});
    const auto it = idx.find(keyText(key1) + QChar(0x1f) + keyText(key2));
    if (it == idx.end())
        return -1;
    m_current = it->second;
    return m_current;
}

QVariant LookupTable::value(int row, const QString& col) const
{
    const int c = column(col);
    return m_rows.value(row, c);
}

} // namespace kx
