#include "masterfixture.h"

#include "basicdata/filterdialog.h"
#include "basicdata/partyforms.h"
#include "basicdata/masterrules.h"
#include "widgets/listviews.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace kx;

namespace {

class PartyWindows : public test::MasterWindowTest {
protected:
    void SetUp() override
    {
        MasterWindowTest::SetUp();
        db().exec("INSERT INTO AREA (LCODE, NAME, PREVNO, LONGNAME) VALUES ('0001', '华东', '0000', '华东')");
        db().exec("INSERT INTO AREA (LCODE, NAME, PREVNO, LONGNAME) VALUES ('0002', '上海', '0001', '华东 →上海')");
        db().exec("INSERT INTO AREA (LCODE, NAME, PREVNO, LONGNAME) VALUES ('0003', '华北', '0000', '华北')");
        for (const char* code : {"0001", "0002", "0003"})
            db().call("Bs_Update_AREATree", {QString::fromLatin1(code)});
    }
    QStringList listCodes(TFormClientGongGoods* w)
    {
        QStringList codes;
        DataSet* l = w->listDataSet();
        l->fetchAll();
        for (int r = 0; r < l->recordCount(); ++r)
            codes << l->valueAt(r, l->findField("CODE")).toString();
        return codes;
    }
};

} // namespace

// Client and vendor: new with the clicked area, the three checks, repeated codes, delete refused for a
// party named on a bill, the area subtree and the search.
TEST_P(PartyWindows, ClientAndVendorWindows)
{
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
        auto w = open<TFormClientGongGoods>(QString::fromLatin1(win.form));
        ASSERT_TRUE(w);
        auto* tree = w->findChild<QTreeWidget*>("cxDBTreeList");
        ASSERT_TRUE(tree);
        QTreeWidgetItem* shanghai = tree->topLevelItem(0)->child(0);
        ASSERT_EQ(shanghai->data(0, Qt::UserRole).toString(), QStringLiteral("0002"));
        Q_EMIT tree->itemClicked(shanghai, 0);

        DataSet* r = w->recordDataSet();
        click(w.get(), "ToolButtonNEW");
        ASSERT_TRUE(r->isEditing());
        const QString id = r->value(QString::fromLatin1(win.key)).toString();
        EXPECT_EQ(r->value("CODE").toString(), id);
        EXPECT_EQ(r->value("AREAID").toString(), QStringLiteral("0002"));

        const struct {
            const char* code;
            const char* name;
            const char* area;
            QString message;
        } checks[] = {{" ", "甲", "0002", who + "编号不能为空"}, {"C1", "", "0002", who + "名称不能为空"},
                      {"C1", "甲", "", who + "所属区域不能为空"}};
        for (const auto& c : checks) {
            services.messages->clear();
            type(w.get(), "wwDBEdit1", QString::fromUtf8(c.code));
            type(w.get(), "wwDBEdit8", QString::fromUtf8(c.name));
            choose(w.get(), "wwDBLookupCombo1", *c.area ? QVariant(QString::fromLatin1(c.area)) : QVariant());
            click(w.get(), "ToolButtonPOST");
            EXPECT_EQ(warnings(), QStringList{c.message});
            EXPECT_TRUE(r->isEditing());
        }
        choose(w.get(), "wwDBLookupCombo1", QStringLiteral("0002"));
        type(w.get(), "wwDBEdit19", "1500.5");
        click(w.get(), "ToolButtonPOST");
        ASSERT_FALSE(r->isEditing());
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT BEGINAMOUNT FROM %1 WHERE CODE = 'C1'").arg(win.table)).toDouble(), 1500.5);

        // A second party with the same code (blanks around it) is refused.
        click(w.get(), "ToolButtonNEW");
        type(w.get(), "wwDBEdit1", " C1");
        type(w.get(), "wwDBEdit8", "乙");
        services.messages->clear();
        click(w.get(), "ToolButtonPOST");
        EXPECT_EQ(warnings(), QStringList{who + "编号“C1”已经存在，不能重复！"});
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
        TDBOperation::dialogRunner() = [](QDialog& d) {
            auto& f = dynamic_cast<FilterDialog&>(d);
            f.showItem(1);
            qobject_cast<QLineEdit*>(f.entry(1))->setText(QStringLiteral("甲"));
            f.leavePage();
            return int(QDialog::Accepted);
        };
        click(w.get(), "ToolButtonSearch");
        EXPECT_EQ(listCodes(w.get()), QStringList{"C1"});
        TDBOperation::dialogRunner() = [](QDialog&) { return int(QDialog::Rejected); };
        click(w.get(), "ToolButtonSearch");
        EXPECT_EQ(listCodes(w.get()), (QStringList{"C1", "C2"}));

        // Delete: refused while a bill names the party.
        db().exec(QStringLiteral("INSERT INTO %1 (BILLID, %2) VALUES ('B1', ?)").arg(win.bill, win.key), {id});
        w->selectListRow(0);
        ASSERT_EQ(r->value("CODE").toString(), QStringLiteral("C1"));
        services.messages->clear();
        click(w.get(), "ToolButtonDELETE");
        EXPECT_EQ(warnings(), QStringList{"该" + who + "已有业务往来，不能删除！"});
        w->selectListRow(1);
        services.messages->answers.enqueue(BoxAnswer::Yes);
        click(w.get(), "ToolButtonDELETE");
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(win.table)).toInt(), 1);
    }
}

TEST_P(PartyWindows, OpeningBalanceIsFixedOnceTheAccountSetIsEnabled)
{
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, AREAID) VALUES ('00000001', 'C1', '甲', '0001')");
    db().exec("UPDATE ACCINFO SET STATUS = 1");
    auto w = open<TFormClientGongGoods>("FormClient");
    click(w.get(), "ToolButtonEDIT");
    EXPECT_TRUE(w->findChild<QLineEdit*>("wwDBEdit4")->isEnabled());
    EXPECT_FALSE(w->findChild<QLineEdit*>("wwDBEdit19")->isEnabled());
}

TEST_P(PartyWindows, EmployeeWindow)
{
    db().exec("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('01', '01', '销售')");
    auto w = open<TFormClientGongGoods>("FormEMPLOY");
    ASSERT_TRUE(w);
    DataSet* r = w->recordDataSet();
    click(w.get(), "ToolButtonNEW");
    const QString id = r->value("EMPID").toString();
    EXPECT_EQ(r->value("CODE").toString(), id);
    services.messages->clear();
    click(w.get(), "ToolButtonPOST");
    EXPECT_EQ(warnings(), QStringList{"员工名称不能为空"});
    type(w.get(), "wwDBEdit8", "张三");
    choose(w.get(), "wwDBLookupCombo1", QStringLiteral("01"));
    choose(w.get(), "wwDBLookupCombo3", QStringLiteral("男"));
    type(w.get(), "wwDBDateTimePicker1", "1990-01-05");
    click(w.get(), "ToolButtonPOST");
    ASSERT_FALSE(r->isEditing());
    const RowSet e = db().query("SELECT NAME, EMPTYPEID, SEX, BIRTHDAY FROM EMPLOY WHERE EMPID = ?", {id});
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e.value(0, 1).toString(), QStringLiteral("01"));
    EXPECT_EQ(e.value(0, 2).toString(), QStringLiteral("男"));
    EXPECT_EQ(Connection::normalise(e.value(0, 3)).toDate(), QDate(1990, 1, 5));

    TDBOperation::dialogRunner() = [](QDialog& d) {
        auto& f = dynamic_cast<FilterDialog&>(d);
        f.showItem(1);
        qobject_cast<QLineEdit*>(f.entry(1))->setText(QStringLiteral("李"));
        f.leavePage();
        return int(QDialog::Accepted);
    };
    click(w.get(), "ToolButtonSearch");
    EXPECT_TRUE(w->listDataSet()->isEmpty());

    db().exec("INSERT INTO STOREXSCKM (BILLID, EMPID) VALUES ('B1', ?)", {id});
    TDBOperation::dialogRunner() = [](QDialog&) { return int(QDialog::Rejected); };
    click(w.get(), "ToolButtonSearch");
    // The photo: stored as the file's bytes, refused when damaged.
    QTemporaryDir dir;
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::darkBlue);
    ASSERT_TRUE(img.save(dir.filePath("p.jpg"), "JPG"));
    QFile f(dir.filePath("p.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    services.files->nextOpen = f.fileName();
    click(w.get(), "Button1");
    EXPECT_EQ(db().scalar("SELECT EMPLOYIMAGE FROM EMPLOY WHERE EMPID = ?", {id}).toByteArray(), bytes);
    EXPECT_TRUE(w->findChild<QPushButton*>("Button1")->isHidden());   // no right 00000618 here

    services.messages->clear();
    click(w.get(), "ToolButtonDELETE");
    EXPECT_EQ(warnings(), QStringList{"该员工已在单据中使用，不能删除！"});
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM EMPLOY").toInt(), 1);
}

INSTANTIATE_ENGINES(PartyWindows);
