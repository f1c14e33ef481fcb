#pragma once
// The cell editor of the bill line grids: every cell but a date is typed as text and reaches the
// window's model as the text typed, so the window's own checks read it (a figure keeps every decimal
// typed, and text that is no figure gets the window's message). Qt's own editors would be spin boxes:
// a whole-number column would take "2.5" as 25, a price would be cut to two decimals, and Up and Down
// would step the figure instead of moving between lines.
#include <QStyledItemDelegate>

namespace kx::documents {

class LineCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

} // namespace kx::documents
