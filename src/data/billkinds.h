#pragma once
// The bill kinds of the system, defined once: table pair, form name, type code, number prefix and
// the stock direction the bill controller uses. The server's schema and posting procedures and the
// client's windows read the same table.
#include <QString>

#include <span>

namespace kx {

class Connection;

enum class BillFamily {
    Goods,       // goods lines (orders, receipts, deliveries, returns, warehouse bills)
    Settlement,  // receipts, payments and invoice registrations: lines are open items
    Template,    // bill templates: "posted" means enabled, never posted through the ledger
    ReadOnly     // the estimated-price receipt: read, never edited
};

// What posting does to stock, as the ledger sees it (not the controller's INOUTFLAG).
enum class StockEffect {
    None,      // orders, settlement bills, templates
    In,        // purchase receipt, sales return, material return, product receipt, opening stock
    Out,       // purchase return, sales delivery, material issue
    Transfer,  // out of the master's CLIENTID, into its VENDORID
    Count      // counted minus book quantity
};

struct BillKind {
    int billType;
    const char* stem;      // master = stem + "M", detail = stem + "D"
    const char* formName;  // window class = "T" + form name
    const char* prefix;    // bill-number prefix
    int inOutFlag;         // the controller's stock direction
    BillFamily family;
    StockEffect stock;
    const char* name;      // kind's name as the menus show it
    bool typeFromDatabase; // the window never writes BILLTYPE; the column default supplies it

    QString masterTable() const { return QLatin1String(stem) + QLatin1Char('M'); }
    QString detailTable() const { return QLatin1String(stem) + QLatin1Char('D'); }
    QString windowClass() const { return QLatin1Char('T') + QLatin1String(formName); }
};

// The eighteen kinds and the read-only estimated-price receipt, in menu order.
std::span<const BillKind> billKinds();

// Lookups ignore case; nullptr when nothing matches.
const BillKind* billKindByMaster(const QString& masterTable);
const BillKind* billKindByType(int billType);
const BillKind* billKindByForm(const QString& formName);

namespace billtype {
inline constexpr int OpeningStock = -1;
inline constexpr int PurchaseReceipt = 1;
inline constexpr int SalesDelivery = 2;
inline constexpr int SalesReceipt = 4;
inline constexpr int Transfer = 5;
inline constexpr int StockCount = 6;
inline constexpr int PurchaseReturn = 7;
inline constexpr int PurchasePayment = 8;
inline constexpr int SalesReturn = 12;
inline constexpr int PurchaseInvoice = 21;
inline constexpr int SalesInvoice = 22;
inline constexpr int ProductReceipt = 205;
inline constexpr int EstimatedReceipt = 213;
inline constexpr int MaterialIssue = 215;
inline constexpr int MaterialReturn = 216;
inline constexpr int IssueTemplate = 511;
inline constexpr int ProductInTemplate = 512;
inline constexpr int PurchaseOrder = 701;
inline constexpr int SalesOrder = 702;
} // namespace billtype

// Takes each order's count of open lines (UNITQTY <> WCQTY, none executed when WCQTY is not set) again from
// its lines, where it differs: the lines' triggers keep it as lines come, change and go; a set restored
// from a file, or brought up to date from a build that did not keep it, gets it here. A set without the
// column is left as it is.
void recountOrderOpenLines(Connection& c);

// The warehouse that transfer lines carry; the warehouses are on the master.
inline constexpr const char* kTransferLineStore = "000000";

} // namespace kx
