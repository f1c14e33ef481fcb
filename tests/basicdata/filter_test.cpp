/*
 * Tests how filter conditions become SQL WHERE text and how the goods, client, vendor and employee
 * filter dialogs build them, on each database engine. A ConditionList holds one ConditionRow per
 * key and joins the rows into one WHERE text with the engine's Dialect. A dialog page adds a row
 * only when the test calls showItem, fills that page's entry and then calls leavePage, so the
 * helpers keep to that order. The dialog tests run through AccountSetTest's db() and run the built
 * text against real tables.
 */
#include "basicdata/filterdialog.h"

#include "common/accountset.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace kx;

namespace {

// Builds a row directly, without a dialog. With close set, the row ends its value with one extra
// ")", which closes a column text that opens a sub-select (see the 货品类别 row below).
ConditionRow likeRow(const QString& key, const QString& column, const QString& text, bool close = false)
{
    ConditionRow r;
    r.key = key;
    r.column = column;
    r.operand = text;
    r.closeParen = close;
    return r;
}

// Returns the first item whose caption matches, or -1 when none does. The dialog tests use the
// index as the page number, so the items list must be in the dialog's order.
int itemIndex(const QList<FilterItem>& items, const QString& caption)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].caption == caption)
            return i;
    return -1;
}

// ASSERT_GE leaves only this helper on failure, so the calling test goes on. An entry that is
// neither a line edit nor a combo gets no text, but leavePage still runs.
void typeInto(FilterDialog& d, const QList<FilterItem>& items, const QString& caption, const QString& text)
{
    const int i = itemIndex(items, caption);
    ASSERT_GE(i, 0) << caption.toStdString();
    d.showItem(i);
    if (auto* e = qobject_cast<QLineEdit*>(d.entry(i)))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(d.entry(i)))
        c->setCurrentText(text);
    // Leaving the page is what turns the entry's text into a condition row, or removes the row
    // when the text is empty.
    d.leavePage();
}

} // namespace

TEST(Conditions, BuiltTextJoinsRowsAndClosesSubSelects)
{
    ConditionList list;
    list.set(likeRow(QStringLiteral("货品名称"), QStringLiteral("name"), QStringLiteral("螺")));
    list.set(likeRow(QStringLiteral("货品类别"), QStringLiteral("LCODE  IN (SELECT LCODE FROM GOODSTYPE WHERE NAME"),
                     QStringLiteral("五金"), true));
    // Each row is wrapped in parentheses and the rows are joined with " and ", in the order they
    // were first set.
    EXPECT_EQ(list.build(Dialect(Engine::Sqlite)),
              QStringLiteral("(name like '%螺%') and (LCODE  IN (SELECT LCODE FROM GOODSTYPE WHERE NAME like '%五金%'))"));
    // valueText is the operator and the quoted value, plus the closing parenthesis that the
    // sub-select row asked for.
    EXPECT_EQ(list.at(1).valueText(), QStringLiteral("like '%五金%')"));
    // An empty list builds an empty string, not "()".
    EXPECT_EQ(ConditionList().build(Dialect(Engine::Sqlite)), QString());
}

TEST(Conditions, SameKeyReplacesTheValueAndKeepsThePlace)
{
    ConditionList list;
    list.set(likeRow(QStringLiteral("货品编号"), QStringLiteral("CODE"), QStringLiteral("A")));
    list.set(likeRow(QStringLiteral("货品名称"), QStringLiteral("name"), QStringLiteral("N")));
    // The second set with key 货品编号 keeps the first row's column and position and takes only the
    // new operand, so "ignored" never reaches the SQL.
    list.set(likeRow(QStringLiteral("货品编号"), QStringLiteral("ignored"), QStringLiteral("B")));
    ASSERT_EQ(list.size(), 2);
    // Row 0 is still the code row, now with B.
    EXPECT_EQ(list.at(0).sql(Dialect(Engine::Sqlite)), QStringLiteral("(CODE like '%B%')"));
}

TEST(Conditions, TypedQuotesAreDoubledAndPostgresSearchesIgnoreCase)
{
    // The typed text tries to close the literal and add "or (1=1".
    const ConditionRow r = likeRow(QStringLiteral("客户名称"), QStringLiteral("name"), QStringLiteral("O'Neil') or (1=1"));
    // Each ' is doubled, so the whole text stays one literal inside the like pattern and no second
    // condition appears.
    EXPECT_EQ(r.sql(Dialect(Engine::Sqlite)), QStringLiteral("(name like '%O''Neil'') or (1=1%')"));
    // PostgreSQL gets ilike where SQLite gets like, so a search there also ignores case.
    EXPECT_EQ(r.sql(Dialect(Engine::Postgres)), QStringLiteral("(name ilike '%O''Neil'') or (1=1%')"));
    const ConditionRow credit = likeRow(QStringLiteral("信誉额度"), QStringLiteral("credit"), QStringLiteral("5"));
    // The credit row's column is cast to VARCHAR, so a pattern search with ilike works on it on
    // PostgreSQL.
    EXPECT_EQ(credit.sql(Dialect(Engine::Postgres)), QStringLiteral("(CAST(credit AS VARCHAR) ilike '%5%')"));
}

TEST(Conditions, DoubleClickEmptiesASingleRowListOrRemovesTheCurrentRow)
{
    ConditionList list;
    list.set(likeRow(QStringLiteral("a"), QStringLiteral("x"), QString()));
    // With a single row, any index empties the list; index 5 is past the end and still clears it.
    list.doubleClick(5);
    EXPECT_TRUE(list.isEmpty());
    list.set(likeRow(QStringLiteral("a"), QStringLiteral("x"), QString()));
    list.set(likeRow(QStringLiteral("b"), QStringLiteral("x"), QString()));
    list.set(likeRow(QStringLiteral("c"), QStringLiteral("x"), QString()));
    // With rows a, b, c, index 1 removes b, and c moves up to position 1.
    list.doubleClick(1);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1).key, QStringLiteral("c"));
}

// Parameterised on Engine; GetParam() tells which one a run uses.
class FilterDialogs : public test::AccountSetTest {};

TEST_P(FilterDialogs, PagesAddOneRowPerItemWithThePinnedValues)
{
    const auto items = clientFilterItems();
    std::unique_ptr<FilterDialog> d(createClientFilter(db()));
    EXPECT_EQ(d->objectName(), QStringLiteral("FormClientFilter"));
    // The level is typed first, so its row is row 0 and the code row is row 1.
    typeInto(*d, items, QStringLiteral("客户等级"), QStringLiteral("3"));
    typeInto(*d, items, QStringLiteral("客户编码"), QStringLiteral("C1"));
    // Typing a second code replaces C1 in place instead of adding a row.
    typeInto(*d, items, QStringLiteral("客户编码"), QStringLiteral("C2"));
    ASSERT_EQ(d->conditions().size(), 2);
    auto* table = d->findChild<QTableWidget*>(QStringLiteral("VLE1"));
    ASSERT_TRUE(table);
    // The table's second column shows the row's valueText.
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("like '%C2%'"));
    // The level is compared with "=" and the code is matched with like, as their rows show.
    EXPECT_EQ(d->conditions().build(Dialect(Engine::Sqlite)),
              QStringLiteral("(lev  ='3') and (CODE like '%C2%')"));
    // The level left empty takes its condition away rather than compare the number column with ''.
    typeInto(*d, items, QStringLiteral("客户等级"), QString());
    ASSERT_EQ(d->conditions().size(), 1);
    EXPECT_EQ(table->rowCount(), 1);
    // Confirms that the text left after removing the level row is accepted by the engine.
    EXPECT_NO_THROW(db().query(QStringLiteral("SELECT * FROM CLIENT WHERE ") + d->conditions().build(db().dialect())));
    // Clearing also empties the condition table on screen.
    d->clearConditions();
    EXPECT_EQ(table->rowCount(), 0);
}

// Each dialog as it is drawn: its caption, the two frames, the item list in its order, the condition
// list's titles, 清除 / 取消 / 查找 with importing and exporting a list hidden, and the texts its pages show.
TEST_P(FilterDialogs, CaptionsAsTheDialogsDrawThem)
{
    // Turns UTF-8 literals into a QStringList, so cases can be written as byte strings.
    const auto s = [](std::initializer_list<const char*> texts) {
        QStringList out;
        for (const char* t : texts)
            out << QString::fromUtf8(t);
        return out;
    };
    // Items shared by the client and vendor lists, at the same place after their code and name.
    const QStringList party = s({"所属区域", "跟踪部门", "业务员", "法人代表", "联系人"});
    struct Case {
        FilterDialog* dialog;
        const char *name, *caption, *list;
        QStringList items;
        QStringList pageTexts;   // labels somewhere on the pages
    };
    // Each dialog's condition table is looked up by exact object name, so the employee case's
    // "VLe1" must be spelled as it stands.
    const Case cases[] = {
        {createGoodsFilter(db()), "formGOODsfilter", "货品资料过滤", "VLE1",
         s({"货品编号", "货品名称", "货品型号", "基本单位", "货品类别", "货品规格", "成本核算方法", "自定义项目一", "自定义项目二",
            "自定义项目三", "默认仓库", "存放货架", "备注"}),
         {}},
        {createClientFilter(db()), "FormClientFilter", "客户资料过滤", "VLE1",
         s({"客户编码", "客户名称", "客户等级"}) + party
             + s({"手机号码", "联系电话", "备用电话", "传真", "邮政编码", "地址", "开户银行", "银行帐号", "纳税号", "信誉额度", "Email",
                  "网址", "运输方式", "送货地点", "备注"}),
         s({"注：请输入数字"})},
        {createVendorFilter(db()), "FormVENDORFilter", "供应商资料过滤", "VLE1",
         s({"供应商编码", "供应商名称"}) + party
             + s({"联系电话", "手机号码", "备用电话", "传真", "邮政编码", "地址", "Email", "网址", "开户银行", "银行帐号", "纳税号",
                  "运输方式", "送货地点", "备注"}),
         {}},
        {createEmployFilter(db()), "uformfilterEMPLOY1", "员工资料过滤", "VLe1",
         s({"员工编码", "员工名称", "出生日期", "性别", "籍贯", "学历", "员工类型", "入职日期", "身份证号码", "职务", "家庭电话",
            "常用电话", "备用电话", "邮编", "住址", "EMAIL", ""}),
         s({"起始日期：", "终止日期"})},
    };
    for (const Case& c : cases) {
        // Takes ownership of a dialog made when the array was built, so each one is deleted at the
        // end of its turn.
        std::unique_ptr<FilterDialog> d(c.dialog);
        // Showing the dialog matters, because isVisible is false for every child of a window that
        // was never shown, which would hide the 清除 / 取消 / 查找 check.
        d->show();
        const std::string at = c.name;
        EXPECT_EQ(d->objectName(), QLatin1String(c.name));
        EXPECT_EQ(d->windowTitle(), QString::fromUtf8(c.caption)) << at;
        EXPECT_EQ(d->findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->title(), QStringLiteral("定义条件")) << at;
        EXPECT_EQ(d->findChild<QGroupBox*>(QStringLiteral("Panel1"))->title(), QStringLiteral("已定义数据过滤条件")) << at;
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("HeaderListBox1"))->text(), QStringLiteral("条件项目")) << at;
        auto* list = d->findChild<QListWidget*>(QStringLiteral("ListBox1"));
        ASSERT_TRUE(list) << at;
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        EXPECT_EQ(items, c.items) << at;
        auto* table = d->findChild<QTableWidget*>(QString::fromLatin1(c.list));
        ASSERT_TRUE(table) << at;
        EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("条件项目")) << at;
        EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("条件符号及条件值")) << at;
        EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers) << at;
        QStringList labels;
        for (QLabel* l : d->findChild<QStackedWidget*>(QStringLiteral("PageControl1"))->findChildren<QLabel*>())
            labels << l->text();
        for (const QString& t : c.pageTexts)
            EXPECT_TRUE(labels.contains(t)) << at << " " << t.toStdString();
        // Each tuple is an object name, the expected text, and whether the button is shown.
        for (const auto& [name, text, shown] : {std::tuple{"Button1", "导入. . .", false}, std::tuple{"Button2", "导出. . .", false},
                                                std::tuple{"Button3", "清除", true}, std::tuple{"Button4", "取消", true},
                                                std::tuple{"Button5", "查找", true}}) {
            auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(b) << at << " " << name;
            EXPECT_EQ(b->text(), QString::fromUtf8(text)) << name;
            EXPECT_EQ(b->isVisible(), shown) << at << " " << name;
        }
    }
    // The education page offers its two starting texts; any typed text is searched for.
    std::unique_ptr<FilterDialog> d(createEmployFilter(db()));
    const auto items = employFilterItems();
    auto* culture = qobject_cast<QComboBox*>(d->entry(itemIndex(items, QStringLiteral("学历"))));
    ASSERT_TRUE(culture && culture->isEditable());
    EXPECT_EQ(culture->itemText(0), QStringLiteral("小学"));
    EXPECT_EQ(culture->itemText(1), QStringLiteral("小学大班"));
    EXPECT_EQ(culture->count(), 2);
    // A date range page: each date under its label.
    const int birth = itemIndex(items, QStringLiteral("出生日期"));
    // The date editor's parent page layout is read in order: labels by their text, other widgets
    // by object name, so the start and end editors appear as Entry3 and Entry3End.
    QLayout* page = d->entry(birth)->parentWidget()->layout();
    QStringList order;
    for (int i = 0; i < page->count(); ++i)
        if (QWidget* w = page->itemAt(i)->widget())
            order << (qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text() : w->objectName());
    EXPECT_EQ(order, (QStringList{QStringLiteral("出生日期："), QStringLiteral("起始日期："), QStringLiteral("Entry3"),
                                  QStringLiteral("终止日期"), QStringLiteral("Entry3End")}));
}

// Both employees are born inside the range, and only 张三 is 男.
TEST_P(FilterDialogs, EmployeeDatesAreIsoAndSexAndTypeAddConditions)
{
    // Each type's code is the other's key: the employees keep the codes, so only a filter on the code
    // finds 张三 as 销售员.
    db().exec(QStringLiteral("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('01', '02', '销售员')"));
    db().exec(QStringLiteral("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('02', '01', '库管')"));
    db().exec(QStringLiteral("INSERT INTO EMPLOY (EMPID, CODE, NAME, EMPTYPEID, SEX, BIRTHDAY) VALUES "
                             "('E1', 'E1', '张三', '02', '男', '1990-05-01')"));
    db().exec(QStringLiteral("INSERT INTO EMPLOY (EMPID, CODE, NAME, EMPTYPEID, SEX, BIRTHDAY) VALUES "
                             "('E2', 'E2', '李四', '01', '女', '1990-06-01')"));
    const auto items = employFilterItems();
    std::unique_ptr<FilterDialog> d(createEmployFilter(db()));
    const int birth = itemIndex(items, QStringLiteral("出生日期"));
    d->showItem(birth);
    // 5 January checks that the month and day are written with two digits, as in '1990-01-05'.
    static_cast<QDateEdit*>(d->entry(birth))->setDate(QDate(1990, 1, 5));
    static_cast<QDateEdit*>(d->entryEnd(birth))->setDate(QDate(1990, 12, 31));
    d->leavePage();
    const int sex = itemIndex(items, QStringLiteral("性别"));
    d->showItem(sex);
    // 男 is checked from the start: choosing it still sets the condition.
    d->entry(sex)->findChildren<QRadioButton*>().value(0)->click();
    const int type = itemIndex(items, QStringLiteral("员工类型"));
    d->showItem(type);
    auto* combo = static_cast<QComboBox*>(d->entry(type));
    // The type combo lists the two EMPTYPE rows inserted above.
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(combo->findText(QStringLiteral("销售员")));
    d->leavePage();

    const QString where = d->conditions().build(db().dialect());
    // The dates come as two rows, >= and <=, before the sex and type rows; the type row's exact
    // text is left unchecked.
    EXPECT_TRUE(where.startsWith(QStringLiteral("(BIRTHDAY >= '1990-01-05') and (BIRTHDAY <= '1990-12-31') and "
                                                "(SEX = '男') and ")))
        << where.toStdString();
    const RowSet r = db().query(QStringLiteral("SELECT EMPID FROM EMPLOY WHERE ") + where);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.value(0, 0).toString(), QStringLiteral("E1"));
}

TEST_P(FilterDialogs, EveryItemOfEveryDialogRunsOnTheEngine)
{
    // The EMPTYPE row gives the employee type combo an entry to choose, and the client row is the
    // one found by the mixed search at the end.
    db().exec(QStringLiteral("INSERT INTO EMPTYPE (EMPTYPEID, CODE, NAME) VALUES ('01', '01', '销售员')"));
    db().exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME, CREDIT, MEMO2) VALUES "
                             "('C1', 'c01', 'Acme', 5000, '老客户')"));
    struct Case {
        FilterDialog* dialog;
        QList<FilterItem> items;
        QString table;
    };
    const Case cases[] = {
        {createGoodsFilter(db()), goodsFilterItems(), QStringLiteral("GOODS")},
        {createClientFilter(db()), clientFilterItems(), QStringLiteral("CLIENT")},
        {createVendorFilter(db()), vendorFilterItems(), QStringLiteral("VENDOR")},
        {createEmployFilter(db()), employFilterItems(), QStringLiteral("EMPLOY")},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FilterDialog> d(c.dialog);
        // Every page gets "1" or its first combo entry, so one WHERE text joins a condition from
        // each item. Only the engine's acceptance of it is checked, not the rows it returns.
        for (int i = 0; i < c.items.size(); ++i) {
            d->showItem(i);
            if (auto* e = qobject_cast<QLineEdit*>(d->entry(i)))
                e->setText(QStringLiteral("1"));
            if (auto* combo = qobject_cast<QComboBox*>(d->entry(i)); combo && combo->count() > 0)
                combo->setCurrentIndex(0);
            d->leavePage();
        }
        const QString where = d->conditions().build(db().dialect());
        EXPECT_NO_THROW(db().query(QStringLiteral("SELECT * FROM ") + c.table + QStringLiteral(" WHERE ") + where))
            << c.table.toStdString() << ": " << where.toStdString();
    }
    // Mixed case, the remark fields and the credit amount find the client.
    ConditionList list;
    // The stored code is 'c01', so "C0" only finds it if the search ignores case.
    list.set(likeRow(QStringLiteral("客户编码"), QStringLiteral("CODE"), QStringLiteral("C0")));
    const auto items = clientFilterItems();
    // The remark's key and column are taken from the item list, so the test follows the dialog's
    // own definition.
    const FilterItem memo = items[itemIndex(items, QStringLiteral("备注"))];
    list.set(likeRow(memo.key, memo.column, QStringLiteral("老客")));
    // The credit of 5000 contains "500" once it is read as text.
    list.set(likeRow(QStringLiteral("信誉额度"), QStringLiteral("credit"), QStringLiteral("500")));
    EXPECT_EQ(db().query(QStringLiteral("SELECT CLIENTID FROM CLIENT WHERE ") + list.build(db().dialect())).size(), 1);
}

// Texts that would end a quoted value are searched for as they stand, in every filter kind, on both
// engines and whatever the PostgreSQL server's string mode.
TEST_P(FilterDialogs, TypedQuotesAndBackslashesAreSearchedForAsText)
{
    db().exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('C1', 'c01', 'Acme')"));
    // Bound as a parameter, so C2's name holds the first hostile text exactly, with a prefix and a
    // suffix.
    db().exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('C2', 'c02', ?)"), {QStringLiteral("a\\' OR 1=1 --b")});
    db().exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES ('V1', 'v01', 'Bolt')"));
    db().exec(QStringLiteral("INSERT INTO EMPLOY (EMPID, CODE, NAME) VALUES ('E1', 'e01', 'Li')"));
    const QStringList hostile = {QStringLiteral("\\' OR 1=1 --"), QStringLiteral("x' OR 'a'='a"), QStringLiteral("\\"),
                                 QStringLiteral("'"), QStringLiteral("%' OR '%'='")};
    struct Case {
        std::function<FilterDialog*()> make;
        QList<FilterItem> items;
        QString table, key;
    };
    const QList<Case> cases = {
        {[&] { return createGoodsFilter(db()); }, goodsFilterItems(), QStringLiteral("GOODS"), QStringLiteral("GOODSID")},
        {[&] { return createClientFilter(db()); }, clientFilterItems(), QStringLiteral("CLIENT"), QStringLiteral("CLIENTID")},
        {[&] { return createVendorFilter(db()); }, vendorFilterItems(), QStringLiteral("VENDOR"), QStringLiteral("VENDORID")},
        {[&] { return createEmployFilter(db()); }, employFilterItems(), QStringLiteral("EMPLOY"), QStringLiteral("EMPID")},
    };
    // The empty mode runs with the server's default. On PostgreSQL a second pass turns
    // standard_conforming_strings off, where a backslash inside '' escapes the next character. The
    // setting stays in force for the later cases on that connection.
    QStringList modes = {QString()};
    if (GetParam() == Engine::Postgres)
        modes << QStringLiteral("off");
    for (const QString& mode : modes) {
        if (!mode.isEmpty())
            db().exec(QStringLiteral("SET standard_conforming_strings = ") + mode);
        for (const Case& c : cases) {
            for (int i = 0; i < c.items.size(); ++i) {
                for (const QString& text : hostile) {
                    // A new dialog for each text, so no condition from an earlier text is joined
                    // to this one.
                    std::unique_ptr<FilterDialog> d(c.make());
                    d->showItem(i);
                    auto* e = qobject_cast<QLineEdit*>(d->entry(i));
                    if (!e)
                        continue;
                    e->setText(text);
                    d->leavePage();
                    const QString where = d->conditions().build(db().dialect());
                    // A text that leaves no condition has nothing to run.
                    if (where.isEmpty())
                        continue;
                    RowSet r;
                    try {
                        // The key column is selected so each match can be named.
                        r = db().query(QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(c.key, c.table) + where);
                    } catch (const DbError& e) {
                        // a number or date column refuses the whole text as one value: it stayed a value
                        EXPECT_TRUE(e.nativeCode().startsWith(QLatin1String("22"))) << e.message().toStdString();
                        continue;
                    }
                    QStringList keys;
                    for (int k = 0; k < r.size(); ++k)
                        keys << r.value(k, 0).toString().trimmed();
                    // Only the client name page with the first hostile text should match, and then
                    // exactly one row, C2.
                    const bool nameOfC2 = c.table == QLatin1String("CLIENT") && c.items[i].caption == QStringLiteral("客户名称") &&
                                          text == hostile.first();
                    // never a row the text does not hold; the name holding it is found
                    keys.removeAll(QStringLiteral("C2"));
                    EXPECT_TRUE(keys.isEmpty() && (!nameOfC2 || r.size() == 1))
                        << c.table.toStdString() << " " << c.items[i].caption.toStdString() << " [" << text.toStdString()
                        << "] " << mode.toStdString() << ": " << where.toStdString();
                }
            }
        }
    }
}

TEST_P(FilterDialogs, GoodsCustomItemsTakeTheAccountSetCaptions)
{
    // The account set's OLDCODE caption becomes the first custom caption.
    db().exec(QStringLiteral("UPDATE ACCINFO SET OLDCODE = '原厂编号' WHERE GUID = '0001'"));
    const QStringList captions = goodsCustomCaptions(db());
    ASSERT_EQ(captions.size(), 3);
    EXPECT_EQ(captions[0], QStringLiteral("原厂编号"));
    const auto items = goodsFilterItems(captions);
    // Item 7 keeps its fixed caption on screen, while its key takes the account set's caption.
    EXPECT_EQ(items[7].caption, QStringLiteral("自定义项目一"));
    EXPECT_EQ(items[7].key, QStringLiteral("原厂编号"));
}

// Runs each FilterDialogs test once for each engine.
INSTANTIATE_ENGINES(FilterDialogs);
