#pragma once
// The editor of the master-data grids: figures are typed as text and stored as typed (a price keeps
// every decimal; a spin box would round it to two), an empty cell stores nothing; a column may offer a
// fixed list of texts instead (the unit name of an auxiliary unit).
#include <QStyledItemDelegate>

#include <functional>

namespace kx {

class DataSetModel;
class Grid;

class FigureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The texts offered for a field (by name, ignoring case).
    void setChoices(const QString& field, std::function<QStringList()> choices);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QString m_choiceField;
    std::function<QStringList()> m_choices;
};

// Makes a grid over a dataset take typing: a typed key, F2 or a double click opens the cell (when the
// model lets it), figures go through a FigureDelegate (returned), and the dataset's cursor follows the
// grid's current row.
FigureDelegate* MakeTypable(Grid* grid, DataSetModel* model);

} // namespace kx
