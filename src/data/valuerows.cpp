#include "data/valuerows.h"

#include "data/connection.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <charconv>

namespace kx {

namespace {

// Values a SQLite read binds in one statement.
constexpr int kSqliteReadValues = 500;

QString arrayType(ValueRows::Type t)
{
    switch (t) {
    case ValueRows::Type::Text: return QStringLiteral("TEXT[]");
    case ValueRows::Type::Number: return QStringLiteral("DOUBLE PRECISION[]");
    case ValueRows::Type::Integer: return QStringLiteral("BIGINT[]");
    case ValueRows::Type::Date: return QStringLiteral("DATE[]");
    }
    return QStringLiteral("TEXT[]");
}

void appendQuoted(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    for (const QChar ch : text) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += ch;
    }
    out += QLatin1Char('"');
}

// One element of a PostgreSQL array literal. A number is written as the shortest text that reads back
// as the same double, which the server reads exactly.
void appendElement(QString& out, const QVariant& v, ValueRows::Type t)
{
    if (Dialect::isNullValue(v)) {
        out += QLatin1String("NULL");
        return;
    }
    switch (t) {
    case ValueRows::Type::Number: {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toDouble());
        out += QLatin1String(buf, int(r.ptr - buf));
        return;
    }
    case ValueRows::Type::Integer:
        out += QString::number(v.toLongLong());
        return;
    case ValueRows::Type::Date:
        if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) {
            const QDate d = v.toDate();
            out += d.isValid() ? d.toString(Qt::ISODate) : QStringLiteral("NULL");
            return;
        }
        appendQuoted(out, v.toString());
        return;
    case ValueRows::Type::Text:
        appendQuoted(out, v.toString());
        return;
    }
}

} // namespace

ValueRows::ValueRows(QList<Column> columns) : m_columns(std::move(columns)) {}

void ValueRows::add(const QVariantList& values)
{
    QVariantList row = values;
    row.resize(m_columns.size());
    m_rows.append(std::move(row));
}

QString ValueRows::names() const
{
    QStringList n;
    for (const Column& col : m_columns)
        n << col.name;
    return n.join(QStringLiteral(", "));
}

void ValueRows::run(Connection& c, const QString& statement, const QVariantList& params, Use use,
                    const std::function<void(const QString&, const QVariantList&)>& send) const
{
    const int width = int(m_columns.size());
    const QString head = QStringLiteral("WITH V (%1) AS (").arg(names());

    if (c.dialect().isPostgres()) {
        QStringList arrays;
        QVariantList values;
        for (int k = 0; k < width; ++k) {
            arrays << QStringLiteral("CAST(? AS %1)").arg(arrayType(m_columns[k].type));
            QString a = QStringLiteral("{");
            for (int i = 0; i < m_rows.size(); ++i) {
                if (i)
                    a += QLatin1Char(',');
                appendElement(a, m_rows[i][k], m_columns[k].type);
            }
            a += QLatin1Char('}');
            values << a;
        }
        QStringList cols;
        for (const Column& col : m_columns)
            cols << QStringLiteral("U.") + col.name;
        send(head + QStringLiteral("SELECT %1 FROM unnest(%2) AS U (%3)) ").arg(cols.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")), names())
                 + statement,
             values + params);
        return;
    }

    const QString marks = QLatin1Char('(') + QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    const bool keys = std::all_of(m_columns.cbegin(), m_columns.cend(), [](const Column& col) { return col.type == Type::Text; });
    if (use == Use::Read && keys) {
        // Keys read as one JSON text: one value to bind however many rows, and a text the same every time.
        QJsonArray all;
        for (const QVariantList& row : m_rows) {
            QJsonArray one;
            for (const QVariant& v : row)
                one.append(Dialect::isNullValue(v) ? QJsonValue() : QJsonValue(v.toString()));
            all.append(width == 1 ? one.first() : QJsonValue(one));
        }
        QStringList cols;
        for (int k = 0; k < width; ++k)
            cols << (width == 1 ? QStringLiteral("value") : QStringLiteral("json_extract(value, '$[%1]')").arg(k));
        send(head + QStringLiteral("SELECT %1 FROM json_each(?)) ").arg(cols.join(QStringLiteral(", "))) + statement,
             QVariantList{QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact))} + params);
        return;
    }
    if (use == Use::Read) {
        // A read takes its rows in a few statements of many rows: the driver names each value, and the
        // engine looks each name up among those before it, so a statement's values are kept to a few hundred.
        const int chunk = std::max(1, kSqliteReadValues / std::max(1, width));
        for (int from = 0; from < m_rows.size(); from += chunk) {
            const int n = std::min(chunk, int(m_rows.size()) - from);
            QVariantList values;
            for (int i = from; i < from + n; ++i)
                values << m_rows[i];
            send(head + QStringLiteral("VALUES ") + QStringList(n, marks).join(QLatin1Char(',')) + QStringLiteral(") ") + statement,
                 values + params);
        }
        return;
    }
    // A write takes one row at a time, its statement kept prepared by the connection, as the plainest loop
    // over the rows.
    const QString sql = use == Use::Insert ? statement.arg(marks) : head + QStringLiteral("VALUES ") + marks + QStringLiteral(") ") + statement;
    for (const QVariantList& row : m_rows)
        send(sql, row + params);
}

int ValueRows::exec(Connection& c, const QString& statement, const QVariantList& params) const
{
    int changed = 0;
    if (!m_rows.isEmpty())
        run(c, statement, params, Use::Write, [&](const QString& sql, const QVariantList& values) { changed += c.exec(sql, values); });
    return changed;
}

int ValueRows::insertInto(Connection& c, const QString& table, const QString& tail) const
{
    int changed = 0;
    if (m_rows.isEmpty())
        return changed;
    const auto send = [&](const QString& sql, const QVariantList& values) { changed += c.exec(sql, values); };
    // SQLite takes the rows as plain VALUES; the WHERE keeps it from reading an ON CONFLICT tail as a join's.
    if (c.dialect().isPostgres())
        run(c, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM V WHERE 1 = 1 %3").arg(table, names(), tail), {}, Use::Write, send);
    else
        run(c, QStringLiteral("INSERT INTO %1 (%2) VALUES %3 %4").arg(table, names(), QStringLiteral("%1"), tail), {}, Use::Insert, send);
    return changed;
}

RowSet ValueRows::query(Connection& c, const QString& statement, const QVariantList& params) const
{
    RowSet out;
    if (m_rows.isEmpty())
        return out;
    run(c, statement, params, Use::Read, [&](const QString& sql, const QVariantList& values) {
        RowSet r = c.query(sql, values);
        if (out.columns.isEmpty())
            out.columns = r.columns;
        out.rows << r.rows;
    });
    return out;
}

} // namespace kx
