// Bill templates on both engines: made and saved in their window, enabled and disabled with the
// refusals, picked into a material issue (times the multiplier) and a product receipt.
#include "billfixture.h"

#include "app/dboperation.h"
#include "app/picklists.h"
#include "documents/templates.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace kx::test {
namespace {

using documents::TDLGFormMB;

class Templates : public BillFixture {
protected:
    // The product of the header: goods 00000003 on its base unit.
    void pickProduct(const QString& goods)
    {
        setPickRunner([goods](PickListDialog& d) {
            for (int r = 0; r < d.rows().size(); ++r)
                if (d.rows().value(r, "GOODSID").toString() == goods)
                    d.setCurrentRow(r);
            return int(QDialog::Accepted);
        });
        dynamic_cast<documents::TFormDoubleTableMB*>(form)->wwDBComboDlgPRODUCTCustomDlg();
    }
    // An enabled template written without a window: one line of goods 00000001 (unit 00000003).
    void storedTemplate(const char* table, const QString& id, double qty)
    {
        const QString m = QString::fromLatin1(table);
        db().exec("INSERT INTO " + m + "M (BILLID, CODE, BILLDATE, YYYYMM, GOODSID, UNITID, FLAGPOST, BILLTYPE) VALUES (?, ?, ?, "
                  "'202612', '00000003', '00000001', 1, ?)",
                  {id, id, QDate(2026, 12, 1), m == "STOREPLLLMB" ? 511 : 512});
        db().exec("INSERT INTO " + m + "D (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY) VALUES (?, ?, '00000001', '00000003', ?)",
                  {id, id + "-1", qty});
    }
};

TEST_P(Templates, MadeSavedEnabledAndDisabledInTheirWindow)
{
    open("FormPLLLMBBILL");
    EXPECT_EQ(form->findChild<QAbstractButton*>("ToolButton1")->text(), "启用");
    trigger("ActionNew");
    pickProduct("00000003");
    ASSERT_TRUE(type(0, "GOODSCODE", "DQ001"));
    ASSERT_TRUE(type(0, "UNITQTY", "2.5"));
    trigger("ActionPost");
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM STOREPLLLMBD").toInt(), 1) << shown().toStdString();
    EXPECT_EQ(scalar("SELECT BILLTYPE FROM STOREPLLLMBM").toInt(), 511);
    EXPECT_EQ(scalar("SELECT GOODSID FROM STOREPLLLMBM").toString(), "00000003");
    EXPECT_TRUE(scalar("SELECT CODE FROM STOREPLLLMBM").toString().startsWith("PL"));
    EXPECT_DOUBLE_EQ(scalar("SELECT UNITQTY FROM STOREPLLLMBD").toDouble(), 2.5);

    // Enabling asks first; No leaves it.
    for (BoxAnswer a : {BoxAnswer::No, BoxAnswer::Yes, BoxAnswer::Yes, BoxAnswer::Yes})
        services.messages->answers.enqueue(a);
    trigger("ActionAccount");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 0);
    services.messages->clear();
    trigger("ActionAccount");
    const QString code = form->qryMaster->value("CODE").toString();
    EXPECT_EQ(shown(), "启用此" + code + "模板吗？");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 1);
    EXPECT_EQ(scalar("SELECT POSTMAN FROM STOREPLLLMBM").toString(), "管理员");
    services.messages->clear();
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "此" + code + "模板已经启用了");
    services.messages->clear();
    trigger("ActionEdit");
    EXPECT_EQ(shown(), "此单据已经启用不能修改！");

    // Disabling keeps the enabling operator.
    services.messages->clear();
    trigger("ActionAccountCANCEL");
    EXPECT_EQ(shown(), "取消启用此" + code + "模板吗？");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 0);
    EXPECT_EQ(scalar("SELECT POSTMAN FROM STOREPLLLMBM").toString(), "管理员");
    services.messages->clear();
    trigger("ActionAccountCANCEL");
    EXPECT_EQ(shown(), "此" + code + "模板根本未启用！");

    // A batch-costed product is refused before the question; a batch-costed line after it.
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2 WHERE GOODSID = '00000003'");
    services.messages->clear();
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "货品:毛巾为批次货品，此单据模板不支持！");
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 1 WHERE GOODSID = '00000003'");
    db().exec("UPDATE GOODS SET INF_COSTINGTYPEID = 2 WHERE GOODSID = '00000001'");
    services.messages->clear();
    trigger("ActionAccount");
    EXPECT_EQ(shown(), "启用此" + code + "模板吗？|货品:电饭煲为批次货品，此单据模板不支持！");
    EXPECT_EQ(scalar("SELECT FLAGPOST FROM STOREPLLLMBM").toInt(), 0);
}

TEST_P(Templates, PickedIntoIssuesAndProductReceipts)
{
    storedTemplate("STOREPLLLMB", "T1", 2.5);
    storedTemplate("STORECPJCMB", "T2", 2.5);
    open("FormJYCKBILL");
    trigger("ActionNew");
    // A multiplier that is not a number copies nothing.
    dialogAnswer = [](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "选择批量领料模板");
        d.findChild<QLineEdit*>("EditBeiShu")->setText("abc");
        return int(QDialog::Accepted);
    };
    click("ButtonSelectMB");
    EXPECT_EQ(shown(), "领料模板倍数“abc”不是有效的数字");
    dialogAnswer = [](QDialog& d) {
        auto& p = dynamic_cast<TDLGFormMB&>(d);
        EXPECT_EQ(p.qryMaster->recordCount(), 1);
        // The product's name, typed with a quote, filters without an SQL error.
        p.findChild<QCheckBox*>("CheckBox4")->setChecked(true);
        p.findChild<QLineEdit*>("Edit2")->setText("O'B");
        p.Button1Click();
        EXPECT_EQ(p.qryMaster->recordCount(), 0);
        p.findChild<QLineEdit*>("Edit2")->setText("毛");
        p.Button1Click();
        EXPECT_EQ(p.qryMaster->recordCount(), 1);
        p.EditBeiShu->setText("4");
        return int(QDialog::Accepted);
    };
    click("ButtonSelectMB");
    DataSet* d = form->qryDetail;
    ASSERT_EQ(d->recordCount(), 1) << shown().toStdString();
    EXPECT_EQ(d->value("GOODSID").toString(), "00000001");
    EXPECT_DOUBLE_EQ(d->value("UNITQTY").toDouble(), 10);
    EXPECT_EQ(d->value("STOREID").toString(), "01");
    trigger("ActionCancel");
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
    EXPECT_DOUBLE_EQ(form->qryDetail->value("UNITQTY").toDouble(), 2.5);
}

INSTANTIATE_ENGINES(Templates);

} // namespace
} // namespace kx::test
