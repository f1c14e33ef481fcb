// Text editors of the account-set windows hold what their columns store: a value as long as its column
// (counted in characters, some beyond the basic plane) is shown whole, saved whole, and one character more
// cannot be typed.
#include "common/windowset.h"

#include "data/dataset.h"
#include "security/accountforms.h"
#include "security/security.h"
#include "security/userforms.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace kx::test {
namespace {

// n characters; every fourth lies beyond the basic plane (two UTF-16 units), the last is an ordinary one.
QString fullLength(int n, char32_t seed)
{
    const char32_t cycle[] = {U'贸', U'\U00020000' + seed, U'a', U'易'};
    std::u32string s;
    for (int i = 0; i < n; ++i)
        s += cycle[i % 4];
    s.back() = U'易';
    return QString::fromStdU32String(s);
}

// A character typed at the keyboard, as an input method delivers it.
void type(QWidget* w, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

struct Column {
    const char* editor; // component name
    const char* column;
    int size;           // as the creation script declares it
};

// The options window: ACCINFO.
const Column kOptions[] = {
    {"DANWEINAME", "DANWEINAME", 100}, {"ADDRESSPHONE", "ADDRESSPHONE", 200}, {"BANK", "BANK", 100},
    {"OLDCODE", "OLDCODE", 50},        {"FACTORY", "FACTORY", 50},           {"MAKEAREA", "MAKEAREA", 50},
};
// The operators window: USERS.
const Column kUsers[] = {{"wwDBEdit8", "USER_NAME", 50}, {"wwDBEdit2", "REMARK", 50}};

class FieldLength : public WindowSetTest {
protected:
    // The editor shows the stored value whole; one more character is refused; the last one retyped by
    // hand leaves the text as it was, now as the operator's own input.
    static void checkAndRetype(QWidget* w, const Column& c, const QString& stored)
    {
        auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(c.editor));
        ASSERT_TRUE(e) << c.editor;
        EXPECT_EQ(e->text(), stored) << c.editor;
        e->setFocus();
        e->end(false);
        type(e, QStringLiteral("多"));
        EXPECT_EQ(e->text(), stored) << c.editor << ": a character past the column's size was taken";
        QTest::keyClick(e, Qt::Key_Backspace);
        type(e, QStringLiteral("易"));
        EXPECT_EQ(e->text(), stored) << c.editor;
    }
    QString stored(const char* table, const char* column, const char* where)
    {
        return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                               .arg(QLatin1String(column), QLatin1String(table), QLatin1String(where)))
            .toString();
    }
};

TEST_P(FieldLength, TheOptionsWindowShowsAndSavesEveryTextWhole)
{
    QHash<QString, QString> values;
    char32_t seed = 0;
    for (const Column& c : kOptions) {
        values[QLatin1String(c.column)] = fullLength(c.size, seed++);
        ASSERT_EQ(values[QLatin1String(c.column)].toUcs4().size(), c.size);
        db().exec(QStringLiteral("UPDATE ACCINFO SET %1 = ? WHERE GUID = '0001'").arg(QLatin1String(c.column)),
                  {values[QLatin1String(c.column)]});
        ASSERT_EQ(stored("ACCINFO", c.column, "GUID = '0001'"), values[QLatin1String(c.column)]) << c.column;
    }
    auto w = std::make_unique<TFORMCGWSET>();
    w->show();
    for (const Column& c : kOptions)
        checkAndRetype(w.get(), c, values[QLatin1String(c.column)]);
    w->findChild<QAbstractButton*>(QStringLiteral("ButtonOK"))->click();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("重新启动软件后帐套参数生效")});
    for (const Column& c : kOptions)
        EXPECT_EQ(stored("ACCINFO", c.column, "GUID = '0001'"), values[QLatin1String(c.column)]) << c.column;
}

TEST_P(FieldLength, TheOperatorsWindowShowsAndSavesEveryTextWhole)
{
    QHash<QString, QString> values;
    char32_t seed = 0;
    for (const Column& c : kUsers)
        values[QLatin1String(c.column)] = fullLength(c.size, seed++);
    db().exec(QStringLiteral("INSERT INTO USERS (USERID, USER_NAME, REMARK) VALUES ('0002', ?, ?)"),
              {values[QStringLiteral("USER_NAME")], values[QStringLiteral("REMARK")]});
    auto w = std::make_unique<TFormUSERS>();
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    ASSERT_TRUE(w->dataSet()->locate(QStringLiteral("USERID"), QStringLiteral("0002")));
    w->findChild<QAbstractButton*>(QStringLiteral("ToolButtonEDIT"))->click();
    for (const Column& c : kUsers)
        checkAndRetype(w.get(), c, values[QLatin1String(c.column)]);
    w->findChild<QAbstractButton*>(QStringLiteral("ToolButtonPOST"))->click();
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join(' ').toStdString();
    for (const Column& c : kUsers)
        EXPECT_EQ(stored("USERS", c.column, "USERID = '0002'"), values[QLatin1String(c.column)]) << c.column;
}

INSTANTIATE_ENGINES(FieldLength);

} // namespace
} // namespace kx::test
