/*
 * Defines the warehouse bill kinds (transfer, stock count, material issue and return, product
 * receipt and opening stock) on top of TFormDoubleTable. Each kind's constructor builds a
 * GoodsBillSpec through warehouse(), which takes tables, prefix and direction from the bill kind
 * table, and adds the kind's columns and settings. The subclasses override base hooks such as
 * FormCreate, field change, before post, CheckSave and the actions. They mostly call the base and
 * add their kind's rule: two distinct warehouses for a transfer, generated-only stock counts with
 * a valued difference, and no opening stock once the account set is enabled. Refusals go through
 * refuse(), and extra buttons are slotted into the line panel before its trailing spacer.
 */
#include "documents/warehousebills.h"

#include "ui_formdoubletable.h"

#include "app/accountsettings.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/global.h"
#include "app/routines.h"
#include "app/systeminfo.h"
#include "data/billkinds.h"
#include "documents/billbinder.h"
#include "documents/goodsbills.h"
#include "documents/launchers.h"
#include "documents/stockledger.h"
#include "support/errors.h"
#include "support/guard.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace kx::documents {

namespace {

// Shows the warning and then aborts silently, never returning, so the code after each refuse()
// runs only when its check passed and the operator sees one message.
[[noreturn]] void refuse(const QString& t)
{
    Global().AccessDialog.ShowWarning(t);
    abortSilently();
}

// The untaxed line columns, with or without the line warehouse and with the price read-only or not. The
// batch and its dates stand after the unit as on the purchase and sales bills: a line of batch goods is
// saved only with its batch, which the batch column picks or takes typed.
QStringList untaxedLineColumns(bool store, bool priceReadOnly)
{
    // With store true the warehouse column leads the line (issue, return, receipt, opening stock).
    // Custom columns come after the fixed ones, and the goods category is always last.
    QStringList c;
    if (store)
        c << billColumn("STORENAME", 10, "仓库名称");
    c << billColumn("GOODSCODE", 10, "货品编号") << billColumn("GOODSNAME", 16, "货品名称")
      << billColumn("SPECNAME", 8, "规格") << billColumn("MODELNAME", 8, "型号") << billColumn("UNIT", 6, "单位")
      << billColumn("BATCHCODE", 10, "批号") << billColumn("PRODUCTDATE", 10, "生产日期")
      << billColumn("VALIDDATE", 10, "有效期至") << billColumn("UNITQTY", 8, "数量") << billColumn("UNIT1", 6, "辅助单位", true)
      << billColumn("HUANSUANLV", 6, "换算率", true) << billColumn("FUZHUQTY", 8, "辅助数量", true)
      << billColumn("UNITPRICE", 9, "单价", priceReadOnly) << billColumn("AMT", 10, "金额")
      << billColumn("MEMO", 16, "备注");
    appendCustomLineColumns(c);
    c << billColumn("LONGNAME", 16, "货品类别");
    return c;
}

GoodsBillSpec warehouse(int type, const char* caption, const QStringList& lines, const QStringList& list)
{
    // The kind is taken to exist for every type passed here; its tables, prefix and in/out flag
    // come straight from it.
    const BillKind* k = billKindByType(type);
    GoodsBillSpec s;
    s.masterTable = k->masterTable();
    s.detailTable = k->detailTable();
    s.prefix = QLatin1String(k->prefix);
    s.inOutFlag = k->inOutFlag;
    // A kind whose type is read from the database gets 0 here.
    s.billType = k->typeFromDatabase ? 0 : k->billType;
    s.caption = QString::fromUtf8(caption);
    s.pricing = PricingFamily::Untaxed;
    // Opening stock is the only kind here without a paper code.
    s.paperCode = type != billtype::OpeningStock;
    s.lineColumns = lines;
    s.listColumns = list;
    return s;
}

QStringList list(std::initializer_list<QString> c) { return QStringList(c); }

// A button of the kind's own beside the line buttons.
QPushButton* lineButton(QWidget* panel, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), panel);
    b->setObjectName(QLatin1String(name));
    // Before the spacer at the end of the panel.
    auto* box = qobject_cast<QBoxLayout*>(panel->layout());
    // count() - 1 places the button before the last item, the spacer: with two buttons and a
    // spacer (3 items) it goes in at 2. On an empty layout max() gives 0.
    box->insertWidget(std::max(0, box->count() - 1), b);
    return b;
}

} // namespace

// ---- transfer ------------------------------------------------------------------------------------------

TFormCKDBBILL::TFormCKDBBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          // The transfer line has no warehouse column and a read-only price. In the list
          // CLIENTNAME is the source and VENDORNAME the destination, matching CLIENTID and
          // VENDORID in CheckSave.
          GoodsBillSpec s = warehouse(billtype::Transfer, "转仓单", untaxedLineColumns(false, true),
                                      list({billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号"),
                                            billColumn("CLIENTNAME", 12, "转出仓库"), billColumn("VENDORNAME", 12, "转入仓库"),
                                            billColumn("OLDBILLCODE", 12, "原始单号"),
                                            billColumn("FLAGPOSTNAME", 8, "单据状态"), billColumn("EMPNAME", 8, "经手人"),
                                            billColumn("MEMO", 20, "备注"), billColumn("BUMENNAME", 10, "部门名称"),
                                            billColumn("MAKEMAN", 8, "制单人"), billColumn("POSTMAN", 8, "记帐人")}));
          s.empCaption = QStringLiteral("经手人：");
          s.defaultPrice = DefaultPrice::None;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormCKDBBILL"));
    // The two warehouses of the header carry the names the bill's layout knows them by; the invoice-kind
    // box of the taxed kinds has no part here.
    ui->wwDBLookupCombo3->setObjectName(QStringLiteral("wwDBLookupComboINVOICE"));
    ui->wwDBLookupComboOUT->setObjectName(QStringLiteral("wwDBLookupCombo3"));
    ui->wwDBLookupComboIN->setObjectName(QStringLiteral("wwDBLookupCombo4"));
}

void TFormCKDBBILL::FormCreate()
{
    // Warehouses as (name, id) pairs from the Look_stock lookup, shared by both boxes.
    QList<QPair<QString, QVariant>> stores;
    LookupTable& t = dmData().lookup(QStringLiteral("Look_stock"));
    for (int r = 0; r < t.size(); ++r)
        stores.append({t.value(r, QStringLiteral("STORENAME")).toString(), t.value(r, QStringLiteral("STOREID"))});
    // Each warehouse box holds the longest warehouse name, and at least as much as the bill list's warehouse
    // columns show (12 characters): the source box shares its header column with the date and was no wider
    // than the name it showed, the arrow pressed against it.
    for (QComboBox* box : {ui->wwDBLookupComboOUT, ui->wwDBLookupComboIN}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        box->setMinimumContentsLength(12);
        BillBinder::setItems(box, stores);
        // The minimum width is fixed from the size hint once the items are in, so the box does not
        // shrink below its longest name.
        box->setMinimumWidth(box->sizeHint().width());
    }
    TFormDoubleTable::FormCreate();
    // The four header widgets are shown once the base FormCreate has run.
    for (QWidget* w : {static_cast<QWidget*>(ui->LabelwwDBLookupComboOUT), static_cast<QWidget*>(ui->wwDBLookupComboOUT),
                       static_cast<QWidget*>(ui->LabelwwDBLookupComboIN), static_cast<QWidget*>(ui->wwDBLookupComboIN)})
        w->setVisible(true);
}

void TFormCKDBBILL::qryMasterCalcFields()
{
    TFormDoubleTable::qryMasterCalcFields();
    TDmData& dm = dmData();
    // Both names are derived from the stored ids: the destination from VENDORID and the source
    // from CLIENTID.
    qryMaster->setValue(QStringLiteral("VENDORNAME"), dm.GetStoreName(qryMaster->value(QStringLiteral("VENDORID")).toString()));
    qryMaster->setValue(QStringLiteral("CLIENTNAME"), dm.GetStoreName(qryMaster->value(QStringLiteral("CLIENTID")).toString()));
}

void TFormCKDBBILL::qryDetailAfterInsert()
{
    TFormDoubleTable::qryDetailAfterInsert();
    // A new line starts at quantity 1 with the transfer line marker for its warehouse.
    qryDetail->setValue(QStringLiteral("UNITQTY"), 1);
    qryDetail->setValue(QStringLiteral("STOREID"), QLatin1String(kTransferLineStore));
}

void TFormCKDBBILL::qryDetailBeforePost()
{
    // The warehouses are the master's: a line carries none, whichever road it came by (typed, picked with
    // its stock, imported from text).
    if (qryDetail->value(QStringLiteral("STOREID")).toString() != QLatin1String(kTransferLineStore))
        qryDetail->setValue(QStringLiteral("STOREID"), QLatin1String(kTransferLineStore));
    // The marker is forced before the base checks run, so the base always posts a line with the
    // marker.
    TFormDoubleTable::qryDetailBeforePost();
}

void TFormCKDBBILL::wwDBLookupCombo1Exit()
{
    TFormDoubleTable::wwDBLookupCombo1Exit();
    // Picking goods may set the line's warehouse, so the marker is put back while the line is
    // being edited.
    if (qryDetail->isEditing())
        qryDetail->setValue(QStringLiteral("STOREID"), QLatin1String(kTransferLineStore));
}

void TFormCKDBBILL::wwDBComboDlg4CustomDlg()
{
    // The batch picker opens only for costing type 2 (treated as batch goods, as on the return
    // bill) on a line being edited; otherwise the button does nothing.
    if (fieldNumber(qryDetail, QStringLiteral("INF_COSTINGTYPEID")) != 2 || !lineEditing())
        return;
    SelectTransferBatch(connection(), *qryDetail, *qryMaster);
    lineGrid()->setFocus();
}

void TFormCKDBBILL::CheckSave()
{
    // Ids are trimmed, so a blank one counts as not chosen.
    const QString from = qryMaster->value(QStringLiteral("CLIENTID")).toString().trimmed();
    const QString to = qryMaster->value(QStringLiteral("VENDORID")).toString().trimmed();
    if (from.isEmpty() || to.isEmpty())
        refuse(QStringLiteral("先选择转出仓库和转入仓库"));
    if (from == to)
        refuse(QStringLiteral("转出仓库和转入仓库不能相同"));
    // The base save checks run only once both warehouses pass.
    TFormDoubleTable::CheckSave();
}

// ---- stock count ---------------------------------------------------------------------------------------

TFormCKPDBILL::TFormCKPDBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          // PRICE holds the book quantity and APRICE the unit cost, as their captions say; YKQTY
          // is a calculated field.
          QStringList lines{billColumn("GOODSCODE", 10, "货品编号"), billColumn("GOODSNAME", 16, "货品名称"),
                            billColumn("SPECNAME", 8, "规格"), billColumn("MODELNAME", 8, "型号"),
                            billColumn("UNIT", 6, "基本单位", true), billColumn("BATCHCODE", 10, "批号"),
                            billColumn("QUANTITY", 9, "实盘数量"),
                            billColumn("PRICE", 9, "帐面数量", true), billColumn("YKQTY", 9, "盈亏数量", true),
                            billColumn("APRICE", 9, "单价"),
                            billColumn("AMT", 10, "金额", true), billColumn("STORENAME", 10, "仓库名称", true),
                            billColumn("MEMO", 16, "备注")};
          appendCustomLineColumns(lines);
          GoodsBillSpec s = warehouse(billtype::StockCount, "仓库盘点单", lines,
                                      list({billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号"),
                                            billColumn("BUMENNAME", 10, "部门名称"), billColumn("OLDBILLCODE", 12, "原始单号"),
                                            billColumn("FLAGPOSTNAME", 8, "单据状态"), billColumn("EMPNAME", 8, "业务员"),
                                            billColumn("MEMO", 20, "备注"), billColumn("MAKEMAN", 8, "制单人"),
                                            billColumn("POSTMAN", 8, "记帐人")}));
          // No pricing family applies to the count, and negative quantities are allowed because
          // differences can be losses.
          s.pricing = PricingFamily::None;
          s.negativeQty = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormCKPDBILL"));
}

void TFormCKPDBILL::ActionNewExecute()
{
    // A stock count is never started from New; it comes from the generator.
    refuse(QStringLiteral("仓库盘点单只能自动生成，不能通过新增按钮填写单据"));
}

void TFormCKPDBILL::FormCreate()
{
    TFormDoubleTable::FormCreate();
    // The generate button exists only after FormCreate, which is why dsMasterStateChange checks it
    // for null.
    m_create = lineButton(ui->Panel7, "ButtonCREAT", "生成盘点单");
    connect(m_create, &QPushButton::clicked, this, [this] { guarded([this] { ActionNewSubExecute(); }); });
    // Counted, book and difference quantities in the account set's quantity format, the cost in its price
    // format: a cost worked out as an average is not shown to fifteen decimals.
    const auto formats = [this] {
        for (const char* n : {"QUANTITY", "PRICE", "YKQTY"})
            if (Field* f = qryDetail->findField(QLatin1String(n)))
                f->setDisplayFormat(SystemInfo.QtyFormat);
        if (Field* f = qryDetail->findField(QStringLiteral("APRICE")))
            f->setDisplayFormat(SystemInfo.PriceFormat);
    };
    formats();
    // The display formats are applied now and again after every open of qryDetail.
    connect(qryDetail, &DataSet::afterOpen, this, formats);
    // The button's enabled state is brought in line with the current master state.
    dsMasterStateChange();
}

void TFormCKPDBILL::ActionNewSubExecute()
{
    // "增加明细" of a bill being edited adds a line as in every kind; the generator makes whole bills.
    if (masterEditing()) {
        TFormDoubleTable::ActionNewSubExecute();
        return;
    }
    if (!ShowStockCountGenerator(this))
        return;
    // Grid controls stay disabled while the master list is requeried. They are enabled again in
    // reverse order whether the requery succeeds or throws, and the error is rethrown.
    qryMaster->disableControls();
    qryDetail->disableControls();
    try {
        qryMaster->requery();
    } catch (...) {
        qryDetail->enableControls();
        qryMaster->enableControls();
        throw;
    }
    qryDetail->enableControls();
    qryMaster->enableControls();
    // Moves to the last bill of the requeried list.
    ActionLastExecute();
}

void TFormCKPDBILL::defineDetailFields()
{
    TFormDoubleTable::defineDetailFields();
    // The difference column is calculated, not stored.
    qryDetail->addCalcField(QStringLiteral("YKQTY"), FieldType::Float);
}

void TFormCKPDBILL::qryDetailCalcFields()
{
    TFormDoubleTable::qryDetailCalcFields();
    // Counted minus book quantity, in the base unit.
    qryDetail->setValue(QStringLiteral("YKQTY"), fieldNumber(qryDetail, QStringLiteral("QUANTITY")) - fieldNumber(qryDetail, QStringLiteral("PRICE")));
}

void TFormCKPDBILL::qryDetailFieldChange(Field& f)
{
    TFormDoubleTable::qryDetailFieldChange(f);
    const QString F = f.name().toUpper();
    // AMT is recalculated only when quantity, book quantity or cost changes; a change to AMT
    // itself does not come back here.
    if (F != QLatin1String("QUANTITY") && F != QLatin1String("PRICE") && F != QLatin1String("APRICE"))
        return;
    // The difference valued at the line's cost, to cents.
    const double diff = fieldNumber(qryDetail, QStringLiteral("QUANTITY")) - fieldNumber(qryDetail, QStringLiteral("PRICE"));
    // Halves round away from zero: a difference of -1 at a cost of 0.125 gives -12.5 cents, which
    // rounds to -13, so AMT is -0.13.
    const double amt = double(RoundHalfAway(diff * fieldNumber(qryDetail, QStringLiteral("APRICE")) * 100)) / 100;
    // AMT is written only when it differs or is empty, so an unchanged line is left untouched.
    if (fieldNumber(qryDetail, QStringLiteral("AMT")) != amt || qryDetail->fieldByName(QStringLiteral("AMT")).isNull())
        qryDetail->setValue(QStringLiteral("AMT"), amt);
}

void TFormCKPDBILL::dsMasterStateChange()
{
    TFormDoubleTable::dsMasterStateChange();
    // Generating is blocked while a bill is being edited.
    if (m_create)
        m_create->setEnabled(!masterEditing());
}

void TFormCKPDBILL::wwDBLookupCombo1Exit()
{
    TFormDoubleTable::wwDBLookupCombo1Exit();
    // A line added by hand starts from the book: its stock in the line's warehouse, counted as found, at cost.
    if (!qryDetail->isEditing())
        return;
    const QString goods = qryDetail->value(QStringLiteral("GOODSID")).toString();
    const QString store = qryDetail->value(QStringLiteral("STOREID")).toString();
    // No goods chosen means nothing to read from the book.
    if (goods.trimmed().isEmpty())
        return;
    TDmData& dm = dmData();
    const double book = dm.GetGoodsQty(store, goods, SystemInfo.YYYYMM);
    qryDetail->setValue(QStringLiteral("PRICE"), book);
    // Counted starts equal to book, so a fresh line shows a difference of 0 and an amount of 0
    // until the operator changes the count.
    qryDetail->setValue(QStringLiteral("QUANTITY"), book);
    // The cost comes from the goods' price in that warehouse.
    qryDetail->setValue(QStringLiteral("APRICE"), dm.GetEPrice(goods, store));
}

// ---- material issue and return, product receipt --------------------------------------------------------

namespace {

QStringList personList(const char* person, bool deptFirst)
{
    // With deptFirst the department column follows the bill code (return bill); otherwise it comes
    // last.
    QStringList c{billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号")};
    if (deptFirst)
        c << billColumn("BUMENNAME", 10, "部门名称");
    c << billColumn("EMPNAME", 8, person) << billColumn("OLDBILLCODE", 12, "原始单号")
      << billColumn("FLAGPOSTNAME", 8, "单据状态") << billColumn("MEMO", 20, "备注") << billColumn("MAKEMAN", 8, "制单人")
      << billColumn("POSTMAN", 8, "记帐人");
    if (!deptFirst)
        c << billColumn("BUMENNAME", 10, "部门名称");
    return c;
}

} // namespace

TFormJYCKBILL::TFormJYCKBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          // Material issue: lines carry their warehouse, the price is read-only, the footer is the
          // header kind, and the price defaults to the sales price.
          GoodsBillSpec s = warehouse(billtype::MaterialIssue, "领料单", untaxedLineColumns(true, true),
                                      personList("领料人", false));
          s.empCaption = QStringLiteral("领料人：");
          s.footer = GoodsBillSpec::Footer::Header;
          s.defaultPrice = DefaultPrice::Sales;
          s.discAndRate = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormJYCKBILL"));
    // The editor of a PRICE column, when the operator's layout shows one.
    auto* price = new QLineEdit(ui->PanelLineEditors);
    price->setObjectName(QStringLiteral("wwDBComboDlg5"));
    // The editor is bound to PRICE through this property.
    price->setProperty("dataField", QStringLiteral("PRICE"));
    ui->layoutLineEditors->addWidget(price);
}

TFormJYCKTHBILL::TFormJYCKTHBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          // Material return lists the department first and shows the department footer.
          GoodsBillSpec s = warehouse(billtype::MaterialReturn, "退料单", untaxedLineColumns(true, true),
                                      personList("退料人", true));
          s.empCaption = QStringLiteral("退料人：");
          s.footer = GoodsBillSpec::Footer::Department;
          s.defaultPrice = DefaultPrice::Sales;
          s.discAndRate = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormJYCKTHBILL"));
}

bool TFormJYCKTHBILL::cellReadOnly(int row, const QString& field, bool layoutReadOnly) const
{
    // Batch goods come back at the price the operator gives them; other goods at the price they left with.
    if (field != QLatin1String("UNITPRICE"))
        return layoutReadOnly;
    // For UNITPRICE the layout's setting is ignored. A missing costing field or a row out of
    // range, such as -1, leaves the price read-only.
    Field* costing = qryDetail->findField(QStringLiteral("INF_COSTINGTYPEID"));
    return !(costing && row >= 0 && row < qryDetail->recordCount() && qryDetail->valueAt(row, costing).toInt() == 2);
}

TFormJYRKBILL::TFormJYRKBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          // Product receipt keeps its price editable and defaults it to the last purchase price.
          GoodsBillSpec s = warehouse(billtype::ProductReceipt, "产品进仓单", untaxedLineColumns(true, false),
                                      personList("经办人", false));
          s.empCaption = QStringLiteral("经办人：");
          s.footer = GoodsBillSpec::Footer::Header;
          s.defaultPrice = DefaultPrice::LastIn;
          s.discAndRate = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormJYRKBILL"));
}

namespace {

// "使用模板", offered once the template picker is there.
QPushButton* offerTemplates(QWidget* panel, const char* picker)
{
    // The button is always created but shown only when the template picker form is registered.
    QPushButton* b = lineButton(panel, "ButtonSelectMB", "使用模板");
    b->setVisible(FormRegistry::instance().has(QLatin1String(picker)));
    return b;
}

} // namespace

void TFormJYCKBILL::FormCreate()
{
    TFormDoubleTable::FormCreate();
    connect(offerTemplates(ui->Panel7, "TDLGFormPLLLMB"), &QPushButton::clicked, this, [this] { guarded([this] { ButtonSelectMBClick(); }); });
}

void TFormJYCKBILL::wwDBGrid1DblClick()
{
    // A double-click on the PRICE column opens the price dialog instead of the base action.
    if (currentColumn() == QLatin1String("PRICE"))
        return wwDBComboDlg5CustomDlg();
    TFormDoubleTable::wwDBGrid1DblClick();
}

void TFormJYCKBILL::wwDBComboDlg5CustomDlg()
{
    // The simple price dialog with the price history; it writes the unit price only.
    if (!masterEditing() || qryDetail->isEmpty())
        return;
    if (!qryDetail->isEditing())
        qryDetail->edit();
    const double before = fieldNumber(qryDetail, QStringLiteral("UNITPRICE"));
    DBOperation1->EnterOutPrice(qryDetail, qryMaster->value(QStringLiteral("CLIENTID")).toString(),
                                qryDetail->value(QStringLiteral("GOODSID")).toString(),
                                qryDetail->value(QStringLiteral("UNITID")).toString());
    // A line without an amount gets it when it is posted; one that has an amount would keep the amount of
    // the old price, so it follows the new one.
    if (fieldNumber(qryDetail, QStringLiteral("UNITPRICE")) != before && fieldNumber(qryDetail, QStringLiteral("AMT")) != 0)
        reprice(PriceRule::Quantity);
}

void TFormJYCKBILL::ButtonSelectMBClick()
{
    if (!masterEditing())
        refuse(QStringLiteral("请先新增或修改单据，再使用模板"));
    // The bill is marked unsaved only when the template was actually applied.
    if (ApplyIssueTemplate(connection(), *qryDetail, this))
        DBOperation1->NeedSaveFlag = true;
}

void TFormJYRKBILL::FormCreate()
{
    TFormDoubleTable::FormCreate();
    connect(offerTemplates(ui->Panel7, "TDLGFormCPJCMB"), &QPushButton::clicked, this, [this] { guarded([this] { ButtonSelectMBClick(); }); });
}

void TFormJYRKBILL::ButtonSelectMBClick()
{
    if (!masterEditing())
        refuse(QStringLiteral("请先新增或修改单据，再使用模板"));
    if (ApplyProductInTemplate(connection(), *qryDetail, this))
        DBOperation1->NeedSaveFlag = true;
}

// ---- opening stock -------------------------------------------------------------------------------------

TFormCSHBILL::TFormCSHBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          // Opening stock: line warehouse, editable price, no default price, no paper code, and
          // bills of every period.
          GoodsBillSpec s = warehouse(billtype::OpeningStock, "库存初始化", untaxedLineColumns(true, false),
                                      list({billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号"),
                                            billColumn("FLAGPOSTNAME", 8, "单据状态"), billColumn("MEMO", 20, "备注"),
                                            billColumn("MAKEMAN", 8, "制单人"), billColumn("POSTMAN", 8, "记帐人")}));
          s.empCaption = QStringLiteral("经手人：");
          s.defaultPrice = DefaultPrice::None;
          s.allPeriods = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormCSHBILL"));
    // The date cannot be changed; every opening stock bill gets the fixed date set in
    // qryMasterAfterInsert.
    ui->wwDBDateTimePicker1->setEnabled(false);
    ui->wwDBDateTimePicker1->setProperty("boundReadOnly", true);
}

namespace {
void refuseOnceEnabled(Connection& c)
{
    // Status 1 is the enabled account set: new, account and the second tool button are then
    // refused before the base action starts.
    if (GetAccountSetStatus(c) == 1)
        refuse(QStringLiteral("帐套已经启用，不能再输入仓库库存初始化单据"));
}
} // namespace

void TFormCSHBILL::ActionNewExecute()
{
    refuseOnceEnabled(connection());
    TFormDoubleTable::ActionNewExecute();
}

void TFormCSHBILL::ActionAccountExecute()
{
    refuseOnceEnabled(connection());
    TFormDoubleTable::ActionAccountExecute();
}

void TFormCSHBILL::ToolButton2Click()
{
    refuseOnceEnabled(connection());
    TFormDoubleTable::ToolButton2Click();
}

void TFormCSHBILL::FormCreate()
{
    TFormDoubleTable::FormCreate();
    // The goods button takes whole ranges of goods from the goods list here.
    ui->ButtonFIND->setText(QStringLiteral("从货品资料导入单据"));
    // All of this form's handlers for the button are dropped, so only the import below runs on a
    // click.
    disconnect(ui->ButtonFIND, &QAbstractButton::clicked, this, nullptr);
    connect(ui->ButtonFIND, &QAbstractButton::clicked, this, [this] { guarded([this] { importGoods(); }); });
}

void TFormCSHBILL::importGoods()
{
    if (!masterEditing())
        refuse(QStringLiteral("请先新增或修改单据，再从货品资料导入"));
    server::StockSelection chosen;
    // A cancelled selection changes nothing.
    if (!SelectGoodsAndStore(chosen, this))
        return;
    const RowSet goods = server::goodsOfSelection(connection(), chosen);
    // The line being edited is posted first. If that fails the import stops silently, before any
    // goods are added.
    if (!DBOperation1->DataSetPost(qryDetail))
        abortSilently();
    // Controls are re-enabled whether the loop finishes or throws, and the error is rethrown.
    qryDetail->disableControls();
    try {
        for (int r = 0; r < goods.size(); ++r) {
            // An empty line the operator has not used yet takes the first goods.
            if (!qryDetail->isEmpty() && qryDetail->value(QStringLiteral("GOODSID")).toString().trimmed().isEmpty())
                qryDetail->edit();
            else
                qryDetail->append();
            qryDetail->setValue(QStringLiteral("GOODSID"), goods.value(r, QStringLiteral("GOODSID")));
            // The line is filled from its goods as if the operator had picked them. The chosen
            // warehouse is set afterwards, so it replaces whatever the lookup set.
            wwDBLookupCombo1Exit();
            qryDetail->setValue(QStringLiteral("STOREID"), chosen.storeId);
            // A null unit keeps the unit the lookup gave the line.
            if (!goods.value(r, QStringLiteral("UNITID")).isNull())
                qryDetail->setValue(QStringLiteral("UNITID"), goods.value(r, QStringLiteral("UNITID")));
            qryDetail->post();
        }
    } catch (...) {
        qryDetail->enableControls();
        throw;
    }
    qryDetail->enableControls();
    // An empty selection leaves the bill's saved state as it was.
    if (!goods.isEmpty())
        DBOperation1->NeedSaveFlag = true;
}

void TFormCSHBILL::qryMasterAfterInsert()
{
    TFormDoubleTable::qryMasterAfterInsert();
    // Every new opening stock bill gets this fixed date, which the disabled picker keeps
    // unchanged.
    qryMaster->setValue(QStringLiteral("BILLDATE"), QDate(1999, 12, 12));
}

} // namespace kx::documents
