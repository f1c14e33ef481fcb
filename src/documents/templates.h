#pragma once
// Bill templates: stored goods lists for one product, made like a bill and enabled ("启用") instead of
// posted. Enabled templates are picked into material issues (multiplied by a quantity) and product
// receipts. The template windows stand on the goods-bill base without prices, warehouses or stock
// effect; a kind is a table pair, a prefix, a bill type and captions.
#include "documents/formdoubletable.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace kx {
class Connection;
class DataSet;
class FormRegistry;
class DataSetModel;
class Grid;
}

namespace kx::documents {

// The template windows' layout: the product in the header, goods lines with units and quantities.
class TFormDoubleTableMBROOT : public TFormDoubleTable {
    Q_OBJECT
public:
    ~TFormDoubleTableMBROOT() override;
    // The unit editor of the header (wwDBComboDlg2): the product's units.
    virtual void wwDBComboDlg2CustomDlg() {}

protected:
    bool commonLineRules() const override { return false; }
    TFormDoubleTableMBROOT(QWidget* parent, int billType, const char* caption);
    void FormCreate() override;
    void setPrintVariables(printing::Report& report) override;
    void defineMasterFields() override;
    void qryMasterCalcFields() override;
    void qryDetailAfterInsert() override;
    void CheckSave() override;
};

// Enable and disable, and the product picker of the header.
class TFormDoubleTableMB : public TFormDoubleTableMBROOT {
    Q_OBJECT
public:
    // "启用" / "取消启用".
    void ActionAccountExecute() override;
    void ToolButton2Click() override;
    // The product: the chosen goods and its base unit.
    void wwDBComboDlg1CustomDlg() override;
    void wwDBComboDlg2CustomDlg() override;

protected:
    using TFormDoubleTableMBROOT::TFormDoubleTableMBROOT;

private:
    // Writes the template enabled (with who enabled it) or not, and shows it as it now stands; a write the
    // database refuses leaves the template as it was read.
    void writeEnabled(bool enabled);
};

// 批量领料模板
class TFormPLLLMBBILL : public TFormDoubleTableMB {
    Q_OBJECT
public:
    explicit TFormPLLLMBBILL(QWidget* parent = nullptr);
};

// 产品进仓模板
class TFormCPJCMBBILL : public TFormDoubleTableMB {
    Q_OBJECT
public:
    explicit TFormCPJCMBBILL(QWidget* parent = nullptr);
};

void registerTemplatePickers(FormRegistry& r);

// The template pickers: enabled templates of a kind, filtered by the product's category, code and name.
class TDLGFormMB : public QDialog {
    Q_OBJECT
public:
    // Registered by name; the launcher "使用模板" (ApplyTemplate) shows it and reads qryDetail and EditBeiShu.
    TDLGFormMB(Connection& c, int billType, QWidget* parent = nullptr);
    // "过滤": runs the list again with the ticked conditions (typed text bound).
    void Button1Click();
    // ":::": the category of the products, chosen in the category tree.
    void Button2Click();
    DataSet* qryMaster = nullptr;
    DataSet* qryDetail = nullptr;
    // The issue picker's multiplier; absent in the product-in picker.
    QLineEdit* EditBeiShu = nullptr;

private:
    Connection& m_c;
    int m_type;
    QCheckBox *m_type_box, *m_code_box, *m_name_box;
    QLineEdit *m_typeCode, *m_typeName, *m_code, *m_name;
};

class TDLGFormPLLLMB : public TDLGFormMB {
    Q_OBJECT
public:
    explicit TDLGFormPLLLMB(Connection& c, QWidget* parent = nullptr) : TDLGFormMB(c, 511, parent) {}
};

class TDLGFormCPJCMB : public TDLGFormMB {
    Q_OBJECT
public:
    explicit TDLGFormCPJCMB(Connection& c, QWidget* parent = nullptr) : TDLGFormMB(c, 512, parent) {}
};

} // namespace kx::documents
