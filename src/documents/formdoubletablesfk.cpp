/*
 * Shows settlement bills (receipts and payments, or invoice registrations) on the shared two-table
 * bill window, whose lines are a party's open items. The root puts the settlement panel into the
 * layout, hides the goods editors, sets captions from the SettlementBillSpec and defines the
 * computed fields of both tables. The derived window puts a proxy between the line dataset and the
 * grid so that only AMT and MEMO can be typed, and only through enterCell's checks. It loads open
 * items for the chosen party and kind, and allocates the header amount over them. It keeps WFPAMT
 * equal to the header AMT less the line total, and CheckSave applies the save rules that the
 * controller runs before each save.
 */
#include "documents/formdoubletablesfk.h"

#include "ui_formdoubletable.h"
#include "ui_formdoubletablesfk.h"

#include "app/billtypes.h"
#include "app/dmdata.h"
#include "app/global.h"
#include "app/lookuptable.h"
#include "app/picklists.h"
#include "app/routines.h"
#include "documents/billbinder.h"
#include "documents/footerbar.h"
#include "printing/report.h"
#include "support/figures.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"

#include <QComboBox>
#include <QDateEdit>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace kx::documents {

namespace {

// Tolerance for a line amount above its open amount: half a cent. For example, open 100.0000 and
// typed 100.004 passes (0.004), while 100.01 is refused (0.01).
constexpr double kCent = 0.005;

// A settlement bill's texts are read without blanks around them.
QString text(DataSet* ds, const QString& field) { return fieldText(ds, field).trimmed(); }

// Never returns: it warns and then aborts, so the code after each refuse call runs only when that
// check has passed.
[[noreturn]] void refuse(const QString& t)
{
    Global().AccessDialog.ShowWarning(t);
    abortSilently();
}

// Uses a fixed English (United States) locale, so the footer looks the same on every system
// locale: 1234.5 gives "1,234.50".
QString money(double v) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(RoundTo2(v), 'f', 2); }

// Kinds 1 to 6 index the table from 1, so 4 gives names[3]. Any other number, 0 included, gives an
// empty name.
QString sfkTypeName(int t)
{
    static const char* const names[] = {"应付帐款", "预付帐款", "预付冲应付", "应收帐款", "预收帐款", "预收冲应收"};
    return t >= 1 && t <= 6 ? QString::fromUtf8(names[t - 1]) : QString();
}

// The kinds of receipt and payment: which settle open items, which are advances and set-offs.
bool isAdvance(int t) { return t == 2 || t == 5; }
// Kinds 1 to 3 are the payable side and 4 to 6 the receivable side. Within each side, 2 and 5 are
// advances and 3 and 6 set-offs.
bool isSetOff(int t) { return t == 3 || t == 6; }

// The line grid's model: only the amount and the memo are typed, through the window's checks.
class SettlementLineModel : public QIdentityProxyModel {
public:
    // Parented to the form, and wraps the line model unchanged, so rows and columns match the
    // source one for one.
    SettlementLineModel(TFormDoubleTableSFK* form, QAbstractItemModel* source) : QIdentityProxyModel(form), m_form(form)
    {
        setSourceModel(source);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Every cell loses editability first. AMT and MEMO get it back only while the master row
        // is being edited; the line itself need not be in edit state, because enterCell puts it
        // there.
        Qt::ItemFlags fl = QIdentityProxyModel::flags(index) & ~Qt::ItemIsEditable;
        const QString f = modelFieldName(this, index.column()).toUpper();
        if ((f == QLatin1String("AMT") || f == QLatin1String("MEMO")) && m_form->qryMaster->isEditing())
            fl |= Qt::ItemIsEditable;
        return fl;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid())
            return false;
        // Only edit-role writes go through. enterCell's result tells the view whether the value
        // was taken, so a refused value leaves the cell as it was.
        return m_form->enterCell(index.row(), modelFieldName(this, index.column()), value);
    }

private:
    TFormDoubleTableSFK* m_form;
};

} // namespace

// ---- the root: layout and columns ---------------------------------------------------------------------

TFormDoubleTableSFKROOT::TFormDoubleTableSFKROOT(QWidget* parent, SettlementBillSpec spec)
    : TFormDoubleTableROOT(parent, spec), sfk(std::make_unique<Ui::FormDoubleTableSFK>()), m_settle(std::move(spec))
{
    // The panel goes in at position 2 of the main layout, and the binder binds its dataField
    // editors like those of the header.
    auto* panel = new QWidget(this);
    sfk->setupUi(panel);
    ui->layoutMain->insertWidget(2, panel);
    binder().addPanel(panel);
    // Tab reaches the settlement's own editors where they stand: after the header, before the lines.
    QWidget* previous = ui->wwDBLookupComboIN;
    // Chains each editor after the previous one, starting from the header's last editor.
    for (QWidget* w : std::initializer_list<QWidget*>{sfk->wwDBComboDlgVENDOR_CLIENT, sfk->wwDBLookupComboSFKTYPE,
                                                       sfk->wwDBEdit9, sfk->wwDBLookupComboPAY, sfk->ButtonSelectMB}) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }

    // The goods editors of the shared layout have no place on a settlement bill.
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui->LabelwwDBComboDlg1, ui->wwDBComboDlg1, ui->wwCheckBox1, ui->wwCheckBox2, ui->wwCheckBox3, ui->fcLabel11,
             ui->wwDBLookupComboPAYTYPE, ui->LabelwwDBEdit4, ui->wwDBEdit4, ui->ButtonSELECT, ui->ButtonKJFP, ui->ButtonADD,
             ui->ButtonFIND, ui->LabelBarcode, ui->EditBarcode, ui->LabelXIANGMU, ui->wwDBComboDlgXIANGMU,
             ui->ToolButtonTxtInToBill, ui->PanelLineEditors})
        w->setVisible(false);
    // Receipts and payments keep the ticket number in the invoice-number editor; registrations type the
    // invoice's number, date and kind there.
    const bool inv = m_settle.invoice;
    // Receipts and payments write this editor into OLDBILLCODE, registrations into INVOICECODE.
    ui->wwDBEditINVOICECODE->setProperty("dataField", inv ? QStringLiteral("INVOICECODE") : QStringLiteral("OLDBILLCODE"));
    // The employee box of a settlement bill goes by the salesman's name, as the bill controller knows it.
    ui->wwDBComboDlg3->setObjectName(QStringLiteral("wwDBComboDlgYEWUYUAN"));
    // The label follows the same choice as the field bound above.
    ui->LabelINVOICECODE->setText(inv ? QStringLiteral("发票号：") : QStringLiteral("票  号："));
    if (!inv)
        ui->LabelINVOICECODE->setObjectName(QStringLiteral("fcLabel14"));
    else
        ui->Labelbumen->setText(QStringLiteral("部  门："));
    // The invoice number, date and kind editors are made writable so that registrations can type
    // into them.
    for (QWidget* w : {static_cast<QWidget*>(ui->wwDBEditINVOICECODE), static_cast<QWidget*>(ui->wwDBDateTimePickerVOICEDATE),
                       static_cast<QWidget*>(ui->wwDBLookupCombo3)})
        w->setProperty("boundReadOnly", false);
    ui->wwDBEditINVOICECODE->setReadOnly(false);
    ui->wwDBDateTimePickerVOICEDATE->setReadOnly(false);
    ui->LabelVOICEDATE->setText(QStringLiteral("发票日期："));
    // Invoice date and invoice kind show only on registrations; the kind and method editors below
    // show only on receipts and payments.
    for (QWidget* w : {static_cast<QWidget*>(ui->LabelVOICEDATE), static_cast<QWidget*>(ui->wwDBDateTimePickerVOICEDATE),
                       static_cast<QWidget*>(ui->LabelwwDBLookupCombo3), static_cast<QWidget*>(ui->wwDBLookupCombo3)})
        w->setVisible(inv);
    for (QWidget* w : {static_cast<QWidget*>(sfk->LabelSFKTYPE), static_cast<QWidget*>(sfk->wwDBLookupComboSFKTYPE),
                       static_cast<QWidget*>(sfk->fcLabel12), static_cast<QWidget*>(sfk->wwDBLookupComboPAY)})
        w->setVisible(!inv);

    // Panel captions come from the spec, so one layout serves both the sales side and the purchase
    // side.
    sfk->LabelVENDOR_CLIENT->setText(m_settle.partyCaption);
    sfk->LabelSFKTYPE->setText(m_settle.kindCaption);
    sfk->LabelAMT->setText(m_settle.amountCaption);
    sfk->fcLabel12->setText(m_settle.methodCaption);
    sfk->ButtonSelectMB->setText(m_settle.allocateCaption);
}

// Defined here, where the panel's Ui type is complete, as the unique_ptr's deleter needs it.
TFormDoubleTableSFKROOT::~TFormDoubleTableSFKROOT() = default;

// Computed fields must exist before the dataset opens, so they are added after the root's own
// fields.
void TFormDoubleTableSFKROOT::defineMasterFields()
{
    TFormDoubleTableROOT::defineMasterFields();
    for (const char* n : {"VENDOR_CLIENT_NAME", "SFKTYPENAME", "BANKNAME"})
        qryMaster->addCalcField(QLatin1String(n), FieldType::String);
}

// Type name and open amount of the settled item, both computed per line.
void TFormDoubleTableSFKROOT::defineDetailFields()
{
    qryDetail->addCalcField(QStringLiteral("REBILLTYPENAME"), FieldType::String);
    qryDetail->addCalcField(QStringLiteral("REBILL_WS_AMT"), FieldType::Float);
}

// The party name is read from clients on the sales side and from vendors otherwise, using the same
// VENDOR_CLIENT_ID field.
void TFormDoubleTableSFKROOT::qryMasterCalcFields()
{
    TFormDoubleTableROOT::qryMasterCalcFields();
    TDmData& dm = dmData();
    const QString party = text(qryMaster, QStringLiteral("VENDOR_CLIENT_ID"));
    qryMaster->setValue(QStringLiteral("VENDOR_CLIENT_NAME"), m_settle.sales ? dm.GetClientName(party) : dm.GetVendorName(party));
    qryMaster->setValue(QStringLiteral("SFKTYPENAME"), sfkTypeName(int(fieldNumber(qryMaster, QStringLiteral("SFKTYPE")))));
    qryMaster->setValue(QStringLiteral("BANKNAME"), dm.GetBankName(text(qryMaster, QStringLiteral("BANKID"))));
}

void TFormDoubleTableSFKROOT::qryDetailCalcFields()
{
    // The opening balance (-3, -2) has no type name.
    qryDetail->setValue(QStringLiteral("REBILLTYPENAME"),
                        billTypeName(int(fieldNumber(qryDetail, QStringLiteral("REBILLTYPE")))).value_or(QString()));
    // Open amount = item total less discount, kept to four decimals: 1000 − 12.345678 = 987.654322
    // gives 987.6543.
    const double open = fieldNumber(qryDetail, QStringLiteral("REBILLSUMAMT")) - fieldNumber(qryDetail, QStringLiteral("REBILLDISCAMT"));
    qryDetail->setValue(QStringLiteral("REBILL_WS_AMT"), std::round(open * 10000) / 10000);
}

// ---- the base: editors, allocation, save rules ----------------------------------------------------------

TFormDoubleTableSFK::TFormDoubleTableSFK(QWidget* parent, SettlementBillSpec spec)
    : TFormDoubleTableSFKROOT(parent, std::move(spec))
{
    // The grid sees the proxy, not dsDetail. The footer reads the dataset directly and sits just
    // under the grid.
    m_lineModel = new SettlementLineModel(this, dsDetail);
    lineGrid()->setSourceModel(m_lineModel);
    m_footer = new FooterBar(lineGrid(), dsDetail);
    ui->layoutLines->insertWidget(1, m_footer);

    // Each handler runs inside guarded, like the cell edits.
    connect(sfk->ButtonSelectMB, &QPushButton::clicked, this, [this] { guarded([this] { ButtonSelectMBClick(); }); });
    connect(sfk->wwDBEdit9, &QLineEdit::editingFinished, this, [this] { guarded([this] { wwDBEdit9Exit(); }); });
    // The binder writes the chosen kind first; the lines follow the operator's choice only.
    connect(sfk->wwDBLookupComboSFKTYPE, &QComboBox::activated, this, [this](int i) {
        // itemData holds the SFKTYPE key that FormCreate binds from the kind lookup.
        guarded([this, i] { chooseKind(sfk->wwDBLookupComboSFKTYPE->itemData(i).toInt()); });
    });
    // The party button opens the client or vendor picker instead of being typed into.
    binder().addButton(sfk->wwDBComboDlgVENDOR_CLIENT, [this] { wwDBComboDlgVENDOR_CLIENTCustomDlg(); });
}

// The party word and money word build the refusal texts, so one message fits the sales and
// purchase windows, and the registrations too.
QString TFormDoubleTableSFK::partyWord() const { return m_settle.sales ? QStringLiteral("客户") : QStringLiteral("供应商"); }

QString TFormDoubleTableSFK::moneyWord() const
{
    return m_settle.invoice ? QStringLiteral("发票") : m_settle.sales ? QStringLiteral("收款") : QStringLiteral("付款");
}

// Lookups are bound and hooks connected before the root's FormCreate opens the datasets, so the
// first read of lines already refreshes the footer.
void TFormDoubleTableSFK::FormCreate()
{
    // The lists follow their lookups: a payment method added meanwhile is offered at once.
    BindLookupItems(sfk->wwDBLookupComboSFKTYPE, m_settle.sales ? QStringLiteral("LOOK_SFKTYPE_SK") : QStringLiteral("LOOK_SFKTYPE_FK"),
                    QStringLiteral("SFKTYPE"), QStringLiteral("NAME"));
    BindLookupItems(sfk->wwDBLookupComboPAY, QStringLiteral("LOOK_PAYTYPE"), QStringLiteral("PAYTYPEID"), QStringLiteral("PAYTYPENAME"));
    BindLookupItems(ui->wwDBLookupCombo3, QStringLiteral("LOOK_INvoiceTYPE"), QStringLiteral("INVOICEFLAG"), QStringLiteral("NAME"));
    // Every save the controller makes passes through the save rules first.
    DBOperation1->BeforeSave = [this] { CheckSave(); };
    // Deleting a line changes the allocated total, so the unallocated amount is computed again. A
    // fresh read of lines only refreshes the footer.
    connect(qryDetail, &DataSet::afterDelete, this, [this] { guarded([this] { computeUnallocated(); showTotals(); }); });
    connect(qryDetail, &DataSet::rowsReset, this, [this] { showTotals(); });
    TFormDoubleTableSFKROOT::FormCreate();
}

// A new receipt or payment starts as kind 4 (sales) or 1 (purchase). Both amounts start at 0, so
// the unallocated figure and the save rules read numbers, not nulls.
void TFormDoubleTableSFK::qryMasterAfterInsert()
{
    TFormDoubleTableSFKROOT::qryMasterAfterInsert();
    if (!m_settle.invoice)
        qryMaster->setValue(QStringLiteral("SFKTYPE"), m_settle.sales ? 4 : 1);
    qryMaster->setValue(QStringLiteral("AMT"), 0);
    qryMaster->setValue(QStringLiteral("WFPAMT"), 0);
}

// Only an amount change alters the allocation; memo edits pass by.
void TFormDoubleTableSFK::qryDetailFieldChange(Field& f)
{
    if (f.name().compare(QLatin1String("AMT"), Qt::CaseInsensitive) != 0)
        return;
    computeUnallocated();
    showTotals();
}

// Refreshes the footer and the kind editors on each move, refresh or outside change.
void TFormDoubleTableSFK::dsMasterDataChange()
{
    showTotals();
    updateKindVisibility();
}

// Registrations have no kind editors to show or hide.
void TFormDoubleTableSFK::updateKindVisibility()
{
    if (m_settle.invoice)
        return;
    // A set-off takes money already received (paid): no method, no ticket.
    const bool setOff = isSetOff(int(fieldNumber(qryMaster, QStringLiteral("SFKTYPE"))));
    for (QWidget* w : {static_cast<QWidget*>(sfk->fcLabel12), static_cast<QWidget*>(sfk->wwDBLookupComboPAY),
                       static_cast<QWidget*>(ui->LabelINVOICECODE), static_cast<QWidget*>(ui->wwDBEditINVOICECODE)})
        w->setVisible(!setOff);
}

// Skipped outside editing, because the unallocated amount is written into the master row. The
// current row is read from its field, which may hold an unposted edit, and other rows from their
// stored values.
void TFormDoubleTableSFK::computeUnallocated()
{
    if (!masterEditing() || !qryDetail->isActive())
        return;
    // Both sides at the cent, each line rounded as posting rounds it: what is left is whole cents or nothing.
    Field* amt = qryDetail->findField(QStringLiteral("AMT"));
    double sum = 0;
    for (int r = 0; amt && r < qryDetail->recordCount(); ++r)
        sum += RoundTo2(r == qryDetail->currentRow() ? amt->asFloat() : qryDetail->valueAt(r, amt).toDouble());
    double w = RoundTo2(RoundTo2(fieldNumber(qryMaster, QStringLiteral("AMT"))) - RoundTo2(sum));
    if (w == 0)
        w = 0;  // no negative zero in the field
    // Writes only when the value differs or the field is null, so an unchanged amount is not set
    // again.
    if (fieldNumber(qryMaster, QStringLiteral("WFPAMT")) != w || qryMaster->findField(QStringLiteral("WFPAMT"))->isNull())
        qryMaster->setValue(QStringLiteral("WFPAMT"), w);
}

// Unlike the unallocated figure, it sums the lines unrounded and works whether or not the bill is
// edited. The footer is cleared first, so only the AMT total is left.
void TFormDoubleTableSFK::showTotals()
{
    double sum = 0;
    if (qryDetail->isActive()) {
        Field* amt = qryDetail->findField(QStringLiteral("AMT"));
        for (int r = 0; amt && r < qryDetail->recordCount(); ++r)
            sum += r == qryDetail->currentRow() ? amt->asFloat() : qryDetail->valueAt(r, amt).toDouble();
    }
    m_footer->texts.clear();
    m_footer->texts.insert(QStringLiteral("AMT"), money(sum));
    m_footer->update();
}

// Footer keys are upper case, so the field name is raised before the lookup.
QString TFormDoubleTableSFK::footerText(const QString& field) const { return m_footer->texts.value(field.toUpper()); }

// Mode 1 asks for the client side and 0 for the vendor side. The controller fills the lines from
// the master row's party, and for receipts and payments also from its kind. The bill is marked as
// needing a save because its lines changed.
void TFormDoubleTableSFK::loadOpenItems()
{
    const QString party = text(qryMaster, QStringLiteral("VENDOR_CLIENT_ID"));
    const int mode = m_settle.sales ? 1 : 0;
    if (m_settle.invoice)
        DBOperation1->LoadInvoiceOpenItems(qryMaster, qryDetail, mode, party);
    else
        DBOperation1->LoadOpenItems(qryMaster, qryDetail, mode, party);
    DBOperation1->NeedSaveFlag = true;
    computeUnallocated();
    showTotals();
    const bool advance = !m_settle.invoice && isAdvance(int(fieldNumber(qryMaster, QStringLiteral("SFKTYPE"))));
    // Warns only when a party is chosen and the kind takes open items: advances have none to
    // settle, so an empty list is expected for them.
    if (!party.isEmpty() && !advance && qryDetail->isEmpty())
        Global().AccessDialog.ShowWarning(QStringLiteral("此") + partyWord()
                                          + (m_settle.invoice ? QStringLiteral("没有需要开票的单据")
                                                              : QStringLiteral("没有未结的单据")));
}

// Does nothing outside editing and on registrations. The open items are read again so that they
// match the kind now in the master row.
void TFormDoubleTableSFK::chooseKind(int sfkType)
{
    if (!masterEditing() || m_settle.invoice)
        return;
    if (int(fieldNumber(qryMaster, QStringLiteral("SFKTYPE"))) != sfkType)
        qryMaster->setValue(QStringLiteral("SFKTYPE"), sfkType);
    loadOpenItems();
    updateKindVisibility();
}

void TFormDoubleTableSFK::wwDBComboDlgVENDOR_CLIENTCustomDlg()
{
    if (!masterEditing())
        return;
    // The party before the picker decides whether the allocated lines are replaced.
    const QString before = text(qryMaster, QStringLiteral("VENDOR_CLIENT_ID"));
    pickIntoMaster([this](Connection& c, DataSet& m) {
        return m_settle.sales ? PickClient(c, m, QStringLiteral("VENDOR_CLIENT_ID"))
                              : PickVendor(c, m, QStringLiteral("VENDOR_CLIENT_ID"));
    });
    // A cancelled picker keeps the lines the operator has allocated.
    if (text(qryMaster, QStringLiteral("VENDOR_CLIENT_ID")) != before)
        loadOpenItems();
}

// Checks run in order: a party is chosen, the amount is not negative, the kind is not an advance
// (which returns quietly with nothing to allocate), and there are lines to allocate to. readHeader
// then shows the recomputed WFPAMT.
void TFormDoubleTableSFK::ButtonSelectMBClick()
{
    if (!masterEditing())
        return;
    if (text(qryMaster, QStringLiteral("VENDOR_CLIENT_ID")).isEmpty())
        refuse(QStringLiteral("先选择") + partyWord());
    if (fieldNumber(qryMaster, QStringLiteral("AMT")) < 0)
        refuse(moneyWord() + QStringLiteral("金额不能为负数。"));
    if (!m_settle.invoice && isAdvance(int(fieldNumber(qryMaster, QStringLiteral("SFKTYPE")))))
        return;
    if (qryDetail->isEmpty())
        refuse(QStringLiteral("此") + partyWord()
               + (m_settle.invoice ? QStringLiteral("没有需要开票的单据") : QStringLiteral("没有未结的单据")));
    DBOperation1->AllocateAmount(qryMaster, qryDetail);
    DBOperation1->NeedSaveFlag = true;
    computeUnallocated();
    showTotals();
    readHeader();
}

// After the panel's wwDBEdit9 finishes editing, the unallocated amount is computed again and shown
// in the header.
void TFormDoubleTableSFK::wwDBEdit9Exit()
{
    computeUnallocated();
    readHeader();
}

// row counts from 0 while moveTo counts from 1, hence row + 1. Empty text clears the amount to
// null. For example, open 150.0000 and typed "150.004" is taken and stored as 150.00; "150.01" is
// refused.
bool TFormDoubleTableSFK::enterCell(int row, const QString& field, const QVariant& value)
{
    if (!masterEditing() || !qryDetail->isActive() || qryDetail->isEmpty())
        return false;
    const QString F = field.toUpper();
    if (F != QLatin1String("AMT") && F != QLatin1String("MEMO"))
        return false;
    return guarded([&] {
        if (row != qryDetail->currentRow())
            qryDetail->moveTo(row + 1);
        // The grid's cursor goes to the cell being written, so any refusal points at it.
        setCurrentColumn(field);
        QVariant v = value;
        if (F == QLatin1String("AMT")) {
            const QString typed = value.toString().trimmed();
            double d = 0;
            const FigureProblem problem = typed.isEmpty() ? FigureProblem::None : parseFigure(typed, &d);
            if (problem != FigureProblem::None)
                refuse(figureRefusal(cellPlace(row, field), typed, problem));
            if (d < 0)
                refuse(QStringLiteral("本次") + moneyWord() + QStringLiteral("金额不能为负数"));
            if (d - fieldNumber(qryDetail, QStringLiteral("REBILL_WS_AMT")) > kCent)
                refuse(QStringLiteral("单据") + text(qryDetail, QStringLiteral("REBILLCODE"))
                       + QStringLiteral("的本次结算金额超过未结金额"));
            v = typed.isEmpty() ? QVariant() : QVariant(RoundTo2(d));
        }
        if (!qryDetail->isEditing())
            qryDetail->edit();
        qryDetail->setValue(field, v);
        DBOperation1->NeedSaveFlag = true;
    });
}

// Save rules, run by the controller before every save of the bill (from "保存", and from the save
// question of posting, navigation, "新增" and closing).
void TFormDoubleTableSFK::CheckSave()
{
    // Skipped when nothing awaits saving or no bill is shown.
    if (!DBOperation1->NeedSaveFlag || !qryMaster->isActive() || qryMaster->isEmpty())
        return;
    const QString w = moneyWord();
    const int kind = int(fieldNumber(qryMaster, QStringLiteral("SFKTYPE")));
    if (fieldNumber(qryMaster, QStringLiteral("AMT")) < 0)
        refuse(w + QStringLiteral("金额不能为负数。"));
    if (m_settle.invoice) {
        // Each refusal first puts focus on the editor that must be filled.
        if (!qryMaster->findField(QStringLiteral("INVOICEDATE"))->asDate().isValid()) {
            ui->wwDBDateTimePickerVOICEDATE->setFocus();
            refuse(QStringLiteral("发票日期不能为空。"));
        }
        if (text(qryMaster, QStringLiteral("INVOICECODE")).isEmpty()) {
            ui->wwDBEditINVOICECODE->setFocus();
            refuse(QStringLiteral("发票号不能为空。"));
        }
    } else if (!isSetOff(kind) && text(qryMaster, QStringLiteral("PAYTYPEID")).isEmpty()) {
        refuse(w + QStringLiteral("方式不能为空。"));
    }
    // Posts a pending line edit first, so the checks below read stored values; a failed post stops
    // the save.
    if (!DBOperation1->DataSetPost(qryDetail))
        abortSilently();
    // Deleting shifts the later rows up, so r is stepped back to read the row that moved into
    // place.
    for (int r = 0; r < qryDetail->recordCount(); ++r) {
        qryDetail->moveTo(r + 1);
        // A line that names no item is not a line of this bill.
        if (text(qryDetail, QStringLiteral("REBILLID")).isEmpty()) {
            qryDetail->deleteRecord();
            --r;
            continue;
        }
        const double a = fieldNumber(qryDetail, QStringLiteral("AMT"));
        if (a < 0)
            refuse(QStringLiteral("本次") + w + QStringLiteral("金额不能为负数"));
        if (a - fieldNumber(qryDetail, QStringLiteral("REBILL_WS_AMT")) > kCent)
            refuse(QStringLiteral("单据") + text(qryDetail, QStringLiteral("REBILLCODE")) + QStringLiteral("的本次结算金额超过未结金额"));
    }
    // The amount is money: it is kept to the cent, as the lines are.
    const double amount = fieldNumber(qryMaster, QStringLiteral("AMT"));
    // For example, 100.456 is written back as 100.46 before the balance check.
    if (RoundTo2(amount) != amount)
        qryMaster->setValue(QStringLiteral("AMT"), RoundTo2(amount));
    computeUnallocated();
    const bool balanced = fieldNumber(qryMaster, QStringLiteral("WFPAMT")) == 0;
    // The header and the lines must match to the cent. Only kinds 2 and 5 on receipts and
    // payments, or kind 2 on registrations, may leave money unallocated.
    if (!balanced && (m_settle.invoice ? kind != 2 : !isAdvance(kind)))
        refuse(w + QStringLiteral("金额和") + w + QStringLiteral("明细项总金额不相等。"));
    // A registration without lines is refused by the controller as empty; money needs its party.
    if (text(qryMaster, QStringLiteral("VENDOR_CLIENT_ID")).isEmpty() && !(m_settle.invoice && qryDetail->isEmpty()))
        refuse(QStringLiteral("先选择") + partyWord());
}

void TFormDoubleTableSFK::ActionNewExecute()
{
    // The root's new bill may come with a blank line being inserted; it is dropped.
    TFormDoubleTableSFKROOT::ActionNewExecute();
    // The lines are the party's open items: the new bill has none until its party is chosen.
    if (qryDetail->state() == DataSet::State::Insert)
        qryDetail->cancel();
}

void TFormDoubleTableSFK::ActionPostExecute()
{
    // A value still in an editor reaches its field before the rules; the controller runs them.
    ui->wwDBEdit1->setFocus();
    wwDBEdit9Exit();
    // The bill is saved, with the save rules, then read back.
    DBOperation1->SaveCurrentBill();
    DBOperation1->RefreshBill();
}

void TFormDoubleTableSFK::ToolButtonSearchClick()
{
    // When the search gives no result, the window keeps the bills it shows; otherwise it opens the
    // texts the controller built.
    if (!DBOperation1->FindSettlementBill())
        return;
    openTexts(DBOperation1->qryMasterSQLFIND, DBOperation1->qryDetailSQLFIND);
}

void TFormDoubleTableSFK::setPrintVariables(printing::Report& report)
{
    // The footer is brought up to date before printing. The total is printed with up to 15
    // significant digits, so 1234.5 prints as "1234.5".
    showTotals();
    const double amt = fieldNumber(qryMaster, QStringLiteral("AMT"));
    report.setVariable(QStringLiteral("金额大写"), AmountInWords(amt));
    report.setVariable(QStringLiteral("金额合计"), QString::number(amt, 'g', 15));
}

} // namespace kx::documents
