// Bill templates on both engines: made and saved in their window, enabled and disabled with the
// refusals, picked into a material issue (times the multiplier) and a product receipt.
#include "billfixture.h"

#include "app/dboperation.h"
#include "app/picklists.h"
#include "documents/billdialogs.h"
#include "documents/templates.h"
#include "widgets/listviews.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace kx::test {
namespace {

using documents::TDLGFormMB;

// Drives the bill-template windows and their pickers through the shared bill fixture, once per
// engine. The fixture's dialogAnswer hook answers whatever modal dialog a triggered action opens.
// The message service's queue answers confirmation boxes, so each step sets these before the
// action and clears the messages afterwards. pickProduct chooses the header product through its
// picker button, while storedTemplate writes an enabled template straight into the master and
// detail tables, so picker tests need no window. Assertions read both the form's datasets and the
// database.
class Templates : public BillFixture {
protected:
    // The product of the header: goods 00000003 on its base unit.
    void pickProduct(const QString& goods)
    {
        // The answer runs when the goods picker opens: it checks that Button5 is hidden, moves the
        // picker's goods dataset to the requested GOODSID and accepts, so that row becomes the
        // header product.
        dialogAnswer = [goods](QDialog& dlg) {
            auto& d = dynamic_cast<documents::TDLGFormSTOREGOODS&>(dlg);
            EXPECT_TRUE(d.findChild<QWidget*>("Button5")->isHidden());
            EXPECT_TRUE(d.goods()->locate("GOODSID", goods));
            return int(QDialog::Accepted);
        };
        // The product code box has one picker button, which opens the goods picker.
        const QList<QAction*> buttons = form->findChild<QLineEdit*>("wwDBComboDlg1")->actions();
        // Asserting exactly one action before indexing guards buttons[0]; a box with a second
        // action fails here rather than triggering an unknown one.
        ASSERT_EQ(buttons.size(), 1);
        buttons[0]->trigger();
        // The hook is reset so a later dialog is not answered with this product choice.
        dialogAnswer = {};
    }
    // An enabled template written without a window: one line of goods 00000001 (unit 00000003).
    void storedTemplate(const char* table, const QString& id, double qty)
    {
        // The table argument is the stem shared by the master and detail tables; M and D are
        // appended to reach each one.
        const QString m = QString::fromLatin1(table);
        // FLAGPOST 1 writes the template as enabled; BILLTYPE is 511 for the STOREPLLLMB stem, the
        // value the window test reads back for a saved issue template, and 512 for any other stem.
        db().exec("INSERT INTO " + m + "M (BILLID, CODE, BILLDATE, YYYYMM, GOODSID, UNITID, FLAGPOST, BILLTYPE) VALUES (?, ?, ?, "
                  "'202612', '00000003', '00000001', 1, ?)",
                  {id, id, QDate(2026, 12, 1), m == "STOREPLLLMB" ? 511 : 512});
        // The detail row's ITEMNO is the bill id with -1 appended, for example T1-1, and it
        // carries the caller's quantity on unit 00000003.
        db().exec("INSERT INTO " + m + "D (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY) VALUES (?, ?, '00000001', '00000003', ?)",
                  {id, id + "-1", qty});
    }
};

TEST_P(Templates, MadeSavedEnabledAndDisabledInTheirWindow)
{
    open("FormPLLLMBBILL");
    // Before any action, the enable button's caption is checked.
    EXPECT_EQ(form->findChild<QAbstractButton*>("ToolButton1")->text(), "启用");
    trigger("ActionNew");
    pickProduct("00000003");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "2.5"));
    trigger("ActionPost");
    // shown() is streamed on failure so that a refusal message explains a missing row.
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM STOREPLLLMBD").toInt(), 1) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT BILLTYPE FROM STOREPLLLMBM").toInt(), 511);
    EXPECT_EQ(scalar("SELECT GOODSID FROM STOREPLLLMBM").toString(), "00000003");
    EXPECT_TRUE(scalar("SELECT CODE FROM STOREPLLLMBM").toString().startsWith("PL"));
    EXPECT_DOUBLE_EQ(scalar("SELECT UNITQTY FROM STOREPLLLMBD").toDouble(), 2.5);

    // Enabling asks first; No leaves it.
    for (BoxAnswer a : {BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes})
        services.messages->answers.enqueue(a);
    // The first queued answer, No, goes to this prompt, so FLAGPOST stays 0.
    trigger("ActionAccount");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 0);
    services.messages->clear();
    trigger("ActionAccount");
    // The prompt embeds the template's CODE, so the code is read from the master before comparing.
    const QString code = form->qryMaster->value("CODE").toString();
    EXPECT_EQ(shown(), "启用此" + code + "模板吗？");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 1);
    // POSTMAN records the operator who enabled the template.
    EXPECT_EQ(scalar("SELECT POSTMAN FROM STOREPLLLMBM").toString(), "管理员");
    services.messages->clear();
    trigger("ActionAccount");
    // A second enable on an enabled template shows only this refusal, with no question.
    EXPECT_EQ(shown(), "此" + code + "模板已经启用了");
    services.messages->clear();
    trigger("ActionEdit");
    // Editing an enabled template is refused.
    EXPECT_EQ(shown(), "此单据已经启用不能修改！");

    // Disabling keeps the enabling operator.
    services.messages->clear();
    // Disabling asks first, clears FLAGPOST and leaves POSTMAN as it was.
    trigger("ActionAccountCANCEL");
    EXPECT_EQ(shown(), "取消启用此" + code + "模板吗？");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 0);
    EXPECT_EQ(scalar("SELECT POSTMAN FROM STOREPLLLMBM").toString(), "管理员");
    services.messages->clear();
    // Disabling again reports that the template is not enabled.
    trigger("ActionAccountCANCEL");
    EXPECT_EQ(shown(), "此" + code + "模板根本未启用！");

    // A batch-costed product is refused before the question; a batch-costed line after it.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2 WHERE GOODSID = '00000003'");
    services.messages->clear();
    // With the header product batch-costed, shown() holds only the refusal, so the product is
    // checked before the question is asked.
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "货品:毛巾为批次货品，此单据模板不支持！");
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 1 WHERE GOODSID = '00000003'");
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2 WHERE GOODSID = '00000001'");
    services.messages->clear();
    trigger("ActionAccount");
    // shown() joins messages with |: the question came first and the line's refusal second, and
    // FLAGPOST stays 0 although the question was asked.
    EXPECT_EQ(shown(), "启用此" + code + "模板吗？|货品:电饭煲为批次货品，此单据模板不支持！");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 0);

    // Goods supplied on consignment are refused too, ahead of the batch test: the product before the
    // question, a line after it.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2, VENDORFLAG = 1 WHERE GOODSID = '00000003'");
    services.messages->clear();
    // The product here is both batch-costed and consignment, yet only the consignment refusal
    // appears, which shows the order of the two checks.
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "货品:毛巾为供应代销货品，此单据模板不支持！");
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 1, VENDORFLAG = 0 WHERE GOODSID = '00000003'");
    db().exec("UPDATE GOODS SET VENDORFLAG = 1 WHERE GOODSID = '00000001'");
    services.messages->clear();
    // A Yes is queued, so the line's refusal, not the operator's answer, is what keeps FLAGPOST at
    // 0.
    services.messages->answers.enqueue(BoxAnswer::Yes);
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "启用此" + code + "模板吗？|货品:电饭煲为供应代销货品，此单据模板不支持！");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 0);
    // Ordinary goods again: the template is enabled.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 1, VENDORFLAG = 0 WHERE GOODSID = '00000001'");
    services.messages->clear();
    services.messages->answers.enqueue(BoxAnswer::Yes);
    trigger("ActionAccount");
    // With both goods back to ordinary values, the same path enables the template.
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 1) << shown().toStdString();
}

TEST_P(Templates, PickedIntoIssuesAndProductReceipts)
{
    // One enabled template is stored under each stem, so each picker finds exactly one.
    storedTemplate("STOREPLLLMB", "T1", 2.5);
    storedTemplate("STORECPJCMB", "T2", 2.5);
    open("FormJYCKBILL");
    trigger("ActionNew");
    // A multiplier that is not a number copies nothing.
    dialogAnswer = [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "选择批量领料模板");
        // A multiplier that is not a number is refused with a message quoting the typed text.
        d.findChild<QLineEdit*>("EditBeiShu")->setText("abc");
        return int(QDialog::Accepted);
    };
    click("ButtonSelectMB");
    EXPECT_EQ(shown(), "领料模板倍数“abc”不是有效的数字");
    dialogAnswer = [](QDialog& d) {
        auto& p = dynamic_cast<TDLGFormMB&>(d);
        // Only T1 is listed, because T2 is stored under the other stem.
        EXPECT_EQ(p.qryMaster->recordCount(), 1);
        // The product's name, typed with a quote, filters without an SQL error.
        p.findChild<QCheckBox*>("CheckBox4")->setChecked(true);
        // A filter value that contains a single quote must return no rows rather than fail, which
        // exercises the quoting of the filter text.
        p.findChild<QLineEdit*>("Edit2")->setText("O'B");
        p.Button1Click();
        EXPECT_EQ(p.qryMaster->recordCount(), 0);
        // Part of the product's name, with CheckBox4 still checked, brings the template back.
        p.findChild<QLineEdit*>("Edit2")->setText("毛");
        p.Button1Click();
        EXPECT_EQ(p.qryMaster->recordCount(), 1);
        // The multiplier 4 times the template's 2.5 gives the quantity of 10 checked below.
        p.EditBeiShu->setText("4");
        return int(QDialog::Accepted);
    };
    click("ButtonSelectMB");
    DataSet* d = form->qryDetail;
    ASSERT_EQ(d->recordCount(), 1) << shown().toStdString();
    EXPECT_EQ(d->value("GOODSID").toString(), "00000001");
    EXPECT_DOUBLE_EQ(d->value("UNITQTY").toDouble(), 10);
    // The copied line takes store 01, although storedTemplate writes no store.
    EXPECT_EQ(d->value("STOREID").toString(), "01");
    trigger("ActionCancel");
    // The form is deleted and the pointer nulled, so the fixture holds no stale form when the next
    // window opens.
    delete form;
    form = nullptr;

    open("FormJYRKBILL");
    trigger("ActionNew");
    dialogAnswer = [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "选择产品进仓模板");
        return int(QDialog::Accepted);
    };
    click("ButtonSelectMB");
    ASSERT_EQ(form->qryDetail->recordCount(), 1);
    // The receipt picker has no multiplier box, as the last test checks, so the copied quantity is
    // the template's 2.5.
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 2.5);
}

TEST_P(Templates, TheHeaderShowsTheProductAndItsUnitAndThePickerTellsTemplatesApart)
{
    auto& w = open("FormCPJCMBBILL");
    // caption reads a label's text; shows returns an editor's text only when the editor exists and
    // is visible, and otherwise the marker (hidden), so a missing editor and a hidden one compare
    // alike.
    const auto caption = [&w](const char* label) { return w.findChild<QLabel*>(label)->text(); };
    const auto shows = [&w](const char* editor) {
        auto* e = w.findChild<QLineEdit*>(editor);
        return e && e->isVisible() ? e->text() : QStringLiteral("(hidden)");
    };
    trigger("ActionNew");
    pickProduct("00000003");
    struct Row {
        const char* editor;
        const char* label;
        const char* caption;
        const char* text;
    };
    // Each row pairs a header editor with its label, the expected caption, and the text the editor
    // shows once goods 00000003 is picked; empty text means visible but blank.
    const Row header[] = {
        {"wwDBComboDlg1", "LabelwwDBComboDlg1", "货品编号：", "RY001"},
        {"wwDBEditINVOICECODE", "LabelINVOICECODE", "货品名称：", "毛巾"},
        {"wwDBEdit6", "LabelwwDBEdit6", "货品规格：", "70x35"},
        {"wwDBEdit4", "LabelwwDBEdit4", "货品型号：", ""},
        {"wwDBComboDlg2", "LabelwwDBComboDlg2", "单位：", "个"},
        {"wwDBComboDlg3", "LabelEMP", "负责人：", ""},
        {"wwDBEdit5", "LabelPOSTMAN", "启用：", ""},
    };
    for (const Row& r : header) {
        SCOPED_TRACE(r.editor);
        EXPECT_EQ(caption(r.label), QString::fromUtf8(r.caption));
        EXPECT_EQ(shows(r.editor), QString::fromUtf8(r.text));
    }
    // The department editor must not be in sight in this window.
    EXPECT_EQ(shows("wwDBComboDlgbumen"), "(hidden)");
    // The line grid's columns, and the titles of the goods' price limits for a layout that shows them.
    auto* lines = w.findChild<Grid*>("wwDBGrid1");
    QStringList lineTitles;
    for (const ListColumn& c : lines->columns().list())
        lineTitles << c.caption;
    EXPECT_EQ(lineTitles, (QStringList{"货品编号", "货品名称", "规格", "型号", "单位", "数量", "辅助单位", "换算率", "辅助数量",
                                       "自定义项目一(货品)", "自定义项目二(货品)", "自定义项目三(货品)", "自定义项目一(单据)",
                                       "自定义项目二(单据)", "自定义项目三(单据)", "自定义项目四(单据)", "自定义项目五(单据)", "备注",
                                       "货品类别"}));
    // The two price-limit fields are not among the captions above, yet the source model must hold
    // sections for them; modelSectionOf gives a negative section for a missing field, and
    // ASSERT_GE stops the test before headerData is read.
    for (const auto& [field, title] : {std::pair{"MAXPPRICE", "最高采购价格"}, std::pair{"MINSPRICE", "最低销售价格"}}) {
        const int s = modelSectionOf(lines->sourceModel(), QString::fromLatin1(field));
        ASSERT_GE(s, 0) << field;
        EXPECT_EQ(lines->sourceModel()->headerData(s, Qt::Horizontal).toString(), QString::fromUtf8(title)) << field;
    }
    // The template's own fields for its product.
    auto* templates = w.findChild<Grid*>("DetailGrid");
    for (const auto& [field, title] : {std::pair{"GOODSCODE", "配件编码"}, std::pair{"GOODSNAME", "配件名称"}}) {
        const int s = modelSectionOf(templates->sourceModel(), QString::fromLatin1(field));
        ASSERT_GE(s, 0) << field;
        EXPECT_EQ(templates->sourceModel()->headerData(s, Qt::Horizontal).toString(), QString::fromUtf8(title)) << field;
    }
    const QWidget* selectMB = w.findChild<QWidget*>("ButtonSelectMB");
    // The null check lets an absent button pass as well as a hidden one.
    EXPECT_FALSE(selectMB && selectMB->isVisible());

    // The unit is the product's own choice: the box.
    pickNext("00000002");
    // pickNext has primed the next picker with 00000002, and the unit box's first action opens
    // that picker.
    w.findChild<QLineEdit*>("wwDBComboDlg2")->actions().at(0)->trigger();
    EXPECT_EQ(w.qryMaster->value("UNITID").toString(), "00000002");
    EXPECT_EQ(shows("wwDBComboDlg2"), "箱");
    // The responsible employee.
    db().exec("INSERT INTO EMPLOY (EMPID, CODE, NAME) VALUES ('E9', 'E9', '张三')");
    // The lookups are reopened after the insert, so employee E9 can be picked and its name shown.
    dm->OpenLookups();
    const QString emp = "E9";
    pickNext(emp);
    w.findChild<QLineEdit*>("wwDBComboDlg3")->actions().at(0)->trigger();
    EXPECT_EQ(w.qryMaster->value("EMPID").toString(), emp);
    EXPECT_EQ(shows("wwDBComboDlg3"), "张三");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "2"));
    trigger("ActionPost");
    // A master still in edit mode after posting means the save was refused; shown() tells why.
    ASSERT_FALSE(w.qryMaster->isEditing()) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT UNITID FROM STORECPJCMBM").toString(), "00000002");
    trigger("ActionPrint");
    // The quantity total prints with two decimals, and the amount total is empty.
    EXPECT_EQ(printed.value("数量合计"), "2.00");
    EXPECT_EQ(printed.value("金额合计"), "");

    // The picker lists templates by their product, with the chosen template's lines.
    storedTemplate("STORECPJCMB", "T9", 1.5);
    dm->OpenLookups();
    db().exec("UPDATE GOODS SET LCODE = '0002' WHERE GOODSID = '00000003'");
    // The picker is built after T9 is stored and the product's LCODE is set to 0002, so its
    // queries see both.
    documents::TDLGFormCPJCMB p(db());
    auto* list = p.findChild<Grid*>("wwDBGrid1");
    QStringList titles;
    for (const ListColumn& c : list->columns().list())
        titles << c.caption;
    EXPECT_EQ(titles, (QStringList{"模板单号", "货品编号", "货品名称", "货品规格", "型号", "厂牌", "产地", "原厂编号", "单位"}));
    // One template is listed, named by its product, and its detail row names the line's goods.
    ASSERT_EQ(p.qryMaster->recordCount(), 1);
    EXPECT_EQ(p.qryMaster->value("GOODSNAME").toString(), "毛巾");
    EXPECT_EQ(p.qryDetail->recordCount(), 1);
    EXPECT_EQ(p.qryDetail->value("GOODSNAME").toString(), "电饭煲");
    // The category: the product's own or one above it; another category lists nothing.
    ASSERT_NE(p.findChild<QPushButton*>("Button2"), nullptr);
    // Each pass sets the code box, checks the category box and calls Button1Click to apply the
    // filter; 0002 is the LCODE set above.
    for (const auto& [code, found] : {std::pair{"0002", 1}, std::pair{"0001", 0}}) {
        p.findChild<QLineEdit*>("editGOODSTYPECODE")->setText(code);
        p.findChild<QCheckBox*>("CheckBoxGOODSTYPE")->setChecked(true);
        p.Button1Click();
        EXPECT_EQ(p.qryMaster->recordCount(), found) << code;
    }

    // The issue picker: its own caption and goods columns, the filters and the multiplier.
    documents::TDLGFormPLLLMB issue(db());
    // Both pickers run over the same database but carry different captions.
    EXPECT_EQ(issue.windowTitle(), "选择批量领料模板");
    EXPECT_EQ(p.windowTitle(), "选择产品进仓模板");
    titles.clear();
    for (const ListColumn& c : issue.findChild<Grid*>("wwDBGrid1")->columns().list())
        titles << c.caption;
    EXPECT_EQ(titles, (QStringList{"模板单号", "货品编号", "货品名称", "货品规格", "货品型号", "单位", "自定义项目一", "自定义项目二",
                                   "自定义项目三"}));
    for (const auto& [name, text] : {std::pair{"CheckBoxGOODSTYPE", "配件类别"}, std::pair{"Button2", ":::"},
                                     std::pair{"CheckBoxGOODSCODE", "配件编码"}, std::pair{"CheckBox4", "配件名称"},
                                     std::pair{"Button1", "过滤"}, std::pair{"Button3", "确定"}, std::pair{"Button4", "取消"}})
        EXPECT_EQ(issue.findChild<QAbstractButton*>(name)->text(), QString::fromUtf8(text)) << name;
    // The multiplier starts at 1, so an untouched issue picker copies the template quantities
    // unchanged.
    EXPECT_EQ(issue.findChild<QLineEdit*>("EditBeiShu")->text(), "1");
    EXPECT_EQ(p.findChild<QLineEdit*>("EditBeiShu"), nullptr);
}

// Runs each test of the fixture once for every engine the macro supplies.
INSTANTIATE_ENGINES(Templates);

} // namespace
} // namespace kx::test
