#pragma once
// Many rows handed to one statement as a table of values, for work done over a set of rows at once (the
// stock-flow rows of a posting, the balances it changes, the costs a recompute writes).
//
// The statement names the rows as the table V with the columns given here:
//     INSERT INTO T (A, B) SELECT A, B FROM V
//     INSERT INTO T (A, B) SELECT A, B FROM V WHERE 1 = 1 ON CONFLICT (A) DO UPDATE SET B = excluded.B
//     UPDATE T SET B = V.B FROM V WHERE T.A = V.A
// (an upsert from a SELECT needs its WHERE, or SQLite reads ON CONFLICT as a join's). They reach the
// server as few times as the engine allows: PostgreSQL takes each column as one array, so any number of
// rows is one statement whose text is the same every time; SQLite, in the process, runs a write once per
// row, prepared once, and a read over a few hundred values at a time. The statement must therefore do
// for each row what it does for all: no row's work may depend on another row of the set. The values are
// bound, never written into the text, so every figure arrives exactly as the program holds it.
#include "data/rowset.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

namespace kx {

class Connection;

class ValueRows {
public:
    enum class Type { Text, Number, Integer, Date };
    struct Column {
        QString name;
        Type type;
    };

    explicit ValueRows(QList<Column> columns);

    // One row, its values in the order of the columns; a null QVariant is NULL.
    void add(const QVariantList& values);
    int size() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    void clear() { m_rows.clear(); }

    // Runs the statement over the rows (as V), the statement's own "?" values after them; nothing is sent
    // when there are no rows. Returns the rows the statement changed.
    int exec(Connection& c, const QString& statement, const QVariantList& params = {}) const;
    // INSERT INTO table (the columns) SELECT the columns FROM V, then tail (an ON CONFLICT clause).
    int insertInto(Connection& c, const QString& table, const QString& tail = {}) const;
    // A query over the rows: "SELECT ... FROM V JOIN T ON ...". Its answer comes in pieces on SQLite: sort
    // it where the order matters.
    RowSet query(Connection& c, const QString& statement, const QVariantList& params = {}) const;

private:
    enum class Use { Read, Write, Insert };
    QString names() const;
    // Hands `send` the statement over all the rows at once, or over a few at a time, or over each in turn,
    // with its values. Use::Insert: the statement's "%1" takes the row's values.
    void run(Connection& c, const QString& statement, const QVariantList& params, Use use,
             const std::function<void(const QString&, const QVariantList&)>& send) const;

    QList<Column> m_columns;
    QList<QVariantList> m_rows;
};

} // namespace kx
