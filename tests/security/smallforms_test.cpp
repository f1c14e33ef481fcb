/*
 * Tests the small dialogs of the security module. TFrmPassword changes the logged-in operator's
 * stored password. TFormSuoDing is the lock screen, which closes only for the current login
 * password. runWithWaitBox shows a Tdlgbox while work runs. PasswordDialog tests run on each
 * engine against operator 0001, starting from an empty password. The lock-screen tests set
 * SystemInfo.Password directly, and some put the shared globals back at the end.
 */
#include "common/accountset.h"
#include "common/fakes.h"
#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "security/security.h"
#include "security/smallforms.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace kx::test {
namespace {

class PasswordDialog : public AccountSetTest {
protected:
    ServiceDoubles services;
    TKorvexADOSecurity sec;

    void SetUp() override
    {
        AccountSetTest::SetUp();
        // UseEncrypt is on and the plain password starts empty, so an empty old password is
        // accepted in the first change.
        sec.PassWordOption.UseEncrypt = true;
        sec.LinkStr = scratch().link().toString();
        sec.DatabaseConnection = [this] { return &db(); };
        sec.UserID = QStringLiteral("0001");
        sec.PassWordOption.setDecryptPassWord(QString());
    }
    // Reads the raw PSWORD value, hashed or not, straight from Users.
    QString stored() { return db().scalar(QStringLiteral("SELECT PSWORD FROM Users WHERE USERID='0001'")).toString(); }
    // Fills the three fields and clicks OK without exec. The click alone sets result() or shows a
    // message.
    void press(TFrmPassword& d, const QString& oldPw, const QString& newPw, const QString& confirm)
    {
        d.findChild<QLineEdit*>(QStringLiteral("edtOldPassWord"))->setText(oldPw);
        d.findChild<QLineEdit*>(QStringLiteral("edtNewPassWord"))->setText(newPw);
        d.findChild<QLineEdit*>(QStringLiteral("edtConfirmPassWord"))->setText(confirm);
        d.findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    }
};

TEST_P(PasswordDialog, NewPasswordIsStoredHashedAndAcceptedNextTime)
{
    TFrmPassword d(sec);
    // Empty old password and "abc" twice: the dialog accepts, stores a hash and updates the
    // option's plain copy to "abc". The next dialog checks its old password against that copy.
    press(d, QString(), QStringLiteral("abc"), QStringLiteral("abc"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("密码更改成功.")});
    EXPECT_TRUE(TPassWordOption::isHashed(stored()));
    EXPECT_TRUE(TPassWordOption::matches(stored(), QStringLiteral("abc")));
    EXPECT_EQ(sec.PassWordOption.DecryptPassWord(), QStringLiteral("abc"));

    // back to empty: the next login takes an empty password
    TFrmPassword again(sec);
    // Going back to an empty password stores an empty string rather than a hash, and that empty
    // value matches an empty login.
    press(again, QStringLiteral("abc"), QString(), QString());
    EXPECT_EQ(stored(), QString());
    EXPECT_TRUE(TPassWordOption::matches(stored(), QString()));
}

TEST_P(PasswordDialog, RefusalsUseTriesButKeepTheDialogOpen)
{
    TFrmPassword d(sec);
    // Three wrong old passwords each show the message. result() stays 0 and nothing is written.
    for (int i = 0; i < 3; ++i)
        press(d, QStringLiteral("wrong"), QStringLiteral("x"), QStringLiteral("x"));
    EXPECT_EQ(services.messages->texts(), QStringList(3, QStringLiteral("旧密码输错了.请重新输入.")));
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(stored(), QString());

    services.messages->clear();
    TFrmPassword lengths(sec);
    struct Case {
        QString pw;
        bool tooLong;
    };
    // 21 ASCII characters is 21 bytes, and 11 Chinese characters is 22 bytes; both exceed the
    // 20-byte limit. "ab" is short enough but gets a mismatched confirmation, so the last message
    // is the mismatch one.
    const QList<Case> cases = {{QString(21, QLatin1Char('a')), true},
                               {QString(11, QChar(0x5BC6)), true},
                               {QStringLiteral("ab"), false}};
    for (const Case& c : cases) {
        services.messages->clear();
        press(lengths, QString(), c.pw, c.tooLong ? c.pw : QStringLiteral("other"));
        EXPECT_EQ(services.messages->texts().value(0).startsWith(QStringLiteral("你笨不笨？")), c.tooLong);
    }
    EXPECT_EQ(services.messages->texts().value(0), QStringLiteral("新密码与确认密码不一样.请重新输入."));
    // 20 bytes (ten Chinese characters) is accepted
    services.messages->clear();
    TFrmPassword twenty(sec);
    // 10 Chinese characters make 10 × 2 = 20 bytes, so the limit includes 20.
    press(twenty, QString(), QString(10, QChar(0x5BC6)), QString(10, QChar(0x5BC6)));
    EXPECT_EQ(twenty.result(), QDialog::Accepted);
}

TEST_P(PasswordDialog, MissingOperatorEndsOnTheThirdTry)
{
    // Operator 0099 is not in Users. The first two tries are silent; the third shows the message
    // and rejects the dialog.
    sec.UserID = QStringLiteral("0099");
    TFrmPassword d(sec);
    press(d, QString(), QStringLiteral("a"), QStringLiteral("a"));
    press(d, QString(), QStringLiteral("a"), QStringLiteral("a"));
    EXPECT_TRUE(services.messages->texts().isEmpty());
    press(d, QString(), QStringLiteral("a"), QStringLiteral("a"));
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("非法用户;系统将停止设置密码!")});
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

TEST_P(PasswordDialog, TheLockScreenTakesThePasswordAsStoredNowAndCoversTheScreen)
{
    // Uses the program-wide instance, whose state is shared with other tests. Its connection,
    // link, user and SystemInfo.UserID are saved here and restored at the end.
    TKorvexADOSecurity& app = TKorvexADOSecurity::instance();
    const auto savedConnection = app.DatabaseConnection;
    const QString savedLink = app.LinkStr, savedUser = app.UserID, savedSysUser = SystemInfo.UserID;
    app.DatabaseConnection = [this] { return &db(); };
    app.LinkStr = sec.LinkStr;
    app.UserID = SystemInfo.UserID = QStringLiteral("0001");
    app.PassWordOption.setDecryptPassWord(QString());
    SystemInfo.Password = QString();

    TFrmPassword d(app);
    press(d, QString(), QStringLiteral("new1"), QStringLiteral("new1"));
    ASSERT_EQ(d.result(), QDialog::Accepted);
    // A change through the instance also updates SystemInfo.Password, which the lock screen
    // checks.
    EXPECT_EQ(SystemInfo.Password, QStringLiteral("new1"));

    QPointer<TFormSuoDing> lock = new TFormSuoDing;
    lock->show();
    EXPECT_TRUE(lock->isMaximized());
    EXPECT_TRUE(lock->windowFlags() & Qt::WindowStaysOnTopHint);
    // The lock screen is maximised, stays on top, and covers the screen's whole available area.
    EXPECT_EQ(lock->geometry(), lock->screen()->availableGeometry());
    auto* edit = lock->findChild<QLineEdit*>(QStringLiteral("edtOldPassWord"));
    // An empty entry and a wrong-case entry both leave the lock shown.
    for (const QString& wrong : {QString(), QStringLiteral("NEW1")}) {
        edit->setText(wrong);
        lock->Button1Click();
        EXPECT_TRUE(lock->isVisible()) << wrong.toStdString();
    }
    // changed meanwhile at another workstation: the stored password decides
    db().exec(QStringLiteral("UPDATE Users SET PSWord=? WHERE USERID='0001'"), {TPassWordOption::hashPassword(QStringLiteral("other"), 1000)});
    edit->setText(QStringLiteral("new1"));
    lock->Button1Click();
    EXPECT_TRUE(lock->isVisible());
    edit->setText(QStringLiteral("other"));
    lock->Button1Click();
    // A correct password closes and deletes the lock. Flushing deferred deletions makes the
    // QPointer null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lock.isNull());

    app.DatabaseConnection = savedConnection;
    app.LinkStr = savedLink;
    app.UserID = savedUser;
    SystemInfo.UserID = savedSysUser;
}

INSTANTIATE_ENGINES(PasswordDialog);

TEST(LockScreen, UnlocksOnlyWithTheLoginPassword)
{
    SystemInfo.Password = QStringLiteral("Secret");
    QPointer<TFormSuoDing> lock = new TFormSuoDing;
    lock->show();
    auto* edit = lock->findChild<QLineEdit*>(QStringLiteral("edtOldPassWord"));
    // The stored password differs from this entry only in case, and that is enough to keep the
    // lock shown.
    edit->setText(QStringLiteral("secret"));
    lock->Button1Click();
    EXPECT_TRUE(lock->isVisible());
    edit->setText(QStringLiteral("Secret"));
    lock->Button1Click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lock.isNull());
}

// Typed and confirmed with Enter, as an operator does, with the main window's Enter-as-Tab in force.
TEST(LockScreen, EnterInThePasswordDoesWhatOkDoes)
{
    const QString saved = SystemInfo.Password, savedUser = SystemInfo.UserID;
    SystemInfo.Password = QStringLiteral("Secret");
    SystemInfo.UserID.clear();
    // TFrmMain is constructed so that its Enter-as-Tab handling is active while the keys are
    // typed.
    TFrmMain main;
    QPointer<TFormSuoDing> lock = new TFormSuoDing;
    lock->show();
    // Making the lock the active window lets the simulated keys go through normal focus handling.
    QApplication::setActiveWindow(lock);
    auto* edit = lock->findChild<QLineEdit*>(QStringLiteral("edtOldPassWord"));
    QTest::keyClicks(edit, QStringLiteral("secret"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(lock.isNull());
    edit = lock->findChild<QLineEdit*>(QStringLiteral("edtOldPassWord"));
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("Secret"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lock.isNull());
    // Deleting through QPointer is a no-op if the lock is already gone, and otherwise avoids
    // leaving it open for later tests.
    delete lock.data();
    SystemInfo.Password = saved;
    SystemInfo.UserID = savedUser;
}

TEST(WaitBox, ShownDuringWorkAndGoneAfterwardsAlsoOnError)
{
    // Returns the top-level widget named dlgbox as a Tdlgbox, or null if there is none.
    auto findBox = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("dlgbox"))
                return qobject_cast<Tdlgbox*>(w);
        return static_cast<Tdlgbox*>(nullptr);
    };
    QString seen;
    // While the work runs, the box is visible with the given text. Afterwards it is gone, also
    // when the work throws, and the exception reaches the caller.
    runWithWaitBox(QStringLiteral("正在工作......"), [&] {
        Tdlgbox* b = findBox();
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->isVisible());
        seen = b->text();
    });
    EXPECT_EQ(seen, QStringLiteral("正在工作......"));
    EXPECT_EQ(findBox(), nullptr);
    EXPECT_THROW(runWithWaitBox(QStringLiteral("x"), [] { throw KxError(QStringLiteral("失败")); }), KxError);
    EXPECT_EQ(findBox(), nullptr);
}

} // namespace
} // namespace kx::test
