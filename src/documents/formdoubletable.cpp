/*
 * Drives the goods bill window: a master header over a grid of lines, with its captions, visible
 * controls and pricing family all taken from the GoodsBillSpec kept in m_goods. Cells typed in the
 * grid pass through LineModel to enterCell, which converts and checks the text and writes the
 * field; qryDetailFieldChange then checks the value and reprices the line, while the m_pricing
 * flag keeps the form's own writes from being checked and repriced again. The footer's four totals
 * are summed by computeTotals when the lines are read, then moved by each posted or deleted line's
 * difference, using the m_before and m_deleting snapshots taken by the dataset signals wired in
 * FormCreate. CheckSave drops lines without goods and refuses incomplete lines and order
 * overdraws, and for four bill types it asks before saving lines beyond stock; the other handlers
 * open pickers and the invoice issue.
 */
#include "documents/formdoubletable.h"

#include "ui_formdoubletable.h"

#include "app/accountsettings.h"
#include "app/dmdata.h"
#include "app/global.h"
#include "app/picklists.h"
#include "app/routines.h"
#include "app/sums.h"
#include "app/systeminfo.h"
#include "documents/billbinder.h"
#include "documents/footerbar.h"
#include "documents/launchers.h"
#include "printing/report.h"
#include "support/apptitle.h"
#include "support/figures.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QPushButton>

#include <cmath>

namespace kx::documents {

namespace {

// The four figures the footer totals. Their order is the index into LineSums::v and into the sums
// read back from the engine in computeTotals, so the two must stay in step.
const char* const kSumFields[] = {"UNITQTY", "AMT", "TAXJIN", "TAXAMT"};
// The lines a bill opens with: a screenful and more; the rest follow as they are scrolled to.
constexpr int kLinePacket = 100;

// Rounds to two places, then formats with the English (United States) locale whatever the
// system's, so the figure has comma grouping and a dot decimal: -1004.75 reads "-1,004.75".
QString money(double v) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(RoundTo2(v), 'f', 2); }

void warn(const QString& t) { Global().AccessDialog.ShowWarning(t); }

// Figures of a line, whatever type the engine reports for the column (an embedded database may report
// none for a row it has not read yet).
bool isNumber(const Field& f)
{
    static const QStringList figures{QStringLiteral("UNITQTY"), QStringLiteral("UNITPRICE"), QStringLiteral("DISC"),
                                     QStringLiteral("TAXRATE"), QStringLiteral("TAXPRICE"), QStringLiteral("AMT"),
                                     QStringLiteral("TAXAMT"), QStringLiteral("TAXJIN"), QStringLiteral("QUANTITY"),
                                     QStringLiteral("PRICE"), QStringLiteral("APRICE"), QStringLiteral("WCQTY")};
    return f.type() == FieldType::Float || f.type() == FieldType::Integer || figures.contains(f.name().toUpper());
}

bool isDate(const Field& f)
{
    return f.type() == FieldType::Date || f.name().compare(QLatin1String("PRODUCTDATE"), Qt::CaseInsensitive) == 0
           || f.name().compare(QLatin1String("VALIDDATE"), Qt::CaseInsensitive) == 0;
}
// Shows the warning, then stops through abortSilently; being [[noreturn]], code after a refuse
// call runs only when its check passed.
[[noreturn]] void refuse(const QString& t)
{
    warn(t);
    abortSilently();
}

// A figure typed into a cell, or the warning that names the cell and why the text is refused.
double typedFigure(const QString& text, const QString& place)
{
    // parseFigure reports why a text is no figure; any problem becomes a warning that names the
    // cell, and "12.5" gives 12.5.
    double d = 0;
    const FigureProblem p = parseFigure(text, &d);
    if (p != FigureProblem::None)
        refuse(figureRefusal(place, text, p));
    return d;
}

} // namespace

namespace {

// The line grid's model: the dataset's columns, with goods typed by code and warehouses by name, every
// typed value going through the window so that the checks and the pricing apply.
class LineModel : public QIdentityProxyModel {
public:
    // The proxy is a child of the form, and its source is the detail dataset's model, so its
    // columns are the dataset's columns one for one.
    LineModel(TFormDoubleTable* form, QAbstractItemModel* source) : QIdentityProxyModel(form), m_form(form)
    {
        setSourceModel(source);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // GOODSCODE and STORENAME are calculated columns (see defineDetailFields), so the edit
        // flag is added here, and only while the header is being edited; the lock is tested
        // afterwards, so a locked column stays read-only even after that flag was added.
        Qt::ItemFlags fl = QIdentityProxyModel::flags(index);
        const QString f = modelFieldName(this, index.column()).toUpper();
        if ((f == QLatin1String("GOODSCODE") || f == QLatin1String("STORENAME")) && m_form->qryMaster->isEditing())
            fl |= Qt::ItemIsEditable;
        if ((fl & Qt::ItemIsEditable) && m_form->cellLocked(index.row(), f))
            fl &= ~Qt::ItemIsEditable;
        return fl;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        // Only edits are taken; any other role leaves the dataset untouched and tells the view
        // nothing changed.
        if (role != Qt::EditRole || !index.isValid())
            return false;
        // The view's edit succeeds only when enterCell accepted and wrote the value, so a refused
        // text leaves the cell as it was.
        return m_form->enterCell(index.row(), modelFieldName(this, index.column()), value);
    }

private:
    TFormDoubleTable* m_form;
};

} // namespace

// The base is built from spec before members are initialised, so moving spec into m_goods
// afterwards does not empty what the base received.
TFormDoubleTable::TFormDoubleTable(QWidget* parent, GoodsBillSpec spec)
    : TFormDoubleTableROOT(parent, spec), m_goods(std::move(spec))
{
    setWindowTitle(m_goods.caption);
    m_lineModel = new LineModel(this, dsDetail);
    lineGrid()->setSourceModel(m_lineModel);
    // The footer reads the field names from the dataset's model, which lines up with the grid's
    // sections because LineModel is an identity proxy.
    m_footer = new FooterBar(lineGrid(), dsDetail);
    ui->layoutLines->insertWidget(1, m_footer);
    lineGrid()->installEventFilter(this);

    // Each button click runs its handler inside guarded, as the barcode edit and the double click
    // below do, so a refusal raised by a handler ends there.
    const auto button = [this](QAbstractButton* b, void (TFormDoubleTable::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    };
    button(ui->ButtonFIND, &TFormDoubleTable::ButtonFINDClick);
    button(ui->ButtonSELECT, &TFormDoubleTable::ButtonSELECTClick);
    button(ui->ButtonKJFP, &TFormDoubleTable::ButtonKJFPClick);
    connect(ui->EditBarcode, &QLineEdit::editingFinished, this, [this] { guarded([this] { EditBarcodeExit(); }); });
    // Not guarded: updatePaymentVisibility refuses nothing.
    connect(ui->wwCheckBox1, &QCheckBox::toggled, this, [this] { updatePaymentVisibility(); });
    connect(lineGrid(), &QAbstractItemView::doubleClicked, this, [this] { guarded([this] { wwDBGrid1DblClick(); }); });
}

bool TFormDoubleTable::eventFilter(QObject* o, QEvent* e)
{
    // In the price and amount columns Down moves to the next column, not to the next line.
    if (o == lineGrid() && e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Down) {
        // In TAXPRICE, TAXAMT and AMT the key is taken over; every other column keeps the grid's
        // usual Down.
        const QString c = currentColumn();
        if (c == QLatin1String("TAXPRICE") || c == QLatin1String("TAXAMT") || c == QLatin1String("AMT")) {
            const QModelIndex i = lineGrid()->currentIndex();
            QHeaderView* h = lineGrid()->horizontalHeader();
            // Walks the sections in visual order, so columns moved by the operator are followed
            // and hidden ones skipped: with AMT, a hidden column and then UNITQTY shown after it,
            // Down goes from AMT to UNITQTY.
            for (int v = h->visualIndex(i.column()) + 1; v < h->count(); ++v) {
                const int s = h->logicalIndex(v);
                if (!h->isSectionHidden(s)) {
                    lineGrid()->setCurrentIndex(i.siblingAtColumn(s));
                    break;
                }
            }
            // The key is consumed even when no visible column follows, so Down in the last of
            // these columns does nothing.
            return true;
        }
    }
    return TFormDoubleTableROOT::eventFilter(o, e);
}

void TFormDoubleTable::FormCreate()
{
    // The header is set up and the tax rate read before the base FormCreate runs.
    setUpHeader();
    readOptions();
    // The footer follows each line as it is posted or deleted, and is summed afresh when the lines are read.
    DBOperation1->AppendImportedLines = [this](const std::vector<ImportedLine>& lines) { return appendImportedLines(lines); };
    // A new line is in no total yet, so it starts from zero sums.
    connect(qryDetail, &DataSet::afterInsert, this, [this] { m_before = {}; });
    // The line's sums before editing; a post then adds only what the edit changed.
    connect(qryDetail, &DataSet::afterEdit, this, [this] { m_before = lineSums(true); });
    // A line posted with AMT going from 20 to 35 adds 15 to the AMT total; m_before then takes the
    // posted figures, so a later post counts only its own change.
    connect(qryDetail, &DataSet::afterPost, this, [this] {
        const LineSums now = lineSums(true);
        noteLineTotals(m_before, now);
        m_before = now;
    });
    // A line still being inserted was never posted, so it is in no total and its deletion
    // subtracts zero.
    qryDetail->setBeforeDelete([this](DataSet&) { m_deleting = lineSums(qryDetail->state() != DataSet::State::Insert); });
    connect(qryDetail, &DataSet::afterDelete, this, [this] { noteLineTotals(m_deleting, {}); });
    // The line being typed shows in the totals as its figures change, and goes out of them when given up.
    connect(qryDetail, &DataSet::fieldChanged, this, [this](Field* f) {
        // Only a change to one of the four summed fields, while a line is edited, redraws the
        // footer.
        if (qryDetail->isEditing() && std::any_of(std::begin(kSumFields), std::end(kSumFields), [f](const char* n) {
                return f->name().compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
            }))
            showTotals();
    });
    // After a cancel showTotals sees no line being typed, so the footer goes back to the posted
    // totals.
    connect(qryDetail, &DataSet::afterCancel, this, [this] { showTotals(); });
    connect(qryDetail, &DataSet::rowsReset, this, [this] { computeTotals(); });
    // Closing the lines or moving to another bill marks the totals stale; dsMasterDataChange then
    // sums them afresh.
    connect(qryDetail, &DataSet::afterClose, this, [this] { m_totalsRead = false; });
    connect(qryMaster, &DataSet::afterScroll, this, [this] { m_totalsRead = false; });
    // A long bill opens with its first lines; the rest are read as the grid scrolls to them, and all of
    // them as soon as the bill is edited or a command works on it. The footer's totals come from the
    // engine meanwhile.
    qryDetail->setPacketSize(kLinePacket);
    // Every line must be in memory before an edit, since the in-memory totals, the save checks and
    // the imports walk all records.
    connect(qryMaster, &DataSet::stateChanged, this, [this] {
        if (masterEditing())
            guarded([this] { readAllLines(); });
    });
    TFormDoubleTableROOT::FormCreate();
}

void TFormDoubleTable::readOptions()
{
    Connection& c = dmData().connection();
    if (m_goods.pricing == PricingFamily::TaxedSales)
        m_taxRate = GetSalesTaxRate(c);
    else if (m_goods.pricing != PricingFamily::None)
        m_taxRate = GetPurchaseTaxRate(c);
}

void TFormDoubleTable::setUpHeader()
{
    const bool vendor = m_goods.party == Party::Vendor;
    // The party combo edits VENDORNAME for vendor bills and CLIENTNAME otherwise, and is hidden
    // when the kind has no party.
    ui->wwDBComboDlg1->setProperty("dataField", vendor ? QStringLiteral("VENDORNAME") : QStringLiteral("CLIENTNAME"));
    ui->LabelwwDBComboDlg1->setText(vendor ? QStringLiteral("供应商：") : QStringLiteral("客  户："));
    ui->wwDBComboDlg1->setVisible(m_goods.party != Party::None);
    ui->LabelwwDBComboDlg1->setVisible(m_goods.party != Party::None);
    ui->wwCheckBox1->setText(m_goods.cashCaption);
    // The cash box and its payment method show only for kinds with a cash caption;
    // updatePaymentVisibility decides the payment controls from the box.
    ui->wwCheckBox1->setVisible(!m_goods.cashCaption.isEmpty());
    ui->fcLabel11->setText(m_goods.payCaption);
    ui->wwCheckBox3->setText(m_goods.yaoPiaoCaption);
    ui->wwCheckBox3->setVisible(!m_goods.yaoPiaoCaption.isEmpty());
    for (QWidget* w : {static_cast<QWidget*>(ui->LabelINVOICECODE), static_cast<QWidget*>(ui->wwDBEditINVOICECODE),
                       static_cast<QWidget*>(ui->LabelVOICEDATE), static_cast<QWidget*>(ui->wwDBDateTimePickerVOICEDATE),
                       static_cast<QWidget*>(ui->LabelwwDBLookupCombo3), static_cast<QWidget*>(ui->wwDBLookupCombo3),
                       static_cast<QWidget*>(ui->wwCheckBox2)})
        w->setVisible(m_goods.invoiceColumns);
    // The invoice is written by the invoice issue and the invoice registrations, never typed here: its
    // editors stay read-only in every state.
    for (QWidget* w : {static_cast<QWidget*>(ui->wwDBLookupCombo3), static_cast<QWidget*>(ui->wwCheckBox2),
                       static_cast<QWidget*>(ui->wwDBEditINVOICECODE), static_cast<QWidget*>(ui->wwDBDateTimePickerVOICEDATE)}) {
        w->setProperty("boundReadOnly", true);
        w->setEnabled(false);
    }
    ui->LabelwwDBEdit4->setText(m_goods.addressCaption);
    ui->LabelwwDBEdit4->setVisible(!m_goods.addressCaption.isEmpty());
    ui->wwDBEdit4->setVisible(!m_goods.addressCaption.isEmpty());
    // A paper code shows the field and its label even when the kind has no address caption.
    if (m_goods.paperCode) {
        // The same column as the delivery address, under the name and caption of the paper document's number.
        ui->wwDBEdit4->setObjectName(QStringLiteral("wwDBEdit6"));
        ui->LabelwwDBEdit4->setObjectName(QStringLiteral("LabelwwDBEdit6"));
        ui->LabelwwDBEdit4->setText(QStringLiteral("原始单号："));
        ui->LabelwwDBEdit4->setVisible(true);
        ui->wwDBEdit4->setVisible(true);
    }
    ui->ButtonSELECT->setVisible(m_goods.orderPicker);
    ui->ButtonKJFP->setVisible(m_goods.invoiceIssue);
    ui->LabelEMP->setText(m_goods.empCaption);
    // For footers other than Employee the header combo is rebound from the party name to EMPNAME,
    // overriding the binding made above, and wwDBComboDlg1CustomDlg follows the same rule when its
    // button is pressed.
    if (m_goods.footer != GoodsBillSpec::Footer::Employee) {
        // The person who takes, returns or handles the goods is named in the header.
        ui->wwDBComboDlg1->setProperty("dataField", QStringLiteral("EMPNAME"));
        ui->LabelwwDBComboDlg1->setText(m_goods.empCaption);
        ui->wwDBComboDlg1->setVisible(true);
        ui->LabelwwDBComboDlg1->setVisible(true);
    }
    // Here wwDBComboDlg3 and its label become the department's, shown only for the Department
    // footer; with the other footer the separate bumen combo shows instead.
    if (m_goods.footer != GoodsBillSpec::Footer::Employee) {
        const bool department = m_goods.footer == GoodsBillSpec::Footer::Department;
        ui->wwDBComboDlg3->setProperty("dataField", QStringLiteral("BUMENNAME"));
        ui->LabelEMP->setText(QStringLiteral("部门："));
        ui->wwDBComboDlg3->setVisible(department);
        ui->LabelEMP->setVisible(department);
        ui->wwDBComboDlgbumen->setVisible(!department);
        ui->Labelbumen->setVisible(!department);
    }

    // The lists follow their lookups: a payment method added meanwhile is offered at once.
    BindLookupItems(ui->wwDBLookupComboPAYTYPE, QStringLiteral("LOOK_PAYTYPE"), QStringLiteral("PAYTYPEID"), QStringLiteral("PAYTYPENAME"));
    BindLookupItems(ui->wwDBLookupCombo3, QStringLiteral("LOOK_INvoiceTYPE"), QStringLiteral("INVOICEFLAG"), QStringLiteral("NAME"));
    // The header combo's button opens the party or employee picker chosen in
    // wwDBComboDlg1CustomDlg.
    binder().addButton(ui->wwDBComboDlg1, [this] { wwDBComboDlg1CustomDlg(); });
}

// ---- line columns ------------------------------------------------------------------------------------

void TFormDoubleTable::defineDetailFields()
{
    // Calculated text columns, filled row by row in qryDetailCalcFields; GOODSCODE and STORENAME
    // among them are the two columns LineModel makes editable.
    for (const char* n : {"GOODSCODE", "GOODSNAME", "LONGNAME", "UNIT", "UNITBASE", "UNIT1", "UNIT2", "SPECNAME",
                          "OLDCODE", "MODELNAME", "MAKEAREA", "FACTORY", "STORENAME", "VENDORNAME"})
        qryDetail->addCalcField(QLatin1String(n), FieldType::String);
    // Calculated figures: the unit rates, the goods' price limits, and the auxiliary-unit rate and
    // quantity derived from them.
    for (const char* n : {"RATE", "RATE1", "RATE2", "MAXPPRICE", "MINSPRICE", "HUANSUANLV", "FUZHUQTY"})
        qryDetail->addCalcField(QLatin1String(n), FieldType::Float);
    // The goods' price limits, titled for a layout that shows them.
    qryDetail->findField(QStringLiteral("MAXPPRICE"))->setDisplayLabel(QStringLiteral("最高采购价格"));
    qryDetail->findField(QStringLiteral("MINSPRICE"))->setDisplayLabel(QStringLiteral("最低销售价格"));
    // The quantity in the auxiliary unit is a quotient (46 台 at 6 a 箱): three decimals, not fifteen.
    qryDetail->findField(QStringLiteral("FUZHUQTY"))->setDisplayFormat(QStringLiteral("##,###.000;-##,###.000;#;#"));
    // A costing type of 2 is what the batch picker, the expiry rule and the save's batch check
    // test for.
    for (const char* n : {"INF_COSTINGTYPEID", "VALIDDAY", "VENDORFLAG"})
        qryDetail->addCalcField(QLatin1String(n), FieldType::Integer);
}

// Runs for each row: the unit columns come from the goods, and the warehouse and vendor names are
// looked up from the row's ids.
void TFormDoubleTable::qryDetailCalcFields()
{
    TDmData& dm = dmData();
    DataSetRow row(*qryDetail);
    dm.FillGoodsUnitColumns(row);
    qryDetail->setValue(QStringLiteral("STORENAME"), dm.GetStoreName(fieldText(qryDetail, QStringLiteral("STOREID"))));
    qryDetail->setValue(QStringLiteral("VENDORNAME"), dm.GetVendorName(fieldText(qryDetail, QStringLiteral("VENDORID"))));
    const double rate = fieldNumber(qryDetail, QStringLiteral("RATE"));
    const double rate1 = fieldNumber(qryDetail, QStringLiteral("RATE1"));
    // With RATE1 zero both columns are left unset, which keeps the division below from dividing by
    // zero. With RATE 1, RATE1 6 and UNITQTY 46, HUANSUANLV is 6 (a rate of 0 or 1 takes RATE1
    // itself) and FUZHUQTY is 46 / 6 = 7.667; with RATE 12 and RATE1 6, HUANSUANLV is 2.
    if (rate1 != 0) {
        qryDetail->setValue(QStringLiteral("HUANSUANLV"), rate != 0 && rate != 1 ? rate / rate1 : rate1);
        qryDetail->setValue(QStringLiteral("FUZHUQTY"), rate * fieldNumber(qryDetail, QStringLiteral("UNITQTY")) / rate1);
    }
}

void TFormDoubleTable::qryDetailAfterInsert()
{
    // The base defaults come first; the fields set below are set only where the dataset has them.
    TFormDoubleTableROOT::qryDetailAfterInsert();
    const auto set = [this](const char* f, const QVariant& v) {
        if (qryDetail->findField(QLatin1String(f)))
            qryDetail->setValue(QLatin1String(f), v);
    };
    // DISC is a percentage: 100 means no discount, as the minimum-price check multiplies it by
    // 0.01.
    if (isTaxed(m_goods.pricing) || m_goods.discAndRate) {
        set("DISC", 100);
        set("TAXRATE", m_taxRate);
    }
    if (m_goods.pricing != PricingFamily::None)
        set("UNITQTY", 1);
}

// ---- pricing ------------------------------------------------------------------------------------------

LineFigures TFormDoubleTable::figures() const
{
    LineFigures f;
    f.price = fieldNumber(qryDetail, QStringLiteral("UNITPRICE"));
    f.disc = fieldNumber(qryDetail, QStringLiteral("DISC"));
    f.rate = fieldNumber(qryDetail, QStringLiteral("TAXRATE"));
    f.qty = fieldNumber(qryDetail, QStringLiteral("UNITQTY"));
    f.taxPrice = fieldNumber(qryDetail, QStringLiteral("TAXPRICE"));
    f.amt = fieldNumber(qryDetail, QStringLiteral("AMT"));
    f.taxAmt = fieldNumber(qryDetail, QStringLiteral("TAXAMT"));
    f.taxJin = fieldNumber(qryDetail, QStringLiteral("TAXJIN"));
    return f;
}

void TFormDoubleTable::writeFigures(const LineFigures& f)
{
    // The figures as they stand, so that put below writes only those that change.
    const LineFigures old = figures();
    // A derived figure past what the books hold refuses the typed one before anything is written.
    const std::pair<const char*, double> derived[] = {
        {"UNITPRICE", f.price}, {"TAXPRICE", f.taxPrice}, {"TAXAMT", f.taxAmt}, {"TAXJIN", f.taxJin}, {"AMT", f.amt}};
    // Every derived figure is checked before the first is written, so a refused figure leaves the
    // whole line as it was.
    for (const auto& [name, v] : derived)
        if (const FigureProblem p = figureProblem(v); p != FigureProblem::None)
            refuse(figureRefusal(cellPlace(qryDetail->currentRow(), QLatin1String(name)), figureText(v), p));
    // While m_pricing is set, qryDetailFieldChange returns at once, so these writes neither refire
    // the checks nor reprice in a loop; the earlier value is restored rather than cleared, so a
    // nested caller keeps its own setting.
    const bool was = m_pricing;
    m_pricing = true;
    const auto put = [this](const char* name, double now, double before) {
        Field* fl = qryDetail->findField(QLatin1String(name));
        // An unchanged figure is not written, so no change fires for it; a null one is always
        // written, so a new line's amounts get values.
        if (fl && (now != before || fl->isNull()))
            fl->setValue(now);
    };
    try {
        put("UNITPRICE", f.price, old.price);
        // The taxed price, taxed amount and tax are written only for taxed families.
        if (isTaxed(m_goods.pricing)) {
            put("TAXPRICE", f.taxPrice, old.taxPrice);
            put("TAXAMT", f.taxAmt, old.taxAmt);
            put("TAXJIN", f.taxJin, old.taxJin);
        }
        put("AMT", f.amt, old.amt);
    } catch (...) {
        m_pricing = was;
        throw;
    }
    m_pricing = was;
}

void TFormDoubleTable::reprice(PriceRule rule)
{
    // Only a line being edited in a priced kind is repriced.
    if (!lineEditing() || m_goods.pricing == PricingFamily::None)
        return;
    LineFigures f = figures();
    // apply reports false when the price cannot be worked back; the message names a quantity or
    // discount of 0, as when an amount is typed on a line with quantity 0.
    if (!apply(m_goods.pricing, rule, f))
        refuse(QStringLiteral("数量或折扣为0，不能反算单价"));
    writeFigures(f);
}

double TFormDoubleTable::defaultPrice()
{
    TDmData& dm = dmData();
    const QString goods = fieldText(qryDetail, QStringLiteral("GOODSID"));
    const QString unit = fieldText(qryDetail, QStringLiteral("UNITID"));
    switch (m_goods.defaultPrice) {
    case DefaultPrice::Party:
        if (m_goods.party == Party::Vendor)
            return dm.GetPurchasePrice(fieldText(qryMaster, QStringLiteral("VENDORID")), goods, unit);
        if (m_goods.party == Party::Client)
            return dm.GetSalesPrice(fieldText(qryMaster, QStringLiteral("CLIENTID")), goods, unit);
        return 0;
    case DefaultPrice::Sales:
        return dm.GetSalesPrice(fieldText(qryMaster, QStringLiteral("CLIENTID")), goods, unit);
    case DefaultPrice::LastIn:
        return dm.GetLastInPrice(goods, unit);
    case DefaultPrice::None:
        break;
    }
    return 0;
}

void TFormDoubleTable::qryDetailFieldChange(Field& f)
{
    // The form's own writes (m_pricing set) skip every check and repricing below.
    if (m_pricing)
        return;
    const QString F = f.name().toUpper();
    const QVariant v = f.value();
    // A figure field holding text was typed as text; it must parse as a figure, or the warning
    // names the cell.
    if (isNumber(f) && v.typeId() == QMetaType::QString)
        typedFigure(v.toString(), cellPlace(qryDetail->currentRow(), f.name()));
    // Quantities below zero are refused unless the kind allows negative quantities.
    if (F == QLatin1String("UNITQTY") && !m_goods.negativeQty && f.asFloat() < 0)
        refuse(QStringLiteral("数量不能为负数！"));
    // A date field holding non-empty text is refused; cleared text passes.
    if ((F == QLatin1String("PRODUCTDATE") || F == QLatin1String("VALIDDATE")) && v.typeId() == QMetaType::QString
        && !v.toString().trimmed().isEmpty())
        refuse(QStringLiteral("“%1”不是有效的日期").arg(v.toString()));
    if (F == QLatin1String("PRODUCTDATE"))
        expiryRule();
    if (m_goods.pricing == PricingFamily::None)
        return;
    const bool hasPrice = qryDetail->findField(QStringLiteral("UNITPRICE")) != nullptr;
    // A new unit takes the kind's default price and reprices at once, without the rule for the
    // column.
    if (F == QLatin1String("UNITID") && lineEditing() && hasPrice) {
        takeDefaultPrice();
        return;
    }
    // In taxed sales a discount that brings the price under the goods' minimum is refused: price
    // 10, DISC 80 and MINSPRICE 9 give 8 < 9. A MINSPRICE of 0 never refuses a price of 0 or more.
    if (m_goods.pricing == PricingFamily::TaxedSales && F == QLatin1String("DISC") && hasPrice) {
        const double minPrice = fieldNumber(qryDetail, QStringLiteral("MINSPRICE"));
        if (fieldNumber(qryDetail, QStringLiteral("UNITPRICE")) * f.asFloat() * 0.01 < minPrice)
            refuse(QStringLiteral("销售的价格低于货品的最低售价！最低售价为：")
                   + QString::number(minPrice, 'g', QLocale::FloatingPointShortest));
    }
    // The rule depends on the changed field and on the column the operator is in, so the same
    // field change can reprice differently from different columns.
    const PriceRule rule = ruleFor(m_goods.pricing, F, currentColumn());
    if (rule != PriceRule::None)
        reprice(rule);
}

void TFormDoubleTable::qryDetailBeforePost()
{
    if (m_goods.pricing == PricingFamily::None)
        return;
    LineFigures f = figures();
    // The final figures of the line are worked out and written, with the same range checks as
    // typed ones.
    beforePost(m_goods.pricing, f);
    writeFigures(f);
}

bool TFormDoubleTable::appendImportedLines(const std::vector<ImportedLine>& lines)
{
    // False without any change when the common line rules fail or the header is not being edited.
    if (!commonLineRules() || !masterEditing())
        return false;
    // The enum and names must list the same columns in the same order. at[c] is the column's
    // position in fields, or -1 when the dataset has no such column.
    enum Column { BillId, ItemNo, Disc, Rate, Goods, Unit, Store, Qty, Price, TaxPrice, TaxAmt, TaxJin, Amt, Columns };
    static const char* const names[Columns] = {"BILLID", "ITEMNO", "DISC", "TAXRATE", "GOODSID", "UNITID", "STOREID",
                                               "UNITQTY", "UNITPRICE", "TAXPRICE", "TAXAMT", "TAXJIN", "AMT"};
    QList<Field*> fields;
    int at[Columns];
    for (int i = 0; i < Columns; ++i) {
        Field* f = qryDetail->findField(QLatin1String(names[i]));
        at[i] = f ? int(fields.size()) : -1;
        if (f)
            fields << f;
    }
    // These columns are required: when one is missing nothing is appended and false is returned.
    for (Column c : {BillId, ItemNo, Goods, Unit, Store, Qty, Price})
        if (at[c] < 0)
            return false;
    // Ends any line edit and reads every line, so recordCount is the full count and the new lines'
    // row numbers in warnings follow the existing ones: with 3 lines, the file's first line is row
    // 3.
    qryDetail->checkBrowseMode();
    qryDetail->fetchAll();
    // What the new-line defaults, the quantity check and the figures at posting give each line typed in
    // field by field: the file's price stands, the amounts follow from it.
    const bool taxed = isTaxed(m_goods.pricing);
    const bool defaults = taxed || m_goods.discAndRate;
    const QVariant billId = qryMaster->value(QStringLiteral("BILLID"));
    const int first = qryDetail->recordCount();
    std::vector<QVariantList> rows;
    rows.reserve(lines.size());
    // All rows are built and checked first and appended together at the end, so a refused line
    // appends none of the file's lines.
    for (size_t i = 0; i < lines.size(); ++i) {
        const ImportedLine& l = lines[i];
        const int row = first + int(i);
        QVariantList v(fields.size());
        const auto put = [&](Column c, const QVariant& value) {
            if (at[c] >= 0)
                v[at[c]] = value;
        };
        put(BillId, billId);
        // Each line takes its own item number from the detail table's key.
        put(ItemNo, NextKeyValue(connection(), m_goods.detailTable));
        if (defaults) {
            put(Disc, 100);
            put(Rate, m_taxRate);
        }
        put(Goods, l.goods);
        put(Unit, l.unit);
        // A line without a warehouse leaves the column unset.
        if (!l.store.isEmpty())
            put(Store, l.store);
        put(Qty, l.qty);
        put(Price, l.price);
        if (!m_goods.negativeQty && l.qty.toDouble() < 0)
            refuse(QStringLiteral("数量不能为负数！"));
        if (m_goods.pricing != PricingFamily::None) {
            LineFigures f;
            f.price = l.price.toDouble();
            f.qty = l.qty.toDouble();
            // The discount and tax rate used are the defaults only where the columns exist, as a
            // line typed field by field would get them.
            f.disc = defaults && at[Disc] >= 0 ? 100 : 0;
            f.rate = defaults && at[Rate] >= 0 ? m_taxRate : 0;
            beforePost(m_goods.pricing, f);
            const std::pair<Column, double> derived[] = {
                {Price, f.price}, {TaxPrice, f.taxPrice}, {TaxAmt, f.taxAmt}, {TaxJin, f.taxJin}, {Amt, f.amt}};
            for (const auto& [c, value] : derived)
                if (const FigureProblem p = figureProblem(value); p != FigureProblem::None)
                    refuse(figureRefusal(cellPlace(row, QLatin1String(names[c])), figureText(value), p));
            // A line without a price takes the one worked out by beforePost; a given price stays
            // as read.
            if (l.price.isNull())
                put(Price, f.price);
            if (taxed) {
                put(TaxPrice, f.taxPrice);
                put(TaxAmt, f.taxAmt);
                put(TaxJin, f.taxJin);
            }
            put(Amt, f.amt);
        }
        rows.push_back(std::move(v));
    }
    // The fields list and each row's values share the same order, built from at[].
    qryDetail->appendRows(fields, rows);
    return true;
}

void TFormDoubleTable::expiryRule()
{
    // Only for batch goods (costing type 2) on a line being edited in an edited bill, with a
    // production date, a positive VALIDDAY and a VALIDDATE column.
    if (!masterEditing() || !lineEditing() || fieldNumber(qryDetail, QStringLiteral("INF_COSTINGTYPEID")) != 2)
        return;
    Field* made = qryDetail->findField(QStringLiteral("PRODUCTDATE"));
    const int days = int(fieldNumber(qryDetail, QStringLiteral("VALIDDAY")));
    if (!made || made->isNull() || days <= 0 || !qryDetail->findField(QStringLiteral("VALIDDATE")))
        return;
    // The flag keeps the VALIDDATE write from going back through qryDetailFieldChange; a failing
    // write is swallowed by guarded and the flag restored after it.
    const bool was = m_pricing;
    m_pricing = true;
    // The expiry date is the production date plus VALIDDAY days, e.g. 180 days after the day made.
    guarded([&] { qryDetail->setValue(QStringLiteral("VALIDDATE"), made->asDate().addDays(days)); });
    m_pricing = was;
}

// ---- typed cells --------------------------------------------------------------------------------------

bool TFormDoubleTable::enterCell(int row, const QString& field, const QVariant& value)
{
    // No typing unless the header is being edited and the lines are open; false tells the view the
    // edit was not taken.
    if (!masterEditing() || !qryDetail->isActive())
        return false;
    const QString F = field.toUpper();
    // The line first: whether its batch and vendor cells take input depends on its goods.
    if (row != qryDetail->currentRow() && !guarded([&] { qryDetail->moveTo(row + 1); }))
        return false;
    // The line's control states are set for the line just reached before its lock is tested.
    DBOperation1->SetLineControlsState();
    if (cellLocked(row, F))
        return false;
    // The result is whether guarded ran the body through; any refusal or silent abort inside it
    // makes the edit false.
    return guarded([&] {
        setCurrentColumn(field);
        const QString typed = value.typeId() == QMetaType::QString ? value.toString().trimmed() : QString();
        // A goods code and a warehouse are looked up and stored as ids, not written as text.
        if (F == QLatin1String("GOODSCODE")) {
            if (!enterGoodsCode(value.toString().trimmed()))
                abortSilently();
            return;
        }
        if (F == QLatin1String("STORENAME")) {
            if (!enterStore(value.toString().trimmed()))
                abortSilently();
            return;
        }
        Field* f = qryDetail->findField(field);
        // A field the dataset lacks, or one that is not a data field, is refused without a
        // warning.
        if (!f || f->kind() != FieldKind::Data)
            abortSilently();
        QVariant v = value;
        if (isNumber(*f)) {
            // Empty text clears a figure to null; other text must parse, as in typedFigure.
            if (value.typeId() == QMetaType::QString) {
                v = typed.isEmpty() ? QVariant() : QVariant(typedFigure(typed, cellPlace(row, field)));
            }
        } else if (isDate(*f) && value.typeId() == QMetaType::QString) {
            // Dates are typed as "YYYY-MM-DD"; empty text clears the date, any other text that
            // does not parse is refused.
            const QDate d = QDate::fromString(typed, Qt::ISODate);
            if (!d.isValid() && !typed.isEmpty())
                refuse(QStringLiteral("“%1”不是有效的日期").arg(value.toString()));
            v = d.isValid() ? QVariant(d) : QVariant();
        }
        if (!qryDetail->isEditing())
            qryDetail->edit();
        f->setValue(v);
    });
}

bool TFormDoubleTable::cellLocked(int row, const QString& field) const
{
    // The layout's read-only flag for the field's column; a field not in the layout counts as not
    // read-only.
    const int col = lineGrid()->columns().indexOfField(field);
    return cellReadOnly(row, field.toUpper(), col >= 0 && lineGrid()->columns().at(col).readOnly);
}

// The hook gets the row and the upper-case field; here the layout's flag decides alone.
bool TFormDoubleTable::cellReadOnly(int, const QString&, bool layoutReadOnly) const { return layoutReadOnly; }

bool TFormDoubleTable::enterGoodsCode(const QString& code)
{
    LookupTable& goods = dmData().lookup(QStringLiteral("LookGoodsADQry"));
    // An empty code is never looked up, so it warns like an unknown one.
    const int r = code.isEmpty() ? -1 : goods.locate(QStringLiteral("CODE"), code);
    if (r < 0) {
        warn(QStringLiteral("货品编号“%1”不存在！").arg(code));
        return false;
    }
    if (!qryDetail->isEditing())
        qryDetail->edit();
    qryDetail->setValue(QStringLiteral("GOODSID"), goods.value(r, QStringLiteral("GOODSID")));
    // The new goods bring the line's default warehouse, base unit and price.
    wwDBLookupCombo1Exit();
    return true;
}

bool TFormDoubleTable::enterStore(const QString& t)
{
    LookupTable& stores = dmData().lookup(QStringLiteral("Look_stock"));
    // Tried as a warehouse code first, then as a name, so a text that is both matches the code.
    int r = t.isEmpty() ? -1 : stores.locate(QStringLiteral("CODE"), t);
    if (r < 0 && !t.isEmpty())
        r = stores.locate(QStringLiteral("STORENAME"), t);
    if (r < 0) {
        warn(QStringLiteral("仓库“%1”不存在！").arg(t));
        return false;
    }
    if (!qryDetail->isEditing())
        qryDetail->edit();
    qryDetail->setValue(QStringLiteral("STOREID"), stores.value(r, QStringLiteral("STOREID")));
    return true;
}

void TFormDoubleTable::wwDBLookupCombo1Exit()
{
    // The grid takes the focus back even when no line is being edited.
    lineGrid()->setFocus();
    if (!lineEditing())
        return;
    TDmData& dm = dmData();
    // The default warehouse and base unit come before the price, as the price is looked up for the
    // line's unit.
    dm.FillDefaultStore(*qryDetail);
    dm.FillBaseUnitID(*qryDetail);
    if (m_goods.pricing == PricingFamily::None || !qryDetail->findField(QStringLiteral("UNITPRICE")))
        return;
    takeDefaultPrice();
}

void TFormDoubleTable::takeDefaultPrice()
{
    // The kind's price for the goods and unit. A line without amounts gets them when it is posted; a line
    // that has amounts already would otherwise keep figures of the old goods or unit beside the new price,
    // so its amounts follow the price at once.
    LineFigures f = figures();
    // A line from a text file takes the file's price right after its unit: no look-up for it.
    if (!DBOperation1->ImportingLines())
        f.price = defaultPrice();
    // Taxed families reprice from the new price, others recompute from the quantity; apply's
    // result is not checked here.
    if (f.amt != 0 || f.taxAmt != 0)
        apply(m_goods.pricing, isTaxed(m_goods.pricing) ? PriceRule::Reprice : PriceRule::Quantity, f);
    writeFigures(f);
}

// ---- totals -------------------------------------------------------------------------------------------

void TFormDoubleTable::computeTotals()
{
    // Marked read first, so dsMasterDataChange does not sum again until the lines or the bill
    // change.
    m_totalsRead = true;
    m_total = {};
    // With lines still unread, no edit under way and nothing unsaved, the engine sums the whole
    // result, so the footer is right without reading every line.
    if (qryDetail->isActive() && qryDetail->canFetchMore() && qryDetail->state() == DataSet::State::Browse
        && !qryDetail->hasPendingChanges()) {
        const QList<double> sums = qryDetail->sumsOfResult(
            {QLatin1String(kSumFields[0]), QLatin1String(kSumFields[1]), QLatin1String(kSumFields[2]), QLatin1String(kSumFields[3])});
        for (int i = 0; i < 4; ++i)
            m_total.v[i] = sums[i];
    } else if (qryDetail->isActive()) {
        // Otherwise every line is read and summed in memory. A line being inserted is left out:
        // m_before is zero for it, and showTotals adds its figures while it is typed.
        qryDetail->fetchAll();
        const bool inserting = qryDetail->state() == DataSet::State::Insert;
        for (int i = 0; i < 4; ++i) {
            Field* f = qryDetail->findField(QLatin1String(kSumFields[i]));
            if (!f)
                continue;
            for (int r = 0; r < qryDetail->recordCount(); ++r)
                if (!(inserting && r == qryDetail->currentRow()))
                    m_total.v[i] += qryDetail->valueAt(r, f).toDouble();
        }
    }
    // For a line in Edit its figures are already in the sums, so m_before takes them and typing
    // adds only what changes.
    m_before = lineSums(qryDetail->state() == DataSet::State::Edit);
    showTotals();
}

TFormDoubleTable::LineSums TFormDoubleTable::lineSums(bool current) const
{
    LineSums s;
    // Zero sums unless the current line is asked for and the lines hold a row.
    if (!current || !qryDetail->isActive() || qryDetail->isEmpty())
        return s;
    for (int i = 0; i < 4; ++i)
        s.v[i] = fieldNumber(qryDetail, QLatin1String(kSumFields[i]));
    return s;
}

void TFormDoubleTable::noteLineTotals(const LineSums& before, const LineSums& after)
{
    // A posted or deleted line changes the totals by its own difference only.
    for (int i = 0; i < 4; ++i)
        m_total.v[i] += after.v[i] - before.v[i];
    showTotals();
}

void TFormDoubleTable::showTotals()
{
    // The posted lines' totals and what the line being typed adds to them since it was last posted, once it
    // has its goods (a new bill's first line, still blank, is no quantity yet).
    const bool typing = qryDetail->isEditing() && !fieldText(qryDetail, QStringLiteral("GOODSID")).trimmed().isEmpty();
    const LineSums now = typing ? lineSums(true) : LineSums{};
    m_footer->texts.clear();
    m_footer->texts.insert(QStringLiteral("GOODSNAME"), kFooterTotalCaption);
    for (int i = 0; i < 4; ++i)
        m_footer->texts.insert(QLatin1String(kSumFields[i]), money(m_total.v[i] + (typing ? now.v[i] - m_before.v[i] : 0)));
    m_footer->update();
}

// Keys are upper case, so any spelling of the field name finds the text.
QString TFormDoubleTable::footerText(const QString& field) const { return m_footer->texts.value(field.toUpper()); }

void TFormDoubleTable::dsMasterDataChange()
{
    // The lines were summed when they were read; they are summed again only when that is out of date.
    if (!m_totalsRead)
        computeTotals();
    updatePaymentVisibility();
}

void TFormDoubleTable::updatePaymentVisibility()
{
    const bool show = !m_goods.cashCaption.isEmpty() && ui->wwCheckBox1->isChecked();
    ui->fcLabel11->setVisible(show);
    ui->wwDBLookupComboPAYTYPE->setVisible(show);
}

// ---- save check ---------------------------------------------------------------------------------------

QString TFormDoubleTable::partyField() const
{
    // Empty for kinds without a party; CheckSave and the order picker read it only when there is
    // one.
    return m_goods.party == Party::Vendor ? QStringLiteral("VENDORID")
                                          : m_goods.party == Party::Client ? QStringLiteral("CLIENTID") : QString();
}

// Lines taken from an order take no more than the order line has left; lines of this bill drawing on
// the same order line add up (they keep the order line's unit).
void TFormDoubleTable::checkOrderLines()
{
    // Client bills draw on the sales order tables, the others on the purchase order tables.
    const bool sales = m_goods.party == Party::Client;
    const QString orders = sales ? QStringLiteral("STOREXSDDD") : QStringLiteral("STORECGDDD");
    const QString masters = sales ? QStringLiteral("STOREXSDDM") : QStringLiteral("STORECGDDM");
    QMap<QString, double> wanted;
    QMap<QString, QString> names;
    // Moves through every line, leaving the last one current; lines without an order item are not
    // checked.
    for (int r = 0; r < qryDetail->recordCount(); ++r) {
        qryDetail->moveTo(r + 1);
        const QString item = fieldText(qryDetail, QStringLiteral("REITEMNO")).trimmed();
        if (item.isEmpty())
            continue;
        wanted[item] += fieldNumber(qryDetail, QStringLiteral("UNITQTY"));
        names[item] = fieldText(qryDetail, QStringLiteral("GOODSNAME"));
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // What the order line has left is its quantity less the executed and the stopped quantity,
        // e.g. 10 − 4 − 0 = 6.
        const RowSet o = connection().query(
            QStringLiteral("SELECT M.CODE, COALESCE(D.UNITQTY, 0) - COALESCE(D.WCQTY, 0) - COALESCE(D.ZhongZhiQTY, 0) "
                           "FROM %1 D JOIN %2 M ON M.BILLID = D.BILLID WHERE D.ITEMNO = ?")
                .arg(orders, masters),
            {it.key()});
        if (o.isEmpty())
            continue;
        const double open = o.value(0, 1).toDouble();
        // Two lines of 3 and 4 on that order line ask for 7 > 6 and are refused; the 1e-7 allows
        // for rounding, and the warning never shows a negative open quantity. An order line no
        // longer found is not checked.
        if (it.value() > open + 1e-7) {
            lineGrid()->setFocus();
            refuse(QStringLiteral("货品:%1的数量%2超过订单%3未执行的数量%4，请修改数量")
                       .arg(names.value(it.key()), QString::number(it.value(), 'g', 12), o.value(0, 0).toString().trimmed(),
                            QString::number(std::max(open, 0.0), 'g', 12)));
        }
    }
}

void TFormDoubleTable::CheckSave()
{
    // Nothing to check unless the bill was changed.
    if (!DBOperation1->NeedSaveFlag)
        return;
    if (fieldText(qryMaster, QStringLiteral("CODE")).trimmed().isEmpty())
        refuse(QStringLiteral("单号不能为空！"));
    if (m_goods.party != Party::None && fieldText(qryMaster, partyField()).trimmed().isEmpty())
        refuse(m_goods.party == Party::Vendor ? QStringLiteral("先选择供应商") : QStringLiteral("先选择客户"));
    // The line being typed is posted first, so the checks below see its figures; a failed post
    // stops the save.
    if (!DBOperation1->DataSetPost(qryDetail))
        abortSilently();
    const auto stop = [this](const QString& t) {
        lineGrid()->setFocus();
        refuse(t);
    };
    int i = 0;
    // A line without goods is deleted and i not advanced, since the next line moves into its
    // place; the other checks run on lines with goods only.
    while (i < qryDetail->recordCount()) {
        qryDetail->moveTo(i + 1);
        if (fieldText(qryDetail, QStringLiteral("GOODSID")).trimmed().isEmpty()) {
            qryDetail->deleteRecord();
            continue;
        }
        // The goods' name and costing are looked up only when a check needs them.
        const auto goods = [this] { return fieldText(qryDetail, QStringLiteral("GOODSNAME")); };
        // Each check moves the focus to the grid and refuses with the goods' name.
        if (fieldText(qryDetail, QStringLiteral("STOREID")).trimmed().isEmpty())
            stop(QStringLiteral("货品:") + goods() + QStringLiteral("的仓库不能为空！"));
        if (fieldText(qryDetail, QStringLiteral("BATCHCODE")).trimmed().isEmpty()
            && fieldNumber(qryDetail, QStringLiteral("INF_COSTINGTYPEID")) == 2)
            stop(QStringLiteral("货品:") + goods() + QStringLiteral("的批号不能为空！"));
        if (!m_goods.negativeQty && fieldNumber(qryDetail, QStringLiteral("UNITQTY")) < 0)
            stop(QStringLiteral("货品:") + goods() + QStringLiteral("的数量不能为负数！"));
        ++i;
    }
    if (m_goods.orderPicker)
        checkOrderLines();
    // The bill type comes from the kind, or from the header when the kind has none; only types 2,
    // 215, 7 and 702 are compared with stock.
    const int type = m_goods.billType != 0 ? m_goods.billType : int(fieldNumber(qryMaster, QStringLiteral("BILLTYPE")));
    if (type != 2 && type != 215 && type != 7 && type != 702)
        return;
    // Stock is compared in base units, over all the lines of the same goods and warehouse.
    struct Need {
        QString goods, store, name;
        double qty = 0;
    };
    QList<Need> needs;
    for (int r = 0; r < qryDetail->recordCount(); ++r) {
        qryDetail->moveTo(r + 1);
        const QString g = fieldText(qryDetail, QStringLiteral("GOODSID")), s = fieldText(qryDetail, QStringLiteral("STOREID"));
        const double rate = fieldNumber(qryDetail, QStringLiteral("RATE"));
        // Quantities go to base units by the line's rate (0 counts as 1): 2 at rate 12 and 5 at
        // rate 1 of the same goods and warehouse need 29.
        const double q = fieldNumber(qryDetail, QStringLiteral("UNITQTY")) * (rate == 0 ? 1 : rate);
        auto it = std::find_if(needs.begin(), needs.end(), [&](const Need& n) { return n.goods == g && n.store == s; });
        if (it == needs.end())
            needs.append({g, s, fieldText(qryDetail, QStringLiteral("GOODSNAME")), q});
        else
            it->qty += q;
    }
    for (const Need& n : needs) {
        // Stock is read for the period SystemInfo.YYYYMM; a shortfall asks the operator, and only
        // "no" stops the save.
        if (GetStockQty(connection(), n.goods, n.store, SystemInfo.YYYYMM) >= n.qty - 1e-9)
            continue;
        if (!Global().AccessDialog.AskYesNo(QStringLiteral("货品:") + n.name + QStringLiteral("不够出库的！是否继续保存单据？"),
                                            appTitle())) {
            lineGrid()->setFocus();
            abortSilently();
        }
    }
}

// ---- print --------------------------------------------------------------------------------------------

void TFormDoubleTable::setPrintVariables(printing::Report& report)
{
    // Summed afresh, so the printed totals cover every line, in the footer's format.
    computeTotals();
    report.setVariable(QStringLiteral("数量合计"), footerText(QStringLiteral("UNITQTY")));
    report.setVariable(QStringLiteral("金额合计"), footerText(QStringLiteral("AMT")));
    report.setVariable(QStringLiteral("价税合计"), footerText(QStringLiteral("TAXAMT")));
    report.setVariable(QStringLiteral("税金合计"), footerText(QStringLiteral("TAXJIN")));
    // The sums in words are worked out from the lines themselves, not from the footer's text.
    report.setVariable(QStringLiteral("价税合计大写"), AmountInWords(RoundTo2(SumTaxAmt(*qryDetail))));
    report.setVariable(QStringLiteral("金额大写"), AmountInWords(DBOperation1->SumField2(qryDetail, QStringLiteral("amt"))));
}

// ---- pickers and launchers ----------------------------------------------------------------------------

void TFormDoubleTable::ButtonFINDClick()
{
    // Only while the header is being edited; a chosen goods fills the line's defaults.
    if (!masterEditing())
        return;
    if (SelectGoods(connection(), *qryDetail))
        wwDBLookupCombo1Exit();
    // The bill is marked changed even when the picker was closed without a choice.
    DBOperation1->NeedSaveFlag = true;
    lineGrid()->setFocus();
}

void TFormDoubleTable::EditBarcodeExit()
{
    const QString code = ui->EditBarcode->text().trimmed();
    if (code.isEmpty() || !masterEditing())
        return;
    // Cleared before the look-up, so a refused code does not stay for the next scan.
    ui->EditBarcode->clear();
    TDmData& dm = dmData();
    const QString goods = dm.GetGoodsIDByBarcode(code);
    if (goods.isEmpty())
        refuse(QStringLiteral("条码“%1”没有对应的货品").arg(code));
    // The line being typed is posted first; a failed post stops the scan.
    if (!DBOperation1->DataSetPost(qryDetail))
        abortSilently();
    // Goods already on a line gain 1 and that line is repriced, so three scans of one code give
    // one line of 3.
    if (qryDetail->locate(QStringLiteral("GOODSID"), goods)) {
        qryDetail->edit();
        qryDetail->setValue(QStringLiteral("UNITQTY"), fieldNumber(qryDetail, QStringLiteral("UNITQTY")) + 1);
        reprice(PriceRule::Quantity);
    } else {
        // An empty line the operator has not used yet takes the goods.
        const bool blank = !qryDetail->isEmpty() && fieldText(qryDetail, QStringLiteral("GOODSID")).trimmed().isEmpty();
        // Otherwise a line with no goods yet is reused, or a new one appended, with quantity 1 and
        // the goods' defaults.
        if (blank)
            qryDetail->edit();
        else
            qryDetail->append();
        qryDetail->setValue(QStringLiteral("GOODSID"), goods);
        qryDetail->setValue(QStringLiteral("UNITQTY"), 1);
        wwDBLookupCombo1Exit();
    }
    DBOperation1->DataSetPost(qryDetail);
    DBOperation1->NeedSaveFlag = true;
}

void TFormDoubleTable::wwDBComboDlgGOODSUNITCustomDlg()
{
    if (!masterEditing() || qryDetail->isEmpty())
        return;
    // Kinds with the unit guard refuse a unit change on a line with an RECODE of more than one
    // character or an REGJRKCODE of two or more.
    if (m_goods.unitGuard
        && (fieldText(qryDetail, QStringLiteral("RECODE")).trimmed().size() > 1
            || fieldText(qryDetail, QStringLiteral("REGJRKCODE")).trimmed().size() >= 2))
        refuse(QStringLiteral("由采购订单或估价入库形成的明细，不能修改单位"));
    PickGoodsUnit(connection(), *qryDetail, QStringLiteral("unitid"));
}

void TFormDoubleTable::wwDBComboDlg4CustomDlg()
{
    // Only in kinds with INOUTFLAG -1, for batch goods on a line being edited; the batches offered
    // are the line's warehouse's.
    if (DBOperation1->INOUTFLAG != -1 || fieldNumber(qryDetail, QStringLiteral("INF_COSTINGTYPEID")) != 2 || !lineEditing())
        return;
    SelectBatch(connection(), *qryDetail, fieldText(qryDetail, QStringLiteral("STOREID")));
    lineGrid()->setFocus();
}

void TFormDoubleTable::wwDBComboDlg3CustomDlg()
{
    // The Department footer opens the bumen picker; the others the base class's.
    if (m_goods.footer == GoodsBillSpec::Footer::Department)
        wwDBComboDlgbumenCustomDlg();
    else
        TFormDoubleTableROOT::wwDBComboDlg3CustomDlg();
}

void TFormDoubleTable::wwDBComboDlg1CustomDlg()
{
    // With a footer other than Employee the header combo holds EMPNAME (see setUpHeader), so the
    // base employee picker opens; otherwise the party picker, and nothing for kinds without a
    // party.
    if (m_goods.footer != GoodsBillSpec::Footer::Employee)
        return TFormDoubleTableROOT::wwDBComboDlg3CustomDlg();
    if (m_goods.party == Party::Vendor)
        pickIntoMaster([](Connection& c, DataSet& m) { return PickVendor(c, m, QStringLiteral("VENDORID")); });
    else if (m_goods.party == Party::Client)
        pickIntoMaster([](Connection& c, DataSet& m) { return PickClient(c, m, QStringLiteral("CLIENTID")); });
}

void TFormDoubleTable::wwDBGrid1DblClick()
{
    // The control states are set for the clicked line before the column decides what opens.
    DBOperation1->SetLineControlsState();
    const QString c = currentColumn();
    if (c == QLatin1String("GOODSCODE") || c == QLatin1String("GOODSNAME"))
        return ButtonFINDClick();
    if (c == QLatin1String("UNIT"))
        return wwDBComboDlgGOODSUNITCustomDlg();
    if (c == QLatin1String("BATCHCODE"))
        return wwDBComboDlg4CustomDlg();
    // On the unit price, kinds with a party open the price entry for the header's party and the
    // line's goods and unit.
    if (c != QLatin1String("UNITPRICE") || !masterEditing() || m_goods.party == Party::None || qryDetail->isEmpty())
        return;
    if (!qryDetail->isEditing())
        qryDetail->edit();
    const QString goods = fieldText(qryDetail, QStringLiteral("GOODSID")), unit = fieldText(qryDetail, QStringLiteral("UNITID"));
    if (m_goods.party == Party::Vendor)
        DBOperation1->EnterPurchasePrice(qryDetail, fieldText(qryMaster, QStringLiteral("VENDORID")), goods, unit);
    else
        DBOperation1->EnterSalesPrice(qryDetail, fieldText(qryMaster, QStringLiteral("CLIENTID")), goods, unit);
}

void TFormDoubleTable::ButtonSELECTClick()
{
    if (!m_goods.orderPicker || !masterEditing())
        return;
    // An order line can be picked only after the party is chosen, as the orders offered are that
    // party's.
    const QString party = fieldText(qryMaster, partyField()).trimmed();
    if (party.isEmpty())
        refuse(m_goods.party == Party::Vendor ? QStringLiteral("先选择供应商") : QStringLiteral("先选择客户"));
    if (m_goods.party == Party::Vendor)
        SelectPurchaseOrderLine(connection(), *qryDetail, party);
    else
        SelectSalesOrderLine(connection(), *qryDetail, party);
    DBOperation1->NeedSaveFlag = true;
}

void TFormDoubleTable::ButtonKJFPClick()
{
    if (!m_goods.invoiceIssue)
        return;
    // Invoicing needs a bill that is posted (FLAGPOST 1), not invoiced yet (STATUS 1) and marked
    // as wanting an invoice (YaoPiaoFlag 1); the checks run in that order.
    if (!qryMaster->isActive() || qryMaster->isEmpty())
        refuse(QStringLiteral("没有单据可以开发票"));
    if (fieldNumber(qryMaster, QStringLiteral("FLAGPOST")) != 1)
        refuse(QStringLiteral("单据未记帐,不能开具发票！"));
    if (fieldNumber(qryMaster, QStringLiteral("STATUS")) == 1)
        refuse(QStringLiteral("单据已经开具发票！不能重复开具！"));
    if (fieldNumber(qryMaster, QStringLiteral("YaoPiaoFlag")) != 1)
        refuse(QStringLiteral("单据不要发票！不能开具发票！"));
    // Vendor bills pass 1, all others 0; the header is read again so the invoice fields just
    // written show.
    IssueInvoice(connection(), *qryMaster, m_goods.party == Party::Vendor ? 1 : 0);
    readHeader();
}

} // namespace kx::documents
