#include "basicdata/filterdialog.h"

#include "common/accountset.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace kx;

namespace {

ConditionRow likeRow(const QString& key, const QString& column, const QString& text, bool close = false)
{
    ConditionRow r;
    r.key = key;
    r.column = column;
    r.operand = text;
    r.closeParen = close;
    return r;
}

int itemIndex(const QList<FilterItem>& items, const QString& caption)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].caption == caption)
            return i;
    return -1;
}

void typeInto(FilterDialog& d, const QList<FilterItem>& items, const QString& caption, const QString& text)
{
    const int i = itemIndex(items, caption);
    ASSERT_GE(i, 0) << caption.toStdString();
    d.showItem(i);
    if (auto* e = qobject_cast<QLineEdit*>(d.entry(i)))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(d.entry(i)))
        c->setCurrentText(text);
    d.leavePage();
}

} // namespace

TEST(Conditions, BuiltTextJoinsRowsAndClosesSubSelects)
{
    ConditionList list;
    list.set(likeRow(QStringLiteral("货品名称"), QStringLiteral("name"), QStringLiteral("螺")));
    list.set(likeRow(QStringLiteral("货品类别"), QStringLiteral("LCODE  IN (SELECT LCODE FROM GOODSTYPE WHERE NAME"),
                     QStringLiteral("五金"), true));
    EXPECT_EQ(list.build(Dialect(Engine::Sqlite)),
              QStringLiteral("(name like '%螺%') and (LCODE  IN (SELECT LCODE FROM GOODSTYPE WHERE NAME like '%五金%'))"));
    EXPECT_EQ(list.at(1).valueText(), QStringLiteral("like '%五金%')"));
    EXPECT_EQ(ConditionList().build(Dialect(Engine::Sqlite)), QString());
}

TEST(Conditions, SameKeyReplacesTheValueAndKeepsThePlace)
{
    ConditionList list;
    list.set(likeRow(QStringLiteral("货品编号"), QStringLiteral("CODE"), QStringLiteral("A")));
    list.set(likeRow(QStringLiteral("货品名称"), QStringLiteral("name"), QStringLiteral("N")));
    list.set(likeRow(QStringLiteral("货品编号"), QStringLiteral("ignored"), QStringLiteral("B")));
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0).sql(Dialect(Engine::Sqlite)), QStringLiteral("(CODE like '%B%')"));
}

TEST(Conditions, TypedQuotesAreDoubledAndPostgresSearchesIgnoreCase)
{
    const ConditionRow r = likeRow(QStringLiteral("客户名称"), QStringLiteral("name"), QStringLiteral("O'Neil') or (1=1"));
    EXPECT_EQ(r.sql(Dialect(Engine::Sqlite)), QStringLiteral("(name like '%O''Neil'') or (1=1%')"));
    EXPECT_EQ(r.sql(Dialect(Engine::Postgres)), QStringLiteral("(name ilike '%O''Neil'') or (1=1%')"));
    const ConditionRow credit = likeRow(QStringLiteral("信誉额度"), QStringLiteral("credit"), QStringLiteral("5"));
    EXPECT_EQ(credit.sql(Dialect(Engine::Postgres)), QStringLiteral("(CAST(credit AS VARCHAR) ilike '%5%')"));
}

TEST(Conditions, DoubleClickEmptiesASingleRowListOrRemovesTheCurrentRow)
{
    ConditionList list;
    list.set(likeRow(QStringLiteral("a"), QStringLiteral("x"), QString()));
    list.doubleClick(5);
    EXPECT_TRUE(list.isEmpty());
    list.set(likeRow(QStringLiteral("a"), QStringLiteral("x"), QString()));
    list.set(likeRow(QStringLiteral("b"), QStringLiteral("x"), QString()));
    list.set(likeRow(QStringLiteral("c"), QStringLiteral("x"), QString()));
    list.doubleClick(1);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1).key, QStringLiteral("c"));
}

class FilterDialogs : public test::AccountSetTest {};

TEST_P(FilterDialogs, PagesAddOneRowPerItemWithThePinnedValues)
{
    const auto items = clientFilterItems();
    std::unique_ptr<FilterDialog> d(createClientFilter(db()));
    EXPECT_EQ(d->objectName(), QStringLiteral("FormClientFilter"));
    typeInto(*d, items, QStringLiteral("客户等级"), QStringLiteral("3"));
    typeInto(*d, items, QStringLiteral("客户编码"), QStringLiteral("C1"));
    typeInto(*d, items, QStringLiteral("客户编码"), QStringLiteral("C2"));
    ASSERT_EQ(d->conditions().size(), 2);
    auto* table = d->findChild<QTableWidget*>(QStringLiteral("VLE1"));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("like '%C2%'"));
    EXPECT_EQ(d->conditions().build(Dialect(Engine::Sqlite)),
              QStringLiteral("(lev  ='3') and (CODE like '%C2%')"));
    d->clearConditions();
    EXPECT_EQ(table->rowCount(), 0);
}

// Every condition dialog offers 清除, 取消 and 查找; importing and exporting a list stay hidden.
TEST_P(FilterDialogs, ButtonsAsTheDialogsDrawThem)
{
    for (FilterDialog* made : {createGoodsFilter(db()), createClientFilter(db()), createVendorFilter(db()), createEmployFilter(db())}) {
        std::unique_ptr<FilterDialog> d(made);
        d->show();
        for (const auto& [name, text, shown] : {std::tuple{"Button1", "导入. . .", false}, std::tuple{"Button2", "导出. . .", false},
                                                std::tuple{"Button3", "清除", true}, std::tuple{"Button4", "取消", true},
                                                std::tuple{"Button5", "查找", true}}) {
            auto* b = d->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_TRUE(b) << d->objectName().toStdString() << " " << name;
            EXPECT_EQ(b->text(), QString::fromUtf8(text)) << name;
            EXPECT_EQ(b->isVisible(), shown) << d->objectName().toStdString() << " " << name;
        }
    }
}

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
    static_cast<QDateEdit*>(d->entry(birth))->setDate(QDate(1990, 1, 5));
    static_cast<QDateEdit*>(d->entryEnd(birth))->setDate(QDate(1990, 12, 31));
    d->leavePage();
    const int sex = itemIndex(items, QStringLiteral("性别"));
    d->showItem(sex);
    d->entry(sex)->findChildren<QRadioButton*>().value(0)->setChecked(true);
    d->leavePage();
    const int type = itemIndex(items, QStringLiteral("员工类型"));
    d->showItem(type);
    auto* combo = static_cast<QComboBox*>(d->entry(type));
    ASSERT_EQ(combo->count(), 2);
    combo->setCurrentIndex(combo->findText(QStringLiteral("销售员")));
    d->leavePage();

    const QString where = d->conditions().build(db().dialect());
    EXPECT_TRUE(where.startsWith(QStringLiteral("(BIRTHDAY >= '1990-01-05') and (BIRTHDAY <= '1990-12-31') and "
                                                "(SEX = '男') and ")))
        << where.toStdString();
    const RowSet r = db().query(QStringLiteral("SELECT EMPID FROM EMPLOY WHERE ") + where);
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.value(0, 0).toString(), QStringLiteral("E1"));
}

TEST_P(FilterDialogs, EveryItemOfEveryDialogRunsOnTheEngine)
{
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
    list.set(likeRow(QStringLiteral("客户编码"), QStringLiteral("CODE"), QStringLiteral("C0")));
    const auto items = clientFilterItems();
    const FilterItem memo = items[itemIndex(items, QStringLiteral("备注"))];
    list.set(likeRow(memo.key, memo.column, QStringLiteral("老客")));
    list.set(likeRow(QStringLiteral("信誉额度"), QStringLiteral("credit"), QStringLiteral("500")));
    EXPECT_EQ(db().query(QStringLiteral("SELECT CLIENTID FROM CLIENT WHERE ") + list.build(db().dialect())).size(), 1);
}

// Texts that would end a quoted value are searched for as they stand, in every filter kind, on both
// engines and whatever the PostgreSQL server's string mode.
TEST_P(FilterDialogs, TypedQuotesAndBackslashesAreSearchedForAsText)
{
    db().exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('C1', 'c01', 'Acme')"));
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
    QStringList modes = {QString()};
    if (GetParam() == Engine::Postgres)
        modes << QStringLiteral("off");
    for (const QString& mode : modes) {
        if (!mode.isEmpty())
            db().exec(QStringLiteral("SET standard_conforming_strings = ") + mode);
        for (const Case& c : cases) {
            for (int i = 0; i < c.items.size(); ++i) {
                for (const QString& text : hostile) {
                    std::unique_ptr<FilterDialog> d(c.make());
                    d->showItem(i);
                    auto* e = qobject_cast<QLineEdit*>(d->entry(i));
                    if (!e)
                        continue;
                    e->setText(text);
                    d->leavePage();
                    const QString where = d->conditions().build(db().dialect());
                    if (where.isEmpty())
                        continue;
                    RowSet r;
                    try {
                        r = db().query(QStringLiteral("SELECT %1 FROM %2 WHERE ").arg(c.key, c.table) + where);
                    } catch (const DbError& e) {
                        // a number or date column refuses the whole text as one value: it stayed a value
                        EXPECT_TRUE(e.nativeCode().startsWith(QLatin1String("22"))) << e.message().toStdString();
                        continue;
                    }
                    QStringList keys;
                    for (int k = 0; k < r.size(); ++k)
                        keys << r.value(k, 0).toString().trimmed();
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
    db().exec(QStringLiteral("UPDATE ACCINFO SET OLDCODE = '原厂编号' WHERE GUID = '0001'"));
    const QStringList captions = goodsCustomCaptions(db());
    ASSERT_EQ(captions.size(), 3);
    EXPECT_EQ(captions[0], QStringLiteral("原厂编号"));
    const auto items = goodsFilterItems(captions);
    EXPECT_EQ(items[7].caption, QStringLiteral("自定义项目一"));
    EXPECT_EQ(items[7].key, QStringLiteral("原厂编号"));
}

INSTANTIATE_ENGINES(FilterDialogs);
