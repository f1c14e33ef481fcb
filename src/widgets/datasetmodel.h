#pragma once
// Shows any dataset in a Qt item view: its visible fields as columns in order, display labels as headers,
// display formats applied. Edits go through the dataset (edit, set, post), so its handlers and checks apply.
// Rows that are not yet read are fetched as the view scrolls (canFetchMore/fetchMore).
#include "data/dataset.h"
#include "widgets/listcolumns.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace kx {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(DataSet* dataSet = nullptr, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_ds; }
    void setDataSet(DataSet* ds);
    // The field shown in a column (null for an invalid column), and the column of a field (-1 when hidden).
    Field* fieldAt(int column) const;
    int columnOf(const Field* f) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Moves the dataset to the row, edits, sets and posts; a refusal is shown by the exception policy and
    // leaves the value unchanged (returns false).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // With auto-edit off, cells are editable only while the dataset is already in edit or insert state
    // (a detail grid that may be typed in only while its bill is being edited). On by default.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    // The dataset's current row (0-based, -1 when none).
    int currentRow() const;

public Q_SLOTS:
    // Makes the row current in the dataset (a view's selection moved); a refusal is shown, not thrown.
    void setCurrentRow(int row);

Q_SIGNALS:
    // The dataset's cursor moved (follow it with the view's current index).
    void currentRowChanged(int row);

private:
    void reset();
    void connectDataSet();

    QPointer<DataSet> m_ds;
    QList<Field*> m_columns;
    int m_rows = 0;
    bool m_fetching = false;
    bool m_autoEdit = true;
};

} // namespace kx
