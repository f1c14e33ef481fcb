#pragma once
// The function-code editor: the edition's function codes as a tree, edits for the current code, a
// navigator and the legend of the control kinds. Opened modally by the bill controller, which binds
// AQryFunctionM to the account set and the edition code and sets the "ProgName" property.
#include <QDialog>

class QLineEdit;
class QStandardItem;
class QStandardItemModel;

namespace kx {

class DataSet;
class TreeList;

class TFORMSETFunctionM : public QDialog {
    Q_OBJECT
public:
    explicit TFORMSETFunctionM(QWidget* parent = nullptr);
    ~TFORMSETFunctionM() override;
    DataSet* dataSet() const { return m_ds; }
    QStandardItemModel* treeModel() const { return m_model; }

private:
    void rebuildTree();
    void showRow();
    void itemChanged(QStandardItem* item);

    DataSet* m_ds = nullptr;
    TreeList* m_tree = nullptr;
    QStandardItemModel* m_model = nullptr;
    QList<QLineEdit*> m_edits;
    bool m_loading = false;
};

} // namespace kx
