/*
 * Dialogs that a bill window opens to fill in its lines. The two price dialogs keep a base price,
 * a discount in percent, a net price, a tax-inclusive price and an amount in step: each handler
 * runs when the operator leaves one field and derives the others from it. The goods picker filters
 * GOODS through bound LIKE values and shows each goods's stores, stock and pictures; the
 * order-line picker lists a party's open orders and their lines. Both copy the current row into
 * the destination data set. The batch picker lists a goods's batches that still have quantity, and
 * the invoice dialog offers today's date and the invoice kinds.
 */
#include "documents/billdialogs.h"

#include "ui_dlgformcgddmx.h"
#include "ui_dlgformkjfp.h"
#include "ui_dlgformstoregoods.h"
#include "ui_dlgfrmcgprice.h"
#include "ui_dlgfrmgoodsbatchcode.h"
#include "ui_dlgfrmoutprice.h"

#include "app/billtypes.h"
#include "app/dmdata.h"
#include "app/global.h"
#include "app/picklists.h"
#include "app/routines.h"
#include "app/systeminfo.h"
#include "basicdata/picturepane.h"
#include "data/dataset.h"
#include "data/ordertakeover.h"
#include "support/errors.h"
#include "support/figures.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/fitwindow.h"
#include "widgets/listviews.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>

namespace kx::documents {

namespace {

QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

double num(const QString& text)
{
    return readFigure(text);
}

double num(const QLineEdit* e) { return num(e->text()); }

// "无效数据" for an emptied field; true when the field is empty.
bool emptied(const QString& text)
{
    // Text of spaces only counts as empty as well. Callers return on true, so the other figures
    // keep what they showed.
    if (!text.trimmed().isEmpty())
        return false;
    Global().AccessDialog.ShowBox(QStringLiteral("无效数据"), 3);
    return true;
}

void tooHigh() { Global().AccessDialog.ShowBox(QStringLiteral("成交价不能大于原始价"), 3); }

// Throws rather than let an infinity or NaN reach a field. Fields a handler wrote before the throw
// keep what it wrote.
double divide(double a, double b)
{
    if (b == 0)
        throw KxError(QStringLiteral("除数为0，不能计算"), "EZeroDivide");
    return a / b;
}

// The price box drops down the price history as a table: price and the price's name.
void historyDropDown(QComboBox* box)
{
    // Rows are selected whole, so a pick takes the entire history row (a price and its name)
    // rather than a single cell.
    auto* view = new QTableView(box);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setMinimumWidth(220);
    box->setView(view);
}

void connectLeft(QLineEdit* e, std::function<void()> fn)
{
    // editingFinished comes on Return or when the edit loses focus, not on each key. So these
    // handlers derive figures only once the operator leaves the field.
    QObject::connect(e, &QLineEdit::editingFinished, e, [fn] { guarded(fn); });
}

Grid* showOn(Grid* grid, DataSet* ds, const QStringList& columns)
{
    // Each column entry is tab-separated: field name, width, caption and a flag.
    grid->setSelected(columns);
    grid->setSourceModel(new DataSetModel(ds, grid));
    // Moving the grid's current row moves the data set's current row. isActive is checked because
    // the grid may still report a row while the data set is closed for a refilter.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [ds](const QModelIndex& i) { guarded([&] { if (i.isValid() && ds->isActive()) ds->setCurrentRow(i.row()); }); });
    return grid;
}

// "  AND  CODE LIKE ..." conditions of the goods filter boxes, with the typed text as bound values.
QString likeConditions(const QList<std::tuple<QCheckBox*, QLineEdit*, const char*>>& boxes, const QString& prefix,
                       DataSet& ds)
{
    // Parameter names are numbered only over the boxes in use, so each condition binds its own
    // value. Code "A1" and size "10" checked, name unchecked, give "  AND  CODE LIKE :F1  AND
    // SPECNAME LIKE :F2" with F1 = "%A1%" and F2 = "%10%". A "%" or "_" typed by the operator
    // still acts as a wildcard.
    QString where;
    int n = 0;
    for (const auto& [box, edit, column] : boxes) {
        const QString t = edit->text().trimmed();
        if (!box->isChecked() || t.isEmpty())
            continue;
        const QString p = QStringLiteral("F%1").arg(++n);
        where += QStringLiteral("  AND  ") + prefix + QLatin1String(column) + QStringLiteral(" LIKE :") + p;
        ds.setParam(p, QLatin1Char('%') + t + QLatin1Char('%'));
    }
    return where;
}

} // namespace

// ---- price dialogs -------------------------------------------------------------------------------------

TDlgFrmCGPRICE::TDlgFrmCGPRICE(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DlgFrmCGPRICE>())
{
    ui->setupUi(this);
    // The dialog stays above other windows while the operator works in it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    historyDropDown(ui->wwDBLookupCombo1);
    // editTextChanged fires on each key and also on setEditText. When a handler below writes a
    // base price, priceChanged runs at once and rewrites the net price, the tax price and the
    // amount from that base.
    connect(ui->wwDBLookupCombo1, &QComboBox::editTextChanged, this, [this] { guarded([this] { priceChanged(); }); });
    connectLeft(ui->Editdisc, [this] { discLeft(); });
    connectLeft(ui->Edit6, [this] { netPriceLeft(); });
    connectLeft(ui->Edittaxprice, [this] { taxPriceLeft(); });
    connectLeft(ui->EditTAXAMT, [this] { amountLeft(); });
}

TDlgFrmCGPRICE::~TDlgFrmCGPRICE() = default;

void TDlgFrmCGPRICE::priceChanged()
{
    const QString p0 = ui->wwDBLookupCombo1->currentText();
    if (emptied(p0))
        return;
    // The tax factor from a percent: a rate of 13 gives 1.13.
    const double f = 1 + num(ui->Edittaxrate) * 0.01;
    // Base 100, discount 90, rate 13 and quantity 3 give net 90, a tax price of about 101.7 and an
    // amount of about 305.1.
    const double p = num(p0) * num(ui->Editdisc) * 0.01;
    ui->Edit6->setText(shortest(p));
    ui->Edittaxprice->setText(shortest(p * f));
    ui->EditTAXAMT->setText(shortest(p * f * num(ui->fcLabelquantity->text())));
}

void TDlgFrmCGPRICE::discLeft()
{
    if (emptied(ui->Editdisc->text()))
        return;
    // Above 100, the discount is set to 100 and the handler returns without recomputing. setText
    // does not emit editingFinished, so the prices follow only on a later leave or base change.
    if (num(ui->Editdisc) > 100) {
        ui->Editdisc->setText(QStringLiteral("100"));
        return;
    }
    priceChanged();
}

void TDlgFrmCGPRICE::netPriceLeft()
{
    const QString p0Text = ui->wwDBLookupCombo1->currentText().trimmed();
    const double f = 1 + num(ui->Edittaxrate) * 0.01;
    const double q = num(ui->fcLabelquantity->text());
    // Only the exact text "0" takes this branch: the base is derived back from the other figures
    // instead of bounding them. A discount of 0 makes divide throw.
    if (p0Text == QLatin1String("0")) {
        const double p = num(ui->Edit6);
        // This setEditText runs priceChanged, which overwrites the net price from the derived
        // base. The next line puts back the net price the operator typed.
        ui->wwDBLookupCombo1->setEditText(shortest(divide(p * 100, num(ui->Editdisc))));
        ui->Edit6->setText(shortest(p));
        ui->Edittaxprice->setText(shortest(p * f));
        // Amounts written here are rounded to two decimals; priceChanged writes them unrounded.
        ui->EditTAXAMT->setText(QString::number(RoundTo2(p * f * q), 'f', 2));
        return;
    }
    if (emptied(ui->Edit6->text()))
        return;
    const double p0 = num(p0Text);
    double p = num(ui->Edit6);
    // A net price above the base is brought down to the base with a warning: base 50 and net 60
    // become net 50 and discount 100.
    if (p > p0) {
        tooHigh();
        p = p0;
        ui->Edit6->setText(shortest(p));
    }
    // The discount is recovered as net × 100 / base: 45 of 50 gives 90. A base that reads as zero
    // without being the text "0" makes divide throw here.
    ui->Editdisc->setText(shortest(divide(p * 100, p0)));
    ui->Edittaxprice->setText(shortest(p * f));
    ui->EditTAXAMT->setText(QString::number(RoundTo2(p * f * q), 'f', 2));
}

void TDlgFrmCGPRICE::taxPriceLeft()
{
    const QString p0Text = ui->wwDBLookupCombo1->currentText().trimmed();
    const double f = 1 + num(ui->Edittaxrate) * 0.01;
    const double q = num(ui->fcLabelquantity->text());
    if (p0Text == QLatin1String("0")) {
        const double t = num(ui->Edittaxprice);
        // Net price = tax price / factor: 113 at rate 13 gives 100.
        const double p = divide(t, f);
        ui->Edit6->setText(shortest(p));
        // This runs priceChanged, which rewrites the net price, the tax price and the amount from
        // the new base. The next line writes the amount again from the typed tax price.
        ui->wwDBLookupCombo1->setEditText(shortest(divide(p * 100, num(ui->Editdisc))));
        ui->EditTAXAMT->setText(shortest(t * q));
        return;
    }
    if (emptied(ui->Edittaxprice->text()))
        return;
    const double p0 = num(p0Text);
    double t = num(ui->Edittaxprice);
    // The ceiling is the base with tax: base 100 at rate 13 allows a tax price up to about 113.
    if (t > p0 * f) {
        tooHigh();
        t = p0 * f;
        ui->Edittaxprice->setText(shortest(t));
    }
    const double p = divide(t, f);
    ui->EditTAXAMT->setText(shortest(t * q));
    ui->Edit6->setText(shortest(p));
    ui->Editdisc->setText(shortest(divide(p * 100, p0)));
}

void TDlgFrmCGPRICE::amountLeft()
{
    const QString p0Text = ui->wwDBLookupCombo1->currentText().trimmed();
    const double f = 1 + num(ui->Edittaxrate) * 0.01;
    const double q = num(ui->fcLabelquantity->text());
    if (p0Text == QLatin1String("0")) {
        // A quantity of zero throws here, before any field is written.
        const double t = divide(num(ui->EditTAXAMT), q);
        const double p = divide(t, f);
        ui->Edittaxprice->setText(shortest(t));
        ui->Edit6->setText(shortest(p));
        ui->wwDBLookupCombo1->setEditText(shortest(divide(p * 100, num(ui->Editdisc))));
        return;
    }
    if (emptied(ui->EditTAXAMT->text()))
        return;
    const double p0 = num(p0Text);
    double a = num(ui->EditTAXAMT);
    // The ceiling is quantity × base × factor: 3 of base 100 at 13% allows about 339.
    if (a > q * p0 * f) {
        tooHigh();
        a = q * p0 * f;
        ui->EditTAXAMT->setText(shortest(a));
    }
    // Tax price = amount / quantity, then net = tax price / factor, then discount = net × 100 /
    // base.
    const double t = divide(a, q);
    const double p = divide(t, f);
    ui->Edittaxprice->setText(shortest(t));
    ui->Edit6->setText(shortest(p));
    ui->Editdisc->setText(shortest(divide(p * 100, p0)));
}

TDlgFrmOUTPRICE::TDlgFrmOUTPRICE(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DlgFrmOUTPRICE>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    historyDropDown(ui->wwDBLookupCombo1);
    connect(ui->wwDBLookupCombo1, &QComboBox::editTextChanged, this, [this] { guarded([this] { priceChanged(); }); });
    connectLeft(ui->EditTAXAMT, [this] { amountLeft(); });
}

TDlgFrmOUTPRICE::~TDlgFrmOUTPRICE() = default;

void TDlgFrmOUTPRICE::priceChanged()
{
    const QString p = ui->wwDBLookupCombo1->currentText();
    if (emptied(p))
        return;
    // The sale price dialog has no discount or tax: amount = base × quantity.
    ui->EditTAXAMT->setText(shortest(num(p) * num(ui->fcLabelquantity->text())));
}

void TDlgFrmOUTPRICE::amountLeft()
{
    // A base of exactly "0" or an emptied amount leaves everything as it is.
    if (ui->wwDBLookupCombo1->currentText().trimmed() == QLatin1String("0") || emptied(ui->EditTAXAMT->text()))
        return;
    // Base = amount / quantity. Writing it runs priceChanged, which rewrites the amount as base ×
    // quantity: amount 100 with quantity 3 gives a base of about 33.33 and an amount of about 100
    // again.
    ui->wwDBLookupCombo1->setEditText(shortest(divide(num(ui->EditTAXAMT), num(ui->fcLabelquantity->text()))));
}

// ---- goods picker ------------------------------------------------------------------------------------

TDLGFormSTOREGOODS::TDLGFormSTOREGOODS(Connection& c, DataSet* destination, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DLGFormSTOREGOODS>()), m_c(c), m_dest(destination)
{
    ui->setupUi(this);
    m_goods = new DataSet(&c, this);
    m_goods->setObjectName(QStringLiteral("ADOQueryGOODSM"));
    m_stores = new DataSet(&c, this);
    m_stores->setObjectName(QStringLiteral("ADOQuerySTORED"));
    m_stores->setSql(QStringLiteral(" SELECT DISTINCT STOREID,GOODSID FROM STOCKBALANCE WHERE GOODSID=:GOODSID ORDER BY STOREID"));
    m_stores->addCalcField(QStringLiteral("STORENAME"), FieldType::String);
    m_stores->addCalcField(QStringLiteral("QTY"), FieldType::Float);
    // Each store row gets its name and its stock of that goods for the period in
    // SystemInfo.YYYYMM; GetStockQty runs once per row.
    m_stores->setOnCalcFields([this](DataSet& s) {
        const QString store = s.value(QStringLiteral("STOREID")).toString();
        s.setValue(QStringLiteral("STORENAME"), dmData().GetStoreName(store));
        s.setValue(QStringLiteral("QTY"), GetStockQty(m_c, s.value(QStringLiteral("GOODSID")).toString(), store, SystemInfo.YYYYMM));
    });
    // Ties the stores query's GOODSID to the GOODSID of the current goods row.
    m_stores->setMasterLink(m_goods, QStringLiteral("GOODSID"), QStringLiteral("GOODSID"));
    showOn(ui->GridGoods, m_goods,
           {QStringLiteral("GOODSCODE\t12\t货品编号\tT"), QStringLiteral("GOODSNAME\t18\t货品名称\tT"),
            QStringLiteral("SPECNAME\t10\t规格\tT"), QStringLiteral("MODELNAME\t10\t型号\tT"), QStringLiteral("UNIT\t6\t单位\tT"),
            QStringLiteral("OLDCODE\t10\t货品自定义一\tT"), QStringLiteral("FACTORY\t10\t货品自定义二\tT"),
            QStringLiteral("MAKEAREA\t10\t货品自定义三\tT")});
    showOn(ui->GridStores, m_stores, {QStringLiteral("STORENAME\t12\t仓库名称\tT"), QStringLiteral("QTY\t8\t数量\tT")});
    PicturePane::Spec pictures;
    pictures.table = QStringLiteral("GOODS");
    pictures.keyColumn = QStringLiteral("GOODSID");
    pictures.columns = {QStringLiteral("GOODSIMAGE1"), QStringLiteral("GOODSIMAGE2"), QStringLiteral("GOODSIMAGE3"),
                        QStringLiteral("GOODSIMAGE4"), QStringLiteral("GOODSIMAGE5")};
    pictures.captions = {QStringLiteral("第一副图"), QStringLiteral("第二副图"), QStringLiteral("第三副图"),
                         QStringLiteral("第四副图"), QStringLiteral("第五副图")};
    pictures.viewOnly = true;
    // Five image columns of GOODS, keyed by GOODSID, shown without editing.
    m_pictures = new PicturePane(pictures, ui->PanelPictures);
    auto* pictureBox = new QVBoxLayout(ui->PanelPictures);
    pictureBox->setContentsMargins(0, 0, 0, 0);
    pictureBox->addWidget(m_pictures);
    // The pictures follow the current goods; only the page shown is read.
    connect(m_goods, &DataSet::afterScroll, this, [this] { guarded([this] { showPictures(); }); });
    connect(m_goods, &DataSet::rowsReset, this, [this] { guarded([this] { showPictures(); }); });
    connect(ui->ButtonFilter, &QPushButton::clicked, this, [this] { guarded([this] { filter(); }); });
    // The stock box refilters at once; the other filter boxes wait for the filter button.
    connect(ui->CheckBoxStock, &QCheckBox::toggled, this, [this] { guarded([this] { filter(); }); });
    connect(ui->ButtonType, &QPushButton::clicked, this, [this] { guarded([this] { chooseCategory(); }); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { guarded([this] { addToBill(true); }); });
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->GridGoods, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
}

TDLGFormSTOREGOODS::~TDLGFormSTOREGOODS() = default;

void TDLGFormSTOREGOODS::filter()
{
    // The goods query is closed before its text and parameters change.
    m_goods->close();
    QString where;
    // The category condition counts only while its box is ticked and a code is present; it takes
    // every goods whose LCODE lies under :LCODE in GoodsTypetree.
    if (ui->CheckBoxType->isChecked() && !ui->EditLCODE->text().trimmed().isEmpty()) {
        where += QStringLiteral("  AND   GOODSID IN ( select G.GOODSID from GoodsTypetree T, GOODS G where T.indirect_no = :LCODE"
                                "  AND T.self_no=G.LCODE )");
        m_goods->setParam(QStringLiteral("LCODE"), ui->EditLCODE->text().trimmed());
    }
    where += likeConditions({{ui->CheckBoxCode, ui->EditCode, "CODE"}, {ui->CheckBoxName, ui->EditName, "NAME"},
                             {ui->CheckBoxSpec, ui->EditSpec, "SPECNAME"}, {ui->CheckBoxModel, ui->EditModel, "MODELNAME"}},
                            QString(), *m_goods);
    if (ui->CheckBoxStock->isChecked())
        where += QStringLiteral("  AND  GOODSID IN (SELECT GOODSID FROM STOCKBALANCE WHERE QTY <> 0) ");
    // "1=1" lets every condition start with "AND".
    m_goods->setSql(QStringLiteral(" SELECT  GOODSID,code as goodscode,Name as GoodsName,Specname,Modelname,Unit,Oldcode,"
                                   "factory,makearea FROM GOODS  where  1=1 ")
                    + where + QStringLiteral(" ORDER BY  CODE"));
    m_goods->open();
    if (!m_widened) {
        // The goods with every column in sight beside their stores and pictures, once the columns are
        // there: the dialog's own size showed the code, the name and a sliver of the goods' size column (规格).
        widenToColumns(ui->GridGoods);
        m_widened = true;
    }
    // The stores query is opened only the first time. Its GOODSID comes from the current goods
    // row, NULL when the filter found nothing.
    if (!m_stores->isActive()) {
        m_stores->setParam(QStringLiteral("GOODSID"), m_goods->isEmpty() ? QVariant() : m_goods->value(QStringLiteral("GOODSID")));
        m_stores->open();
    }
}

void TDLGFormSTOREGOODS::showPictures()
{
    const bool any = m_goods->isActive() && !m_goods->isEmpty();
    // With no goods the key is empty.
    m_pictures->setRecord(&m_c, any ? m_goods->value(QStringLiteral("GOODSID")).toString() : QString(), false);
}

void TDLGFormSTOREGOODS::chooseCategory()
{
    // A one-field data set in append state gives PickGoodsType a row to write the chosen code
    // into.
    DataSet scratch;
    scratch.addField(QStringLiteral("LCODE"), FieldType::String);
    scratch.open();
    scratch.append();
    if (PickGoodsType(m_c, scratch, QStringLiteral("LCODE")) && scratch.isActive() && !scratch.isEmpty()) {
        const QString code = scratch.value(QStringLiteral("LCODE")).toString().trimmed();
        ui->EditLCODE->setText(code);
        ui->EditTypeName->setText(dmData().GetGoodsTypeLongName(code));
        // The category box is ticked only when a code came back, so an empty pick does not
        // restrict the next filter.
        ui->CheckBoxType->setChecked(!code.isEmpty());
    }
}

bool TDLGFormSTOREGOODS::addToBill(bool next)
{
    // False when there is no destination or no goods row to add.
    if (!m_dest || !m_goods->isActive() || m_goods->isEmpty())
        return false;
    DataSet& d = *m_dest;
    // A row already being edited receives the goods in place of what it held; otherwise a new row
    // is inserted.
    if (!d.isEditing())
        d.insert();
    d.setValue(QStringLiteral("GOODSID"), m_goods->value(QStringLiteral("GOODSID")));
    // The store is the selected store row's; without one the destination gets its default store.
    const QString store = m_stores->isActive() && !m_stores->isEmpty()
                              ? m_stores->value(QStringLiteral("STOREID")).toString().trimmed()
                              : QString();
    if (!store.isEmpty())
        d.setValue(QStringLiteral("STOREID"), store);
    else
        dmData().FillDefaultStore(d);
    dmData().FillBaseUnitID(d);
    // With next, the line is posted and a fresh row opened, so Button5 can add goods after goods
    // without closing the dialog.
    if (next) {
        d.post();
        d.insert();
    }
    return true;
}

// ---- order-line pickers -------------------------------------------------------------------------------

TDLGFormCGDDMX::TDLGFormCGDDMX(Connection& c, DataSet* destination, const QString& partyId, bool sales, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DLGFormCGDDMX>()), m_c(c), m_dest(destination), m_party(partyId),
      m_sales(sales)
{
    ui->setupUi(this);
    // The object name tells a sales picker from a purchase one.
    setObjectName(sales ? QStringLiteral("DLGFormXSDDMX") : QStringLiteral("DLGFormCGDDMX"));
    ui->EditVendorID->setText(partyId);
    m_orders = new DataSet(&c, this);
    m_orders->setObjectName(QStringLiteral("qryMaster"));
    m_orders->addCalcField(QStringLiteral("PARTYNAME"), FieldType::String);
    m_orders->setOnCalcFields([this](DataSet& o) {
        TDmData& dm = dmData();
        // The party name is the client's on a sales order and the vendor's on a purchase order.
        o.setValue(QStringLiteral("PARTYNAME"), m_sales ? dm.GetClientName(o.value(QStringLiteral("CLIENTID")).toString())
                                                        : dm.GetVendorName(o.value(QStringLiteral("VENDORID")).toString()));
    });
    m_lines = new DataSet(&c, this);
    m_lines->setObjectName(QStringLiteral("qryDetail"));
    for (const char* n : {"GOODSCODE", "GOODSNAME", "SPECNAME", "MODELNAME", "UNIT"})
        m_lines->addCalcField(QLatin1String(n), FieldType::String);
    for (const char* n : {"INF_COSTINGTYPEID", "VENDORFLAG"})
        m_lines->addCalcField(QLatin1String(n), FieldType::Integer);
    for (const char* n : {"MAXPPRICE", "MINSPRICE"})
        m_lines->addCalcField(QLatin1String(n), FieldType::Float);
    for (const char* n : {"OLDCODE", "MAKEAREA", "FACTORY"})
        m_lines->addCalcField(QLatin1String(n), FieldType::String);
    // Every calculated goods column of a line is filled by FillGoodsColumns from the line's own
    // row.
    m_lines->setOnCalcFields([](DataSet& l) {
        DataSetRow row(l);
        dmData().FillGoodsColumns(row);
    });
    // Lines follow the current order through BILLID.
    m_lines->setMasterLink(m_orders, QStringLiteral("BILLID"), QStringLiteral("BILLID"));
    showOn(ui->GridOrders, m_orders,
           {QStringLiteral("PARTYNAME\t20\t") + (sales ? QStringLiteral("客户") : QStringLiteral("供应商")) + QStringLiteral("\tT"),
            QStringLiteral("CODE\t16\t单据号\tT"), QStringLiteral("BILLDATE\t10\t单据日期\tT")});
    QStringList cols{QStringLiteral("GOODSCODE\t12\t货品编码\tT"), QStringLiteral("GOODSNAME\t16\t货品名称\tT"),
                     QStringLiteral("SPECNAME\t10\t规格\tT"),     QStringLiteral("MODELNAME\t10\t型号\tT"),
                     QStringLiteral("UNITQTY\t8\t订单数量\tT"),   QStringLiteral("WCQTY\t8\t完成数量\tT")};
    for (int i = 1; i <= 5; ++i)
        cols << QStringLiteral("USER_NAME%1\t10\t自定义项目%2单据\tT").arg(i).arg(QStringLiteral("一二三四五").at(i - 1));
    showOn(ui->GridLines, m_lines, cols);
    connect(ui->ButtonFilter, &QPushButton::clicked, this, [this] { guarded([this] { filter(); }); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { guarded([this] { addToBill(true); }); });
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->GridOrders, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
}

TDLGFormCGDDMX::~TDLGFormCGDDMX() = default;

void TDLGFormCGDDMX::filter()
{
    // Lines are closed before orders, and both before their SQL changes.
    m_lines->close();
    m_orders->close();
    m_orders->setSql(openOrdersSql(m_sales));
    m_orders->setParam(QStringLiteral("PARTY"), m_party);
    const QString goods = likeConditions({{ui->CheckBoxCode, ui->EditCode, "CODE"}, {ui->CheckBoxName, ui->EditName, "NAME"},
                                          {ui->CheckBoxSpec, ui->EditSpec, "SPECNAME"},
                                          {ui->CheckBoxModel, ui->EditModel, "MODELNAME"}},
                                         QString(), *m_lines);
    m_lines->setSql(openOrderLinesSql(m_sales, goods));
    // Orders open first so the current order's BILLID can be bound for the lines; it is NULL when
    // no order matches.
    m_orders->open();
    m_lines->setParam(QStringLiteral("BILLID"), m_orders->isEmpty() ? QVariant() : m_orders->value(QStringLiteral("BILLID")));
    m_lines->open();
    if (!m_widened) {
        // The order lines with every column in sight, the ordered and the done quantity among them, once
        // the columns are there: the dialog's own size showed their code and half their name.
        widenToColumns(ui->GridLines);
        widenToColumns(ui->GridOrders);
        m_widened = true;
    }
}

bool TDLGFormCGDDMX::addToBill(bool next)
{
    if (!m_dest || !m_lines->isActive() || m_lines->isEmpty())
        return false;
    DataSet& d = *m_dest;
    DataSet& s = *m_lines;
    if (!d.isEditing())
        d.insert();
    // Every column the line has; the memo and custom fields only where they are the line's own data.
    for (const auto& [field, value] : takeOverOrderLine([&s](const QString& f) { return s.value(f); },
                                                        m_orders->value(QStringLiteral("CODE")).toString(), m_sales)) {
        Field* to = d.findField(field);
        const bool custom = field == QLatin1String("MEMO") || field.startsWith(QLatin1String("USER_NAME"));
        // Fields the destination lacks are skipped. MEMO and USER_NAME fields are copied only
        // where the destination holds them as Data fields.
        if (to && (!custom || to->kind() == FieldKind::Data))
            d.setValue(field, value);
    }
    if (next) {
        d.post();
        d.insert();
    }
    return true;
}

// ---- batch picker ------------------------------------------------------------------------------------

TDlgFrmGoodsBATCHCODE::TDlgFrmGoodsBATCHCODE(Connection& c, const QString& storeId, const QString& goodsId, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DlgFrmGoodsBATCHCODE>())
{
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_batches = new DataSet(&c, this);
    m_batches->setObjectName(QStringLiteral("ADOQuery1"));
    // Only batches with quantity left are listed, the earliest VALIDDATE first.
    m_batches->setSql(QStringLiteral(" SELECT ID ,GOODSID,BATCHCODE ,PRODUCTDATE, VALIDDATE , BILLCODE , BILLDATE,BILLTYPE,  "
                                     "INPRICE,REFQTY, VALIDQTY  from VIEWGoodsBATCHCODE  where STOREID = :STOREID AND GOODSID = "
                                     ":GOODSID AND VALIDQTY > 0   order by VALIDDATE "));
    m_batches->setParam(QStringLiteral("STOREID"), storeId);
    m_batches->setParam(QStringLiteral("GOODSID"), goodsId);
    m_batches->addCalcField(QStringLiteral("BILLTYPENAME"), FieldType::String);
    m_batches->setOnCalcFields([](DataSet& b) { BillTypeName(b, QStringLiteral("BILLTYPE"), QStringLiteral("BILLTYPENAME")); });
    showOn(ui->GridBatches, m_batches,
           {QStringLiteral("BILLTYPENAME\t10\t单据名称\tT"), QStringLiteral("BATCHCODE\t12\t产品批号\tT"),
            QStringLiteral("BILLCODE\t16\t单据号\tT"), QStringLiteral("BILLDATE\t10\t单据日期\tT"),
            QStringLiteral("INPRICE\t8\t单价\tT"), QStringLiteral("REFQTY\t8\t被引用数量\tT"),
            QStringLiteral("VALIDQTY\t8\t可用数量\tT"), QStringLiteral("PRODUCTDATE\t10\t生产日期\tT"),
            QStringLiteral("VALIDDATE\t10\t有效期至\tT")});
    // Store and goods are fixed when the dialog is made, so the list opens once here.
    m_batches->open();
    // Wide enough to show every column at once, the quantity still free among them: the dialog's own size
    // showed the first two and a half.
    widenToColumns(ui->GridBatches);
    connect(ui->GridBatches, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDlgFrmGoodsBATCHCODE::~TDlgFrmGoodsBATCHCODE() = default;

// ---- invoice -----------------------------------------------------------------------------------------

TDLGFormKJFP::TDLGFormKJFP(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DLGFormKJFP>())
{
    ui->setupUi(this);
    ui->DateTimePicker21->setDate(QDate::currentDate());
    // Invoice kinds are listed only when the TDmData instance exists. The items hold names only,
    // with no key data.
    if (TDmData* dm = TDmData::instance()) {
        LookupTable& kinds = dm->lookup(QStringLiteral("LOOK_INvoiceTYPE"));
        for (int r = 0; r < kinds.size(); ++r)
            ui->wwDBLookupCombo3->addItem(kinds.value(r, QStringLiteral("NAME")).toString());
    }
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TDLGFormKJFP::~TDLGFormKJFP() = default;
// The caller reads the invoice code and amount through these two edits.
QLineEdit* TDLGFormKJFP::code() const { return ui->wwDBEditINVOICECODE; }
QLineEdit* TDLGFormKJFP::amount() const { return ui->cxCurrencyEdit1; }

} // namespace kx::documents
