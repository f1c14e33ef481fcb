#pragma once
// Period processing on the server: enabling the account set, recomputing the current period's costs,
// closing the month and undoing the last closing. Each step is one unit of work that first locks the
// period (the ACCOPTIONS 'YYYYMM' row), so two workstations never move the period at once and no bill
// is posted while it moves. A refusal or an error leaves everything as it was.
//
// What each period keeps, so that a report of a month reads it instead of replaying history:
//   GOODSINIT (YYYYMM, GOODSID, STOREID)      opening quantity and value per goods and warehouse;
//   GOODSINITAPRICE (YYYYMM, GOODSID)         the goods' current cost when the period opened;
//   PARTYINIT (YYYYMM, 'C'/'V', PARTYID)      opening receivable per client, payable per vendor.
// The closing balance of a closed month is the opening of the month after it.
//
// Costing of the recompute, by the goods' INF_COSTINGTYPEID, over the period's stock-flow rows in
// posting order from the period's opening balance (per warehouse, or over all warehouses by STOREHSFS):
//   1 moving average   issues, returns taken back at cost, transfers and stock-count losses at the average
//                      of the moment, with the same rounding and rules as posting; a period without
//                      unposting therefore recomputes to exactly what posting wrote.
//   2 batch            lines drawing on a batch at that batch's incoming price; otherwise as 1.
//   3 monthly average  (opening value + the period's own-price receipts) / (their quantity), for every
//                      outgoing line and every line taken back at cost; as 1 when nothing came in.
//   4 planned cost     outgoing lines and lines taken back at cost at the goods' PLANPRICE; receipts keep
//                      their own amounts, so the stock's value carries the difference, which leaves with
//                      the movement that empties the stock.
// Posting values methods 3 and 4 provisionally at the moving average; the recompute puts the period's
// final cost in place. Receipts, product receipts and opening stock keep their own amounts, purchase
// returns go back at theirs, stock-count gains at the line's cost (APRICE). Every movement is then booked
// on its costing scope by posting's own conventions (zero stock holds zero value, a receipt across zero
// values the stock above zero at its own price, positive stock never holds negative value), so the two
// cannot drift apart. A stock-count line's AMT, its difference valued at its cost, is kept in step with
// the cost the line is given.
#include <QString>
#include <QVariant>

namespace kx {
class Connection;
class CreationScript;
}

namespace kx::server {

struct PeriodAnswer {
    bool done = false;
    QString text; // the reason of a refusal, in the system's words
};

// Calendar arithmetic on 'YYYYMM': 202412 -> 202501 and back.
QString nextPeriod(const QString& yyyymm);
QString previousPeriod(const QString& yyyymm);

// SM_Data_START: enables the account set in startPeriod (dated startDate) once every bill is posted.
PeriodAnswer enableAccountSet(Connection& c, const QString& startPeriod, const QVariant& startDate);
// STORE_Calculate_Aprice: recomputes the costs of the current period; running it twice changes nothing.
PeriodAnswer recomputePeriodCost(Connection& c, const QString& period);
// SM_DataToNext: recomputes, keeps the period balances and opens the next period.
PeriodAnswer closePeriod(Connection& c, const QString& period);
// SM_DataToNextDel: undoes the last closing while nothing is posted in the period it opened.
PeriodAnswer reopenPeriod(Connection& c, const QString& period);

// Brings a set made before a posted stock-count line's AMT could follow its recomputed cost to the
// creation script's line guard: on PostgreSQL the guard function and the count lines' trigger, on the
// embedded engine the count lines' update guard. A set that has them already is left as it is.
void ensureCountLineGuard(Connection& c);
void ensureCountLineGuard(Connection& c, const CreationScript& script);

// Registers "SM_Data_START;1", "STORE_Calculate_Aprice;1", "SM_DataToNext;1" and "SM_DataToNextDel;1".
void registerPeriodProcedures();

} // namespace kx::server
