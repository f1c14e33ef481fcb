/*
 * Builds the goods master window on top of the shared master-data form, and adds two tabs written
 * in code: a unit grid and a picture pane. goodsSpec describes the table, its fields, list
 * columns, checks and tree to the base class. The unit grid runs on its own dataset, tied to the
 * goods record by GOODSID, so it follows the shown goods. It keeps several rules: a unit can be
 * added only once the goods is saved, keys and types never change, and the base unit's name and
 * rate follow the goods. The goods save checks stock limits, duplicate unit names and duplicate
 * barcodes, and afterSave makes sure the base unit row exists.
 */
#include "basicdata/goodsform.h"

#include "app/codetrees.h"
#include "app/global.h"
#include "app/listexport.h"
#include "app/routines.h"
#include "basicdata/barcodes.h"
#include "basicdata/figuredelegate.h"
#include "basicdata/filterdialog.h"
#include "basicdata/masterrules.h"
#include "basicdata/picturepane.h"
#include "data/dataset.h"
#include "security/security.h"
#include "app/accountsettings.h"
#include "support/apptitle.h"
#include "support/guard.h"
#include "support/services.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

using K = MasterField::Kind;

// Fallback captions for the OLDCODE, FACTORY and MAKEAREA fields. They label the fields, the
// hidden list columns and the defaults that formShow passes to goodsCustomCaptions. formShow later
// overwrites only the field labels.
const QStringList kCustomDefaults{QStringLiteral("自定义项目一(货品)"), QStringLiteral("自定义项目二(货品)"),
                                  QStringLiteral("自定义项目三(货品)")};

// Gathers everything the base class needs for the GOODS table: the key and its sequence, the five
// picture blobs, the fields per tab, lookup columns, list columns, save checks, the category tree,
// and the export and print names.
MasterSpec goodsSpec()
{
    MasterSpec s;
    s.className = QStringLiteral("TFormGOODS");
    s.caption = QStringLiteral("货品档案资料");
    s.table = QStringLiteral("GOODS");
    s.keyColumn = QStringLiteral("GOODSID");
    s.keySequence = QStringLiteral("GOODS");
    s.blobColumns = {QStringLiteral("GOODSIMAGE1"), QStringLiteral("GOODSIMAGE2"), QStringLiteral("GOODSIMAGE3"),
                     QStringLiteral("GOODSIMAGE4"), QStringLiteral("GOODSIMAGE5")};
    s.codeCaption = QStringLiteral("配件编号");
    s.codeNameLabels = {QStringLiteral("货品编号"), QStringLiteral("货品名称")};
    // Fields name tab 0 or tab 2 as their fourth value. Tab 1 (units) and tab 3 (pictures) are
    // filled in code by buildUnits and buildPictures.
    s.tabs = {QStringLiteral("基本信息"), QStringLiteral("单位与价格"), QStringLiteral("其他信息"), QStringLiteral("图片信息")};
    // The main vendor is a picker rather than a combo. Its query turns the stored VENDORID back
    // into a name for display.
    MasterField vendor{QStringLiteral("wwDBComboDlg1"), QStringLiteral("VENDORID"), QStringLiteral("主供应商"), 0, K::Picker,
                       QStringLiteral("SELECT NAME FROM VENDOR WHERE VENDORID = ?")};
    vendor.pick = PickKind::Vendor;
    s.fields = {
        {QStringLiteral("wwDBEdit3"), QStringLiteral("SPECNAME"), QStringLiteral("货品规格"), 0},
        {QStringLiteral("wwDBEdit4"), QStringLiteral("MODELNAME"), QStringLiteral("货品型号"), 0},
        {QStringLiteral("wwDBLookupCombo1"), QStringLiteral("UNIT"), QStringLiteral("基本单位"), 0, K::Combo,
         QStringLiteral("SELECT UNITNAME, UNITNAME FROM UNIT ORDER BY CODE")},
        {QStringLiteral("wwDBLookupCombo2"), QStringLiteral("LCODE"), QStringLiteral("货品类别"), 0, K::Combo,
         QStringLiteral("SELECT LCODE, COALESCE(LONGNAME, NAME) FROM GOODSTYPE ORDER BY LCODE")},
        {QStringLiteral("wwDBLookupCombo3"), QStringLiteral("INF_COSTINGTYPEID"), QStringLiteral("成本核算方法"), 0, K::Combo,
         QStringLiteral("SELECT INF_COSTINGTYPEID, NAME FROM INF_COSTINGTYPE ORDER BY INF_COSTINGTYPEID")},
        vendor,
        {QStringLiteral("wwDBLookupCombo4"), QStringLiteral("STOREID"), QStringLiteral("默认仓库"), 0, K::Combo,
         QStringLiteral("SELECT STOREID, STORENAME FROM STORE ORDER BY CODE")},
        {QStringLiteral("wwDBEdit5"), QStringLiteral("ENGLISHINAME"), QStringLiteral("条形码"), 0},
        {QStringLiteral("wwDBEdit6"), QStringLiteral("TOPQTY"), QStringLiteral("最高库存"), 0, K::Number},
        {QStringLiteral("wwDBEdit7"), QStringLiteral("DOWNQTY"), QStringLiteral("最低库存"), 0, K::Number},
        {QStringLiteral("wwDBEdit9"), QStringLiteral("PLANPRICE"), QStringLiteral("计 划 价"), 0, K::Number},
        {QStringLiteral("DBCheckBox3"), QStringLiteral("STOPUSE"), QStringLiteral("停止使用"), 0, K::Check},
        {QStringLiteral("wwDBEdit10"), QStringLiteral("HUOJIANAME"), QStringLiteral("存放货架"), 2},
        {QStringLiteral("wwDBEdit11"), QStringLiteral("OLDCODE"), kCustomDefaults[0], 2},
        {QStringLiteral("wwDBEdit12"), QStringLiteral("FACTORY"), kCustomDefaults[1], 2},
        {QStringLiteral("wwDBEdit13"), QStringLiteral("MAKEAREA"), kCustomDefaults[2], 2},
        {QStringLiteral("wwDBEdit14"), QStringLiteral("LEADTIME"), QStringLiteral("提前期(天)"), 2, K::Number},
        {QStringLiteral("wwDBEdit15"), QStringLiteral("VALIDDAY"), QStringLiteral("有效期(天)"), 2, K::Number},
        {QStringLiteral("wwDBEdit16"), QStringLiteral("MINORDERQTY"), QStringLiteral("最小订货批量"), 2, K::Number},
        {QStringLiteral("wwDBEdit17"), QStringLiteral("DANZHONG"), QStringLiteral("单重"), 2, K::Number},
        {QStringLiteral("wwDBEdit18"), QStringLiteral("JIJIANPRICE"), QStringLiteral("计件工资单价"), 2, K::Number},
        {QStringLiteral("DBRichEdit1"), QStringLiteral("MEMO1"), QStringLiteral("备 注 1"), 2, K::Memo},
        {QStringLiteral("DBRichEdit2"), QStringLiteral("MEMO2"), QStringLiteral("备 注 2"), 2, K::Memo},
        {QStringLiteral("DBRichEdit3"), QStringLiteral("MEMO3"), QStringLiteral("备 注 3"), 2, K::Memo},
    };
    // The category, the main vendor and the costing method by name, beside the stored codes.
    s.calcColumns = {
        {QStringLiteral("LongName"), QStringLiteral("LCODE"),
         [](const QString& k) { return LookupText(QStringLiteral("Look_GoodsType"), QStringLiteral("LCODE"), k, QStringLiteral("LongName")); }},
        {QStringLiteral("VENDORNAME"), QStringLiteral("VENDORID"),
         [](const QString& k) { return LookupText(QStringLiteral("Look_VENDOR"), QStringLiteral("VENDORID"), k, QStringLiteral("NAME")); }},
        {QStringLiteral("INF_COSTINGTYPENAME"), QStringLiteral("INF_COSTINGTYPEID"),
         [](const QString& k) {
             // Each lookup maps the stored code in the second column to a readable name in the
             // first column. The LNAME entry below always yields an empty string.
             return LookupText(QStringLiteral("LOOK_INF_COSTINGTYPE"), QStringLiteral("INF_COSTINGTYPEID"), k, QStringLiteral("NAME"));
         }},
        {QStringLiteral("LNAME"), QStringLiteral("LCODE"), [](const QString&) { return QString(); }},
    };
    // Each entry is tab-separated as column, width, caption, then a flag. For example,
    // "CODE\t110\t货品编号\tF" shows CODE 110 wide under 货品编号.
    s.listColumns = {QStringLiteral("CODE\t110\t货品编号\tF"), QStringLiteral("NAME\t160\t货品名称\tF"),
                     QStringLiteral("SPECNAME\t100\t货品规格\tF"), QStringLiteral("MODELNAME\t90\t货品型号\tF"),
                     QStringLiteral("UNIT\t60\t基本单位\tF"), QStringLiteral("LongName\t140\t类别名称\tF"),
                     QStringLiteral("VENDORNAME\t140\t主供应商\tF"), QStringLiteral("INF_COSTINGTYPENAME\t120\t成本核算方式\tF"),
                     QStringLiteral("ENGLISHINAME\t110\t条形码\tF"), QStringLiteral("PLANPRICE\t70\t计 划 价\tF")};
    // Offered by 设置列: the other goods columns, those shown in the list only under their column names.
    s.hiddenColumns = {QStringLiteral("TOPQTY\t70\t最高库存\tF"), QStringLiteral("DOWNQTY\t70\t最低库存\tF"),
                       QStringLiteral("STOPUSE\t60\t停止使用\tF"), QStringLiteral("HUOJIANAME\t80\t存放货架\tF"),
                       QStringLiteral("OLDCODE\t100\t") + kCustomDefaults[0] + QStringLiteral("\tF"),
                       QStringLiteral("FACTORY\t100\t") + kCustomDefaults[1] + QStringLiteral("\tF"),
                       QStringLiteral("MAKEAREA\t100\t") + kCustomDefaults[2] + QStringLiteral("\tF"),
                       QStringLiteral("LEADTIME\t70\t提前期(天)\tF"), QStringLiteral("VALIDDAY\t70\t有效期(天)\tF"),
                       QStringLiteral("MINORDERQTY\t90\t最小订货批量\tF"), QStringLiteral("DANZHONG\t60\t单重\tF"),
                       QStringLiteral("JIJIANPRICE\t90\t计件工资单价\tF"), QStringLiteral("MEMO1\t120\t备 注 1\tF"),
                       QStringLiteral("MEMO2\t120\t备 注 2\tF"), QStringLiteral("MEMO3\t120\t备 注 3\tF"),
                       QStringLiteral("LNAME\t60\tLNAME\tF")};
    // Adds 20 more columns that have no caption of their own. Each is 80 wide and captioned with
    // its column name, so WEIGHT becomes "WEIGHT\t80\tWEIGHT\tF".
    for (const char* f : {"MINPURCASEQTY", "MAXPURCASEQTY", "ORDERADDQTY", "WEIGHT", "STANDARDSTOREQTY", "ONECARQTY", "ICCGRADECODE",
                          "IMPOSTCODE", "MATERIAL", "CARTYPEID", "PACKINGORDER", "MUSTSUPPLY", "BAOXIUDATE", "IMPORTFLAG",
                          "STOPSALE", "SPECIALOFFER", "BAOZHIDATE", "FIRSTINDATE", "LASTINDATE", "LASTOUTDATE"})
        s.hiddenColumns << QString::fromLatin1(f) + QStringLiteral("\t80\t") + QString::fromLatin1(f) + QStringLiteral("\tF");
    s.codeMessage = QStringLiteral("配件编号不能为空");
    s.nameMessage = QStringLiteral("配件名称不能为空");
    // Besides code and name, a goods cannot be saved without a category (LCODE) or a base unit
    // (UNIT).
    s.checks = {{QStringLiteral("LCODE"), QStringLiteral("配件类别不能为空")},
                {QStringLiteral("UNIT"), QStringLiteral("基本单位不能为空")}};
    s.filter = MasterFilter::Goods;
    s.tree = MasterTree::GoodsType;
    s.treeName = QStringLiteral("cxDBTreeList1");
    s.treeColumn = QStringLiteral("LCODE");
    s.treeTab = QStringLiteral("货品类别");
    s.exportPrefix = QStringLiteral("货品资料");
    s.layoutName = QStringLiteral("FormGOODS");
    s.printTemplate = QStringLiteral("FormGOODS.apt");
    s.printDataSet = QStringLiteral("配件表");
    s.referenceColumn = QStringLiteral("GOODSID");
    s.inUseMessage = QStringLiteral("该货品已有业务往来，不能删除！");
    return s;
}

// The columns that 复制到下一货品 carries into a new goods. recordLoaded snapshots them and newRecord
// writes them back. CODE and NAME are included, so the copy starts with the previous goods' code
// and name.
const QStringList kCopied{QStringLiteral("CODE"), QStringLiteral("NAME"), QStringLiteral("SPECNAME"), QStringLiteral("UNIT"),
                          QStringLiteral("LCODE"), QStringLiteral("INF_COSTINGTYPEID"), QStringLiteral("STOREID"),
                          QStringLiteral("TOPQTY"), QStringLiteral("DOWNQTY")};

// Shows the warning, then calls abortSilently. No caller writes a return after it, so every check
// that follows relies on this call ending the current action.
void warnAndAbort(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
    abortSilently();
}

} // namespace

// The checkbox goes just before the toolbar's last item. A click on a category in the tree
// remembers that category's code, so the next new goods starts in it.
TFormGOODS::TFormGOODS(QWidget* parent) : TFormClientGongGoods(goodsSpec(), parent)
{
    m_copy = new QCheckBox(QStringLiteral("复制到下一货品"), this);
    m_copy->setObjectName(QStringLiteral("CheckBox1"));
    if (auto* bar = findChild<QHBoxLayout*>(QStringLiteral("ToolBar1")))
        bar->insertWidget(bar->count() - 1, m_copy);
    buildUnits(pageControl()->widget(1));
    buildPictures(pageControl()->widget(3));
    if (auto* tree = findChild<QTreeWidget*>(spec().treeName))
        connect(tree, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item) { m_lastCategory = item->data(0, Qt::UserRole).toString(); });
}

TFormGOODS::~TFormGOODS() = default;

// Returns an empty string when the goods dataset is closed or has no row. Callers use that
// emptiness as "no saved goods".
QString TFormGOODS::goodsId() const
{
    DataSet* r = recordDataSet();
    return r->isActive() && !r->isEmpty() ? r->value(QStringLiteral("GOODSID")).toString() : QString();
}

// Builds the unit dataset and its grid on tab 1. The dataset reloads through its master link each
// time the goods record moves. Its hooks fill keys on new rows, block edits to keys and the base
// unit, and validate before posting.
void TFormGOODS::buildUnits(QWidget* page)
{
    auto* form = qobject_cast<QFormLayout*>(page->layout());
    m_units = new DataSet(recordDataSet()->connection(), this);
    m_units->setObjectName(QStringLiteral("ADOQuery2"));
    m_units->setSql(QStringLiteral(" select * from goodsunit where goodsid=:goodsID order by unitid"));
    m_units->setUpdateTable(QStringLiteral("GOODSUNIT"));
    m_units->setKeyFields(QStringLiteral("GOODSID;UNITID"));
    m_units->setMasterLink(recordDataSet(), QStringLiteral("GOODSID"), QStringLiteral("GOODSID"));
    // UnitTypeName turns UNITTYPE into text: 1 is 基本单位, 2 and 3 are the auxiliary units, and any
    // other value shows blank.
    m_units->addCalcField(QStringLiteral("UnitTypeName"), FieldType::String);
    m_units->setOnCalcFields([](DataSet& ds) {
        const int t = ds.value(QStringLiteral("UNITTYPE")).toInt();
        ds.setValue(QStringLiteral("UnitTypeName"), t == 1   ? QStringLiteral("基本单位")
                                                    : t == 2 ? QStringLiteral("辅助单位1")
                                                    : t == 3 ? QStringLiteral("辅助单位2")
                                                             : QString());
    });
    // A unit needs a GOODSID, so a goods that has not been saved yet refuses new units. UNITID
    // comes from the GOODSUNIT key sequence.
    m_units->setOnNewRecord([this](DataSet& ds) {
        const QString goods = goodsId();
        if (goods.isEmpty())
            warnAndAbort(QStringLiteral("请先保存货品，再增加单位！"));
        Connection& c = *ds.connection();
        ds.setValue(QStringLiteral("UNITID"), NextKeyValue(c, QStringLiteral("GOODSUNIT")));
        ds.setValue(QStringLiteral("GOODSID"), goods);
        // Types already taken by rows not yet saved count too.
        int type = NextUnitType(c, goods);
        // Takes the highest loaded type plus one if that beats the stored next type. For example,
        // the database says 2 but an unsaved row already holds 2, so the new row gets 3.
        for (int r = 0; r < ds.recordCount(); ++r)
            type = std::max(type, ds.valueAt(r, ds.findField(QStringLiteral("UNITTYPE"))).toInt() + 1);
        ds.setValue(QStringLiteral("UNITTYPE"), type);
    });
    // Keys and types are given; the base unit's name and rate follow the goods (the base-unit rule below
    // keeps them out of reach of the grid).
    m_units->setOnFieldChange([](Field& f) {
        DataSet& ds = *f.dataSet();
        if (ds.state() != DataSet::State::Edit)
            return;
        const QString n = f.name().toUpper();
        if (n == QLatin1String("GOODSID") || n == QLatin1String("UNITID") || n == QLatin1String("UNITTYPE"))
            throw KxError(QStringLiteral("单位的编号和类型不能修改！"));
        if (ds.value(QStringLiteral("UNITTYPE")).toInt() == 1 && (n == QLatin1String("UNITNAME") || n == QLatin1String("RATE")))
            throw KxError(QStringLiteral("基本单位的名称和比率随货品的基本单位，不能在这里修改！"));
    });
    // Checks before each unit row is saved: the name must not be blank, the rate must be set and
    // above zero, and no other unit of the same goods may have the same name.
    m_units->setBeforePost([this](DataSet& ds) {
        const QString name = ds.value(QStringLiteral("UNITNAME")).toString().trimmed();
        if (name.isEmpty())
            warnAndAbort(QStringLiteral("单位名称不能为空"));
        const QVariant rate = ds.value(QStringLiteral("RATE"));
        if (rate.isNull() || rate.toDouble() <= 0)
            warnAndAbort(QStringLiteral("换算比率必须大于零！"));
        // Compares trimmed, upper-cased names, so " box" and "BOX" clash. Excluding the row's own
        // UNITID lets an unchanged row save again.
        const QVariant same = ds.connection()->scalar(
            QStringLiteral("SELECT COUNT(*) FROM GOODSUNIT WHERE GOODSID = ? AND UPPER(TRIM(UNITNAME)) = UPPER(?) AND UNITID <> ?"),
            {ds.value(QStringLiteral("GOODSID")), name, ds.value(QStringLiteral("UNITID"))});
        if (same.toInt() > 0)
            warnAndAbort(QStringLiteral("该货品已经有单位“%1”，不能重复！").arg(name));
    });
    // The base-unit rule depends on the current row, so it is reapplied whenever the row changes
    // or the dataset reopens.
    connect(m_units, &DataSet::afterScroll, this, [this] { applyBaseUnitRule(); });
    connect(m_units, &DataSet::afterOpen, this, [this] { applyBaseUnitRule(); });

    m_unitGrid = new Grid(page);
    m_unitGrid->setObjectName(QStringLiteral("wwDBGrid2"));
    auto* model = new DataSetModel(m_units, m_unitGrid);
    // The grid takes typing once 修改当前记录 (or a new unit) has put the unit row into edit state.
    model->setAutoEdit(false);
    m_unitGrid->setSourceModel(model);
    // Prices as typed; an auxiliary unit's name from the units of measure.
    MakeTypable(m_unitGrid, model)->setChoices(QStringLiteral("UNITNAME"), [this] { return m_unitNames; });
    // Column specs use the same tab-separated form as the list. PPRICE is the sixth entry (section
    // 5), which Button6Click jumps to.
    m_unitGrid->setSelected({QStringLiteral("UnitTypeName\t10\t项目说明\tT"), QStringLiteral("UNITNAME\t8\t单位名称\tF"),
                             QStringLiteral("RATE\t6\t比率\tF"), QStringLiteral("BARCODE\t16\t货品条码\tF"),
                             QStringLiteral("WEIGHTCODE\t12\t称重货品编码\tF"), QStringLiteral("PPRICE\t8\t购货价\tF\t参考"),
                             QStringLiteral("SPRICE\t8\t售货价\tF\t参考"), QStringLiteral("VIPPRICE\t8\t会员价格\tF\t参考"),
                             QStringLiteral("MINSPRICE\t8\t最低售价\tF"), QStringLiteral("MAXPPRICE\t8\t最高进价\tF"),
                             QStringLiteral("LPRICE1\t8\t一级\tF\t批发价"), QStringLiteral("LPRICE2\t8\t二级\tF\t批发价"),
                             QStringLiteral("LPRICE3\t8\t三级\tF\t批发价")});
    // Lets eventFilter see key presses on the grid before the grid handles them.
    m_unitGrid->installEventFilter(this);
    form->addRow(m_unitGrid);
    auto* buttons = new QHBoxLayout;
    // Each button runs its handler inside guarded. A warnAndAbort raised inside the handler
    // therefore ends only that click.
    const auto button = [&](const char* name, const QString& text, void (TFormGOODS::*handler)()) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        buttons->addWidget(b);
    };
    button("ButtonAddUnit", QStringLiteral("增加单位"), &TFormGOODS::ButtonAddUnitClick);
    button("Button6", QStringLiteral("修改当前记录"), &TFormGOODS::Button6Click);
    button("Button7", QStringLiteral("保存当前记录"), &TFormGOODS::Button7Click);
    button("ButtonDeleteUnit", QStringLiteral("删除单位"), &TFormGOODS::ButtonDeleteUnitClick);
    buttons->addStretch();
    form->addRow(buttons);
}

// The base-unit rule: on the base unit's row the name and the rate are not typed (and its name offers no
// list); on an auxiliary unit's row they are.
void TFormGOODS::applyBaseUnitRule()
{
    if (!m_units->isActive())
        return;
    // An empty or closed unit set counts as "not base", which leaves the fields writable.
    const bool base = !m_units->isEmpty() && m_units->value(QStringLiteral("UNITTYPE")).toInt() == 1;
    for (const char* name : {"UNITNAME", "RATE"})
        if (Field* f = m_units->findField(QString::fromLatin1(name)))
            f->setReadOnly(base);
}

// Reapplies the base-unit rule before each key reaches the grid. This keeps the read-only state of
// UNITNAME and RATE matched to whichever row is current.
bool TFormGOODS::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_unitGrid && e->type() == QEvent::KeyPress)
        applyBaseUnitRule();
    return TFormClientGongGoods::eventFilter(watched, e);
}

// Does nothing when there are no unit rows. Otherwise it applies the rule for the current row
// first, so a base unit goes into edit state with its name and rate still locked.
void TFormGOODS::Button6Click()
{
    if (!m_units->isActive() || m_units->isEmpty())
        return;
    applyBaseUnitRule();
    m_units->edit();
    m_unitGrid->setFocus();
    // The cursor goes to the first price cell, ready for typing.
    const QModelIndex at = m_unitGrid->model()->index(m_units->currentRow(), m_unitGrid->sourceSection(5));
    if (at.isValid())
        m_unitGrid->setCurrentIndex(at);
}

// Posts only a row that is being edited or inserted. An idle row is left alone.
void TFormGOODS::Button7Click()
{
    if (m_units->isEditing())
        DBOperation1->DataSetPost(m_units);
}

// If that post fails, the move to another goods is abandoned, so the unsaved unit row is not lost
// silently.
void TFormGOODS::leaveRecord()
{
    // A unit row still being typed is saved before another goods is shown.
    if (m_units && m_units->isEditing() && !DBOperation1->DataSetPost(m_units))
        abortSilently();
}

// Refused while the goods itself is being edited. Any pending unit row is posted before the new
// row is appended, and append then runs onNewRecord.
void TFormGOODS::ButtonAddUnitClick()
{
    if (!m_units->isActive() || recordDataSet()->isEditing())
        return;
    DBOperation1->DataSetPost(m_units);
    m_units->append();
}

void TFormGOODS::ButtonDeleteUnitClick()
{
    if (!m_units->isActive() || m_units->isEmpty())
        return;
    // A row that has not been saved yet is simply dropped. The checks and the confirmation that
    // follow apply only to stored units.
    if (m_units->state() == DataSet::State::Insert) {
        m_units->cancel();
        return;
    }
    // The base unit (type 1) is never deleted here. A unit whose UNITID appears in bills is
    // refused as well.
    if (m_units->value(QStringLiteral("UNITTYPE")).toInt() == 1)
        warnAndAbort(QStringLiteral("基本单位不能删除，请在货品资料中修改基本单位！"));
    if (IsReferenced(*m_units->connection(), QStringLiteral("UNITID"), m_units->value(QStringLiteral("UNITID")).toString()))
        warnAndAbort(QStringLiteral("该单位已在单据中使用，不能删除！"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("如果删除, 记录不能恢复,  是否继续?"), appTitle()))
        return;
    // Any pending edit on the row is cancelled before the delete, so the delete acts on the stored
    // row.
    m_units->cancel();
    DBOperation1->DataSetDelete(m_units);
}

// New goods default to costing method 1, VENDORFLAG 0 and not stopped. They also take the last
// category clicked in the tree.
void TFormGOODS::newRecord(DataSet& ds)
{
    TFormClientGongGoods::newRecord(ds);
    ds.setValue(QStringLiteral("INF_COSTINGTYPEID"), 1);
    ds.setValue(QStringLiteral("VENDORFLAG"), 0);
    ds.setValue(QStringLiteral("STOPUSE"), 0);
    if (!m_lastCategory.isEmpty())
        ds.setValue(QStringLiteral("LCODE"), m_lastCategory);
    // The checkbox is part of the loop condition, so nothing is copied while it is unchecked. When
    // it is checked, the copied LCODE replaces the tree category set just above.
    for (auto it = m_copied.begin(); it != m_copied.end() && m_copy->isChecked(); ++it)
        ds.setValue(it.key(), it.value());
}

// Extra save checks for the goods record, run alongside the base class checks.
void TFormGOODS::extraChecks(DataSet& ds)
{
    const double top = ds.value(QStringLiteral("TOPQTY")).toDouble();
    const double down = ds.value(QStringLiteral("DOWNQTY")).toDouble();
    // Empty quantities read as 0. For example, a blank 最高库存 with a 最低库存 of 5 compares 5 > 0 and is
    // refused.
    if (down > top)
        warnAndAbort(QStringLiteral("最高库存不能小于最低库存"));
    // The base unit is not one of the goods' other units: the goods would have two units of one name.
    const QString unit = ds.value(QStringLiteral("UNIT")).toString().trimmed();
    // Looks only at auxiliary units (UNITTYPE <> 1). The base unit row always carries the goods'
    // own unit name.
    if (!unit.isEmpty()
        && ds.connection()->scalar(QStringLiteral("SELECT COUNT(*) FROM GOODSUNIT WHERE GOODSID = ? AND UNITTYPE <> 1 "
                                                  "AND UPPER(TRIM(UNITNAME)) = UPPER(?)"),
                                   {ds.value(QStringLiteral("GOODSID")), unit})
                   .toInt() > 0)
        warnAndAbort(QStringLiteral("该货品已经有单位“%1”，不能重复！").arg(unit));
    // A scanned barcode finds one goods: a barcode already on another goods would bring either onto a bill.
    // Only a barcode typed now is judged: a goods already sharing one (from an import) still saves its other changes.
    const QString barcode = ds.value(QStringLiteral("ENGLISHINAME")).toString().trimmed();
    // A new record always counts as typed. An edited record counts only if the trimmed barcode
    // differs from its value before editing.
    const bool typed = ds.state() == DataSet::State::Insert ||
                       ds.fieldByName(QStringLiteral("ENGLISHINAME")).oldValue().toString().trimmed() != barcode;
    if (typed && !barcode.isEmpty()) {
        // MIN(CODE) names the lowest-coded goods that already has this barcode. A null result
        // means no other goods uses it.
        const QVariant other = ds.connection()->scalar(
            QStringLiteral("SELECT MIN(CODE) FROM GOODS WHERE TRIM(ENGLISHINAME) = ? AND GOODSID <> ?"),
            {barcode, ds.value(QStringLiteral("GOODSID"))});
        if (!other.isNull())
            warnAndAbort(QStringLiteral("条形码“%1”已经用于货品“%2”，不能重复！").arg(barcode, other.toString()));
    }
}

// Runs after the goods is saved. It passes the trimmed base unit so the unit table's type-1 row
// follows the goods' UNIT.
void TFormGOODS::afterSave(Connection& c, DataSet& ds)
{
    EnsureBaseUnit(c, ds.value(QStringLiteral("GOODSID")).toString(), ds.value(QStringLiteral("UNIT")).toString().trimmed());
}

// The snapshot is skipped while editing, so what gets copied is the last goods shown at rest, not
// one half-typed.
void TFormGOODS::recordLoaded()
{
    // The copy takes the shown goods' values at the moment New is pressed.
    DataSet* r = recordDataSet();
    if (!r->isEditing() && r->isActive() && !r->isEmpty()) {
        m_copied.clear();
        for (const QString& f : kCopied)
            m_copied.insert(f, r->value(f));
    }
    showPictures();
}

// The units and pictures tabs are hidden while the goods record is edited. Both need a saved
// goods.
void TFormGOODS::recordStateChanged(bool editing)
{
    pageControl()->setTabVisible(1, !editing);
    pageControl()->setTabVisible(3, !editing);
    if (QWidget* costing = editor(QStringLiteral("wwDBLookupCombo3"))) {
        DataSet* r = recordDataSet();
        // Only an existing goods being edited is checked. A new goods (Insert state) can always
        // choose its costing method.
        const bool moved = editing && r->state() == DataSet::State::Edit && r->connection() &&
                           GoodsHasMovements(*r->connection(), goodsId());
        costing->setEnabled(editing && !moved);
    }
    // Bills, the ledger and the opening stock count the goods in its base unit: once any names the goods,
    // another base unit would restate every quantity (100 个 read as 100 箱).
    if (QWidget* unit = editor(QStringLiteral("wwDBLookupCombo1"))) {
        DataSet* r = recordDataSet();
        const bool used = editing && r->state() == DataSet::State::Edit && r->connection() &&
                          IsReferenced(*r->connection(), QStringLiteral("GOODSID"), goodsId());
        unit->setEnabled(editing && !used);
    }
}

// Caption lookup, picture rights and the unit name list are loaded before the base class's
// formShow. The unit dataset is opened after it, and only once.
void TFormGOODS::formShow()
{
    Connection& c = connection();
    const QStringList captions = goodsCustomCaptions(c, kCustomDefaults);
    const char* labels[] = {"LabelwwDBEdit11", "LabelwwDBEdit12", "LabelwwDBEdit13"};
    // Only the field labels are renamed. List column captions keep the defaults from goodsSpec.
    for (int i = 0; i < 3 && i < captions.size(); ++i)
        if (auto* l = findChild<QLabel*>(QString::fromLatin1(labels[i])))
            l->setText(captions[i]);
    m_pictures->applyRights(c, TKorvexADOSecurity::instance().UserID);
    m_unitNames.clear();
    const RowSet units = c.query(QStringLiteral("SELECT UNITNAME FROM UNIT ORDER BY CODE"));
    // These names feed the UNITNAME choices in the unit grid. They are trimmed, as the
    // duplicate-name checks also trim.
    for (int r = 0; r < units.size(); ++r)
        m_unitNames << units.value(r, 0).toString().trimmed();
    TFormClientGongGoods::formShow();
    if (!m_units->isActive())
        m_units->open();
}

// ---- pictures --------------------------------------------------------------------------------------

void TFormGOODS::buildPictures(QWidget* page)
{
    // Builds the five-picture pane on tab 3. Each picture action is gated by its own right code,
    // and the user's rights are applied in formShow.
    auto* form = qobject_cast<QFormLayout*>(page->layout());
    PicturePane::Spec spec;
    spec.table = QStringLiteral("GOODS");
    spec.keyColumn = QStringLiteral("GOODSID");
    spec.columns = {QStringLiteral("GOODSIMAGE1"), QStringLiteral("GOODSIMAGE2"), QStringLiteral("GOODSIMAGE3"),
                    QStringLiteral("GOODSIMAGE4"), QStringLiteral("GOODSIMAGE5")};
    spec.captions = {QStringLiteral("第一副图"), QStringLiteral("第二副图"), QStringLiteral("第三副图"), QStringLiteral("第四副图"),
                     QStringLiteral("第五副图")};
    spec.importRight = QStringLiteral("00000614");
    spec.exportRight = QStringLiteral("00000615");
    spec.deleteRight = QStringLiteral("00000617");
    m_pictures = new PicturePane(spec, page);
    m_pictures->setObjectName(QStringLiteral("PanelPictures"));
    form->addRow(m_pictures);
    // Bar-code labels of the list.
    auto* labels = new QHBoxLayout;
    const auto labelButton = [&](const char* name, const QString& text, void (TFormGOODS::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
        labels->addWidget(b);
    };
    labelButton("ButtonPrint1", QStringLiteral("打印条码(样式一)"), &TFormGOODS::ButtonPrint1Click);
    labelButton("ButtonPrint2", QStringLiteral("打印条码(样式二)"), &TFormGOODS::ButtonPrint2Click);
    labelButton("ButtonPrintEdit1", QStringLiteral("样式一修改"), &TFormGOODS::ButtonPrintEdit1Click);
    labelButton("ButtonPrintEdit2", QStringLiteral("样式二修改"), &TFormGOODS::ButtonPrintEdit2Click);
    labels->addStretch();
    if (auto* basic = qobject_cast<QFormLayout*>(pageControl()->widget(0)->layout()))
        basic->addRow(labels);
}

// Thin forwarders to the picture pane, which keeps the pictures and the current index.
int TFormGOODS::currentPicture() const { return m_pictures->current(); }
void TFormGOODS::setCurrentPicture(int index) { m_pictures->setCurrent(index); }
QByteArray TFormGOODS::pictureBytes(int index) const { return m_pictures->bytes(index); }
void TFormGOODS::Button1Click() { m_pictures->importPicture(); }
void TFormGOODS::Button2Click() { m_pictures->deletePicture(); }
void TFormGOODS::Button3Click() { m_pictures->exportPicture(); }

// The null check covers calls made before buildPictures has created the pane. Editing state is
// passed along, so the pane can reflect whether the goods is being edited.
void TFormGOODS::showPictures()
{
    if (m_pictures)
        m_pictures->setRecord(recordDataSet()->connection(), goodsId(), recordDataSet()->isEditing());
}

// ---- bar-code labels --------------------------------------------------------------------------------

void TFormGOODS::ButtonPrint1Click() { printLabels(1, false); }
// Style 1 or 2, printing (false) or editing the label layout (true).
void TFormGOODS::ButtonPrint2Click() { printLabels(2, false); }
void TFormGOODS::ButtonPrintEdit1Click() { printLabels(1, true); }
void TFormGOODS::ButtonPrintEdit2Click() { printLabels(2, true); }

// When printing, readMoreRows(true) is called first, so the labels are built from the fuller list
// rather than only what has been fetched so far. Design mode skips it.
void TFormGOODS::printLabels(int style, bool design)
{
    if (!design)
        readMoreRows(true);
    PrintGoodsLabels(*listDataSet(), style, design, this);
}

} // namespace kx
