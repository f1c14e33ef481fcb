// The date box as an operator types into it: a click into a part of the date, then keys.
#include "common/typing.h"
#include "widgets/datepicker.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kx;
using kx::test::clickIntoText;
using kx::test::typeKeys;

namespace {

struct Typing {
    const char* format;
    int clickAfter;    // characters before the click
    const char* keys;  // typed after the click
    QDate expected;
};

} // namespace

TEST(DatePicker, DigitsTypedAfterAClickReplaceThePartClicked)
{
    const QDate start(2024, 5, 17);
    const Typing cases[] = {
        {"yyyy-MM-dd", 9, "25", QDate(2024, 5, 25)},            // the day
        {"yyyy-MM-dd", 6, "11", QDate(2024, 11, 17)},           // the month
        {"yyyy-MM-dd", 6, "9", QDate(2024, 9, 17)},             // one digit that no second digit follows
        {"yyyy-MM-dd", 1, "2023", QDate(2023, 5, 17)},          // the year
        {"yyyy-MM-dd", 1, "20230102", QDate(2023, 1, 2)},       // a whole date, part after part
        {"yyyy-MM-dd", 0, "2023-1-2", QDate(2023, 1, 2)},       // with separators, short parts
        {"yyyy-MM-dd", 0, "2023-01-02", QDate(2023, 1, 2)},
        {"yyyy-MM-dd", 6, "12-3", QDate(2024, 12, 3)},          // from the month on
        {"yyyy年M月d日", 8, "3", QDate(2024, 5, 3)},            // the long date of the login
        {"yyyy年M月d日", 6, "1", QDate(2024, 1, 17)},
        {"yyyy年M月d日", 2, "2023年12月31日", QDate(2023, 12, 31)},
        {"yyyy年M月d日", 0, "2023年1月2日", QDate(2023, 1, 2)},
    };
    for (const Typing& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " after " + std::to_string(c.clickAfter) + ": " + c.keys);
        QWidget window;
        auto* d = new DatePicker(start, &window);
        d->setDisplayFormat(QString::fromUtf8(c.format));
        d->setCalendarPopup(true);
        auto* next = new QLineEdit(&window);
        next->move(0, 40);
        window.resize(300, 80);
        d->resize(220, d->sizeHint().height());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        clickIntoText(d, c.clickAfter);
        typeKeys(QApplication::focusWidget(), QString::fromUtf8(c.keys));
        // Leaving the box takes what was typed, as Tab does.
        next->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(d->date(), c.expected) << d->findChild<QLineEdit*>()->text().toStdString();
    }
}

TEST(DatePicker, BackspaceEditsThePartByHandAndACursorKeyStartsAfresh)
{
    QWidget window;
    auto* d = new DatePicker(QDate(2024, 5, 17), &window);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    window.resize(300, 60);
    d->resize(220, d->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // After the 7 of the day: Backspace takes it, and the 5 typed then follows the 1.
    clickIntoText(d, 10);
    QWidget* edit = QApplication::focusWidget();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, '5');
    EXPECT_EQ(d->date(), QDate(2024, 5, 15));
    // Left into the month: what is typed there replaces the month.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, '8');
    EXPECT_EQ(d->date(), QDate(2024, 8, 15));
}
