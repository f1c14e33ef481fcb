#include "support/numberformat.h"

#include <gtest/gtest.h>

using namespace kx;

// The sections of a format: which one a figure takes, and what an empty one shows.
TEST(NumberFormat, EachFigureTakesTheSectionOfItsSign)
{
    const QString amount = "##,###.00;-##,###.00;#;#";
    const struct {
        QString pattern;
        double value;
        QString expected;
    } cases[] = {
        {amount, 0.0, ""},                              // the zero section "#" shows nothing
        {amount, 0.004, ""},                            // as does a figure that shows as zero
        {amount, -0.004, ""},
        {amount, 0.005, ".01"},
        {amount, -1234.5, "-1,234.50"},
        {"#,##0.00;-#,##0.00;", 0.0, "0.00"},           // an empty zero section: the positive one
        {"#,##0.00;-#,##0.00;", 12.5, "12.50"},
        {"#,##0.00;(#,##0.00);零", 0.0, "零"},           // a zero section of text shows the text
        {"#,##0.00;(#,##0.00);零", -12.5, "(12.50)"},
        {"#,##0.00;;-", -12.5, "-12.50"},               // an empty negative section: the positive one, signed
        {"#,##0.00;;-", 0.0, "-"},
        {"#,##0.00;-#,##0.00", 0.0, "0.00"},            // no zero section: zero as the positive section shows it
        {"#,##0.00;-#,##0.00", -0.001, "0.00"},
        {"#,##0.00", 0.0, "0.00"},
        {"0.00", -0.001, "0.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.pattern), c.expected) << c.pattern.toStdString() << " " << c.value;
}
