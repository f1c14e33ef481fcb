/*
 * Checks the goods price window, which lists one row per named unit of each goods item and writes
 * prices back into that unit's GOODSUNIT row. Tests seed GOODS and GOODSUNIT directly and open
 * FormGOODSPRICE. They edit either through the DataSetModel behind the grid or by typing into grid
 * cells, then compare the table before and after. The goods' own columns are shown in the grid but
 * refuse edits. A search whose condition fails shows an error and falls back to a wider list.
 */
#include "masterfixture.h"

#include "basicdata/goodsprice.h"
#include "basicdata/masterrules.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

using namespace kx;

namespace {

// Plain fixture; each test seeds its own goods and units.
class PriceWindow : public test::MasterWindowTest {};

} // namespace

TEST_P(PriceWindow, EditsOneUnitRowAtATime)
{
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT) VALUES ('G1', 'A01', '螺栓', '个')");
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT) VALUES ('G2', 'A02', '螺母', '个')");
    // Each goods item gets its base unit. With G1's named box unit and G2's nameless unit that
    // makes four GOODSUNIT rows, of which the list shows three.
    EnsureBaseUnit(db(), "G1", "个");
    EnsureBaseUnit(db(), "G2", "个");
    db().exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE, SPRICE) VALUES ('G1', 'U9', 2, '箱', 12, 50)");
    db().exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('G2', 'U8', 2, '', 12)");
    auto w = open<TFormGOODSPRICE>("FormGOODSPRICE");
    ASSERT_TRUE(w);
    DataSet* p = w->priceDataSet();
    // Units without a name are left out of the list.
    ASSERT_EQ(p->recordCount(), 3);
    EXPECT_TRUE(w->findChild<QToolButton*>("ToolButtonNEW")->isHidden());

    // Snapshot of every unit's prices, ordered by UNITID so its rows line up with the query taken
    // afterwards.
    const RowSet before = db().query("SELECT GOODSID, UNITID, PPRICE, SPRICE, VIPPRICE, LPRICE1 FROM GOODSUNIT ORDER BY UNITID");
    // The edits are made on the grid's source model directly, without a cell editor.
    auto* m = qobject_cast<DataSetModel*>(w->priceGrid()->sourceModel());
    ASSERT_TRUE(m);
    // The row of unit U9 is looked up rather than taken from a fixed position.
    const int row = [&] {
        for (int r = 0; r < p->recordCount(); ++r)
            if (p->valueAt(r, p->findField("UNITID")).toString() == QLatin1String("U9"))
                return r;
        return -1;
    }();
    ASSERT_GE(row, 0);
    EXPECT_TRUE(m->setData(m->index(row, m->columnOf(p->findField("SPRICE"))), 55.5));
    // The goods' own columns are not typed here.
    EXPECT_FALSE(m->setData(m->index(row, m->columnOf(p->findField("NAME"))), QStringLiteral("改名")));
    const RowSet after = db().query("SELECT GOODSID, UNITID, PPRICE, SPRICE, VIPPRICE, LPRICE1 FROM GOODSUNIT ORDER BY UNITID");
    ASSERT_EQ(after.size(), before.size());
    // Column 3 of the query is SPRICE. Apart from U9's SPRICE, every cell of every row must match
    // the snapshot when compared as text.
    for (int r = 0; r < after.size(); ++r)
        for (int c = 0; c < 6; ++c) {
            const bool edited = after.value(r, 1).toString() == QLatin1String("U9") && c == 3;
            if (edited)
                EXPECT_EQ(after.value(r, c).toDouble(), 55.5);
            else
                EXPECT_EQ(after.value(r, c).toString(), before.value(r, c).toString()) << r << "," << c;
        }
    EXPECT_EQ(db().scalar("SELECT NAME FROM GOODS WHERE GOODSID = 'G1'").toString(), QStringLiteral("螺栓"));

    // A price still being typed when the window closes is kept.
    p->edit();
    p->setValue("LPRICE1", 42.0);
    w->close();
    EXPECT_EQ(db().scalar("SELECT LPRICE1 FROM GOODSUNIT WHERE UNITID = ?", {p->value("UNITID")}).toDouble(), 42.0);

    // Search: a condition on the goods' columns; the fallback lists the nameless unit as well.
    auto w2 = open<TFormGOODSPRICE>("FormGOODSPRICE");
    w2->searchWith("(CODE like '%A02%')");
    EXPECT_EQ(w2->priceDataSet()->recordCount(), 2);
    services.messages->clear();
    // An unknown column makes the search fail. One error box is shown, and the list falls back to
    // all four unit rows.
    w2->searchWith("NOSUCH = 1");
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_EQ(w2->priceDataSet()->recordCount(), 4);
}

// The grid as drawn, and prices typed into it as the operator types them: each stored in its own
// GOODSUNIT row as typed, the goods' own columns closed to typing.
TEST_P(PriceWindow, PricesTypedIntoTheGridAreStored)
{
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT) VALUES ('G1', 'A01', '螺栓', '个')");
    EnsureBaseUnit(db(), "G1", "个");
    db().exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE, WEIGHTCODE) VALUES ('G1', 'U9', 2, '箱', 12, 'W1')");
    auto w = open<TFormGOODSPRICE>("FormGOODSPRICE");
    Grid* grid = w->priceGrid();
    // The price captions have a third part after a second tab, shared by the price columns of one
    // group.
    EXPECT_EQ(shownColumns(grid->columns()),
              (QStringList{"CODE\t货品编号", "NAME\t货品名称", "SPECNAME\t货品规格", "MODELNAME\t型号", "RATE\t比率", "UNITNAME\t单位",
                           "BARCODE\t货品条码", "WEIGHTCODE\t称重商品编码", "PPRICE\t采购价\t参考", "SPRICE\t销售价\t参考",
                           "VIPPRICE\t会员价\t参考", "LPRICE1\t一级\t批发", "LPRICE2\t二级\t批发", "LPRICE3\t三级\t批发"}));
    DataSet* p = w->priceDataSet();
    int row = -1;
    for (int r = 0; r < p->recordCount(); ++r)
        if (p->valueAt(r, p->findField("UNITID")).toString() == QLatin1String("U9"))
            row = r;
    ASSERT_GE(row, 0);
    // Finds a grid column by field name, ignoring case. sourceSection maps the shown column to the
    // model's column, which is the one the index must use.
    const auto cell = [&](const char* field) {
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns().at(c).field.compare(QLatin1String(field), Qt::CaseInsensitive) == 0)
                return grid->model()->index(row, grid->sourceSection(c));
        return QModelIndex();
    };
    const struct {
        const char* field;
        const char* typed;
        double stored;
    } prices[] = {{"PPRICE", "10", 10.0}, {"SPRICE", "12.345", 12.345}, {"VIPPRICE", "11", 11.0}, {"LPRICE2", "9.99", 9.99}};
    for (const auto& c : prices) {
        SCOPED_TRACE(c.field);
        typeIntoCell(grid, cell(c.field), QString::fromLatin1(c.typed));
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT %1 FROM GOODSUNIT WHERE UNITID = 'U9'").arg(c.field)).toDouble(), c.stored);
    }
    // G1's base unit row is untouched: its PPRICE is still 0 after prices were typed for U9.
    EXPECT_EQ(db().scalar("SELECT PPRICE FROM GOODSUNIT WHERE GOODSID = 'G1' AND UNITID <> 'U9'").toDouble(), 0.0);
    // The identity, rate, unit and weighing-code columns report no editable flag.
    for (const char* f : {"CODE", "NAME", "RATE", "UNITNAME", "WEIGHTCODE"})
        EXPECT_FALSE(grid->model()->flags(cell(f)) & Qt::ItemIsEditable) << f;
    // Typing into the name cell anyway leaves GOODS.NAME as seeded.
    typeIntoCell(grid, cell("NAME"), "改名");
    EXPECT_EQ(db().scalar("SELECT NAME FROM GOODS WHERE GOODSID = 'G1'").toString(), QStringLiteral("螺栓"));
}

// Runs each TEST_P above once for every parameter the macro supplies.
INSTANTIATE_ENGINES(PriceWindow);
