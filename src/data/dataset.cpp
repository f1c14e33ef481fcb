/*
 * Holds the rows of a SQL query in memory, with typed access, editing and write-back. Field
 * objects describe data columns of the result plus calculated and lookup fields. DataSet keeps
 * every row in m_rows, the filtered view in m_view and the cursor as m_cur. Reading runs execute,
 * buildFields, readRows and nextPendingRow: the first packet comes from its own LIMIT query, and
 * later packets, pulled by fetchMore, come from a rest query on SQLite or a server cursor on
 * PostgreSQL. Edits pass through Browse, Edit and Insert states and reach the table at post or at
 * applyUpdates through prepareWrite, writeInsert, writeUpdate, writeDelete and runWrite. Signals
 * to views are held while controls are disabled.
 */
#include "data/dataset.h"

#include "support/figures.h"
#include "support/numberformat.h"

#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>
#include <limits>
#include <memory>

namespace kx {

namespace {

// Bool counts as a number, so sameValue treats true and 1 as equal.
bool isNumericType(int t)
{
    switch (t) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Only the first ten characters are read, and only when dashes stand at indexes 4 and 7. Text of
// the form "yyyy-MM-dd HH:mm:ss" thus yields its date, and anything else gives an invalid date.
QDate dateFromText(const QString& s)
{
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-'))
        return QDate::fromString(s.left(10), Qt::ISODate);
    return {};
}

// Puts 'T' at index 10, where "yyyy-MM-dd HH:mm:ss" has its space, so Qt's ISO parser accepts
// stored text. When that fails, or the text has 10 characters or fewer, the date alone is taken at
// midnight.
QDateTime dateTimeFromText(const QString& s)
{
    if (s.size() > 10) {
        QString t = s;
        t[10] = QLatin1Char('T');
        const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
        if (dt.isValid())
            return dt;
    }
    const QDate d = dateFromText(s);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

// Values compared the way an operator sees them: numbers by value, dates by date, the rest as text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // A null equals only another null, never 0 or empty text.
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an && bn;
    const int ta = a.typeId(), tb = b.typeId();
    if (isNumericType(ta) && isNumericType(tb)) {
        // A floating-point value on either side makes both compare as doubles, so integer 3 equals
        // 3.0; otherwise both compare as 64-bit integers.
        if ((ta == QMetaType::Double || ta == QMetaType::Float) || (tb == QMetaType::Double || tb == QMetaType::Float))
            return a.toDouble() == b.toDouble();
        return a.toLongLong() == b.toLongLong();
    }
    // A date against text compares the date parsed from the text. When neither side parses, the
    // check falls through to the later cases.
    if (ta == QMetaType::QDate || tb == QMetaType::QDate) {
        const QDate da = ta == QMetaType::QDate ? a.toDate() : dateFromText(a.toString());
        const QDate db = tb == QMetaType::QDate ? b.toDate() : dateFromText(b.toString());
        if (da.isValid() || db.isValid())
            return da == db;
    }
    if (ta == QMetaType::QDateTime || tb == QMetaType::QDateTime) {
        const QDateTime da = ta == QMetaType::QDateTime ? a.toDateTime() : dateTimeFromText(a.toString());
        const QDateTime db = tb == QMetaType::QDateTime ? b.toDateTime() : dateTimeFromText(b.toString());
        return da == db;
    }
    if (ta == QMetaType::QByteArray && tb == QMetaType::QByteArray)
        return a.toByteArray() == b.toByteArray();
    // Remaining mixes compare as text, so integer 5 equals the string "5".
    return a.toString() == b.toString();
}

// Makes one value's part of a hash key for lookup's index. Null gets a one-character control
// string so that it does not meet empty text. A whole double below 1e15 prints as an integer, so
// 3.0 and 3 both give "3" and meet in the index; other doubles keep 17 significant digits.
QString keyText(const QVariant& v)
{
    if (v.isNull())
        return QStringLiteral("\x01");
    switch (v.typeId()) {
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(Qt::ISODate);
    default:
        return v.toString();
    }
}

// Any type not listed maps to Unknown, which buildFields lets a later result's type replace, even
// for a defined field.
FieldType typeFromMeta(int t)
{
    switch (t) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return FieldType::Integer;
    case QMetaType::Double: case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Bool;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    case QMetaType::QString:
        return FieldType::String;
    default:
        return FieldType::Unknown;
    }
}

// Named parameters (":NAME") become positional markers; quotes, comments and "::" casts are left alone.
QString toPositional(const QString& sql, QStringList* names)
{
    // A name is recorded upper-cased for every occurrence, because positional binding needs one
    // value per marker; paramNames removes the repeats. "WHERE id = :Id AND d > :d::date" becomes
    // "WHERE id = ? AND d > ?::date" with names ID and D. An unterminated quote or comment is
    // copied through to the end.
    QString out;
    out.reserve(sql.size());
    const int n = int(sql.size());
    for (int i = 0; i < n; ++i) {
        const QChar ch = sql[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const int end = int(sql.indexOf(ch, i + 1));
            const int stop = end < 0 ? n - 1 : end;
            out += QStringView(sql).mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (ch == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            const int end = int(sql.indexOf(QLatin1Char('\n'), i));
            const int stop = end < 0 ? n - 1 : end;
            out += QStringView(sql).mid(i, stop - i + 1);
            i = stop;
            continue;
        }
        if (ch == QLatin1Char(':')) {
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                out += QStringLiteral("::");
                ++i;
                continue;
            }
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            // A colon needs at least one name character after it, and not a digit, so ":1" or a
            // lone colon stays as written.
            if (j > i + 1 && !sql[i + 1].isDigit()) {
                if (names)
                    names->append(sql.mid(i + 1, j - i - 1).toUpper());
                out += QLatin1Char('?');
                i = j - 1;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

// The statement without a final ORDER BY of its own (one not followed by LIMIT, OFFSET, FETCH or FOR):
// an aggregate over it sums the same rows, and the engine need not keep them in order to do so
// (SQLite reads an ordered subquery row by row through a co-routine instead of flattening it).
QString withoutFinalOrder(const QString& sql)
{
    // The scan remembers the last ORDER BY at bracket depth 0. A later LIMIT, OFFSET, FETCH or FOR
    // makes the order matter, and a later UNION, EXCEPT or INTERSECT forgets it. "SELECT a FROM t
    // ORDER BY a" becomes "SELECT a FROM t". "... ORDER BY a LIMIT 10" comes back unchanged, as
    // does text with a comment, an unterminated quote or unbalanced brackets.
    const int n = int(sql.size());
    int depth = 0, orderAt = -1;
    bool tail = false; // LIMIT, OFFSET, FETCH or FOR after the ORDER BY
    // True only when the word stands whole at i, in any case: "ORDERS" or "x_ORDER" do not match
    // "ORDER".
    const auto wordAt = [&](int i, QLatin1StringView w) {
        const int end = i + int(w.size());
        return end <= n && QStringView(sql).mid(i, w.size()).compare(w, Qt::CaseInsensitive) == 0
               && (i == 0 || !(sql[i - 1].isLetterOrNumber() || sql[i - 1] == QLatin1Char('_')))
               && (end == n || !(sql[end].isLetterOrNumber() || sql[end] == QLatin1Char('_')));
    };
    for (int i = 0; i < n; ++i) {
        const QChar ch = sql[i];
        if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            const int end = int(sql.indexOf(ch, i + 1));
            if (end < 0)
                return sql;
            i = end;
        } else if (ch == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            return sql; // a comment: the text is left as it is
        } else if (ch == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            return sql;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && ch.isLetter()) {
            if (wordAt(i, QLatin1StringView("ORDER"))) {
                int j = i + 5;
                while (j < n && sql[j].isSpace())
                    ++j;
                if (wordAt(j, QLatin1StringView("BY"))) {
                    orderAt = i;
                    tail = false;
                }
            } else if (orderAt >= 0
                       && (wordAt(i, QLatin1StringView("LIMIT")) || wordAt(i, QLatin1StringView("OFFSET"))
                           || wordAt(i, QLatin1StringView("FETCH")) || wordAt(i, QLatin1StringView("FOR")))) {
                tail = true;
            } else if (orderAt >= 0 && (wordAt(i, QLatin1StringView("UNION")) || wordAt(i, QLatin1StringView("EXCEPT"))
                                        || wordAt(i, QLatin1StringView("INTERSECT")))) {
                orderAt = -1;
            }
            // Skips the rest of the word so that its inner letters are not tested as words of
            // their own.
            while (i + 1 < n && (sql[i + 1].isLetterOrNumber() || sql[i + 1] == QLatin1Char('_')))
                ++i;
        }
    }
    if (depth != 0 || orderAt < 0 || tail)
        return sql;
    return sql.left(orderAt).trimmed();
}

// On SQLite, dates and date-times are sent as the text forms that dateFromText and
// dateTimeFromText read back; PostgreSQL receives them as they are.
QVariant bindable(const QVariant& v, Engine e)
{
    if (e == Engine::Sqlite) {
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(Qt::ISODate);
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // Flags are small integers on both engines.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return v;
}

// A value as the text of a quoted literal (PostgreSQL): the server gives such a literal the type its
// place asks for, as it does a bound value, so that a figure compared with a text column stays text.
QVariant literalText(const QVariant& v)
{
    if (v.isNull())
        return v;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double: case QMetaType::Float:
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return v.toString();
    }
}

// One counter gives every PostgreSQL cursor of every dataset its own name; it is atomic, so
// datasets on different threads never draw the same number.
QAtomicInt g_cursorSeq;

KxError notActive()
{
    return KxError(QStringLiteral("数据集没有打开"));
}

} // namespace

namespace {
// Prepared statements of one write pass, by text, so ten thousand rows are prepared once.
struct StatementCache {
    // The connection this cache prepares on; runWrite uses the cache only for this very
    // connection.
    Connection& c;
    QHash<QString, QSqlQuery> map;
    QSqlQuery& get(const QString& sql)
    {
        auto it = map.find(sql);
        if (it == map.end())
            it = map.insert(sql, c.prepare(sql));
        return *it;
    }
};
// Kept per thread, so a write pass on one thread never picks up statements cached by another
// thread's pass.
thread_local StatementCache* t_cache = nullptr;

// Makes one write pass use one statement cache; declared before the pass's Transaction so a failed statement
// is released only after the rollback (PostgreSQL refuses to free it inside an aborted transaction).
struct CacheScope {
    StatementCache cache;
    StatementCache* saved;
    // The thread's previous cache is saved and restored on leaving, so a pass nested in another
    // leaves the outer cache in place afterwards.
    explicit CacheScope(Connection& c) : cache{c, {}}, saved(t_cache) { t_cache = &cache; }
    ~CacheScope() { t_cache = saved; }
};

// Without a cache for this connection, the statement is prepared for this call alone. The
// affected-row count returned lets writeUpdate and writeDelete notice a row that is gone.
int runWrite(Connection& c, const QString& sql, const QVariantList& params)
{
    QSqlQuery local;
    QSqlQuery* q;
    if (t_cache && &t_cache->c == &c) {
        q = &t_cache->get(sql);
    } else {
        local = c.prepare(sql);
        q = &local;
    }
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, bindable(params[i], c.engine()));
    c.execPrepared(*q);
    return q->numRowsAffected();
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Field

Field::Field(DataSet* ds, const QString& name, FieldType type, FieldKind kind)
    : m_ds(ds), m_name(name), m_type(type), m_kind(kind)
{
}

void Field::setVisible(bool v)
{
    // layoutChanged is sent only on a real change.
    if (m_visible == v)
        return;
    m_visible = v;
    Q_EMIT m_ds->layoutChanged();
}

QVariant Field::value() const
{
    return m_ds->rawValue(m_ds->activeRow(), this);
}

void Field::setValue(const QVariant& v)
{
    m_ds->setFieldValue(this, v);
}

// Checked in this order: with no row, or for a calculated or lookup field, the current value; null
// for a row inserted since reading; the edit snapshot while the current row is edited for the
// first time; the row as read once it holds an original; otherwise the current value.
QVariant Field::oldValue() const
{
    const DataSet::Row* r = m_ds->activeRow();
    if (!r || m_kind != FieldKind::Data)
        return value();
    if (r->status == DataSet::Row::Inserted)
        return {};
    if (r == m_ds->currentRowPtr() && m_ds->m_state == DataSet::State::Edit && r->original.isEmpty())
        return m_ds->m_editBackup.value(m_column);
    if (!r->original.isEmpty())
        return r->original.value(m_column);
    return value();
}

bool Field::isNull() const
{
    return value().isNull();
}

QString Field::asString() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::Double:
        // 15 significant digits hide binary noise: 0.1 + 0.2 shows as "0.3", not
        // "0.30000000000000004".
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0.0;
    // Text that is no number reads as 0.
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return v.toDouble();
}

qlonglong Field::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    // Doubles are rounded to the nearest integer. Text that is no integer, such as "12.7", is read
    // as a double and rounded to 13.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return qRound64(v.toDouble());
    if (v.typeId() == QMetaType::QString) {
        bool ok = false;
        const qlonglong i = v.toString().trimmed().toLongLong(&ok);
        return ok ? i : qRound64(v.toString().trimmed().toDouble());
    }
    return v.toLongLong();
}

bool Field::asBool() const
{
    const QVariant v = value();
    if (v.isNull())
        return false;
    // After trimming, text counts as true only for "1", "true", "t", "y" or "yes" in any case; any
    // other text is false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t")
            || s == QLatin1String("y") || s == QLatin1String("yes");
    }
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0.0;
    return v.toLongLong() != 0;
}

QDate Field::asDate() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return dateFromText(v.toString());
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    return dateTimeFromText(v.toString());
}

QString Field::displayText() const
{
    return formatValue(value());
}

QString Field::formatValue(const QVariant& v) const
{
    if (v.isNull())
        return {};
    const int t = v.typeId();
    const bool number = t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int
        || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
    // A flag's format names its two values: "是;否" shows 1 as 是 and 0 as 否.
    if (m_format.contains(QLatin1Char(';')) && !m_format.contains(QLatin1Char('0')) && !m_format.contains(QLatin1Char('#'))) {
        const QStringList names = m_format.split(QLatin1Char(';'));
        const bool on = number ? v.toDouble() != 0 : (v.toString().trimmed() == QLatin1String("1"));
        return on ? names.value(0) : names.value(1);
    }
    if (number && !m_format.isEmpty()) {
        // The decimals are the run of '0' and '#' right after the first dot: "#,##0.00" gives 2,
        // and "0" gives 0.
        const int dot = int(m_format.indexOf(QLatin1Char('.')));
        int decimals = 0;
        if (dot >= 0)
            while (dot + 1 + decimals < m_format.size()
                   && (m_format[dot + 1 + decimals] == QLatin1Char('0') || m_format[dot + 1 + decimals] == QLatin1Char('#')))
                ++decimals;
        double d = v.toDouble();
        // Half away from zero on the value as read, as money is rounded everywhere else.
        const double scale = std::pow(10.0, decimals);
        // The factor 1 + 4 epsilon lifts a value stored just under a half. 1.005 is held as
        // 1.00499999..., so times 100 it is 100.49999999999999. The nudge makes that
        // 100.50000000000008, which rounds to 101 and shows as 1.01.
        d = std::round(d * scale * (1 + 4 * std::numeric_limits<double>::epsilon())) / scale;
        if (d == 0) {
            // A zero section says how zero shows: "##,###.00;-##,###.00;#;#" shows it as nothing.
            if (hasZeroSection(m_format))
                return formatNumber(0.0, m_format);
            d = 0; // no "-0.00"
        }
        QString s = QString::number(d, 'f', decimals);
        // The C locale with default options groups thousands with commas and uses a dot, whatever
        // the system locale: 1234567.891 under "#,##0.00" shows as "1,234,567.89".
        if (m_format.contains(QLatin1Char(','))) {
            QLocale c = QLocale::c();
            c.setNumberOptions(QLocale::DefaultNumberOptions);
            s = c.toString(d, 'f', decimals);
        }
        return s;
    }
    if (number) {
        if (t == QMetaType::Double || t == QMetaType::Float)
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }
    const bool dateType = t == QMetaType::QDate || m_type == FieldType::Date;
    const bool dateTimeType = t == QMetaType::QDateTime || m_type == FieldType::DateTime;
    if (dateType && !dateTimeType && m_format.isEmpty()) {
        // A date alone shows as it stands, without a local time made of it: each such time asks the
        // system for its time zone, once for every date a list shows.
        const QDate d = t == QMetaType::QDate ? v.toDate() : v.toString().size() <= 10 ? dateFromText(v.toString()) : QDate();
        if (d.isValid())
            return d.toString(Qt::ISODate);
    }
    if (dateType || dateTimeType) {
        QDateTime dt;
        if (t == QMetaType::QDate)
            dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (t == QMetaType::QDateTime)
            dt = v.toDateTime();
        else
            dt = dateTimeFromText(v.toString());
        // Text that parses as neither a date nor a date-time is shown as stored.
        if (!dt.isValid())
            return v.toString();
        if (m_format.isEmpty())
            return dateType && !dateTimeType ? dt.date().toString(Qt::ISODate)
                                             : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Designers write "yyyy-mm-dd hh:nn:ss": m is the month, n the minute.
        QString f = m_format.toLower();
        // The order matters: if 'n' became 'm' first, the next step would turn minutes into
        // months. "yyyy-mm-dd hh:nn" becomes "yyyy-MM-dd hh:mm".
        f.replace(QLatin1Char('m'), QLatin1Char('M'));
        f.replace(QLatin1Char('n'), QLatin1Char('m'));
        return dt.toString(f);
    }
    return v.toString();
}

// ---------------------------------------------------------------------------------------------------------
// DataSet: set-up

DataSet::DataSet(Connection* connection, QObject* parent) : QObject(parent), m_conn(connection) {}

// The pending statement is released before the cursor is closed.
DataSet::~DataSet()
{
    dropPending();
    closeCursor();
}

// Only SQLite keeps statements; PostgreSQL prepares a fresh one on each call. A kept entry is
// reused only under four conditions: the text matches, it was compiled for the same connection
// name and session, nothing else holds it (use_count 1, so it is not the m_pending still being
// read), and the connection is open. A reused entry moves to the back, so the front is the least
// recently used. A stale entry of the same text is dropped and replaced.
std::shared_ptr<QSqlQuery> DataSet::keptStatement(const QString& sql)
{
    if (m_conn->engine() != Engine::Sqlite)
        return std::make_shared<QSqlQuery>(m_conn->prepare(sql));
    const QString connection = m_conn->db().connectionName() + QLatin1Char('/') + QString::number(m_conn->session());
    for (auto it = m_keptStatements.begin(); it != m_keptStatements.end(); ++it) {
        if (it->sql != sql)
            continue;
        // Still being read (the rows after a packet), or compiled in an earlier connection: not reused.
        if (it->connection == connection && it->query.use_count() == 1 && m_conn->isOpen()) {
            KeptStatement kept = std::move(*it);
            m_keptStatements.erase(it);
            m_keptStatements.push_back(std::move(kept));
            return m_keptStatements.back().query;
        }
        m_keptStatements.erase(it);
        break;
    }
    auto q = std::make_shared<QSqlQuery>(m_conn->prepare(sql));
    // A dataset runs a few texts over and over (its query, its first packet, its sums); others pass.
    constexpr size_t kKept = 4;
    // With four kept, the least recently used is dropped to make room.
    if (m_keptStatements.size() >= kKept)
        m_keptStatements.erase(m_keptStatements.begin());
    m_keptStatements.push_back({sql, connection, q});
    return q;
}

// Parameters with no value set bind as null. On PostgreSQL the values are written into the text as
// literals and sent in one exchange. On SQLite a kept statement is bound by position, in the order
// names lists them.
std::shared_ptr<QSqlQuery> DataSet::runWithParams(const QString& sql, const QStringList& names)
{
    if (m_conn->engine() == Engine::Postgres) {
        // One exchange with the server, the values written in as quoted literals as for a first packet.
        QVariantList quoted;
        for (const QString& n : names)
            quoted << literalText(bindable(m_params.value(n), m_conn->engine()));
        return std::make_shared<QSqlQuery>(m_conn->openText(Dialect::withLiterals(sql, quoted)));
    }
    std::shared_ptr<QSqlQuery> q = keptStatement(sql);
    for (int i = 0; i < names.size(); ++i)
        q->bindValue(i, bindable(m_params.value(names[i]), m_conn->engine()));
    m_conn->execPrepared(*q);
    return q;
}

// finish is called only for a statement the keep list also holds, resetting it so keptStatement
// can hand it out again. Any other pending statement is just let go.
void DataSet::dropPending()
{
    if (!m_pending)
        return;
    for (const KeptStatement& k : m_keptStatements)
        if (k.query == m_pending) {
            m_pending->finish();
            break;
        }
    m_pending.reset();
}

// Table columns and text limits were read through the old connection, so they are forgotten and
// read again on the next write.
void DataSet::setConnection(Connection* c)
{
    if (isActive())
        close();
    dropPending();
    m_keptStatements.clear();
    m_conn = c;
    m_tableColumns.clear();
    m_textLimitsRead = false;
}

void DataSet::setSql(const QString& sql)
{
    if (isActive())
        close();
    m_sql = sql;
}

QStringList DataSet::paramNames() const
{
    QStringList names;
    toPositional(m_sql, &names);
    names.removeDuplicates();
    return names;
}

// Stored upper-cased without a leading colon, the form toPositional records, so ":id", "ID" and
// "id" all set the same parameter.
void DataSet::setParam(const QString& name, const QVariant& value)
{
    QString n = name.toUpper();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    m_params.insert(n, value);
}

QVariant DataSet::param(const QString& name) const
{
    QString n = name.toUpper();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return m_params.value(n);
}

void DataSet::setKeyFields(const QString& fields)
{
    // Fields come as a semicolon-separated list; empty pieces are skipped and names trimmed.
    m_keyFields.clear();
    for (const QString& f : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        m_keyFields << f.trimmed();
}

// ---------------------------------------------------------------------------------------------------------
// Fields

Field* DataSet::addField(const QString& name, FieldType type)
{
    if (isActive())
        throw KxError(QStringLiteral("数据集打开时不能增加字段“%1”").arg(name));
    // findField has just cached this spelling as a miss, which is why both name caches must be
    // cleared below.
    if (findField(name))
        throw KxError(QStringLiteral("字段“%1”重复").arg(name));
    auto f = std::unique_ptr<Field>(new Field(this, name, type, FieldKind::Data));
    f->m_defined = true;
    Field* p = f.get();
    // Data fields stay ahead of calculated and lookup ones.
    auto pos = std::find_if(m_fields.begin(), m_fields.end(), [](const auto& x) { return x->m_kind != FieldKind::Data; });
    m_fields.insert(pos, std::move(f));
    m_fieldIndex.clear();
    m_fieldSpellings.clear();
    // Every m_index is renumbered, because the insertion shifts the fields after it.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->m_index = int(i);
    return p;
}

// Calculated fields go at the end. They are writable so that the calc handler can set them, and
// they are never written to the table.
Field* DataSet::addCalcField(const QString& name, FieldType type)
{
    if (isActive())
        throw KxError(QStringLiteral("数据集打开时不能增加字段“%1”").arg(name));
    if (findField(name))
        throw KxError(QStringLiteral("字段“%1”重复").arg(name));
    auto f = std::unique_ptr<Field>(new Field(this, name, type, FieldKind::Calculated));
    f->m_defined = true;
    f->m_readOnly = false;
    f->m_inUpdate = false;
    f->m_index = int(m_fields.size());
    m_fields.push_back(std::move(f));
    m_fieldIndex.clear();
    m_fieldSpellings.clear();
    return m_fields.back().get();
}

// Lookup fields are read-only and never written. Their value is fetched from lookupDataSet on
// every read, by matching this row's keyFields against lookupKeyFields.
Field* DataSet::addLookupField(const QString& name, FieldType type, const QString& keyFields, DataSet* lookupDataSet,
                               const QString& lookupKeyFields, const QString& lookupResultField)
{
    if (isActive())
        throw KxError(QStringLiteral("数据集打开时不能增加字段“%1”").arg(name));
    if (findField(name))
        throw KxError(QStringLiteral("字段“%1”重复").arg(name));
    auto f = std::unique_ptr<Field>(new Field(this, name, type, FieldKind::Lookup));
    f->m_defined = true;
    f->m_readOnly = true;
    f->m_inUpdate = false;
    f->m_lookupDs = lookupDataSet;
    f->m_keyFields = keyFields;
    f->m_lookupKeys = lookupKeyFields;
    f->m_lookupResult = lookupResultField;
    f->m_index = int(m_fields.size());
    m_fields.push_back(std::move(f));
    m_fieldIndex.clear();
    m_fieldSpellings.clear();
    if (lookupDataSet) {
        // Lookup values follow the other dataset's rows.
        auto redraw = [this] {
            if (isActive())
                notifyReset();
        };
        connect(lookupDataSet, &DataSet::rowsReset, this, redraw);
        connect(lookupDataSet, &DataSet::afterPost, this, redraw);
    }
    return m_fields.back().get();
}

Field* DataSet::findField(const QString& name) const
{
    // Names are looked up case-insensitively, the first field of a name winning, through an index built
    // on first use after the fields change: a bill line is read field by name many times per row.
    if (m_fieldIndex.isEmpty() && !m_fields.empty()) {
        m_fieldIndex.reserve(qsizetype(m_fields.size()));
        for (const auto& f : m_fields) {
            const QString key = f->m_name.toCaseFolded();
            if (!m_fieldIndex.contains(key))
                m_fieldIndex.insert(key, f.get());
        }
    }
    // Each spelling asked for is remembered as asked, so the next lookup of it is one hash probe.
    const auto asked = m_fieldSpellings.constFind(name);
    if (asked != m_fieldSpellings.cend())
        return *asked;
    Field* f = m_fieldIndex.value(name.trimmed().toCaseFolded(), nullptr);
    // Misses are cached too, as null, and the cap bounds the cache when many different spellings
    // are asked. Any change to the field list must clear both hashes, as addField, moveField and
    // buildFields do.
    if (m_fieldSpellings.size() < 4096)
        m_fieldSpellings.insert(name, f);
    return f;
}

Field& DataSet::fieldByName(const QString& name) const
{
    Field* f = findField(name);
    if (!f)
        throw KxError(QStringLiteral("字段“%1”不存在").arg(name));
    return *f;
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (const auto& f : m_fields)
        out << f->m_name;
    return out;
}

QList<Field*> DataSet::visibleFields() const
{
    QList<Field*> out;
    for (const auto& f : m_fields)
        if (f->m_visible)
            out << f.get();
    return out;
}

void DataSet::moveField(Field* f, int newIndex)
{
    const auto it = std::find_if(m_fields.begin(), m_fields.end(), [f](const auto& x) { return x.get() == f; });
    if (it == m_fields.end())
        return;
    std::unique_ptr<Field> owned = std::move(*it);
    m_fields.erase(it);
    // An index out of range goes to the nearest end: with five other fields, 99 puts the field
    // last.
    newIndex = std::clamp(newIndex, 0, int(m_fields.size()));
    m_fields.insert(m_fields.begin() + newIndex, std::move(owned));
    m_fieldIndex.clear();
    m_fieldSpellings.clear();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_fields[i]->m_index = int(i);
    Q_EMIT layoutChanged();
}

QList<Field*> DataSet::fieldList(const QString& names) const
{
    QList<Field*> out;
    // Each name is trimmed, and an unknown name throws from fieldByName.
    for (const QString& n : names.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        out << &fieldByName(n.trimmed());
    return out;
}

// Matches the result's columns with the fields: a field of the same name keeps its object and display
// properties; new columns get new fields; data fields the result no longer has are dropped.
void DataSet::buildFields(const QSqlRecord& rec)
{
    const int n = rec.count();
    std::vector<std::unique_ptr<Field>> dataFields;
    dataFields.resize(size_t(n));
    std::vector<std::unique_ptr<Field>> others;
    std::vector<const Field*> before;
    before.reserve(m_fields.size());
    for (const auto& f : m_fields)
        before.push_back(f.get());
    // The same text read again gives the same fields: their names' index is kept for them.
    QHash<QString, Field*> index = std::exchange(m_fieldIndex, {});
    QHash<QString, Field*> spellings = std::exchange(m_fieldSpellings, {});
    std::vector<std::unique_ptr<Field>> old = std::move(m_fields);
    m_fields.clear();
    QStringList oldOrder;
    for (const auto& f : old)
        oldOrder << f->m_name.toUpper();
    bool matched = false;
    for (int i = 0; i < n; ++i) {
        const QString name = rec.fieldName(i);
        const FieldType t = typeFromMeta(rec.field(i).metaType().id());
        for (auto& f : old) {
            // Matching is by name in any case, and only data fields can take a column; the first
            // old field of that name wins.
            if (f && f->m_kind == FieldKind::Data && f->m_name.compare(name, Qt::CaseInsensitive) == 0) {
                dataFields[size_t(i)] = std::move(f);
                matched = true;
                break;
            }
        }
        // A field the program defined keeps its declared type unless that type is Unknown; fields
        // made from the result follow each reading's type.
        if (!dataFields[size_t(i)])
            dataFields[size_t(i)] = std::unique_ptr<Field>(new Field(this, name, t, FieldKind::Data));
        else if (!dataFields[size_t(i)]->m_defined || dataFields[size_t(i)]->m_type == FieldType::Unknown)
            dataFields[size_t(i)]->m_type = t;
        dataFields[size_t(i)]->m_column = i;
    }
    for (auto& f : old) {
        if (f && f->m_kind != FieldKind::Data) {
            others.push_back(std::move(f));
        } else if (f) {
            // A column the result no longer has: kept alive (views may still hold it) but reads nothing.
            f->m_column = -1;
            m_retired.push_back(std::move(f));
        }
    }
    std::vector<std::unique_ptr<Field>> all;
    for (auto& f : dataFields)
        all.push_back(std::move(f));
    for (auto& f : others)
        all.push_back(std::move(f));
    // Keep the order the program arranged when the same fields come back; new ones follow in result order.
    if (matched) {
        // Old order B, A, CALC with result columns A, B, C gives all = A, B, C, CALC. The ranks
        // are A 1, B 0, C 3 + 2 = 5 and CALC 2, so the fields end as B, A, CALC, C.
        QHash<const Field*, qsizetype> rank;
        for (size_t i = 0; i < all.size(); ++i) {
            const qsizetype at = oldOrder.indexOf(all[i]->m_name.toUpper());
            rank.insert(all[i].get(), at >= 0 ? at : oldOrder.size() + qsizetype(i));
        }
        std::stable_sort(all.begin(), all.end(),
                         [&](const auto& a, const auto& b) { return rank.value(a.get()) < rank.value(b.get()); });
    }
    m_fields = std::move(all);
    // The name caches survive only when the field objects and their order are unchanged; otherwise
    // findField rebuilds them on first use.
    const bool same = before.size() == m_fields.size()
                      && std::equal(before.begin(), before.end(), m_fields.begin(),
                                    [](const Field* a, const std::unique_ptr<Field>& b) { return a == b.get(); });
    m_fieldIndex = same ? std::move(index) : QHash<QString, Field*>();
    m_fieldSpellings = same ? std::move(spellings) : QHash<QString, Field*>();
    // Slots 0 to n-1 mirror the result's columns, and calculated and lookup fields follow, so
    // m_slots is the width every row's values must have.
    m_dataColumns = n;
    int slot = n;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->m_index = int(i);
        if (m_fields[i]->m_kind != FieldKind::Data)
            m_fields[i]->m_column = slot++;
    }
    m_slots = slot;
}

// ---------------------------------------------------------------------------------------------------------
// Reading

DataSet::Row* DataSet::newRow()
{
    // Each row gets a fresh id from m_nextId, which serves as its bookmark.
    auto r = std::make_unique<Row>();
    r->id = m_nextId++;
    Row* p = r.get();
    p->values.resize(m_slots);
    m_rows.push_back(std::move(r));
    return p;
}

void DataSet::fetchCursorBatch()
{
    // The cursor lives in the server session that declared it: a lost or new session has none.
    if (auto gone = m_conn->cursorGone(m_cursorSession)) {
        // Reading stops here, and the error from cursorGone is thrown as it came.
        m_pending.reset();
        m_cursor.clear();
        throw *gone;
    }
    auto q = std::make_unique<QSqlQuery>(m_conn->db());
    // At least one row is asked for even with no packet size. m_batchGot restarts at 0 so that
    // nextPendingRow can tell a short batch, the last one, from a full one.
    m_batchAsked = std::max(m_packetSize, 1);
    m_batchGot = 0;
    const QString sql = QStringLiteral("FETCH FORWARD %1 FROM %2").arg(m_batchAsked).arg(m_cursor);
    if (!q->exec(sql))
        throw m_conn->errorOf(q->lastError(), {}, sql);
    m_pending = std::move(q);
}

void DataSet::closeCursor()
{
    if (m_cursor.isEmpty())
        return;
    // The name is cleared before any statement is sent, so a failure or a second call never closes
    // the cursor again. With no live connection or session, nothing is sent.
    const QString name = m_cursor;
    m_cursor.clear();
    if (m_conn && m_conn->isOpen() && !m_conn->cursorGone(m_cursorSession)) {
        try {
            if (!m_conn->inTransaction())
                m_conn->exec(QStringLiteral("CLOSE ") + name);
        } catch (...) {
            // Deliberate: a cursor that cannot be closed goes with its session; reading is over.
        }
    }
}

// The next row of the open statement; reads the next packet of a cursor when one is used up.
bool DataSet::nextPendingRow()
{
    if (m_pending->next()) {
        ++m_batchGot;
        return true;
    }
    // A driver error is thrown, so it is not taken for the end of the rows.
    if (m_pending->lastError().isValid())
        throw m_conn->errorOf(m_pending->lastError());
    // This runs once the first packet's own query is used up; exchange clears the deferred text,
    // so it runs once per reading. Fewer rows than asked means the result has ended. Otherwise
    // SQLite runs the text again from the packet's end, binding the saved values once more.
    // PostgreSQL declares a cursor over the rest and falls through to fetch its first batch.
    if (!m_deferredCursorText.isEmpty()) {
        // The first packet came from its own query: a full packet may have more rows after it.
        const QString rest = std::exchange(m_deferredCursorText, QString());
        if (m_batchGot < m_batchAsked)
            return false;
        if (m_conn->engine() != Engine::Postgres) {
            // LIMIT -1 is SQLite's "no limit", which its grammar needs before OFFSET; with a
            // packet of 200, the rest starts at the 201st row.
            auto q = std::make_unique<QSqlQuery>(m_conn->prepare(
                QStringLiteral("SELECT * FROM (") + rest + QStringLiteral(") kx_rest LIMIT -1 OFFSET %1").arg(m_deferredOffset)));
            const QVariantList values = std::exchange(m_deferredValues, {});
            for (int i = 0; i < values.size(); ++i)
                q->bindValue(i, values[i]);
            try {
                m_conn->execPrepared(*q);
            } catch (...) {
                // Reading is over; reopening reads again.
                m_pending.reset();
                throw;
            }
            m_pending = std::move(q);
            if (m_pending->next()) {
                ++m_batchGot;
                return true;
            }
            return false;
        }
        // Rows read on in another session would not continue the first packet's.
        if (auto gone = m_conn->cursorGone(m_cursorSession)) {
            m_pending.reset();
            throw *gone;
        }
        const QString name = QStringLiteral("kx_ds_cursor%1").arg(g_cursorSeq.fetchAndAddRelaxed(1));
        try {
            m_conn->exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR SELECT * FROM (").arg(name) + rest
                         + QStringLiteral(") kx_rest OFFSET %1").arg(m_deferredOffset));
        } catch (...) {
            // Reading is over; reopening reads again.
            m_pending.reset();
            throw;
        }
        m_cursor = name;
        m_cursorSession = m_conn->session();
    } else if (m_cursor.isEmpty() || m_batchGot < m_batchAsked) {
        // Without a cursor, the statement's end is the result's end. An open cursor ends with a
        // short batch: 37 rows when 100 were asked.
        return false;
    }
    fetchCursorBatch();
    if (m_pending->next()) {
        ++m_batchGot;
        return true;
    }
    return false;
}

namespace {

// Rows from which a list being dropped is freed by a worker (see resetRows).
constexpr size_t kRowsFreedAside = 2000;
// Rows of dropped lists held for the program's next wait at most; past them they are freed at once.
constexpr size_t kRowsHeldAtMost = 250000;

// The lists are moved into a pool task and freed there, off the calling thread.
void freeAside(std::vector<std::shared_ptr<void>> lists)
{
    QThreadPool::globalInstance()->start([lists = std::move(lists)]() mutable { lists.clear(); });
}

// Lists dropped on the program's own thread, held until its event loop waits for the operator (its
// dispatcher is about to block): freed by a worker while the list replacing them is read and painted,
// every value released would compete with that list's values being made for the allocator, as slowly
// as freeing them in place. Touched on the program's thread only.
struct HeldLists {
    std::vector<std::shared_ptr<void>> lists;
    size_t rows = 0;
    // A QPointer turns null when its dispatcher is destroyed, so dropList hooks the next
    // dispatcher.
    QPointer<QAbstractEventDispatcher> hooked;

    void release()
    {
        rows = 0;
        if (!lists.empty())
            freeAside(std::exchange(lists, {}));
    }
};

HeldLists& heldLists()
{
    static HeldLists held;
    return held;
}

// Off the application's thread, or with no application at all, the list goes straight to a worker.
// On that thread, aboutToBlock is connected once per dispatcher and the list is held. Past
// kRowsHeldAtMost held rows, everything is released at once, so held memory stays bounded.
void dropList(std::shared_ptr<void> list, size_t rows)
{
    const QCoreApplication* app = QCoreApplication::instance();
    QAbstractEventDispatcher* loop =
        app && QThread::currentThread() == app->thread() ? QAbstractEventDispatcher::instance() : nullptr;
    if (!loop) {
        freeAside({std::move(list)});
        return;
    }
    HeldLists& held = heldLists();
    if (held.hooked != loop) {
        held.hooked = loop;
        QObject::connect(loop, &QAbstractEventDispatcher::aboutToBlock, loop, [] { heldLists().release(); });
    }
    held.lists.push_back(std::move(list));
    held.rows += rows;
    if (held.rows > kRowsHeldAtMost)
        held.release();
}

} // namespace

void DataSet::resetRows()
{
    // The pending statement goes first, then the deferred first-packet text and values, so no
    // later read opens a rest query or cursor for the old result.
    dropPending();
    m_deferredCursorText.clear();
    m_deferredValues.clear();
    closeCursor();
    // Freeing a long list costs about what reading it did, every value being released one by one: a list
    // of thousands of rows being dropped (for a search, a refresh) goes to a worker to be freed once the
    // program waits again (dropList), so that the list replacing it shows without waiting. The rows are the
    // dataset's alone (nothing else points into them once the view is cleared) and their values are plain
    // data, safely released on any thread.
    if (m_rows.size() >= kRowsFreedAside) {
        const size_t rows = m_rows.size();
        dropList(std::make_shared<std::vector<std::unique_ptr<Row>>>(std::move(m_rows)), rows);
        m_rows.clear();
    }
    m_rows.clear();
    // m_view and m_calcRow point into the dropped rows, so they are cleared with them.
    m_view.clear();
    m_deleted.clear();
    m_cur = -1;
    m_calcRow = nullptr;
    m_lookupIndex.clear();
}

// A limit of 0 or less reads to the end. Each row takes the result's columns, then empty slots for
// calculated and lookup fields, and the filter, when on, decides whether it enters the view.
// Reaching the end drops the statement and closes any cursor, which is what ends fetchAll's loop.
void DataSet::readRows(int limit)
{
    if (!m_pending)
        return;
    const int n = m_dataColumns;
    const int extra = m_slots - n;
    const bool filtering = isFiltered();
    int got = 0;
    const size_t firstNew = m_rows.size();
    m_rows.reserve(m_rows.size() + size_t(limit > 0 ? limit : 1024));
    while (limit <= 0 || got < limit) {
        if (!nextPendingRow()) {
            m_pending.reset();
            closeCursor();
            break;
        }
        QSqlQuery& q = *m_pending;
        auto r = std::make_unique<Row>();
        r->id = m_nextId++;
        r->values.reserve(n + extra);
        for (int i = 0; i < n; ++i)
            r->values.append(q.value(i));
        for (int i = 0; i < extra; ++i)
            r->values.append(QVariant());
        Row* p = r.get();
        m_rows.push_back(std::move(r));
        if (!filtering || passesFilter(p))
            m_view.push_back(p);
        ++got;
    }
    if (got)
        m_lookupIndex.clear();
    // SQLite reports the declared type; a date kept as text is recognised by its first value.
    for (const auto& f : m_fields) {
        // Only fields the program did not define, still typed String, are examined, and the first
        // non-null value among the new rows decides. 10 characters that parse as a date make the
        // field Date; 19 with a space at index 10 make it DateTime. A non-text value gives its own
        // type.
        if (f->m_kind != FieldKind::Data || f->m_type != FieldType::String || f->m_defined)
            continue;
        for (size_t i = firstNew; i < m_rows.size(); ++i) {
            const QVariant& v = m_rows[i]->values[f->m_column];
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString();
                if (s.size() == 10 && dateFromText(s).isValid())
                    f->m_type = FieldType::Date;
                else if (s.size() == 19 && dateTimeFromText(s).isValid() && s[10] == QLatin1Char(' '))
                    f->m_type = FieldType::DateTime;
            } else {
                f->m_type = typeFromMeta(v.typeId());
            }
            break;
        }
    }
}

// Runs the text with the current parameters, matches the fields and reads the first packet.
void DataSet::execute()
{
    resetRows();
    QStringList names;
    const QString text = toPositional(m_sql, &names);
    const bool postgres = m_conn->engine() == Engine::Postgres;
    // With no packet size, or on PostgreSQL inside a transaction, the whole text runs once below.
    // readRows then reads the first packet, or everything, from it, and later packets come from
    // the same statement.
    if (m_packetSize > 0 && (!postgres || !m_conn->inTransaction())) {
        // The first packet is read by a query of its own, limited to the packet, so that it costs what a
        // packet costs: an engine asked for the whole ordered result sorts all of it before the first row.
        // The rows after it are asked for only when they are wanted. On PostgreSQL, outside a transaction,
        // they come through a cursor that must outlive the statement (WITH HOLD), and the server builds
        // such a cursor's whole result when it is declared; on SQLite through a query from the packet's end.
        QVariantList values;
        for (const QString& n : names)
            values << m_params.value(n);
        // Trailing semicolons are removed, because the text is wrapped as a subquery.
        QString inner = text.trimmed();
        while (inner.endsWith(QLatin1Char(';')))
            inner = inner.chopped(1).trimmed();
        std::shared_ptr<QSqlQuery> q;
        if (postgres) {
            // The values stand in the text as quoted literals, which the server types by their place as it
            // types bound values: the first packet costs one exchange with the server instead of three
            // (preparing, running and releasing the statement), and the cursor reads the same text on.
            QVariantList quoted;
            for (const QVariant& v : values)
                quoted << literalText(v);
            m_deferredCursorText = Dialect::withLiterals(inner, quoted);
            q = std::make_shared<QSqlQuery>(m_conn->openText(QStringLiteral("SELECT * FROM (") + m_deferredCursorText
                                                             + QStringLiteral(") kx_first LIMIT %1").arg(m_packetSize)));
        } else {
            m_deferredCursorText = inner;
            m_deferredValues.clear();
            for (const QVariant& v : values)
                m_deferredValues << bindable(v, m_conn->engine());
            q = keptStatement(QStringLiteral("SELECT * FROM (") + inner + QStringLiteral(") kx_first LIMIT %1").arg(m_packetSize));
            for (int i = 0; i < m_deferredValues.size(); ++i)
                q->bindValue(i, m_deferredValues[i]);
            m_conn->execPrepared(*q);
        }
        // The rest starts where the first packet ends: with 200 rows per packet, the first query
        // has LIMIT 200 and the rest OFFSET 200.
        m_deferredOffset = m_packetSize;
        buildFields(q->record());
        m_pending = std::move(q);
        m_batchAsked = m_packetSize;
        m_batchGot = 0;
        m_cursorSession = m_conn->session();
        // readRows stops at the limit without calling next again. So the check below must find the
        // end, and a further row means the LIMIT was not kept.
        readRows(m_packetSize);
        // The driver streams the rows: read to the end of the packet's result so that the connection is
        // free for other statements while the rest waits.
        if (m_pending && m_pending->next())
            throw DbError(QStringLiteral("分页读取的行数超出预期"), m_conn->engine());
        return;
    }
    std::shared_ptr<QSqlQuery> q = runWithParams(text, names);
    buildFields(q->record());
    m_pending = std::move(q);
    readRows(m_packetSize);
}

// rows > 0 asks for that many; otherwise a packet is read, or everything when there is no packet
// size. The count returned is of rows added to the view, so filtered-out rows do not count. The
// first rows to arrive become current if none was.
int DataSet::fetchMore(int rows)
{
    if (!m_pending)
        return 0;
    const int before = int(m_view.size());
    readRows(rows > 0 ? rows : (m_packetSize > 0 ? m_packetSize : 0));
    const int after = int(m_view.size());
    if (after > before) {
        if (m_cur < 0) {
            m_cur = 0;
            m_eof = false;
        }
        if (m_disableCount > 0)
            m_changedWhileDisabled = true;
        else
            Q_EMIT rowsFetched(before, after - 1);
    }
    return after - before;
}

void DataSet::fetchAll()
{
    // Stops when readRows drops the statement at the end of the result.
    while (m_pending)
        fetchMore(0);
}

// The engine sums over the whole result, including rows not read yet. Unknown columns and columns
// that are not data fields stay 0, as do all of them when no row comes back.
QList<double> DataSet::sumsOfResult(const QStringList& columns)
{
    QList<double> out(columns.size(), 0.0);
    QStringList sums;
    QList<int> asked;
    for (int i = 0; i < columns.size(); ++i) {
        const Field* f = findField(columns[i]);
        if (!f || f->m_kind != FieldKind::Data)
            continue;
        // A plain name unquoted, so that either engine folds it as the text's own names are folded.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        QString name = f->m_name;
        // A name that is no plain identifier is quoted, with inner quotes doubled: ab"c becomes
        // "ab""c".
        if (!plain.match(name).hasMatch())
            name = QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        sums << QStringLiteral("SUM(%1)").arg(name);
        asked << i;
    }
    if (sums.isEmpty() || m_sql.trimmed().isEmpty())
        return out;
    QStringList names;
    QString inner = toPositional(m_sql, &names).trimmed();
    while (inner.endsWith(QLatin1Char(';')))
        inner = inner.chopped(1).trimmed();
    inner = withoutFinalOrder(inner);
    // On a line of its own, after any closing comment.
    const QString sql = QStringLiteral("SELECT %1 FROM (").arg(sums.join(QLatin1Char(','))) + inner + QStringLiteral("\n) kx_sums");
    std::shared_ptr<QSqlQuery> q = runWithParams(sql, names);
    if (q->next())
        for (int i = 0; i < asked.size(); ++i)
            out[asked[i]] = q->value(i).toDouble();
    // Frees the statement, so a kept one can serve the next call.
    q->finish();
    return out;
}

void DataSet::open()
{
    if (isActive())
        return;
    // A detail dataset takes its parameters from the master's current row before reading.
    if (m_master) {
        const QVariantList key = masterKey();
        for (int i = 0; i < m_masterLinks.size(); ++i)
            setParam(m_masterLinks[i].first, key.value(i));
        m_lastMasterKey = key;
        m_hasMasterKey = true;
    }
    resetRows();
    // Without SQL the dataset holds only the rows the program adds; slots are laid out from the
    // defined fields, data fields first.
    if (m_sql.trimmed().isEmpty()) {
        // In-memory dataset of the defined fields.
        int slot = 0;
        for (auto& f : m_fields)
            if (f->m_kind == FieldKind::Data)
                f->m_column = slot++;
        m_dataColumns = slot;
        for (auto& f : m_fields)
            if (f->m_kind != FieldKind::Data)
                f->m_column = slot++;
        m_slots = slot;
    } else {
        if (!m_conn || !m_conn->isOpen())
            throw KxError(QStringLiteral("数据集没有可用的数据库连接"));
        execute();
    }
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    m_modified = false;
    setState(State::Browse);
    notifyReset();
    Q_EMIT afterOpen();
    Q_EMIT afterScroll();
}

void DataSet::close()
{
    if (!isActive())
        return;
    resetRows();
    m_modified = false;
    m_editBackup.clear();
    m_bof = m_eof = true;
    setState(State::Inactive);
    notifyReset();
    Q_EMIT afterClose();
}

void DataSet::refresh()
{
    if (!isActive()) {
        open();
        return;
    }
    // An unposted edit is discarded, not posted.
    if (isEditing())
        cancel();
    // Stay on the same row: by key when there is one, else by position.
    QVariantList key;
    const int oldPos = m_cur;
    QList<Field*> keys;
    for (const QString& k : m_keyFields)
        if (Field* f = findField(k))
            keys << f;
    // The key is taken only with a current row and when every key field exists; otherwise only the
    // position is kept.
    if (!keys.isEmpty() && m_cur >= 0 && keys.size() == m_keyFields.size())
        for (Field* f : keys)
            key << f->value();
    if (m_sql.trimmed().isEmpty()) {
        resetRows();
    } else {
        try {
            execute();
        } catch (...) {
            // A failed re-read closes the dataset, so no half-read result stays open.
            close();
            throw;
        }
    }
    // The position comes first, clamped to the new length: at index 9 of a result now 5 rows long,
    // the cursor lands on index 4. A row found by its key then wins.
    m_cur = m_view.empty() ? -1 : std::clamp(oldPos, 0, int(m_view.size()) - 1);
    if (!key.isEmpty()) {
        const int found = findRow(keys, key, NoOptions, 0);
        if (found >= 0)
            m_cur = found;
    }
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
    notifyReset();
    Q_EMIT afterRefresh();
    Q_EMIT afterScroll();
}

void DataSet::requery()
{
    close();
    open();
}

// ---------------------------------------------------------------------------------------------------------
// Values

DataSet::Row* DataSet::currentRowPtr() const
{
    return (m_cur >= 0 && m_cur < int(m_view.size())) ? m_view[size_t(m_cur)] : nullptr;
}

DataSet::Row* DataSet::activeRow() const
{
    // Calculation, filter and lookup handlers see the row being computed, through m_calcRow,
    // instead of the current row.
    return m_calcRow ? m_calcRow : currentRowPtr();
}

QVariant DataSet::rawValue(const Row* r, const Field* f)
{
    // Null when there is no row or the field has no slot, as for a retired field with column -1.
    if (!r || f->m_column < 0 || f->m_column >= r->values.size())
        return {};
    if (f->m_kind == FieldKind::Lookup) {
        if (!f->m_lookupDs || !f->m_lookupDs->isActive())
            return {};
        QVariantList keys;
        // The key fields are read on r by pointing m_calcRow at it. The old row is restored on
        // success and on failure alike.
        Row* saved = m_calcRow;
        m_calcRow = const_cast<Row*>(r);
        try {
            for (Field* k : fieldList(f->m_keyFields))
                keys << k->value();
        } catch (...) {
            m_calcRow = saved;
            throw;
        }
        m_calcRow = saved;
        return f->m_lookupDs->lookup(f->m_lookupKeys, keys, f->m_lookupResult);
    }
    // Calculated values are computed once per row, until a change clears calcValid.
    if (f->m_kind == FieldKind::Calculated)
        ensureCalc(const_cast<Row*>(r));
    const QVariant& v = r->values[f->m_column];
    // Date and date-time fields stored as text read as QDate or QDateTime when the text parses;
    // otherwise the stored value is returned as it is.
    if (f->m_type == FieldType::Date && v.typeId() == QMetaType::QString) {
        const QDate d = dateFromText(v.toString());
        if (d.isValid())
            return d;
    } else if (f->m_type == FieldType::DateTime && v.typeId() == QMetaType::QString) {
        const QDateTime d = dateTimeFromText(v.toString());
        if (d.isValid())
            return d;
    }
    return v;
}

void DataSet::ensureCalc(Row* r)
{
    // While the handler runs, the state is CalcFields and m_calcRow is r, so reads see r and
    // setFieldValue writes only calculated slots. Both are restored even if the handler throws.
    // Calculated slots are emptied first, so no value from an earlier run survives.
    if (r->calcValid || !m_onCalc)
        return;
    r->calcValid = true; // set first: the handler reads calculated fields too
    Row* saved = m_calcRow;
    const State s = m_state;
    m_calcRow = r;
    m_state = State::CalcFields;
    for (const auto& f : m_fields)
        if (f->m_kind == FieldKind::Calculated)
            r->values[f->m_column] = QVariant();
    try {
        m_onCalc(*this);
    } catch (...) {
        m_calcRow = saved;
        m_state = s;
        throw;
    }
    m_calcRow = saved;
    m_state = s;
}

QVariant DataSet::valueAt(int row, const Field* f)
{
    // row is a 0-based view index; out of range it gives null.
    if (row < 0 || row >= int(m_view.size()))
        return {};
    return rawValue(m_view[size_t(row)], f);
}

QString DataSet::displayTextAt(int row, const Field* f)
{
    return f->formatValue(valueAt(row, f));
}

void DataSet::setValueAt(int row, Field* f, const QVariant& v)
{
    if (row < 0 || row >= int(m_view.size()))
        throw KxError(QStringLiteral("没有第%1行").arg(row + 1));
    // moveTo counts records from 1, hence row + 1. Posting the row being left may drop or filter
    // rows, so a landing out of range returns here without writing.
    if (row != m_cur) {
        moveTo(row + 1);
        if (m_cur < 0 || m_cur >= int(m_view.size()))
            return;
    }
    const bool wasEditing = isEditing();
    edit();
    try {
        f->setValue(v);
        // An edit begun here is posted at once, and cancelled if setting or posting throws. An
        // edit that was already open stays open.
        if (!wasEditing)
            post();
    } catch (...) {
        if (!wasEditing && isEditing())
            cancel();
        throw;
    }
}

QVariant DataSet::storedValue(const Field* f, const QVariant& v, int row) const
{
    QVariant nv = v;
    // Typed text becomes the field's type when it converts. A figure must be one the books can hold:
    // text that is no number, "NaN", "inf" or a figure past the limit is refused with its row and column.
    if (f->m_type == FieldType::Float && !nv.isNull()) {
        // figurePlace is given the 1-based row.
        const QString place = figurePlace(row + 1, f->displayLabel());
        if (nv.typeId() == QMetaType::QString)
            nv = nv.toString().trimmed().isEmpty() ? QVariant() : QVariant(readFigure(nv.toString(), place));
        else if (nv.canConvert<double>() && nv.typeId() != QMetaType::Bool)
            checkFigure(nv.toDouble(), place);
    } else if (nv.typeId() == QMetaType::QString) {
        const QString s = nv.toString();
        bool ok = false;
        // Integer text converts when it parses: "42" gives 42, blank gives null, and any other
        // text is kept as typed.
        if (f->m_type == FieldType::Integer) {
            const qlonglong i = s.trimmed().toLongLong(&ok);
            nv = ok ? QVariant(i) : (s.trimmed().isEmpty() ? QVariant() : nv);
        }
    }
    return nv;
}

void DataSet::appendRows(const QList<Field*>& fields, const std::vector<QVariantList>& rows)
{
    // Rows added here are Inserted and reach the table only through applyUpdates, hence the
    // refusal when changes are written immediately. fetchAll comes first so the new rows follow
    // every row of the result. Values past the field list are ignored, and missing values stay
    // null.
    if (!isActive())
        throw notActive();
    if (m_readOnly)
        throw KxError(QStringLiteral("数据集是只读的，不能增加记录"));
    if (m_mode == UpdateMode::Immediate && !m_updateTable.isEmpty())
        throw KxError(QStringLiteral("数据集的修改立即写入数据库，不能成批增加记录"));
    checkBrowseMode();
    if (rows.empty())
        return;
    fetchAll();
    for (const Field* f : fields) {
        // Each field must be a data column of this dataset.
        if (!f || f->m_ds != this || f->m_kind != FieldKind::Data || f->m_column < 0 || f->m_column >= m_dataColumns)
            throw KxError(QStringLiteral("字段不能修改"));
        if (f->m_readOnly)
            throw KxError(QStringLiteral("字段“%1”是只读的").arg(f->displayLabel()));
    }
    // Every row is made and checked before the first is added: a refused value adds none.
    std::vector<std::unique_ptr<Row>> made;
    made.reserve(rows.size());
    const int first = int(m_view.size());
    for (const QVariantList& values : rows) {
        auto r = std::make_unique<Row>();
        r->id = m_nextId++;
        r->values.resize(m_slots);
        r->status = Row::Inserted;
        const int at = first + int(made.size());
        for (int i = 0; i < fields.size() && i < values.size(); ++i)
            r->values[fields[i]->m_column] = storedValue(fields[i], values[i], at);
        made.push_back(std::move(r));
    }
    const bool filtering = isFiltered();
    m_rows.reserve(m_rows.size() + made.size());
    for (auto& r : made) {
        Row* p = r.get();
        m_rows.push_back(std::move(r));
        if (!filtering || passesFilter(p))
            m_view.push_back(p);
    }
    m_lookupIndex.clear();
    if (m_view.empty())
        return;
    // The cursor ends on the last row, and views get one reset.
    m_cur = int(m_view.size()) - 1;
    m_bof = false;
    m_eof = false;
    notifyReset();
    Q_EMIT afterScroll();
}

void DataSet::setFieldValue(Field* f, const QVariant& v)
{
    // During calculation only calculated fields take a value; setting any other field is ignored
    // without error.
    if (m_state == State::CalcFields && m_calcRow) {
        if (f->m_kind == FieldKind::Calculated)
            m_calcRow->values[f->m_column] = v;
        return;
    }
    if (!isActive())
        throw notActive();
    if (!isEditing())
        throw KxError(QStringLiteral("数据集不在编辑或插入状态，不能修改字段“%1”").arg(f->displayLabel()));
    if (f->m_kind != FieldKind::Data)
        throw KxError(QStringLiteral("字段“%1”不能修改").arg(f->displayLabel()));
    if (f->m_readOnly)
        throw KxError(QStringLiteral("字段“%1”是只读的").arg(f->displayLabel()));
    Row* r = currentRowPtr();
    // m_cur, the row's 0-based position, lets a refused figure name its row.
    const QVariant nv = storedValue(f, v, m_cur);
    const QVariant old = r->values[f->m_column];
    r->values[f->m_column] = nv;
    r->calcValid = false;
    m_lookupIndex.clear();
    const bool wasModified = m_modified;
    m_modified = true;
    if (m_onFieldChange) {
        try {
            m_onFieldChange(*f);
        } catch (...) {
            // A throwing field-change handler undoes the value and the modified flag, leaving the
            // row as it was before the call.
            r->values[f->m_column] = old;
            r->calcValid = false;
            m_modified = wasModified;
            throw;
        }
    }
    Q_EMIT fieldChanged(f);
    notifyRowChanged(m_cur);
    if (m_disableCount == 0)
        Q_EMIT dataChanged(f);
}

// ---------------------------------------------------------------------------------------------------------
// State machine

void DataSet::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

void DataSet::checkBrowseMode()
{
    // Leaving an edit posts when anything changed and cancels otherwise, so an untouched new row
    // disappears.
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

// The new row goes before the current one, or at the end after every row has been read. m_rows
// takes it at the matching place, so the view order stays. rowAboutToBeInserted is sent before the
// view changes, as item models expect. m_shownBeforeInsert lets cancelUpdates return to the row
// seen before.
void DataSet::beginInsert(bool atEnd)
{
    if (!isActive())
        throw notActive();
    if (m_readOnly)
        throw KxError(QStringLiteral("数据集是只读的，不能增加记录"));
    checkBrowseMode();
    if (m_beforeInsert)
        m_beforeInsert(*this);
    if (atEnd)
        fetchAll();
    m_shownBeforeInsert = bookmark();
    auto owned = std::make_unique<Row>();
    owned->id = m_nextId++;
    owned->values.resize(m_slots);
    owned->status = Row::Inserted;
    Row* r = owned.get();
    int pos;
    Row* before = atEnd ? nullptr : currentRowPtr();
    if (before) {
        const auto it = std::find_if(m_rows.begin(), m_rows.end(), [before](const auto& x) { return x.get() == before; });
        m_rows.insert(it, std::move(owned));
        pos = m_cur;
        if (m_disableCount == 0)
            Q_EMIT rowAboutToBeInserted(pos);
        m_view.insert(m_view.begin() + pos, r);
    } else {
        m_rows.push_back(std::move(owned));
        pos = int(m_view.size());
        if (m_disableCount == 0)
            Q_EMIT rowAboutToBeInserted(pos);
        m_view.push_back(r);
    }
    m_lookupIndex.clear();
    m_cur = pos;
    m_bof = m_eof = false;
    m_editBackup = r->values;
    m_modified = false;
    if (m_disableCount > 0)
        m_changedWhileDisabled = true;
    else
        Q_EMIT rowInserted(pos);
    setState(State::Insert);
    if (m_onNewRecord) {
        try {
            m_onNewRecord(*this);
        } catch (...) {
            cancel();
            throw;
        }
    }
    // Reset after the new-record handler, so defaults it sets do not count as edits; a row left
    // with defaults only is cancelled on leaving.
    m_modified = false;
    Q_EMIT afterInsert();
    Q_EMIT afterScroll();
    if (m_disableCount == 0)
        Q_EMIT dataChanged(nullptr);
}

void DataSet::append()
{
    beginInsert(true);
}

void DataSet::insert()
{
    beginInsert(false);
}

void DataSet::edit()
{
    if (!isActive())
        throw notActive();
    if (isEditing())
        return;
    if (m_readOnly)
        throw KxError(QStringLiteral("数据集是只读的，不能修改"));
    // Editing an empty dataset starts a new row instead.
    if (m_view.empty()) {
        append();
        return;
    }
    if (m_beforeEdit)
        m_beforeEdit(*this);
    Row* r = currentRowPtr();
    // The snapshot restores the row on cancel, and in immediate mode gives writeUpdate the values
    // from before the edit.
    m_editBackup = r->values;
    m_modified = false;
    setState(State::Edit);
    Q_EMIT afterEdit();
}

void DataSet::post()
{
    if (!isEditing())
        return;
    m_lookupIndex.clear();
    Row* r = currentRowPtr();
    for (const auto& f : m_fields) {
        // A required data field must hold a value: null and blank text are refused before
        // beforePost runs.
        if (!f->m_required || f->m_kind != FieldKind::Data)
            continue;
        const QVariant& v = r->values[f->m_column];
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty()))
            throw KxError(QStringLiteral("字段“%1”必须有值").arg(f->displayLabel()));
    }
    if (m_beforePost)
        m_beforePost(*this);
    const bool inserting = m_state == State::Insert;
    // In immediate mode the row is written now, inside its own transaction with a statement cache.
    // Without an update table nothing is written, and the row just counts as unchanged.
    if (m_mode == UpdateMode::Immediate) {
        if (!m_updateTable.isEmpty()) {
            m_lastStatements.clear();
            fetchAll();
            prepareWrite();
            CacheScope scope(*m_conn);
            Transaction tx(*m_conn);
            if (inserting)
                writeInsert(r);
            else
                writeUpdate(r);
            tx.commit();
        }
        r->status = Row::Unchanged;
        r->original.clear();
    } else if (!inserting && r->status != Row::Inserted) {
        // Remember what was read, once, so the apply can send only what changed.
        if (r->original.isEmpty())
            r->original = m_editBackup;
        bool changed = false;
        for (int i = 0; i < m_dataColumns && !changed; ++i)
            changed = !sameValue(r->original[i], r->values[i]);
        r->status = changed ? Row::Modified : Row::Unchanged;
        if (!changed)
            r->original.clear();
    }
    r->calcValid = false;
    m_modified = false;
    m_editBackup.clear();
    setState(State::Browse);
    const int pos = m_cur;
    // A row that no longer passes the filter leaves the view but stays in m_rows. The cursor takes
    // the next row, or the previous one at the end, and -1 when none is left.
    if (isFiltered() && !passesFilter(r)) {
        if (m_disableCount == 0)
            Q_EMIT rowAboutToBeRemoved(pos);
        m_view.erase(m_view.begin() + pos);
        m_cur = std::min(pos, int(m_view.size()) - 1);
        if (m_disableCount > 0)
            m_changedWhileDisabled = true;
        else
            Q_EMIT rowRemoved(pos);
    } else {
        notifyRowChanged(pos);
    }
    Q_EMIT afterPost();
    if (m_disableCount == 0)
        Q_EMIT dataChanged(nullptr);
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    Row* r = currentRowPtr();
    // A new row is removed from both lists; an edited row gets its snapshot back.
    if (m_state == State::Insert) {
        const int pos = m_cur;
        if (m_disableCount == 0)
            Q_EMIT rowAboutToBeRemoved(pos);
        m_view.erase(m_view.begin() + pos);
        const auto it = std::find_if(m_rows.begin(), m_rows.end(), [r](const auto& x) { return x.get() == r; });
        m_rows.erase(it);
        m_cur = std::min(pos, int(m_view.size()) - 1);
        m_eof = m_view.empty();
        m_bof = m_view.empty();
        if (m_disableCount > 0)
            m_changedWhileDisabled = true;
        else
            Q_EMIT rowRemoved(pos);
    } else {
        r->values = m_editBackup;
        r->calcValid = false;
        notifyRowChanged(m_cur);
    }
    m_lookupIndex.clear();
    m_editBackup.clear();
    m_modified = false;
    setState(State::Browse);
    Q_EMIT afterCancel();
    if (m_disableCount == 0)
        Q_EMIT dataChanged(nullptr);
}

void DataSet::deleteRecord()
{
    if (!isActive())
        throw notActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_view.empty())
        throw KxError(QStringLiteral("数据集为空，没有可删除的记录"));
    if (m_readOnly)
        throw KxError(QStringLiteral("数据集是只读的，不能删除"));
    if (m_beforeDelete)
        m_beforeDelete(*this);
    Row* r = currentRowPtr();
    if (m_state == State::Edit) {
        r->values = m_editBackup; // the row goes as it was read
        m_editBackup.clear();
        m_modified = false;
    }
    // In immediate mode the table row is deleted first, so a failing delete leaves the row in
    // place.
    if (m_mode == UpdateMode::Immediate && !m_updateTable.isEmpty()) {
        m_lastStatements.clear();
        fetchAll();
        prepareWrite();
        CacheScope scope(*m_conn);
        Transaction tx(*m_conn);
        writeDelete(keyValuesOf(r, true));
        tx.commit();
    }
    const int pos = m_cur;
    if (m_disableCount == 0)
        Q_EMIT rowAboutToBeRemoved(pos);
    m_view.erase(m_view.begin() + pos);
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [r](const auto& x) { return x.get() == r; });
    const int rowPos = int(it - m_rows.begin());
    std::unique_ptr<Row> owned = std::move(*it);
    m_rows.erase(it);
    // A row that was never written is simply freed. Others are kept in m_deleted with their index
    // in m_rows, for applyUpdates and cancelUpdates.
    if (m_mode == UpdateMode::Cached && owned->status != Row::Inserted) {
        // Deleted rows are remembered with their position, to be written or restored.
        owned->calcValid = false;
        owned->deletedAt = rowPos;
        m_deleted.push_back(std::move(owned));
    }
    m_lookupIndex.clear();
    m_cur = std::min(pos, int(m_view.size()) - 1);
    m_eof = m_view.empty();
    m_bof = m_view.empty();
    setState(State::Browse);
    if (m_disableCount > 0)
        m_changedWhileDisabled = true;
    else
        Q_EMIT rowRemoved(pos);
    Q_EMIT afterDelete();
    Q_EMIT afterScroll();
    if (m_disableCount == 0)
        Q_EMIT dataChanged(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Navigation

void DataSet::scrolled(int oldRow)
{
    // Nothing is sent when the position did not change.
    if (m_cur == oldRow)
        return;
    Q_EMIT afterScroll();
    if (m_disableCount == 0)
        Q_EMIT dataChanged(nullptr);
}

void DataSet::first()
{
    if (!isActive())
        throw notActive();
    checkBrowseMode();
    if (m_beforeScroll)
        m_beforeScroll(*this);
    const int old = m_cur;
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    scrolled(old);
}

void DataSet::last()
{
    if (!isActive())
        throw notActive();
    checkBrowseMode();
    if (m_beforeScroll)
        m_beforeScroll(*this);
    // Every row is read, so the cursor lands on the true last row.
    fetchAll();
    const int old = m_cur;
    m_cur = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
    scrolled(old);
}

void DataSet::next()
{
    moveBy(1);
}

void DataSet::prior()
{
    moveBy(-1);
}

int DataSet::moveBy(int n)
{
    if (!isActive())
        throw notActive();
    checkBrowseMode();
    if (n == 0)
        return 0;
    if (m_beforeScroll)
        m_beforeScroll(*this);
    const int old = m_cur;
    if (n > 0) {
        // A forward move reads packets of at least n rows until the target is read or no rows
        // remain. m_eof is set when the step overshoots: with ten rows and the cursor at 8,
        // moveBy(5) lands on 9, sets m_eof and returns 1.
        while (m_cur + n >= int(m_view.size()) && canFetchMore())
            fetchMore(std::max(n, m_packetSize));
        const int target = std::min(m_cur + n, int(m_view.size()) - 1);
        m_eof = (m_cur + n) > target || m_view.empty();
        m_bof = m_view.empty();
        m_cur = target;
    } else {
        // A backward move stops at the first row, setting m_bof when the step went past it.
        const int target = std::max(m_cur + n, m_view.empty() ? -1 : 0);
        m_bof = (m_cur + n) < target || m_view.empty();
        m_eof = m_view.empty();
        m_cur = target;
    }
    scrolled(old);
    return m_cur - old;
}

void DataSet::moveTo(int recNo)
{
    if (!isActive())
        throw notActive();
    while (recNo > int(m_view.size()) && canFetchMore())
        fetchMore(0);
    if (m_view.empty())
        return;
    // recNo counts from 1 and is clamped: 0 lands on the first row, and a number past the end
    // lands on the last.
    int target = std::clamp(recNo - 1, 0, int(m_view.size()) - 1);
    if (target == m_cur)
        return;
    // Leaving the row may drop it (an untouched new row) or filter it out: find the target again.
    Row* wanted = m_view[size_t(target)];
    checkBrowseMode();
    if (m_view.empty())
        return;
    const auto it = std::find(m_view.begin(), m_view.end(), wanted);
    target = it != m_view.end() ? int(it - m_view.begin()) : std::clamp(target, 0, int(m_view.size()) - 1);
    if (target == m_cur)
        return;
    if (m_beforeScroll)
        m_beforeScroll(*this);
    const int old = m_cur;
    m_cur = target;
    m_bof = m_eof = false;
    scrolled(old);
}

// ---------------------------------------------------------------------------------------------------------
// Locate, lookup, bookmarks, filter

int DataSet::findRow(const QList<Field*>& fields, const QVariantList& values, LocateOptions options, int from)
{
    if (fields.size() != values.size())
        throw KxError(QStringLiteral("查找的字段与值的个数不一致"));
    for (int i = from; i < int(m_view.size()); ++i) {
        Row* r = m_view[size_t(i)];
        bool match = true;
        for (int k = 0; k < fields.size() && match; ++k) {
            const QVariant v = rawValue(r, fields[k]);
            const QVariant& want = values[k];
            const bool text = want.typeId() == QMetaType::QString && !v.isNull();
            // Case and prefix options apply only when the wanted value is text and the row's value
            // is not null. Every other pair goes through sameValue, so 5 matches "5".
            if (text && (options & (CaseInsensitive | PartialKey))) {
                const QString have = v.toString();
                const QString w = want.toString();
                const Qt::CaseSensitivity cs = (options & CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
                match = (options & PartialKey) ? have.startsWith(w, cs) : have.compare(w, cs) == 0;
            } else {
                match = sameValue(v, want);
            }
        }
        if (match)
            return i;
    }
    return -1;
}

bool DataSet::locate(const QString& fields, const QVariantList& values, LocateOptions options)
{
    if (!isActive())
        throw notActive();
    checkBrowseMode();
    // Every row is read first so the search covers the whole result; a miss leaves the cursor
    // where it was.
    fetchAll();
    const int found = findRow(fieldList(fields), values, options, 0);
    if (found < 0)
        return false;
    if (found != m_cur) {
        if (m_beforeScroll)
            m_beforeScroll(*this);
        const int old = m_cur;
        m_cur = found;
        m_bof = m_eof = false;
        scrolled(old);
    }
    return true;
}

QVariant DataSet::lookup(const QString& keyFields, const QVariantList& values, const QString& resultField)
{
    // An inactive dataset answers null without error.
    if (!isActive())
        return {};
    fetchAll();
    const QList<Field*> keys = fieldList(keyFields);
    if (keys.size() != values.size())
        throw KxError(QStringLiteral("查找的字段与值的个数不一致"));
    Field& result = fieldByName(resultField);
    // An index per key list, rebuilt after any change, so a grid of lookups stays fast.
    const QString indexName = keyFields.toUpper();
    auto it = m_lookupIndex.find(indexName);
    if (it == m_lookupIndex.end()) {
        QHash<QString, int> index;
        index.reserve(qsizetype(m_view.size()));
        // The index is built from the last row backward, so the first row with a key wins. Each
        // value ends with the 0x1f separator: keys 1 and "A" give "1", 0x1f, "A", 0x1f.
        for (int i = int(m_view.size()) - 1; i >= 0; --i) {
            QString k;
            for (Field* f : keys)
                k += keyText(rawValue(m_view[size_t(i)], f)) + QChar(0x1f);
            index.insert(k, i);
        }
        it = m_lookupIndex.insert(indexName, index);
    }
    QString k;
    for (const QVariant& v : values)
        k += keyText(v) + QChar(0x1f);
    const auto hit = it->constFind(k);
    if (hit != it->constEnd())
        return rawValue(m_view[size_t(*hit)], &result);
    // Mixed types (a number key against text) fall back to a scan.
    const int row = findRow(keys, values, NoOptions, 0);
    return row < 0 ? QVariant() : rawValue(m_view[size_t(row)], &result);
}

DataSet::Bookmark DataSet::bookmark() const
{
    const Row* r = currentRowPtr();
    // A row's id stays with it through filtering and reordering; 0 stands for no row.
    return r ? r->id : 0;
}

bool DataSet::bookmarkValid(Bookmark b) const
{
    if (!b)
        return false;
    for (const Row* r : m_view)
        if (r->id == b)
            return true;
    return false;
}

bool DataSet::gotoBookmark(Bookmark b)
{
    if (!isActive() || !b)
        return false;
    for (int i = 0; i < int(m_view.size()); ++i) {
        if (m_view[size_t(i)]->id != b)
            continue;
        checkBrowseMode();
        // Posting may have moved rows (a filter); look again.
        for (int j = 0; j < int(m_view.size()); ++j) {
            if (m_view[size_t(j)]->id == b) {
                if (j != m_cur && m_beforeScroll)
                    m_beforeScroll(*this);
                const int old = m_cur;
                m_cur = j;
                m_bof = m_eof = false;
                scrolled(old);
                return true;
            }
        }
        return false;
    }
    return false;
}

// The predicate reads r's fields through m_calcRow, which is restored even if the predicate
// throws.
bool DataSet::passesFilter(Row* r)
{
    if (!m_filter)
        return true;
    Row* saved = m_calcRow;
    m_calcRow = r;
    bool ok;
    try {
        ok = m_filter(*this);
    } catch (...) {
        m_calcRow = saved;
        throw;
    }
    m_calcRow = saved;
    return ok;
}

void DataSet::rebuildView(Bookmark keep)
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    const bool filtering = isFiltered();
    for (const auto& r : m_rows)
        if (!filtering || passesFilter(r.get()))
            m_view.push_back(r.get());
    m_lookupIndex.clear();
    // The kept row becomes current again if it is still in the view; otherwise the first row does.
    m_cur = m_view.empty() ? -1 : 0;
    if (keep)
        for (int i = 0; i < int(m_view.size()); ++i)
            if (m_view[size_t(i)]->id == keep)
                m_cur = i;
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
}

void DataSet::setFilter(std::function<bool(DataSet&)> predicate)
{
    m_filter = std::move(predicate);
    // A new predicate reshapes the view only while filtering is on; setFiltered likewise acts only
    // when a predicate is set.
    if (!isActive() || !m_filtered)
        return;
    checkBrowseMode();
    fetchAll();
    rebuildView(bookmark());
    notifyReset();
    Q_EMIT afterScroll();
}

void DataSet::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (!isActive() || !m_filter)
        return;
    checkBrowseMode();
    fetchAll();
    rebuildView(bookmark());
    notifyReset();
    Q_EMIT afterScroll();
}

// ---------------------------------------------------------------------------------------------------------
// Controls

void DataSet::disableControls()
{
    // Calls nest: only the enableControls that brings the count back to zero emits anything.
    ++m_disableCount;
}

void DataSet::enableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount > 0)
        return;
    // That call sends rowsReset and dataChanged whether or not anything changed in the meantime.
    m_changedWhileDisabled = false;
    // One reset for everything that happened meanwhile: views redraw, details follow the current row.
    Q_EMIT rowsReset();
    Q_EMIT dataChanged(nullptr);
}

void DataSet::notifyRowChanged(int row)
{
    m_lookupIndex.clear();
    // Any change drops the lookup indexes, even while views are not told.
    if (m_disableCount > 0) {
        m_changedWhileDisabled = true;
        return;
    }
    if (row >= 0)
        Q_EMIT rowChanged(row);
}

void DataSet::notifyReset()
{
    m_lookupIndex.clear();
    if (m_disableCount > 0) {
        m_changedWhileDisabled = true;
        return;
    }
    Q_EMIT rowsReset();
    Q_EMIT dataChanged(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Master-detail

void DataSet::setMasterLink(DataSet* master, const QString& param, const QString& masterField)
{
    // Calling again with the same master adds another parameter link, building a key of several
    // columns. A different master drops the old links and signal connections first.
    if (master != m_master) {
        if (m_master)
            disconnect(m_master, nullptr, this, nullptr);
        m_masterLinks.clear();
        m_master = master;
        m_hasMasterKey = false;
        if (!master)
            return;
        connect(master, &DataSet::afterScroll, this, &DataSet::masterChanged);
        connect(master, &DataSet::rowsReset, this, &DataSet::masterChanged);
        connect(master, &DataSet::afterClose, this, &DataSet::masterChanged);
        // A posted master (a new bill receiving its number) keeps the detail rows the operator entered:
        // the parameters take the new key without re-reading.
        connect(master, &DataSet::afterPost, this, [this] {
            const QVariantList key = masterKey();
            for (int i = 0; i < m_masterLinks.size(); ++i)
                setParam(m_masterLinks[i].first, key.value(i));
            m_lastMasterKey = key;
            m_hasMasterKey = true;
        });
        // Forgets a destroyed master, so later reads do not touch it.
        connect(master, &QObject::destroyed, this, [this] {
            m_master = nullptr;
            m_masterLinks.clear();
        });
    }
    if (!master)
        return;
    QString p = param.toUpper();
    if (p.startsWith(QLatin1Char(':')))
        p.remove(0, 1);
    m_masterLinks.append({p, masterField});
    m_hasMasterKey = false;
}

QVariantList DataSet::masterKey() const
{
    QVariantList key;
    for (const auto& link : m_masterLinks) {
        const Field* f = m_master && m_master->isActive() ? m_master->findField(link.second) : nullptr;
        key << (f ? f->value() : QVariant());
    }
    return key;
}

void DataSet::masterChanged()
{
    // Ignored while the master's controls are disabled or it is computing a row; such scrolls are
    // not moves by the operator.
    if (!m_master || m_master->controlsDisabled() || m_master->m_calcRow)
        return;
    const QVariantList key = masterKey();
    // An unchanged key does not re-read the detail.
    if (m_hasMasterKey && key.size() == m_lastMasterKey.size()) {
        bool same = true;
        for (int i = 0; i < key.size() && same; ++i)
            same = sameValue(key[i], m_lastMasterKey[i]) && key[i].isNull() == m_lastMasterKey[i].isNull();
        if (same)
            return;
    }
    for (int i = 0; i < m_masterLinks.size(); ++i)
        setParam(m_masterLinks[i].first, key.value(i));
    m_lastMasterKey = key;
    m_hasMasterKey = true;
    if (!isActive())
        return;
    if (isEditing())
        cancel();
    const State s = m_state;
    // Set to Inactive so that open, which returns at once for an active dataset, reads again.
    // stateChanged is sent only if the final state differs from before. A failed read leaves the
    // dataset inactive and empty.
    m_state = State::Inactive;
    try {
        open();
    } catch (...) {
        m_state = State::Inactive;
        resetRows();
        Q_EMIT stateChanged(m_state);
        throw;
    }
    if (m_state != s)
        Q_EMIT stateChanged(m_state);
}

// ---------------------------------------------------------------------------------------------------------
// Writing

void DataSet::ensureWritable() const
{
    if (!m_conn || !m_conn->isOpen())
        throw KxError(QStringLiteral("数据集没有可用的数据库连接"));
    if (m_updateTable.isEmpty())
        throw KxError(QStringLiteral("数据集没有指定要保存到的表"));
}

QStringList DataSet::writableColumns()
{
    // Column names are read once per connection and upper-cased. An empty answer throws and leaves
    // the cache empty, so the next write asks again.
    if (m_tableColumns.isEmpty()) {
        for (const QString& c : m_conn->dialect().columns(*m_conn, m_updateTable))
            m_tableColumns << c.toUpper();
        // Read with the columns, so a write sends nothing more than before.
        m_textLimits = m_conn->dialect().textLimits(*m_conn, m_updateTable);
        m_textLimitsRead = true;
        if (m_tableColumns.isEmpty())
            throw KxError(QStringLiteral("表“%1”不存在").arg(m_updateTable));
    }
    return m_tableColumns;
}

void DataSet::prepareWrite()
{
    ensureWritable();
    // Written fields are data fields meant for update whose name, in any case, is a column of the
    // table. Key fields are resolved here once for the whole pass.
    const QStringList cols = writableColumns();
    m_writeFields.clear();
    for (const auto& f : m_fields)
        if (f->m_kind == FieldKind::Data && f->m_inUpdate && cols.contains(f->m_name.toUpper()))
            m_writeFields.push_back(f.get());
    m_keyFieldPtrs.clear();
    for (const QString& k : m_keyFields)
        m_keyFieldPtrs.push_back(&fieldByName(k));
}

QVariantList DataSet::keyValuesOf(const Row* r, bool original) const
{
    QVariantList out;
    if (m_keyFields.isEmpty())
        throw KxError(QStringLiteral("数据集没有指定关键字段，不能保存到表“%1”").arg(m_updateTable));
    for (const QString& k : m_keyFields) {
        const Field& f = fieldByName(k);
        // After a cached edit the key comes from the row as read, so a row whose key was changed
        // is still found.
        const QVariantList& src = (original && !r->original.isEmpty()) ? r->original : r->values;
        out << src.value(f.m_column);
    }
    return out;
}


void DataSet::checkTextLength(const Field* f, const QVariant& v)
{
    if (v.isNull() || v.typeId() != QMetaType::QString)
        return;
    if (!m_textLimitsRead)
        writableColumns();
    // Limits are keyed by lower-cased name; a limit of 0, or no entry, means no check.
    const int limit = m_textLimits.value(f->m_name.toLower(), 0);
    // Counted in characters, as the column counts them; SQLite would keep a longer text whole.
    if (limit > 0 && v.toString().toUcs4().size() > limit)
        throw KxError(QStringLiteral("“%1”不能多于%2个字符，请重新输入").arg(f->displayLabel()).arg(limit));
}

void DataSet::writeInsert(Row* r)
{
    QStringList names, marks;
    QVariantList values;
    for (Field* f : m_writeFields) {
        const QVariant& v = r->values[f->m_column];
        if (v.isNull())
            continue; // the column's default applies
        checkTextLength(f, v);
        names << f->m_name;
        marks << QStringLiteral("?");
        values << v;
    }
    // A row whose written columns are all null is refused rather than inserted as all defaults.
    if (names.isEmpty())
        throw KxError(QStringLiteral("新记录没有任何内容，不能保存"));
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(m_updateTable, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    m_lastStatements << sql;
    runWrite(*m_conn, sql, values);
}

void DataSet::writeUpdate(Row* r)
{
    // Before the change: the row as read (cached mode) or as it was when editing began (immediate mode).
    const QVariantList& before = !r->original.isEmpty() ? r->original : m_editBackup;
    QStringList sets;
    QVariantList values;
    for (Field* f : m_writeFields) {
        const QVariant& now = r->values[f->m_column];
        const QVariant& was = before.value(f->m_column);
        // Only columns whose value differs from before are sent, and an update that changes
        // nothing is skipped.
        if (sameValue(now, was) && now.isNull() == was.isNull())
            continue;
        checkTextLength(f, now);
        sets << f->m_name + QStringLiteral(" = ?");
        values << now;
    }
    if (sets.isEmpty())
        return;
    QStringList where;
    for (const Field* f : m_keyFieldPtrs) {
        const QVariant v = before.value(f->m_column);
        // A null key is matched with IS NULL, since "= NULL" matches no row.
        if (v.isNull()) {
            where << f->m_name + QStringLiteral(" IS NULL");
        } else {
            where << f->m_name + QStringLiteral(" = ?");
            values << v;
        }
    }
    if (where.isEmpty())
        throw KxError(QStringLiteral("数据集没有指定关键字段，不能保存到表“%1”").arg(m_updateTable));
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_updateTable, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    m_lastStatements << sql;
    // No row touched means the row was changed or removed since reading; the throw leaves tx
    // uncommitted.
    if (runWrite(*m_conn, sql, values) == 0)
        throw KxError(QStringLiteral("要保存的记录在表“%1”中已不存在，可能已被其他用户修改或删除").arg(m_updateTable));
}

void DataSet::writeDelete(const QVariantList& keyValues)
{
    QStringList where;
    QVariantList values;
    for (int i = 0; i < m_keyFields.size(); ++i) {
        const Field& f = fieldByName(m_keyFields[i]);
        if (keyValues[i].isNull()) {
            where << f.m_name + QStringLiteral(" IS NULL");
        } else {
            where << f.m_name + QStringLiteral(" = ?");
            values << keyValues[i];
        }
    }
    const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_updateTable, where.join(QStringLiteral(" AND ")));
    m_lastStatements << sql;
    if (runWrite(*m_conn, sql, values) == 0)
        throw KxError(QStringLiteral("要删除的记录在表“%1”中已不存在，可能已被其他用户删除").arg(m_updateTable));
}

// Deletes run first, then updates, then inserts, so a new row may take a key that a deleted row
// freed. All run in one transaction, and a failing statement throws before commit with every row
// still pending.
void DataSet::applyUpdates()
{
    if (!isActive())
        throw notActive();
    if (isEditing())
        post();
    m_lastStatements.clear();
    if (!hasPendingChanges())
        return;
    fetchAll();
    prepareWrite();
    // When the caller already holds a transaction, statuses stay pending until it calls
    // commitUpdates, so after a rollback the changes can be sent again.
    const bool own = !m_conn->inTransaction();
    {
        CacheScope scope(*m_conn);
        Transaction tx(*m_conn);
        for (const auto& r : m_deleted)
            writeDelete(keyValuesOf(r.get(), true));
        for (const auto& r : m_rows)
            if (r->status == Row::Modified)
                writeUpdate(r.get());
        for (const auto& r : m_rows)
            if (r->status == Row::Inserted)
                writeInsert(r.get());
        tx.commit();
    }
    if (own)
        commitUpdates();
    Q_EMIT afterApply();
}

void DataSet::commitUpdates()
{
    for (const auto& r : m_rows) {
        // The row still being edited keeps its status and original values.
        if (r.get() == currentRowPtr() && isEditing())
            continue;
        r->status = Row::Unchanged;
        r->original.clear();
    }
    m_deleted.clear();
}

void DataSet::cancelUpdates()
{
    if (!isActive())
        return;
    if (isEditing())
        cancel();
    // A new row dropped here takes the cursor back to the row shown before it came, or else to the
    // nearest earlier row that stays, not to the first row.
    Bookmark keep = bookmark();
    Bookmark earlier = 0;
    if (const Row* cur = currentRowPtr(); cur && cur->status == Row::Inserted) {
        keep = m_shownBeforeInsert;
        for (int i = m_cur - 1; i >= 0 && !earlier; --i)
            if (m_view[size_t(i)]->status != Row::Inserted)
                earlier = m_view[size_t(i)]->id;
    }
    // Inserted rows are freed, and modified ones take back the values as read.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        Row* r = it->get();
        if (r->status == Row::Inserted) {
            it = m_rows.erase(it);
            continue;
        }
        if (r->status == Row::Modified) {
            r->values = r->original;
            r->original.clear();
            r->status = Row::Unchanged;
            r->calcValid = false;
        }
        ++it;
    }
    // Deleted rows return where they were, last deleted first.
    for (auto it = m_deleted.rbegin(); it != m_deleted.rend(); ++it) {
        std::unique_ptr<Row> r = std::move(*it);
        // Each recorded index was taken in the list as it stood after the earlier deletions, so
        // putting rows back in reverse rebuilds it. After deleting A at 2 and then B at 4, B
        // returns at 4 before A returns at 2. Indexes past the end clamp to the end.
        const size_t pos = std::min<size_t>(size_t(std::max(r->deletedAt, 0)), m_rows.size());
        r->deletedAt = -1;
        if (!r->original.isEmpty()) {
            r->values = r->original;
            r->original.clear();
        }
        r->status = Row::Unchanged;
        m_rows.insert(m_rows.begin() + qsizetype(pos), std::move(r));
    }
    m_deleted.clear();
    // When the row shown before the dropped insert no longer exists, the nearest earlier surviving
    // row is kept instead.
    if (earlier && std::none_of(m_rows.begin(), m_rows.end(), [keep](const auto& r) { return keep && r->id == keep; }))
        keep = earlier;
    rebuildView(keep);
    notifyReset();
    Q_EMIT afterScroll();
}

bool DataSet::hasPendingChanges() const
{
    if (!m_deleted.empty())
        return true;
    // An unposted change counts here, though pendingCount leaves it out.
    if (isEditing() && m_modified)
        return true;
    for (const auto& r : m_rows)
        if (r->status != Row::Unchanged)
            return true;
    return false;
}

int DataSet::pendingCount() const
{
    int n = int(m_deleted.size());
    for (const auto& r : m_rows)
        if (r->status != Row::Unchanged)
            ++n;
    return n;
}

// A null dataset or an unknown field gives empty text, 0 or 0.0 instead of throwing.
QString fieldText(const DataSet* ds, const QString& name)
{
    const Field* f = ds ? ds->findField(name) : nullptr;
    return f ? f->asString() : QString();
}

double fieldNumber(const DataSet* ds, const QString& name)
{
    const Field* f = ds ? ds->findField(name) : nullptr;
    return f ? f->asFloat() : 0.0;
}

int fieldInt(const DataSet* ds, const QString& name)
{
    const Field* f = ds ? ds->findField(name) : nullptr;
    return f ? f->asInt() : 0;
}

} // namespace kx
