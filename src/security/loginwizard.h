#pragma once
// The login wizard: server, account-set list (with creating, filling and deleting account sets) and the
// operator page; and the server-settings dialog it opens.
#include "data/connection.h"
#include "security/linkstore.h"

#include <QDialog>

class QPushButton;

#include <functional>
#include <memory>

namespace Ui {
class FrmLogin;
class FrmServerName;
}

namespace kx {

class TKorvexADOSecurity;

class TFrmServerName : public QDialog {
    Q_OBJECT
public:
    TFrmServerName(LinkStore& store, const ConnectionSettings& current, QWidget* parent = nullptr);
    ~TFrmServerName() override;
    void ButtonTestClick();
    // OK: stores what the dialog shows (the wizard's saving rules).
    void save();
    bool sqlLogin() const;

private:
    void radioClick();
    std::unique_ptr<Ui::FrmServerName> ui;
    LinkStore& m_store;
};

class TFrmLogin : public QDialog {
    Q_OBJECT
public:
    struct Options {
        LinkStore::Prober prober = LinkStore::defaultProber();
        QString scriptPath;     // the creation script; empty: the shipped one
        QString dataRoot;       // the shipped data folder (holding KxErp3000/DATA); empty: the shipped one
        // The settings dialog; tests replace it. The default shows TFrmServerName and saves on OK.
        std::function<void(TFrmLogin&)> settingsDialog;
    };

    TFrmLogin(TKorvexADOSecurity& security, LinkStore& store, Options options, QWidget* parent = nullptr);
    ~TFrmLogin() override;

    // Reads the settings, searches for the server and shows the server page.
    void initialise();
    QString currentPage() const;
    int remainingTries() const { return m_tries; }
    const ConnectionSettings& settings() const { return m_settings; }
    LinkStore& store() { return m_store; }

    // The buttons, callable without a person.
    void BitBtnServerClick();
    void BitBtnSetClick();
    void ButtonSelectClick();
    void BtnOkClick();
    void ButtonMakeClick();
    void BtnPrior4Click();
    void BtnNext4Click();
    void BtnNext7Click();
    void BtnNext5Click();
    void BtnSelect6Click();
    void ButtonDelteClick();

    // The account-set code check of both creation pages; empty when the input is acceptable.
    static QString codeProblem(const QString& code);

    static QString lastOperator();
    static void setLastOperator(const QString& id);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void showPage(const QString& name);
    QPushButton* pageDefaultButton(const QString& page) const;
    void fillList();
    bool validateNew();
    void restoreDemoIfDue();
    bool openAdmin(QString& adminLink, bool cancelShowsCodePage);
    QString demoFile() const;
    QString scriptPath() const;
    std::unique_ptr<Connection> openMasterConnection();

    std::unique_ptr<Ui::FrmLogin> ui;
    TKorvexADOSecurity& m_sec;
    LinkStore& m_store;
    Options m_opt;
    ConnectionSettings m_settings;
    std::unique_ptr<Connection> m_main;
    RowSet m_list;
    RowSet m_users;
    QString m_newCode;
    int m_tries = 3;
    bool m_initialised = false;
};

} // namespace kx
