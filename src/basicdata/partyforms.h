#pragma once
// The client and vendor windows (one window over two descriptions, grouped by area, opening balance
// editable until the account set is enabled) and the employee window.
#include "basicdata/masterform.h"

namespace kx {

class TFormPartner : public TFormClientGongGoods {
    Q_OBJECT
public:
    // vendor: false for 客户资料 (CLIENT), true for 供应商资料 (VENDOR).
    TFormPartner(bool vendor, QWidget* parent = nullptr);

protected:
    void newRecord(DataSet& ds) override;
    void recordStateChanged(bool editing) override;
    void formShow() override;

private:
    QString m_lastArea;
    bool m_enabledSet = false; // the account set is enabled: opening balances are fixed
};

class TFormEMPLOY : public TFormClientGongGoods {
    Q_OBJECT
public:
    explicit TFormEMPLOY(QWidget* parent = nullptr);

protected:
    void recordLoaded() override;
    void formShow() override;

private:
    class PicturePane* m_photo = nullptr;
};

MasterSpec clientSpec();
MasterSpec vendorSpec();
MasterSpec employSpec();

} // namespace kx
