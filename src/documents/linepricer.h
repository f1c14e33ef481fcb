#pragma once
// The rules that keep a goods line's price, discount, tax rate, quantity and amounts consistent.
// P = UNITPRICE (per line unit, without tax), D = DISC (percent charged, 100 = no discount),
// R = TAXRATE (percent), Q = UNITQTY. Money is rounded to cents half away from zero; prices never.
#include <QString>
#include <QStringList>

namespace kx::documents {

enum class PricingFamily {
    TaxedPurchase,  // orders, receipts and returns with vendors: vendor prices, purchase tax rate
    TaxedSales,     // the same with clients, sales tax rate and the minimum-price guard
    Untaxed,        // warehouse bills: price and amount only
    None            // stock count
};

inline bool isTaxed(PricingFamily f) { return f == PricingFamily::TaxedPurchase || f == PricingFamily::TaxedSales; }

struct LineFigures {
    double price = 0, disc = 0, rate = 0, qty = 0;
    double taxPrice = 0, amt = 0, taxAmt = 0, taxJin = 0;
};

// What a typed value leads to. Fields are compared by upper-case name.
enum class PriceRule {
    None,
    Reprice,          // price, discount or rate typed: tax price and the three amounts
    Quantity,         // quantity typed: the three amounts
    TaxPrice,         // tax-inclusive price typed: price back-computed, then the amounts
    Amount,           // amount typed: price back-computed, amount kept
    TaxAmount,        // tax-inclusive amount typed: price back-computed, tax amount kept
};

// The rule a change of `changed` fires while the grid's cursor is in `column` (both upper case);
// a write by the rules themselves into another column fires nothing.
PriceRule ruleFor(PricingFamily family, const QString& changed, const QString& column);

// Applies a rule. False (and the figures unchanged) when a back-computation would divide by zero.
bool apply(PricingFamily family, PriceRule rule, LineFigures& f);

// The recomputation when a line is posted: a line without an amount (or, taxed, without a tax price
// but with a rate) gets its amounts from price, discount, rate and quantity.
void beforePost(PricingFamily family, LineFigures& f);

} // namespace kx::documents
