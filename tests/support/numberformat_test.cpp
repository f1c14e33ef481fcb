#include "support/numberformat.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Large figures and many decimals show every digit the pattern asks for, grouped.
TEST(NumberFormat, LargeFiguresAndManyDecimals)
{
    EXPECT_EQ(formatNumber(-98765432109.875, "#,##0.00"), "-98,765,432,109.88");
    EXPECT_EQ(formatNumber(1.5, "0.0000000000"), "1.5000000000");
    EXPECT_EQ(formatNumber(2.0000005, "#,##0.000000"), "2.000001");
    EXPECT_EQ(formatNumber(0.000123, "0.######"), "0.000123");
    EXPECT_EQ(formatNumber(7.0, "000,000"), "000,007");
    EXPECT_EQ(formatNumber(1234567.0, "#,###"), "1,234,567");
}

// A figure written as text reads as Qt reads it, the engines' plain figures and anything else alike.
TEST(NumberFormat, FiguresWrittenAsText)
{
    for (const char* text : {"4545.5", "-12", "0", "1e-05", "-.5", "3.", "12345678901234567890", " 7 ", "+3", "1e999", "inf", "nan",
                             "", ".", "-", "1,000", "12a", "e5", "1e", "0x1A", "١٢"}) {
        const QString t = QString::fromUtf8(text);
        bool ok = false, qtOk = false;
        const double v = numberOfText(t, &ok);
        const double qt = t.toDouble(&qtOk);
        EXPECT_EQ(ok, qtOk) << text;
        if (ok && qtOk && !std::isnan(qt))
            EXPECT_EQ(v, qt) << text;
    }
}
