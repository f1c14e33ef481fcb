/*
 * Keeps a goods line's figures consistent after an edit. ruleFor turns the changed field and the
 * grid column holding the cursor into a PriceRule, and apply runs that rule on a copy of
 * LineFigures. The copy is written back only when no back-computation would divide by zero.
 * beforePost fills amounts that are still missing when the line is posted. Taxed families derive
 * the tax price, amount, tax amount and tax (taxJin) from price, discount, rate and quantity; the
 * untaxed family only multiplies price by quantity.
 */
#include "documents/linepricer.h"

#include "app/routines.h"

#include <cmath>

namespace kx::documents {

namespace {

// Anything under 1e-12 in magnitude counts as zero, so a divisor that rounding leaves near zero is
// refused as well.
bool zero(double v) { return std::abs(v) < 1e-12; }

void taxedAmounts(LineFigures& f)
{
    // Worked example: price 10, qty 3, disc 90, rate 13 gives amt = 0.9 × 10 × 3 = 27, taxAmt = 27
    // × 1.13 = 30.51 and taxJin = 3.51.
    f.amt = RoundTo2(f.disc * 0.01 * f.price * f.qty);
    // The tax amount is taken from the unrounded product rather than from the rounded amt, so
    // taxJin is the difference of two separately rounded figures.
    f.taxAmt = RoundTo2(f.disc * 0.01 * f.price * f.qty * (f.rate + 100) * 0.01);
    f.taxJin = RoundTo2(f.taxAmt - f.amt);
}

void reprice(LineFigures& f)
{
    // The tax price ignores the discount and is not rounded: price 10 at rate 13 gives 11.3.
    f.taxPrice = f.price * (f.rate * 0.01 + 1);
    taxedAmounts(f);
}

} // namespace

PriceRule ruleFor(PricingFamily family, const QString& changed, const QString& column)
{
    // Upper-casing both names makes the comparison case-insensitive.
    const QString F = changed.toUpper();
    const QString C = column.toUpper();
    if (isTaxed(family)) {
        static const QStringList priced{QStringLiteral("UNITPRICE"), QStringLiteral("DISC"), QStringLiteral("TAXRATE")};
        // Price, discount and rate reprice one another from any of their three columns; every
        // other rule fires only when the changed field is the cursor's own column.
        if (priced.contains(C) && priced.contains(F))
            return PriceRule::Reprice;
        if (C != F)
            return PriceRule::None;
        if (F == QLatin1String("UNITQTY"))
            return PriceRule::Quantity;
        if (F == QLatin1String("TAXPRICE"))
            return PriceRule::TaxPrice;
        if (F == QLatin1String("AMT"))
            return PriceRule::Amount;
        if (F == QLatin1String("TAXAMT"))
            return PriceRule::TaxAmount;
        return PriceRule::None;
    }
    if (family == PricingFamily::Untaxed) {
        const bool pq = [](const QString& s) { return s == QLatin1String("UNITPRICE") || s == QLatin1String("UNITQTY"); }(C);
        // For untaxed lines, price or quantity changed from either of those columns recomputes the
        // amount; an amount typed in its own column works the price back.
        if (pq && (F == QLatin1String("UNITPRICE") || F == QLatin1String("UNITQTY")))
            return PriceRule::Quantity;
        if (C == F && F == QLatin1String("AMT"))
            return PriceRule::Amount;
    }
    return PriceRule::None;
}

bool apply(PricingFamily family, PriceRule rule, LineFigures& f)
{
    // The rule works on a copy, so a refused division leaves the caller's figures untouched.
    LineFigures n = f;
    if (family == PricingFamily::Untaxed) {
        switch (rule) {
        case PriceRule::Reprice:
        case PriceRule::Quantity:
            n.amt = RoundTo2(n.price * n.qty);
            break;
        case PriceRule::Amount:
            if (zero(n.qty))
                return false;
            // The price is not rounded: amt 25 with qty 3 gives 8.333….
            n.price = n.amt / n.qty;
            break;
        default:
            return true;
        }
        f = n;
        return true;
    }
    // The None family (stock count) computes nothing and still reports success.
    if (!isTaxed(family))
        return true;
    switch (rule) {
    case PriceRule::None:
        return true;
    case PriceRule::Reprice:
        reprice(n);
        break;
    case PriceRule::Quantity:
        taxedAmounts(n);
        break;
    case PriceRule::TaxPrice:
        if (zero(n.rate * 0.01 + 1))
            return false;
        // Worked example: taxPrice 11.3 at rate 13 gives price 10, then the amounts.
        n.price = n.taxPrice / (n.rate * 0.01 + 1);
        taxedAmounts(n);
        break;
    case PriceRule::Amount: {
        if (zero(n.disc * 0.01 * n.qty))
            return false;
        const double amt = n.amt;
        // Worked example: amt 27, disc 90, qty 3 gives price 10, taxPrice 11.3 and taxAmt 30.51;
        // the typed amount is kept unrounded.
        n.price = amt / (n.disc * 0.01 * n.qty);
        n.taxPrice = (n.rate + 100) * n.price * 0.01;
        n.taxAmt = RoundTo2(n.disc * 0.01 * n.price * n.qty * (n.rate + 100) * 0.01);
        n.amt = amt;
        n.taxJin = RoundTo2(n.taxAmt - n.amt);
        break;
    }
    case PriceRule::TaxAmount: {
        if (zero(n.disc * 0.01 * n.qty * (n.rate * 0.01 + 1)))
            return false;
        const double taxAmt = n.taxAmt;
        // Worked example: taxAmt 30.51, disc 90, qty 3, rate 13 gives price 30.51 / 3.051 = 10 and
        // taxPrice 30.51 / 2.7 = 11.3.
        n.price = taxAmt / (n.disc * 0.01 * n.qty * (n.rate * 0.01 + 1));
        n.taxPrice = taxAmt / (n.disc * 0.01 * n.qty);
        n.amt = RoundTo2(n.disc * 0.01 * n.price * n.qty);
        n.taxAmt = taxAmt;
        n.taxJin = RoundTo2(n.taxAmt - n.amt);
        break;
    }
    }
    f = n;
    return true;
}

void beforePost(PricingFamily family, LineFigures& f)
{
    if (isTaxed(family)) {
        // A line with an amount keeps it; it is repriced only when the amount is zero, or when the
        // tax price is zero under a nonzero rate.
        if (zero(f.amt))
            reprice(f);
        if (zero(f.taxPrice) && !zero(f.rate))
            reprice(f);
    } else if (family == PricingFamily::Untaxed && zero(f.amt)) {
        // Only a missing amount is filled, so an amount typed earlier survives posting.
        f.amt = RoundTo2(f.price * f.qty);
    }
}

} // namespace kx::documents
