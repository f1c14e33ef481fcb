#include "basicdata/partyforms.h"

#include "app/accountsettings.h"
#include "basicdata/picturepane.h"
#include "security/security.h"
#include "data/dataset.h"

#include <QFormLayout>
#include <QLabel>
#include <QTreeWidget>

namespace kx {

namespace {

using K = MasterField::Kind;

MasterField edit(const char* editor, const char* field, const QString& label, int tab, K kind = K::Text,
                 const QString& lookup = QString())
{
    MasterField f;
    f.editor = QString::fromLatin1(editor);
    f.field = QString::fromLatin1(field);
    f.label = label;
    f.tab = tab;
    f.kind = kind;
    f.lookupSql = lookup;
    return f;
}

MasterSpec partnerSpec(bool vendor)
{
    const QString who = vendor ? QStringLiteral("供应商") : QStringLiteral("客户");
    MasterSpec s;
    s.className = vendor ? QStringLiteral("TFormVENDOR") : QStringLiteral("TFormClient");
    s.caption = who + QStringLiteral("资料");
    s.table = vendor ? QStringLiteral("VENDOR") : QStringLiteral("CLIENT");
    s.keyColumn = s.table + QStringLiteral("ID");
    s.keySequence = s.table;
    s.codeCaption = who + QStringLiteral("编号");
    s.codeNameLabels = {who + QStringLiteral("编号"), who + QStringLiteral("名称")};
    s.tabs = {QStringLiteral("基本联系信息"), QStringLiteral("其他联系信息"), who + QStringLiteral("期初")};
    s.fields = {
        edit("wwDBLookupCombo1", "AREAID", QStringLiteral("所属区域"), 0, K::Combo,
             QStringLiteral("SELECT LCODE, COALESCE(LONGNAME, NAME) FROM AREA ORDER BY LCODE")),
        edit("wwDBLookupCombo2", "BUMENID", QStringLiteral("跟踪部门"), 0, K::Combo,
             QStringLiteral("SELECT BUMENID, BUMENNAME FROM BUMEN ORDER BY CODE")),
        edit("wwDBComboDlg3", "EMPID", QStringLiteral("业务员"), 0, K::Combo,
             QStringLiteral("SELECT EMPID, NAME FROM EMPLOY ORDER BY CODE")),
        edit("wwDBEdit3", "LEGALREP", QStringLiteral("法人代表"), 0),
        edit("wwDBEdit4", "CONTATOR", QStringLiteral("联系人"), 0),
        edit("wwDBEdit5", "PHONE", QStringLiteral("联系电话"), 0),
        edit("wwDBEdit6", "MOBILEPHONE", QStringLiteral("手机号码"), 0),
        edit("wwDBEdit7", "TEL2", QStringLiteral("备用电话"), 0),
        edit("wwDBEdit9", "FAX", QStringLiteral("传真"), 0),
        edit("wwDBEdit10", "ZIP", QStringLiteral("邮政编码"), 0),
        edit("wwDBEdit11", "ADDRESS", QStringLiteral("地址"), 0),
        edit("wwDBEdit12", "EMAIL", QStringLiteral("Email"), 1),
        edit("wwDBEdit13", "URL", QStringLiteral("网址"), 1),
        edit("wwDBEdit14", "BANK", QStringLiteral("开户银行"), 1),
        edit("wwDBEdit15", "BANKID", QStringLiteral("银行帐号"), 1),
        edit("wwDBEdit16", "TAXID", QStringLiteral("纳税号"), 1),
        edit("wwDBEdit17", "SHIPTYPE", QStringLiteral("运输方式"), 1),
        edit("wwDBEdit18", "SHIPTO", QStringLiteral("送货地点"), 1),
        edit("DBRichEdit1", "MEMO1", QStringLiteral("备注一"), 1, K::Memo),
        edit("DBRichEdit2", "MEMO2", QStringLiteral("备注二"), 1, K::Memo),
        edit("DBRichEdit3", "MEMO3", QStringLiteral("备注三"), 1, K::Memo),
        edit("wwDBEdit19", "BEGINAMOUNT", vendor ? QStringLiteral("应付帐款期初") : QStringLiteral("应收帐款期初"), 2,
             K::Number),
    };
    if (!vendor) {
        s.fields.insert(1, edit("wwDBLookupCombo4", "LEV", QStringLiteral("客户等级"), 0, K::Combo,
                                QStringLiteral("SELECT LEV, LEVNAME FROM LEV ORDER BY LEV")));
        s.fields.insert(12, edit("wwDBEdit20", "QQ", QStringLiteral("QQ"), 0));
        s.fields.insert(s.fields.size() - 4, edit("wwDBEdit21", "CREDIT", QStringLiteral("信誉额度"), 1, K::Number));
    }
    s.listColumns = {QStringLiteral("CODE\t100\t") + who + QStringLiteral("编码\tF"),
                     QStringLiteral("NAME\t180\t") + who + QStringLiteral("名称\tF"), QStringLiteral("CONTATOR\t70\t联系人\tF"),
                     QStringLiteral("PHONE\t100\t联系电话\tF"), QStringLiteral("MOBILEPHONE\t100\t手机号码\tF"),
                     QStringLiteral("ADDRESS\t180\t地址\tF"),
                     QStringLiteral("BEGINAMOUNT\t90\t") + (vendor ? QStringLiteral("应付账款期初") : QStringLiteral("应收账款期初")) +
                         QStringLiteral("\tF")};
    s.codeMessage = who + QStringLiteral("编号不能为空");
    s.nameMessage = who + QStringLiteral("名称不能为空");
    s.checks = {{QStringLiteral("AREAID"), who + QStringLiteral("所属区域不能为空")}};
    s.filter = vendor ? MasterFilter::Vendor : MasterFilter::Client;
    s.tree = MasterTree::Area;
    s.treeColumn = QStringLiteral("AREAID");
    s.treeTab = QStringLiteral("区域资料");
    s.exportPrefix = who + QStringLiteral("资料");
    s.layoutName = vendor ? QStringLiteral("FormVENDOR") : QStringLiteral("FormClient");
    s.printTemplate = vendor ? QStringLiteral("FormVENDOR.apt") : QStringLiteral("FormClient.apt");
    s.printDataSet = vendor ? QStringLiteral("供应商表") : QStringLiteral("客户表");
    s.referenceColumn = s.keyColumn;
    s.inUseMessage = QStringLiteral("该") + who + QStringLiteral("已有业务往来，不能删除！");
    return s;
}

} // namespace

MasterSpec clientSpec() { return partnerSpec(false); }
MasterSpec vendorSpec() { return partnerSpec(true); }

MasterSpec employSpec()
{
    MasterSpec s;
    s.className = QStringLiteral("TFormEMPLOY");
    s.caption = QStringLiteral("员工资料");
    s.table = QStringLiteral("EMPLOY");
    s.keyColumn = QStringLiteral("EMPID");
    s.keySequence = QStringLiteral("EMPLOY");
    s.blobColumns = {QStringLiteral("EMPLOYIMAGE")};
    s.codeCaption = QStringLiteral("员工编码");
    s.codeNameLabels = {QStringLiteral("员工编码"), QStringLiteral("员工名称")};
    s.tabs = {QStringLiteral("基本信息"), QStringLiteral("详细信息")};
    s.fields = {
        edit("wwDBLookupCombo1", "EMPTYPEID", QStringLiteral("员工类型"), 0, K::Combo,
             QStringLiteral("SELECT CODE, NAME FROM EMPTYPE ORDER BY CODE")),
        edit("wwDBLookupCombo2", "BUMENID", QStringLiteral("所属部门"), 0, K::Combo,
             QStringLiteral("SELECT BUMENID, BUMENNAME FROM BUMEN ORDER BY CODE")),
        edit("wwDBLookupCombo3", "SEX", QStringLiteral("性别"), 0, K::Combo, QStringLiteral("SELECT NAME, NAME FROM SEX ORDER BY LCODE")),
        edit("wwDBDateTimePicker1", "BIRTHDAY", QStringLiteral("出生日期"), 0, K::Date),
        edit("wwDBDateTimePicker2", "JOINDATE", QStringLiteral("入职日期"), 0, K::Date),
        edit("wwDBEdit3", "DUTY", QStringLiteral("职务"), 0),
        edit("wwDBEdit4", "TEL1", QStringLiteral("常用电话"), 0),
        edit("wwDBEdit5", "IDCARD", QStringLiteral("身份证号码"), 1),
        edit("wwDBEdit6", "ROOTADDRESS", QStringLiteral("籍贯"), 1),
        edit("wwDBEdit7", "CULTURE", QStringLiteral("学历"), 1),
        edit("wwDBEdit9", "HOMEPHONE", QStringLiteral("家庭电话"), 1),
        edit("wwDBEdit10", "TEL2", QStringLiteral("备用电话"), 1),
        edit("wwDBEdit11", "ZIP", QStringLiteral("邮编"), 1),
        edit("wwDBEdit12", "ADDRESS", QStringLiteral("住址"), 1),
        edit("wwDBEdit13", "EMAIL", QStringLiteral("EMAIL"), 1),
        edit("DBRichEdit1", "REMARK", QStringLiteral("备注"), 1, K::Memo),
    };
    s.listColumns = {QStringLiteral("CODE\t90\t员工编码\tF"), QStringLiteral("NAME\t90\t员工名称\tF"),
                     QStringLiteral("SEX\t40\t性别\tF"), QStringLiteral("DUTY\t90\t职务\tF"),
                     QStringLiteral("TEL1\t100\t常用电话\tF"), QStringLiteral("ADDRESS\t180\t住址\tF")};
    s.codeMessage = QStringLiteral("员工编码不能为空");
    s.nameMessage = QStringLiteral("员工名称不能为空");
    s.filter = MasterFilter::Employ;
    s.exportPrefix = QStringLiteral("员工资料");
    s.layoutName = QStringLiteral("FormEMPLOY");
    s.printTemplate = QStringLiteral("FormEMPLOY.apt");
    s.printDataSet = QStringLiteral("单据主表");
    s.referenceColumn = QStringLiteral("EMPID");
    s.inUseMessage = QStringLiteral("该员工已在单据中使用，不能删除！");
    return s;
}

TFormPartner::TFormPartner(bool vendor, QWidget* parent) : TFormClientGongGoods(partnerSpec(vendor), parent)
{
    if (auto* tree = findChild<QTreeWidget*>(QStringLiteral("cxDBTreeList")))
        connect(tree, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item) { m_lastArea = item->data(0, Qt::UserRole).toString(); });
}

void TFormPartner::newRecord(DataSet& ds)
{
    TFormClientGongGoods::newRecord(ds);
    // The area last clicked, else the first area.
    QString area = m_lastArea;
    if (area.isEmpty())
        area = connection().scalar(QStringLiteral("SELECT MIN(LCODE) FROM AREA")).toString();
    if (!area.isEmpty())
        ds.setValue(QStringLiteral("AREAID"), area);
}

void TFormPartner::formShow()
{
    m_enabledSet = GetAccountSetStatus(connection()) != 0;
    TFormClientGongGoods::formShow();
}

void TFormPartner::recordStateChanged(bool editing)
{
    if (QWidget* w = editor(QStringLiteral("wwDBEdit19")))
        w->setEnabled(editing && !m_enabledSet);
}

TFormEMPLOY::TFormEMPLOY(QWidget* parent) : TFormClientGongGoods(employSpec(), parent)
{
    PicturePane::Spec spec;
    spec.table = QStringLiteral("EMPLOY");
    spec.keyColumn = QStringLiteral("EMPID");
    spec.columns = {QStringLiteral("EMPLOYIMAGE")};
    spec.importRight = QStringLiteral("00000618");
    spec.exportRight = QStringLiteral("00000619");
    spec.deleteRight = QStringLiteral("00000620");
    QWidget* page = pageControl()->widget(0);
    m_photo = new PicturePane(spec, page);
    m_photo->setObjectName(QStringLiteral("PanelPhoto"));
    if (auto* form = qobject_cast<QFormLayout*>(page->layout()))
        form->addRow(m_photo);
}

void TFormEMPLOY::formShow()
{
    m_photo->applyRights(connection(), TKorvexADOSecurity::instance().UserID);
    TFormClientGongGoods::formShow();
}

void TFormEMPLOY::recordLoaded()
{
    if (!m_photo)
        return;
    DataSet* r = recordDataSet();
    const bool rows = r->isActive() && !r->isEmpty();
    m_photo->setRecord(r->connection(), rows ? r->value(QStringLiteral("EMPID")).toString() : QString(), r->isEditing());
}

} // namespace kx
