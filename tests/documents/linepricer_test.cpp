// The pricing rules of goods lines as a table of cases, without a window.
#include "documents/linepricer.h"

#include <gtest/gtest.h>

namespace kx::documents {
namespace {

// One row of the pricing table: the figures a line holds before the rule runs, the family and rule
// to run, and the figures expected after it.
struct Case {
    const char* name;
    PricingFamily family;
    // Amounts (amt, taxAmt, taxJin) in the expected rows come out with two decimals. For example,
    // "new line at post" gives 8.6 × 1.17 = 10.062 as the tax price but 10.06 as the tax amount.
    // Likewise 1.333 × −3 = −3.999 is expected as −4.
    PriceRule rule;         // None: the before-post recomputation
    LineFigures in;         // price, disc, rate, qty, taxPrice, amt, taxAmt, taxJin
    LineFigures out;
};

// Short names keep each table row on one line; the later tests use them as arguments too.
const PricingFamily T = PricingFamily::TaxedPurchase;
const PricingFamily U = PricingFamily::Untaxed;

// Traced through the first row: amt = 10 × 90% × 3 = 27, taxPrice = 10 × 1.17 = 11.7, taxAmt = 27
// × 1.17 = 31.59, taxJin = 31.59 − 27 = 4.59. "amount typed" runs backwards: price = 30 / (3 ×
// 0.9), and taxPrice becomes 13.
const Case kCases[] = {
    {"price typed", T, PriceRule::Reprice, {10, 90, 17, 3, 0, 0, 0, 0}, {10, 90, 17, 3, 11.7, 27, 31.59, 4.59}},
    {"amount typed", T, PriceRule::Amount, {10, 90, 17, 3, 11.7, 30, 31.59, 4.59},
     {30 / 2.7, 90, 17, 3, 13, 30, 35.1, 5.1}},
    {"new line at post", T, PriceRule::None, {8.6, 100, 17, 1, 0, 0, 0, 0}, {8.6, 100, 17, 1, 10.062, 8.6, 10.06, 1.46}},
    {"amount kept at post", T, PriceRule::None, {8.6, 100, 17, 1, 10.062, 9, 10.5, 1.5}, {8.6, 100, 17, 1, 10.062, 9, 10.5, 1.5}},
    {"no tax price at post", T, PriceRule::None, {10, 100, 17, 2, 0, 20, 0, 0}, {10, 100, 17, 2, 11.7, 20, 23.4, 3.4}},
    {"quantity typed", T, PriceRule::Quantity, {10, 100, 17, 5, 11.7, 20, 23.4, 3.4}, {10, 100, 17, 5, 11.7, 50, 58.5, 8.5}},
    {"tax price typed", T, PriceRule::TaxPrice, {0, 100, 17, 2, 11.7, 0, 0, 0}, {10, 100, 17, 2, 11.7, 20, 23.4, 3.4}},
    {"tax amount typed", T, PriceRule::TaxAmount, {0, 100, 17, 2, 0, 0, 23.4, 0}, {10, 100, 17, 2, 11.7, 20, 23.4, 3.4}},
    {"negative quantity", T, PriceRule::Quantity, {1.333, 100, 0, -3, 1.333, 0, 0, 0}, {1.333, 100, 0, -3, 1.333, -4, -4, 0}},
    {"untaxed price", U, PriceRule::Quantity, {1.333, 0, 0, 3, 0, 0, 0, 0}, {1.333, 0, 0, 3, 0, 4, 0, 0}},
    {"untaxed negative", U, PriceRule::Quantity, {1.333, 0, 0, -3, 0, 0, 0, 0}, {1.333, 0, 0, -3, 0, -4, 0, 0}},
    {"untaxed amount", U, PriceRule::Amount, {0, 0, 0, 4, 0, 10, 0, 0}, {2.5, 0, 0, 4, 0, 10, 0, 0}},
    {"untaxed at post", U, PriceRule::None, {1.5, 0, 0, 3, 0, 0, 0, 0}, {1.5, 0, 0, 3, 0, 4.5, 0, 0}},
};

TEST(LinePricer, Cases)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LineFigures f = c.in;
        // None runs the before-post recomputation, which has no result to check. Any other rule
        // must report success from apply before its figures are compared.
        if (c.rule == PriceRule::None)
            beforePost(c.family, f);
        else
            ASSERT_TRUE(apply(c.family, c.rule, f));
        // Prices are compared within 1e-9 because they may come from a division such as 30 / 2.7.
        // The rounded amounts must match almost exactly.
        EXPECT_NEAR(f.price, c.out.price, 1e-9);
        EXPECT_NEAR(f.taxPrice, c.out.taxPrice, 1e-9);
        EXPECT_DOUBLE_EQ(f.amt, c.out.amt);
        EXPECT_DOUBLE_EQ(f.taxAmt, c.out.taxAmt);
        EXPECT_DOUBLE_EQ(f.taxJin, c.out.taxJin);
    }
}

// With quantity 0, Amount and TaxAmount have nothing to divide by. Each call returns false and the
// price and amount keep their values.
TEST(LinePricer, BackComputationsRefuseAZeroDivisorAndLeaveTheLine)
{
    LineFigures f{10, 100, 17, 0, 11.7, 30, 0, 0};
    const LineFigures before = f;
    EXPECT_FALSE(apply(T, PriceRule::Amount, f));
    EXPECT_FALSE(apply(T, PriceRule::TaxAmount, f));
    EXPECT_FALSE(apply(U, PriceRule::Amount, f));
    EXPECT_DOUBLE_EQ(f.price, before.price);
    EXPECT_DOUBLE_EQ(f.amt, before.amt);
}

// The expectations hold with names in any letter case. Under the None family every column gives
// None.
TEST(LinePricer, RulesFollowTheColumnBeingTyped)
{
    EXPECT_EQ(ruleFor(T, "DISC", "unitprice"), PriceRule::Reprice);
    EXPECT_EQ(ruleFor(T, "UNITPRICE", "GOODSCODE"), PriceRule::None);   // written by code elsewhere
    EXPECT_EQ(ruleFor(T, "AMT", "UNITPRICE"), PriceRule::None);         // the rules' own writes
    EXPECT_EQ(ruleFor(T, "UNITQTY", "UNITQTY"), PriceRule::Quantity);
    EXPECT_EQ(ruleFor(T, "TaxPrice", "TAXPRICE"), PriceRule::TaxPrice);
    EXPECT_EQ(ruleFor(U, "UNITPRICE", "UNITQTY"), PriceRule::Quantity);
    EXPECT_EQ(ruleFor(PricingFamily::None, "UNITQTY", "UNITQTY"), PriceRule::None);
}

} // namespace
} // namespace kx::documents
