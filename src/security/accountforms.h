#pragma once
// The account set's own settings: the options window (company details, bill-number form, costing and
// closing rules, tax rates, custom goods captions, lock minutes and decimals) and the upgrade of an older
// account set's schema to the one this program works with.
#include "app/formroot.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace kx {

class Connection;

// The schema version this program's account sets carry.
QString programSchemaVersion();
// Dotted version numbers compared part by part (missing parts count 0): -1, 0 or 1.
int compareVersions(const QString& a, const QString& b);

// Brings an account set from an older schema version to the program's by the upgrade script, in one
// transaction: a failure anywhere leaves the set as it was. A set at the program's version or newer is
// refused with the system's warning (false). A column the script adds that is already there is not
// added again. The script must raise the set's version; one that does not is a failure.
bool upgradeAccountSet(Connection& c, const QString& scriptPath);
QString defaultUpgradeScriptPath();

class TFORMCGWSET : public QDialog {
    Q_OBJECT
public:
    explicit TFORMCGWSET(QWidget* parent = nullptr);
    ~TFORMCGWSET() override;

    // "确定": the edited settings written in one transaction, then the restart warning and close.
    void save();
    // "恢复默认设置": the three goods captions back to their defaults, written at once.
    void restoreDefaultCaptions();
    void load();

protected:
    void showEvent(QShowEvent* e) override;

private:
    Connection& conn() const;
    void fillBillNames();
    void closingDayRule();

    QLineEdit *m_name, *m_address, *m_bank, *m_startDate, *m_oldCode, *m_factory, *m_makeArea;
    QLabel* m_status;
    QRadioButton *m_yearMonth, *m_yearMonthDay, *m_perStore, *m_allStores, *m_wholeMonth, *m_closingDay;
    QSpinBox *m_day, *m_lock, *m_qtyDecimals, *m_priceDecimals;
    QCheckBox *m_negative, *m_recompute;
    QDoubleSpinBox *m_salesTax, *m_purchaseTax;
    QTableWidget* m_bills;
    bool m_loaded = false;
};

class TFormUpgradeDB : public TFormRoot {
    Q_OBJECT
public:
    explicit TFormUpgradeDB(QWidget* parent = nullptr);
    ~TFormUpgradeDB() override;

    void upgrade();
    // Tests point the window at their own script.
    static QString& scriptPathOverride();

protected:
    void formShow() override;

private:
    QLabel *m_setVersion, *m_appVersion;
};

} // namespace kx
