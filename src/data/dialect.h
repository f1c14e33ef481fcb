#pragma once
#include "data/dberror.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace kx {

class Connection;

// What really differs between the two engines. Everything else is plain SQL that both accept.
class Dialect {
public:
    explicit Dialect(Engine e) : m_engine(e) {}
    Engine engine() const { return m_engine; }
    bool isPostgres() const { return m_engine == Engine::Postgres; }

    // A text value as an SQL literal: single quotes, embedded quotes doubled. The one way typed text
    // may enter an SQL text that cannot take a bound value.
    // Right on every connection this program opens (each runs with standard strings).
    static QString quote(const QString& text);
    // A table, column or database name as a quoted SQL name: double quotes, embedded ones doubled.
    static QString quoteName(const QString& name);
    // The name among names (as a catalogue lists them) that is the given one but for case; empty when none.
    static QString findName(const QStringList& names, const QString& name);
    // The same for this engine, right whatever the server's string settings: on PostgreSQL a text with a
    // backslash is written as an escape string (E'...') with the backslash doubled.
    QString literal(const QString& text) const;
    // A positional ("?") statement with each value written in as a PostgreSQL literal, for the one
    // statement that cannot take bound values (DECLARE CURSOR). Quoted parts of the text are kept.
    static QString withLiterals(const QString& positional, const QVariantList& values);
    // The same walk over a positional statement: each "?" outside quotes replaced by what `each` gives for
    // its place (0, 1, ...).
    static QString withPlaceholders(const QString& positional, const std::function<QString(int)>& each);
    // A value the drivers bind as NULL: a null value, and a null text, date or time as well.
    static bool isNullValue(const QVariant& v);
    // A LIKE pattern for "contains typed text", with %, _ and the escape character escaped;
    // use as: column <likeOp> <quoted pattern> ESCAPE '\'
    static QString containsPattern(const QString& typed);
    static QString escapeLike(const QString& typed);
    // Case-insensitive LIKE: ILIKE on PostgreSQL, LIKE on SQLite (already case-insensitive for ASCII).
    QString likeOp() const { return isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE"); }
    // Row lock for read-modify-write; SQLite locks the whole database on write instead.
    QString forUpdate() const { return isPostgres() ? QStringLiteral(" FOR UPDATE") : QString(); }
    // Date arithmetic on a 'YYYY-MM-DD' value.
    QString addDays(const QString& dateExpr, int days) const;
    // Today's date as an SQL expression of the engine's date type.
    QString currentDate() const;
    // Column type used for dates.
    QString dateType() const { return isPostgres() ? QStringLiteral("DATE") : QStringLiteral("TEXT"); }

    // Names of the user tables and views of the connected database, as stored.
    QStringList tables(Connection& c) const;
    QStringList views(Connection& c) const;
    bool hasTable(Connection& c, const QString& name) const;
    // Columns of a table, as stored.
    QStringList columns(Connection& c, const QString& table) const;
    // The declared length of each text column of a table that has one, by lower-case column name.
    QHash<QString, int> textLimits(Connection& c, const QString& table) const;
    // The declared type of each column of a table, by lower-case column name, in lower case and in the
    // schema's own spelling on both engines ("double precision", "varchar(20)", "smallint", "date").
    QHash<QString, QString> columnTypes(Connection& c, const QString& table) const;

private:
    Engine m_engine;
};

} // namespace kx
