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
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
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

[[noreturn]] void refuse(const QString& t)
{
    Global().AccessDialog.ShowWarning(t);
    abortSilently();
}

QString text(DataSet* ds, const char* field)
{
    Field* f = ds->findField(QLatin1String(field));
    return f ? f->asString() : QString();
}

GoodsBillSpec templateSpec(int type, const char* caption)
{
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
                                billColumn("FUZHUQTY", 10, "辅助数量", true)};
    appendCustomLineColumns(s.lineColumns);
    s.lineColumns << billColumn("MEMO", 20, "备注") << billColumn("LONGNAME", 50, "货品类别", true);
    s.listColumns = QStringList{billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号"),
                                billColumn("PRODUCTCODE", 12, "货品编号"), billColumn("PRODUCTNAME", 16, "货品名称"),
                                billColumn("PRODUCTSPEC", 10, "规格"), billColumn("FLAGPOSTNAME", 8, "单据状态"),
                                billColumn("MAKEMAN", 8, "制单人"), billColumn("POSTMAN", 8, "启用人")};
    return s;
}

// A goods item's costing kind: 2 is costed by batch.
bool batchCosted(Connection& c, const QString& goodsId)
{
    return c.scalar(QStringLiteral("SELECT INF_COSTINGTYPEID FROM GOODS WHERE GOODSID = ?"), {goodsId}).toInt() == 2;
}

QString goodsName(Connection& c, const QString& goodsId)
{
    return c.scalar(QStringLiteral("SELECT NAME FROM GOODS WHERE GOODSID = ?"), {goodsId}).toString();
}

} // namespace

// ---- the template windows ------------------------------------------------------------------------------

TFormDoubleTableMBROOT::TFormDoubleTableMBROOT(QWidget* parent, int billType, const char* caption)
    : TFormDoubleTable(parent, templateSpec(billType, caption))
{
}

void TFormDoubleTableMBROOT::defineMasterFields()
{
    TFormDoubleTable::defineMasterFields();
    for (const char* n : {"PRODUCTCODE", "PRODUCTNAME", "PRODUCTSPEC", "PRODUCTMODEL", "PRODUCTUNIT"})
        qryMaster->addCalcField(QLatin1String(n), FieldType::String);
}

void TFormDoubleTableMBROOT::qryMasterCalcFields()
{
    TFormDoubleTable::qryMasterCalcFields();
    const QString goods = text(qryMaster, "GOODSID").trimmed();
    QVariantList v{QString(), QString(), QString(), QString(), QString()};
    if (!goods.isEmpty()) {
        const RowSet r = connection().query(
            QStringLiteral("SELECT G.CODE, G.NAME, G.SPECNAME, G.MODELNAME, U.UNITNAME FROM GOODS G LEFT JOIN GOODSUNIT U "
                           "ON U.GOODSID = G.GOODSID AND U.UNITID = ? WHERE G.GOODSID = ?"),
            {text(qryMaster, "UNITID"), goods});
        if (!r.isEmpty())
            for (int i = 0; i < 5; ++i)
                v[i] = r.value(0, i);
    }
    const char* names[] = {"PRODUCTCODE", "PRODUCTNAME", "PRODUCTSPEC", "PRODUCTMODEL", "PRODUCTUNIT"};
    for (int i = 0; i < 5; ++i)
        qryMaster->setValue(QLatin1String(names[i]), v[i]);
    qryMaster->setValue(QStringLiteral("FLAGPOSTNAME"),
                        text(qryMaster, "FLAGPOST") == QLatin1String("1") ? QStringLiteral("已启用") : QStringLiteral("      "));
}

void TFormDoubleTableMBROOT::FormCreate()
{
    TFormDoubleTable::FormCreate();
    ui->wwDBComboDlg1->setProperty("dataField", QStringLiteral("PRODUCTCODE"));
    ui->LabelwwDBComboDlg1->setText(QStringLiteral("货品编号："));
    ui->wwDBComboDlg1->setVisible(true);
    ui->LabelwwDBComboDlg1->setVisible(true);
    ui->ToolButton1->setText(QStringLiteral("启用"));
    ui->ToolButton2->setText(QStringLiteral("取消启用"));
    ui->ButtonSELECT->setVisible(false);
    // The product's names follow the master row.
    const auto show = [this] {
        ui->wwDBComboDlg1->setText(text(qryMaster, "PRODUCTCODE"));
        ui->wwDBComboDlg1->setToolTip(text(qryMaster, "PRODUCTNAME"));
    };
    connect(qryMaster, &DataSet::afterScroll, this, show);
    connect(qryMaster, &DataSet::afterOpen, this, show);
    connect(qryMaster, &DataSet::fieldChanged, this, show);
    show();
}

void TFormDoubleTableMBROOT::qryDetailAfterInsert()
{
    TFormDoubleTable::qryDetailAfterInsert();
    qryDetail->setValue(QStringLiteral("UNITQTY"), 1);
}

void TFormDoubleTableMBROOT::CheckSave()
{
    // No prices, warehouses or batches: a line without goods is dropped; the controller refuses an empty template.
    if (!DBOperation1->NeedSaveFlag)
        return;
    if (text(qryMaster, "CODE").trimmed().isEmpty())
        refuse(QStringLiteral("单号不能为空！"));
    if (!DBOperation1->DataSetPost(qryDetail))
        abortSilently();
    int i = 0;
    while (i < qryDetail->recordCount()) {
        qryDetail->moveTo(i + 1);
        if (text(qryDetail, "GOODSID").trimmed().isEmpty()) {
            qryDetail->deleteRecord();
            continue;
        }
        ++i;
    }
}

void TFormDoubleTableMB::FormCreate()
{
    TFormDoubleTableMBROOT::FormCreate();
    binder().addButton(ui->wwDBComboDlg1, [this] { wwDBComboDlgPRODUCTCustomDlg(); });
}

void TFormDoubleTableMB::wwDBComboDlgPRODUCTCustomDlg()
{
    if (!masterEditing())
        return;
    // The goods' base units, chosen by unit key; the goods comes with it.
    PickListDialog d(connection(), PickKind::GoodsUnit,
                     QStringLiteral(" SELECT U.*, G.CODE, G.NAME FROM GOODSUNIT U JOIN GOODS G ON G.GOODSID = U.GOODSID "
                                    "WHERE U.UNITTYPE = 1 ORDER BY G.CODE"));
    if (runPickDialog(d) != QDialog::Accepted || d.currentRow() < 0)
        return;
    qryMaster->setValue(QStringLiteral("GOODSID"), d.rows().value(d.currentRow(), QStringLiteral("GOODSID")));
    qryMaster->setValue(QStringLiteral("UNITID"), d.rows().value(d.currentRow(), QStringLiteral("UNITID")));
    readHeader();
}

void TFormDoubleTableMB::ActionAccountExecute()
{
    if (masterEditing())
        refuse(QStringLiteral("请先保存或取消正在修改的模板"));
    if (qryMaster->isEmpty())
        refuse(QStringLiteral("没有模板可以启用"));
    Connection& c = connection();
    const QString code = text(qryMaster, "CODE");
    const QString product = text(qryMaster, "GOODSID");
    if (!product.trimmed().isEmpty() && batchCosted(c, product))
        refuse(QStringLiteral("货品:") + goodsName(c, product) + QStringLiteral("为批次货品，此单据模板不支持！"));
    if (text(qryMaster, "FLAGPOST") == QLatin1String("1"))
        refuse(QStringLiteral("此") + code + QStringLiteral("模板已经启用了"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("启用此") + code + QStringLiteral("模板吗？"), appTitle()))
        abortSilently();
    const RowSet lines = c.query(QStringLiteral("SELECT GOODSID FROM ") + spec().detailTable
                                     + QStringLiteral(" WHERE BILLID = ? ORDER BY ITEMNO"),
                                 {text(qryMaster, "BILLID")});
    for (int r = 0; r < lines.size(); ++r) {
        const QString g = lines.value(r, 0).toString();
        if (batchCosted(c, g))
            refuse(QStringLiteral("货品:") + goodsName(c, g) + QStringLiteral("为批次货品，此单据模板不支持！"));
    }
    qryMaster->edit();
    qryMaster->setValue(QStringLiteral("FLAGPOST"), 1);
    qryMaster->setValue(QStringLiteral("POSTMAN"), SystemInfo.UserName);
    qryMaster->post();
    try {
        qryMaster->applyUpdates();
    } catch (...) {
        qryMaster->cancelUpdates();
        throw;
    }
    DBOperation1->SetControlsState();
    readHeader();
}

void TFormDoubleTableMB::ToolButton2Click()
{
    if (masterEditing())
        refuse(QStringLiteral("请先保存或取消正在修改的模板"));
    if (qryMaster->isEmpty())
        refuse(QStringLiteral("没有模板可以取消启用"));
    const QString code = text(qryMaster, "CODE");
    if (text(qryMaster, "FLAGPOST") != QLatin1String("1"))
        refuse(QStringLiteral("此") + code + QStringLiteral("模板根本未启用！"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("取消启用此") + code + QStringLiteral("模板吗？"), appTitle()))
        abortSilently();
    qryMaster->edit();
    qryMaster->setValue(QStringLiteral("FLAGPOST"), 0);
    qryMaster->post();
    try {
        qryMaster->applyUpdates();
    } catch (...) {
        qryMaster->cancelUpdates();
        throw;
    }
    DBOperation1->SetControlsState();
    readHeader();
}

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
    setWindowTitle(billType == 511 ? QStringLiteral("选择批量领料模板") : QStringLiteral("选择产品进仓模板"));
    qryMaster = new DataSet(&c, this);
    qryMaster->setObjectName(QStringLiteral("qryMaster"));
    qryDetail = new DataSet(&c, this);
    qryDetail->setObjectName(QStringLiteral("qryDetail"));
    qryDetail->setSql(QStringLiteral(" select * from ") + k->detailTable() + QStringLiteral(" where BILLID=:BILLID ORDER BY ITEMNO"));
    qryDetail->setMasterLink(qryMaster, QStringLiteral("BILLID"), QStringLiteral("BILLID"));
    auto* grid = new Grid(this);
    grid->setObjectName(QStringLiteral("wwDBGrid1"));
    grid->setModel(new DataSetModel(qryMaster, this));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid);
    auto* filters = new QGridLayout;
    const auto row = [&](int r, const char* box, const char* caption, const char* edit, QCheckBox*& b, QLineEdit*& e) {
        b = new QCheckBox(QString::fromUtf8(caption));
        b->setObjectName(QLatin1String(box));
        e = new QLineEdit;
        e->setObjectName(QLatin1String(edit));
        filters->addWidget(b, r, 0);
        filters->addWidget(e, r, 1);
    };
    row(0, "CheckBoxGOODSTYPE", "配件类别", "editGOODSTYPECODE", m_type_box, m_typeCode);
    row(1, "CheckBoxGOODSCODE", "配件编码", "editGOODSCODE", m_code_box, m_code);
    row(2, "CheckBox4", "配件名称", "Edit2", m_name_box, m_name);
    layout->addLayout(filters);
    if (billType == 511) {
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("领料模板倍数")));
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
    connect(grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    layout->addLayout(buttons);
    Button1Click();
}

void TDLGFormMB::Button1Click()
{
    const BillKind* k = billKindByType(m_type);
    const QString like = m_c.dialect().likeOp();
    QString where = QStringLiteral(" where flagpost=1 ");
    int n = 0;
    QVariantMap params;
    const auto bind = [&](const QVariant& v) {
        const QString name = QStringLiteral("P%1").arg(++n);
        params.insert(name, v);
        return QLatin1Char(':') + name;
    };
    if (m_type_box->isChecked() && !m_typeCode->text().trimmed().isEmpty())
        where += QStringLiteral(" AND GOODSID IN (select GOODSID from GOODS where LCODE ") + like + QLatin1Char(' ')
                 + bind(Dialect::escapeLike(m_typeCode->text().trimmed()) + QLatin1Char('%')) + QStringLiteral(" ESCAPE '\\')");
    // The product's own code and name (not the template's number).
    if (m_code_box->isChecked() && !m_code->text().trimmed().isEmpty())
        where += QStringLiteral(" AND GOODSID IN (select GOODSID from GOODS where CODE ") + like + QLatin1Char(' ')
                 + bind(Dialect::containsPattern(m_code->text().trimmed())) + QStringLiteral(" ESCAPE '\\')");
    if (m_name_box->isChecked() && !m_name->text().trimmed().isEmpty())
        where += QStringLiteral(" AND GOODSID IN (select GOODSID from GOODS where NAME ") + like + QLatin1Char(' ')
                 + bind(Dialect::containsPattern(m_name->text().trimmed())) + QStringLiteral(" ESCAPE '\\')");
    qryMaster->close();
    qryMaster->setSql(QStringLiteral(" select * from ") + k->masterTable() + where + QStringLiteral(" ORDER BY  CODE"));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        qryMaster->setParam(it.key(), it.value());
    qryMaster->open();
    if (!qryDetail->isActive())
        qryDetail->open();
}

void registerTemplatePickers(FormRegistry& r)
{
    r.add(QStringLiteral("TDLGFormPLLLMB"), [](QWidget* p) { return new TDLGFormPLLLMB(dmData().connection(), p); });
    r.add(QStringLiteral("TDLGFormCPJCMB"), [](QWidget* p) { return new TDLGFormCPJCMB(dmData().connection(), p); });
}

} // namespace kx::documents
