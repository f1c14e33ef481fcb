#pragma once
// The window on which a simple code table is kept one record at a time (warehouses, units, departments,
// categories, operators ...). A descendant hands in its dataset (written at once on post) and adds its
// editors; this base gives the toolbar, the actions with their shortcuts, the button states, the record
// list and the opening and closing.
#include "app/dboperation.h"
#include "app/formroot.h"

#include <QPointer>

#include <memory>

class QAction;
class QCheckBox;
class QFrame;
class QLineEdit;
class QToolButton;
class QTreeView;

namespace Ui { class FormSingleTable; }

namespace kx {

class DataSetModel;
class KeyParentTreeModel;

class TFormSingleTable : public TFormRoot {
    Q_OBJECT
public:
    explicit TFormSingleTable(QWidget* parent = nullptr);
    ~TFormSingleTable() override;

    // The edited dataset (the data source dsSingle). Its state drives the buttons.
    void setSingleDataSet(DataSet* ds);
    DataSet* singleDataSet() const { return m_single; }
    TDBOperation* DBOperation1 = nullptr;

    // Handlers, bound to the actions and buttons; descendants call them as inherited handlers.
    void ActionNewExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ActionCancelExecute();
    void ActionPostExecute();
    void ActionRefreshExecute();
    void ToolButtonCloseClick();
    void cxDBTreeListDblClick();
    // Descendants re-declare it, calling this one first.
    virtual void dsSingleStateChange();
    virtual void UpdateToolButtons();

    // The caption the window had when it was shown.
    const QString& formCaption() const { return m_caption; }

    // The record list: its columns (field TAB width TAB title TAB F) and the caption of its band.
    void setListColumns(const QStringList& entries, const QString& band = {});
    // Shows the record list as a tree: each row under the row whose key field equals its parent field.
    void showListAsTree(const QString& keyField, const QString& parentField);

protected:
    void formShow() override;
    void closeEvent(QCloseEvent* e) override;
    // Editors carrying a "dataField" property show the current record's field and write it while editing.
    void bindEditors();
    // Typing into an editor outside editing: edits the record shown when the edit command may; false if not.
    bool startEditingByTyping();
    void readEditors();

    std::unique_ptr<Ui::FormSingleTable> ui;

private:
    bool editing() const;
    void focusFirstEditor();
    // The record list follows the dataset's cursor.
    void followCurrentRow();

    QPointer<DataSet> m_single;
    DataSetModel* m_model = nullptr;
    KeyParentTreeModel* m_tree = nullptr;
    QString m_caption;
    bool m_reading = false;
};

} // namespace kx
