#pragma once
// A lookup: the rows of one query held in memory, with a hash index per located key so that a
// name lookup or a row filler costs the same whatever the size of the table.
#include "data/rowset.h"

#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

namespace kx {

class Connection;

class LookupTable {
public:
    LookupTable(const QString& name, const QString& sql) : m_name(name), m_sql(sql) {}

    const QString& name() const { return m_name; }
    const QString& sql() const { return m_sql; }

    // Reads the rows again; the indexes are rebuilt on the next locate.
    void open(Connection& c);
    void close();
    bool isOpen() const { return m_open; }
    // Adopts rows read elsewhere (the rows of one query).
    void setRows(RowSet rows);

    const RowSet& rows() const { return m_rows; }
    int size() const { return m_rows.size(); }
    bool hasColumn(const QString& column) const { return m_rows.indexOf(column) >= 0; }

    // Whole-value match on the text of the key; the first matching row, or -1. Moves the current row
    // to the found row. Throws when the column does not exist.
    int locate(const QString& column, const QVariant& key);
    int locate(const QString& column1, const QVariant& key1, const QString& column2, const QVariant& key2);
    int currentRow() const { return m_current; }

    // A value of a row; throws when the column does not exist.
    QVariant value(int row, const QString& column) const;

private:
    int column(const QString& name) const;
    static QString keyText(const QVariant& v);
    // FNV-1a over the UTF-16 units: cheaper than the library's seeded string hash for short keys.
    struct KeyHash {
        size_t operator()(const QString& s) const noexcept
        {
            size_t h = 14695981039346656037ull;
            for (const QChar ch : s) {
                h ^= ch.unicode();
                h *= 1099511628211ull;
            }
            return h;
        }
    };
    using Index = std::unordered_map<QString, int, KeyHash>;
    const Index& index(const std::vector<int>& cols);

    QString m_name;
    QString m_sql;
    RowSet m_rows;
    bool m_open = false;
    int m_current = -1;
    std::vector<std::pair<std::vector<int>, std::unique_ptr<Index>>> m_indexes;   // by column positions
    mutable QList<QPair<QString, int>> m_columnCache;  // column position by name as spelled by callers
};

} // namespace kx
