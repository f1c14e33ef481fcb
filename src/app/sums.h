#pragma once
// Column sums over a dataset for the totals of bill windows. Each gives 0 for a closed dataset and leaves the
// dataset on the row it was on.
#include <QString>

namespace kx {

class DataSet;

// "Amt". A pending edit is not posted first, but moving to the first row ends it the usual way (a changed row
// is posted, an untouched new row is dropped).
double SumAmt(DataSet& ds);
// "taxjin", "TAXAMT", "UNITQTY": a pending edit is posted first.
double SumTaxJin(DataSet& ds);
double SumTaxAmt(DataSet& ds);
double SumUnitQty(DataSet& ds);
// Any field, a pending edit posted first, rounded to four decimals.
double SumDataSetField4(DataSet& ds, const QString& fieldName);

} // namespace kx
