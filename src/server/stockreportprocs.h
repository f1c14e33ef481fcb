#pragma once
// Procedures of the stock reports: the stock summary of a date range (STOREYYYYMMDD), the stock
// movement ledger (STOREINOUTMXBREP), the current stock (STORELEDGER), the goods locations
// (GOODS_STOREMXB) and the posting order of a period (YYYYMMPOSTBILL).
//
// Balances at a date come from the stock-flow rows (DETAILBILLFLOW, quantities in base units, amounts
// at cost). A month closing keeps each goods' stock per warehouse as the opening of the next period
// (GOODSINIT); the opening at a date reads the kept balance of the latest closed period that opens on
// or before that date's month, then adds the flows posted since (dated before the date) and takes off
// the flows already inside the kept balance that are dated on or after the date. The cost of a report
// therefore follows the rows of the periods it looks at, not the history behind them.
//
// Directions: receipts, sales returns, material returns, product receipts, opening stock and stock-count
// gains come in; deliveries, purchase returns, material issues and stock-count losses go out; a transfer
// goes out of its source warehouse and into its destination at the same cost.
//
// Text filters: "GGGG" (or blank) is no filter; the store codes "0000", "全部" and "" mean every
// warehouse; costing method 0 means every method. Goods code and name match as parts, ignoring case.
// A reversed or unreadable date range answers no rows.
#include <QDate>
#include <QString>

namespace kx {
class Connection;
}

namespace kx::server {

// The closed period whose kept balances open the given date's month (the latest closing that opened a
// period on or before it), or empty when no closing lies that far back.
QString anchorPeriod(Connection& c, const QDate& date);

void registerStockReportProcedures();

} // namespace kx::server
