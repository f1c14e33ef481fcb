#pragma once
// The stock ledger: posting and unposting goods bills, stock on hand and current cost.
//
// Posting a bill writes one stock-flow row (DETAILBILLFLOW) per moving line, keeps the live balance of
// each goods item in each warehouse (STOCKBALANCE), the party flows of receivables and payables, the
// executed quantities of the orders a line was taken from, and a posting log. Unposting takes back
// exactly what posting recorded. Either runs as one unit of work: a refusal or an error leaves nothing.
#include <QString>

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
