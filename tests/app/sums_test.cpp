/*
 * Tests the column-sum helpers on an in-memory DataSet. Each helper walks every row, adds nothing
 * for a null value, returns to the row that was current, and leaves controls enabled afterwards.
 * The tests also cover a closed set, an empty set, a pending edit, an untouched appended row,
 * rounding to four places and an unknown field name.
 */
#include "app/sums.h"
#include "data/dataset.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// An in-memory line list: no database involved.
struct Lines {
    DataSet ds;
    // Every row gives all five Float fields the same value, so each sum helper sees the same
    // numbers.
    Lines(std::initializer_list<QVariant> amounts)
    {
        for (const char* name : {"Amt", "taxjin", "TAXAMT", "UNITQTY", "QTY4"})
            ds.addField(QString::fromLatin1(name), FieldType::Float);
        ds.open();
        for (const QVariant& a : amounts) {
            ds.append();
            for (const char* name : {"Amt", "taxjin", "TAXAMT", "UNITQTY", "QTY4"})
                ds.setValue(QString::fromLatin1(name), a);
            ds.post();
        }
    }
};

} // namespace

TEST(ColumnSums, SumEveryRowAndComeBackToTheCurrentOne)
{
    // 1.1 + 2.2 + null + 4.4 = 7.7, because the null row adds nothing.
    Lines l{1.1, 2.2, QVariant(), 4.4};
    // Row 2 is made current first, so the recNo check afterwards shows the walk put the cursor
    // back.
    l.ds.moveTo(2);
    EXPECT_DOUBLE_EQ(SumAmt(l.ds), 7.7);
    EXPECT_DOUBLE_EQ(SumTaxJin(l.ds), 7.7);
    EXPECT_DOUBLE_EQ(SumTaxAmt(l.ds), 7.7);
    EXPECT_DOUBLE_EQ(SumUnitQty(l.ds), 7.7);
    EXPECT_EQ(l.ds.recNo(), 2);
    EXPECT_FALSE(l.ds.controlsDisabled());

    // A set that was never opened sums to 0, and summing does not open it.
    DataSet closed;
    closed.addField(QStringLiteral("Amt"), FieldType::Float);
    EXPECT_EQ(SumAmt(closed), 0.0);
    EXPECT_FALSE(closed.isActive());

    Lines empty{};
    EXPECT_EQ(SumAmt(empty.ds), 0.0);
    EXPECT_TRUE(empty.ds.isEmpty());
}

TEST(ColumnSums, PendingEditsAndRounding)
{
    Lines l{1.0, 2.0};
    // The quantity being typed counts.
    l.ds.edit();
    // Row 2's UNITQTY goes from 2 to 5 without a post: 1 + 5 = 6. Summing posts the edit, which
    // leaves the set in Browse.
    l.ds.setValue(QStringLiteral("UNITQTY"), 5.0);
    EXPECT_DOUBLE_EQ(SumUnitQty(l.ds), 6.0);
    EXPECT_EQ(l.ds.state(), DataSet::State::Browse);
    EXPECT_EQ(l.ds.recNo(), 2);

    // An untouched new line is dropped by the move to the first row.
    l.ds.append();
    // The blank appended row is discarded, and Amt still sums the two stored rows: 1 + 2 = 3.
    EXPECT_DOUBLE_EQ(SumAmt(l.ds), 3.0);
    EXPECT_EQ(l.ds.recordCount(), 2);
    EXPECT_EQ(l.ds.state(), DataSet::State::Browse);

    Lines q{0.00004, 0.00001, 1.23450};
    // 0.00004 + 0.00001 + 1.2345 = 1.23455, which rounds to 1.2346. The lower-case "qty4" still
    // finds QTY4, and controls are re-enabled even when an unknown field throws.
    EXPECT_EQ(SumDataSetField4(q.ds, QStringLiteral("qty4")), 1.2346);
    EXPECT_THROW(SumDataSetField4(q.ds, QStringLiteral("NOSUCH")), KxError);
    EXPECT_FALSE(q.ds.controlsDisabled());
}
