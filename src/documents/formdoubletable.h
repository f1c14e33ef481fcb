#pragma once
// The goods-bill base: a two-table bill whose lines are goods in warehouses (orders, receipts,
// deliveries, returns, warehouse bills). On the root it adds the line columns the goods lookups
// fill, the pricing of the kind's family, the totals footer, the save check, barcode entry, the
// goods, unit and batch pickers of the lines, the expiry rule, the party pickers, the order-line
// and invoice launchers and the print variables. A kind is a GoodsBillSpec and, where it differs,
// a few overridden hooks.
#include "documents/formdoubletableroot.h"
#include "documents/linepricer.h"

class QAbstractItemModel;

namespace kx::documents {

class FooterBar;

enum class Party { None, Vendor, Client };

// Where a line's price comes from when its goods or unit are chosen.
enum class DefaultPrice {
    Party,   // the party's price: the vendor's on the purchase side, the client's on the sales side
    Sales,   // the sales price for the master's client (none on the warehouse bills that use it)
    LastIn,  // the last purchase price of the goods
    None
};

struct GoodsBillSpec : BillSpec {
    PricingFamily pricing = PricingFamily::None;
    Party party = Party::None;
    DefaultPrice defaultPrice = DefaultPrice::Party;
    // Line defaults of the untaxed kinds that have the columns: DISC 100 and the purchase tax rate.
    bool discAndRate = false;
    QString cashCaption;        // wwCheckBox1 (SFLAG), e.g. "现款采购"; empty hides it
    QString payCaption;         // fcLabel11 beside the payment method shown for a cash bill
    QString yaoPiaoCaption;     // wwCheckBox3 (YaoPiaoFlag); empty hides it
    bool invoiceColumns = false;  // the read-only invoice number, date, kind and "已开发票"
    QString addressCaption;     // wwDBEdit4 (OLDBILLCODE); empty hides it
    bool paperCode = false;     // OLDBILLCODE as the paper document's number: wwDBEdit6, "原始单号："
    QString empCaption = QStringLiteral("业务员：");
    // Footer employee box (wwDBComboDlg3): Employee keeps it there. The other two, for kinds without a
    // party, name the employee in the header's wwDBComboDlg1 under empCaption; Header then hides the footer
    // box, Department shows the department in it (and hides the department box beside it).
    enum class Footer { Employee, Header, Department } footer = Footer::Employee;
    bool orderPicker = false;   // "选择订单": lines from the party's open orders
    bool invoiceIssue = false;  // "开具发票" on a posted bill
    bool unitGuard = false;     // lines taken from an order keep their unit
    bool negativeQty = false;   // whether a line may have a negative quantity
};

class TFormDoubleTable : public TFormDoubleTableROOT {
    Q_OBJECT
public:
    const GoodsBillSpec& goodsSpec() const { return m_goods; }
    // The text under a line column in the footer ("      合     计" under the goods name, sums under
    // UNITQTY, AMT, TAXJIN and TAXAMT), empty for other columns.
    QString footerText(const QString& field) const;
    // Puts a typed or chosen value into a cell of the line grid, as the grid's editor does: the cursor
    // goes to the cell, goods are typed by their code and warehouses by code or name, numbers and dates
    // are checked. False when the value was refused (the operator has been told why).
    bool enterCell(int row, const QString& field, const QVariant& value);
    // Whether typing into a cell of the line grid is refused (its column or the kind's rule for the line).
    bool cellLocked(int row, const QString& field) const;

    // ---- handlers ------------------------------------------------------------------------------------
    void ButtonFINDClick();
    void EditBarcodeExit();
    void wwDBComboDlgGOODSUNITCustomDlg();
    virtual void wwDBComboDlg4CustomDlg();
    virtual void wwDBComboDlg1CustomDlg();
    void wwDBComboDlg3CustomDlg() override;
    virtual void wwDBGrid1DblClick();
    virtual void ButtonSELECTClick();
    virtual void ButtonKJFPClick();
    // The goods of the current line were chosen: default warehouse, base unit and the kind's price.
    virtual void wwDBLookupCombo1Exit();

protected:
    TFormDoubleTable(QWidget* parent, GoodsBillSpec spec);

    void FormCreate() override;
    void readOptions() override;
    void defineDetailFields() override;
    void qryDetailAfterInsert() override;
    void qryDetailCalcFields() override;
    void qryDetailBeforePost() override;
    void qryDetailFieldChange(Field& f) override;
    void dsMasterDataChange() override;
    void CheckSave() override;
    void setPrintVariables(printing::Report& report) override;

    // The kind's price for the goods and unit of the current line (its party's price).
    virtual double defaultPrice();
    // Whether new lines follow only the rules of this class (defaults, quantity and price checks, the
    // figures at posting), so that imported lines may be made in one pass; a kind that adds its own
    // line rules answers false and takes them one by one.
    virtual bool commonLineRules() const { return true; }
    // Imported lines made in one pass, as they would be one by one; false leaves them to that road.
    bool appendImportedLines(const std::vector<ImportedLine>& lines);
    // The kind's price for the current line's goods and unit (its amounts follow when it has any).
    void takeDefaultPrice();
    // Whether a cell of the line grid takes typing; by default what the column layout says.
    virtual bool cellReadOnly(int row, const QString& field, bool layoutReadOnly) const;
    // Reprices the current line by a rule and writes the figures back.
    void reprice(PriceRule rule);
    QString partyField() const;
    void updatePaymentVisibility();
    // The totals under the grid, from the lines of the current bill.
    void computeTotals();

    bool eventFilter(QObject* o, QEvent* e) override;

private:
    struct LineSums {
        double v[4] = {0, 0, 0, 0};   // UNITQTY, AMT, TAXJIN, TAXAMT
    };
    LineSums lineSums(bool current) const;
    void noteLineTotals(const LineSums& before, const LineSums& after);
    void showTotals();
    void setUpHeader();
    LineFigures figures() const;
    void writeFigures(const LineFigures& f);
    bool enterGoodsCode(const QString& code);
    bool enterStore(const QString& text);
    void expiryRule();
    void checkOrderLines();

    GoodsBillSpec m_goods;
    QAbstractItemModel* m_lineModel = nullptr;
    FooterBar* m_footer = nullptr;
    LineSums m_total, m_before, m_deleting;
    double m_taxRate = 0;
    bool m_totalsRead = false;
    bool m_pricing = false;
};

} // namespace kx::documents
