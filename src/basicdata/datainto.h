#pragma once
// The base-data import wizard: 1. workbook and target, 2. pairing of fields and columns, 3. rows to add
// and rows refused, then 完成.
#include "basicdata/dataimport.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace kx {

class TformDatainto : public QDialog {
    Q_OBJECT
public:
    explicit TformDatainto(Connection& c, QWidget* parent = nullptr);

    int page() const;
    void SpeedButton1Click();   // choose the workbook
    void Button2Click();        // 下一步 / 完成
    void Button1Click();        // 上一步
    void Button3Click();        // 取消
    void ButtonPIPEIClick();    // 匹配
    void ButtonMRPIPEIClick();  // 默认匹配
    void N1Click();             // 删除 (undo the current pairing)
    void Button4Click();        // export the refused rows

    const ImportPairing& pairing() const { return m_pairing; }
    const ImportStage& stage() const { return m_stage; }
    QString target() const { return m_target; }

private:
    void showPage(int index);
    void nextFromFirst();
    void nextFromSecond();
    void finish();
    void fillPairingViews();
    void fillStageViews();
    void readStagedEdits();

    Connection& m_c;
    QString m_target = QStringLiteral("GOODS");
    Sheet m_sheet;
    ImportPairing m_pairing;
    ImportStage m_stage;

    QStackedWidget* m_pages = nullptr;
    QLineEdit* m_file = nullptr;
    QButtonGroup* m_targets = nullptr;
    QListWidget* m_fieldList = nullptr;
    QListWidget* m_columnList = nullptr;
    QTableWidget* m_pairGrid = nullptr;
    QTableWidget* m_stageGrid = nullptr;
    QPlainTextEdit* m_rejects = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
};

// Shows the wizard modally on the account set's connection.
void ImportBaseDataWizard(Connection& c, QWidget* parent = nullptr);

} // namespace kx
