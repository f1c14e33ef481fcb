#include "data/valuerows.h"

#include "data/connection.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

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

// NULL as a bound value is NULL: a null text or date as well as a null value.
bool isNullValue(const QVariant& v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    default: return false;
    }
}

// One element of a PostgreSQL array literal. A number is written as the shortest text that reads back
// as the same double, which the server reads exactly.
void appendElement(QString& out, const QVariant& v, ValueRows::Type t)
{
    if (isNullValue(v)) {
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

void ValueRows::bind(QSqlQuery& q, int from, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        // SQLite keeps dates as 'YYYY-MM-DD' text.
        q.bindValue(from + i, v.typeId() == QMetaType::QDate ? QVariant(v.toDate().toString(Qt::ISODate)) : v);
    }
}

void ValueRows::run(Connection& c, const QString& statement, const QVariantList& params, Use use,
                    const std::function<void(QSqlQuery&)>& each) const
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
        values << params;
        QSqlQuery q = c.openQuery(head + QStringLiteral("SELECT * FROM unnest(%1)) ").arg(arrays.join(QStringLiteral(", "))) + statement,
                                  values);
        each(q);
        return;
    }

    const QString marks = QLatin1Char('(') + QStringList(width, QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    if (use == Use::Read) {
        // A read takes its rows in a few statements of many rows: the driver names each value, and the
        // engine looks each name up among those before it, so a statement's values are kept to a few hundred.
        const int chunk = std::max(1, kSqliteReadValues / std::max(1, width));
        for (int from = 0; from < m_rows.size(); from += chunk) {
            const int n = std::min(chunk, int(m_rows.size()) - from);
            QSqlQuery q = c.prepare(head + QStringLiteral("VALUES ") + QStringList(n, marks).join(QLatin1Char(',')) + QStringLiteral(") ")
                                    + statement);
            for (int i = 0; i < n; ++i)
                bind(q, i * width, m_rows[from + i]);
            bind(q, n * width, params);
            c.execPrepared(q);
            each(q);
        }
        return;
    }
    // A write takes one row at a time, the statement prepared once, as the plainest loop over the rows.
    QSqlQuery q = c.prepare(use == Use::Insert ? statement.arg(marks) : head + QStringLiteral("VALUES ") + marks + QStringLiteral(") ") + statement);
    for (const QVariantList& row : m_rows) {
        bind(q, 0, row);
        bind(q, width, params);
        c.execPrepared(q);
        each(q);
    }
}

int ValueRows::exec(Connection& c, const QString& statement, const QVariantList& params) const
{
    int changed = 0;
    if (!m_rows.isEmpty())
        run(c, statement, params, Use::Write, [&](QSqlQuery& q) { changed += q.numRowsAffected(); });
    return changed;
}

int ValueRows::insertInto(Connection& c, const QString& table, const QString& tail) const
{
    int changed = 0;
    if (m_rows.isEmpty())
        return changed;
    const auto count = [&](QSqlQuery& q) { changed += q.numRowsAffected(); };
    // SQLite takes the rows as plain VALUES; the WHERE keeps it from reading an ON CONFLICT tail as a join's.
    if (c.dialect().isPostgres())
        run(c, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM V WHERE 1 = 1 %3").arg(table, names(), tail), {}, Use::Write, count);
    else
        run(c, QStringLiteral("INSERT INTO %1 (%2) VALUES %3 %4").arg(table, names(), QStringLiteral("%1"), tail), {}, Use::Insert, count);
    return changed;
}

RowSet ValueRows::query(Connection& c, const QString& statement, const QVariantList& params) const
{
    RowSet out;
    if (m_rows.isEmpty())
        return out;
    run(c, statement, params, Use::Read, [&](QSqlQuery& q) {
        const QSqlRecord rec = q.record();
        if (out.columns.isEmpty())
            for (int i = 0; i < rec.count(); ++i)
                out.columns << rec.fieldName(i);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < rec.count(); ++i)
                row << q.value(i);
            out.rows.append(std::move(row));
        }
    });
    return out;
}

} // namespace kx
