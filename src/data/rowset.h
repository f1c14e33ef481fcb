#pragma once
#include <QList>
#include <QStringList>
#include <QVariant>

namespace kx {

// Rows read in one go: column names as the engine gave them, values row by row.
// Column lookup ignores case (PostgreSQL folds unquoted names to lower case).
struct RowSet {
    QStringList columns;
    QList<QVariantList> rows;

    int size() const { return int(rows.size()); }
    bool isEmpty() const { return rows.isEmpty(); }
    int indexOf(const QString& column) const
    {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    }
    QVariant value(int row, const QString& column) const
    {
        const int c = indexOf(column);
        return (c < 0 || row < 0 || row >= rows.size()) ? QVariant() : rows[row][c];
    }
    QVariant value(int row, int column) const { return rows.value(row).value(column); }
};

} // namespace kx
