#pragma once
// The settlement-bill base: a two-table bill whose master is a party, an amount and a kind, and whose
// lines are the party's open items with the part this bill settles (AMT). The root lays the window out
// (the shared bill layout with the settlement header formdoubletablesfk.ui instead of the goods editors)
// and names the line columns; TFormDoubleTableSFK adds the party and kind editors, the allocation, the
// unallocated amount (WFPAMT), the save rules, the footer and the print variables. Receipts, payments
// and invoice registrations are SettlementBillSpec descriptions over it.
#include "documents/formdoubletableroot.h"

class QAbstractItemModel;

namespace Ui { class FormDoubleTableSFK; }

namespace kx::documents {

class FooterBar;

struct SettlementBillSpec : BillSpec {
    bool sales = true;          // the party is a client (receipts, sales invoices), else a vendor
    bool invoice = false;       // an invoice registration, else a receipt or payment
    QString partyCaption;       // "客    户：", "供应商：", "客户名称："
    QString kindCaption;        // "收款类型：" / "付款类型："; receipts and payments only
    QString amountCaption;      // "收款金额：", "付款金额：", "发票金额："
    QString methodCaption;      // "收款方式：" / "付款方式："
    QString allocateCaption;    // "自动收款", "自动付款", "自动开票"
    QString doneTitle;          // the settled-so-far column: "已收金额", "已付金额", "已开票金额"
};

class TFormDoubleTableSFKROOT : public TFormDoubleTableROOT {
    Q_OBJECT
public:
    ~TFormDoubleTableSFKROOT() override;
    const SettlementBillSpec& settlementSpec() const { return m_settle; }

protected:
    TFormDoubleTableSFKROOT(QWidget* parent, SettlementBillSpec spec);

    void defineMasterFields() override;
    void defineDetailFields() override;
    void qryMasterCalcFields() override;
    void qryDetailCalcFields() override;

    std::unique_ptr<Ui::FormDoubleTableSFK> sfk;
    SettlementBillSpec m_settle;
};

class TFormDoubleTableSFK : public TFormDoubleTableSFKROOT {
    Q_OBJECT
public:
    // The text under a line column in the footer (the sum under AMT), empty for other columns.
    QString footerText(const QString& field) const;
    // Puts a typed value into a cell of the line grid (AMT and MEMO), as the grid's editor does. False
    // when the value was refused (the operator has been told why).
    bool enterCell(int row, const QString& field, const QVariant& value);
    // The kind the operator chose in the kind editor (receipts and payments).
    void chooseKind(int sfkType);

    // ---- handlers ------------------------------------------------------------------------------------
    void wwDBComboDlgVENDOR_CLIENTCustomDlg();
    virtual void ButtonSelectMBClick();
    void wwDBEdit9Exit();
    void ActionNewExecute() override;
    void ActionPostExecute() override;
    // Lines come from the party's open items only.
    void ActionNewSubExecute() override {}
    void ToolButtonSearchClick() override;

protected:
    TFormDoubleTableSFK(QWidget* parent, SettlementBillSpec spec);

    void FormCreate() override;
    void qryMasterAfterInsert() override;
    void qryDetailFieldChange(Field& f) override;
    void dsMasterDataChange() override;
    void CheckSave() override;
    void setPrintVariables(printing::Report& report) override;

    // Reloads the party's open items into the lines (emptied for an advance).
    void loadOpenItems();
    // WFPAMT := AMT - the sum of the lines, while the bill is being edited.
    void computeUnallocated();
    void showTotals();
    void updateKindVisibility();
    QString partyWord() const;
    QString moneyWord() const;

private:
    QAbstractItemModel* m_lineModel = nullptr;
    FooterBar* m_footer = nullptr;
};

} // namespace kx::documents
