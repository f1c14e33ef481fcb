#pragma once
// A window's DataSet as a report data set: the rows it holds (all of them: a data set that reads on
// demand is read to the end before printing), its current row, and its fields' captions.
#include "data/dataset.h"
#include "printing/reportsource.h"

#include <QPointer>

#include <memory>

namespace kx::printing {

class DataSetSource : public ReportSource {
public:
    explicit DataSetSource(DataSet* dataSet) : m_ds(dataSet) {}

    bool isOpen() const override { return m_ds && m_ds->isActive(); }
    QStringList fieldNames() const override { return m_ds ? m_ds->fieldNames() : QStringList(); }
    int rowCount() const override
    {
        if (!isOpen())
            return 0;
        if (m_ds->canFetchMore())
            m_ds->fetchAll();
        return m_ds->recordCount();
    }
    QVariant value(int row, const QString& field) const override
    {
        if (!isOpen())
            return QVariant();
        const Field* f = m_ds->findField(field);
        return f ? m_ds->valueAt(row, f) : QVariant();
    }
    int currentRow() const override { return isOpen() ? m_ds->currentRow() : -1; }
    QString label(const QString& field) const override
    {
        const Field* f = m_ds ? m_ds->findField(field) : nullptr;
        return f ? f->displayLabel() : field;
    }

private:
    QPointer<DataSet> m_ds;
};

inline std::shared_ptr<ReportSource> reportSource(DataSet* dataSet)
{
    return std::make_shared<DataSetSource>(dataSet);
}

} // namespace kx::printing
