#pragma once
// Shows a flat list of rows as a tree: each row names its own key and its parent's key, and sits under the
// row whose key is its parent. A row whose parent is not in the list (the top-level mark "0000", a missing
// or deleted node, itself, or a node of a loop) is shown at the top level, so every row is shown once.
// The tree list of the category and area windows runs on it.
#include <QAbstractProxyModel>

#include <functional>
#include <vector>

namespace kx {

class KeyParentTreeModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    // The key and the parent key of a row of the source model.
    using RowKey = std::function<QString(int sourceRow)>;
    KeyParentTreeModel(RowKey key, RowKey parentKey, QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

    // The index of a source row (column 0), for following the dataset's cursor.
    QModelIndex indexOfSourceRow(int sourceRow) const;

private:
    struct Node {
        int parent = -1;        // source row of the parent, -1 at the top level
        int position = 0;       // row under the parent
        QString key, parentKey;
    };
    void rebuild();
    void sourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);
    const std::vector<int>& childrenOf(int sourceRow) const;

    RowKey m_key, m_parentKey;
    std::vector<Node> m_nodes;                  // by source row
    std::vector<std::vector<int>> m_children;   // by source row + 1 (0: the top level)
};

} // namespace kx
