/*
 * Exposes a DataSet to Qt views as a table with one row per record the model has announced and one
 * column per visible field. It keeps its own row count and column list, rebuilt on reset and
 * adjusted by the data set's row signals, so each insert or remove reaches views as a begin/end
 * pair with the count changed in between. Cell texts, values, alignment and header data come from
 * the data set and its fields, and calls into the data set are wrapped in guarded. Edits go back
 * through setValueAt when flags allow them, and further records are loaded through canFetchMore
 * and fetchMore.
 */
#include "widgets/datasetmodel.h"

#include "support/guard.h"

#include <QApplication>
#include <QFontMetrics>

namespace kx {

// Goes through setDataSet, so the first data set is connected and counted exactly as a later one
// would be.
DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent) : QAbstractTableModel(parent)
{
    setDataSet(dataSet);
}

// Everything runs between beginResetModel and endResetModel. Every connection from the old data
// set to this model is dropped, lambdas included, so its signals no longer touch the new counts.
// With a null or inactive set, the model stays empty.
void DataSetModel::setDataSet(DataSet* ds)
{
    beginResetModel();
    if (m_ds)
        disconnect(m_ds, nullptr, this, nullptr);
    m_ds = ds;
    m_columns.clear();
    m_rows = 0;
    if (m_ds) {
        if (m_ds->isActive())
            m_columns = m_ds->visibleFields();
        m_rows = m_ds->isActive() ? m_ds->recordCount() : 0;
        connectDataSet();
    }
    endResetModel();
}

void DataSetModel::connectDataSet()
{
    DataSet* ds = m_ds;
    connect(ds, &DataSet::rowsReset, this, &DataSetModel::reset);
    connect(ds, &DataSet::layoutChanged, this, &DataSetModel::reset);
    // Each announced row opens a begin pair here, and its done signal raises or lowers m_rows
    // before closing it.
    connect(ds, &DataSet::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(ds, &DataSet::rowInserted, this, [this](int) {
        ++m_rows;
        endInsertRows();
    });
    connect(ds, &DataSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(ds, &DataSet::rowRemoved, this, [this](int) {
        --m_rows;
        endRemoveRows();
    });
    // Changes to rows beyond the announced count, or with no columns, are not passed on.
    connect(ds, &DataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < m_rows && !m_columns.isEmpty())
            Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    // A packet is appended only when it starts right after the known rows: with m_rows at 100,
    // rows 100 to 149 insert 50 rows and m_rows becomes 150. Any other start resets the whole
    // model.
    connect(ds, &DataSet::rowsFetched, this, [this](int first, int last) {
        if (first != m_rows)
            return reset();
        beginInsertRows({}, first, last);
        m_rows = last + 1;
        endInsertRows();
    });
    connect(ds, &DataSet::afterScroll, this, [this] { Q_EMIT currentRowChanged(currentRow()); });
    // Empties columns and rows when the data set is destroyed, so views stop asking for its cells.
    connect(ds, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_columns.clear();
        m_rows = 0;
        endResetModel();
    });
}

// Re-reads columns and count from the data set, then reports the current row after the reset, so
// listeners see it against the new rows.
void DataSetModel::reset()
{
    beginResetModel();
    m_columns = (m_ds && m_ds->isActive()) ? m_ds->visibleFields() : QList<Field*>();
    if (m_columns.isEmpty() && m_ds && m_ds->fieldCount() > 0 && m_ds->isActive())
        m_columns = m_ds->visibleFields();
    m_rows = (m_ds && m_ds->isActive()) ? m_ds->recordCount() : 0;
    endResetModel();
    Q_EMIT currentRowChanged(currentRow());
}

Field* DataSetModel::fieldAt(int column) const
{
    return (column >= 0 && column < m_columns.size()) ? m_columns[column] : nullptr;
}

int DataSetModel::columnOf(const Field* f) const
{
    return int(m_columns.indexOf(const_cast<Field*>(f)));
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // A row is served only when both the model's count and the data set's count include it.
    if (!m_ds || !index.isValid() || index.row() >= m_rows || index.row() >= m_ds->recordCount())
        return {};
    Field* f = fieldAt(index.column());
    if (!f)
        return {};
    QVariant out;
    switch (role) {
    case Qt::DisplayRole:
        // A failing calculation must not escape into the view's painting.
        guarded([&] { out = m_ds->displayTextAt(index.row(), f); });
        return out;
    case Qt::EditRole:
        guarded([&] { out = m_ds->valueAt(index.row(), f); });
        return out;
    case Qt::TextAlignmentRole: {
        // Float and Integer columns align right; String and Unknown columns are checked cell by
        // cell by their value's type; all others align left.
        bool figure = f->type() == FieldType::Float || f->type() == FieldType::Integer;
        if (!figure && (f->type() == FieldType::String || f->type() == FieldType::Unknown)) {
            // A column an embedded database typed by its first row (or not at all, when the lines were
            // empty) still shows the figures typed into it on the right, like those read back.
            QVariant v;
            guarded([&] { v = m_ds->valueAt(index.row(), f); });
            const int t = v.typeId();
            figure = t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int || t == QMetaType::LongLong;
        }
        return QVariant::fromValue(Qt::Alignment((figure ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        // Rows are numbered from one: row 0 shows 1.
        if (role == Qt::DisplayRole && section >= 0 && section < m_rows)
            return section + 1;
        return {};
    }
    Field* f = fieldAt(section);
    if (!f)
        return {};
    if (role == Qt::DisplayRole)
        return f->displayLabel();
    // Layouts find a column by its field, whatever label the window gave it.
    if (role == FieldNameRole)
        return f->name();
    // The width is displayWidth in average characters plus 8 pixels: a width of 10 with 7-pixel
    // characters gives 78 pixels. The height is the font height plus 6.
    if (role == Qt::SizeHintRole && f->displayWidth() > 0) {
        const QFontMetrics fm(QApplication::font());
        return QSize(f->displayWidth() * fm.averageCharWidth() + 8, fm.height() + 6);
    }
    return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    Field* f = fieldAt(index.column());
    // A cell is editable only when the data set allows changes, the field is a Data field and not
    // read-only, and either auto-edit is on or the set is already editing.
    if (m_ds && f && m_ds->canModify() && f->kind() == FieldKind::Data && !f->isReadOnly()
        && (m_autoEdit || m_ds->isEditing()))
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Checks flags again, so a cell that is not editable is never written through this call.
    if (role != Qt::EditRole || !index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    Field* f = fieldAt(index.column());
    return guarded([&] { m_ds->setValueAt(index.row(), f, value); });
}

bool DataSetModel::canFetchMore(const QModelIndex& parent) const
{
    // Stays false while a fetch is running, so views do not start a second one.
    return !parent.isValid() && m_ds && !m_fetching && m_ds->canFetchMore();
}

void DataSetModel::fetchMore(const QModelIndex& parent)
{
    // Views may ask again while the rows of the last packet are being announced.
    if (parent.isValid() || !m_ds || m_fetching)
        return;
    // The flag covers only the guarded call and is cleared once it returns.
    m_fetching = true;
    guarded([&] { m_ds->fetchMore(); });
    m_fetching = false;
}

int DataSetModel::currentRow() const
{
    // Gives -1 when there is no data set or it is inactive.
    return m_ds && m_ds->isActive() ? m_ds->currentRow() : -1;
}

void DataSetModel::setCurrentRow(int row)
{
    // The row is set only when it differs from the current one, so staying on the same row sends
    // no change to the data set.
    if (m_ds && m_ds->isActive() && row != m_ds->currentRow())
        guarded([&] { m_ds->setCurrentRow(row); });
}

} // namespace kx
