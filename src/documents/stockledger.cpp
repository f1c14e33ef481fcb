/*
 * Three dialogs over the book stock, plus the functions that run them modally. The stock-count
 * generator previews the STORELEDGER procedure's rows for the chosen warehouse and filters and
 * remembers those inputs. Its 生成 button passes those inputs to STORELEDGER_CRAET_PD, but only once
 * no open stock count exists for the warehouse. The alarm lists the STORELEDGER_BJ rows for the
 * current period. The goods dialog lists GETGOODSSQL rows and keeps its last filter as a
 * StockSelection. All three show in-memory read-only datasets built by listOn and refilled by
 * fill, which copies procedure columns by name and adds goods columns from the data module's goods
 * lookup.
 */
#include "documents/stockledger.h"

#include "ui_dlgformgoodsdr.h"
#include "ui_dlgformstoreledger.h"
#include "ui_dlgformstoreledger_bj.h"

#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/global.h"
#include "app/picklists.h"
#include "app/sums.h"
#include "app/systeminfo.h"
#include "data/dataset.h"
#include "printing/displayformat.h"
#include "support/services.h"
#include "widgets/fitwindow.h"
#include "server/stockcount.h"
#include "support/errors.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"

#include <QHeaderView>
#include <QScrollBar>

namespace kx::documents {

namespace {

// Sent for any filter whose box is unticked or whose edit is blank, in place of an empty text (see
// filterText).
const QString kAll = QStringLiteral("GGGG");

// One list column. A field with a null caption is still added to the dataset but left out of the
// grid's column selection.
struct Column {
    const char* field;
    FieldType type;
    int width;
    const char* caption;  // nullptr: kept, not shown
};

// Declared ahead so the owner overload below can call it.
DataSet* listOn(DataSet* ds, Grid* grid, std::initializer_list<Column> cols);

// An in-memory list of the given columns, shown on the grid.
DataSet* listOn(QObject* owner, Grid* grid, std::initializer_list<Column> cols)
{
    // A dataset with no connection, owned by owner's object tree.
    auto* ds = new DataSet(nullptr, owner);
    return listOn(ds, grid, cols);
}

// Every field is added before the open, in the given order. Only captioned fields become
// "field\twidth\tcaption\tT" entries for the grid. The dataset is returned so the caller keeps it
// as its list.
DataSet* listOn(DataSet* ds, Grid* grid, std::initializer_list<Column> cols)
{
    QStringList shown;
    for (const Column& c : cols) {
        ds->addField(QLatin1String(c.field), c.type);
        if (c.caption)
            shown << QStringLiteral("%1\t%2\t%3\tT").arg(QLatin1String(c.field)).arg(c.width).arg(QString::fromUtf8(c.caption));
    }
    ds->open();
    ds->setReadOnly(true);
    grid->setSelected(shown);
    grid->setSourceModel(new DataSetModel(ds, grid));
    return ds;
}

// Replaces the list's rows by the procedure's, with the goods columns from the data module's goods lookup.
void fill(DataSet& ds, const RowSet& rows, std::initializer_list<std::pair<const char*, const char*>> goodsColumns)
{
    LookupTable& goods = dmData().lookup(QStringLiteral("LookGoodsADQry"));
    ds.disableControls();
    try {
        // Writable for the appends; the close and open start the list empty.
        ds.setReadOnly(false);
        ds.close();
        ds.open();
        // Each procedure column is paired with the list field of the same name. Procedure columns
        // the list lacks are skipped, and list fields the procedure lacks stay unset.
        QList<std::pair<Field*, int>> copied;
        for (int i = 0; i < rows.columns.size(); ++i)
            if (Field* f = ds.findField(rows.columns[i]))
                copied.append({f, i});
        // Each pair is a list field and a lookup column. fieldByName is used, so every named list
        // field must exist in the list.
        QList<std::pair<Field*, QString>> looked;
        for (const auto& [field, column] : goodsColumns)
            looked.append({&ds.fieldByName(QLatin1String(field)), QLatin1String(column)});
        // With no GOODSID column this index is -1, and r.value(-1) gives an invalid QVariant.
        const int goodsId = rows.indexOf(QStringLiteral("GOODSID"));
        for (const QVariantList& r : rows.rows) {
            ds.append();
            for (const auto& [f, i] : std::as_const(copied))
                f->setValue(r.value(i));
            // Goods missing from the lookup keep whatever the copied columns gave them.
            const int g = goods.locate(QStringLiteral("GOODSID"), r.value(goodsId));
            if (g >= 0)
                for (const auto& [f, column] : std::as_const(looked))
                    f->setValue(goods.value(g, column));
            ds.post();
        }
        ds.first();
        ds.setReadOnly(true);
    } catch (...) {
        ds.setReadOnly(true);
        ds.enableControls();
        throw;
    }
    ds.enableControls();
}

// The warehouse box: id, four blanks, name; the id itself goes with each entry.
void fillStores(QComboBox* box)
{
    // Each entry's text is "id    name" and its data is the trimmed id. The first entry is
    // selected, or none when there are no warehouses.
    LookupTable& t = dmData().lookup(QStringLiteral("Look_stock"));
    box->clear();
    for (int r = 0; r < t.size(); ++r) {
        const QString id = t.value(r, QStringLiteral("STOREID")).toString().trimmed();
        box->addItem(id + QStringLiteral("    ") + t.value(r, QStringLiteral("STORENAME")).toString().trimmed(), id);
    }
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

// A category from the category picker into the hidden code, its long name shown, its box ticked.
void pickCategory(QLineEdit* code, QLineEdit* longName, QCheckBox* box)
{
    // A one-row scratch dataset the picker writes LCODE into. The edits change only when the
    // picker returns true and the row is there. An empty code unticks the box.
    DataSet scratch;
    scratch.addField(QStringLiteral("LCODE"), FieldType::String);
    scratch.open();
    scratch.append();
    if (PickGoodsType(dmData().connection(), scratch, QStringLiteral("LCODE")) && scratch.isActive() && !scratch.isEmpty()) {
        const QString c = scratch.value(QStringLiteral("LCODE")).toString().trimmed();
        code->setText(c);
        longName->setText(dmData().GetGoodsTypeLongName(c));
        box->setChecked(!c.isEmpty());
    }
}

// Example: box ticked and edit " A1 " gives "A1"; box unticked or edit blank gives kAll.
QString filterText(QCheckBox* box, QLineEdit* edit)
{
    return box->isChecked() && !edit->text().trimmed().isEmpty() ? edit->text().trimmed() : kAll;
}

void onTop(QDialog* d)
{
    // Only a title bar, with the window kept above the others.
    d->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
}

void centreOnParent(QWidget* w)
{
    // Centred on the owner's window, never partly off the screen.
    if (QWidget* p = w->parentWidget())
        centreOver(*w, p->window());
}

} // namespace

// ---- the generator ---------------------------------------------------------------------------------------

TDLGFormSTORELEDGER::TDLGFormSTORELEDGER(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DLGFormSTORELEDGER>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DLGFormSTORELEDGER"));
    onTop(this);
    // preview reads the costing code as the entry's first character, via left(1).toInt(). So every
    // entry must begin with its one-digit code, e.g. "3   全月…" gives 3.
    for (const char* k : {"0   全部核算方式", "1   移动加权法", "2   个别计价方式", "3   全月一次加权平均法", "4   计划成本价法"})
        ui->ComboBoxCOSTING->addItem(QString::fromUtf8(k));
    // GOODSID is kept for the goods lookup but not shown.
    m_rows = listOn(this, ui->wwDBGrid1,
                    {{"GOODSID", FieldType::String, 0, nullptr},
                     {"GoodsCode", FieldType::String, 12, "货品编号"},
                     {"GOODSNAME", FieldType::String, 20, "货品名称"},
                     {"SPECNAME", FieldType::String, 10, "规格"},
                     {"UNIT", FieldType::String, 6, "单位"},
                     {"UNITQTY", FieldType::Float, 10, "数量"}});
    connect(ui->ButtonPREVIEW, &QPushButton::clicked, this, [this] { guarded([this] { preview(); }); });
    connect(ui->ButtonCREATE, &QPushButton::clicked, this, [this] { guarded([this] { create(); }); });
    connect(ui->ButtonLCODE, &QPushButton::clicked, this, [this] { guarded([this] { chooseCategory(); }); });
    connect(ui->ButtonCLOSE, &QPushButton::clicked, this, &QDialog::reject);
    QHeaderView* h = ui->wwDBGrid1->horizontalHeader();
    // The footer follows every column resize, header relayout and horizontal scroll.
    connect(h, &QHeaderView::sectionResized, this, &TDLGFormSTORELEDGER::alignFooter);
    connect(h, &QHeaderView::geometriesChanged, this, &TDLGFormSTORELEDGER::alignFooter);
    connect(ui->wwDBGrid1->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TDLGFormSTORELEDGER::alignFooter);
    ui->LabelFooterQty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fillStores();
}

TDLGFormSTORELEDGER::~TDLGFormSTORELEDGER() = default;

Connection& TDLGFormSTORELEDGER::connection() const { return dmData().connection(); }

void TDLGFormSTORELEDGER::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Centred after the base show, once the dialog has its size.
    centreOnParent(this);
    alignFooter();
}

void TDLGFormSTORELEDGER::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    alignFooter();
}

// The total's caption starts under the goods name and the quantity total ends under the quantity, as
// in the bills' totals strip, wherever the columns are sized or scrolled.
void TDLGFormSTORELEDGER::alignFooter()
{
    Grid* grid = ui->wwDBGrid1;
    QHeaderView* h = grid->horizontalHeader();
    const int name = modelSectionOf(grid->model(), QStringLiteral("GOODSNAME"));
    const int qty = modelSectionOf(grid->model(), QStringLiteral("UNITQTY"));
    // Nothing moves until both columns are in the model and the dialog has a layout.
    if (name < 0 || qty < 0 || !layout())
        return;
    // Activated first so layoutFooter's geometry is current before margins are derived from it.
    layout()->activate();
    const QRect strip = ui->layoutFooter->geometry();
    // x0 is the viewport's left edge in dialog coordinates: the grid's position, plus its frame,
    // plus the row header when visible.
    const int x0 = grid->mapTo(this, QPoint(0, 0)).x() + grid->frameWidth()
                   + (grid->verticalHeader()->isVisible() ? grid->verticalHeader()->width() : 0);
    const int viewLeft = x0, viewRight = x0 + grid->viewport()->width();
    // Clamped to the viewport, so a column scrolled out of view pins its label at the visible
    // edge. The 2-pixel inset keeps text off the grid lines.
    const int nameLeft = std::clamp(x0 + h->sectionViewportPosition(name) + 2, viewLeft, viewRight);
    const int qtyRight = std::clamp(x0 + h->sectionViewportPosition(qty) + h->sectionSize(qty) - 2, viewLeft, viewRight);
    // Example: strip 10..600, x0 11, name section at 90 gives a left margin of 93. Qty at 300, 80
    // wide, gives qtyRight 389 and a right margin of 211. Negative margins become 0.
    ui->layoutFooter->setContentsMargins(std::max(0, nameLeft - strip.left()), 0, std::max(0, strip.right() - qtyRight), 0);
}

void TDLGFormSTORELEDGER::fillStores() { documents::fillStores(ui->ComboBoxSTORE); }

void TDLGFormSTORELEDGER::chooseCategory() { pickCategory(ui->EditLCODE, ui->EditLONGNAME, ui->CheckBoxLCODE); }

void TDLGFormSTORELEDGER::preview()
{
    const auto filter = filterText;
    // The warehouse's own id: a cut of the box's text would lose all but four characters of longer ids.
    const QString store = ui->ComboBoxSTORE->currentData().toString().trimmed();
    // With no warehouse the action stops after the warning; abortSilently does not return (refuse,
    // marked [[noreturn]], ends with it).
    if (store.isEmpty()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("请先选择仓库"));
        abortSilently();
    }
    // The order is store, period, category, code, name, costing digit and zero-stock flag (1 or
    // 0). create reuses the same positions.
    const QVariantList sel{store,
                           SystemInfo.YYYYMM,
                           filter(ui->CheckBoxLCODE, ui->EditLCODE),
                           filter(ui->CheckBoxCODE, ui->EditCODE),
                           filter(ui->CheckBoxNAME, ui->EditNAME),
                           ui->ComboBoxCOSTING->currentText().left(1).toInt(),
                           ui->CheckBoxZERO->isChecked() ? 1 : 0};
    // The grid is disabled during the call and refill, and re-enabled on both the success and the
    // failure path.
    ui->wwDBGrid1->setEnabled(false);
    try {
        const ProcResult r = connection().call(QStringLiteral("STORELEDGER"), sel);
        // A call with no rowset empties the list. Code, name, size and unit come from the goods
        // lookup.
        fill(*m_rows, r.rows.value_or(RowSet{}),
             {{"GoodsCode", "CODE"}, {"GOODSNAME", "NAME"}, {"SPECNAME", "SPECNAME"}, {"UNIT", "UNIT"}});
    } catch (...) {
        ui->wwDBGrid1->setEnabled(true);
        throw;
    }
    ui->wwDBGrid1->setEnabled(true);
    // Only a preview that got this far replaces the stored selection and enables 生成. A failed
    // preview keeps the previous one.
    m_selection = sel;
    ui->ButtonCREATE->setEnabled(true);
    ui->LabelFooterName->setText(QStringLiteral("     合       计"));
    // Four decimals with grouping, e.g. 1234.5 shows as "1,234.5000".
    ui->LabelFooterQty->setText(printing::formatNumber(SumDataSetField4(*m_rows, QStringLiteral("UNITQTY")),
                                                       QStringLiteral("#,##0.0000")));
    // Every column in sight as the goods' names widen them, the quantity the total stands under among them
    // (the dialog's own size showed the code and the name, the total under no column).
    widenToColumns(ui->wwDBGrid1);
}

void TDLGFormSTORELEDGER::create()
{
    // Nothing happens before a successful preview.
    if (m_selection.isEmpty())
        return;
    Connection& c = connection();
    const QString store = m_selection.value(0).toString();
    // A non-empty result names an unposted stock count of the warehouse; the warning shows the
    // warehouse's name and that code.
    const QString open = server::openStockCount(c, store);
    if (!open.isEmpty()) {
        Global().AccessDialog.ShowWarning(
            QStringLiteral("仓库“%1”还有未记帐的盘点单%2，请先记帐或删除后再生成盘点单").arg(dmData().GetStoreName(store), open));
        abortSilently();
    }
    // The call takes the stored store and period, then today's ISO date and the user, then the
    // stored category, code, name, costing and zero flag.
    const ProcResult r = c.call(QStringLiteral("STORELEDGER_CRAET_PD"),
                                {store, m_selection.value(1), SystemInfo.SysDate.date().toString(Qt::ISODate),
                                 SystemInfo.UserName, m_selection.value(2), m_selection.value(3), m_selection.value(4),
                                 m_selection.value(5), m_selection.value(6)});
    // An empty eleventh output means no goods matched. The dialog then stays open and nothing is
    // accepted.
    m_created = r.output(10).toString();
    if (m_created.isEmpty()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("没有符合条件的货品，没有生成盘点单"));
        abortSilently();
    }
    // Accepting makes ShowStockCountGenerator return true.
    accept();
}

// ---- the alarm -----------------------------------------------------------------------------------------

TDLGFormSTORELEDGER_BJ::TDLGFormSTORELEDGER_BJ(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::DLGFormSTORELEDGER_BJ>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DLGFormSTORELEDGER_BJ"));
    onTop(this);
    // The list is no child of the window: the menu hands the window's own datasets the program's
    // connection, which would empty a list that holds rows read already.
    m_owned = std::make_unique<DataSet>();
    // m_owned holds the dataset; m_rows is the same pointer, used like the other dialogs' lists.
    m_rows = listOn(m_owned.get(), ui->wwDBGrid1,
                    {{"GOODSID", FieldType::String, 0, nullptr},
                     {"GoodsCode", FieldType::String, 12, "配件编号"},
                     {"GOODSNAME", FieldType::String, 20, "配件名称"},
                     {"SPECNAME", FieldType::String, 10, "规格"},
                     {"MODELNAME", FieldType::String, 10, "型号"},
                     {"CARCODE", FieldType::String, 10, "车型"},
                     {"Factory", FieldType::String, 10, "厂牌"},
                     {"UNIT", FieldType::String, 6, "单位"},
                     {"EQTY", FieldType::Float, 10, "当前库存"},
                     {"DOWNQTY", FieldType::Float, 10, "最低库存"},
                     {"TOPQTY", FieldType::Float, 10, "最高库存"}});
    // "打印" has nothing to print.
    connect(ui->ButtonCLOSE, &QPushButton::clicked, this, &QDialog::accept);
}

// Delegates first, so the grid and list exist before the rows are loaded.
TDLGFormSTORELEDGER_BJ::TDLGFormSTORELEDGER_BJ(const RowSet& rows, QWidget* parent) : TDLGFormSTORELEDGER_BJ(parent)
{
    load(rows);
}

// m_owned is released only after this body, so the list outlives the grid deleted here.
TDLGFormSTORELEDGER_BJ::~TDLGFormSTORELEDGER_BJ()
{
    // The grid and its model go before the list they show.
    delete ui->wwDBGrid1;
}

void TDLGFormSTORELEDGER_BJ::load(const RowSet& rows)
{
    // The car type column comes from the lookup's CARTYPEID.
    fill(*m_rows, rows,
         {{"GoodsCode", "CODE"}, {"GOODSNAME", "NAME"}, {"SPECNAME", "SPECNAME"}, {"MODELNAME", "MODELNAME"},
          {"CARCODE", "CARTYPEID"}, {"Factory", "FACTORY"}, {"UNIT", "UNIT"}});
}

void TDLGFormSTORELEDGER_BJ::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // Every column and the buttons in view, within the screen.
    fitToContents(this);
    centreOnParent(this);
}

void TDLGFormSTORELEDGER_BJ::refresh()
{
    // Reads the current period only. A call with no rowset empties the list.
    const ProcResult r = dmData().connection().call(QStringLiteral("STORELEDGER_BJ"), {SystemInfo.YYYYMM});
    load(r.rows.value_or(RowSet{}));
}

// ---- goods for opening stock --------------------------------------------------------------------------

TDLGFormGOODSDR::TDLGFormGOODSDR(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::DLGFormGOODSDR>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("DLGFormGOODSDR"));
    onTop(this);
    for (const char* k : {"0   全部核算方式", "1   移动加权法", "2   个别计价法", "3   全月一次加权平均法", "4   计划成本价法"})
        ui->ComboBoxCOSTING->addItem(QString::fromUtf8(k));
    // LNAME and COSTINGNAME are not copied from the procedure; filter fills them row by row after
    // the refill.
    m_rows = listOn(this, ui->wwDBGrid1,
                    {{"GOODSID", FieldType::String, 0, nullptr},
                     {"UNITID", FieldType::String, 0, nullptr},
                     {"LCODE", FieldType::String, 0, nullptr},
                     {"INF_COSTINGTYPEID", FieldType::Integer, 0, nullptr},
                     {"CODE", FieldType::String, 12, "货品编号"},
                     {"NAME", FieldType::String, 20, "货品名称"},
                     {"SPECNAME", FieldType::String, 10, "规格"},
                     {"UNIT", FieldType::String, 6, "单位"},
                     {"LNAME", FieldType::String, 16, "配件类别"},
                     {"COSTINGNAME", FieldType::String, 14, "成本价核算方式"}});
    documents::fillStores(ui->ComboBoxSTORE);
    connect(ui->ButtonFILTER, &QPushButton::clicked, this, [this] { guarded([this] { filter(); }); });
    connect(ui->ButtonLCODE, &QPushButton::clicked, this, [this] { guarded([this] { chooseCategory(); }); });
    connect(ui->ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->ButtonCLOSE, &QPushButton::clicked, this, &QDialog::reject);
    // The first filter runs at construction, inside guarded like the button.
    guarded([this] { filter(); });
}

TDLGFormGOODSDR::~TDLGFormGOODSDR() = default;

void TDLGFormGOODSDR::chooseCategory() { pickCategory(ui->EditLCODE, ui->EditLONGNAME, ui->CheckBox3); }

void TDLGFormGOODSDR::filter()
{
    server::StockSelection s;
    // The id comes from the entry's data. It is empty only when there are no warehouses, and
    // SelectGoodsAndStore then returns false.
    s.storeId = ui->ComboBoxSTORE->currentData().toString().trimmed();
    s.category = filterText(ui->CheckBox3, ui->EditLCODE);
    s.code = filterText(ui->CheckBox1, ui->EditCODE);
    s.name = filterText(ui->CheckBox4, ui->EditNAME);
    s.costing = ui->ComboBoxCOSTING->currentText().left(1).toInt();
    const ProcResult r = dmData().connection().call(QStringLiteral("GETGOODSSQL"), {s.storeId, s.category, s.code, s.name, s.costing});
    // No goods columns are added; the procedure's rows carry their own code and name.
    fill(*m_rows, r.rows.value_or(RowSet{}), {});
    // fill re-enabled the controls and made the list read-only; both are undone here for the
    // per-row edits.
    m_rows->disableControls();
    m_rows->setReadOnly(false);
    // Records are numbered from 1, hence moveTo(i + 1). Costing ids 1, 2 and 3 get names; any
    // other value is left blank.
    for (int i = 0; i < m_rows->recordCount(); ++i) {
        m_rows->moveTo(i + 1);
        m_rows->edit();
        m_rows->setValue(QStringLiteral("LNAME"), dmData().GetGoodsTypeLongName(m_rows->value(QStringLiteral("LCODE")).toString()));
        const int k = m_rows->value(QStringLiteral("INF_COSTINGTYPEID")).toInt();
        m_rows->setValue(QStringLiteral("COSTINGNAME"), k == 1   ? QStringLiteral("移动加权平均法")
                                                        : k == 2 ? QStringLiteral("个别计价法")
                                                        : k == 3 ? QStringLiteral("全月一次加权平均法")
                                                                 : QString());
        m_rows->post();
    }
    m_rows->first();
    m_rows->setReadOnly(true);
    m_rows->enableControls();
    // Stored only after a complete filter, so OK returns the last filter that ran to the end.
    m_selection = s;
}

bool SelectGoodsAndStore(server::StockSelection& chosen, QWidget* parent)
{
    TDLGFormGOODSDR d(parent);
    // chosen is left untouched whenever false is returned.
    if (TDBOperation::dialogRunner()(d) != QDialog::Accepted || d.selection().storeId.isEmpty())
        return false;
    chosen = d.selection();
    return true;
}

bool ShowStockCountGenerator(QWidget* parent)
{
    TDLGFormSTORELEDGER d(parent);
    return TDBOperation::dialogRunner()(d) == QDialog::Accepted;
}

void ShowStockAlarm(QWidget* parent)
{
    TDLGFormSTORELEDGER_BJ d(parent);
    // Rows are read before the runner shows the dialog.
    d.refresh();
    d.hide();
    TDBOperation::dialogRunner()(d);
}

} // namespace kx::documents
