/*
 * Implements the grid editor. createEditor picks a combo box for the one field given to
 * setChoices, a validated line edit for numeric cell values, or the standard editor otherwise.
 * setEditorData and setModelData tell the two custom editors apart by their type and object name.
 * MakeTypable installs the delegate on a grid and keeps the dataset's current row in step with the
 * grid's.
 */
#include "basicdata/figuredelegate.h"

#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>

namespace kx {

namespace {

// The choice is made per cell from the type of its EditRole value, not per column.
bool isFigure(const QVariant& v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Float || t == QMetaType::Int || t == QMetaType::LongLong;
}

} // namespace

void FigureDelegate::setChoices(const QString& field, std::function<QStringList()> choices)
{
    m_choiceField = field;
    m_choices = std::move(choices);
}

QWidget* FigureDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The choice list takes precedence over the figure editor; the column's field name is matched
    // without regard to case.
    if (m_choices && modelFieldName(index.model(), index.column()).compare(m_choiceField, Qt::CaseInsensitive) == 0) {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("ChoiceList"));
        box->addItems(m_choices());
        return box;
    }
    if (isFigure(index.data(Qt::EditRole))) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QStringLiteral("FigureEdit"));
        auto* v = new QDoubleValidator(e);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        e->setValidator(v);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void FigureDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant v = index.data(Qt::EditRole);
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for a value not in the list, which leaves no current item;
        // setModelData then writes nothing and the cell keeps its value.
        box->setCurrentIndex(box->findText(v.toString().trimmed()));
    } else if (auto* e = qobject_cast<QLineEdit*>(editor); e && editor->objectName() == QLatin1String("FigureEdit")) {
        // The C locale and 15 significant digits match the validator and the parse in
        // setModelData. Example: 12.5 shows as "12.5", and a null value opens an empty field.
        e->setText(v.isNull() ? QString() : QLocale::c().toString(v.toDouble(), 'g', 15));
        // The figure typed replaces the one shown.
        e->selectAll();
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void FigureDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (box->currentIndex() >= 0)
            model->setData(index, box->currentText());
    } else if (auto* e = qobject_cast<QLineEdit*>(editor); e && editor->objectName() == QLatin1String("FigureEdit")) {
        const QString text = e->text().trimmed();
        bool ok = false;
        const double d = QLocale::c().toDouble(text, &ok);
        // An emptied field stores a null value, and text the C locale cannot read as a number
        // stores nothing. Example: "3.14159" stores 3.14159, "" stores null and "abc" leaves the
        // cell unchanged.
        if (text.isEmpty())
            model->setData(index, QVariant());
        else if (ok)
            model->setData(index, d);
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

FigureDelegate* MakeTypable(Grid* grid, DataSetModel* model)
{
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                          QAbstractItemView::SelectedClicked);
    auto* delegate = new FigureDelegate(grid);
    grid->setItemDelegate(delegate);
    // The connection's context is the model, so it ends when the model is destroyed. An invalid
    // index, as when the grid loses its current cell, leaves the dataset's cursor where it was.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, model, [model](const QModelIndex& i) {
        if (i.isValid())
            model->setCurrentRow(i.row());
    });
    return delegate;
}

} // namespace kx
