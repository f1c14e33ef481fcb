/*
 * Drives the client, vendor and employee master windows through their toolbar buttons, editors and
 * dialogs, and checks both what the windows show and what ends up in the database. Each test opens
 * a window with open<TFormClientGongGoods>, acts on named child widgets through click, type and
 * choose, and reads the results back through the record and list data sets or through direct SQL
 * on db(). Warnings are read from services.messages, which is cleared right before the step being
 * checked. Dialogs and pickers are answered by replacing TDBOperation::dialogRunner or the pick
 * runner. Saved and opened files are supplied by setting services.files->nextSave or nextOpen
 * before the click.
 */
#include "masterfixture.h"

#include "basicdata/filterdialog.h"
#include "basicdata/partyforms.h"
#include "basicdata/masterrules.h"
#include "app/picklists.h"
#include "widgets/listviews.h"

#include "support/gbk.h"
#include "widgets/listviews.h"

#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace kx;

namespace {

// Fixture for the party windows: every test starts with an area tree already in place, so a new
// party can be given an area and the area filter has nodes to click.
class PartyWindows : public test::MasterWindowTest {
protected:
    void SetUp() override
    {
        MasterWindowTest::SetUp();
        // The tests rely on this tree as follows: the first top-level node has one child whose
        // code is 0002, which ClientAndVendorWindows asserts, and the second top-level node has
        // code 0003 and serves as the other area.
        seedTree("AREA", "Bs_Update_AREATree", "华东", "上海", "华北");
    }
};

} // namespace

// Client and vendor: new with the clicked area, the three checks, repeated codes, delete refused for a
// party named on a bill, the area subtree and the search.
TEST_P(PartyWindows, ClientAndVendorWindows)
{
    // Each entry drives one pass of the loop. It gives the form to open, its table and key column,
    // the party word that every warning starts with, and a bill table that has a column with the
    // party's key name, so a row inserted there names the party.
    const struct {
        const char* form;
        const char* table;
        const char* key;
        const char* who;
        const char* bill;   // a bill naming the party
    } windows[] = {{"FormClient", "CLIENT", "CLIENTID", "客户", "STOREXSCKM"}, {"formVENDOR", "VENDOR", "VENDORID", "供应商", "STORECGRKM"}};
    for (const auto& win : windows) {
        SCOPED_TRACE(win.form);
        const QString who = QString::fromUtf8(win.who);
        // Both forms open as TFormClientGongGoods; only the form name differs between the two
        // passes.
        auto w = open<TFormClientGongGoods>(QString::fromLatin1(win.form));
        ASSERT_TRUE(w);
        auto* tree = w->findChild<QTreeWidget*>("cxDBTreeList");
        ASSERT_TRUE(tree);
        // This is the first child of the first top-level node. Clicking it makes 0002 the current
        // area, and the next New record takes it as its AREAID.
        QTreeWidgetItem* shanghai = tree->topLevelItem(0)->child(0);
        ASSERT_EQ(shanghai->data(0, Qt::UserRole).toString(), QStringLiteral("0002"));
        Q_EMIT tree->itemClicked(shanghai, 0);

        DataSet* r = w->recordDataSet();
        // New generates the key and copies it into CODE, so a fresh party's code equals its id
        // until another code is typed.
        click(w.get(), "ToolButtonNEW");
        ASSERT_TRUE(r->isEditing());
        const QString id = r->value(QString::fromLatin1(win.key)).toString();
        EXPECT_EQ(r->value("CODE").toString(), id);
        EXPECT_EQ(r->value("AREAID").toString(), QStringLiteral("0002"));

        // Each row makes one save fail because of one empty field. A code of a single blank counts
        // as empty, so the code check trims first. An empty area string is passed as a null
        // QVariant to clear the combo. After each refusal the record stays in edit, so the next
        // row types into the same record.
        const struct {
            const char* code;
            const char* name;
            const char* area;
            QString message;
        } checks[] = {{" ", "甲", "0002", who + "编号不能为空"}, {"C1", "", "0002", who + "名称不能为空"},
                      {"C1", "甲", "", who + "所属区域不能为空"}};
        for (const auto& c : checks) {
            // Cleared before each save so that warnings() holds only the message from that save.
            services.messages->clear();
            type(w.get(), "wwDBEdit1", QString::fromUtf8(c.code));
            type(w.get(), "wwDBEdit8", QString::fromUtf8(c.name));
            choose(w.get(), "wwDBLookupCombo1", *c.area ? QVariant(QString::fromLatin1(c.area)) : QVariant());
            click(w.get(), "ToolButtonPOST");
            EXPECT_EQ(warnings(), QStringList{c.message});
            EXPECT_TRUE(r->isEditing());
        }
        // Restores the area the third check cleared. Code C1 and name 甲 are still there from the
        // earlier rows.
        choose(w.get(), "wwDBLookupCombo1", QStringLiteral("0002"));
        // Money is kept to the cent it shows: a third decimal typed is rounded away, not stored.
        type(w.get(), "wwDBEdit19", "1500.496");
        click(w.get(), "ToolButtonPOST");
        ASSERT_FALSE(r->isEditing());
        // The value is read from the table itself, which shows the rounding happens before storage
        // and not only in the display.
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT BEGINAMOUNT FROM %1 WHERE CODE = 'C1'").arg(win.table)).toDouble(), 1500.5);
        // The balance shows with both decimals, in the editor and in the list.
        EXPECT_EQ(w->findChild<QLineEdit*>("wwDBEdit19")->text(), QStringLiteral("1500.50"));
        {
            DataSet* l = w->listDataSet();
            l->fetchAll();
            // The row holding C1 is searched for, so the check does not depend on the order of the
            // list.
            int row = -1;
            for (int i = 0; i < l->recordCount(); ++i)
                if (l->valueAt(i, l->findField("CODE")).toString() == QLatin1String("C1"))
                    row = i;
            ASSERT_GE(row, 0);
            EXPECT_EQ(l->displayTextAt(row, l->findField("BEGINAMOUNT")), QStringLiteral("1500.50"));
        }

        // A second party with the same code (blanks around it) is refused.
        click(w.get(), "ToolButtonNEW");
        // The leading blank is trimmed before the uniqueness check. So " C1" collides with the
        // saved C1, and the message quotes C1 without the blank.
        type(w.get(), "wwDBEdit1", " C1");
        type(w.get(), "wwDBEdit8", "乙");
        services.messages->clear();
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(warnings(), QStringList{who + "编号“C1”已经存在，不能重复！"});
        // Code C2 in area 0003, the second top-level node, is accepted. Each top-level area now
        // holds one party for the subtree checks.
        type(w.get(), "wwDBEdit1", "C2");
        choose(w.get(), "wwDBLookupCombo1", QStringLiteral("0003"));
        click(w.get(), "ToolButtonPOST");
        EXPECT_FALSE(r->isEditing());

        // Area subtree: 华东 holds 上海's party; 华北 its own.
        Q_EMIT tree->itemClicked(tree->topLevelItem(0), 0);
        EXPECT_EQ(listCodes(w.get()), QStringList{"C1"});
        Q_EMIT tree->itemClicked(tree->topLevelItem(1), 0);
        EXPECT_EQ(listCodes(w.get()), QStringList{"C2"});

        // Search by name through the dialog.
        filterNext(1, QStringLiteral("甲"));
        click(w.get(), "ToolButtonSearch");
        EXPECT_EQ(listCodes(w.get()), QStringList{"C1"});
        // Once the dialog is rejected, both C1 and C2 are listed again, not just the party of the
        // area clicked last.
        TDBOperation::dialogRunner() = [](QDialog&) { return int(QDialog::Rejected); };
        click(w.get(), "ToolButtonSearch");
        EXPECT_EQ(listCodes(w.get()), (QStringList{"C1", "C2"}));

        // Delete: refused while a bill names the party.
        db().exec(QStringLiteral("INSERT INTO %1 (BILLID, %2) VALUES ('B1', ?)").arg(win.bill, win.key), {id});
        // Guards the row order that the two delete steps depend on: row 0 must be C1 here.
        w->selectListRow(0);
        ASSERT_EQ(r->value("CODE").toString(), QStringLiteral("C1"));
        services.messages->clear();
        click(w.get(), "ToolButtonDELETE");
        EXPECT_EQ(warnings(), QStringList{"该" + who + "已有业务往来，不能删除！"});
        w->selectListRow(1);
        // Row 1 is C2, which no bill names. The queued Yes answers the delete confirmation, and
        // the table is left with one row.
        services.messages->answers.enqueue(BoxAnswer::Yes);
        click(w.get(), "ToolButtonDELETE");
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(win.table)).toInt(), 1);
    }
}

// Both partner windows as drawn: editors with their fields, captions and tabs, the list with the
// calculated area, department, salesman and level; the salesman comes from the salesman picker.
TEST_P(PartyWindows, PartnerWindowsAreDrawnWithTheirCalculatedColumnsAndTheSalesmanPicker)
{
    db().exec("INSERT INTO BUMEN (BUMENID, CODE, BUMENNAME) VALUES ('0001', '0001', '销售部')");
    db().exec("INSERT INTO EMPLOY (EMPID, CODE, NAME) VALUES ('E1', 'E1', '张伟')");
    db().exec("INSERT INTO EMPLOY (EMPID, CODE, NAME) VALUES ('E2', 'E2', '王芳')");
    // The client row stores AREANAME and EMPNAME values that differ from the lookups. The list
    // checks below expect the lookup names, so these stored columns must not be what is shown.
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, AREAID, BUMENID, EMPID, LEV, AREANAME, EMPNAME) "
              "VALUES ('C1', 'C1', '甲', '0002', '0001', 'E1', 3, '旧名', '旧人')");
    db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME, AREAID, BUMENID, EMPID) VALUES ('V1', 'V1', '乙', '0002', '0001', 'E1')");
    dm->OpenLookups();   // as at login, over the rows above
    // Resets the pick runner when the scope ends, including when an ASSERT returns early, so the
    // salesman picker stub set below cannot reach later tests.
    struct PickGuard {
        ~PickGuard() { setPickRunner({}); }
    } guard;
    // Shared stretches of the expected list columns. Each entry is a field and its caption joined
    // by a tab, as shownColumns returns them. The two windows splice these stretches in with
    // different extras.
    const QStringList common{"AREANAME\t所属区域", "BUMENNAME\t跟踪部门", "EMPNAME\t业务员"};
    const QStringList contact{"CONTATOR\t联系人", "MOBILEPHONE\t手机号码", "PHONE\t联系电话", "TEL2\t备用电话", "FAX\t传真",
                              "ZIP\t邮政编码"};
    const QStringList banks{"ADDRESS\t地址", "BANK\t开户银行", "BANKID\t银行账号", "TAXID\t纳税号", "EMAIL\tEMAIL", "URL\t网址",
                            "SHIPTYPE\t运输方式", "SHIPTO\t送货地点"};
    const struct {
        const char* form;
        const char* who;
        QStringList list;
    } windows[] = {
        {"FormClient", "客户",
         QStringList{"CODE\t客户编码", "NAME\t客户名称", "LEVNAME\t客户等级", "CREDIT\t信誉额度"} + common + QStringList{"LEGALREP\t法人代表"} +
             contact + QStringList{"QQ\tQQ号"} + banks + QStringList{"BEGINAMOUNT\t应收账款期初"}},
        {"FormVENDOR", "供应商",
         QStringList{"CODE\t编码", "NAME\t名称"} + common + contact + banks +
             QStringList{"BEGINAMOUNT\t应付帐款期初", "MEMO1\t备 注 1", "MEMO2\t备 注 2", "MEMO3\t备 注 3"}},
    };
    for (const auto& win : windows) {
        SCOPED_TRACE(win.form);
        // The client-only controls, captions and the level column all depend on this flag.
        const bool client = QString::fromLatin1(win.form) == QLatin1String("FormClient");
        auto w = open<TFormClientGongGoods>(QString::fromLatin1(win.form));
        // Controls both windows have, each with the field it is bound to and its caption.
        expectControls(w.get(), {{"wwDBLookupCombo1", "AREAID", "所属区域"},
                                 {"wwDBLookupCombo2", "BUMENID", "跟踪部门"},
                                 {"wwDBComboDlg3", "EMPID", "业务员"},
                                 {"wwDBEdit3", "LEGALREP", "法人代表"},
                                 {"wwDBEdit4", "CONTATOR", "联系人"},
                                 {"wwDBEdit5", "PHONE", "联系电话"},
                                 {"wwDBEdit6", "MOBILEPHONE", "手机号码"},
                                 {"wwDBEdit7", "TEL2", "备用电话"},
                                 {"wwDBEdit9", "FAX", "传真"},
                                 {"wwDBEdit10", "ZIP", "邮政编码"},
                                 {"wwDBEdit11", "ADDRESS", "地址"},
                                 {"DBRichEdit1", "MEMO1", "备 注 1"},
                                 {"wwDBEdit12", "EMAIL", "E-mail"},
                                 {"wwDBEdit13", "URL", "网址"},
                                 {"wwDBEdit14", "BANK", "开户银行"},
                                 {"wwDBEdit15", "BANKID", "银行帐号"},
                                 {"wwDBEdit16", "TAXID", "纳税号"},
                                 {"wwDBEdit17", "SHIPTYPE", "运输方式"},
                                 {"wwDBEdit18", "SHIPTO", "送货地点"},
                                 {"DBRichEdit2", "MEMO2", "备 注 2"},
                                 {"DBRichEdit3", "MEMO3", "备 注 3"}});
        if (client)
            expectControls(w.get(), {{"wwDBEdit1", "CODE", "客户编码"},
                                     {"wwDBEdit8", "NAME", "客户名称"},
                                     {"wwDBLookupCombo4", "LEV", "客户等级"},
                                     {"wwDBEdit20", "QQ", "QQ号"},
                                     {"wwDBEdit21", "CREDIT", "信誉额度"},
                                     {"wwDBEdit19", "BEGINAMOUNT", "应收帐款期初"}});
        else
            expectControls(w.get(), {{"wwDBEdit1", "CODE", "编    码"},
                                     {"wwDBEdit8", "NAME", "名    称"},
                                     {"wwDBEdit19", "BEGINAMOUNT", "应付帐款期初"}});
        // The level, QQ and credit editors must exist exactly when the window is the client
        // window.
        for (const char* absent : {"wwDBLookupCombo4", "wwDBEdit20", "wwDBEdit21"})
            EXPECT_EQ(w->findChild<QWidget*>(absent) != nullptr, client) << absent;
        auto* pages = w->findChild<QTabWidget*>("PageControl1");
        // The third tab caption is built from the party word, so each window shows its own
        // opening-balance tab.
        EXPECT_EQ(tabTexts(w.get()), (QStringList{"基本联系信息", "其他联系信息", QString::fromUtf8(win.who) + "期初", "区域资料"}));
        EXPECT_TRUE(pages->widget(0)->isAncestorOf(w->findChild<QWidget*>("DBRichEdit1")));
        EXPECT_TRUE(pages->widget(1)->isAncestorOf(w->findChild<QWidget*>("wwDBEdit12")));

        EXPECT_EQ(shownColumns(w->recordList()->columns()), win.list);
        DataSet* l = w->listDataSet();
        // The area name is calculated from the area tree as the path from the top, with parent and
        // child joined by the arrow. The row's stored AREANAME is not used.
        EXPECT_EQ(l->value("AREAName").toString(), QStringLiteral("华东 →上海"));
        EXPECT_EQ(l->value("BuMenName").toString(), QStringLiteral("销售部"));
        EXPECT_EQ(l->value("EMPNAME").toString(), QStringLiteral("张伟"));
        if (client)
            EXPECT_EQ(l->value("LEVName").toString(), QStringLiteral("三级"));
        // The salesman box shows the employee's name, not the stored EMPID E1.
        EXPECT_EQ(w->findChild<QLineEdit*>("wwDBComboDlg3")->text(), QStringLiteral("张伟"));

        // The salesman: a click into the box opens the picker; what it chooses is saved.
        click(w.get(), "ToolButtonEDIT");
        // The stub selects row 1 of the picker. With employees E1 and E2 that is 王芳, so the save
        // must store E2.
        setPickRunner([](PickListDialog& d) {
            d.setCurrentRow(1);
            return int(QDialog::Accepted);
        });
        auto* salesman = w->findChild<QLineEdit*>("wwDBComboDlg3");
        // The picker opens on a plain mouse click into the box while the record is in edit.
        QTest::mouseClick(salesman, Qt::LeftButton);
        EXPECT_EQ(salesman->text(), QStringLiteral("王芳"));
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT EMPID FROM %1 WHERE CODE = ?").arg(client ? "CLIENT" : "VENDOR"),
                              {client ? "C1" : "V1"})
                      .toString(),
                  QStringLiteral("E2"));
        // After the save the list row's calculated salesman name follows the new EMPID.
        EXPECT_EQ(w->listDataSet()->value("EMPNAME").toString(), QStringLiteral("王芳"));
    }
}

// With the account set enabled (ACCINFO STATUS 1), editing a client leaves the ordinary editors
// open, but the opening-balance editor wwDBEdit19 is disabled.
TEST_P(PartyWindows, OpeningBalanceIsFixedOnceTheAccountSetIsEnabled)
{
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, AREAID) VALUES ('00000001', 'C1', '甲', '0001')");
    db().exec("UPDATE ACCINFO SET STATUS = 1");
    auto w = open<TFormClientGongGoods>("FormClient");
    click(w.get(), "ToolButtonEDIT");
    EXPECT_TRUE(w->findChild<QLineEdit*>("wwDBEdit4")->isEnabled());
    EXPECT_FALSE(w->findChild<QLineEdit*>("wwDBEdit19")->isEnabled());
}

// The employee window as drawn, saving what was typed without checks of its own; its type is kept as the
// type's code (each type's code here is the other's key), shown by name in the list and in the SYLK
// export of the seventeen columns, and found by the type filter.
TEST_P(PartyWindows, EmployeeWindow)
{
    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('01', '02', '销售员')");
    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('02', '01', '库管')");
    dm->OpenLookups();   // as at login, over the rows above
    auto w = open<TFormClientGongGoods>("FormEMPLOY");
    ASSERT_TRUE(w);
    expectControls(w.get(), {{"wwDBEdit1", "CODE", "员工编码"},
                             {"wwDBEdit8", "NAME", "员工名称"},
                             {"wwDBLookupCombo1", "EMPTYPEID", "员工类别"},
                             {"wwDBDateTimePicker1", "BIRTHDAY", "出生日期"},
                             {"wwDBLookupCombo3", "SEX", "性别"},
                             {"wwDBEdit6", "ROOTADDRESS", "籍贯"},
                             {"wwDBEdit7", "CULTURE", "学    历"},
                             {"wwDBDateTimePicker2", "JOINDATE", "入职日期"},
                             {"wwDBEdit5", "IDCARD", "身份证号码"},
                             {"wwDBEdit3", "DUTY", "职务"},
                             {"wwDBEdit9", "HOMEPHONE", "家庭电话"},
                             {"wwDBEdit4", "TEL1", "常用电话"},
                             {"wwDBEdit10", "TEL2", "备用电话"},
                             {"wwDBEdit11", "ZIP", "邮编"},
                             {"wwDBEdit12", "ADDRESS", "住址"},
                             {"wwDBEdit13", "EMAIL", "E-MAIL"},
                             {"DBRichEdit1", "REMARK", "备注"}});
    // No widget on this window may be bound to BUMENID. The check reads each widget's masterField
    // property and ignores case.
    for (QWidget* e : w->findChildren<QWidget*>())
        EXPECT_NE(e->property("masterField").toString().toUpper(), QStringLiteral("BUMENID")) << e->objectName().toStdString();
    auto* pages = w->findChild<QTabWidget*>("PageControl1");
    EXPECT_EQ(tabTexts(w.get()), (QStringList{"基本信息", "详细信息"}));
    // The photo button sits on the first tab.
    EXPECT_TRUE(pages->widget(0)->isAncestorOf(w->findChild<QWidget*>("Button1")));
    EXPECT_TRUE(w->findChild<TreeList*>("cxDBTreeList"));
    // The export grid has its own column list. It captions the type column 员工类别, while the record
    // list, checked next, uses 员工类型.
    EXPECT_EQ(shownColumns(w->exportGridView()->columns()),
              (QStringList{"CODE\t员工编码", "NAME\t员工名称", "BIRTHDAY\t出生日期", "SEX\t性别", "ROOTADDRESS\t籍贯", "CULTURE\t学历",
                           "EMPTYPENAME\t员工类别", "JOINDATE\t入职日期", "IDCARD\t身份证号码", "DUTY\t职务", "HOMEPHONE\t家庭电话",
                           "TEL1\t常用电话", "TEL2\t备用电话", "ZIP\t邮编", "ADDRESS\t住址", "EMAIL\tEMAIL", "REMARK\t备注"}));
    EXPECT_TRUE(shownColumns(w->recordList()->columns()).contains(QStringLiteral("EMPTYPENAME\t员工类型")));

    // New: the key is the code; the record is saved as typed, a blank name included.
    DataSet* r = w->recordDataSet();
    click(w.get(), "ToolButtonNEW");
    // As with the parties, New copies the generated key into CODE.
    const QString id = r->value("EMPID").toString();
    EXPECT_EQ(r->value("CODE").toString(), id);
    click(w.get(), "ToolButtonPOST");
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('|').toStdString();
    EXPECT_FALSE(r->isEditing());
    click(w.get(), "ToolButtonEDIT");
    type(w.get(), "wwDBEdit8", "张三");
    choose(w.get(), "wwDBLookupCombo1", QStringLiteral("02"));
    choose(w.get(), "wwDBLookupCombo3", QStringLiteral("男"));
    // A date typed into the empty box is taken (it was dropped on leaving the box).
    auto* birthday = w->findChild<QDateEdit*>("wwDBDateTimePicker1");
    // Focus comes first, so the keystrokes reach the date box the way a user's would.
    birthday->setFocus();
    QTest::keyClicks(birthday, QStringLiteral("1990-01-05"));
    EXPECT_EQ(birthday->date(), QDate(1990, 1, 5));
    click(w.get(), "ToolButtonPOST");
    ASSERT_FALSE(r->isEditing());
    // The columns are read by index: 0 NAME, 1 EMPTYPEID, 2 SEX, 3 BIRTHDAY, 4 JOINDATE.
    const RowSet e = db().query("SELECT NAME, EMPTYPEID, SEX, BIRTHDAY, JOINDATE FROM EMPLOY WHERE EMPID = ?", {id});
    ASSERT_EQ(e.size(), 1);
    // EMPTYPEID holds 02. That is the code of 销售员, whose own key is 01, and the list below shows
    // 销售员 for it.
    EXPECT_EQ(e.value(0, 1).toString(), QStringLiteral("02"));
    EXPECT_EQ(e.value(0, 2).toString(), QStringLiteral("男"));
    EXPECT_EQ(Connection::normalise(e.value(0, 3)).toDate(), QDate(1990, 1, 5));
    // JOINDATE was never touched, so it stays null instead of taking a default date.
    EXPECT_TRUE(e.value(0, 4).isNull());
    EXPECT_EQ(w->listDataSet()->value("EMPTYPEName").toString(), QStringLiteral("销售员"));

    // 导出 writes the export grid as SYLK, the type by name.
    QTemporaryDir dir;
    // The file service stub returns this path for the next save dialog.
    services.files->nextSave = dir.filePath("emp.xls");
    click(w.get(), "ToolButtonDataTo");
    QFile sylk(dir.filePath("emp.xls"));
    ASSERT_TRUE(sylk.open(QIODevice::ReadOnly));
    // The export is read as GBK, so it is decoded before the Chinese texts are searched for.
    const QString text = gbk::decode(sylk.readAll());
    // A SYLK file opens with an ID record.
    EXPECT_TRUE(text.startsWith(QStringLiteral("ID;")));
    for (const char* part : {"员工类别", "销售员", "张三", "1990-01-05"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // The other type, 库管, does not appear, so the type column carries only the name that the
    // employee's code leads to.
    EXPECT_FALSE(text.contains(QStringLiteral("库管")));

    // The type filter finds the employee by the type's name, through the code the employee keeps.
    const auto search = [&](const QString& typeName) {
        TDBOperation::dialogRunner() = [typeName](QDialog& d) {
            auto& f = dynamic_cast<FilterDialog&>(d);
            const QList<FilterItem> items = employFilterItems();
            int at = 0;
            // The item list must contain this caption for the loop to stop.
            while (items[at].caption != QStringLiteral("员工类型"))
                ++at;
            f.showItem(at);
            auto* combo = qobject_cast<QComboBox*>(f.entry(at));
            combo->setCurrentIndex(combo->findText(typeName));
            f.leavePage();
            return int(QDialog::Accepted);
        };
        click(w.get(), "ToolButtonSearch");
        return listCodes(w.get());
    };
    EXPECT_EQ(search(QStringLiteral("销售员")), QStringList{id});
    // 库管 has code 01, which no employee holds, so the type filter finds nothing.
    EXPECT_TRUE(search(QStringLiteral("库管")).isEmpty());

    // Bill B1 now names the employee's key. The rejected search that follows lists every employee
    // again for the photo and delete steps.
    db().exec("INSERT INTO STOREXSCKM (BILLID, EMPID) VALUES ('B1', ?)", {id});
    TDBOperation::dialogRunner() = [](QDialog&) { return int(QDialog::Rejected); };
    click(w.get(), "ToolButtonSearch");
    // The photo: stored as the file's bytes.
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    ASSERT_TRUE(img.save(dir.filePath("p.jpg"), "JPG"));
    QFile f(dir.filePath("p.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Selects the employee's row by finding its code, which equals the key, in the shown list.
    w->selectListRow(int(listCodes(w.get()).indexOf(id)));
    // Button1 reads the file whose name this stub hands back as the chosen image.
    services.files->nextOpen = f.fileName();
    click(w.get(), "Button1");
    EXPECT_EQ(db().scalar("SELECT EMPLOYIMAGE FROM EMPLOY WHERE EMPID = ?", {id}).toByteArray(), bytes);
    EXPECT_TRUE(w->findChild<QPushButton*>("Button1")->isHidden());   // no right 00000618 here

    // An employee named on a bill stays.
    services.messages->clear();
    // The delete check finds the employee's key on bill B1 and refuses the delete.
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(warnings(), QStringList{"该员工已在单据中使用，不能删除！"});
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM EMPLOY").toInt(), 1);
}

// Runs each TEST_P above once for every parameter the macro supplies.
INSTANTIATE_ENGINES(PartyWindows);
