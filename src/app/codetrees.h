#pragma once
// The two code trees (goods categories in GOODSTYPE, areas in AREA): code paths, the rebuild of the code
// paths and closure tables, the check that keeps a node from moving under itself, and stock movements of goods.
#include <QString>

namespace kx {

class Connection;
class DataSet;

enum class CodeTree { GoodsType, Area };

// The code path of a code: its ancestors' codes from the top, then the code itself. A parent code with
// no row stays in front of the path. Empty on any error, and on a parent cycle.
QString CodeTreePath(Connection& c, CodeTree tree, const QString& code);
QString GoodsTypeCodePath(Connection& c, const QString& code);
QString AreaCodePath(Connection& c, const QString& code);

// True when giving `code` the parent `newParent` would put it under itself (the parent is the code or one
// of its descendants). The tree windows refuse such a move.
bool WouldMoveUnderItself(Connection& c, CodeTree tree, const QString& code, const QString& newParent);

// Rebuild over the window's dataset of the tree's rows: self-parented rows become top-level rows, every
// code's closure pairs are rewritten by the server and its GOODSNOJS set from its path; then
// "树型结构维护成功". A parent cycle is refused with a warning before anything changes. A code that is
// not four digits (paths are read four characters a level) gets the next free four-digit code, with its
// child nodes, goods, clients and vendors following it, and the rows are read again; the message lists
// the codes changed. A parent that is neither a node nor four digits becomes the top level. One transaction.
void RebuildCodeTree(Connection& c, CodeTree tree, DataSet& rows);
void RebuildGoodsTypeTree(Connection& c, DataSet& rows);
void RebuildAreaTree(Connection& c, DataSet& rows);

// True when the goods has at least one stock-flow row; false when none or on any error.
bool GoodsHasMovements(Connection& c, const QString& goodsId);

} // namespace kx
