#pragma once
// Readers of the account set's settings: the single ACCINFO row and the ACCOPTIONS rows.
// Each runs one query; errors (a missing column, a failed query) raise to the caller.
// The forms without a connection argument read through the data module's connection.
#include <QString>

namespace kx {

class Connection;

QString GetCurrentPeriod(Connection& c);
QString GetCurrentPeriod();

// "DANWEINAME", "ADDRESSPHONE", "cGroupID", "cGroupName"; any other name gives two blanks
// without touching the database.
QString GetCompanyInfo(Connection& c, const QString& name);
QString GetCompanyInfo(const QString& name);

int GetLockMinutes(Connection& c);
int GetLockMinutes();
bool GetRecomputeOnExit(Connection& c);
bool GetRecomputeOnExit();

// "QTYXiaoShu" or "PRICEXiaoShu"; any other name 0.
int GetDecimals(Connection& c, const QString& name);
// Display format for a number of decimals: 0 empty, 1..8 "##,###.0..;-##,###.0..;#;#", else two blanks.
QString DisplayFormatForDecimals(int decimals);
QString GetQtyFormat(Connection& c);
QString GetQtyFormat();
QString GetPriceFormat(Connection& c);
QString GetPriceFormat();

// 0 while the account set is not yet enabled.
int GetAccountSetStatus(Connection& c);
// 1 costing per warehouse, 0 over all warehouses.
int GetStoreCostingMode(Connection& c);
double GetPurchaseTaxRate(Connection& c);
double GetSalesTaxRate(Connection& c);
// Schema version; "1.8" when not recorded.
QString GetAccountSetVersion(Connection& c);
QString GetBillNoFlag(Connection& c);
// True when the operator holds the function (a granting Security row); false when not or on any error.
bool HasRight(Connection& c, const QString& userId, const QString& functionId);

} // namespace kx
