#pragma once
// Pieces the report descriptions share: filter and column shorthands.
#include "reports/reportspec.h"

namespace kx::reports::parts {

inline Filter date(const QString& variable = {}) { return Filter{FilterKind::Date, {}, {}, variable}; }
inline Filter picker(FilterKind k, const QString& clause, const QString& caption = {}, const QString& variable = {})
{
    return Filter{k, clause, caption, variable};
}
inline Filter goodsCode(const QString& column, const QString& caption = {})
{
    return Filter{FilterKind::GoodsCode, column, caption};
}
inline Filter goodsType(const QString& column, const QString& button = {})
{
    Filter f{FilterKind::GoodsType, column};
    f.button = button;
    return f;
}
inline Filter salesman() { return picker(FilterKind::Salesman, QStringLiteral(" AND EMPID = ")); }
inline Filter department() { return picker(FilterKind::Department, QStringLiteral(" AND bumenID = ")); }
inline Filter project() { return picker(FilterKind::Project, QStringLiteral(" AND xiangmuID = ")); }
inline Filter option(const QString& check, const QString& caption, const QString& clause, bool ticked = true)
{
    Filter f{FilterKind::Option, clause, caption};
    f.check = check;
    f.ticked = ticked;
    return f;
}
inline Filter unit()
{
    Filter f{FilterKind::Unit};
    f.ticked = true;
    return f;
}
// The party picker under the names "CheckBoxVendor", "EditVendorID", "EditVendorname", "ButtonVendor".
inline Filter vendorNamedParty(FilterKind k, const QString& clause, const QString& caption)
{
    Filter f{k, clause, caption};
    f.check = QStringLiteral("CheckBoxVendor");
    f.keyEdit = QStringLiteral("EditVendorID");
    f.nameEdit = QStringLiteral("EditVendorname");
    f.button = QStringLiteral("ButtonVendor");
    return f;
}

inline Column text(const QString& field, const QString& caption, int width = 12) { return Column{field, caption, width}; }
inline Column amount(const QString& field, const QString& caption, int width = 12, const QString& group = {})
{
    return Column{field, caption, width, Fmt::Amount, group};
}
inline Column qty(const QString& field, const QString& caption, int width = 10, const QString& group = {})
{
    return Column{field, caption, width, Fmt::Qty, group};
}
inline Column price(const QString& field, const QString& caption, int width = 10) { return Column{field, caption, width, Fmt::Price}; }
inline Column day(const QString& field, const QString& caption) { return Column{field, caption, 10, Fmt::Date}; }
// A column of the result the list hides until a layout shows it.
inline Column hidden(Column c)
{
    c.shown = false;
    return c;
}

// Goods code, name, size (规格) and model.
inline QList<Column> goodsColumns()
{
    return {text(QStringLiteral("GOODSCODE"), QStringLiteral("货品编号")), text(QStringLiteral("GOODSNAME"), QStringLiteral("货品名称"), 20),
            text(QStringLiteral("SPECNAME"), QStringLiteral("规格")), text(QStringLiteral("MODELNAME"), QStringLiteral("型号"))};
}
// The goods' own three custom columns; the window titles them as the account set names them.
inline QList<Column> goodsCustomColumns()
{
    return {text(QStringLiteral("OLDCODE"), QStringLiteral("自定义项目一(货品)"), 16),
            text(QStringLiteral("Factory"), QStringLiteral("自定义项目二(货品)"), 16),
            text(QStringLiteral("MAKEAREA"), QStringLiteral("自定义项目三(货品)"), 16)};
}
// The goods columns with the custom ones after the model.
inline QList<Column> goodsColumnsWithCustom() { return goodsColumns() + goodsCustomColumns(); }
// The goods' price limits of the row's unit, hidden until a layout shows them.
inline QList<Column> goodsPriceLimitColumns()
{
    Column maxIn = price(QStringLiteral("MAXPPRICE"), QStringLiteral("最高采购价格"));
    Column minOut = price(QStringLiteral("MINSPRICE"), QStringLiteral("最低销售价格"));
    maxIn.shown = minOut.shown = false;
    return {maxIn, minOut};
}
// The bill lines' five custom columns.
inline QList<Column> userColumns()
{
    const char* n[] = {"一", "二", "三", "四", "五"};
    QList<Column> out;
    for (int i = 0; i < 5; ++i)
        out << text(QStringLiteral("USER_NAME%1").arg(i + 1), QStringLiteral("自定义项目%1(单据)").arg(QString::fromUtf8(n[i])));
    return out;
}

} // namespace kx::reports::parts
