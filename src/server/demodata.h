#pragma once
// The demo account set's business: a small trading company's master data and a year of its bills,
// made through the program's own paths so that the books are as consistent as real ones. Each bill is
// saved as the bill window saves it (master and lines in one transaction, numbered by GET_BILL_NO and
// keyed by GETKEYVALUE), posted by the ledger (STORE_Tally), and each month is closed by the period
// procedures (its costs recomputed, its balances kept). Nothing writes ledger tables directly.
//
// The same plan gives the same rows on either engine: the choices come from one seeded generator and
// the dates from the build month alone.
#include <QDate>
#include <QString>

namespace kx {
class Connection;
}

namespace kx::server {

// Changes whenever the same plan makes different rows: sets kept from another version are made again.
inline constexpr int kDemoGeneratorVersion = 3;

struct DemoPlan {
    quint32 seed = 20260101;
    QDate buildMonth;        // the first day of the month the set is built in: its current period
    int closedMonths = 12;   // months of business closed before the current one
    int billsPerMonth = 150; // goods and settlement bills of a full month (the size of the set)
    int maxLines = 6;        // lines of a goods bill, at most
};

struct DemoSummary {
    int bills = 0;
    int lines = 0;
    int postings = 0;
    double pathMs = 0; // time spent in the program's own paths: saving, posting, settling, closing
};

// Fills a newly created account set that holds no business yet. Throws KxError when a step the program
// would refuse is refused (the plan never asks for one).
DemoSummary generateDemo(Connection& c, const DemoPlan& plan);

} // namespace kx::server
