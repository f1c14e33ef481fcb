#pragma once
// Search conditions of the master-data windows: the condition list a filter dialog collects and the
// where-clause text built from it. The operator's text enters the clause only as a quoted literal.
#include <QList>
#include <QString>

namespace kx {

class Dialect;

// One condition: the item caption it is listed under, the left-hand SQL expression, an operator and the
// operand the operator typed or chose.
struct ConditionRow {
    enum class Op { Like, Equal, AtLeast, AtMost };
    QString key;
    QString column;
    Op op = Op::Like;
    QString operand;
    bool closeParen = false;   // the column opens a sub-select that the value closes
    bool blankBeforeOp = false; // " ='3'" as the level item writes it

    // The value as the condition list shows it: like '%t%', >= '2024-01-05', ='3' ...
    QString valueText() const;
    // "(" + column + " " + value + ")" for the given engine.
    QString sql(const Dialect& dialect) const;
};

// The rows of a filter dialog; each key at most once.
class ConditionList {
public:
    // Adds the row, or when its key is listed already replaces that row's operator and operand
    // (the row keeps its column and place).
    void set(const ConditionRow& row);
    void removeAt(int index);
    void clear() { m_rows.clear(); }
    // A double click in the list: with at most one row the list empties, otherwise the current row goes.
    void doubleClick(int current);

    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const ConditionRow& at(int i) const { return m_rows.at(i); }
    int indexOf(const QString& key) const;

    // The where-clause text: each row in parentheses, joined by " and "; empty for an empty list.
    QString build(const Dialect& dialect) const;

private:
    QList<ConditionRow> m_rows;
};

} // namespace kx
