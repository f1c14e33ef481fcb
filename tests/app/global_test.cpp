/*
 * Tests the single global object's three helpers. TAccessDialog is checked against a fake message
 * service that replays queued answers and records every box it shows, with its buttons, icon,
 * default button and caption. TAccessString is checked for finding, replacing and number parsing,
 * and Global() is checked to return one instance.
 */
#include "app/global.h"
#include "support/apptitle.h"

#include "common/fakes.h"

#include <gtest/gtest.h>

using namespace kx;
using kx::test::ServiceDoubles;

// When the fake's answer queue runs dry, the box returns its default button. Seven boxes are shown
// in all: the first six take the queued answers, and the seventh falls back to No.
TEST(AccessDialog, BoxesHaveTheirButtonsIconsDefaultsAndResults)
{
    ServiceDoubles sd;
    auto& m = *sd.messages;
    const TAccessDialog& dlg = Global().AccessDialog;

    // Answers are consumed in call order, so the queue lines up with the next five asks one to
    // one.
    for (BoxAnswer a : {BoxAnswer::Yes, BoxAnswer::No, BoxAnswer::Cancel, BoxAnswer::Yes, BoxAnswer::No})
        m.answers.enqueue(a);
    // AskYesNoCancel maps Yes, No and Cancel to 0, 1 and 2.
    EXPECT_EQ(dlg.AskYesNoCancel(QStringLiteral("保存吗？"), QStringLiteral("提示")), 0);
    EXPECT_EQ(dlg.AskYesNoCancel(QStringLiteral("保存吗？"), QStringLiteral("提示")), 1);
    EXPECT_EQ(dlg.AskYesNoCancel(QStringLiteral("保存吗？"), QStringLiteral("提示")), 2);
    EXPECT_TRUE(dlg.AskYesNo(QStringLiteral("删除吗？"), QStringLiteral("确认")));
    EXPECT_FALSE(dlg.AskYesNo(QStringLiteral("删除吗？"), QStringLiteral("确认")));
    // Enter takes the default button: No.
    EXPECT_FALSE(dlg.AskYesNo(QStringLiteral("删除吗？"), QStringLiteral("确认")));
    // The queue is empty by now, so the default No gives 1, as in the AskYesNo call just above.
    EXPECT_EQ(dlg.AskYesNoCancel(QStringLiteral("保存吗？"), QStringLiteral("提示")), 1);

    ASSERT_EQ(m.shown.size(), 7);
    // Indices 0 and 6 are the first and last AskYesNoCancel calls, one answered from the queue and
    // one by default. Both must look the same.
    for (int i : {0, 6}) {
        EXPECT_EQ(m.shown[i].buttons, BoxButtons::YesNoCancel);
        EXPECT_EQ(m.shown[i].icon, BoxIcon::Information);
        EXPECT_EQ(m.shown[i].defaultButton, BoxAnswer::No);
        EXPECT_EQ(m.shown[i].caption, QStringLiteral("提示"));
    }
    // Index 3 is the first AskYesNo, after the three YesNoCancel boxes at 0 to 2.
    EXPECT_EQ(m.shown[3].buttons, BoxButtons::YesNo);
    EXPECT_EQ(m.shown[3].icon, BoxIcon::Information);
    EXPECT_EQ(m.shown[3].defaultButton, BoxAnswer::No);
    EXPECT_EQ(m.shown[3].caption, QStringLiteral("确认"));

    // The record is cleared so that the four single-button boxes below are indexed from 0.
    m.clear();
    dlg.ShowWarning(QStringLiteral("w"));
    dlg.ShowError(QStringLiteral("e"));
    dlg.ShowInfo(QStringLiteral("i"));
    dlg.ShowBox(QStringLiteral("n"), 7);
    // The expected icons follow the call order above: warning, error, info, then ShowBox, which
    // the test expects to show no icon.
    const BoxIcon icons[] = {BoxIcon::Warning, BoxIcon::Error, BoxIcon::Information, BoxIcon::None};
    ASSERT_EQ(m.shown.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.shown[i].icon, icons[i]) << i;
        EXPECT_EQ(m.shown[i].buttons, BoxButtons::Ok);
        // Boxes that are given no caption take the application title.
        EXPECT_EQ(m.shown[i].caption, appTitle());
    }
    EXPECT_EQ(m.texts(), (QStringList{"w", "e", "i", "n"}));
}

TEST(AccessString, FindReplaceAndNumbers)
{
    const TAccessString& s = Global().AccessString;
    // FindText returns a 1-based position and -1 when the text is absent, so "，" at the start of
    // "，1，2" gives 1 and "b" in "ab" gives 2.
    EXPECT_EQ(s.FindText(QStringLiteral("，"), QStringLiteral("，1，2")), 1);
    EXPECT_EQ(s.FindText(QStringLiteral("b"), QStringLiteral("ab")), 2);
    // An empty haystack, or a needle longer than the haystack, both give -1 rather than 0.
    EXPECT_EQ(s.FindText(QStringLiteral("a"), QString()), -1);
    EXPECT_EQ(s.FindText(QStringLiteral("x"), QStringLiteral("ab")), -1);
    EXPECT_EQ(s.FindText(QStringLiteral("abc"), QStringLiteral("ab")), -1);
    // A character is matched whole: "，" (GBK A3 AC) is not found across two characters whose bytes meet as A3 AC.
    EXPECT_EQ(s.FindText(QStringLiteral("，"), QStringLiteral("埃珸")), -1);

    // The argument order is replacement, search text, subject. Each "，" in "，1，2" becomes ",",
    // which gives ",1,2".
    EXPECT_EQ(s.ReplaceAll(QStringLiteral(","), QStringLiteral("，"), QStringLiteral("，1，2")), QStringLiteral(",1,2"));
    // Arguments no caller passes still end.
    EXPECT_EQ(s.ReplaceAll(QStringLiteral("aa"), QStringLiteral("a"), QStringLiteral("aba")), QStringLiteral("aabaa"));
    // An empty search text leaves the subject unchanged.
    EXPECT_EQ(s.ReplaceAll(QStringLiteral("x"), QString(), QStringLiteral("ab")), QStringLiteral("ab"));

    EXPECT_TRUE(s.IsNumber(QStringLiteral("1.5")));
    EXPECT_TRUE(s.IsNumber(QStringLiteral("-12")));
    // Surrounding spaces are accepted, but a comma decimal, trailing non-digits, "inf" and an
    // empty string are not numbers.
    EXPECT_TRUE(s.IsNumber(QStringLiteral(" 3.25 ")));
    EXPECT_FALSE(s.IsNumber(QStringLiteral("1,5")));
    EXPECT_FALSE(s.IsNumber(QString()));
    EXPECT_FALSE(s.IsNumber(QStringLiteral("12箱")));
    EXPECT_FALSE(s.IsNumber(QStringLiteral("inf")));
}

TEST(GlobalObject, OneInstanceWithNeutralOpenTexts)
{
    EXPECT_EQ(&Global(), &Global());
    // Both open texts default to the always-true filter "1=1".
    EXPECT_EQ(Global().OpenMasterSQL, QStringLiteral("1=1"));
    EXPECT_EQ(Global().OpenDetailSQL, QStringLiteral("1=1"));
    EXPECT_FALSE(Global().AccessSystem.ComputerName().isEmpty());
}
