/*
 * Implements the change-password dialog, the lock screen, the wait box and ChangePassword.
 * TFrmPassword opens its own connection when built; each OK press checks the old password against
 * the session's PassWordOption, then the new password's length and its confirmation, and writes
 * the new password inside a transaction. A successful save updates the session password and, for
 * the program's own operator, SystemInfo.Password. The lock screen compares against the password
 * stored in Users now, read over the shared connection, and falls back to SystemInfo.Password.
 * runWithWaitBox paints a Tdlgbox before the blocking work runs and deletes it afterwards.
 */
#include "security/smallforms.h"

#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "security/security.h"
#include "support/errors.h"
#include "support/guard.h"

#include "ui_dlgbox.h"
#include "ui_formsuoding.h"
#include "ui_frmpassword.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPalette>
#include <QScreen>

namespace kx {

TFrmPassword::TFrmPassword(TKorvexADOSecurity& security, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FrmPassword>()), m_security(security)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmPassword"));
    // The click goes through guarded, so an exception from OKBtnClick is handled there instead of
    // leaving the slot.
    connect(ui->OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKBtnClick(); }); });
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ui->edtOldPassWord->setFocus();
    // Opening the connection is tried at most twice; only a failed first attempt leads to the
    // second.
    try {
        m_conn = Connection::open(m_security.LinkStr);
    } catch (...) {
        m_conn = Connection::open(m_security.LinkStr);   // the second attempt's error reaches the caller
    }
}

TFrmPassword::~TFrmPassword() = default;

void TFrmPassword::OKBtnClick()
{
    // The count drops on every press, even when the old password or the confirmation is wrong, but
    // the dialog only closes for it when a press reaches a failed save.
    --m_tries;
    const QString oldPw = ui->edtOldPassWord->text();
    const QString newPw = ui->edtNewPassWord->text();
    auto& opt = m_security.PassWordOption;
    // The old password is accepted when it equals the session's decrypted password, or when its
    // stream-encrypted form equals the session's encrypted one.
    if (!(oldPw == opt.DecryptPassWord() || TPassWordOption::StreamEncrypt(oldPw) == opt.EncryptPassWord())) {
        TKorvexADOSecurity::ShowInfo(QStringLiteral("旧密码输错了.请重新输入."));
        ui->edtOldPassWord->setFocus();
        return;
    }
    // The 20 limit is measured by byteLength, not by the number of characters.
    if (TPassWordOption::byteLength(newPw) > 20) {
        TKorvexADOSecurity::ShowInfo(
            QStringLiteral("你笨不笨？设这么长密码，记得住吗？（密码设置不能多于20个字符，请重新设置。）"));
        ui->edtNewPassWord->setFocus();
        return;
    }
    if (newPw != ui->edtConfirmPassWord->text()) {
        TKorvexADOSecurity::ShowInfo(QStringLiteral("新密码与确认密码不一样.请重新输入."));
        ui->edtNewPassWord->setFocus();
        return;
    }
    // Both KxError and std::exception end up as text in error, and saved stays false.
    bool saved = false;
    QString error;
    try {
        saved = saveNewPassword(newPw);
    } catch (const KxError& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (saved) {
        // The session's password changes only once the database holds the new one.
        if (!newPw.trimmed().isEmpty())
            opt.setDecryptPassWord(newPw);
        // The running program's own operator: the lock screen and everything else now know the new one.
        if (&m_security == &TKorvexADOSecurity::instance() && m_security.UserID == SystemInfo.UserID)
            SystemInfo.Password = newPw;
        TKorvexADOSecurity::ShowInfo(QStringLiteral("密码更改成功."));
        accept();
        return;
    }
    if (m_tries == 0) {
        TKorvexADOSecurity::ShowWarning(QStringLiteral("非法用户;系统将停止设置密码!"));
        reject();
        return;
    }
    // A failed save without an exception (no Users row for the operator) shows nothing and leaves
    // the dialog open for another try.
    if (!error.isEmpty())
        TKorvexADOSecurity::ShowError(error);
}

bool TFrmPassword::saveNewPassword(const QString& newPassword)
{
    // Commit comes only after the update; the early return for a missing user leaves without
    // committing.
    Transaction t(*m_conn);
    const RowSet r = m_conn->query(QStringLiteral("SELECT USERID FROM Users WHERE USERID=?"), {m_security.UserID});
    if (r.rows.isEmpty())
        return false;
    m_conn->exec(QStringLiteral("UPDATE Users SET PSWord=? WHERE USERID=?"),
                 {TPassWordOption::storedFormOf(newPassword), m_security.UserID});
    t.commit();
    return true;
}

TFormSuoDing::TFormSuoDing(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::FormSuoDing>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormSuoDing"));
    // Application-modal, so the other windows take no input, and deleted as soon as it closes.
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // The screen covers the whole desktop, so nothing of the program shows until it is unlocked.
    setWindowState(Qt::WindowMaximized);
    connect(ui->Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(ui->edtOldPassWord, &QLineEdit::returnPressed, this, [this] { guarded([this] { Button1Click(); }); });
}

TFormSuoDing::~TFormSuoDing() = default;

void TFormSuoDing::setVisible(bool visible)
{
    // The geometry is recomputed on every show, so the screen covers the available area of
    // whichever screen it is on.
    if (visible) {
        if (QScreen* s = screen())
            setGeometry(s->availableGeometry());
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    QWidget::setVisible(visible);
    if (visible) {
        // Raised, activated and focused so the password can be typed at once.
        raise();
        activateWindow();
        ui->edtOldPassWord->setFocus();
    }
}

bool TFormSuoDing::unlocks(const QString& typed)
{
    // The operator's password as stored now, so a change made since logging in counts.
    TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
    // SystemInfo's operator wins; the component's UserID is used only when SystemInfo has none.
    const QString user = SystemInfo.UserID.isEmpty() ? sec.UserID : SystemInfo.UserID;
    Connection* c = sec.DatabaseConnection ? sec.DatabaseConnection() : nullptr;
    if (c && !user.isEmpty()) {
        try {
            const RowSet r = c->query(QStringLiteral("SELECT PSWord FROM Users WHERE USERID=?"), {user});
            // When no row matches, the session password below decides.
            if (!r.rows.isEmpty())
                return TPassWordOption::matches(r.rows.first().value(0).toString(), typed);
        } catch (...) {
            // Deliberate: a lost connection must not keep the operator locked out; the session's
            // password (kept current by the change-password dialog) decides instead.
        }
    }
    return typed == SystemInfo.Password;
}

void TFormSuoDing::Button1Click()
{
    // A wrong password does nothing, and the screen stays up.
    if (!unlocks(ui->edtOldPassWord->text()))
        return;
    // The main window is unlocked before close, and close also deletes the screen because of
    // WA_DeleteOnClose.
    if (TFrmMain* m = TFrmMain::instance())
        m->unlock();
    close();
}

Tdlgbox::Tdlgbox(const QString& text)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      ui(std::make_unique<Ui::dlgbox>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("dlgbox"));
    setFixedSize(305, 50);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(p);
    setAutoFillBackground(true);
    ui->Panel1->setText(text);
}

Tdlgbox::~Tdlgbox() = default;

QString Tdlgbox::text() const
{
    return ui->Panel1->text();
}

// Waits at most 500 ms, processing events but not user input, until the box is visible, then runs
// one more pass and repaints at once so its text is on screen before the caller's work blocks the
// loop.
void Tdlgbox::showAndPaint()
{
    show();
    QElapsedTimer t;
    t.start();
    while (!isVisible() && t.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    repaint();
}

void runWithWaitBox(const QString& text, const std::function<void()>& work)
{
    // The unique_ptr deletes the box when work returns and also when it throws.
    std::unique_ptr<Tdlgbox> box(new Tdlgbox(text));
    box->showAndPaint();
    work();
}

void TKorvexADOSecurity::ChangePassword()
{
    // An unconfigured component only shows a message and opens no dialog.
    if (!DatabaseConnection || !DatabaseConnection() || UserID.isEmpty()) {
        ShowInfo(QStringLiteral("请先给控件设置正确的属性"));
        return;
    }
    // The dialog's constructor throws when the connection fails twice, and that exception reaches
    // ChangePassword's caller.
    TFrmPassword d(*this);
    d.exec();
}

} // namespace kx
