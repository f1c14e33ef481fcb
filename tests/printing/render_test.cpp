/*
 * Renders hand-built templates with Report::render and checks the resulting page texts, page
 * images, expanded text and spreadsheet rows. Helpers build items, bands, and a grouped
 * sales-summary template on a 150×100 mm custom page, plus matching rows for two areas. The tests
 * cover repeating page and column headers, group and grand sums, empty or absent data, reference
 * and brace expansion, account-set number formats, layout clearing, spreadsheet export with totals
 * under their columns, withheld fields, and text clipped to its cell.
 */
#include "fixture.h"
#include "printing/defaulttemplates.h"
#include "widgets/listviews.h"

#include <gtest/gtest.h>

using namespace kx::printing;
using namespace kx::printing::test;

namespace {

// x and w are millimetres within the band, and the item sits at the band's top; the kind is left
// at its default, which these tests use as static text with [references].
ReportItem textItem(const QString& t, double x, double w, double h = 6)
{
    ReportItem it;
    it.text = t;
    it.rect = QRectF(x, 0, w, h);
    return it;
}

// Only field items carry a format and an aggregate; an empty aggregate prints the row value, and
// "sum" totals the column.
ReportItem fieldItem(const QString& f, double x, double w, const QString& format = QString(), const QString& agg = QString())
{
    ReportItem it;
    it.kind = ItemKind::Field;
    it.field = f;
    it.format = format;
    it.aggregate = agg;
    it.rect = QRectF(x, 0, w, 6);
    return it;
}

// Group bands name their group field, and detail bands name the data set they repeat over.
ReportBand bandOf(BandKind k, double h, QList<ReportItem> items, const QString& ds = QString(), const QString& group = QString())
{
    ReportBand b;
    b.kind = k;
    b.height = h;
    b.items = std::move(items);
    b.dataSet = ds;
    b.groupField = group;
    return b;
}

// A sales summary by area: title, page header, column header, group header and footer, detail,
// summary, page footer. A5 landscape leaves room for a known number of rows per page.
ReportTemplate salesSummary()
{
    ReportTemplate t;
    t.title = "商品销售汇总表";
    t.page.paper = "Custom";
    // 150×100 mm minus 10 mm margins leaves 130 × 80 mm, and 6 mm bands decide how many rows fit
    // on each page.
    t.page.width = 150;
    t.page.height = 100;
    t.page.margins = QMarginsF(10, 10, 10, 10);
    // The title holds two references the tests set, one that is never set, and literal bars so
    // that an empty reference stays visible.
    t.bands << bandOf(BandKind::ReportTitle, 10, {textItem("商品销售汇总表 [开始日期] 至 [截止日期]|[从未设置]|", 0, 130)})
            << bandOf(BandKind::PageHeader, 6, {textItem("华南分公司", 0, 60)})
            << bandOf(BandKind::ColumnHeader, 6, {textItem("货品名称", 0, 60), textItem("金额", 60, 30)})
            << bandOf(BandKind::GroupHeader, 6, {textItem("区域：[AREA]", 0, 60)}, "", "AREA")
            << bandOf(BandKind::Detail, 6, {fieldItem("GOODSNAME", 0, 60), fieldItem("AMT", 60, 30, "##,###.00")},
                      "商品销售汇总表")
            << bandOf(BandKind::GroupFooter, 6, {textItem("小计", 0, 60), fieldItem("AMT", 60, 30, "##,###.00", "sum")}, "", "AREA")
            << bandOf(BandKind::Summary, 6, {textItem("[价税合计]", 0, 60), fieldItem("AMT", 60, 30, "##,###.00", "sum")})
            << bandOf(BandKind::PageFooter, 6, {textItem("第 [page] 页 共 [pages] 页", 0, 60)});
    return t;
}

std::shared_ptr<RowSetSource> salesRows(int perArea)
{
    QList<QVariantList> v;
    for (const char* area : {"华东", "华南"})
        for (int i = 0; i < perArea; ++i)
            v << QVariantList{QString::fromUtf8(area), QStringLiteral("货品%1").arg(i + 1), 1000.5 + i};
    return rows({"AREA", "GOODSNAME", "AMT"}, v);
}

} // namespace

TEST(ReportRenderer, ColumnHeaderAndPageHeaderRepeatOnEveryPage)
{
    Report report;
    report.layout() = salesSummary();
    report.addDataSet("商品销售汇总表", salesRows(20));
    report.setVariable("开始日期", "2026-12-01");
    report.setVariable("截止日期", "2026-12-31");
    report.setVariable("价税合计", "合计 40,390.00");
    auto r = report.render();
    // Body: 100 - 20 margins - 6 footer = 74 mm; page 1 loses 10 to the title.
    ASSERT_GE(r->pageCount(), 3);
    QStringList all;
    for (int p = 0; p < r->pageCount(); ++p) {
        const QStringList texts = r->pageTexts(p);
        // Page 1 starts with the title, so the page header is the second text there and the first
        // text on every other page.
        EXPECT_EQ(texts.value(p == 0 ? 1 : 0), "华南分公司") << p;
        EXPECT_TRUE(texts.contains("货品名称")) << "column header missing on page " << p + 1;
        EXPECT_EQ(texts.last(), QString("第 %1 页 共 %2 页").arg(p + 1).arg(r->pageCount()));
        all << texts;
    }
    // The title once, its variables filled and the never-set one empty.
    EXPECT_EQ(all.count("商品销售汇总表 2026-12-01 至 2026-12-31||"), 1);
    // Groups: a header per area, a footer with the area's own sum, the grand total in the summary.
    EXPECT_EQ(all.count("区域：华东"), 1);
    EXPECT_EQ(all.count("区域：华南"), 1);
    EXPECT_EQ(all.count("小计"), 2);
    EXPECT_TRUE(all.contains("20,200.00"));   // 20 x 1000.5 + (0+...+19)
    EXPECT_TRUE(all.contains("40,400.00"));
    EXPECT_TRUE(all.contains("合计 40,390.00"));
    // Every row printed exactly once, in order.
    QStringList goods;
    for (const QString& t : all)
        if (t.startsWith("货品") && t != "货品名称")
            goods << t;
    // Filtering on the goods prefix while skipping the column caption collects exactly the detail
    // names.
    EXPECT_EQ(goods.size(), 40);
    EXPECT_EQ(goods.first(), "货品1");
    EXPECT_EQ(goods.last(), "货品20");
}

TEST(ReportRenderer, EmptyMissingOrUnopenedDataPrintsTheBandsWithoutRows)
{
    // A default-constructed source is the unopened case; the null case registers no data set at
    // all.
    auto unopened = std::make_shared<RowSetSource>();
    auto empty = rows({"AREA", "GOODSNAME", "AMT"}, {});
    struct Case { const char* name; std::shared_ptr<RowSetSource> set; };
    for (const Case& c : {Case{"unopened", unopened}, Case{"empty", empty}, Case{"missing", nullptr}}) {
        Report report;
        report.layout() = salesSummary();
        if (c.set)
            report.addDataSet("商品销售汇总表", c.set);
        auto r = report.render();
        ASSERT_EQ(r->pageCount(), 1) << c.name;
        const QStringList texts = r->pageTexts(0);
        // Unset title references print empty, no detail or group band prints, and the summary's
        // zero sum prints ".00" because the "##,###.00" pattern drops the leading zero.
        EXPECT_EQ(texts, QStringList({"商品销售汇总表  至 ||", "华南分公司", "货品名称", "金额", ".00", "第 1 页 共 1 页"}))
            << c.name << ": " << texts.join(" / ").toStdString();
        // A page with no rows still rasterises, here at 30 dpi.
        EXPECT_FALSE(r->pageImage(0, 30).isNull());
    }
}

TEST(ReportRenderer, ReferencesResolveVariablesFieldsAndCurrentRows)
{
    Report report;
    fillSalesDelivery(report, 3);
    report.setVariable("单号", "variable wins");
    Report::setGlobalVariable("公司名称", "华南五金");
    auto r = report.render();
    struct Case { const char* text; QString expected; };
    // "[[" escapes a bracket, and a report variable takes precedence over a field of the same
    // name. In the first brace case both dates are unset, so their whole part, including the
    // literal between them, is dropped; the number part keeps its leading spaces.
    const Case cases[] = {
        {"[单据主表.CLIENTNAME]", "华南五金贸易有限公司"},
        {"[单据主表.code]", "XK20261212001"},          // field names ignore case
        {"[单据从表.GOODSNAME]", "不锈钢螺丝 M3"},        // outside a detail band: the current row
        {"[单据主表.BILLDATE]", "2026-12-12"},
        {"[公司名称]", "华南五金"},
        {"[单号]", "variable wins"},
        {"[单据主表.NOSUCH]|[nosuch]|[不存在.CODE]", "||"},
        {"[[方括号]] [现款销售标志]", "[方括号] 现款销售"},
        {"unclosed [bracket", "unclosed [bracket"},
        // A part in braces prints only when a reference in it prints something.
        {"{[开始日期] 至 [截止日期]}{  单号：[单号]}{  仓库：[仓库]}", "单号：variable wins"},
        {"{[单号]}{  [开始日期]}{  [page]}", "variable wins  1"},
        {"{客户：[单据主表.NOSUCH]}|{{[[x]]}}|{[page]}", "|{{[x]}}|1"},
        {"{备注} [单号]", "{备注} variable wins"},
        {"unclosed {brace [单号]", "unclosed {brace variable wins"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r->expandText(QString::fromUtf8(c.text)), c.expected) << c.text;
    // The global outlives the test, so it is cleared here.
    Report::setGlobalVariable("公司名称", QString());
}

TEST(ReportRenderer, QuantitiesAndPricesPrintInTheAccountSetsFormats)
{
    Report report;
    fillSalesDelivery(report, 1);   // one line: quantity 1, price 12.5
    ReportTemplate t;
    t.bands << bandOf(BandKind::Detail, 6,
                      {fieldItem("UNITQTY", 0, 30, kQuantityFormatRef), fieldItem("UNITPRICE", 30, 30, kPriceFormatRef)}, "单据从表")
            << bandOf(BandKind::Summary, 6, {fieldItem("UNITQTY", 0, 30, kQuantityFormatRef, "sum")}, "单据从表");
    report.layout() = t;
    struct Case { const char* name; QString qty, price; QStringList expected; };
    const Case cases[] = {
        {"unset: the shipped patterns", {}, {}, {"1", "12.50", "1"}},
        {"the account set's decimals", "##,###.00;-##,###.00;#;#", "##,###.0000;-##,###.0000;#;#", {"1.00", "12.5000", "1.00"}},
        {"no decimals: the shipped patterns", "", "  ", {"1", "12.50", "1"}},
    };
    // Both global formats are set before each render. An empty or blank format falls back to the
    // shipped pattern, so the third case prints like the first.
    for (const Case& c : cases) {
        Report::setGlobalVariable(kQuantityFormatVar, c.qty);
        Report::setGlobalVariable(kPriceFormatVar, c.price);
        EXPECT_EQ(report.render()->pageTexts(0), c.expected) << c.name;
    }
    // The globals are static, so they are cleared here to keep later tests on the shipped
    // patterns.
    Report::setGlobalVariable(kQuantityFormatVar, QString());
    Report::setGlobalVariable(kPriceFormatVar, QString());
}

TEST(ReportRenderer, ClearLayoutKeepsVariablesAndDataSets)
{
    Report report;
    fillSalesDelivery(report, 2);
    report.setVariable("数量合计", "3.00");
    report.layout() = salesSummary();
    // clearLayout empties only the template; the variables and data sets stay.
    report.clearLayout();
    EXPECT_TRUE(report.layout().isEmpty());
    EXPECT_EQ(report.variable("数量合计"), "3.00");
    EXPECT_EQ(report.dataSetNames(), QStringList({"单据主表", "单据从表"}));
    // An empty layout still renders: one blank page.
    EXPECT_EQ(report.render()->pageCount(), 1);
}

TEST(ReportRenderer, SpreadsheetRowsAreTheRenderedRows)
{
    Report report;
    report.layout() = salesSummary();
    report.addDataSet("商品销售汇总表", salesRows(20));
    // Title, page header and page footer bands give no rows, and the column header appears once
    // even though it repeats on every page.
    const QList<QStringList> rows = report.render()->tableRows();
    // Header once, then per area: group header, 20 rows, footer; then the summary.
    ASSERT_EQ(rows.size(), 1 + 2 * 22 + 1);
    EXPECT_EQ(rows[0], QStringList({"货品名称", "金额"}));
    EXPECT_EQ(rows[1], QStringList({"区域：华东"}));
    EXPECT_EQ(rows[2], QStringList({"货品1", "1,000.50"}));
    EXPECT_EQ(rows[22], QStringList({"小计", "20,200.00"}));
    // The summary's variable is never set in this test, so its first cell is empty.
    EXPECT_EQ(rows.last(), QStringList({"", "40,400.00"}));
}

TEST(ReportRenderer, SpreadsheetTotalsSitUnderTheColumnsTheyTotal)
{
    // Code, name, quantity, amount; the summary has a caption over the first two columns, no cell over
    // the quantity and the amount's total; a footer cell straddling two columns goes where most of it is.
    ReportTemplate t;
    t.page.paper = "A4";
    t.bands << bandOf(BandKind::ColumnHeader, 6, {textItem("编号", 0, 20), textItem("名称", 20, 50), textItem("数量", 70, 20), textItem("金额", 90, 30)})
            << bandOf(BandKind::Detail, 6, {fieldItem("CODE", 0, 20), fieldItem("NAME", 20, 50), fieldItem("QTY", 70, 20), fieldItem("AMT", 90, 30, "##,###.00")}, "明细")
            << bandOf(BandKind::Summary, 6, {textItem("合计", 0, 70), fieldItem("AMT", 90, 30, "##,###.00", "sum"), textItem("制表", 62, 23)});
    Report report;
    report.setLayout(t);
    report.addDataSet("明细", rows({"CODE", "NAME", "QTY", "AMT"}, {{"01", "螺丝", 2, 10.5}, {"02", "螺母", 3, 20.0}}));
    const QList<QStringList> got = report.render()->tableRows();
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], QStringList({"编号", "名称", "数量", "金额"}));
    EXPECT_EQ(got[1], QStringList({"01", "螺丝", "2", "10.50"}));
    // The total 10.5 + 20.0 prints as 30.50 under the amount column, and the name column stays
    // empty.
    EXPECT_EQ(got[3], QStringList({"合计", "", "制表", "30.50"}));
}

// A price the operator may not see prints empty, in its cells and its totals; other figures print.
TEST(ReportRenderer, WithheldFieldsPrintEmpty)
{
    ReportTemplate t;
    t.bands << bandOf(BandKind::Detail, 6, {fieldItem("NAME", 0, 40), fieldItem("UNITPRICE", 40, 20, "##,###.00"), fieldItem("AMT", 60, 30, "##,###.00")}, "明细")
            << bandOf(BandKind::Summary, 6, {textItem("[明细.UNITPRICE]", 0, 40), fieldItem("UNITPRICE", 40, 20, "##,###.00", "sum"),
                                             fieldItem("AMT", 60, 30, "##,###.00", "sum")});
    Report report;
    report.setLayout(t);
    report.addDataSet("明细", rows({"NAME", "UNITPRICE", "AMT"}, {{"螺丝", 3.5, 7.0}}));
    // withheldField is a shared, assignable predicate. It is restored right after rendering and
    // before any ASSERT can leave the test early, so other tests see the saved rule.
    auto& rule = kx::ListColumnsHost::withheldField();
    const auto saved = rule;
    rule = [](const QString& f) { return f.contains(QLatin1String("PRICE"), Qt::CaseInsensitive); };
    const QList<QStringList> got = report.render()->tableRows();
    rule = saved;
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0], QStringList({"螺丝", "", "7.00"}));
    // Neither the text reference to the price nor its sum may show any trace of 3.5.
    EXPECT_FALSE(got[1].join('|').contains("3.5")) << got[1].join('|').toStdString();
    EXPECT_EQ(got[1].value(2), "7.00");
    // Once the rule is restored, the same report prints the price again, so withholding is applied
    // when rendering, not when the data is loaded.
    EXPECT_EQ(report.render()->tableRows()[0], QStringList({"螺丝", "3.50", "7.00"}));
}

TEST(ReportRenderer, LongTextStaysInsideItsCell)
{
    Report report;
    ReportTemplate t;
    t.page.paper = "Custom";
    t.page.width = 100;
    t.page.height = 40;
    t.page.margins = QMarginsF(10, 10, 10, 10);
    // A cell 20 mm wide and 8 mm tall holds far more text than fits on one line.
    t.bands << bandOf(BandKind::ReportTitle, 10, {textItem("不锈钢六角螺栓加长型特殊规格货品名称", 0, 20, 8)});
    report.setLayout(t);
    const double dpi = 100;
    const QImage page = report.render()->pageImage(0, dpi);
    // Right of the cell (10 + 20 mm), no ink.
    const int from = int((30.0 + 1) / 25.4 * dpi);
    int inked = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = from; x < page.width(); ++x)
            inked += qGray(page.pixel(x, y)) < 200;
    EXPECT_EQ(inked, 0);
    // Inside the cell there is text.
    int inside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = int(10 / 25.4 * dpi); x < from; ++x)
            inside += qGray(page.pixel(x, y)) < 200;
    // More than 20 inked pixels shows the text was drawn inside the cell rather than clipped away
    // entirely.
    EXPECT_GT(inside, 20);
}
