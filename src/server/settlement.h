#pragma once
// Settlement bills without a window: the open items of a party, the allocation of an amount over them
// (oldest first), and one call that writes a receipt, payment or invoice registration and posts it.
// The bill windows' controller lists open items and allocates with the same functions; programs that
// generate settlements (demo data, imports) call saveSettlement().
#include "server/ledger.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace kx {
class Connection;
struct RowSet;
}

namespace kx::server {

// An item a settlement bill can settle: a posted bill of the party not fully settled (invoiced), or the
// party's opening balance (type -3 for a client, -2 for a vendor).
struct OpenItem {
    QString billId;
    int billType = 0;
    double sumAmt = 0;
    double done = 0;      // settled (DISCAMT, SURAMT) or invoiced (FaPiaoAMT) so far
    QString code;
    QVariant billDate;
    // What is left, to four decimals as the bill windows show it.
    double open() const;
};

// The party's open items for a settlement kind (4 receipt, 8 payment, 21 purchase invoice, 22 sales
// invoice), the opening balance first and then by date and number: columns BILLID, BILLTYPE, SUMAMT,
// DISCAMT (FaPiaoAMT for invoices), CODE, BILLDATE.
RowSet openItemRows(Connection& c, int billType, const QString& partyId);
QList<OpenItem> openItems(Connection& c, int billType, const QString& partyId);

// Spreads an amount over open amounts in order: each item takes what is left of it until the amount
// runs out. The result has one entry per item reached (the last may be partial); items after it are
// not reached. An amount of 0 settles every item in full.
QList<double> allocateOldestFirst(const QList<double>& open, double amount);

struct SettlementDraft {
    int billType = 4;             // 4 receipt, 8 payment, 21 purchase invoice, 22 sales invoice
    QString partyId;              // the client (4, 22) or vendor (8, 21)
    double amount = 0;            // with allocations empty: 0 settles every open item in full
    int sfkType = 0;              // receipts 4/5/6, payments 1/2/3; 0 takes the settling kind
    // By hand: (REBILLID, amount) in the order wanted. Empty: the amount is allocated oldest first.
    QList<std::pair<QString, double>> allocations;
    QDate billDate;               // empty: today
    QString yyyymm;               // empty: the account set's period
    QString payTypeId, empId, bumenId, memo, ticket, makeMan;
    QString invoiceCode;          // invoice registrations
    QDate invoiceDate;
    int invoiceFlag = 0;
};

struct SettlementResult {
    QString billId;               // empty when nothing was written
    QString code;
    TallyResult tally;            // TallyDone when saved (and posted when asked); else the reason
};

// Writes the bill, master and lines in one transaction, and posts it in a second unit of work when
// post is true. A refused post leaves the saved bill unposted (the reason is in tally). Refusals before
// anything is written: no party, a negative amount, an allocation beyond an item's open amount or
// naming no open item, more allocated than the amount.
SettlementResult saveSettlement(Connection& c, const SettlementDraft& draft, bool post = true);

} // namespace kx::server
