#pragma once
// Streams the report procedures answer: rows built from the rows of one ordered statement as the
// caller reads them, so a report of a whole history shows its first page at the cost of the engine's
// first rows, and the rest is read only when the caller asks for it.
#include "data/rowstream.h"

#include <deque>
#include <functional>

namespace kx {
class Connection;
}

namespace kx::server {

// Rows a procedure derives from the rows of an ordered statement (read by a PagedQuery): each row of the
// statement goes to take(), which puts out any number of rows; finish() runs at the statement's end.
class DerivedStream : public RowStream {
public:
    DerivedStream(Connection& c, Statement statement, int firstPage = 512);

    const QStringList& columns() const override { return m_columns; }
    const QList<QMetaType::Type>& types() const override { return m_types; }
    bool next(QVariantList& row) override;

protected:
    virtual void take(const QVariantList& in) = 0;
    virtual void finish() {}
    void put(QVariantList row) { m_out.push_back(std::move(row)); }
    // The position of a column of the statement (ignoring case), or -1.
    int inputColumn(const QString& name) const;

    PagedQuery m_in;
    QStringList m_columns;              // what the stream answers; subclasses set them in their constructor
    QList<QMetaType::Type> m_types;

private:
    std::deque<QVariantList> m_out;
    bool m_ended = false;
};

// Row kinds of a grouped list (its ROWKIND column).
enum RowKind { LineRow = 0, HeadingRow = 1, SubtotalRow = 2 };

// How a line list reads by goods or by party: a heading row before each group's lines (the group's
// name in BILLCODE, its own columns repeated, figures empty) and a "小计" row after them.
struct Grouping {
    QString key;              // the group's column; the statement lists each group's lines together
    QStringList carried;      // columns the heading and the subtotal repeat from the group's lines
    QStringList title;        // columns joined into the heading's BILLCODE
    QStringList amounts;      // money summed in the subtotal, to the cent
    QStringList quantities;   // summed only while every line of the group is in the same UNIT
    // Figures of the subtotal worked out from its sums (a margin); gets the row and a column finder.
    std::function<void(QVariantList& row, const std::function<int(const char*)>& col)> complete;
};

// The lines of an ordered statement with their groups' headings and subtotals. The rows answered are
// ID (numbering every row in order), the statement's columns, and ROWKIND.
class GroupedLines : public DerivedStream {
public:
    GroupedLines(Connection& c, Statement statement, Grouping grouping, int firstPage = 512);

protected:
    void take(const QVariantList& in) override;
    void finish() override;

private:
    QVariantList blank(RowKind kind);
    void closeGroup();

    Grouping m_g;
    int m_key = -1, m_label = -1, m_unit = -1;
    QList<int> m_carried, m_title, m_amounts, m_quantities;
    qlonglong m_id = 0;
    bool m_open = false;
    QVariant m_groupKey;
    QVariantList m_first;          // the group's first line (output positions)
    QList<double> m_sums;          // amounts then quantities
    bool m_oneUnit = true;
    QVariant m_groupUnit;
};

} // namespace kx::server
