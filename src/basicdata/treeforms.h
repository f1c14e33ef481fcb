#pragma once
// The goods-category and area trees (货品类别, 区域资料): one window over two descriptions. Saving a node
// rebuilds the code paths, the closure table and the long names; a node is never put under itself, and
// one with nodes, goods or parties below it is not deleted.
#include "app/codetrees.h"
#include "app/formsingletable.h"

class QComboBox;
class QPushButton;

namespace kx {

class DataSet;

class TFormCodeTree : public TFormSingleTable {
    Q_OBJECT
public:
    TFormCodeTree(CodeTree tree, QWidget* parent = nullptr);

    DataSet* dataSet() const { return m_ds; }
    CodeTree tree() const { return m_tree; }
    // Parent combo: "0000" stands for the top level.
    QComboBox* parentCombo() const { return m_parent; }

    void ActionPostExecute();
    void ActionDeleteExecute();
    // 树型结构维护: paths, closure and long names of every node.
    void ButtonMakeTreeClick();

protected:
    void formShow() override;
    void dsSingleStateChange() override;

private:
    void fillParents();
    void rebuild();
    QString table() const;

    CodeTree m_tree;
    DataSet* m_ds = nullptr;
    QComboBox* m_parent = nullptr;
    bool m_reading = false;
};

// The long name of a node from its code path: the names of the four-character codes joined by " →".
QString LongNameOfPath(const QString& path, const QHash<QString, QString>& names);

} // namespace kx
