#pragma once
// What the report engine reads of a data set: its fields, its rows and the row the window stands on.
// Windows hand their data sets through an adapter; tests feed rows directly with RowSetSource.
#include "data/rowset.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace kx::printing {

class ReportSource {
public:
    virtual ~ReportSource() = default;
    // A data set that is not open prints as one without rows.
    virtual bool isOpen() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual int rowCount() const = 0;
    // Field lookup ignores case; an unknown field gives an invalid value.
    virtual QVariant value(int row, const QString& field) const = 0;
    // The row the window stands on (bills print their master row from it); -1 when there is none.
    virtual int currentRow() const = 0;
    // The field's caption where the data set knows one (used by the designer and the generator).
    virtual QString label(const QString& field) const { return field; }
};

// Rows held in memory.
class RowSetSource : public ReportSource {
public:
    RowSetSource() = default;
    explicit RowSetSource(RowSet rows, int current = 0) : m_rows(std::move(rows)), m_current(current), m_open(true) {}

    void setRows(RowSet rows) { m_rows = std::move(rows); m_open = true; }
    void setCurrentRow(int row) { m_current = row; }
    void setOpen(bool open) { m_open = open; }
    const RowSet& rows() const { return m_rows; }

    bool isOpen() const override { return m_open; }
    QStringList fieldNames() const override { return m_rows.columns; }
    int rowCount() const override { return m_open ? m_rows.size() : 0; }
    QVariant value(int row, const QString& field) const override { return m_rows.value(row, field); }
    int currentRow() const override
    {
        return (m_open && m_current >= 0 && m_current < m_rows.size()) ? m_current : -1;
    }

private:
    RowSet m_rows;
    int m_current = 0;
    bool m_open = false;
};

} // namespace kx::printing
