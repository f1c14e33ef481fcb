// The key/parent tree over a flat list: the model contract through resets, moves, inserts and removals.
#include "widgets/keyparenttree.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using namespace kx;

namespace {

QStringList shown(const QAbstractItemModel& m, const QModelIndex& parent = {}, int depth = 0)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex at = m.index(r, 0, parent);
        out << QString(depth, QLatin1Char(' ')) + at.data().toString();
        out += shown(m, at, depth + 1);
    }
    return out;
}

} // namespace

TEST(KeyParentTree, RowsSitUnderTheirParentsAndTheContractHoldsThroughChanges)
{
    QStandardItemModel flat(0, 2);
    const auto add = [&flat](const char* key, const char* parent) {
        flat.appendRow({new QStandardItem(QString::fromLatin1(key)), new QStandardItem(QString::fromLatin1(parent))});
    };
    for (const auto& [k, p] : {std::pair{"A", "0000"}, {"B", "A"}, {"C", "B"}, {"D", "X"}, {"E", "E"}, {"F", "G"}, {"G", "F"}})
        add(k, p);
    KeyParentTreeModel tree([&flat](int r) { return flat.item(r, 0)->text(); }, [&flat](int r) { return flat.item(r, 1)->text(); });
    tree.setSourceModel(&flat);
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A missing parent, itself as parent and a loop of parents all leave the node at the top.
    EXPECT_EQ(shown(tree), (QStringList{"A", " B", "  C", "D", "E", "F", " G"}));
    const QModelIndex c = tree.indexOfSourceRow(2);
    EXPECT_EQ(c.data().toString(), QStringLiteral("C"));
    EXPECT_EQ(tree.mapToSource(c).row(), 2);
    EXPECT_EQ(tree.parent(c).data().toString(), QStringLiteral("B"));

    flat.item(1, 1)->setText(QStringLiteral("D"));   // B and what is below it move under D
    EXPECT_EQ(shown(tree), (QStringList{"A", "D", " B", "  C", "E", "F", " G"}));
    flat.item(3, 1)->setText(QStringLiteral("C"));   // D under its own grandchild: a loop, broken at B
    EXPECT_EQ(shown(tree), (QStringList{"A", "B", " C", "  D", "E", "F", " G"}));
    add("H", "A");
    flat.removeRow(4);
    EXPECT_EQ(shown(tree), (QStringList{"A", " H", "B", " C", "  D", "F", " G"}));
    flat.item(0, 0)->setText(QStringLiteral("A2"));  // H loses its parent's code
    EXPECT_EQ(shown(tree), (QStringList{"A2", "B", " C", "  D", "F", " G", "H"}));
}
