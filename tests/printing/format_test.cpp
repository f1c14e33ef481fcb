#include "printing/displayformat.h"

#include <gtest/gtest.h>

#include <QDate>

using kx::printing::formatNumber;
using kx::printing::formatValue;

TEST(DisplayFormat, NumbersFollowTheColumnPatterns)
{
    const QString amount = "##,###.00;-##,###.00;#;#";
    const QString qty = "##,###.000;-##,###.000;#;#";
    struct Case { double value; QString pattern; QString expected; };
    const Case cases[] = {
        {1234.5, amount, "1,234.50"},
        {0.5, amount, ".50"},                 // no insignificant digit before the point
        {0.0, amount, ""},                    // the zero section "#" prints nothing
        {-1234567.891, amount, "-1,234,567.89"},
        {1.115, amount, "1.12"},              // half away from zero on the value as it reads
        {2.675, amount, "2.68"},
        {-1.125, amount, "-1.13"},
        {123456789.12, amount, "123,456,789.12"},
        {24, qty, "24.000"},
        {17, "##%", "17%"},                   // "%" is a literal, never a multiplication
        {12.5, "##.##%", "12.5%"},
        {3, "共 0 条", "共 3 条"},
        {-2, "0.00", "-2.00"},
        {-0.001, "0.00", "0.00"},            // no minus sign on a figure that rounds to zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.pattern), c.expected) << c.value << " " << c.pattern.toStdString();
}

TEST(DisplayFormat, ValuesOfEveryKind)
{
    EXPECT_EQ(formatValue(QVariant(), "0.00"), "");
    EXPECT_EQ(formatValue(QDate(2026, 1, 5), ""), "2026-01-05");
    EXPECT_EQ(formatValue(QDate(2026, 1, 5), "yyyy年mm月dd日"), "2026年01月05日");
    // SQLite hands numbers and dates back as text: they still take the pattern.
    EXPECT_EQ(formatValue(QString("1234.5"), "##,###.00"), "1,234.50");
    EXPECT_EQ(formatValue(QString("2026-01-05"), "yyyy/mm/dd"), "2026/01/05");
    EXPECT_EQ(formatValue(QString("2026-01-05 10:30:00"), "yyyy-mm-dd"), "2026-01-05");
    EXPECT_EQ(formatValue(QString("2026-13-05"), "yyyy-mm-dd"), "2026-13-05");   // no date: the text as it stands
    EXPECT_EQ(formatValue(QString("2024-02-30"), "yyyy-mm-dd"), "2024-02-30");
    EXPECT_EQ(formatValue(QString("2024-02-29"), "yyyy年mm月dd日"), "2024年02月29日");
    EXPECT_EQ(formatValue(QString("0999-01-05"), "yyyy-mm-dd"), "0999-01-05");
    EXPECT_EQ(formatValue(QString(" 1234.5 "), "##,###.00"), "1,234.50");   // blanks around a figure, as Qt reads them
    EXPECT_EQ(formatValue(QString("-1e3"), "##,###.00;-##,###.00"), "-1,000.00");
    EXPECT_EQ(formatValue(QString("华南"), "##,###.00"), "华南");
    EXPECT_EQ(formatValue(42, ""), "42");
}
