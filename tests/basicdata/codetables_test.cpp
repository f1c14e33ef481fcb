/*
 * Tests the code-table windows for warehouses, departments, units, payment types and employee
 * types. The windows are opened by name through the master fixture and driven the way a user
 * would: by clicking tool buttons and typing into edits found by object name. The tests then check
 * the database, the message boxes recorded by services.messages, and the widgets. The rules
 * covered are key generation, export, opening by name, captions and columns, codes that are
 * carried or refused, unit renames and deletion of rows still in use. The suite runs once per
 * engine.
 */
#include "masterfixture.h"

#include "basicdata/codetables.h"
#include "app/formregistry.h"
#include "data/dataset.h"

#include "widgets/listviews.h"

#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kx;

namespace {

class CodeTables : public test::MasterWindowTest {};

} // namespace

TEST_P(CodeTables, NewRowTakesItsKeyAsCodeAndSavesAtOnce)
{
    // Each case names the window, its table, key column and name column, and the length of the key
    // a new row generates.
    const struct {
        const char* form;
        const char* table;
        const char* key;
        const char* nameColumn;
        int keyLength;
    } cases[] = {{"formSTORE", "STORE", "STOREID", "STORENAME", 2},
                 {"TFormBUMEN", "BUMEN", "BUMENID", "BUMENNAME", 4},
                 {"TFormEMPTYPE", "EMPTYPE", "EMPTYPEID", "NAME", 2}};
    for (const auto& c : cases) {
        auto w = open<TFormCodeTable>(QString::fromLatin1(c.form));
        ASSERT_TRUE(w) << c.form;
        // New fills both the key and CODE with the same generated value, and Close stays disabled
        // while the row is being edited.
        click(w.get(), "ToolButtonNEW");
        ASSERT_TRUE(w->dataSet()->isEditing()) << c.form;
        const QString key = w->dataSet()->value(QString::fromLatin1(c.key)).toString();
        EXPECT_EQ(key.size(), c.keyLength) << c.form;
        EXPECT_EQ(w->dataSet()->value("CODE").toString(), key);
        EXPECT_FALSE(w->findChild<QToolButton*>("ToolButtonClose")->isEnabled());
        // The whole text arrives in one key event with no key code, the way an input method
        // delivers Chinese characters.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("新名称"));
        QApplication::sendEvent(w->findChild<QLineEdit*>("wwDBEdit8"), &typed);
        click(w.get(), "ToolButtonPOST");
        // Reads the row back by key to show that Post saved it with CODE equal to the key and with
        // the typed name.
        const RowSet r = db().query(QStringLiteral("SELECT CODE, %1 FROM %2 WHERE %3 = ?")
                                        .arg(QString::fromLatin1(c.nameColumn), QString::fromLatin1(c.table),
                                             QString::fromLatin1(c.key)),
                                    {key});
        ASSERT_EQ(r.size(), 1) << c.form;
        EXPECT_EQ(r.value(0, 0).toString(), key);
        EXPECT_EQ(r.value(0, 1).toString(), QStringLiteral("新名称"));
        EXPECT_TRUE(w->findChild<QToolButton*>("ToolButtonClose")->isEnabled());
    }
}

TEST_P(CodeTables, ExportWritesSylkAndPayTypesHaveNoExport)
{
    db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('01', '01', '个')");
    auto w = open<TFormCodeTable>("TFormUNIT");
    QTemporaryDir dir;
    // nextSave gives the path that the save dialog would return.
    services.files->nextSave = dir.filePath("units.xls");
    EXPECT_TRUE(w->ToolButtonDataToClick());
    QFile f(dir.filePath("units.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A SYLK file starts with an "ID;" record.
    EXPECT_TRUE(f.readAll().startsWith("ID;"));

    auto pay = open<TFormCodeTable>("TFormPAYTYPE");
    // Payment types hide the export button, a click on it reports false, and the object name drops
    // the leading T of the requested "TFormPAYTYPE".
    EXPECT_TRUE(pay->findChild<QToolButton*>("ToolButtonDataTo")->isHidden());
    EXPECT_FALSE(pay->ToolButtonDataToClick());
    EXPECT_EQ(pay->objectName(), QStringLiteral("FormPAYTYPE"));
}

TEST_P(CodeTables, WindowsOpenByNameIgnoringCase)
{
    // Upper and lower case and a leading T all resolve to the same window, which opens with its
    // data set active.
    for (const char* name : {"formEMPTYPE", "FormUNIT", "TFormPAYTYPE"}) {
        auto w = open<TFormCodeTable>(QString::fromLatin1(name));
        ASSERT_TRUE(w) << name;
        EXPECT_TRUE(w->dataSet()->isActive()) << name;
    }
    // The registry also creates windows that are not code tables; unique_ptr owns them.
    std::unique_ptr<QWidget> wizard(FormRegistry::instance().create(QStringLiteral("formDatainto")));
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("数据的导入"));
    std::unique_ptr<QWidget> tool(FormRegistry::instance().create(QStringLiteral("FormExeclToTxt")));
    EXPECT_EQ(tool->objectName(), QStringLiteral("FormExeclToTxt"));
}

// Each window as drawn: its caption repeated as the large title and as the list's band, the three edit
// labels, the list's columns and the export grid's.
TEST_P(CodeTables, WindowsCarryTheirCaptionsLabelsAndColumns)
{
    // The list entries are field and caption joined by a tab; the export entries are field, width,
    // title and flag. Payment types have no export grid, so their list is empty.
    const struct {
        const char* form;
        const char* caption;
        QStringList labels, list, exported;
    } windows[] = {
        {"FormEMPTYPE", "员工类型", {"类型编码", "类型名称", "备    注"}, {"CODE\t类别编码", "NAME\t类别名称", "REMARK\t备注"},
         {"CODE\t18\t类别编码\tF", "NAME\t20\t类别名称\tF", "REMARK\t40\t备注\tF"}},
        {"FormSTORE", "仓库资料", {"仓库编码", "仓库名称", "备    注"}, {"CODE\t仓库编码", "STORENAME\t仓库名称", "REMARK\t备   注"},
         {"STOREID\t20\t仓库编码\tF", "STORENAME\t20\t仓库名称\tF", "REMARK\t40\t备注\tF"}},
        {"FormBUMEN", "部门资料", {"编    码", "名    称", "备    注"}, {"CODE\t编码", "BUMENNAME\t名称", "REMARK\t备注"},
         {"CODE\t15\t编码\tF", "BUMENNAME\t20\t名称\tF", "REMARK\t20\t备     注\tF"}},
        {"FormUNIT", "计量单位", {"编    码", "名    称", "备    注"}, {"CODE\t编码", "UNITNAME\t名称", "REMARK\t备注"},
         {"CODE\t15\t编码\tF", "UNITNAME\t18\t名称\tF", "REMARK\t20\t备     注\tF"}},
        {"FormPAYTYPE", "收付款方式", {"编码", "名称", "备    注"}, {"CODE\t编码", "PAYTYPENAME\t名称", "REMARK\t备   注"}, {}},
    };
    for (const auto& win : windows) {
        SCOPED_TRACE(win.form);
        auto w = open<TFormCodeTable>(QString::fromLatin1(win.form));
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(win.caption));
        EXPECT_EQ(w->findChild<QLabel*>("LabelTitle")->text(), QString::fromUtf8(win.caption));
        QStringList labels;
        // The labels are read in the order code, name, remark, following the edits they belong to.
        for (const char* l : {"LabelwwDBEdit1", "LabelwwDBEdit8", "LabelwwDBEdit2"})
            labels << w->findChild<QLabel*>(l)->text();
        EXPECT_EQ(labels, win.labels);
        auto* list = w->findChild<TreeList*>("cxDBTreeList");
        ASSERT_TRUE(list);
        EXPECT_EQ(list->bands(), QStringList{QString::fromUtf8(win.caption)});
        QStringList shown;
        for (const ListColumn& c : list->columns().list())
            shown << c.field + QLatin1Char('\t') + c.caption;
        EXPECT_EQ(shown, win.list);
        auto* grid = w->findChild<Grid*>("wwDBGrid1");
        // A window without a grid compares as an empty list.
        EXPECT_EQ(grid ? grid->selected() : QStringList(), win.exported);
    }
}

// Employees keep their type's code: a changed code is carried to them in the same save, and a code
// already given to another type is refused, so no two types merge.
TEST_P(CodeTables, AnEmployeeTypesNewCodeIsCarriedToItsEmployees)
{
    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('01', '01', '销售员')");
    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('02', '02', '库管')");
    db().exec("INSERT INTO EMPLOY (EMPID, CODE, NAME, EMPTYPEID) VALUES ('E1', 'E1', '张三', '01')");
    db().exec("INSERT INTO EMPLOY (EMPID, CODE, NAME, EMPTYPEID) VALUES ('E2', 'E2', '李四', '02')");
    auto w = open<TFormCodeTable>("FormEMPTYPE");
    ASSERT_TRUE(w->dataSet()->locate("EMPTYPEID", "01"));
    // Edits the current row, clears the code edit, types the new code and posts.
    const auto typeCode = [&](const QString& code) {
        click(w.get(), "ToolButtonEDIT");
        auto* e = w->findChild<QLineEdit*>("wwDBEdit1");
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, code);
        click(w.get(), "ToolButtonPOST");
    };
    // "02" already belongs to the other type, so the save is refused and the row stays in edit.
    typeCode("02");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("类型编码“02”已经存在，不能重复！")});
    EXPECT_TRUE(w->dataSet()->isEditing());
    // Cancelled so that the next attempt starts a fresh edit.
    click(w.get(), "ToolButtonCANCEL");
    typeCode("S1");
    EXPECT_FALSE(w->dataSet()->isEditing());
    // EMPLOY.EMPTYPEID holds the type's code, not its id, so E1 now holds S1 while E2 keeps 02.
    // The name lookup also works by the new code.
    EXPECT_EQ(db().scalar("SELECT EMPTYPEID FROM EMPLOY WHERE EMPID = 'E1'").toString(), QStringLiteral("S1"));
    EXPECT_EQ(db().scalar("SELECT EMPTYPEID FROM EMPLOY WHERE EMPID = 'E2'").toString(), QStringLiteral("02"));
    EXPECT_EQ(dm->GetEmpTypeName("S1"), QStringLiteral("销售员"));
}

// A code is one row's in every code table, and a unit's name is one unit's (goods keep units by name).
TEST_P(CodeTables, ARepeatedCodeOrUnitNameIsRefused)
{
    db().exec("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('K1', '01', '总仓')");
    db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('K1', '01', '个')");
    // " 01" with a leading space and "个 " with a trailing space still collide, so values are
    // compared without surrounding blanks; the messages show the codes without the blanks.
    const struct {
        const char* form;
        const char* code;
        const char* name;
        const char* message;
    } cases[] = {
        {"FormSTORE", " 01", "门店仓", "仓库编码“01”已经存在，不能重复！"},
        {"FormUNIT", "01", "箱", "编码“01”已经存在，不能重复！"},
        {"FormUNIT", "U9", "个 ", "计量单位“个”已经存在，不能重复！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto w = open<TFormCodeTable>(QString::fromLatin1(c.form));
        click(w.get(), "ToolButtonNEW");
        type(w.get(), "wwDBEdit1", QString::fromUtf8(c.code));
        type(w.get(), "wwDBEdit8", QString::fromUtf8(c.name));
        // Cleared after typing, so only messages raised by Post are counted.
        services.messages->clear();
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(services.messages->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(w->dataSet()->isEditing());
        // One row in the table means the refused row was never written.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(w->table().table)).toInt(), 1);
        click(w.get(), "ToolButtonCANCEL");
    }
    // A unit's name takes no more characters than its column stores.
    {
        auto units = open<TFormCodeTable>("FormUNIT");
        click(units.get(), "ToolButtonNEW");
        auto* name = units->findChild<QLineEdit*>("wwDBEdit8");
        // Only 20 of the 21 typed characters are kept.
        QTest::keyClicks(name, QString(21, QLatin1Char('x')));
        EXPECT_EQ(name->text(), QString(20, QLatin1Char('x')));
        click(units.get(), "ToolButtonCANCEL");
    }
    // Rows that already share a code (an older account set) still take other changes.
    db().exec("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('K2', '01', '旧仓')");
    auto w = open<TFormCodeTable>("FormSTORE");
    ASSERT_TRUE(w->dataSet()->locate("STOREID", "K2"));
    click(w.get(), "ToolButtonEDIT");
    type(w.get(), "wwDBEdit2", "停用");
    services.messages->clear();
    click(w.get(), "ToolButtonPOST");
    EXPECT_TRUE(services.messages->texts().isEmpty());
    EXPECT_EQ(db().scalar("SELECT REMARK FROM STORE WHERE STOREID = 'K2'").toString(), QStringLiteral("停用"));
}

// Goods keep their units by name: a unit renamed is renamed in the goods and their unit rows.
TEST_P(CodeTables, ARenamedUnitIsRenamedInTheGoods)
{
    // G1 counts in 个. G2 counts in 箱 and also has 个 as a second unit at rate 0.1.
    db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('K1', '01', '个'), ('K2', '02', '箱')");
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, LCODE) VALUES ('G1', 'G1', '螺栓', '个', '0001'), "
              "('G2', 'G2', '螺母', '箱', '0001')");
    db().exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('G1', 'U1', 1, '个', 1), "
              "('G2', 'U2', 1, '箱', 1), ('G2', 'U3', 2, '个', 0.1)");
    auto w = open<TFormCodeTable>("FormUNIT");
    ASSERT_TRUE(w->dataSet()->locate("UNITID", "K1"));
    click(w.get(), "ToolButtonEDIT");
    type(w.get(), "wwDBEdit8", QStringLiteral("只"));
    click(w.get(), "ToolButtonPOST");
    EXPECT_FALSE(w->dataSet()->isEditing());
    EXPECT_EQ(db().scalar("SELECT UNIT FROM GOODS WHERE GOODSID = 'G1'").toString(), QStringLiteral("只"));
    EXPECT_EQ(db().scalar("SELECT UNIT FROM GOODS WHERE GOODSID = 'G2'").toString(), QStringLiteral("箱"));
    // Both GOODSUNIT rows named 个 (G1's base unit and G2's second unit) become 只, while G2's main
    // unit stays 箱.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODSUNIT WHERE UNITNAME = '只'").toInt(), 2);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM GOODSUNIT WHERE UNITNAME = '个'").toInt(), 0);
}

// A warehouse, department, payment method, unit or employee type still kept by a bill, the ledger, the
// opening stock or another record is not deleted: the books and the records would point at nothing.
// The refusal comes before the question; a row nothing keeps goes after Yes.
TEST_P(CodeTables, ARowTheBooksOrRecordsKeepIsNotDeleted)
{
    db().exec("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('01', '01', '总仓'), ('02', '02', '门店'), ('03', '03', '空仓')");
    db().exec("INSERT INTO BUMEN (BUMENID, CODE, BUMENNAME) VALUES ('0001', '0001', '销售部'), ('0002', '0002', '采购部'), "
              "('0003', '0003', '空部门')");
    db().exec("INSERT INTO PAYTYPE (PAYTYPEID, CODE, PAYTYPENAME) VALUES ('01', '01', '现金'), ('02', '02', '空方式')");
    db().exec("INSERT INTO UNIT (UNITID, CODE, UNITNAME) VALUES ('01', '01', '个'), ('02', '02', '箱'), ('03', '03', '千克')");
    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('01', 'S1', '业务员'), ('02', 'S2', '库管')");
    // What keeps them: a receipt line in warehouse 01, goods defaulting to 02, an order of department
    // 0001 paid in cash, a vendor of department 0002, goods counted in 个 with a 箱 unit, an employee of type S1.
    db().exec("INSERT INTO STORECGDDM (BILLID, BUMENID, PAYTYPEID) VALUES ('B1', '0001', '01')");
    db().exec("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) VALUES ('201501', 'G1', '01', 1, 1)");
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, LCODE, STOREID) VALUES ('G1', 'G1', '螺栓', '个', '0001', '02')");
    // Unit 02 (箱) is kept only as G1's second unit, not as any goods' main unit.
    db().exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('G1', 'U2', 2, '箱', 10)");
    db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME, BUMENID) VALUES ('V1', 'V1', '供应商', '0002')");
    // As in the employee-type test, the employee holds the type's code S1, while the type's id is
    // 01.
    db().exec("INSERT INTO EMPLOY (EMPID, CODE, NAME, EMPTYPEID) VALUES ('E1', 'E1', '张三', 'S1')");
    const struct {
        const char* form;
        const char* key;
        QStringList kept;
        // kept lists the keys that must survive a delete, and free names the one row nothing uses.
        const char* free;
        const char* message;
    } cases[] = {
        {"FormSTORE", "STOREID", {"01", "02"}, "03", "该仓库已在单据、库存或货品中使用，不能删除！"},
        {"FormBUMEN", "BUMENID", {"0001", "0002"}, "0003", "该部门已在单据或往来单位中使用，不能删除！"},
        {"FormPAYTYPE", "PAYTYPEID", {"01"}, "02", "该收付款方式已在单据中使用，不能删除！"},
        {"FormUNIT", "UNITID", {"01", "02"}, "03", "该计量单位已被货品使用，不能删除！"},
        {"FormEMPTYPE", "EMPTYPEID", {"01"}, "02", "该员工类型已有员工使用，不能删除！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        auto w = open<TFormCodeTable>(QString::fromLatin1(c.form));
        const QString table = w->table().table;
        const auto rows = [&] { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); };
        const int all = rows();
        for (const QString& key : c.kept) {
            ASSERT_TRUE(w->dataSet()->locate(QString::fromLatin1(c.key), key));
            services.messages->clear();
            // No answer is queued, so the refusal has to come without any Yes/No question; only
            // the refusal text is recorded.
            click(w.get(), "ToolButtonDELETE");
            EXPECT_EQ(services.messages->texts(), QStringList{QString::fromUtf8(c.message)}) << key.toStdString();
            EXPECT_EQ(rows(), all);
        }
        ASSERT_TRUE(w->dataSet()->locate(QString::fromLatin1(c.key), QString::fromLatin1(c.free)));
        services.messages->clear();
        // Yes is queued for the confirmation that the unused row does get.
        services.messages->answers.enqueue(BoxAnswer::Yes);
        click(w.get(), "ToolButtonDELETE");
        EXPECT_EQ(rows(), all - 1);
        // The flags the rows carry are not offered.
        EXPECT_TRUE(w->findChild<QWidget*>("DBCheckBox1")->isHidden());
        EXPECT_TRUE(w->findChild<QWidget*>("DBCheckBox2")->isHidden());
    }
}

INSTANTIATE_ENGINES(CodeTables);
