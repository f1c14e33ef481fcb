#pragma once
// The change-password dialog, the idle-lock screen and the please-wait box.
#include "data/connection.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class FrmPassword;
class FormSuoDing;
class dlgbox;
}

namespace kx {

class TKorvexADOSecurity;

class TFrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TFrmPassword(TKorvexADOSecurity& security, QWidget* parent = nullptr);
    ~TFrmPassword() override;
    int remainingTries() const { return m_tries; }
    // "确定": one try per press.
    void OKBtnClick();

private:
    bool saveNewPassword(const QString& newPassword);
    std::unique_ptr<Ui::FrmPassword> ui;
    TKorvexADOSecurity& m_security;
    std::unique_ptr<Connection> m_conn;
    int m_tries = 3;
};

// Borderless, on top, covering the screen and application-modal; only the operator's current password
// (as stored in Users) removes it.
class TFormSuoDing : public QWidget {
    Q_OBJECT
public:
    explicit TFormSuoDing(QWidget* parent = nullptr);
    ~TFormSuoDing() override;
    void Button1Click();
    // True when typed is the logged-in operator's password as stored now.
    static bool unlocks(const QString& typed);
    void setVisible(bool visible) override;

private:
    std::unique_ptr<Ui::FormSuoDing> ui;
};

// The please-wait panel; shown and painted once by its creator, deleted by the caller.
class Tdlgbox : public QWidget {
    Q_OBJECT
public:
    explicit Tdlgbox(const QString& text);
    ~Tdlgbox() override;
    QString text() const;
    // Shows the box and lets it paint before the caller blocks.
    void showAndPaint();

private:
    std::unique_ptr<Ui::dlgbox> ui;
};

// Runs work with the wait box on screen; the box is gone afterwards, also when work throws.
void runWithWaitBox(const QString& text, const std::function<void()>& work);

} // namespace kx
