/*
 * Holds the catalogue of function codes as static tables (main-menu items, shared button sets for
 * window types, and a few fixed-number codes) and turns them, on first use, into one list of
 * FunctionCode records in tree order. build() emits the main-menu codes first, then one umbrella
 * node for other windows, then for each window its own node followed by its buttons and its
 * fixed-number codes. functionCatalogue() caches that list, and the lookup helpers read from it.
 * syncFunctionCodes() writes the list into FunctionM in one transaction, matching rows by owner
 * and control and numbering new rows above the highest existing code, then calls a stored
 * procedure once per user. rightKindOfCaption() and rightCarryingControls() find the live buttons
 * and menu actions of a window whose captions map to a right kind.
 */
#include "security/functioncodes.h"

#include "app/menucommands.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "security/security.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <QHash>
#include <QSet>

namespace kx {

namespace {

// Owner of every main-menu code, and parent owner of any window node that a menu command opens.
const QString kMain = QStringLiteral("FrmMain");
// Used as both owner and control of the single umbrella node; windows no menu command reaches stay
// under it.
const QString kOtherWindows = QStringLiteral("OtherWindows");

// The main menu as it stands: item, its sub-menu, its caption.
struct MenuEntry {
    const char* item;
    // An empty string makes the entry a root node, because build() tests only its first character.
    const char* parent;
    const char* desc;
};

// Every parent is listed before its children. syncFunctionCodes resolves a parent's id only from
// entries it has already handled, so a child listed before its parent would be stored with parent
// "-1".
const MenuEntry kMenu[] = {
        {"N49", "", "系统管理"},
        {"N90", "N49", "帐套管理"},
        {"N37", "N90", "数据备份"},
        {"N70", "N90", "数据恢复"},
        {"N92", "N90", "升级补丁"},
        {"N19", "N90", "系统数据重建"},
        {"N7", "N49", "操作员资料"},
        {"N97", "N49", "操作员授权"},
        {"N8", "N49", "操作员密码设置"},
        {"N94", "N49", "帐套选项"},
        {"N95", "N49", "功能编码维护"},
        {"N60", "N49", "导入列设置"},
        {"N1", "", "基础资料"},
        {"N46", "N1", "往来单位"},
        {"N30", "N46", "区域资料"},
        {"N31", "N46", "供应商资料"},
        {"N32", "N46", "客户资料"},
        {"N9", "N1", "货品"},
        {"N13", "N9", "货品类别资料"},
        {"N24", "N9", "计量单位"},
        {"N23", "N9", "货品档案资料"},
        {"N170", "N9", "设置货品价格"},
        {"N33", "N1", "部门员工"},
        {"N35", "N33", "部门资料"},
        {"N39", "N33", "员工类型"},
        {"N34", "N33", "员工资料"},
        {"N10", "N1", "仓库资料"},
        {"N141", "N1", "收付款方式"},
        {"N144", "N1", "批量领料模板"},
        {"N158", "N1", "产品进仓模板"},
        {"N12", "N1", "基础资料导入"},
        {"Execl1", "N1", "Execl文件转换文本文件"},
        {"N227", "", "初始化录入"},
        {"N22", "N227", "期初库存录入"},
        {"N228", "N227", "期初应收账款录入"},
        {"N229", "N227", "期初应付账款录入"},
        {"N93", "N227", "启用帐套"},
        {"fahuochuli", "", "填制业务单据"},
        {"N179", "fahuochuli", "采购系统"},
        {"N180", "N179", "采购订单"},
        {"N50", "N179", "采购入库"},
        {"N168", "N179", "采购退货"},
        {"N225", "N179", "采购发票登记"},
        {"N14", "fahuochuli", "销售系统"},
        {"N181", "N14", "销售订单"},
        {"N27", "N14", "销售出库"},
        {"N169", "N14", "销售退货"},
        {"N226", "N14", "销售发票登记"},
        {"N65", "fahuochuli", "仓库系统"},
        {"N193", "N65", "领料单"},
        {"N194", "N65", "退料单"},
        {"N182", "N65", "产品进仓单"},
        {"N61", "N65", "转仓单(移库)"},
        {"N41", "N65", "仓库盘点单"},
        {"N72", "fahuochuli", "应收应付"},
        {"N81", "N72", "收款单"},
        {"N51", "N72", "付款单"},
        {"N232", "fahuochuli", "月末处理"},
        {"N98", "N232", "重算本期成本"},
        {"N88", "N232", "月末结帐"},
        {"N89", "N232", "取消结帐"},
        {"tuihuochuli", "", "统计报表查询"},
        {"N86", "tuihuochuli", "采购报表"},
        {"N28", "N86", "供应商采购订单汇总表"},
        {"N36", "N86", "供应商采购订单明细表"},
        {"N163", "N86", "商品采购订单汇总表"},
        {"N164", "N86", "商品采购订单明细表"},
        {"N177", "N86", "未执行采购订单单据报表"},
        {"N116", "N86", "供应商供货汇总表"},
        {"N117", "N86", "供应商供货明细表"},
        {"N221", "N86", "采购明细表"},
        {"N102", "N86", "商品采购汇总表"},
        {"N104", "N86", "商品采购明细表"},
        {"N215", "N86", "采购发票清单报表"},
        {"N101", "tuihuochuli", "销售报表"},
        {"N204", "N101", "客户销售订单汇总表"},
        {"N205", "N101", "客户销售订单明细表"},
        {"N206", "N101", "商品销售订单汇总表"},
        {"N209", "N101", "商品销售订单明细表"},
        {"N187", "N101", "未执行销售订单单据报表"},
        {"N119", "N101", "客户销售汇总表"},
        {"N120", "N101", "客户销售明细表"},
        {"N223", "N101", "销售明细表"},
        {"N105", "N101", "商品销售汇总表"},
        {"N107", "N101", "商品销售明细表"},
        {"N133", "N101", "销售毛利汇总表(按客户)"},
        {"N128", "N101", "销售毛利汇总表(按商品)"},
        {"N134", "N101", "销售毛利明细表"},
        {"N136", "N101", "销售按单毛利计算"},
        {"N217", "N101", "销售发票清单报表"},
        {"N73", "tuihuochuli", "仓库单据报表"},
        {"N5", "N73", "产品进仓汇总表"},
        {"N77", "N73", "产品进仓明细表"},
        {"N63", "N73", "领料汇总表"},
        {"N79", "N73", "领料明细表"},
        {"N66", "N73", "转仓单汇总表"},
        {"N80", "N73", "转仓单明细表"},
        {"N67", "N73", "盘点单汇总表"},
        {"N82", "N73", "盘点单明细表"},
        {"N43", "tuihuochuli", "应收与应付报表"},
        {"N45", "N43", "应收帐款汇总表"},
        {"N44", "N43", "应收帐款明细表"},
        {"N176", "N43", "销售未收款单据报表"},
        {"N47", "N43", "应付帐款汇总表"},
        {"N57", "N43", "应付帐款明细表"},
        {"N175", "N43", "采购未付款单据报表"},
        {"N100", "tuihuochuli", "库存报表"},
        {"N83", "N100", "库存汇总表"},
        {"N84", "N100", "库存明细表"},
        {"N4", "N100", "当前库存余额"},
        {"N129", "N100", "商品货位报表"},
        {"N3", "N100", "库存报警查询"},
        {"N171", "tuihuochuli", "单据记帐顺序表"},
        {"N59", "", "帮助"},
        {"N64", "N59", "帮助"},
        {"N38", "N59", "Korvex软件网站"},
        {"N52", "N59", "电子邮件"},
        {"N48", "N59", "关于..."},
        {"N29", "", "【退出系统】"},
        {"N185", "", "显示导航图"},
};

// One button of a window: component name, kind, title.
struct ButtonEntry {
    // Control names such as ToolButtonNEW recur across windows, so a code is unique only as the
    // owner plus control pair.
    const char* control;
    const char* kind;
    const char* desc;
};
using ButtonSet = QList<ButtonEntry>;

// The buttons of the window bases.
const ButtonSet kSingleTable = {{"ToolButtonNEW", "E", "新增"},          {"ToolButtonEDIT", "E", "修改"},
                                {"ToolButtonDELETE", "E", "删除"},       {"ToolButtonPRINT", "P", "打印"},
                                {"ToolButtonPrintStyle", "X", "打印格式"}, {"ToolButtonDataTo", "D", "导出"}};
// Bills add the J and C kinds. Their print-format control is named N1, the same as a main-menu
// item, but the key does not collide because the owner differs.
const ButtonSet kBill = {{"ToolButtonNEW", "E", "新增"},    {"ToolButtonEDIT", "E", "修改"},
                         {"ToolButtonDELETE", "E", "删除"}, {"ToolButton1", "J", "记帐"},
                         {"ToolButton2", "C", "取消记帐"},  {"ToolButtonPRINT", "P", "打印"},
                         {"N1", "X", "设置打印格式"},       {"ToolButtonDataTo", "D", "导出"}};
// Report windows use other control names. ToolButton2 here is print format, while in kBill it is
// the cancel-posting button.
const ButtonSet kReport = {{"ToolButton8", "P", "打印"}, {"ToolButton2", "X", "打印格式"}, {"ToolButton3", "D", "导出数据"}};
// For windows whose only buttons come from their extra list.
const ButtonSet kNone = {};

// One window: its component name, its title, its buttons, and further buttons of its own.
struct WindowEntry {
    // Compared case-insensitively with menu command targets and with kFixed owners.
    const char* owner;
    const char* desc;   // null: the caption of the menu item opening the window
    // Must not be null: build() dereferences it for every entry.
    const ButtonSet* buttons;
    // Appended after the shared set. The shared set itself is copied, never changed.
    ButtonSet extra = {};
};

const QList<WindowEntry>& windows()
{
    // The order of entries sets the order in which window nodes and their buttons appear in the
    // catalogue, and so the order in which sync inserts them.
    static const QList<WindowEntry> list = {
        // master data
        {"FormAREA", nullptr, &kSingleTable},
        {"FormVENDOR", nullptr, &kSingleTable},
        {"FormClient", nullptr, &kSingleTable},
        {"FormGoodsType", nullptr, &kSingleTable},
        {"FormUNIT", nullptr, &kSingleTable},
        {"FormGOODS", nullptr, &kSingleTable},
        {"FormGOODSPRICE", nullptr, &kSingleTable},
        {"FormSTORE", nullptr, &kSingleTable},
        {"FormBUMEN", nullptr, &kSingleTable},
        {"FormEMPTYPE", nullptr, &kSingleTable},
        {"FormEMPLOY", nullptr, &kSingleTable},
        {"FormPAYTYPE", nullptr, &kSingleTable},
        {"FormUSERS", nullptr, &kSingleTable},
        // bills
        {"FormCSHBILL", nullptr, &kBill},
        {"FormCGDDBILL", nullptr, &kBill},
        {"FormStoreDouble", nullptr, &kBill},
        {"FormCGTHBILL", nullptr, &kBill},
        {"FormCGFPBILL", nullptr, &kBill},
        {"FormXSDDBILL", nullptr, &kBill},
        {"FormXSCKBILL", nullptr, &kBill},
        {"FormXSTHBILL", nullptr, &kBill},
        {"FormXSFPBILL", nullptr, &kBill},
        {"FormJYCKBILL", nullptr, &kBill},
        {"FormJYCKTHBILL", nullptr, &kBill},
        {"FormJYRKBILL", nullptr, &kBill},
        {"FormCKDBBILL", nullptr, &kBill},
        {"FormCKPDBILL", nullptr, &kBill},
        {"FormXSSKBILL", nullptr, &kBill},
        {"FormCGFKBILL", nullptr, &kBill},
        {"FormPLLLMBBILL", nullptr, &kBill},
        {"FormCPJCMBBILL", nullptr, &kBill},
        // other windows
        {"DLGFormSTORELEDGER_BJ", nullptr, &kNone, {{"ButtonPRINT", "P", "打印"}}},
        {"DlgFrmTxtInToBILL", "导入单据明细向导", &kNone, {{"ButtonDEL", "E", "删除"}}},
        // reports
        {"FormVENDORCGDDHZTJB", nullptr, &kReport},
        {"FormVENDORCGDDMXB", nullptr, &kReport},
        {"FormStoreCGDDHZB", nullptr, &kReport},
        {"FormStoreCGDDMXB", nullptr, &kReport},
        {"FormCGDDWZXBILL", nullptr, &kReport},
        {"FormVENDORCGRKHZTJB", nullptr, &kReport},
        {"FormVENDORCGRKMXB", nullptr, &kReport},
        {"FormCGMXB", nullptr, &kReport},
        {"FormStoreDoubleHZTJB", nullptr, &kReport},
        {"FormStoreDoubleMXB", nullptr, &kReport},
        {"FormCGFaPiaoTJB", nullptr, &kReport},
        {"FormCLIENTXSDDHZB", nullptr, &kReport},
        {"FormCLIENTXSDDMXB", nullptr, &kReport},
        {"FormStoreXSDDHZB", nullptr, &kReport},
        {"FormStoreXSDDMXB", nullptr, &kReport},
        {"FormXSDDWZXBILL", nullptr, &kReport},
        {"FormCLIENTXSCKHZTJB", nullptr, &kReport},
        {"FormCLIENTXSCKMXB", nullptr, &kReport},
        {"FormXSMXB", nullptr, &kReport},
        {"FormXSCKBILLHZTJB", nullptr, &kReport},
        {"FormXSCKBILLMXB", nullptr, &kReport},
        {"FormCLIENTXSCKMLR", nullptr, &kReport},
        {"FormXSCKBILLMLRHZB", nullptr, &kReport},
        {"FormGOODSXSCKMLRMXB", nullptr, &kReport},
        {"FormXSCKBILLMLR", nullptr, &kReport},
        {"FormXSFaPiaoTJB", nullptr, &kReport},
        {"FormRKHZTJB", nullptr, &kReport},
        {"FormRKMXB", nullptr, &kReport},
        {"FormCKHZTJB", nullptr, &kReport},
        {"FormCKMXB", nullptr, &kReport},
        {"FormDBHZTJB", nullptr, &kReport},
        {"FormDBMXB", nullptr, &kReport},
        {"FormPDHZTJB", nullptr, &kReport},
        {"FormPDMXB", nullptr, &kReport},
        {"FormCLIENTYYYYMMDD", nullptr, &kReport},
        {"FormCLIENTINOUTMXBREP", nullptr, &kReport},
        {"FormXSWSBILL", nullptr, &kReport},
        {"FormVENDORYYYYMMDD", nullptr, &kReport},
        {"FormVENDORINOUTMXBREP", nullptr, &kReport},
        {"FormCGWFBILL", nullptr, &kReport},
        {"FormSTOREHZB", nullptr, &kReport},
        {"FormSTOREMXB", nullptr, &kReport},
        {"FormSTORELEDGER", nullptr, &kReport},
        {"FormGOODS_STOREMXB", nullptr, &kReport},
        {"FormYYYYMMBILLCX", nullptr, &kReport},
        // dialogs with a right of their own
        {"DLGFormSTORELEDGER_BJ", nullptr, &kNone, {{"ButtonPRINT", "P", "打印"}}},
    };
    return list;
}

// Codes other code asks for by number (the picture buttons of the goods, client and vendor windows).
struct FixedEntry {
    const char* owner;
    const char* control;
    const char* kind;
    const char* desc;
    // Used as the FUNCTION_ID of a new row only if no edition already uses it. Otherwise the row
    // gets a freshly generated number like any other code.
    const char* id;
};
// An entry is emitted only while its owner's window is processed. An owner absent from windows()
// would never reach the catalogue.
const FixedEntry kFixed[] = {
    {"FormGOODS", "Button1", "E", "导入图片", "00000614"}, {"FormGOODS", "Button3", "D", "导出图片", "00000615"},
    {"FormGOODS", "Button2", "E", "删除图片", "00000617"}, {"FormEMPLOY", "Button1", "E", "导入图片", "00000618"},
    {"FormEMPLOY", "Button3", "D", "导出图片", "00000619"}, {"FormEMPLOY", "Button2", "E", "删除图片", "00000620"},
};

// The newline separator keeps ("A","BC") and ("AB","C") apart ("A\nBC" vs "AB\nC"). The key is
// case-sensitive, unlike the owner matching in build() and functionCodesOf().
QString key(const QString& owner, const QString& control)
{
    return owner + QLatin1Char('\n') + control;
}

QList<FunctionCode> build()
{
    QList<FunctionCode> out;
    for (const MenuEntry& m : kMenu) {
        FunctionCode f;
        // Every main-menu code has kind H and owner FrmMain.
        f.owner = kMain;
        f.control = QString::fromLatin1(m.item);
        f.kind = QStringLiteral("H");
        f.desc = QString::fromUtf8(m.desc);
        // A non-empty parent hangs the item under another FrmMain item. Otherwise the parent
        // fields stay empty and the item is a root.
        if (*m.parent) {
            f.parentOwner = kMain;
            f.parentControl = QString::fromLatin1(m.parent);
        }
        out << f;
    }
    // The umbrella node has an empty kind and no parent, so it is a root. Its owner equals its
    // control, the mark functionCodesOf uses to drop window nodes.
    out << FunctionCode{kOtherWindows, kOtherWindows, QString(), QStringLiteral("其他窗口"), {}, {}, {}};
    for (const WindowEntry& w : windows()) {
        const QString owner = QString::fromLatin1(w.owner);
        // By default the window hangs under the umbrella node. A null desc in the table yields an
        // empty title here, to be filled below.
        FunctionCode node{owner, owner, QString(), QString::fromUtf8(w.desc), kOtherWindows, kOtherWindows, {}};
        // A window hangs under the menu item that opens it and is called as the item is.
        for (const MenuCommand& c : menuCommands())
            if (owner.compare(QLatin1String(c.target), Qt::CaseInsensitive) == 0 && c.kind != MenuKind::Message) {
                // The first matching menu command that is not a Message moves the node under that
                // main-menu item, and the break ignores any later matches.
                node.parentOwner = kMain;
                node.parentControl = QString::fromLatin1(c.item);
                // The menu caption is taken only when the table gave no title, so a title such as
                // the one for DlgFrmTxtInToBILL is kept.
                for (const MenuEntry& m : kMenu)
                    if (node.desc.isEmpty() && qstrcmp(m.item, c.item) == 0)
                        node.desc = QString::fromUtf8(m.desc);
                break;
            }
        // Last fallback: a window with no title and no menu command is titled with its component
        // name.
        if (node.desc.isEmpty())
            node.desc = owner;
        out << node;
        QList<ButtonEntry> buttons = *w.buttons;
        buttons += w.extra;
        // Button codes take the window node (owner, owner) as parent, and that node was appended
        // just before them.
        for (const ButtonEntry& b : buttons)
            out << FunctionCode{owner, QString::fromLatin1(b.control), QString::fromLatin1(b.kind),
                                QString::fromUtf8(b.desc), owner, owner, {}};
        // Fixed-number codes follow the buttons and also hang under the window node.
        for (const FixedEntry& x : kFixed)
            if (owner.compare(QLatin1String(x.owner), Qt::CaseInsensitive) == 0)
                out << FunctionCode{owner, QString::fromLatin1(x.control), QString::fromLatin1(x.kind),
                                    QString::fromUtf8(x.desc), owner, owner, QString::fromLatin1(x.id)};
    }
    return out;
}

} // namespace

const QList<FunctionCode>& functionCatalogue()
{
    // Built on the first call. Later calls return the same list, so the tables are read only once.
    static const QList<FunctionCode> all = build();
    return all;
}

QList<FunctionCode> functionCodesOf(const QString& owner)
{
    QList<FunctionCode> out;
    // The owner is matched case-insensitively. The test control != owner is exact and removes the
    // window's own node; asked for OtherWindows, it also removes the umbrella node.
    for (const FunctionCode& f : functionCatalogue())
        if (f.owner.compare(owner, Qt::CaseInsensitive) == 0 && f.control != f.owner)
            out << f;
    return out;
}

bool hasFunctionCode(const QString& owner, const QString& control)
{
    // The key set is built once from the catalogue. Both owner and control must match in case,
    // unlike functionCodesOf.
    static const QSet<QString> keys = [] {
        QSet<QString> s;
        for (const FunctionCode& f : functionCatalogue())
            s.insert(key(f.owner, f.control));
        return s;
    }();
    return keys.contains(key(owner, control));
}

QString rightKindOfCaption(const QString& caption)
{
    // Normalises the caption before lookup. For example, "打印(&P)" loses '&' to become "打印(P)", is
    // cut before '(' and trimmed to "打印", and so maps to "P". Unknown captions return an empty
    // string.
    QString t = caption;
    t.remove(QLatin1Char('&'));
    t = t.section(QLatin1Char('('), 0, 0).trimmed();
    static const QHash<QString, QString> kinds = {
        {QStringLiteral("新增"), QStringLiteral("E")},       {QStringLiteral("修改"), QStringLiteral("E")},
        {QStringLiteral("删除"), QStringLiteral("E")},       {QStringLiteral("记帐"), QStringLiteral("J")},
        {QStringLiteral("取消记帐"), QStringLiteral("C")},   {QStringLiteral("打印"), QStringLiteral("P")},
        {QStringLiteral("打印格式"), QStringLiteral("X")},   {QStringLiteral("设置打印格式"), QStringLiteral("X")},
        {QStringLiteral("导出"), QStringLiteral("D")},       {QStringLiteral("导出数据"), QStringLiteral("D")},
    };
    return kinds.value(t);
}

QList<QObject*> rightCarryingControls(QWidget* form)
{
    QList<QObject*> out;
    if (!form)
        return out;
    // Actions serving as a tool button's default action are collected first and skipped below, so
    // such a command counts once, as the button.
    QSet<QAction*> linked;
    for (QToolButton* b : form->findChildren<QToolButton*>())
        if (b->defaultAction())
            linked.insert(b->defaultAction());
    for (QObject* o : form->findChildren<QObject*>()) {
        if (!ownedByForm(o, form))
            continue;
        // Only tool buttons and push buttons are considered. Other QAbstractButton kinds, such as
        // check boxes, are never returned.
        if (auto* b = qobject_cast<QAbstractButton*>(o); b && (qobject_cast<QToolButton*>(o) || qobject_cast<QPushButton*>(o))) {
            QString caption = b->text();
            // A tool button bound to an action is judged by the action's caption, not by its own
            // text.
            if (auto* t = qobject_cast<QToolButton*>(b); t && t->defaultAction())
                caption = t->defaultAction()->text();
            if (!rightKindOfCaption(caption).isEmpty())
                out << o;
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            if (linked.contains(a) || a->isSeparator() || rightKindOfCaption(a->text()).isEmpty())
                continue;
            // An action counts only if at least one QMenu shows it. An action placed only on
            // toolbars or plain widgets is left out.
            bool inMenu = false;
            for (QObject* m : a->associatedObjects())
                if (qobject_cast<QMenu*>(m))
                    inMenu = true;
            if (inMenu)
                out << o;
        }
    }
    return out;
}

bool isAdministratorWindow(const QString& formName)
{
    static const QStringList admin = {
        QStringLiteral("FormUSERS"),   QStringLiteral("FormUSERSSecurity"), QStringLiteral("FORMCGWSET"),
        QStringLiteral("FORMSTART"),   QStringLiteral("formDatainto"),      QStringLiteral("FormUpgradeDB"),
        QStringLiteral("FORMSETFunctionM")};
    QString n = formName.trimmed();
    // A leading T or t is dropped unless the name starts with "to" in any case. For example,
    // "TFORMSETFunctionM" becomes "FORMSETFunctionM" and matches, "TopForm" stays as it is, and a
    // lone "T" is kept because size must exceed 1.
    if (n.size() > 1 && (n.startsWith(QLatin1Char('T')) || n.startsWith(QLatin1Char('t')))
        && !n.startsWith(QLatin1String("to"), Qt::CaseInsensitive))
        n = n.mid(1);
    // The match is case-insensitive, so "FORMUSERS" and "formusers" both count.
    return admin.contains(n, Qt::CaseInsensitive);
}

void syncFunctionCodes(Connection& c, const QString& programName)
{
    // All reads, updates, inserts and procedure calls below belong to this transaction, and commit
    // runs only after the last user is processed.
    Transaction tx(c);
    const RowSet existing = c.query(QStringLiteral("SELECT FUNCTION_ID, CONTROL_OWNER, CONTROL_NAME, PARENT_FUNCTION_ID, "
                                                   "CONTROL_TYPE, FUNCTION_DESC FROM FunctionM WHERE PROGRAM_NAME = ?"),
                                    {programName});
    QHash<QString, int> rowOf;
    QSet<QString> usedIds;
    // Starting at 1000 makes the first generated code at least 1001, even when FunctionM is empty.
    long long maxId = 1000;   // codes below 1001 are kept for fixed numbers
    for (int r = 0; r < existing.size(); ++r) {
        // Owner and control are trimmed so that padded stored values still match catalogue keys.
        // If two rows share a key, insert keeps the later row.
        rowOf.insert(key(existing.value(r, 1).toString().trimmed(), existing.value(r, 2).toString().trimmed()), r);
        const QString id = existing.value(r, 0).toString().trimmed();
        usedIds.insert(id);
    }
    // New codes follow the highest code of any edition.
    const RowSet ids = c.query(QStringLiteral("SELECT FUNCTION_ID FROM FunctionM"));
    for (int r = 0; r < ids.size(); ++r) {
        bool ok = false;
        const long long n = ids.value(r, 0).toString().trimmed().toLongLong(&ok);
        if (ok && n > maxId)
            maxId = n;
        usedIds.insert(ids.value(r, 0).toString().trimmed());
    }
    QHash<QString, QString> idOf;
    // The catalogue is walked in tree order, so idOf already holds a parent's id, whether found or
    // newly inserted, when a child needs it.
    for (const FunctionCode& f : functionCatalogue()) {
        const QString k = key(f.owner, f.control);
        // Root nodes, and parents not yet seen, are stored with parent "-1".
        const QString parent = f.parentOwner.isEmpty() ? QStringLiteral("-1")
                                                       : idOf.value(key(f.parentOwner, f.parentControl), QStringLiteral("-1"));
        const auto found = rowOf.constFind(k);
        if (found != rowOf.constEnd()) {
            const int r = *found;
            const QString id = existing.value(r, 0).toString().trimmed();
            idOf.insert(k, id);
            // Parent and kind are compared trimmed, but the title is compared untrimmed. A row is
            // updated only when one of them differs, and CONTROL_DESC is set to the same title.
            if (existing.value(r, 3).toString().trimmed() != parent || existing.value(r, 4).toString().trimmed() != f.kind
                || existing.value(r, 5).toString() != f.desc)
                c.exec(QStringLiteral("UPDATE FunctionM SET PARENT_FUNCTION_ID = ?, CONTROL_TYPE = ?, FUNCTION_DESC = ?, "
                                      "CONTROL_DESC = ? WHERE FUNCTION_ID = ?"),
                       {parent, f.kind, f.desc, f.desc, id});
            continue;
        }
        // A fixed id is used only when free. For example, if another edition already holds
        // "00000614", this row gets the next generated number.
        QString id = f.fixedId;
        if (id.isEmpty() || usedIds.contains(id))
            id = QStringLiteral("%1").arg(++maxId, 8, 10, QLatin1Char('0'));
        // Reserved immediately, so a later fixed id in the same pass cannot take the same value.
        usedIds.insert(id);
        idOf.insert(k, id);
        c.exec(QStringLiteral("INSERT INTO FunctionM (FUNCTION_ID, PARENT_FUNCTION_ID, CONTROL_OWNER, CONTROL_NAME, "
                              "CONTROL_DESC, CONTROL_TYPE, FUNCTION_DESC, PROGRAM_NAME) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {id, parent, f.owner, f.control, f.desc, f.kind, f.desc, programName});
    }
    // Once FunctionM matches the catalogue, INSERTTOSecurity is called once per Users row with
    // that user's id and 0.
    const RowSet users = c.query(QStringLiteral("SELECT USERID FROM Users"));
    for (int r = 0; r < users.size(); ++r)
        c.call(QStringLiteral("INSERTTOSecurity"), {users.value(r, 0).toString(), 0});
    tx.commit();
}

} // namespace kx
