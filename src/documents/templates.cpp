/*
 * Template bill windows and their pickers. templateSpec builds a GoodsBillSpec from the bill
 * kind's tables and prefix, with no pricing and a fixed set of columns. TFormDoubleTableMBROOT
 * adds the template's product to the master as calculated fields, reusing header editors to show
 * them. The TFormDoubleTableMB methods pick that product and its unit, and enable or disable the
 * template through FLAGPOST. Enabling refuses consignment or batch goods. TDLGFormMB lists the
 * enabled templates of one kind, filtered by the product's category, code and name, with the
 * current template's lines below it through a master link.
 */
#include "documents/templates.h"

#include "ui_formdoubletable.h"

#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/global.h"
#include "app/picklists.h"
#include "app/rowaccess.h"
#include "app/systeminfo.h"
#include "data/billkinds.h"
#include "data/dataset.h"
#include "data/dialect.h"
#include "documents/billbinder.h"
#include "documents/goodsbills.h"
#include "documents/launchers.h"
#include "printing/report.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/fitwindow.h"
#include "widgets/listviews.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx::documents {

namespace {

// Shows the warning, then ends the action; callers rely on it never returning.
[[noreturn]] void refuse(const QString& t)
{
    Global().AccessDialog.ShowWarning(t);
    abortSilently();
}

GoodsBillSpec templateSpec(int type, const char* caption)
{
    // The tables and prefix come from the kind registered for this type.
    const BillKind* k = billKindByType(type);
    GoodsBillSpec s;
    s.masterTable = k->masterTable();
    s.detailTable = k->detailTable();
    s.prefix = QLatin1String(k->prefix);
    s.inOutFlag = 1;
    s.billType = type;
    s.caption = QString::fromUtf8(caption);
    s.pricing = PricingFamily::None;
    s.allPeriods = true;
    s.lineColumns = QStringList{billColumn("GOODSCODE", 16, "货品编号"), billColumn("GOODSNAME", 30, "货品名称"),
                                billColumn("SPECNAME", 20, "规格"), billColumn("MODELNAME", 20, "型号"),
                                billColumn("UNIT", 5, "单位"), billColumn("UNITQTY", 10, "数量"),
                                billColumn("UNIT1", 10, "辅助单位", true), billColumn("HUANSUANLV", 10, "换算率", true),
                                billColumn("FUZHUQTY", 10, "辅助数量", true), billColumn("OLDCODE", 10, "自定义项目一(货品)", true),
                                billColumn("FACTORY", 6, "自定义项目二(货品)", true), billColumn("MAKEAREA", 6, "自定义项目三(货品)", true)};
    // Adds USER_NAME1 to USER_NAME5; i - 1 picks the matching character. E.g. i=3 gives
    // "USER_NAME3\t20\t自定义项目三(单据)\tF".
    for (int i = 1; i <= 5; ++i)
        s.lineColumns << QStringLiteral("USER_NAME%1\t20\t自定义项目%2(单据)\tF").arg(i).arg(QStringLiteral("一二三四五").at(i - 1));
    s.lineColumns << billColumn("MEMO", 20, "备注") << billColumn("LONGNAME", 50, "货品类别", true);
    s.listColumns = QStringList{billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号"),
                                billColumn("GOODSCODE", 12, "货品编号"), billColumn("GOODSNAME", 16, "货品名称"),
                                billColumn("SPECNAME", 10, "规格"), billColumn("MODELNAME", 10, "型号"),
                                billColumn("UNIT", 6, "单位"), billColumn("FLAGPOSTNAME", 8, "单据状态"),
                                billColumn("MAKEMAN", 8, "制单人"), billColumn("POSTMAN", 8, "启用人")};
    s.empCaption = QStringLiteral("负责人：");
    s.defaultPrice = DefaultPrice::None;
    return s;
}

// A template cannot hold goods supplied on consignment (each of their bill lines names its own vendor)
// nor goods costed by batch: the goods' own flags, read from the goods, refuse them.
void refuseUnsupportedGoods(Connection& c, const QString& goodsId)
{
    const RowSet g = c.query(QStringLiteral("SELECT NAME, VENDORFLAG, INF_COSTINGTYPEID FROM GOODS WHERE GOODSID = ?"), {goodsId});
    // An id with no GOODS row is let through.
    if (g.isEmpty())
        return;
    const QString name = g.value(0, 0).toString();
    // Column 1 is VENDORFLAG and column 2 is INF_COSTINGTYPEID, in the select's order.
    if (g.value(0, 1).toInt() == 1)
        refuse(QStringLiteral("货品:") + name + QStringLiteral("为供应代销货品，此单据模板不支持！"));
    if (g.value(0, 2).toInt() == 2)
        refuse(QStringLiteral("货品:") + name + QStringLiteral("为批次货品，此单据模板不支持！"));
}

} // namespace

// ---- the template windows ------------------------------------------------------------------------------

TFormDoubleTableMBROOT::TFormDoubleTableMBROOT(QWidget* parent, int billType, const char* caption)
    : TFormDoubleTable(parent, templateSpec(billType, caption))
{
}

// The product's columns of the template master, as the goods columns of a line.
const char* const kProductColumns[] = {"GOODSCODE", "GOODSNAME", "SPECNAME", "MODELNAME", "UNIT"};

void TFormDoubleTableMBROOT::defineMasterFields()
{
    TFormDoubleTable::defineMasterFields();
    // Added after the base fields so the product's columns exist for qryMasterCalcFields.
    for (const char* n : kProductColumns)
        qryMaster->addCalcField(QLatin1String(n), FieldType::String);
    // The product's code and name as the template's own fields are titled.
    qryMaster->findField(QStringLiteral("GOODSCODE"))->setDisplayLabel(QStringLiteral("配件编码"));
    qryMaster->findField(QStringLiteral("GOODSNAME"))->setDisplayLabel(QStringLiteral("配件名称"));
}

void TFormDoubleTableMBROOT::qryMasterCalcFields()
{
    TFormDoubleTable::qryMasterCalcFields();
    // One query per calculated record. Without a product, or with no goods row, the five columns
    // are set blank.
    const QString goods = fieldText(qryMaster, "GOODSID").trimmed();
    QVariantList v{QString(), QString(), QString(), QString(), QString()};
    if (!goods.isEmpty()) {
        // The SELECT's order must match kProductColumns, since values are copied by position. The
        // LEFT JOIN leaves the unit name null when the master's UNITID is not a unit of that
        // goods.
        const RowSet r = connection().query(
            QStringLiteral("SELECT G.CODE, G.NAME, G.SPECNAME, G.MODELNAME, U.UNITNAME FROM GOODS G LEFT JOIN GOODSUNIT U "
                           "ON U.GOODSID = G.GOODSID AND U.UNITID = ? WHERE G.GOODSID = ?"),
            {fieldText(qryMaster, "UNITID"), goods});
        if (!r.isEmpty())
            for (int i = 0; i < 5; ++i)
                v[i] = r.value(0, i);
    }
    for (int i = 0; i < 5; ++i)
        qryMaster->setValue(QLatin1String(kProductColumns[i]), v[i]);
    // FLAGPOST "1" shows 已启用; any other value shows blanks.
    qryMaster->setValue(QStringLiteral("FLAGPOSTNAME"),
                        fieldText(qryMaster, "FLAGPOST") == QLatin1String("1") ? QStringLiteral("已启用") : QStringLiteral("      "));
}

TFormDoubleTableMBROOT::~TFormDoubleTableMBROOT() = default;

void TFormDoubleTableMBROOT::FormCreate()
{
    TFormDoubleTable::FormCreate();
    // The product in the header: its code (picked), name, size (规格), model and unit (picked).
    const auto show = [](QWidget* label, QLineEdit* edit, const char* field, const char* caption) {
        edit->setProperty("dataField", QLatin1String(field));
        edit->setReadOnly(true);
        edit->setProperty("boundReadOnly", true);
        edit->setEnabled(true);
        edit->setVisible(true);
        static_cast<QLabel*>(label)->setText(QString::fromUtf8(caption));
        label->setVisible(true);
    };
    show(ui->LabelwwDBComboDlg1, ui->wwDBComboDlg1, "GOODSCODE", "货品编号：");
    show(ui->LabelINVOICECODE, ui->wwDBEditINVOICECODE, "GOODSNAME", "货品名称：");
    show(ui->LabelwwDBEdit4, ui->wwDBEdit4, "MODELNAME", "货品型号：");
    // Size and unit have no editors in the base header. They get a new row, placed at grid row 6
    // and spanning six columns of layoutPanel6.
    auto* more = new QWidget(ui->Panel6);
    more->setObjectName(QStringLiteral("PanelProduct"));
    auto* row = new QHBoxLayout(more);
    row->setContentsMargins(0, 0, 0, 0);
    const auto add = [&](const char* name, const char* label) {
        auto* l = new QLabel(more);
        l->setObjectName(QStringLiteral("Label") + QLatin1String(name));
        auto* e = new QLineEdit(more);
        e->setObjectName(QLatin1String(name));
        row->addWidget(l);
        row->addWidget(e);
        return std::pair{l, e};
    };
    auto [specLabel, spec] = add("wwDBEdit6", "货品规格：");
    auto [unitLabel, unit] = add("wwDBComboDlg2", "单位：");
    show(specLabel, spec, "SPECNAME", "货品规格：");
    show(unitLabel, unit, "UNIT", "单位：");
    ui->layoutPanel6->addWidget(more, 6, 0, 1, 6);
    // Tab reaches the product's size (规格) and unit after the header's other editors.
    QWidget::setTabOrder(ui->wwDBLookupComboIN, spec);
    QWidget::setTabOrder(spec, unit);
    // Registered with the binder so the new editors are bound. The unit editor's button opens the
    // unit picker.
    binder().addPanel(more);
    binder().addButton(unit, [this] { wwDBComboDlg2CustomDlg(); });
    // Footer: the responsible employee and the operator who enabled the template; no department.
    ui->LabelPOSTMAN->setText(QStringLiteral("启用："));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->Labelbumen, ui->wwDBComboDlgbumen, ui->LabelXIANGMU,
                                                      ui->wwDBComboDlgXIANGMU, ui->LabelBarcode, ui->EditBarcode,
                                                      ui->ToolButtonTxtInToBill, ui->ButtonSELECT})
        w->setVisible(false);
    ui->ToolButton1->setText(QStringLiteral("启用"));
    ui->ToolButton2->setText(QStringLiteral("取消启用"));
    readHeader();
}

void TFormDoubleTableMBROOT::setPrintVariables(printing::Report& report)
{
    // Totals are computed first so the footer's quantity is current.
    computeTotals();
    report.setVariable(QStringLiteral("数量合计"), footerText(QStringLiteral("UNITQTY")));
    // A template has no amounts.
    report.setVariable(QStringLiteral("金额合计"), QString());
}

void TFormDoubleTableMBROOT::qryDetailAfterInsert()
{
    TFormDoubleTable::qryDetailAfterInsert();
    // A new line starts with quantity 1.
    qryDetail->setValue(QStringLiteral("UNITQTY"), 1);
}

void TFormDoubleTableMBROOT::CheckSave()
{
    // No prices, warehouses or batches: a line without goods is dropped; the controller refuses an empty template.
    if (!DBOperation1->NeedSaveFlag)
        return;
    if (fieldText(qryMaster, "CODE").trimmed().isEmpty())
        refuse(QStringLiteral("单号不能为空！"));
    // A pending line edit is posted first. If the post fails, saving stops.
    if (!DBOperation1->DataSetPost(qryDetail))
        abortSilently();
    int i = 0;
    while (i < qryDetail->recordCount()) {
        qryDetail->moveTo(i + 1);
        if (fieldText(qryDetail, "GOODSID").trimmed().isEmpty()) {
            qryDetail->deleteRecord();
            continue;
        }
        ++i;
    }
}

void TFormDoubleTableMB::wwDBComboDlg1CustomDlg()
{
    // The product: a goods chosen in the goods picker, on its base unit.
    if (!masterEditing())
        return;
    // NeedSaveFlag is set only when a goods was chosen; the header is reread either way.
    if (SelectTemplateGoods(connection(), *qryMaster))
        DBOperation1->NeedSaveFlag = true;
    readHeader();
}

void TFormDoubleTableMB::wwDBComboDlg2CustomDlg()
{
    // Another unit of the product.
    if (!masterEditing() || fieldText(qryMaster, "GOODSID").trimmed().isEmpty())
        return;
    // Needs a product first. The picker writes the chosen unit into the master's unitid.
    if (PickGoodsUnit(connection(), *qryMaster, QStringLiteral("unitid")))
        DBOperation1->NeedSaveFlag = true;
    readHeader();
}

void TFormDoubleTableMB::ActionAccountExecute()
{
    if (masterEditing())
        refuse(QStringLiteral("请先保存或取消正在修改的模板"));
    if (qryMaster->isEmpty())
        refuse(QStringLiteral("没有模板可以启用"));
    Connection& c = connection();
    const QString code = fieldText(qryMaster, "CODE");
    const QString product = fieldText(qryMaster, "GOODSID");
    // The order of checks matters: not editing, not empty, product allowed, not already enabled,
    // user confirms, every line allowed. Only then is anything written.
    if (!product.trimmed().isEmpty())
        refuseUnsupportedGoods(c, product);
    if (fieldText(qryMaster, "FLAGPOST") == QLatin1String("1"))
        refuse(QStringLiteral("此") + code + QStringLiteral("模板已经启用了"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("启用此") + code + QStringLiteral("模板吗？"), appTitle()))
        abortSilently();
    // Lines are read from the detail table by BILLID in ITEMNO order, so it is the stored lines
    // that are checked.
    const RowSet lines = c.query(QStringLiteral("SELECT GOODSID FROM ") + spec().detailTable
                                     + QStringLiteral(" WHERE BILLID = ? ORDER BY ITEMNO"),
                                 {fieldText(qryMaster, "BILLID")});
    for (int r = 0; r < lines.size(); ++r)
        refuseUnsupportedGoods(c, lines.value(r, 0).toString());
    writeEnabled(true);
}

void TFormDoubleTableMB::ToolButton2Click()
{
    if (masterEditing())
        refuse(QStringLiteral("请先保存或取消正在修改的模板"));
    if (qryMaster->isEmpty())
        refuse(QStringLiteral("没有模板可以取消启用"));
    const QString code = fieldText(qryMaster, "CODE");
    // Disabling skips the goods checks.
    if (fieldText(qryMaster, "FLAGPOST") != QLatin1String("1"))
        refuse(QStringLiteral("此") + code + QStringLiteral("模板根本未启用！"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("取消启用此") + code + QStringLiteral("模板吗？"), appTitle()))
        abortSilently();
    writeEnabled(false);
}

void TFormDoubleTableMB::writeEnabled(bool enabled)
{
    qryMaster->edit();
    qryMaster->setValue(QStringLiteral("FLAGPOST"), enabled ? 1 : 0);
    // Only enabling records the operator; disabling leaves the previous POSTMAN.
    if (enabled)
        qryMaster->setValue(QStringLiteral("POSTMAN"), SystemInfo.UserName);
    qryMaster->post();
    try {
        qryMaster->applyUpdates();
    } catch (...) {
        // A failed apply drops the local FLAGPOST change before rethrowing.
        qryMaster->cancelUpdates();
        throw;
    }
    DBOperation1->SetControlsState();
    readHeader();
}

// The picker treats 511 as the issue kind.
TFormPLLLMBBILL::TFormPLLLMBBILL(QWidget* parent) : TFormDoubleTableMB(parent, 511, "批量领料模板")
{
    setObjectName(QStringLiteral("FormPLLLMBBILL"));
}

TFormCPJCMBBILL::TFormCPJCMBBILL(QWidget* parent) : TFormDoubleTableMB(parent, 512, "产品进仓模板")
{
    setObjectName(QStringLiteral("FormCPJCMBBILL"));
}

// ---- the pickers ---------------------------------------------------------------------------------------

TDLGFormMB::TDLGFormMB(Connection& c, int billType, QWidget* parent) : QDialog(parent), m_c(c), m_type(billType)
{
    const BillKind* k = billKindByType(billType);
    // The issue kind gets its own name, title, column set and a multiplier edit.
    const bool issue = billType == 511;
    setObjectName(issue ? QStringLiteral("DLGFormPLLLMB") : QStringLiteral("DLGFormCPJCMB"));
    setWindowTitle(issue ? QStringLiteral("选择批量领料模板") : QStringLiteral("选择产品进仓模板"));
    qryMaster = new DataSet(&c, this);
    qryMaster->setObjectName(QStringLiteral("qryMaster"));
    qryDetail = new DataSet(&c, this);
    qryDetail->setObjectName(QStringLiteral("qryDetail"));
    // The chosen template's lines, with their goods.
    qryDetail->setSql(QStringLiteral(" select D.*, G.CODE AS GOODSCODE, G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, "
                                     "U.UNITNAME AS UNIT from ")
                      + k->detailTable()
                      + QStringLiteral(" D LEFT JOIN GOODS G ON G.GOODSID = D.GOODSID LEFT JOIN GOODSUNIT U ON U.GOODSID = "
                                       "D.GOODSID AND U.UNITID = D.UNITID where D.BILLID=:BILLID ORDER BY D.ITEMNO"));
    // qryDetail's :BILLID comes from the current master row, so the lines follow the template
    // list.
    qryDetail->setMasterLink(qryMaster, QStringLiteral("BILLID"), QStringLiteral("BILLID"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new Grid(this);
    grid->setObjectName(QStringLiteral("wwDBGrid1"));
    QStringList columns{billColumn("CODE", 14, "模板单号"), billColumn("GOODSCODE", 12, "货品编号"),
                        billColumn("GOODSNAME", 16, "货品名称"), billColumn("SPECNAME", 10, "货品规格")};
    if (issue)
        columns << billColumn("MODELNAME", 10, "货品型号") << billColumn("UNIT", 6, "单位")
                << billColumn("OLDCODE", 10, "自定义项目一") << billColumn("FACTORY", 10, "自定义项目二")
                << billColumn("MAKEAREA", 10, "自定义项目三");
    else
        columns << billColumn("MODELNAME", 10, "型号") << billColumn("FACTORY", 10, "厂牌")
                << billColumn("MAKEAREA", 10, "产地") << billColumn("OLDCODE", 10, "原厂编号")
                << billColumn("UNIT", 6, "单位");
    grid->setSelected(columns);
    grid->setSourceModel(new DataSetModel(qryMaster, grid));
    // Moving the current grid row moves qryMaster, and with it the lines.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        guarded([&] {
            if (i.isValid() && qryMaster->isActive())
                qryMaster->setCurrentRow(i.row());
        });
    });
    layout->addWidget(grid);
    auto* lines = new Grid(this);
    lines->setObjectName(QStringLiteral("wwDBGrid2"));
    lines->setSelected({billColumn("GOODSCODE", 12, "货品编号"), billColumn("GOODSNAME", 16, "货品名称"),
                        billColumn("SPECNAME", 10, "规格"), billColumn("MODELNAME", 10, "型号"),
                        billColumn("UNIT", 6, "单位"), billColumn("UNITQTY", 10, "数量")});
    lines->setSourceModel(new DataSetModel(qryDetail, lines));
    layout->addWidget(lines);
    auto* filters = new QGridLayout;
    // Each row is a checkbox in column 0 and an edit in column 1 of the filter grid.
    const auto row = [&](int r, const char* box, const char* caption, const char* edit, QCheckBox*& b, QLineEdit*& e) {
        b = new QCheckBox(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(box));
        e = new QLineEdit;
        e->setObjectName(QLatin1String(edit));
        filters->addWidget(b, r, 0);
        filters->addWidget(e, r, 1);
    };
    // The category is chosen with ":::" and shown by its full name; its code stays hidden.
    QLineEdit* typeName = nullptr;
    row(0, "CheckBoxGOODSTYPE", "配件类别", "Edit7", m_type_box, typeName);
    typeName->setReadOnly(true);
    m_typeName = typeName;
    // Holds the category code Button1Click filters on; only the long name is visible.
    m_typeCode = new QLineEdit(this);
    m_typeCode->setObjectName(QStringLiteral("editGOODSTYPECODE"));
    m_typeCode->hide();
    auto* pick = new QPushButton(QStringLiteral(":::"));
    pick->setObjectName(QStringLiteral("Button2"));
    filters->addWidget(pick, 0, 2);
    connect(pick, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    row(1, "CheckBoxGOODSCODE", "配件编码", "editGOODSCODE", m_code_box, m_code);
    row(2, "CheckBox4", "配件名称", "Edit2", m_name_box, m_name);
    filters->setColumnStretch(1, 1);
    layout->addLayout(filters);
    if (issue) {
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("领料模板倍数")));
        // Starts at "1".
        EditBeiShu = new QLineEdit(QStringLiteral("1"));
        EditBeiShu->setObjectName(QStringLiteral("EditBeiShu"));
        h->addWidget(EditBeiShu);
        layout->addLayout(h);
    }
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    connect(button("Button1", "过滤"), &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(button("Button3", "确定"), &QPushButton::clicked, this, &QDialog::accept);
    connect(button("Button4", "取消"), &QPushButton::clicked, this, &QDialog::reject);
    // A double-click on a template accepts, like 确定.
    connect(grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    // The first filter runs before fitToContents sizes the dialog.
    Button1Click();
    // Both lists with every column in view, the lines' quantities too.
    fitToContents(this);
}

void TDLGFormMB::Button2Click()
{
    DataSet scratch;
    scratch.addField(QStringLiteral("LCODE"), FieldType::String);
    scratch.open();
    scratch.append();
    // Nothing changes unless the picker returns true with a row.
    if (!PickGoodsType(m_c, scratch, QStringLiteral("LCODE")) || !scratch.isActive() || scratch.isEmpty())
        return;
    const QString code = scratch.value(QStringLiteral("LCODE")).toString().trimmed();
    m_typeCode->setText(code);
    m_typeName->setText(dmData().GetGoodsTypeLongName(code));
    m_type_box->setChecked(!code.isEmpty());
}

void TDLGFormMB::Button1Click()
{
    const BillKind* k = billKindByType(m_type);
    const QString like = m_c.dialect().likeOp();
    // Only enabled templates (flagpost=1) are listed.
    QString where = QStringLiteral(" where M.flagpost=1 ");
    int n = 0;
    QVariantMap params;
    // Parameters are named P1, P2… in the order they are bound. With all three filters ticked, P1
    // is the category, P2 the code pattern and P3 the name pattern.
    const auto bind = [&](const QVariant& v) {
        const QString name = QStringLiteral("P%1").arg(++n);
        params.insert(name, v);
        return QLatin1Char(':') + name;
    };
    // The product lies in the chosen category or below it.
    if (m_type_box->isChecked() && !m_typeCode->text().trimmed().isEmpty())
        where += QStringLiteral(" AND M.GOODSID IN (select G.GOODSID from GOODSTYPETREE T, GOODS G where T.INDIRECT_NO = ")
                 + bind(m_typeCode->text().trimmed()) + QStringLiteral(" AND T.SELF_NO = G.LCODE)");
    // The product's own code and name (not the template's number).
    if (m_code_box->isChecked() && !m_code->text().trimmed().isEmpty())
        where += QStringLiteral(" AND G.CODE ") + like + QLatin1Char(' ')
                 + bind(Dialect::containsPattern(m_code->text().trimmed())) + QStringLiteral(" ESCAPE '\\'");
    if (m_name_box->isChecked() && !m_name->text().trimmed().isEmpty())
        where += QStringLiteral(" AND G.NAME ") + like + QLatin1Char(' ')
                 + bind(Dialect::containsPattern(m_name->text().trimmed())) + QStringLiteral(" ESCAPE '\\'");
    // The SQL is replaced while closed, and the parameters are set after the new SQL but before
    // the open.
    qryMaster->close();
    qryMaster->setSql(QStringLiteral(" select M.*, G.CODE AS GOODSCODE, G.NAME AS GOODSNAME, G.SPECNAME, G.MODELNAME, "
                                     "G.OLDCODE, G.FACTORY, G.MAKEAREA, U.UNITNAME AS UNIT from ")
                      + k->masterTable()
                      + QStringLiteral(" M LEFT JOIN GOODS G ON G.GOODSID = M.GOODSID LEFT JOIN GOODSUNIT U ON U.GOODSID = "
                                       "M.GOODSID AND U.UNITID = M.UNITID")
                      + where + QStringLiteral(" ORDER BY  M.CODE"));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        qryMaster->setParam(it.key(), it.value());
    qryMaster->open();
    // Opened once; after that it follows the master link.
    if (!qryDetail->isActive())
        qryDetail->open();
}

void registerTemplatePickers(FormRegistry& r)
{
    // Both pickers are created on the data module's connection.
    r.add(QStringLiteral("TDLGFormPLLLMB"), [](QWidget* p) { return new TDLGFormPLLLMB(dmData().connection(), p); });
    r.add(QStringLiteral("TDLGFormCPJCMB"), [](QWidget* p) { return new TDLGFormCPJCMB(dmData().connection(), p); });
}

} // namespace kx::documents
