#include "server/procstreams.h"

#include "support/decimalround.h"

#include <cmath>

namespace kx::server {

DerivedStream::DerivedStream(Connection& c, Statement statement, int firstPage) : m_in(c, std::move(statement), firstPage) {}

bool DerivedStream::next(QVariantList& row)
{
    QVariantList in;
    while (m_out.empty()) {
        if (m_ended)
            return false;
        if (m_in.next(in)) {
            take(in);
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

GroupedLines::GroupedLines(Connection& c, Statement statement, Grouping grouping, int firstPage)
    : DerivedStream(c, std::move(statement), firstPage), m_g(std::move(grouping))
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

void GroupedLines::take(const QVariantList& in)
{
    QVariantList line;
    line.reserve(m_columns.size());
    line << QVariant() << in << int(LineRow);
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
