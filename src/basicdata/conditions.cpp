/*
 * Turns the condition rows of a filter dialog into where-clause text. Each row's operator maps to
 * its SQL symbol, and the operand becomes a quoted literal, wrapped in % for like. The list keeps
 * each key once by updating op and operand in place on a repeat, and joins the rows with " and ".
 */
#include "basicdata/conditions.h"

#include "data/dialect.h"

namespace kx {

namespace {

// Returns an empty string only for a value outside the four enumerators.
QString opText(ConditionRow::Op op)
{
    switch (op) {
    case ConditionRow::Op::Like: return QStringLiteral("like");
    case ConditionRow::Op::Equal: return QStringLiteral("=");
    case ConditionRow::Op::AtLeast: return QStringLiteral(">=");
    case ConditionRow::Op::AtMost: return QStringLiteral("<=");
    }
    return QString();
}

// The operand as an SQL literal: for the engine when one is given (right whatever the server's string
// settings), else as the condition list shows it.
QString literal(const ConditionRow& r, const Dialect* dialect)
{
    // Like wraps the operand in % on both sides, so "t" matches anywhere in the column.
    const QString v = r.op == ConditionRow::Op::Like ? QStringLiteral("%") + r.operand + QStringLiteral("%") : r.operand;
    return dialect ? dialect->literal(v) : Dialect::quote(v);
}

// The blank flags set the spacing. An Equal row on operand 3 with blankBeforeOp gives " ='3'", and
// without it gives "= '3'". Like always has a blank after its word.
QString valueWith(const ConditionRow& r, const QString& op, const Dialect* dialect = nullptr)
{
    QString v = r.blankBeforeOp ? QStringLiteral(" ") : QString();
    v += op;
    if (r.op == ConditionRow::Op::Like || !r.blankBeforeOp)
        v += QLatin1Char(' ');
    v += literal(r, dialect);
    if (r.closeParen)
        v += QLatin1Char(')');
    return v;
}

} // namespace

QString ConditionRow::valueText() const
{
    return valueWith(*this, opText(op));
}

QString ConditionRow::sql(const Dialect& dialect) const
{
    QString left = column;
    QString op = opText(this->op);
    if (this->op == Op::Like) {
        // Code and name searches ignore case on both engines; a number column is searched as its text.
        if (dialect.isPostgres())
            op = QStringLiteral("ilike");
        // Only a column named credit, in any case, is cast; other columns go in unchanged.
        if (dialect.isPostgres() && left.compare(QLatin1String("credit"), Qt::CaseInsensitive) == 0)
            left = QStringLiteral("CAST(") + left + QStringLiteral(" AS VARCHAR)");
    }
    return QStringLiteral("(") + left + QLatin1Char(' ') + valueWith(*this, op, &dialect) + QStringLiteral(")");
}

int ConditionList::indexOf(const QString& key) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].key == key)
            return i;
    return -1;
}

void ConditionList::set(const ConditionRow& row)
{
    const int i = indexOf(row.key);
    if (i < 0) {
        m_rows.append(row);
        return;
    }
    // Key, column, closeParen and blankBeforeOp of the listed row stay as they were.
    m_rows[i].op = row.op;
    m_rows[i].operand = row.operand;
}

void ConditionList::removeAt(int index)
{
    if (index >= 0 && index < m_rows.size())
        m_rows.removeAt(index);
}

// With one row, that row goes whatever current is, even -1.
void ConditionList::doubleClick(int current)
{
    if (m_rows.size() <= 1)
        m_rows.clear();
    else
        removeAt(current);
}

QString ConditionList::build(const Dialect& dialect) const
{
    QString out;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i > 0)
            out += QStringLiteral(" and ");
        out += m_rows[i].sql(dialect);
    }
    return out;
}

} // namespace kx
