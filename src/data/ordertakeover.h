#pragma once
// Taking an order line over into a receipt or delivery: which open orders and lines are offered, and
// what the new line takes from the chosen order line. The order-line pickers of the receipt and delivery
// windows and the demo's generated year follow the same rules.
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kx {

// The posted, open, unstopped orders of a party (named parameter :PARTY) that have a line with a
// quantity left, by number: purchase orders of a vendor, or sales orders of a client.
QString openOrdersSql(bool sales);
// The lines of one order (named parameter :BILLID) with a quantity left; `goodsCondition` is appended to
// a condition on GOODS (" where  1=1 " and the picker's filters).
QString openOrderLinesSql(bool sales, const QString& goodsCondition = {});

// The columns of the new line, in the order they are set: goods, warehouse, unit, the order's number
// and line (RECODE, REITEMNO), batch and dates (and, on the sales side, the batch flow the order line
// names), the prices and rates, the quantity left (UNITQTY - WCQTY) or the part of it given, and the
// amounts of that quantity, then the memo and the five custom fields. `orderLine` answers an order
// line's column by name.
using ColumnValues = std::vector<std::pair<QString, QVariant>>;
ColumnValues takeOverOrderLine(const std::function<QVariant(const QString&)>& orderLine, const QString& orderCode, bool sales,
                               std::optional<double> quantity = {});

} // namespace kx
