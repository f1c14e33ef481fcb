/*
 * Turns a flat source model into a tree by asking the two key functions for each source row's key
 * and parent key. rebuild derives a parent row and a position for every source row, plus a list of
 * children for each parent. Every proxy index carries its parent's source row plus one as its
 * internal id, so mapping either way needs only these tables. Any change to the source's rows,
 * columns or layout resets the whole tree, and so does an edit that changes a key.
 */
#include "widgets/keyparenttree.h"

#include <QHash>

namespace kx {

KeyParentTreeModel::KeyParentTreeModel(RowKey key, RowKey parentKey, QObject* parent)
    : QAbstractProxyModel(parent), m_key(std::move(key)), m_parentKey(std::move(parentKey))
{
    // Slot 0 is the top level, so the children table has it even before a source is set.
    m_children.resize(1);
}

void KeyParentTreeModel::setSourceModel(QAbstractItemModel* source)
{
    // The reset opens before the old source is let go, so views never see a half-swapped model.
    // Every connection from the old source to this proxy is dropped.
    beginResetModel();
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        // Any change of the rows (or of a row's place) lays the tree out anew; the lists are small.
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] {
            rebuild();
            endResetModel();
        };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(source, &QAbstractItemModel::modelReset, this, end);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(source, &QAbstractItemModel::layoutChanged, this, end);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(source, &QAbstractItemModel::rowsInserted, this, end);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(source, &QAbstractItemModel::rowsRemoved, this, end);
        connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
        connect(source, &QAbstractItemModel::columnsInserted, this, end);
        connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
        connect(source, &QAbstractItemModel::columnsRemoved, this, end);
        connect(source, &QAbstractItemModel::dataChanged, this, &KeyParentTreeModel::sourceDataChanged);
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    rebuild();
    endResetModel();
}

void KeyParentTreeModel::rebuild()
{
    const int n = sourceModel() ? sourceModel()->rowCount() : 0;
    // Keys are trimmed, so a key padded with spaces still matches its parent. With duplicate keys
    // only the first row holds the key, so children go under the earliest one.
    m_nodes.assign(size_t(n), Node());
    QHash<QString, int> byKey;
    for (int r = 0; r < n; ++r) {
        m_nodes[size_t(r)].key = m_key(r).trimmed();
        m_nodes[size_t(r)].parentKey = m_parentKey(r).trimmed();
        if (!byKey.contains(m_nodes[size_t(r)].key))
            byKey.insert(m_nodes[size_t(r)].key, r);
    }
    for (int r = 0; r < n; ++r) {
        // A parent key that is not found gives -1 (top level), and so does a row naming itself.
        const int p = byKey.value(m_nodes[size_t(r)].parentKey, -1);
        m_nodes[size_t(r)].parent = p == r ? -1 : p;
    }
    // A loop of parents has no way to the top: the first of its nodes reached, in the list's order, goes
    // to the top level.
    enum : char { Open, Walking, Done };
    std::vector<char> state(size_t(n), Open);
    std::vector<int> path;
    // Example: rows 0, 1 and 2 point to 1, 2 and 0. The walk from row 0 marks 0, 1 and 2 as
    // Walking and meets 0 again, so row 0 goes to the top level with 1 and 2 below it. A walk that
    // meets a Done node joins a tree already checked, so each row is walked once.
    for (int r = 0; r < n; ++r) {
        path.clear();
        int at = r;
        while (at >= 0 && state[size_t(at)] == Open) {
            state[size_t(at)] = Walking;
            path.push_back(at);
            at = m_nodes[size_t(at)].parent;
        }
        if (at >= 0 && state[size_t(at)] == Walking)
            m_nodes[size_t(at)].parent = -1;
        for (int p : path)
            state[size_t(p)] = Done;
    }
    // Siblings keep the source order, and a row's position is its place in its parent's list.
    m_children.assign(size_t(n) + 1, {});
    for (int r = 0; r < n; ++r) {
        auto& siblings = m_children[size_t(m_nodes[size_t(r)].parent + 1)];
        m_nodes[size_t(r)].position = int(siblings.size());
        siblings.push_back(r);
    }
}

void KeyParentTreeModel::sourceDataChanged(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles)
{
    bool moved = false;
    // A row past the known nodes, or one whose key or parent key changed, may move in the tree, so
    // the whole tree is rebuilt.
    for (int r = from.row(); r <= to.row() && !moved; ++r)
        moved = r >= int(m_nodes.size()) || m_key(r).trimmed() != m_nodes[size_t(r)].key
                || m_parentKey(r).trimmed() != m_nodes[size_t(r)].parentKey;
    if (moved) {
        beginResetModel();
        rebuild();
        endResetModel();
        return;
    }
    // Rows in the range can sit under different parents, and a proxy range must share one parent,
    // so the change is sent row by row.
    for (int r = from.row(); r <= to.row(); ++r) {
        const QModelIndex first = mapFromSource(sourceModel()->index(r, from.column()));
        const QModelIndex last = mapFromSource(sourceModel()->index(r, to.column()));
        if (first.isValid() && last.isValid())
            Q_EMIT dataChanged(first, last, roles);
    }
}

const std::vector<int>& KeyParentTreeModel::childrenOf(int sourceRow) const
{
    static const std::vector<int> none;
    // sourceRow -1 maps to slot 0, the top level; a row out of range gets the shared empty list.
    const size_t at = size_t(sourceRow + 1);
    return at < m_children.size() ? m_children[at] : none;
}

QModelIndex KeyParentTreeModel::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || !sourceModel())
        return {};
    // The internal id holds the parent's source row plus one; the proxy row is the place among
    // that parent's children.
    const auto& siblings = childrenOf(int(proxy.internalId()) - 1);
    if (proxy.row() < 0 || proxy.row() >= int(siblings.size()))
        return {};
    return sourceModel()->index(siblings[size_t(proxy.row())], proxy.column());
}

QModelIndex KeyParentTreeModel::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid() || source.row() >= int(m_nodes.size()))
        return {};
    const Node& node = m_nodes[size_t(source.row())];
    return createIndex(node.position, source.column(), quintptr(node.parent + 1));
}

QModelIndex KeyParentTreeModel::indexOfSourceRow(int sourceRow) const
{
    if (!sourceModel() || sourceRow < 0 || sourceRow >= int(m_nodes.size()))
        return {};
    return mapFromSource(sourceModel()->index(sourceRow, 0));
}

QModelIndex KeyParentTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= columnCount(parent))
        return {};
    const int parentRow = parent.isValid() ? mapToSource(parent).row() : -1;
    if (parent.isValid() && parentRow < 0)
        return {};
    if (row < 0 || row >= int(childrenOf(parentRow).size()))
        return {};
    return createIndex(row, column, quintptr(parentRow + 1));
}

QModelIndex KeyParentTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // The child's internal id names its parent's source row. The parent index is built from that
    // node's own position and parent, as mapFromSource does.
    const int parentRow = int(child.internalId()) - 1;
    if (parentRow < 0 || parentRow >= int(m_nodes.size()))
        return {};
    const Node& p = m_nodes[size_t(parentRow)];
    return createIndex(p.position, 0, quintptr(p.parent + 1));
}

int KeyParentTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 holds children, as tree views expect.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const int parentRow = parent.isValid() ? mapToSource(parent).row() : -1;
    if (parent.isValid() && parentRow < 0)
        return 0;
    return int(childrenOf(parentRow).size());
}

int KeyParentTreeModel::columnCount(const QModelIndex&) const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool KeyParentTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

Qt::ItemFlags KeyParentTreeModel::flags(const QModelIndex& index) const
{
    // The flat list says its rows have no children; here they may.
    return QAbstractProxyModel::flags(index) & ~Qt::ItemNeverHasChildren;
}

QVariant KeyParentTreeModel::headerData(int section, Qt::Orientation o, int role) const
{
    // Vertical headers are not passed on, because source row numbers are not the tree's row
    // numbers.
    if (!sourceModel() || o == Qt::Vertical)
        return {};
    return sourceModel()->headerData(section, o, role);
}

} // namespace kx
