/*
 * Checks the figure helpers against typed text and doubles. parseFigure sorts text into accepted,
 * out of range or not a number, and writes the value only when it accepts. spellsNumber tells
 * whether text spells a number at all, even one that is refused. isSaneFigure refuses NaN,
 * infinities and values past the limit. readFigure and checkFigure throw KxError, and its message
 * names where the figure stood.
 */
#include "support/errors.h"
#include "support/figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kx;

TEST(Figures, TypedTextIsAFigureOnlyWhenFiniteAndWithinTheLimit)
{
    // The limit is 9e13 in absolute value: 90000000000000 passes with either sign, and adding .01
    // goes over. 1e400, which overflows a double, counts as out of range and not as not-a-number.
    // Spellings of infinity and NaN, hex, grouping commas and a letter O for zero are all refused.
    const struct {
        const char* text;
        FigureProblem problem;
        double value;
    } cases[] = {
        {"12", FigureProblem::None, 12},
        {" -3.5 ", FigureProblem::None, -3.5},
        {"+.25", FigureProblem::None, 0.25},
        {"1.5e3", FigureProblem::None, 1500},
        {"90000000000000", FigureProblem::None, 9e13},
        {"-90000000000000", FigureProblem::None, -9e13},
        {"90000000000000.01", FigureProblem::OutOfRange, 0},
        {"1e308", FigureProblem::OutOfRange, 0},
        {"-1e308", FigureProblem::OutOfRange, 0},
        {"1e400", FigureProblem::OutOfRange, 0},
        {"NaN", FigureProblem::NotANumber, 0},
        {"nan", FigureProblem::NotANumber, 0},
        {"inf", FigureProblem::NotANumber, 0},
        {"-Infinity", FigureProblem::NotANumber, 0},
        {"0x10", FigureProblem::NotANumber, 0},
        {"1,000", FigureProblem::NotANumber, 0},
        {"", FigureProblem::NotANumber, 0},
        {"1O", FigureProblem::NotANumber, 0},
    };
    for (const auto& c : cases) {
        // Starts at 0 so that each refused case can check the value was left untouched.
        double v = 0;
        EXPECT_EQ(parseFigure(QString::fromUtf8(c.text), &v), c.problem) << c.text;
        if (c.problem == FigureProblem::None)
            EXPECT_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, 0) << c.text << ": a refused text leaves the value alone";
    }
    // spellsNumber accepts what parseFigure refuses for size or for being infinite or NaN. It
    // separates a number that is too big from text that is no number at all.
    for (const char* spelt : {"1e400", "-Infinity", "NaN", "inf", "12"})
        EXPECT_TRUE(spellsNumber(QString::fromUtf8(spelt))) << spelt;
    for (const char* text : {"1x", "", "0x10", "infinite", "1,000"})
        EXPECT_FALSE(spellsNumber(QString::fromUtf8(text))) << text;
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e308})
        EXPECT_FALSE(isSaneFigure(v)) << v;
}

TEST(Figures, RefusalsNameWhereTheFigureStood)
{
    // ADD_FAILURE is reached only if readFigure returns instead of throwing.
    try {
        readFigure(QStringLiteral("1e308"), figurePlace(3, QStringLiteral("数量")));
        ADD_FAILURE() << "1e308 read";
    } catch (const KxError& e) {
        // With a row and a column title, the expected message carries the row number, the title,
        // the typed text and the limit.
        EXPECT_EQ(e.message(), "第3行“数量”列的“1e308”超出允许的范围（绝对值不能超过90000000000000）");
    }
    try {
        // A place built from a title alone gives a message without a row number; with no place at
        // all, only the text is named.
        checkFigure(std::nan(""), figurePlace(QStringLiteral("发票金额")));
        ADD_FAILURE() << "NaN taken";
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), "“发票金额”的“nan”不是有效的数字");
    }
    try {
        readFigure(QStringLiteral("abc"));
        ADD_FAILURE() << "abc read";
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), "“abc”不是有效的数字");
    }
    EXPECT_EQ(readFigure(QStringLiteral("2.5")), 2.5);
}
