/*
 * Builds SQL text that differs between SQLite and PostgreSQL: quoted literals and names,
 * placeholder rewriting, LIKE patterns, date expressions and catalog queries. Static helpers work
 * the same for both engines, while const members branch on isPostgres(). The catalog methods run
 * their queries through the Connection passed in and read each RowSet row by column position.
 * withLiterals feeds withPlaceholders a callback built on literalOf, turning a '?' statement and
 * its values into one self-contained PostgreSQL statement.
 */
#include "data/dialect.h"

#include "data/connection.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kx {

QString Dialect::quote(const QString& text)
{
    QString s = text;
    // Embedded quotes are doubled, so O'Brien becomes 'O''Brien'.
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString Dialect::quoteName(const QString& name)
{
    QString n = name;
    // Double quotes inside an identifier are doubled the same way, so a"b becomes "a""b".
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString Dialect::findName(const QStringList& names, const QString& name)
{
    // Returns the list's own spelling of the first case-insensitive match, or a null QString when
    // nothing matches.
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

QString Dialect::literal(const QString& text) const
{
    // Only a PostgreSQL text containing a backslash needs the E'' form, because there the
    // backslash is an escape and must be doubled: a\b becomes E'a\\b'.
    if (!isPostgres() || !text.contains(QLatin1Char('\\')))
        return quote(text);
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("E'") + s + QLatin1Char('\'');
}

namespace {

// A value as a PostgreSQL literal; texts are written right whatever the server's string settings.
QString literalOf(const QVariant& v)
{
    static const Dialect pg(Engine::Postgres);
    if (v.isNull())
        return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool:
        // Booleans are written as 1 and 0.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        // Every integer type is widened to a 64-bit signed number.
        return QString::number(v.toLongLong());
    case QMetaType::Double: case QMetaType::Float:
        // Seventeen significant digits let a double read back exactly, so 0.1 is written as
        // 0.10000000000000001.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return Dialect::quote(v.toDate().toString(Qt::ISODate));
    case QMetaType::QDateTime:
        // Written with whole seconds, without fractions or a time zone.
        return Dialect::quote(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default:
        // Any other type goes through its toString() and the backslash-aware literal above.
        return pg.literal(v.toString());
    }
}

} // namespace

QString Dialect::withPlaceholders(const QString& positional, const std::function<QString(int)>& each)
{
    QString out;
    int k = 0;
    const int n = int(positional.size());
    for (int i = 0; i < n; ++i) {
        const QChar ch = positional[i];
        // A quoted run is copied unchanged, question marks included. An unclosed quote copies
        // everything to the end. A doubled quote simply starts a new run, so "a = ? AND b = 'x?'"
        // replaces only the first '?'.
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const int end = int(positional.indexOf(ch, i + 1));
            const int stop = end < 0 ? n - 1 : end;
            out += QStringView(positional).mid(i, stop - i + 1);
            i = stop;
        } else if (ch == QLatin1Char('?')) {
            // k numbers the placeholders outside quotes, counting from 0.
            out += each(k++);
        } else {
            out += ch;
        }
    }
    return out;
}

QString Dialect::withLiterals(const QString& positional, const QVariantList& values)
{
    // values.value(k) returns an invalid QVariant past the end, so a surplus placeholder is
    // written as NULL.
    return withPlaceholders(positional, [&values](int k) { return literalOf(values.value(k)); });
}

bool Dialect::isNullValue(const QVariant& v)
{
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QByteArray: return v.toByteArray().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    // An invalid date-time or time counts as null, as well as a null variant.
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    case QMetaType::QTime: return !v.toTime().isValid();
    default: return false;
    }
}

QHash<QString, int> Dialect::textLimits(Connection& c, const QString& table) const
{
    QHash<QString, int> out;
    if (isPostgres()) {
        // Only columns with a declared maximum length are listed, keyed by lowercased column name.
        const RowSet r = c.query(QStringLiteral("SELECT lower(column_name), character_maximum_length FROM "
                                                "information_schema.columns WHERE table_schema = current_schema() "
                                                "AND lower(table_name) = lower(?) AND character_maximum_length IS NOT NULL"),
                                 {table});
        for (const auto& row : r.rows)
            out.insert(row.value(0).toString(), row.value(1).toInt());
        return out;
    }
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression sized(QStringLiteral("char[^(]*\\(\\s*(\\d+)\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (!name.match(table).hasMatch())
        return out;
    const RowSet r = c.query(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    for (const auto& row : r.rows) {
        // Column 2 of table_info is the declared type: VARCHAR(40) or nchar( 10 ) gives 40 and 10,
        // keyed by column 1's name in lowercase.
        const auto m = sized.match(row.value(2).toString());
        if (m.hasMatch())
            out.insert(row.value(1).toString().toLower(), m.captured(1).toInt());
    }
    return out;
}

QHash<QString, QString> Dialect::columnTypes(Connection& c, const QString& table) const
{
    QHash<QString, QString> out;
    if (isPostgres()) {
        const RowSet r = c.query(QStringLiteral("SELECT lower(column_name), data_type, character_maximum_length FROM "
                                                "information_schema.columns WHERE table_schema = current_schema() "
                                                "AND lower(table_name) = lower(?)"),
                                 {table});
        for (const auto& row : r.rows) {
            QString type = row.value(1).toString().toLower();
            // Shortened so both engines spell the type alike; a length is then appended, giving
            // varchar(40).
            if (type == QLatin1String("character varying"))
                type = QStringLiteral("varchar");
            if (!row.value(2).isNull())
                type += QStringLiteral("(%1)").arg(row.value(2).toInt());
            out.insert(row.value(0).toString(), type);
        }
        return out;
    }
    const RowSet r = c.query(QStringLiteral("SELECT lower(name), lower(type) FROM pragma_table_info(?)"), {table});
    for (const auto& row : r.rows)
        out.insert(row.value(0).toString(), row.value(1).toString().simplified());
    return out;
}

QString Dialect::escapeLike(const QString& typed)
{
    QString s;
    s.reserve(typed.size() + 4);
    for (QChar ch : typed) {
        // Backslash serves as the LIKE escape character: 50%_off becomes 50\%\_off.
        if (ch == QLatin1Char('\\') || ch == QLatin1Char('%') || ch == QLatin1Char('_'))
            s += QLatin1Char('\\');
        s += ch;
    }
    return s;
}

QString Dialect::containsPattern(const QString& typed)
{
    // Matches the typed text anywhere, so a_b becomes %a\_b%.
    return QLatin1Char('%') + escapeLike(typed) + QLatin1Char('%');
}

QString Dialect::addDays(const QString& dateExpr, int days) const
{
    if (isPostgres())
        return QStringLiteral("(CAST(%1 AS DATE) + %2)").arg(dateExpr).arg(days);
    // Negative numbers already carry their minus sign, so 5 gives '+5 day' and -3 gives '-3 day'.
    return QStringLiteral("date(%1, '%2%3 day')").arg(dateExpr, days >= 0 ? QStringLiteral("+") : QString())
        .arg(days);
}

QString Dialect::currentDate() const
{
    // SQLite's 'localtime' gives the local calendar day instead of the UTC day.
    return isPostgres() ? QStringLiteral("CURRENT_DATE") : QStringLiteral("date('now','localtime')");
}

QStringList Dialect::tables(Connection& c) const
{
    // SQLite's own sqlite_ tables are skipped, and the escape makes the underscore literal.
    const RowSet r = isPostgres()
        ? c.query(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                 "current_schema() AND table_type = 'BASE TABLE' ORDER BY table_name"))
        : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                 "'sqlite\\_%' ESCAPE '\\' ORDER BY name"));
    QStringList out;
    for (const auto& row : r.rows)
        out << row.value(0).toString();
    return out;
}

QStringList Dialect::views(Connection& c) const
{
    const RowSet r = isPostgres()
        ? c.query(QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = "
                                 "current_schema() ORDER BY table_name"))
        : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"));
    QStringList out;
    for (const auto& row : r.rows)
        out << row.value(0).toString();
    return out;
}

bool Dialect::hasTable(Connection& c, const QString& name) const
{
    return c.hasTable(name);
}

QStringList Dialect::columns(Connection& c, const QString& table) const
{
    QStringList out;
    if (isPostgres()) {
        // Columns come back in declaration order: ordinal_position for PostgreSQL, table_info
        // order for SQLite.
        const RowSet r = c.query(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                                                "table_schema = current_schema() AND lower(table_name) = lower(?) "
                                                "ORDER BY ordinal_position"), {table});
        for (const auto& row : r.rows)
            out << row.value(0).toString();
    } else {
        const RowSet r = c.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
        for (const auto& row : r.rows)
            out << row.value(0).toString();
    }
    return out;
}

} // namespace kx
