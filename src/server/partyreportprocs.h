#pragma once
// Procedures of the receivables, payables and gross-profit reports.
//
// Receivables and payables come from the party flows posting writes (CLIENTBILLFLOW, VENDORBILLFLOW:
// goods bills add INAMOUNT, returns negative; receipts and payments, and cash bills as they are posted,
// add OUTAMOUNT). The balance of a party before a day is its opening amount plus every flow dated before
// that day. Closed months are not replayed: the period kept in PARTYINIT that holds the day (or the latest
// kept before it) gives the balance of all flows booked in earlier periods, and only the flows booked from
// that period on, plus any dated on or after the day but booked earlier, are read.
//
//   CLIENTYYYYMMDD / VENDORYYYYMMDD (@Begin_Date, @End_date, @YYYYMM, @LCODE, @CLIENTCODE/@VENDORCODE,
//     @CLIENTNAME/@VENDORNAME, @ZEROFLAG): one row per party with CODE, NAME, BAMOUNT (before the start),
//     INAMOUNT and OUTAMOUNT (in the range), EAMOUNT (at the end). "GGGG" leaves a text filter out; the
//     area takes the area and every area below it; code and name match as parts, without regard to case;
//     @ZEROFLAG 1 leaves out parties whose closing is 0. A range that ends before it starts lists nothing.
//   CLIENTINOUTMXBREP / VENDORINOUTMXBREP (@CLIENTID/@VENDORID, @Begin_Date, @End_date): an opening row
//     (期初余额), then each flow of the range by date and posting order with the running balance in
//     EAMOUNT, and the invoice state of goods bills.
//   GOODSXSCKMLRMXB (@WHERESTING): sales lines with revenue without tax, cost, profit and margin.
#include <QDate>
#include <QString>

namespace kx {
class Connection;
struct RowSet;
}

namespace kx::server {

// The summary rows of clients ('C') or vendors ('V'); the procedures' body.
RowSet partyBalances(Connection& c, char kind, const QDate& from, const QDate& to, const QString& area = {},
                     const QString& code = {}, const QString& name = {}, bool dropZero = false, const QString& partyId = {});

void registerPartyReportProcedures();

} // namespace kx::server
