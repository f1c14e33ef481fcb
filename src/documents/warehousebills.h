#pragma once
// The warehouse bills, goods bills without a trading party: transfer, stock count, material issue and
// return, product receipt and opening stock.
#include "documents/formdoubletable.h"

class QPushButton;

namespace kx::documents {

// 转仓单: goods leave the source warehouse (CLIENTID) and enter the destination (VENDORID) in one posting.
class TFormCKDBBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormCKDBBILL(QWidget* parent = nullptr);
    void wwDBLookupCombo1Exit() override;
    // Batch goods: a batch of the source warehouse, which the goods keep where they arrive.
    void wwDBComboDlg4CustomDlg() override;

protected:
    bool commonLineRules() const override { return false; }
    void FormCreate() override;
    void qryMasterCalcFields() override;
    void qryDetailAfterInsert() override;
    void qryDetailBeforePost() override;
    void CheckSave() override;
};

// 仓库盘点单: counted quantities against the book; the difference posts as gain or loss at cost.
class TFormCKPDBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormCKPDBILL(QWidget* parent = nullptr);
    void ActionNewExecute() override;
    // "生成盘点单": the generator makes count bills; the list is read again and shows the last one.
    void ActionNewSubExecute() override;

protected:
    bool commonLineRules() const override { return false; }
    void FormCreate() override;
    void defineDetailFields() override;
    void qryDetailCalcFields() override;
    void qryDetailFieldChange(Field& f) override;
    void dsMasterStateChange() override;
    void wwDBLookupCombo1Exit() override;

private:
    QPushButton* m_create = nullptr;
};

// 领料单: material issued to a person.
class TFormJYCKBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormJYCKBILL(QWidget* parent = nullptr);
    // "使用模板": the lines of a batch material-issue template, times its multiplier.
    void ButtonSelectMBClick();
    // The PRICE column's editor: the simple price dialog.
    void wwDBComboDlg5CustomDlg();
    void wwDBGrid1DblClick() override;

protected:
    void FormCreate() override;
};

// 退料单: material returned by a person.
class TFormJYCKTHBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormJYCKTHBILL(QWidget* parent = nullptr);

protected:
    bool cellReadOnly(int row, const QString& field, bool layoutReadOnly) const override;
};

// 产品进仓单: finished products received into stock.
class TFormJYRKBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormJYRKBILL(QWidget* parent = nullptr);
    // "使用模板": the lines of a product-in template.
    void ButtonSelectMBClick();

protected:
    void FormCreate() override;
};

// 库存初始化: opening stock, entered, posted and unposted only while the account set is not enabled.
class TFormCSHBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormCSHBILL(QWidget* parent = nullptr);
    void ActionNewExecute() override;
    void ActionAccountExecute() override;
    void ToolButton2Click() override;
    // "从货品资料导入单据": a line for every goods chosen, into the chosen warehouse.
    void importGoods();

protected:
    void FormCreate() override;
    void qryMasterAfterInsert() override;
};

} // namespace kx::documents
