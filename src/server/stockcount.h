#pragma once
// The book stock of a warehouse and the stock-count bills made from it.
//
// STORELEDGER (@STOREID, @YYYYMM, @LCODE, @GOODSCODE, @GOODSNAME, @INF_COSTINGTYPEID, @ZEROFLAG) lists one
// row per goods of the selection with its stock in the warehouse, in the base unit, and its current cost.
// STORELEDGER_CRAET_PD (@STOREID, @YYYYMM, @sysdate, @MAKEMAN, the same filters) writes one unposted
// count bill with a line per goods of that selection: the book quantity as both the book and the counted
// quantity, the current cost as the line's cost. Goods kept by batch have a line per batch the warehouse
// holds instead, naming the batch (number, dates and its stock-flow row) at what is left of it and its cost. "GGGG" stands for no filter on a category, code or
// name; costing kind 0 for every kind; zero flag 1 takes in goods without stock.
#include <QString>

#include "data/rowset.h"

namespace kx {
class Connection;
}

namespace kx::server {

struct StockSelection {
    QString storeId;
    QString category = QStringLiteral("GGGG");
    QString code = QStringLiteral("GGGG");
    QString name = QStringLiteral("GGGG");
    int costing = 0;
    bool zero = false;
};

// The new count bill's key and number; both empty when the selection holds no goods (nothing is written).
// Refused (DbError) while the warehouse has a count bill that is not posted yet.
struct CountBill {
    QString billId;
    QString code;
    int lines = 0;
};
CountBill createStockCount(Connection& c, const StockSelection& s, const QString& period, const QString& date,
                           const QString& maker);

// The cost per base unit a count line of goods not kept by batch is given when the count is made: what
// posting the count would value a difference at, the goods' last cost where the stock is empty.
double countCost(Connection& c, const QString& goodsId, const QString& storeId);

// GETGOODSSQL's goods of a selection (category, code, name, costing kind; the warehouse and zero flag
// play no part): GOODSID, CODE, NAME, SPECNAME, UNIT, LCODE, INF_COSTINGTYPEID and the base unit UNITID,
// in code order. The filter texts are bound values, never part of the statement.
RowSet goodsOfSelection(Connection& c, const StockSelection& s);

// The open (unposted) count bill that holds lines of the warehouse, by its number; empty when none.
QString openStockCount(Connection& c, const QString& storeId);

void registerStockCountProcedures();

} // namespace kx::server
