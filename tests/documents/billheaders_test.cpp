// Every bill window's header and footer, kind by kind: the editors by their component names, the
// captions beside them, the editors a kind hides, and the invoice editors that are never typed into.
#include "billfixture.h"

#include "documents/formdoubletablesfk.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateEdit>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kx::test {
namespace {

// An editor and its caption: the label's text, or the editor's own text (check boxes, buttons) when no
// label is named. An empty editor checks the label alone (shown only in some states).
struct Caption {
    // Component name of the editor; empty means only the caption widget is looked up.
    const char* editor;
    // Object name of the caption widget; empty means the editor's own text is the caption.
    const char* label;
    // Expected caption as UTF-8, compared after QString::fromUtf8.
    const char* text;
};

// One bill kind: its registered form name, its editors with captions, and the components that must
// be missing or not visible.
struct Kind {
    const char* form;
    std::vector<Caption> captions;
    std::vector<const char*> hidden;
};

// The invoice editors of the receipts, deliveries and returns.
const std::vector<Caption> kInvoice = {{"wwDBEditINVOICECODE", "LabelINVOICECODE", "发票号："},
                                       {"wwDBDateTimePickerVOICEDATE", "LabelVOICEDATE", "发票日期："},
                                       {"wwDBLookupCombo3", "LabelwwDBLookupCombo3", "发票类型："},
                                       {"wwCheckBox2", "", "已开发票"}};

// Takes `a` by value and appends `b`, so each kind that uses kInvoice gets its own copy of the
// shared invoice captions after its own.
std::vector<Caption> with(std::vector<Caption> a, const std::vector<Caption>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Kind>& kinds()
{
    // Built once on first call. The same component name can carry a different caption by kind:
    // wwDBEditINVOICECODE is 交货地址 on the two orders but 发票号 on receipts, returns and invoice
    // registrations.
    static const std::vector<Kind> k = {
        {"FormCGDDBILL",
         {{"wwDBComboDlg1", "LabelwwDBComboDlg1", "供应商："}, {"wwDBDateTimePickerVOICEDATE", "LabelVOICEDATE", "交货日期："},
          {"wwDBEditINVOICECODE", "LabelINVOICECODE", "交货地址："}, {"wwCheckBox1", "", "中止执行"},
          {"ButtonSTOP", "", "中止执行"}, {"wwCheckBox3", "", "要   票："}, {"wwDBComboDlg3", "LabelEMP", "业务员："}},
         {}},
        {"FormXSDDBILL",
         {{"wwDBComboDlg1", "LabelwwDBComboDlg1", "客  户："}, {"wwDBDateTimePickerVOICEDATE", "LabelVOICEDATE", "交货日期："},
          {"wwDBEditINVOICECODE", "LabelINVOICECODE", "交货地址："}, {"wwCheckBox1", "", "中止执行"},
          {"ButtonSTOP", "", "中止执行"}, {"wwCheckBox3", "", "要   票："}, {"wwDBComboDlg3", "LabelEMP", "业务员："}},
         {}},
        {"FormStoreDouble",
         with({{"wwDBComboDlg1", "LabelwwDBComboDlg1", "供应商："}, {"wwCheckBox1", "", "现款采购"},
               {"", "fcLabel11", "付款方式："}, {"wwCheckBox3", "", "要   票："}, {"ButtonSELECT", "", "选择订单"},
               {"wwDBComboDlg3", "LabelEMP", "业务员："}},
              kInvoice),
         {"ButtonKJFP", "wwDBEdit4", "wwDBEdit6"}},
        {"FormCGTHBILL",
         with({{"wwDBComboDlg1", "LabelwwDBComboDlg1", "供应商："}, {"wwCheckBox1", "", "退还现款"},
               {"", "fcLabel11", "收款方式："}, {"wwCheckBox3", "", "要   票："}, {"ButtonKJFP", "", "开具发票"},
               {"wwDBComboDlg3", "LabelEMP", "业务员："}},
              kInvoice),
         {"ButtonSELECT"}},
        {"FormXSCKBILL",
         with({{"wwDBComboDlg1", "LabelwwDBComboDlg1", "客  户："}, {"wwCheckBox1", "", "现款销售"},
               {"", "fcLabel11", "收款方式："}, {"wwCheckBox3", "", "要   票："}, {"wwDBEdit4", "LabelwwDBEdit4", "送货地址："},
               {"ButtonSELECT", "", "选择订单"}, {"wwDBComboDlg3", "LabelEMP", "业务员："}},
              kInvoice),
         {"ButtonKJFP"}},
        {"FormXSTHBILL",
         with({{"wwDBComboDlg1", "LabelwwDBComboDlg1", "客  户："}, {"wwCheckBox1", "", "退还现款"},
               {"", "fcLabel11", "付款方式："}, {"wwCheckBox3", "", "要  票："}, {"ButtonKJFP", "", "开具发票"},
               {"wwDBComboDlg3", "LabelEMP", "业务员："}},
              kInvoice),
         {"ButtonSELECT", "wwDBEdit4"}},
        {"FormCKDBBILL",
         {{"wwDBLookupCombo3", "LabelwwDBLookupComboOUT", "转出仓库："}, {"wwDBLookupCombo4", "LabelwwDBLookupComboIN", "转入仓库："},
          {"wwDBEdit6", "LabelwwDBEdit6", "原始单号："}, {"wwDBComboDlg3", "LabelEMP", "经手人："},
          {"wwDBComboDlgXIANGMU", "LabelXIANGMU", "项目："}},
         {"wwDBComboDlg1", "wwDBEditINVOICECODE", "wwDBDateTimePickerVOICEDATE", "wwCheckBox1"}},
        {"FormCKPDBILL",
         {{"wwDBEdit6", "LabelwwDBEdit6", "原始单号："}, {"wwDBComboDlg3", "LabelEMP", "业务员："},
          {"ButtonCREAT", "", "生成盘点单"}, {"wwDBComboDlgXIANGMU", "LabelXIANGMU", "项目："}},
         {"wwDBComboDlg1", "wwDBEditINVOICECODE"}},
        {"FormJYCKBILL",
         {{"wwDBEdit6", "LabelwwDBEdit6", "原始单号："}, {"wwDBComboDlg1", "LabelwwDBComboDlg1", "领料人："},
          {"ButtonSelectMB", "", "使用模板"}, {"wwDBComboDlgbumen", "Labelbumen", "部门："},
          {"wwDBComboDlgXIANGMU", "LabelXIANGMU", "项目："}},
         {"wwDBComboDlg3", "wwDBEditINVOICECODE"}},
        {"FormJYCKTHBILL",
         {{"wwDBEdit6", "LabelwwDBEdit6", "原始单号："}, {"wwDBComboDlg1", "LabelwwDBComboDlg1", "退料人："},
          {"wwDBComboDlg3", "LabelEMP", "部门："}, {"wwDBComboDlgXIANGMU", "LabelXIANGMU", "项目："}},
         {"wwDBComboDlgbumen", "wwDBEditINVOICECODE"}},
        {"FormJYRKBILL",
         {{"wwDBEdit6", "LabelwwDBEdit6", "原始单号："}, {"wwDBComboDlg1", "LabelwwDBComboDlg1", "经办人："},
          {"ButtonSelectMB", "", "使用模板"}, {"wwDBComboDlgXIANGMU", "LabelXIANGMU", "项目："}},
         {"wwDBComboDlg3", "wwDBEditINVOICECODE"}},
        {"FormCSHBILL",
         {{"wwDBComboDlg3", "LabelEMP", "经手人："}, {"ButtonFIND", "", "从货品资料导入单据"},
          {"wwDBComboDlgXIANGMU", "LabelXIANGMU", "项目："}},
         {"wwDBEdit6", "wwDBEdit4", "wwDBComboDlg1"}},
        {"FormXSSKBILL",
         {{"wwDBComboDlgVENDOR_CLIENT", "LabelVENDOR_CLIENT", "客    户："}, {"wwDBLookupComboSFKTYPE", "LabelSFKTYPE", "收款类型："},
          {"wwDBEdit9", "LabelAMT", "收款金额："}, {"wwDBLookupComboPAY", "fcLabel12", "收款方式："},
          {"wwDBEditINVOICECODE", "fcLabel14", "票  号："}, {"fcLabel15", "LabelWFPAMT", "未分配金额："},
          {"ButtonSelectMB", "", "自动收款"}, {"ButtonDEL", "", "删除明细"}, {"wwDBComboDlgYEWUYUAN", "LabelEMP", "经手人："}},
         {"wwDBDateTimePickerVOICEDATE", "wwDBLookupCombo3"}},
        {"FormCGFKBILL",
         {{"wwDBComboDlgVENDOR_CLIENT", "LabelVENDOR_CLIENT", "供应商："}, {"wwDBLookupComboSFKTYPE", "LabelSFKTYPE", "付款类型："},
          {"wwDBEdit9", "LabelAMT", "付款金额："}, {"wwDBLookupComboPAY", "fcLabel12", "付款方式："},
          {"wwDBEditINVOICECODE", "fcLabel14", "票  号："}, {"fcLabel15", "LabelWFPAMT", "未分配金额："},
          {"ButtonSelectMB", "", "自动付款"}, {"ButtonDEL", "", "删除明细"}},
         {"wwDBDateTimePickerVOICEDATE", "wwDBLookupCombo3"}},
        {"FormCGFPBILL",
         {{"wwDBComboDlgVENDOR_CLIENT", "LabelVENDOR_CLIENT", "供应商："}, {"wwDBEdit9", "LabelAMT", "发票金额："},
          {"wwDBDateTimePickerVOICEDATE", "LabelVOICEDATE", "发票日期："}, {"wwDBLookupCombo3", "LabelwwDBLookupCombo3", "发票类型："},
          {"wwDBEditINVOICECODE", "LabelINVOICECODE", "发票号："}, {"wwDBComboDlgbumen", "Labelbumen", "部  门："},
          {"fcLabel15", "LabelWFPAMT", "未分配金额："}, {"ButtonSelectMB", "", "自动开票"}, {"ButtonDEL", "", "删除明细"}},
         {"wwDBLookupComboSFKTYPE", "wwDBLookupComboPAY"}},
        {"FormXSFPBILL",
         {{"wwDBComboDlgVENDOR_CLIENT", "LabelVENDOR_CLIENT", "客户名称："}, {"wwDBEdit9", "LabelAMT", "发票金额："},
          {"wwDBDateTimePickerVOICEDATE", "LabelVOICEDATE", "发票日期："}, {"wwDBLookupCombo3", "LabelwwDBLookupCombo3", "发票类型："},
          {"wwDBEditINVOICECODE", "LabelINVOICECODE", "发票号："}, {"wwDBComboDlgbumen", "Labelbumen", "部  门："},
          {"fcLabel15", "LabelWFPAMT", "未分配金额："}, {"ButtonSelectMB", "", "自动开票"}, {"ButtonDEL", "", "删除明细"}},
         {"wwDBLookupComboSFKTYPE", "wwDBLookupComboPAY"}},
    };
    // The reference stays valid for the whole run because the vector is a function-local static.
    return k;
}

// Labels and any button kind (check box, tool button, push button) yield their text; any other
// widget yields an empty string, which never matches a caption.
QString textOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return {};
}

// The fixture unchanged, named for these parameterised tests.
class BillHeaders : public BillFixture {};

TEST_P(BillHeaders, EachKindShowsItsEditorsUnderTheirCaptions)
{
    // Kinds are opened one after another in the same test; each is deleted at the end of its turn,
    // so the next openBill leaves `window` pointing at a fresh window.
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.form);
        auto& w = openBill(k.form);
        for (const Caption& c : k.captions) {
            SCOPED_TRACE(*c.editor ? c.editor : c.label);
            // When no label is named, the editor itself is looked up and its own text is the
            // caption.
            const QWidget* label = w.findChild<QWidget*>(QLatin1String(*c.label ? c.label : c.editor));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(textOf(label), QString::fromUtf8(c.text));
            // Caption-only entries end after the text check; their visibility is not checked.
            if (!*c.editor)
                continue;
            const QWidget* editor = w.findChild<QWidget*>(QLatin1String(c.editor));
            ASSERT_NE(editor, nullptr);
            // isVisible is true only because openBill showed the window; both editor and caption
            // must be showing.
            EXPECT_TRUE(editor->isVisible());
            EXPECT_TRUE(label->isVisible());
        }
        for (const char* name : k.hidden) {
            const QWidget* editor = w.findChild<QWidget*>(QLatin1String(name));
            // Passes when the component is missing or exists but is hidden.
            EXPECT_FALSE(editor && editor->isVisible()) << name;
        }
        // Deleting through the QPointer nulls `window`, so TearDown skips its own delete for the
        // last kind.
        delete window;
    }
}

// The returns' "开具发票" is a button of its own size, as the receipt's "选择订单" is, not a bar across the
// header's right half.
TEST_P(BillHeaders, TheInvoiceButtonOfTheReturnsIsAsWideAsItsCaption)
{
    for (const char* form : {"FormCGTHBILL", "FormXSTHBILL"}) {
        SCOPED_TRACE(form);
        auto& w = openBill(form);
        // The resize is followed by processEvents so the layout has placed the button before its
        // width is read.
        w.resize(1366, 700);
        QCoreApplication::processEvents();
        const QWidget* b = w.findChild<QWidget*>("ButtonKJFP");
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible());
        // Width may be at most 1.5 times the size hint, multiplying before the integer division: a
        // hint of 81 px allows 243/2 = 121 px.
        EXPECT_LE(b->width(), b->sizeHint().width() * 3 / 2);
        delete window;
    }
}

// The bill list titles the cash flag as the bill does: a return's flag is money paid back, not a cash
// purchase or sale (the list said 现款 on every kind).
TEST_P(BillHeaders, TheBillListTitlesTheCashFlagAsTheBillDoes)
{
    for (const auto& [form, caption] : {std::pair{"FormStoreDouble", "现款采购"}, std::pair{"FormCGTHBILL", "退还现款"},
                                        std::pair{"FormXSCKBILL", "现款销售"}, std::pair{"FormXSTHBILL", "退还现款"}}) {
        SCOPED_TRACE(form);
        auto& w = openBill(form);
        // Looks up the SFLAG column in the master data set; -1 would mean the list has no
        // cash-flag column.
        const int section = modelSectionOf(w.dsMaster, "SFLAG");
        ASSERT_GE(section, 0);
        EXPECT_EQ(w.billList()->model()->headerData(section, Qt::Horizontal).toString(), QString::fromUtf8(caption));
        // The check box's text must equal the list header, so both captions change together.
        EXPECT_EQ(w.findChild<QAbstractButton*>("wwCheckBox1")->text(), QString::fromUtf8(caption));
        delete window;
    }
}

TEST_P(BillHeaders, TheInvoiceOfAGoodsBillIsNeverTypedAndARegistrationsOnlyWhileEditing)
{
    // typedWhileEditing: whether both invoice editors become enabled once a new bill is being
    // edited.
    struct Case {
        const char* form;
        bool typedWhileEditing;
    };
    const Case cases[] = {{"FormStoreDouble", false}, {"FormCGTHBILL", false}, {"FormXSCKBILL", false},
                          {"FormXSTHBILL", false}, {"FormCGFPBILL", true}, {"FormXSFPBILL", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        auto& w = openBill(c.form);
        const QWidget* code = w.findChild<QLineEdit*>("wwDBEditINVOICECODE");
        const QWidget* date = w.findChild<QDateEdit*>("wwDBDateTimePickerVOICEDATE");
        ASSERT_TRUE(code && date);
        // While browsing, both editors are disabled on every kind in `cases`.
        EXPECT_FALSE(code->isEnabled());
        EXPECT_FALSE(date->isEnabled());
        trigger("ActionNew");
        ASSERT_TRUE(w.qryMaster->isEditing());
        // Goods kinds keep them disabled even while editing; the two invoice registrations enable
        // them.
        EXPECT_EQ(code->isEnabled(), c.typedWhileEditing);
        EXPECT_EQ(date->isEnabled(), c.typedWhileEditing);
        trigger("ActionCancel");
        // Cancel returns the code editor to disabled.
        EXPECT_FALSE(code->isEnabled());
        delete window;
    }
}

// ---- the title, the default line grid and the bill list of every kind -------------------------------

// Titles of a column list, in order; a read-only column's title ends in "*".
QStringList titlesOf(const QStringList& entries)
{
    QStringList t;
    for (const QString& e : entries) {
        // Each entry is tab-separated: field 1 is the column width, field 2 the title, and field 3
        // is "T" for read-only. value() gives an empty string for a missing field, so a short
        // entry yields an empty title. An entry with title 单号 and flag T gives 单号*.
        const QStringList p = e.split(QLatin1Char('\t'));
        t << p.value(2) + (p.value(3) == QLatin1String("T") ? QStringLiteral("*") : QString());
    }
    return t;
}

// A kind's window title, its line grid's column titles in order, and its bill list's column titles
// in order.
struct Layout {
    const char* form;
    const char* title;
    QStringList lines;
    QStringList list;
};

// The shared pieces are local and rebuilt on every call, but they are read only once, when the
// static vector is first built.
const std::vector<Layout>& layouts()
{
    // Batch and dates sit before the quantity on every goods kind: a batch line needs them typed.
    const QStringList taxed{"仓库名称", "货品编号", "货品名称", "规格", "型号", "单位", "批号", "生产日期", "有效期至", "数量",
                            "辅助单位*", "换算率*", "辅助数量*", "单价", "折扣比率", "税率", "含税价"};
    const QStringList amounts{"货款金额", "税金*", "价税合计"};
    const QStringList goodsCustom{"自定义项目一(货品)", "自定义项目二(货品)", "自定义项目三(货品)"};
    const QStringList lineCustom{"自定义项目一(单据)", "自定义项目二(单据)", "自定义项目三(单据)", "自定义项目四(单据)",
                                 "自定义项目五(单据)"};
    const QStringList untaxed{"货品编号", "货品名称", "规格", "型号", "单位", "批号", "生产日期", "有效期至", "数量", "辅助单位*",
                              "换算率*", "辅助数量*"};
    const QStringList invoices{"已开发票", "发票号", "发票日期", "发票类型"};
    const QStringList settled{"单号*", "单据日期*", "单据类型*", "总金额*"};
    // Each line list is assembled from the shared pieces in the kind's own order; the order
    // matters because the lists are compared after joining.
    static const std::vector<Layout> k = {
        {"FormCGDDBILL", "采购订单", taxed + amounts + QStringList{"收货数量*"} + goodsCustom + lineCustom + QStringList{"备注", "货品类别"},
         {"单据日期", "单据号", "供应商", "交货日期", "交货地址", "单据状态", "部门名称", "制单人", "记帐人", "备注"}},
        {"FormXSDDBILL", "销售订单", taxed + amounts + QStringList{"交货数量*"} + goodsCustom + QStringList{"备注"} + lineCustom + QStringList{"货品类别"},
         {"单据日期", "单据号", "客户", "交货日期", "交货地址", "业务员", "单据状态", "部门名称", "制单人", "记帐人"}},
        {"FormStoreDouble", "采购入库",
         taxed + amounts + goodsCustom + QStringList{"备注", "采购订单号*", "估价入库单号*"} + lineCustom + QStringList{"货品类别"},
         QStringList{"单据日期", "单据号", "供应商", "现款采购", "单据状态"} + invoices + QStringList{"制单人", "记帐人", "部门名称", "项目"}},
        {"FormCGTHBILL", "采购退货", taxed + QStringList{"税金*", "货款金额", "价税合计"} + goodsCustom + QStringList{"备注"} + lineCustom + QStringList{"货品类别"},
         QStringList{"单据日期", "单据号", "供应商", "退还现款"} + invoices + QStringList{"部门名称", "记帐状态", "制单人", "记帐人", "项目"}},
        {"FormXSCKBILL", "销售出库", taxed + amounts + QStringList{"备注", "销售订单号*"} + goodsCustom + lineCustom + QStringList{"货品类别"},
         QStringList{"单据日期", "单据号", "客户", "现款销售"} + invoices + QStringList{"记帐状态", "备注", "部门名称", "业务员", "制单人", "记帐人"}},
        {"FormXSTHBILL", "销售退货", taxed + amounts + QStringList{"备注"} + goodsCustom + lineCustom + QStringList{"货品类别"},
         QStringList{"单据日期", "单据号", "客户", "退还现款", "单据状态"} + invoices
             + QStringList{"部门名称", "业务员", "备注", "制单人", "记帐人", "项目"}},
        {"FormCKDBBILL", "转仓单", untaxed + QStringList{"单价*", "金额", "备注"} + lineCustom + QStringList{"货品类别"},
         {"单据日期", "单据号", "转出仓库", "转入仓库", "原始单号", "单据状态", "经手人", "备注", "部门名称", "制单人", "记帐人"}},
        {"FormCKPDBILL", "仓库盘点单",
         QStringList{"货品编号", "货品名称", "规格", "型号", "基本单位*", "批号", "实盘数量", "帐面数量*", "盈亏数量*", "单价", "金额*",
                     "仓库名称*", "备注"} + lineCustom,
         {"单据日期", "单据号", "部门名称", "原始单号", "单据状态", "业务员", "备注", "制单人", "记帐人"}},
        {"FormJYCKBILL", "领料单", QStringList{"仓库名称"} + untaxed + QStringList{"单价*", "金额", "备注"} + lineCustom + QStringList{"货品类别"},
         {"单据日期", "单据号", "领料人", "原始单号", "单据状态", "备注", "制单人", "记帐人", "部门名称"}},
        {"FormJYCKTHBILL", "退料单", QStringList{"仓库名称"} + untaxed + QStringList{"单价*", "金额", "备注"} + lineCustom + QStringList{"货品类别"},
         {"单据日期", "单据号", "部门名称", "退料人", "原始单号", "单据状态", "备注", "制单人", "记帐人"}},
        {"FormJYRKBILL", "产品进仓单", QStringList{"仓库名称"} + untaxed + QStringList{"单价", "金额", "备注"} + lineCustom + QStringList{"货品类别"},
         {"单据日期", "单据号", "经办人", "原始单号", "单据状态", "备注", "制单人", "记帐人", "部门名称"}},
        {"FormCSHBILL", "库存初始化", QStringList{"仓库名称"} + untaxed + QStringList{"单价", "金额", "备注"} + lineCustom + QStringList{"货品类别"},
         {"单据日期", "单据号", "单据状态", "备注", "制单人", "记帐人"}},
        {"FormXSSKBILL", "销售收款", settled + QStringList{"已收金额*", "未收金额*", "本次收款", "备注"},
         {"单据日期", "单据号", "客户", "收款类型", "收款金额", "收款去向", "收款方式", "票号", "部门", "经手人", "单据状态", "制单人", "记帐人"}},
        {"FormCGFKBILL", "采购付款", settled + QStringList{"已付金额*", "未付金额*", "本次付款", "备注"},
         {"单据日期", "单据号", "供应商", "付款类型", "付款金额", "付款来源", "付款方式", "票号", "部门", "经手人", "单据状态", "制单人", "记帐人"}},
        {"FormCGFPBILL", "采购发票登记", settled + QStringList{"已开票金额*", "未开票金额*", "本次开票金额", "备注"},
         {"单据日期", "单据号", "供应商", "发票类型", "发票日期", "发票号", "发票金额", "部门", "经手人", "单据状态", "制单人", "记帐人"}},
        {"FormXSFPBILL", "销售发票登记", settled + QStringList{"已开票金额*", "未开票金额*", "本次开票金额", "备注"},
         {"单据日期", "单据号", "客户名称", "发票类型", "发票日期", "发票号", "发票金额", "部门", "经手人", "单据状态", "制单人", "记帐人"}},
    };
    return k;
}

TEST_P(BillHeaders, EachKindShowsItsTitleItsLineColumnsAndItsBillList)
{
    for (const Layout& k : layouts()) {
        SCOPED_TRACE(k.form);
        auto& w = openBill(k.form);
        // The title must appear both as the window title and on Label3.
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(k.title));
        EXPECT_EQ(w.findChild<QLabel*>("Label3")->text(), QString::fromUtf8(k.title));
        // The lists are joined with "|" before comparing, so any change in a title, its order, its
        // count or its read-only mark fails.
        EXPECT_EQ(titlesOf(w.lineGrid()->selected()).join(QLatin1Char('|')), k.lines.join(QLatin1Char('|')));
        EXPECT_EQ(titlesOf(w.billList()->selected()).join(QLatin1Char('|')), k.list.join(QLatin1Char('|')));
        // The footer of a window without bills: the caption under the goods name and nothing summed yet.
        if (auto* g = qobject_cast<documents::TFormDoubleTable*>(&w)) {
            EXPECT_EQ(g->footerText("GOODSNAME"), "      合     计");
            for (const char* f : {"AMT", "TAXJIN", "TAXAMT", "UNITQTY"})
                EXPECT_EQ(g->footerText(f), "0.00") << f;
        } else {
            EXPECT_EQ(static_cast<documents::TFormDoubleTableSFK&>(w).footerText("AMT"), "0.00");
            // The open items' columns are as wide on every settlement kind.
            QStringList widths;
            for (const QString& e : w.lineGrid()->selected())
                widths << e.section(QLatin1Char('\t'), 1, 1);
            EXPECT_EQ(widths.join(QLatin1Char(',')), "26,12,10,15,12,12,15,20");
        }
        delete window;
    }
}

// ---- the tool bar and the line buttons, browsing and editing -----------------------------------------

TEST_P(BillHeaders, TheToolBarIsTheSameOnEveryKindAndFollowsTheBillsState)
{
    // The same fifteen tool buttons, with the same captions, on every kind.
    const std::vector<std::pair<const char*, const char*>> toolBar = {
        {"ToolButton6", "第一单"}, {"ToolButton4", "前单"},     {"ToolButton5", "后单"},       {"ToolButton8", "最后单"},
        {"ToolButtonNEW", "新增"}, {"ToolButtonEDIT", "修改"},  {"ToolButtonDELETE", "删除"},  {"ToolButtonCANCEL", "取消"},
        {"ToolButtonPOST", "保存"}, {"ToolButton1", "记帐"},     {"ToolButton2", "取消记帐"},   {"ToolButtonPRINT", "打印"},
        {"ToolButtonSETCOL", "设置"}, {"ToolButtonSearch", "查找"}, {"ToolButtonClose", "关闭"}};
    // Twelve actions and their shortcuts, compared in QKeySequence's portable text form, e.g.
    // "Ctrl+N".
    const std::vector<std::pair<const char*, const char*>> shortcuts = {
        {"ActionNew", "Ctrl+N"},  {"ActionEdit", "Ctrl+E"}, {"ActionDelete", "Ctrl+D"}, {"ActionCancel", "Ctrl+C"},
        {"ActionPost", "Ctrl+S"}, {"ActionFirst", "Ctrl+F5"}, {"ActionPrior", "F6"},      {"ActionNext", "F7"},
        {"ActionLast", "F8"},     {"ActionAccount", "Ctrl+J"}, {"ActionAccountCANCEL", "Ctrl+Q"}, {"ActionPrint", "Ctrl+P"}};
    // Available while browsing; while editing exactly the others of the bar and the line commands.
    const QStringList browsing{"ToolButton6", "ToolButton4", "ToolButton5", "ToolButton8", "ToolButtonNEW", "ToolButtonEDIT",
                               "ToolButtonDELETE", "ToolButton1", "ToolButton2", "ToolButtonPRINT", "ToolButtonSETCOL",
                               "ToolButtonSearch", "ToolButtonClose"};
    const QStringList editing{"ToolButtonCANCEL", "ToolButtonPOST"};
    const QStringList goodsLines{"ButtonADD", "ButtonDEL", "ButtonFIND", "EditBarcode", "ToolButtonTxtInToBill"};
    for (const Layout& k : layouts()) {
        SCOPED_TRACE(k.form);
        // The opening stock is typed before the account set is enabled.
        const bool opening = QLatin1String(k.form) == QLatin1String("FormCSHBILL");
        // The status is written on every pass, because an earlier pass may have left it 0 for the
        // opening stock.
        db().exec(QStringLiteral("UPDATE ACCINFO SET STATUS = %1 WHERE GUID = '0001'").arg(opening ? 0 : 1));
        auto& w = openBill(k.form);
        // inherits() compares the full meta-object class name, namespace included, so this string
        // must match it exactly.
        const bool goods = w.inherits("kx::documents::TFormDoubleTable");
        for (const auto& [name, caption] : toolBar) {
            const auto* b = w.findChild<QToolButton*>(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(b->text(), QString::fromUtf8(caption)) << name;
            EXPECT_TRUE(b->isVisible()) << name;
        }
        for (const auto& [name, key] : shortcuts)
            EXPECT_EQ(w.findChild<QAction*>(QLatin1String(name))->shortcut().toString(), QLatin1String(key)) << name;
        EXPECT_EQ(w.findChild<QToolButton*>("ToolButtonSearch")->toolTip(), "单据查找");
        // The data-export button exists on every kind but is never shown.
        EXPECT_FALSE(w.findChild<QWidget*>("ToolButtonDataTo")->isVisible());
        EXPECT_EQ(w.findChild<QAction*>("N1")->text(), "设置打印格式");
        EXPECT_EQ(w.findChild<QAction*>("N2")->text(), "设置单据列");
        if (goods) {
            EXPECT_EQ(w.findChild<QToolButton*>("ToolButtonTxtInToBill")->text(), "导入明细");
            EXPECT_EQ(w.findChild<QLabel*>("LabelBarcode")->text(), "条码输入处：");
        } else {
            // Settlement windows must lack these line tools or keep them hidden; ButtonDEL is not
            // listed because settlement windows use it too and expectState checks it.
            for (const char* name : {"ToolButtonTxtInToBill", "ButtonADD", "ButtonFIND", "EditBarcode"}) {
                const QWidget* x = w.findChild<QWidget*>(QLatin1String(name));
                EXPECT_FALSE(x && x->isVisible()) << name;
            }
        }
        // Captures w, goods and opening by reference; it checks browsing first, then, for kinds
        // that can start a bill, editing after New and browsing again after Cancel.
        const auto expectState = [&](bool edit) {
            SCOPED_TRACE(edit ? "editing" : "browsing");
            for (const QString& name : browsing)
                EXPECT_EQ(w.findChild<QWidget*>(name)->isEnabled(), !edit) << name.toStdString();
            for (const QString& name : editing)
                EXPECT_EQ(w.findChild<QWidget*>(name)->isEnabled(), edit) << name.toStdString();
            EXPECT_EQ(w.findChild<QWidget*>("ButtonDEL")->isEnabled(), edit);
            if (goods)
                for (const QString& name : goodsLines)
                    EXPECT_EQ(w.findChild<QWidget*>(name)->isEnabled(), edit) << name.toStdString();
            EXPECT_EQ(w.findChild<QWidget*>("wwDBEdit2")->isEnabled(), edit);
            if (!goods)
                for (const char* name : {"wwDBComboDlgVENDOR_CLIENT", "wwDBComboDlgYEWUYUAN", "wwDBComboDlgbumen", "wwDBEdit9"})
                    EXPECT_EQ(w.findChild<QWidget*>(QLatin1String(name))->isEnabled(), edit) << name;
            // Label3's stateColour property is "red" while editing and "blue" while browsing.
            EXPECT_EQ(w.findChild<QLabel*>("Label3")->property("stateColour").toString(), edit ? "red" : "blue");
            // The opening stock's bills keep their fixed date.
            EXPECT_EQ(w.findChild<QWidget*>("wwDBDateTimePicker1")->isEnabled(), edit && !opening);
            EXPECT_EQ(w.findChild<QWidget*>("wwDBEdit1")->isEnabled(), edit);
        };
        expectState(false);
        // The stock count is only generated.
        if (QLatin1String(k.form) != QLatin1String("FormCKPDBILL")) {
            trigger("ActionNew");
            ASSERT_TRUE(w.qryMaster->isEditing());
            expectState(true);
            trigger("ActionCancel");
            expectState(false);
        }
        delete window;
    }
}

// ---- what the commands say in a window without bills --------------------------------------------------

TEST_P(BillHeaders, AWindowWithoutBillsSaysWhatItCannotDo)
{
    for (const Layout& k : layouts()) {
        SCOPED_TRACE(k.form);
        auto& w = openBill(k.form);
        // Every kind opens on an empty list here; the seed data holds no bills.
        ASSERT_EQ(w.qryMaster->recordCount(), 0);
        const QString form = QLatin1String(k.form);
        // SetUp left the account set enabled, so on the opening stock each command gets the same
        // refusal about the enabled set.
        const bool opening = form == QLatin1String("FormCSHBILL");
        std::vector<std::pair<const char*, const char*>> said = {
            {"ActionEdit", "没有单据可以修改"},
            {"ActionAccount", opening ? "帐套已经启用，不能再输入仓库库存初始化单据" : "没有单据可以记帐"},
            {"ActionAccountCANCEL", opening ? "帐套已经启用，不能再输入仓库库存初始化单据" : "没有单据可以取消记帐"}};
        if (form == QLatin1String("FormCGDDBILL") || form == QLatin1String("FormXSDDBILL"))
            said.push_back({"ButtonSTOP", "没有订单单据可以终止"});
        if (form == QLatin1String("FormCGTHBILL") || form == QLatin1String("FormXSTHBILL"))
            said.push_back({"ButtonKJFP", "没有单据可以开发票"});
        if (form == QLatin1String("FormCKPDBILL"))
            said.push_back({"ActionNew", "仓库盘点单只能自动生成，不能通过新增按钮填写单据"});
        if (opening)
            said.push_back({"ActionNew", "帐套已经启用，不能再输入仓库库存初始化单据"});
        for (const auto& [command, text] : said) {
            // Messages are cleared before each command, so shown() holds exactly what that one
            // command said.
            services.messages->clear();
            // Names starting with "Action" are triggered as actions; the rest are clicked as
            // buttons.
            if (QLatin1String(command).startsWith(QLatin1String("Action")))
                trigger(command);
            else
                click(command);
            EXPECT_EQ(shown(), QString::fromUtf8(text)) << command;
            // After each refusal the window must still be browsing with no bill created.
            EXPECT_FALSE(w.qryMaster->isEditing()) << command;
            EXPECT_EQ(w.qryMaster->recordCount(), 0) << command;
        }
        delete window;
    }
}

INSTANTIATE_ENGINES(BillHeaders);

} // namespace
} // namespace kx::test
