/*
 * Builds the description tables (MasterSpec) that drive the client, vendor and employee
 * master-data windows, and adds the few behaviours those windows need beyond the shared
 * TFormClientGongGoods base. partnerSpec fills one spec for both client and vendor, branching on
 * the vendor flag for the table, the client-only fields (level, QQ, credit) and the list columns;
 * clientSpec and vendorSpec only pick the branch. TFormPartner remembers the last area clicked in
 * the tree so that new records default to it, and it disables the opening-balance editor once the
 * account set status is non-zero. TFormEMPLOY puts a PicturePane for the employee photo on its
 * first tab and points it at the current record each time a record loads.
 */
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

// Builds one editor description from the widget object name, the bound column, the label, the tab
// index (0 based, in the order of MasterSpec::tabs) and the kind. For a combo, lookup holds the
// SQL for its choices; for a picker, it holds the query that turns a stored key into a name.
// Widget and column names go through fromLatin1, so only ASCII names belong here.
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

// Same as edit but of kind Picker. nameSql is stored as lookupSql, pick chooses which picker kind
// is used, and pickOnClick is set to true.
MasterField picker(const char* editor, const char* field, const QString& label, int tab, PickKind kind, const QString& nameSql)
{
    MasterField f = edit(editor, field, label, tab, K::Picker, nameSql);
    f.pick = kind;
    f.pickOnClick = true;
    return f;
}

// Encodes one list column as tab-separated text: field, width, title and a trailing F. For
// example, column("CODE", 90, "编码") gives "CODE\t90\t编码\tF". TFormCodeTree builds the same
// four-part form by hand, so the two layouts must stay in step.
QString column(const char* field, int width, const QString& title)
{
    return QString::fromLatin1(field) + QStringLiteral("\t%1\t").arg(width) + title + QStringLiteral("\tF");
}

// vendor switches the table between CLIENT and VENDOR, the wording, and whether the client-only
// level, QQ and credit fields and columns are added. The order of appends below is the display
// order, so the two windows differ in field and column order as well as content.
MasterSpec partnerSpec(bool vendor)
{
    // who is the party word that prefixes the caption, code caption, tab, export prefix and the
    // empty-field and in-use messages.
    const QString who = vendor ? QStringLiteral("供应商") : QStringLiteral("客户");
    MasterSpec s;
    s.className = vendor ? QStringLiteral("TFormVENDOR") : QStringLiteral("TFormClient");
    s.caption = who + QStringLiteral("资料");
    s.table = vendor ? QStringLiteral("VENDOR") : QStringLiteral("CLIENT");
    // The key column is derived from the table name: CLIENT gives CLIENTID and VENDOR gives
    // VENDORID. referenceColumn reuses it at the end.
    s.keyColumn = s.table + QStringLiteral("ID");
    s.keySequence = s.table;
    s.codeCaption = who + QStringLiteral("编号");
    s.codeNameLabels = vendor ? QStringList{QStringLiteral("编    码"), QStringLiteral("名    称")}
                              : QStringList{QStringLiteral("客户编码"), QStringLiteral("客户名称")};
    s.tabs = {QStringLiteral("基本联系信息"), QStringLiteral("其他联系信息"), who + QStringLiteral("期初")};
    // Area is the first field on tab 0. Its combo shows the long name when one is stored and falls
    // back to NAME otherwise.
    s.fields = {edit("wwDBLookupCombo1", "AREAID", QStringLiteral("所属区域"), 0, K::Combo,
                     QStringLiteral("SELECT LCODE, COALESCE(LONGNAME, NAME) FROM AREA ORDER BY LCODE"))};
    // The level combo exists only for clients and sits right after the area. Its stored code is
    // also turned into LEVName below.
    if (!vendor)
        s.fields << edit("wwDBLookupCombo4", "LEV", QStringLiteral("客户等级"), 0, K::Combo,
                         QStringLiteral("SELECT LEV, LEVNAME FROM LEV ORDER BY LEV"));
    // The salesman is a picker. Its query turns the stored EMPID back into the employee name for
    // display.
    s.fields << edit("wwDBLookupCombo2", "BUMENID", QStringLiteral("跟踪部门"), 0, K::Combo,
                     QStringLiteral("SELECT BUMENID, BUMENNAME FROM BUMEN ORDER BY CODE"))
             << picker("wwDBComboDlg3", "EMPID", QStringLiteral("业务员"), 0, PickKind::Salesman,
                       QStringLiteral("SELECT NAME FROM EMPLOY WHERE EMPID = ?"))
             << edit("wwDBEdit3", "LEGALREP", QStringLiteral("法人代表"), 0) << edit("wwDBEdit4", "CONTATOR", QStringLiteral("联系人"), 0)
             << edit("wwDBEdit5", "PHONE", QStringLiteral("联系电话"), 0)
             << edit("wwDBEdit6", "MOBILEPHONE", QStringLiteral("手机号码"), 0)
             << edit("wwDBEdit7", "TEL2", QStringLiteral("备用电话"), 0) << edit("wwDBEdit9", "FAX", QStringLiteral("传真"), 0)
             << edit("wwDBEdit10", "ZIP", QStringLiteral("邮政编码"), 0) << edit("wwDBEdit11", "ADDRESS", QStringLiteral("地址"), 0);
    // CREDIT is a Number field for clients only. Its list column is given two decimals by
    // figureFormats.
    if (!vendor)
        s.fields << edit("wwDBEdit20", "QQ", QStringLiteral("QQ号"), 0)
                 << edit("wwDBEdit21", "CREDIT", QStringLiteral("信誉额度"), 0, K::Number);
    // Tab 1 holds the extra contact, bank and shipping data. Tab 2 holds only the opening balance,
    // whose editor wwDBEdit19 is enabled and disabled by TFormPartner::recordStateChanged.
    s.fields << edit("DBRichEdit1", "MEMO1", QStringLiteral("备 注 1"), 0, K::Memo)
             << edit("wwDBEdit12", "EMAIL", QStringLiteral("E-mail"), 1) << edit("wwDBEdit13", "URL", QStringLiteral("网址"), 1)
             << edit("wwDBEdit14", "BANK", QStringLiteral("开户银行"), 1) << edit("wwDBEdit15", "BANKID", QStringLiteral("银行帐号"), 1)
             << edit("wwDBEdit16", "TAXID", QStringLiteral("纳税号"), 1) << edit("wwDBEdit17", "SHIPTYPE", QStringLiteral("运输方式"), 1)
             << edit("wwDBEdit18", "SHIPTO", QStringLiteral("送货地点"), 1)
             << edit("DBRichEdit2", "MEMO2", QStringLiteral("备 注 2"), 1, K::Memo)
             << edit("DBRichEdit3", "MEMO3", QStringLiteral("备 注 3"), 1, K::Memo)
             << edit("wwDBEdit19", "BEGINAMOUNT", vendor ? QStringLiteral("应付帐款期初") : QStringLiteral("应收帐款期初"), 2, K::Number);
    // The area, department and salesman by name (the area's full name), and the client's level.
    s.calcColumns = {
        {QStringLiteral("AREAName"), QStringLiteral("AREAID"),
         [](const QString& k) { return LookupText(QStringLiteral("Look_Area"), QStringLiteral("LCODE"), k, QStringLiteral("LongName")); }},
        {QStringLiteral("BuMenName"), QStringLiteral("BUMENID"),
         [](const QString& k) { return LookupText(QStringLiteral("Look_BUMEN"), QStringLiteral("BUMENID"), k, QStringLiteral("BUMENNAME")); }},
        {QStringLiteral("EMPNAME"), QStringLiteral("EMPID"),
         [](const QString& k) { return LookupText(QStringLiteral("Look_YEWUYUAN"), QStringLiteral("EMPID"), k, QStringLiteral("NAME")); }},
    };
    // Levels 1 to 5 map to names by position, so "3" gives names[2]. Any other value gives an
    // empty name, including text that toInt turns into 0.
    if (!vendor)
        s.calcColumns << MasterCalc{QStringLiteral("LEVName"), QStringLiteral("LEV"), [](const QString& k) {
                                        const QStringList names{QStringLiteral("一级"), QStringLiteral("二级"), QStringLiteral("三级"),
                                                                QStringLiteral("四级"), QStringLiteral("五级")};
                                        const int lev = k.toInt();
                                        return lev >= 1 && lev <= 5 ? names[lev - 1] : QString();
                                    }};
    // The vendor list starts with code and name only. The client list adds the level name and
    // credit right after them.
    if (vendor)
        s.listColumns = {column("CODE", 90, QStringLiteral("编码")), column("NAME", 180, QStringLiteral("名称"))};
    else
        s.listColumns = {column("CODE", 90, QStringLiteral("客户编码")), column("NAME", 180, QStringLiteral("客户名称")),
                         column("LEVName", 60, QStringLiteral("客户等级")), column("CREDIT", 80, QStringLiteral("信誉额度"))};
    // These three are the calculated columns defined above, so the list shows names rather than
    // stored codes.
    s.listColumns << column("AREAName", 120, QStringLiteral("所属区域")) << column("BuMenName", 80, QStringLiteral("跟踪部门"))
                  << column("EMPNAME", 70, QStringLiteral("业务员"));
    if (!vendor)
        s.listColumns << column("LEGALREP", 70, QStringLiteral("法人代表"));
    s.listColumns << column("CONTATOR", 70, QStringLiteral("联系人")) << column("MOBILEPHONE", 110, QStringLiteral("手机号码"))
                  << column("PHONE", 110, QStringLiteral("联系电话")) << column("TEL2", 110, QStringLiteral("备用电话"))
                  << column("FAX", 110, QStringLiteral("传真")) << column("ZIP", 70, QStringLiteral("邮政编码"));
    if (!vendor)
        s.listColumns << column("QQ", 90, QStringLiteral("QQ号"));
    s.listColumns << column("ADDRESS", 180, QStringLiteral("地址")) << column("BANK", 120, QStringLiteral("开户银行"))
                  << column("BANKID", 140, QStringLiteral("银行账号")) << column("TAXID", 140, QStringLiteral("纳税号"))
                  << column("EMAIL", 120, QStringLiteral("EMAIL")) << column("URL", 120, QStringLiteral("网址"))
                  << column("SHIPTYPE", 80, QStringLiteral("运输方式")) << column("SHIPTO", 120, QStringLiteral("送货地点"));
    // Only the vendor list shows the three memos. The client list ends at the opening balance.
    if (vendor)
        s.listColumns << column("BEGINAMOUNT", 100, QStringLiteral("应付帐款期初")) << column("MEMO1", 120, QStringLiteral("备 注 1"))
                      << column("MEMO2", 120, QStringLiteral("备 注 2")) << column("MEMO3", 120, QStringLiteral("备 注 3"));
    else
        s.listColumns << column("BEGINAMOUNT", 100, QStringLiteral("应收账款期初"));
    // Money with its two decimals: the credit limit and the opening balance.
    s.figureFormats = {{QStringLiteral("CREDIT"), QStringLiteral("0.00")}, {QStringLiteral("BEGINAMOUNT"), QStringLiteral("0.00")}};
    // codeMessage and nameMessage are the texts used when code or name is empty.
    s.codeMessage = who + QStringLiteral("编号不能为空");
    s.nameMessage = who + QStringLiteral("名称不能为空");
    // AREAID is the one extra required field, naming the same column that the area tree groups by.
    s.checks = {{QStringLiteral("AREAID"), who + QStringLiteral("所属区域不能为空")}};
    s.filter = vendor ? MasterFilter::Vendor : MasterFilter::Client;
    // The list is grouped by the area tree through AREAID, the column that TFormPartner::newRecord
    // presets.
    s.tree = MasterTree::Area;
    s.treeColumn = QStringLiteral("AREAID");
    s.treeTab = QStringLiteral("区域资料");
    s.exportPrefix = who + QStringLiteral("资料");
    s.layoutName = vendor ? QStringLiteral("FormVENDOR") : QStringLiteral("FormClient");
    s.lookup = vendor ? QStringLiteral("Look_VENDOR") : QStringLiteral("Look_CLIENT");
    s.printTemplate = vendor ? QStringLiteral("FormVENDOR.apt") : QStringLiteral("FormClient.apt");
    s.printDataSet = vendor ? QStringLiteral("供应商表") : QStringLiteral("客户表");
    // referenceColumn is set to the key column itself, and inUseMessage is the text paired with it
    // for a party that may not be deleted.
    s.referenceColumn = s.keyColumn;
    s.inUseMessage = QStringLiteral("该") + who + QStringLiteral("已有业务往来，不能删除！");
    return s;
}

} // namespace

// Public wrappers that fix the vendor flag. Each call builds a fresh spec.
MasterSpec clientSpec() { return partnerSpec(false); }
MasterSpec vendorSpec() { return partnerSpec(true); }

// The employee spec sets no tree grouping, checks or figure formats. EMPLOYIMAGE is listed as a
// blob column, and that column is what the PicturePane in TFormEMPLOY reads and writes.
MasterSpec employSpec()
{
    MasterSpec s;
    s.className = QStringLiteral("TFormEMPLOY");
    s.caption = QStringLiteral("员工资料");
    s.table = QStringLiteral("EMPLOY");
    s.keyColumn = QStringLiteral("EMPID");
    s.keySequence = QStringLiteral("EMPLOY");
    s.blobColumns = {QStringLiteral("EMPLOYIMAGE")};
    s.codeNameLabels = {QStringLiteral("员工编码"), QStringLiteral("员工名称")};
    s.tabs = {QStringLiteral("基本信息"), QStringLiteral("详细信息")};
    // The SEX combo selects NAME twice, so the value stored in SEX is the name itself, not a code.
    s.fields = {
        edit("wwDBLookupCombo1", "EMPTYPEID", QStringLiteral("员工类别"), 0, K::Combo,
             QStringLiteral("SELECT CODE, NAME FROM EMPTYPE ORDER BY CODE")),
        edit("wwDBDateTimePicker1", "BIRTHDAY", QStringLiteral("出生日期"), 0, K::Date),
        edit("wwDBLookupCombo3", "SEX", QStringLiteral("性别"), 0, K::Combo, QStringLiteral("SELECT NAME, NAME FROM SEX ORDER BY LCODE")),
        edit("wwDBEdit6", "ROOTADDRESS", QStringLiteral("籍贯"), 0),
        edit("wwDBEdit7", "CULTURE", QStringLiteral("学    历"), 0),
        edit("wwDBDateTimePicker2", "JOINDATE", QStringLiteral("入职日期"), 0, K::Date),
        edit("wwDBEdit5", "IDCARD", QStringLiteral("身份证号码"), 0),
        edit("wwDBEdit3", "DUTY", QStringLiteral("职务"), 1),
        edit("wwDBEdit9", "HOMEPHONE", QStringLiteral("家庭电话"), 1),
        edit("wwDBEdit4", "TEL1", QStringLiteral("常用电话"), 1),
        edit("wwDBEdit10", "TEL2", QStringLiteral("备用电话"), 1),
        edit("wwDBEdit11", "ZIP", QStringLiteral("邮编"), 1),
        edit("wwDBEdit12", "ADDRESS", QStringLiteral("住址"), 1),
        edit("wwDBEdit13", "EMAIL", QStringLiteral("E-MAIL"), 1),
        edit("DBRichEdit1", "REMARK", QStringLiteral("备注"), 1, K::Memo),
    };
    // The type's name by the type code the employee keeps.
    s.calcColumns = {{QStringLiteral("EMPTYPEName"), QStringLiteral("EMPTYPEID"), [](const QString& k) {
                          // The employee type code is looked up by CODE in Look_EMPTYPE to give
                          // the type name for the list.
                          return LookupText(QStringLiteral("Look_EMPTYPE"), QStringLiteral("CODE"), k, QStringLiteral("NAME"));
                      }}};
    // The list widget name is set explicitly here; partnerSpec leaves listName unset.
    s.listName = QStringLiteral("cxDBTreeList");
    s.listColumns = {column("CODE", 80, QStringLiteral("员工编码")),     column("NAME", 80, QStringLiteral("员工名称")),
                     column("BIRTHDAY", 90, QStringLiteral("出生日期")), column("SEX", 40, QStringLiteral("性别")),
                     column("ROOTADDRESS", 100, QStringLiteral("籍贯")), column("CULTURE", 60, QStringLiteral("学历")),
                     column("EMPTYPEName", 90, QStringLiteral("员工类型")), column("JOINDATE", 90, QStringLiteral("入职日期")),
                     column("IDCARD", 150, QStringLiteral("身份证号码")), column("DUTY", 80, QStringLiteral("职务")),
                     column("HOMEPHONE", 110, QStringLiteral("家庭电话")), column("TEL1", 110, QStringLiteral("常用电话")),
                     column("TEL2", 110, QStringLiteral("备用电话")),   column("ZIP", 60, QStringLiteral("邮编")),
                     column("ADDRESS", 180, QStringLiteral("住址")),    column("EMAIL", 120, QStringLiteral("E-MAIL")),
                     column("REMARK", 160, QStringLiteral("备注"))};
    // Export columns have three tab-separated parts and no trailing F. Their widths are separate
    // from the list widths, e.g. CODE is 15 here and 80 in the list.
    s.exportColumns = {QStringLiteral("CODE\t15\t员工编码"),        QStringLiteral("NAME\t8\t员工名称"),
                       QStringLiteral("BIRTHDAY\t10\t出生日期"),    QStringLiteral("SEX\t2\t性别"),
                       QStringLiteral("ROOTADDRESS\t40\t籍贯"),     QStringLiteral("CULTURE\t8\t学历"),
                       QStringLiteral("EMPTYPEName\t16\t员工类别"), QStringLiteral("JOINDATE\t10\t入职日期"),
                       QStringLiteral("IDCARD\t18\t身份证号码"),    QStringLiteral("DUTY\t16\t职务"),
                       QStringLiteral("HOMEPHONE\t15\t家庭电话"),   QStringLiteral("TEL1\t15\t常用电话"),
                       QStringLiteral("TEL2\t15\t备用电话"),        QStringLiteral("ZIP\t8\t邮编"),
                       QStringLiteral("ADDRESS\t50\t住址"),         QStringLiteral("EMAIL\t20\tEMAIL"),
                       QStringLiteral("REMARK\t50\t备注")};
    s.filter = MasterFilter::Employ;
    s.exportPrefix = QStringLiteral("员工资料");
    s.layoutName = QStringLiteral("FormEMPLOY");
    // This is the same lookup the partner spec reads for the salesman name in EMPNAME.
    s.lookup = QStringLiteral("Look_YEWUYUAN");
    s.printTemplate = QStringLiteral("FormEMPLOY.apt");
    // Printing names a master and a detail dataset; partnerSpec sets only the master.
    s.printDataSet = QStringLiteral("单据主表");
    s.printDetailDataSet = QStringLiteral("单据从表");
    // EMPID is both the key column and referenceColumn, paired with the in-use message below.
    s.referenceColumn = QStringLiteral("EMPID");
    s.inUseMessage = QStringLiteral("该员工已在单据中使用，不能删除！");
    return s;
}

// The area tree is found by object name. When it exists, each click stores the item's UserRole
// data as the last area for newRecord to use. Without the tree, nothing is remembered and new
// records fall back to the lowest area code.
TFormPartner::TFormPartner(bool vendor, QWidget* parent) : TFormClientGongGoods(partnerSpec(vendor), parent)
{
    if (auto* tree = findChild<QTreeWidget*>(QStringLiteral("cxDBTreeList")))
        connect(tree, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item) { m_lastArea = item->data(0, Qt::UserRole).toString(); });
}

// The base newRecord runs first, so AREAID is set after the base defaults are in place. If AREA
// has no rows either, AREAID is left as the base set it.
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
    // Any non-zero status counts as enabled. It is read again every time the window shows, before
    // the base formShow runs.
    m_enabledSet = GetAccountSetStatus(connection()) != 0;
    TFormClientGongGoods::formShow();
}

void TFormPartner::recordStateChanged(bool editing)
{
    // The opening balance can be typed only while editing and only until the account set is
    // enabled. This override touches no other editor.
    if (QWidget* w = editor(QStringLiteral("wwDBEdit19")))
        w->setEnabled(editing && !m_enabledSet);
}

// The photo pane covers the single column EMPLOYIMAGE, so it has no tabs. It is created on the
// first tab page and added as a form row only when that page's layout is a QFormLayout.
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
    // Each time the window shows, the import, export and delete buttons are made visible or hidden
    // by the current user's rights.
    m_photo->applyRights(connection(), TKorvexADOSecurity::instance().UserID);
    TFormClientGongGoods::formShow();
}

void TFormEMPLOY::recordLoaded()
{
    // m_photo stays null until the constructor body has created it.
    if (!m_photo)
        return;
    DataSet* r = recordDataSet();
    // An inactive or empty dataset passes an empty key, so the pane only clears its picture and
    // its import, export and delete actions do nothing. The editing flag also keeps import and
    // delete from running while the record is being edited.
    const bool rows = r->isActive() && !r->isEmpty();
    m_photo->setRecord(r->connection(), rows ? r->value(QStringLiteral("EMPID")).toString() : QString(), r->isEditing());
}

} // namespace kx
