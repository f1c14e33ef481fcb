/*
 * Runs a one-table master-data window: a list of a DataSet's rows, flat or as a key/parent tree,
 * plus line edits and check boxes bound to fields by their "dataField" property. The new, edit,
 * delete, cancel and post actions go through TDBOperation. setSingleDataSet binds the dataset;
 * until it is called, the actions warn and formShow reports an error. The dataset's state drives
 * the buttons, the editors and the state shape; its data, scroll and reset signals refill the
 * editors. Closing the window cancels an open edit and rereads the data module's lookups.
 */
#include "app/formsingletable.h"

#include "ui_formsingletable.h"

#include "app/dmdata.h"
#include "app/global.h"
#include "app/routines.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/keyparenttree.h"
#include "widgets/listviews.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeView>

namespace kx {

namespace {

// The row of the innermost model behind a view's index (through title and tree proxies).
int sourceRowOf(QModelIndex i)
{
    // Walks down through every proxy layer, such as the view's title proxy and the tree model,
    // until the model is no proxy, so the row returned is the dataset's own row.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(i.model()))
        i = proxy->mapToSource(i);
    return i.row();
}

} // namespace

TFormSingleTable::TFormSingleTable(QWidget* parent) : TFormRoot(parent), ui(std::make_unique<Ui::FormSingleTable>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormSingleTable"));
    // The large title is shown by the windows that carry one (the code tables and the trees).
    ui->LabelTitle->hide();
    // The actions' shortcuts work anywhere in the window. Ctrl+C and Ctrl+X inside a text box keep
    // copying and cutting the text, as text boxes do everywhere else on the desktop.
    addActions(findChildren<QAction*>());
    for (QAction* a : findChildren<QAction*>())
        a->setShortcutContext(Qt::WindowShortcut);
    ui->ToolButtonNEW->setDefaultAction(ui->ActionNew);
    ui->ToolButtonEDIT->setDefaultAction(ui->ActionEdit);
    ui->ToolButtonDELETE->setDefaultAction(ui->ActionDelete);
    ui->ToolButtonCANCEL->setDefaultAction(ui->ActionCancel);
    ui->ToolButtonPOST->setDefaultAction(ui->ActionPost);
    ui->ToolButtonPRINT->setDefaultAction(ui->ActionPrint);

    DBOperation1 = new TDBOperation(this);
    DBOperation1->FORMCOM = this;

    // Every handler runs inside guarded, as each slot of this window does, so one helper can
    // connect all five actions.
    const auto bind = [this](QAction* a, void (TFormSingleTable::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(ui->ActionNew, &TFormSingleTable::ActionNewExecute);
    bind(ui->ActionEdit, &TFormSingleTable::ActionEditExecute);
    bind(ui->ActionDelete, &TFormSingleTable::ActionDeleteExecute);
    bind(ui->ActionCancel, &TFormSingleTable::ActionCancelExecute);
    bind(ui->ActionPost, &TFormSingleTable::ActionPostExecute);
    connect(ui->ToolButtonRefresh, &QToolButton::clicked, this, [this] { guarded([this] { ActionRefreshExecute(); }); });
    connect(ui->ToolButtonClose, &QToolButton::clicked, this, [this] { guarded([this] { ToolButtonCloseClick(); }); });

    // The model starts with no dataset; setSingleDataSet gives it one.
    m_model = new DataSetModel(nullptr, this);
    ui->cxDBTreeList->setSourceModel(m_model);
    connect(m_model, &DataSetModel::currentRowChanged, this, [this] { followCurrentRow(); });
    const auto listClick = [this](const QModelIndex& index) {
        guarded([this, index] {
            // While a record is being edited, a click does not move the current row, and
            // cxDBTreeListDblClick returns at once.
            if (m_single && index.isValid() && !editing())
                m_single->setCurrentRow(sourceRowOf(index));
            cxDBTreeListDblClick();
        });
    };
    connect(ui->cxDBTreeList, &QTreeView::clicked, this, listClick);
    connect(ui->cxDBTreeList, &QTreeView::doubleClicked, this, listClick);
    // bindEditors runs once, over the editors that setupUi made. dsSingleStateChange then shows
    // the state with no dataset: browse and edit are both false, so every button is disabled.
    bindEditors();
    dsSingleStateChange();
}

TFormSingleTable::~TFormSingleTable() = default;

void TFormSingleTable::setSingleDataSet(DataSet* ds)
{
    // Cuts every connection from the previous dataset, so that its signals no longer reach this
    // window.
    if (m_single)
        disconnect(m_single, nullptr, this, nullptr);
    m_single = ds;
    m_model->setDataSet(ds);
    if (ds) {
        connect(ds, &DataSet::stateChanged, this, [this] { dsSingleStateChange(); });
        connect(ds, &DataSet::dataChanged, this, [this] { readEditors(); });
        connect(ds, &DataSet::afterScroll, this, [this] { readEditors(); });
        connect(ds, &DataSet::rowsReset, this, [this] { readEditors(); });
    }
    dsSingleStateChange();
}

void TFormSingleTable::setListColumns(const QStringList& entries, const QString& band)
{
    ui->cxDBTreeList->setColumns(ListColumns::fromEntries(entries));
    ui->cxDBTreeList->setBands(band.isEmpty() ? QStringList() : QStringList{band});
}

void TFormSingleTable::showListAsTree(const QString& keyField, const QString& parentField)
{
    const auto read = [this](const QString& field) {
        return [this, field](int row) {
            Field* f = m_single ? m_single->findField(field) : nullptr;
            // A missing field, or a row at or past recordCount, gives an empty key.
            return f && row < m_single->recordCount() ? m_single->valueAt(row, f).toString() : QString();
        };
    };
    // A second call replaces the tree model that was built before.
    delete m_tree;
    m_tree = new KeyParentTreeModel(read(keyField), read(parentField), this);
    m_tree->setSourceModel(m_model);
    ui->cxDBTreeList->setRootIsDecorated(true);
    ui->cxDBTreeList->setSourceModel(m_tree);
    // Every node shows: the lists are short, and a node saved under another is seen there at once.
    connect(m_tree, &QAbstractItemModel::modelReset, ui->cxDBTreeList, &QTreeView::expandAll);
    ui->cxDBTreeList->expandAll();
}

void TFormSingleTable::followCurrentRow()
{
    if (!m_single || !m_single->isActive())
        return;
    const int row = m_single->currentRow();
    // In tree mode the source row is found through the tree; in flat mode it is column 0 of that
    // row in the model.
    QModelIndex at = m_tree ? m_tree->indexOfSourceRow(row) : m_model->index(row, 0);
    if (!at.isValid())
        return;
    // If the view has wrapped the model in a title proxy, the index is mapped up through it.
    if (auto* titles = qobject_cast<QAbstractProxyModel*>(ui->cxDBTreeList->model()))
        at = titles->mapFromSource(at);
    if (at.isValid() && ui->cxDBTreeList->selectionModel() && ui->cxDBTreeList->currentIndex() != at)
        ui->cxDBTreeList->setCurrentIndex(at);
}

bool TFormSingleTable::editing() const { return m_single && m_single->isEditing(); }

void TFormSingleTable::focusFirstEditor()
{
    // dsSingleStateChange enables wwDBEdit1 only while a record is being edited; otherwise the
    // focus goes to wwDBEdit8.
    if (ui->wwDBEdit1->isEnabled())
        ui->wwDBEdit1->setFocus();
    else
        ui->wwDBEdit8->setFocus();
}

void TFormSingleTable::ActionNewExecute()
{
    if (!m_single || !m_single->isActive()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("单据数据资料表还没打开,不能新增单据记录！"));
        return;
    }
    if (editing())
        return;
    // The focus moves only when DataSetInsert reports success.
    if (DBOperation1->DataSetInsert(m_single))
        focusFirstEditor();
}

void TFormSingleTable::ActionEditExecute()
{
    if (!m_single || !m_single->isActive()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("单据数据资料表还没打开,不能修改单据记录！"));
        return;
    }
    if (m_single->isEmpty() || editing())
        return;
    if (DBOperation1->DataSetEdit(m_single))
        focusFirstEditor();
}

void TFormSingleTable::ActionDeleteExecute()
{
    if (!m_single || !m_single->isActive()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("单据数据资料表还没打开,不能删除单据记录！"));
        return;
    }
    if (editing() || m_single->isEmpty())
        return;
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("如果删除, 记录不能恢复,  是否继续?"), appTitle()))
        abortSilently();
    DBOperation1->DataSetDelete(m_single);
}

void TFormSingleTable::ActionCancelExecute()
{
    if (editing())
        DBOperation1->DataSetCancel(m_single);
}

void TFormSingleTable::ActionPostExecute() { DBOperation1->DataSetPost(m_single); }

void TFormSingleTable::ActionRefreshExecute()
{
    // When the refresh fails, the dataset is closed and opened again; if that throws too, the
    // error leaves this method. The lookups are reread either way, so rows saved here reach the
    // combos of other windows.
    if (m_single) {
        try {
            m_single->refresh();
        } catch (const std::exception&) {
            m_single->close();
            m_single->open();
        }
    }
    if (TDmData* dm = TDmData::instance())
        dm->OpenLookups();
}

void TFormSingleTable::ToolButtonCloseClick() { close(); }

void TFormSingleTable::cxDBTreeListDblClick()
{
    if (!m_single || !m_single->isActive() || m_single->isEmpty() || editing())
        return;
    // The record goes through its post handlers once, unchanged.
    if (DBOperation1->DataSetEdit(m_single))
        DBOperation1->DataSetPost(m_single);
}

void TFormSingleTable::UpdateToolButtons()
{
    // Browse holds only in the Browse state. With no dataset, browse and edit are both false, so
    // every button is disabled.
    const bool browse = m_single && m_single->state() == DataSet::State::Browse;
    const bool edit = editing();
    for (QToolButton* b : {ui->ToolButtonNEW, ui->ToolButtonEDIT, ui->ToolButtonDELETE, ui->ToolButtonRefresh,
                           ui->ToolButtonPRINT, ui->ToolButtonDataTo, ui->ToolButtonPrintStyle, ui->ToolButtonSearch,
                           ui->ToolButtonClose}) {
        if (QAction* a = b->defaultAction())
            a->setEnabled(browse);
        b->setEnabled(browse);
    }
    for (QToolButton* b : {ui->ToolButtonPOST, ui->ToolButtonCANCEL}) {
        // defaultAction() is used without a check, because the constructor gives both buttons an
        // action.
        b->defaultAction()->setEnabled(edit);
        b->setEnabled(edit);
    }
    // The list is disabled while editing, so the current row cannot leave the record being typed.
    ui->cxDBTreeList->setEnabled(!edit);
}

void TFormSingleTable::dsSingleStateChange()
{
    UpdateToolButtons();
    const bool edit = editing();
    ui->wwDBEdit1->setEnabled(edit);
    ui->wwDBEdit2->setEnabled(edit);
    // The shape is red while a record is being edited and blue otherwise; both the brushColor
    // property and a style sheet carry the colour.
    const QColor c = edit ? QColor(Qt::red) : QColor(Qt::blue);
    ui->ShapeState->setProperty("brushColor", c);
    ui->ShapeState->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 8px;").arg(c.name()));
    readEditors();
}

void TFormSingleTable::formShow()
{
    m_caption = windowTitle();
    // The large title repeats the caption.
    ui->LabelTitle->setText(m_caption);
    // Without a dataset, the window shows an error and stays open with every command disabled.
    if (!m_single) {
        Global().AccessDialog.ShowError(GetMessageText(4));
        return;
    }
    try {
        // A failed open is reported and logged, not raised, so the window still shows and
        // dsSingleStateChange reflects a closed dataset.
        if (!m_single->isActive())
            m_single->open();
    } catch (const std::exception&) {
        Global().AccessDialog.ShowError(GetMessageText(2));
        WriteErrorLog(QStringLiteral("打开") + m_caption + QStringLiteral("出错!"));
    }
    dsSingleStateChange();
}

void TFormSingleTable::closeEvent(QCloseEvent* e)
{
    // A record still being typed is dropped with the window.
    if (editing())
        guarded([this] { m_single->cancel(); });
    // Each step runs in its own guarded call, so a failing cancel does not stop the lookups from
    // being reread, and TFormRoot::closeEvent always runs.
    guarded([] {
        if (TDmData* dm = TDmData::instance())
            dm->OpenLookups();
    });
    TFormRoot::closeEvent(e);
}

bool TFormSingleTable::startEditingByTyping()
{
    if (editing())
        return true;
    // As the edit button would: a record is there and the operator may change it (the rights hide the
    // edit command of an operator who may not).
    if (!m_single || !m_single->isActive() || m_single->isEmpty() || !ui->ActionEdit->isVisible()
        || ui->ToolButtonEDIT->isHidden())
        return false;
    // Success needs the dataset to be in the editing state afterwards, not just a true result from
    // DataSetEdit.
    return DBOperation1->DataSetEdit(m_single) && editing();
}

void TFormSingleTable::bindEditors()
{
    // Typing into an editor of the record shown starts editing that record, so what was typed is saved
    // (or cancelled) like any other change, never dropped without a word when the list moves on.
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        const QString field = e->property("dataField").toString();
        if (field.isEmpty())
            continue;
        connect(e, &QLineEdit::textEdited, this, [this, e, field](const QString& text) {
            // m_reading is set while readEditors or the restore below writes to the editors, so
            // those writes are not taken for typing.
            if (m_reading || !m_single || !m_single->findField(field))
                return;
            if (!editing()) {
                // The cursor is saved now, because starting the edit refills the editors and moves
                // it.
                const int cursor = e->cursorPosition();
                if (!startEditingByTyping()) {
                    // When editing cannot start, the editor is set back to the record's value, so
                    // the typed text does not stay on screen.
                    readEditors();
                    return;
                }
                // Starting the edit showed the record again: the text typed stays as typed.
                m_reading = true;
                e->setText(text);
                e->setCursorPosition(cursor);
                m_reading = false;
            }
            // The text is written as typed; an error from setValue is handled by guarded.
            guarded([this, field, text] { m_single->setValue(field, text); });
        });
    }
    for (QCheckBox* b : findChildren<QCheckBox*>()) {
        const QString field = b->property("dataField").toString();
        if (field.isEmpty())
            continue;
        connect(b, &QCheckBox::toggled, this, [this, b, field](bool on) {
            if (m_reading || !m_single || !m_single->findField(field))
                return;
            if (!editing()) {
                if (!startEditingByTyping()) {
                    readEditors();
                    return;
                }
                m_reading = true;
                b->setChecked(on);
                m_reading = false;
            }
            // A check box stores 1 or 0, and readEditors shows it checked only for the integer 1.
            guarded([this, field, on] { m_single->setValue(field, on ? 1 : 0); });
        });
    }
}

void TFormSingleTable::readEditors()
{
    m_reading = true;
    // With no active rows, every field is treated as missing: line edits are emptied and check
    // boxes unchecked.
    const bool rows = m_single && m_single->isActive() && !m_single->isEmpty();
    for (QLineEdit* e : findChildren<QLineEdit*>()) {
        const QString field = e->property("dataField").toString();
        if (field.isEmpty())
            continue;
        Field* f = rows ? m_single->findField(field) : nullptr;
        const QString t = f ? f->asString() : QString();
        // Unchanged text is not set again, because setText would move the cursor of a box being
        // typed in to the end.
        if (e->text() != t)
            e->setText(t);
    }
    for (QCheckBox* b : findChildren<QCheckBox*>()) {
        const QString field = b->property("dataField").toString();
        if (field.isEmpty())
            continue;
        Field* f = rows ? m_single->findField(field) : nullptr;
        b->setChecked(f && f->asInteger() == 1);
    }
    m_reading = false;
}

} // namespace kx
