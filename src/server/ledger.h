#pragma once
// The stock ledger: posting and unposting goods bills, stock on hand and current cost.
//
// Posting a bill writes one stock-flow row (DETAILBILLFLOW) per moving line, keeps the live balance of
// each goods item in each warehouse (STOCKBALANCE), the party flows of receivables and payables, the
// executed quantities of the orders a line was taken from, and a posting log. Unposting takes back
// exactly what posting recorded. Either runs as one unit of work: a refusal or an error leaves nothing.
#include <QString>

#include <utility>

namespace kx {
class Connection;
}

namespace kx::server {

// Result codes of the posting procedures, as the client reads them.
enum TallyCode { TallyRefused = 0, TallyAlready = 1, TallyDone = 2 };

struct TallyResult {
    int code = TallyRefused;
    QString text; // the reason of a refusal, at most 60 characters
};

// STORE_Tally / STORE_Tally_DEL: the bill by its key and its master table's name.
TallyResult postBill(Connection& c, const QString& billId, const QString& masterTable);
TallyResult unpostBill(Connection& c, const QString& billId, const QString& masterTable);

// The value a movement of dq units (signed) with the given value (signed) books on a costing scope holding
// q0 units worth v0, to the cent: the conventions of posting, which the period's cost recompute follows.
//  - a movement that brings the scope to exactly zero quantity leaves it zero value; whatever value was
//    left behind (rounding, or the difference between the cost negative stock went out at and what
//    settles it) is booked to that movement;
//  - a receipt that takes the scope from below zero to above zero values the stock above zero at the
//    receipt's own unit price; the difference on the negative part is booked to that receipt, so no
//    value of negative stock carries into positive stock;
//  - a positive quantity never carries a negative value: a movement that would leave one (a return or
//    count at a cost above what the stock holds) books only down to zero value.
double bookedValue(double q0, double v0, double dq, double value);

// The quantity and value of a costing scope: the warehouse's balance when cost is kept per warehouse, the
// sum of the goods' balances in every warehouse otherwise (in the order of the map, so sums come out the
// same every run). Balances is a map of warehouse to a balance with qty and amount.
template <class Balances>
std::pair<double, double> scopeBalance(Balances& stores, const QString& store, bool perStore)
{
    if (perStore) {
        const auto& b = stores[store];
        return {b.qty, b.amount};
    }
    double qty = 0, amount = 0;
    for (const auto& b : std::as_const(stores)) {
        qty += b.qty;
        amount += b.amount;
    }
    return {qty, amount};
}

// GETGOODSIDEQTY: stock on hand of a goods item in a warehouse (all warehouses when blank), in base units.
double stockOnHand(Connection& c, const QString& storeId, const QString& goodsId);
// GET_EPRICE: current cost per base unit, by the account set's costing scope.
double currentCost(Connection& c, const QString& goodsId, const QString& storeId);

// Party-flow rows written by earlier builds carry the bill kind's name in their summary (ZHAIYAO) as its
// UTF-8 bytes read one by one as Latin-1 characters ("é..." for 采购入库); this rewrites them as the name
// reads. One unit of work; a second run finds nothing to do. Returns the number of rows mended.
int repairPartyFlowSummaries(Connection& c);

// Account sets made by earlier builds lack the indexes that let a settlement, an invoice and posting an
// invoice registration read only a party's open bills and a bill's own registrations; this adds those that
// are missing, as new sets are made with them. One unit of work; a second run finds nothing to do.
void ensureOpenItemIndexes(Connection& c);

// Account sets made by earlier builds keep the price history's indexes as those builds made them; this gives
// them the ones new sets are made with (PostgreSQL: the party's prices party first; SQLite: one party-first
// index for a party's and anyone's last price). One unit of work; a second run finds nothing to do.
void ensurePriceHistoryIndexes(Connection& c);

// Registers STORE_Tally, STORE_Tally_DEL, GETGOODSIDEQTY and "GET_EPRICE ".
void registerLedgerProcedures();

} // namespace kx::server
