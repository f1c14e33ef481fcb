#include "documents/linecelldelegate.h"

#include "widgets/datepicker.h"

#include <QLineEdit>
#include <QLocale>

namespace kx::documents {

namespace {

bool isDateValue(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::QDate || t == QMetaType::QDateTime;
}

bool isFigure(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int || t == QMetaType::LongLong
           || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

} // namespace

QWidget* LineCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (isDateValue(index.data(Qt::EditRole))) {
        // A date typed into the cell as into every date box of the program.
        auto* d = new DatePicker(parent);
        d->setFrame(false);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    }
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("CellEdit"));
    e->setFrame(false);
    const QVariant align = index.data(Qt::TextAlignmentRole);
    if (align.isValid())
        e->setAlignment(Qt::Alignment(align.toInt()));
    return e;
}

void LineCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e || e->objectName() != QLatin1String("CellEdit")) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QVariant v = index.data(Qt::EditRole);
    // A figure as stored, every decimal of it; the text typed replaces it.
    e->setText(v.isNull() ? QString() : isFigure(v) ? QLocale::c().toString(v.toDouble(), 'g', 15) : v.toString());
    e->selectAll();
}

void LineCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e || e->objectName() != QLatin1String("CellEdit")) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // A cell opened and left as it was changes nothing (no repricing, no second look-up of the goods).
    if (!e->isModified())
        return;
    model->setData(index, e->text(), Qt::EditRole);
}

} // namespace kx::documents
