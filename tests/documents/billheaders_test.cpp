// Every bill window's header and footer, kind by kind: the editors by their component names, the
// captions beside them, the editors a kind hides, and the invoice editors that are never typed into.
#include "billfixture.h"

#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

namespace kx::test {
namespace {

// An editor and its caption: the label's text, or the editor's own text (check boxes, buttons) when no
// label is named. An empty editor checks the label alone (shown only in some states).
struct Caption {
    const char* editor;
    const char* label;
    const char* text;
};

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

std::vector<Caption> with(std::vector<Caption> a, const std::vector<Caption>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Kind>& kinds()
{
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
          {"ButtonSelectMB", "", "自动收款"}, {"ButtonDEL", "", "删除明细"}},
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
    return k;
}

QString textOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    return {};
}

class BillHeaders : public BillFixture {};

TEST_P(BillHeaders, EachKindShowsItsEditorsUnderTheirCaptions)
{
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.form);
        auto& w = openBill(k.form);
        for (const Caption& c : k.captions) {
            SCOPED_TRACE(*c.editor ? c.editor : c.label);
            const QWidget* label = w.findChild<QWidget*>(QLatin1String(*c.label ? c.label : c.editor));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(textOf(label), QString::fromUtf8(c.text));
            if (!*c.editor)
                continue;
            const QWidget* editor = w.findChild<QWidget*>(QLatin1String(c.editor));
            ASSERT_NE(editor, nullptr);
            EXPECT_TRUE(editor->isVisible());
            EXPECT_TRUE(label->isVisible());
        }
        for (const char* name : k.hidden) {
            const QWidget* editor = w.findChild<QWidget*>(QLatin1String(name));
            EXPECT_FALSE(editor && editor->isVisible()) << name;
        }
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
        w.resize(1366, 700);
        QCoreApplication::processEvents();
        const QWidget* b = w.findChild<QWidget*>("ButtonKJFP");
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isVisible());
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
        const int section = modelSectionOf(w.dsMaster, "SFLAG");
        ASSERT_GE(section, 0);
        EXPECT_EQ(w.billList()->model()->headerData(section, Qt::Horizontal).toString(), QString::fromUtf8(caption));
        EXPECT_EQ(w.findChild<QAbstractButton*>("wwCheckBox1")->text(), QString::fromUtf8(caption));
        delete window;
    }
}

TEST_P(BillHeaders, TheInvoiceOfAGoodsBillIsNeverTypedAndARegistrationsOnlyWhileEditing)
{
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
        EXPECT_FALSE(code->isEnabled());
        EXPECT_FALSE(date->isEnabled());
        trigger("ActionNew");
        ASSERT_TRUE(w.qryMaster->isEditing());
        EXPECT_EQ(code->isEnabled(), c.typedWhileEditing);
        EXPECT_EQ(date->isEnabled(), c.typedWhileEditing);
        trigger("ActionCancel");
        EXPECT_FALSE(code->isEnabled());
        delete window;
    }
}

INSTANTIATE_ENGINES(BillHeaders);

} // namespace
} // namespace kx::test
