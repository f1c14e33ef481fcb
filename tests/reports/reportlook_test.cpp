// What a report window shows around its figures, read from the window as the operator sees it: the
// totals in the footer cell under their columns with "合计" under the label column, and the band
// (column-group) titles over their columns, in a grid and in a tree list.
#include "reportfixture.h"
#include "kxpaths.h"

#include "app/columnlayoutdialog.h"
#include "app/columnlayoutwindows.h"
#include "app/columnlayouts.h"
#include "app/apphooks.h"
#include "app/dboperation.h"
#include "security/security.h"
#include "app/systeminfo.h"
#include "widgets/listfooter.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"
#include "printing/report.h"
#include "support/gbk.h"
#include "support/services.h"
#include "support/sheetreader.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QToolButton>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

class ReportLook : public ReportBooks {
protected:
    // Opens the named report window, fixes its size at 1200 by 600 so header and footer geometry
    // is the same in every test, and clicks ToolButton5, the button whose caption the last test
    // checks as the run caption, so the window comes back already run.
    TReportWindow* run(const QString& name)
    {
        TReportWindow* w = open(name);
        w->resize(1200, 600);
        click(w, "ToolButton5");
        return w;
    }
    // The list widget seen through its columns interface; dynamic_cast yields null for a list that
    // lacks it, and every caller here dereferences the result at once.
    static ListColumnsHost* host(TReportWindow* w) { return dynamic_cast<ListColumnsHost*>(w->list()); }
    // Grids keep their column header as the horizontal header; any list that is not a Grid is
    // taken to be a TreeList and its header() is used.
    static QHeaderView* header(TReportWindow* w)
    {
        if (auto* g = qobject_cast<Grid*>(w->list()))
            return g->horizontalHeader();
        return qobject_cast<TreeList*>(w->list())->header();
    }
    // The footer cell under the middle of a field's column, as drawn.
    static QString underColumn(TReportWindow* w, const QString& field)
    {
        // Both the header and the footer are read in viewport coordinates, so the column's
        // position and the footer lookup agree even when the list is scrolled.
        QHeaderView* h = header(w);
        // The section comes from the host's source model, which is also the numbering the header
        // uses here; a field the result lacks gives a negative section.
        const int s = modelSectionOf(host(w)->sourceModel(), field);
        // A distinct marker rather than an empty string, so an absent or hidden column can never
        // pass a check that expects an empty footer cell.
        if (s < 0 || h->isSectionHidden(s))
            return QStringLiteral("<not shown>");
        // The footer is hit at the middle of the section: a column drawn at 300 pixels and 80 wide
        // is read at x = 340, clear of both borders.
        return host(w)->footer()->textAt(h->sectionViewportPosition(s) + h->sectionSize(s) / 2);
    }
    // The band or group title over a field's column.
    static QString titleOver(TReportWindow* w, const QString& field)
    {
        // Grids report a group title per section; tree lists first map the section to a band
        // index, then look the index up in their band titles.
        const int s = modelSectionOf(host(w)->sourceModel(), field);
        if (auto* g = qobject_cast<Grid*>(w->list()))
            return g->groupOfSection(s);
        auto* t = qobject_cast<TreeList*>(w->list());
        // QList::value gives an empty string for an index outside the list, so a column in no band
        // reads as "", as the expected "" titles in the cases rely on.
        return t->bands().value(t->bandOfSection(s));
    }
    // Every total of the window stands under its column, as its print variable has it.
    void expectTotalsUnderColumns(TReportWindow* w)
    {
        // ASSERT in a void helper only leaves the helper, so the calling test goes on and reports
        // the failure; a window without a shown footer skips every total below.
        ASSERT_TRUE(host(w)->footer() && host(w)->footer()->isVisible());
        // Only windows whose spec names a label field expect the spaced 合计 caption; the spaces are
        // part of the drawn text and must match exactly.
        if (!w->spec().labelField.isEmpty())
            EXPECT_EQ(underColumn(w, w->spec().labelField), QStringLiteral("     合       计"));
        // Each total must be non-empty under its column and must equal the print variable the
        // report sets for it, so the screen and the printout cannot drift apart.
        for (const reports::Total& t : w->spec().totals) {
            const QString shown = underColumn(w, t.field);
            EXPECT_FALSE(shown.isEmpty()) << t.field.toStdString();
            EXPECT_EQ(shown, w->AcReport1->variable(t.variable)) << t.field.toStdString();
        }
    }
};

} // namespace

TEST_P(ReportLook, FirstGenerationGridFooterAndColumnGroups)
{
    // The fixture's books are written before the window runs, so every total below is computed
    // over the same known lines.
    writeBooks();
    // The first-generation grid with column groups; its footer and group titles are checked below.
    TReportWindow* w = run(QStringLiteral("FormStoreXSDDHZB"));
    expectTotalsUnderColumns(w);
    // The sales orders: 10 A and 5 D, and 3 boxes of 12 A.
    EXPECT_EQ(underColumn(w, "QTY"), QStringLiteral("51.00"));
    // An empty cell, not the "<not shown>" marker, so the column must be shown yet carry no total.
    EXPECT_TRUE(underColumn(w, "ZhongZhiQTY").isEmpty()) << "no footer on the stopped columns";
    // A grid with column groups draws its header in two rows, so it is exactly twice as tall as
    // that of a window whose columns have no groups.
    EXPECT_EQ(header(w)->sizeHint().height(), 2 * header(run("FormCLIENTXSDDHZB"))->sizeHint().height());

    // Each case pairs a window with the fields to probe and the title expected above each; ""
    // means the field stands under no group or band.
    const struct {
        const char* window;
        QList<std::pair<const char*, const char*>> titles;   // field, title over it
    } cases[] = {
        {"FormStoreXSDDHZB", {{"GOODSNAME", ""}, {"QTY", "订货"}, {"TAXAmt", "订货"}, {"WCQTY", "已执行"}, {"WCTAXAmt", "已执行"},
                              {"ZhongZhiQTY", "终止"}, {"ZhongZhiTaxAMT", "终止"}, {"WEIQTY", "未执行"}, {"WEITAXAmt", "未执行"}}},
        {"FormStoreCGDDHZB", {{"QTY", "订货"}, {"WEITAXAmt", "未执行"}, {"OLDCODE", ""}}},
        {"FormCLIENTXSDDMXB", {{"BILLCODE", ""}, {"QUANTITY", "订货"}, {"TAXAMT", "订货"}, {"WCTAXAMT", "已执行"}, {"ZhongZhiTaxAMT", "终止"},
                               {"WEIQTY", "未执行"}, {"USER_NAME1", ""}}},
        {"FormVENDORCGDDMXB", {{"QUANTITY", "订货"}, {"WCQTY", "已执行"}, {"WEITAXAMT", "未执行"}}},
        {"FormStoreXSDDMXB", {{"DHQTY", "订货"}, {"DHAMT", "订货"}, {"YZXAMT", "已执行"}, {"ZhongZhiQTY", "终止"}, {"WZXQTY", "未执行"}}},
        {"FormStoreCGDDMXB", {{"DHAMT", "订货"}, {"WZXAMT", "未执行"}}},
        {"FormSTOREMXB", {{"BILLCODE", ""}, {"INQTY", "本期收入"}, {"INPRICE", "本期收入"}, {"OUTAMOUNT", "本期发出"}, {"EQTY", "结存"},
                          {"EAMOUNT", "结存"}, {"OLDCODE", ""}}},
    };
    // Each case runs its own window, so the group layout of one window cannot leak into another's
    // header.
    for (const auto& c : cases) {
        TReportWindow* v = run(QString::fromLatin1(c.window));
        // Field and title are stored as UTF-8 literals and converted here, because the titles hold
        // Chinese text while the field names are plain ASCII.
        for (const auto& [field, title] : c.titles)
            EXPECT_EQ(titleOver(v, QString::fromLatin1(field)), QString::fromUtf8(title)) << c.window << " " << field;
    }
    // No message box may appear anywhere in the test; the joined texts are printed only to explain
    // a failure.
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(ReportLook, SecondGenerationTreeFooterAndBands)
{
    // Second-generation windows use a tree list with bands instead of grid groups.
    writeBooks();
    // The stock summary, whose opening and closing quantities are compared with a sum taken
    // straight from the fixture's lines.
    TReportWindow* w = run(QStringLiteral("FormSTOREHZB"));
    // The shared check first, so a shifted footer is reported as such before the quantity checks
    // below.
    expectTotalsUnderColumns(w);
    // Everything received and issued lies before today: it stands in the opening band.
    double opening = 0;
    // Only posted lines of four bill types enter the sum; types 1 and 12 add qty × rate, types 7
    // and 2 subtract it, as the ternary below chooses the sign.
    for (const BookLine& l : m_lines)
        if (l.posted && (l.billType == 1 || l.billType == 7 || l.billType == 2 || l.billType == 12))
            opening += (l.billType == 1 || l.billType == 12 ? 1 : -1) * l.qty * l.rate;
    // The expected text is formatted by the same totalText the report uses, so the check compares
    // values and not number formatting.
    EXPECT_EQ(underColumn(w, "BQTY"), reports::totalText(opening));
    // With no movement in the period, the closing quantity equals the opening one.
    EXPECT_EQ(underColumn(w, "EQTY"), reports::totalText(opening));
    // One field from each band (goods, opening, received, issued, closing) is enough to prove the
    // band boundaries sit where they should.
    for (const auto& [field, band] : {std::pair{"GoodsCode", "货品信息"}, std::pair{"Unit1", "货品信息"}, std::pair{"BQTY", "上期结存"},
                                      std::pair{"BAMOUNT", "上期结存"}, std::pair{"INPrice", "本期收入"}, std::pair{"OUTQTY", "本期发出"},
                                      std::pair{"FuZhuEQTY", "本期结存"}, std::pair{"EAMOUNT", "本期结存"}})
        EXPECT_EQ(titleOver(w, QString::fromLatin1(field)), QString::fromUtf8(band)) << field;

    // The margin's footer is the average of the rows' margins, shown as the column shows a margin.
    TReportWindow* profit = run(QStringLiteral("FormCLIENTXSCKMLR"));
    // A profit window's totals are checked the same way, including its margin column.
    expectTotalsUnderColumns(profit);
    // The margin footer carries the percent sign as the column shows margins, not a bare number.
    EXPECT_TRUE(underColumn(profit, "MLV").endsWith(QLatin1Char('%')));
    // A tree list without totals shows no footer.
    TReportWindow* lines = run(QStringLiteral("FormXSMXB"));
    // Either no footer exists or it is hidden; both count as no footer shown.
    EXPECT_FALSE(host(lines)->footer() && host(lines)->footer()->isVisible());
    // A list with no bands has an empty band list, so titleOver would give "" for every column.
    EXPECT_TRUE(qobject_cast<TreeList*>(lines->list())->bands().isEmpty());
    // As in every test here, no message box is allowed.
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The figures stand whole in their columns as the window draws them (in the set's formats, with
// thousands separators), and no column is widened for digits its format leaves out, in grids and tree
// lists alike.
TEST_P(ReportLook, FiguresFitTheirColumnsAsDrawn)
{
    // The standard books first, then one extra bill with a six-figure price, so some figures need
    // thousands separators.
    writeBooks();
    // A price and amounts of six figures before the point.
    book(2, "K1", QDate(2015, 1, 27), {priced("D", 2, 123456.5, 100, 13, {}, "02")});
    // Grid and tree list windows alike; each is checked for fitted numeric columns.
    const char* windows[] = {"FormXSCKBILLMXB", "FormCLIENTXSCKMXB", "FormGOODSXSCKMLRMXB", "FormXSMXB", "FormXSCKBILLHZTJB",
                             "FormXSCKBILLMLRHZB", "FormXSWSBILL"};
    for (const char* name : windows) {
        // The window is run so its rows are present before widths are measured.
        TReportWindow* w = run(QString::fromLatin1(name));
        QAbstractItemView* v = w->list();
        QHeaderView* h = header(w);
        // The option is built from the viewport, widget and font, so the delegate measures text as
        // it would paint it.
        QStyleOptionViewItem opt;
        opt.initFrom(v->viewport());
        opt.widget = v;
        opt.font = v->font();
        // checked counts measured cells; thousands counts cells of 1000 or more, which show
        // separators.
        int checked = 0, thousands = 0;
        for (const reports::Column& c : w->spec().columns) {
            // Only the numeric formats are measured; text columns are out of scope here.
            if (c.fmt != reports::Fmt::Amount && c.fmt != reports::Fmt::Qty && c.fmt != reports::Fmt::Price && c.fmt != reports::Fmt::Rate)
                continue;
            const int s = modelSectionOf(host(w)->sourceModel(), c.field);
            // A column absent from the result or hidden has no drawn width to check.
            if (s < 0 || h->isSectionHidden(s))
                continue;
            // Rows come from the view's own model, the one the delegate paints from.
            for (int r = 0; r < v->model()->rowCount(); ++r) {
                const QModelIndex at = v->model()->index(r, s);
                // The drawn section must be at least as wide as the delegate's size hint for every
                // cell, so no figure is clipped.
                EXPECT_GE(h->sectionSize(s), v->itemDelegate()->sizeHint(opt, at).width())
                    << name << " " << c.field.toStdString() << " " << at.data().toString().toStdString();
                ++checked;
                // A bool adds 0 or 1, so this counts cells whose value is at least 1000.
                thousands += at.data().toDouble() >= 1000;
            }
        }
        // At least one cell must have been measured, so an empty or all-hidden window cannot pass
        // unchecked.
        EXPECT_GT(checked, 0) << name;
        // At least one measured figure must carry a thousands separator in each window.
        EXPECT_GT(thousands, 0) << name;
    }

    // The auxiliary quantity of 10 A in boxes of 12 shows as .83: its column keeps its own width
    // instead of that of 0.8333333333333334.
    for (const auto& [name, field] : {std::pair{"FormXSMXB", "FuZhuQTY"}, std::pair{"FormXSCKBILLMXB", "TaxPrice"},
                                      std::pair{"FormCLIENTXSCKMXB", "TaxPrice"}, std::pair{"FormSTORELEDGER", "EPRICE"}}) {
        // Each window is run so that its rows hold the raw values.
        TReportWindow* w = run(QString::fromLatin1(name));
        // The raw value is read from the row store, not from the view, to get the longest
        // unformatted text.
        const int s = modelSectionOf(w->rows(), QString::fromLatin1(field));
        ASSERT_GE(s, 0) << name;
        // The longest raw string in the column is kept for comparison with the drawn width.
        QString longest;
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            if (w->rows()->value(r, s).toString().size() > longest.size())
                longest = w->rows()->value(r, s).toString();
        // A raw value of 12 or more characters, such as 0.8333333333333334 with its 18, makes sure
        // the check below has something to compare.
        EXPECT_GE(longest.size(), 12) << name << " " << longest.toStdString();
        // The section is narrower than the raw string in the list font, so the width was taken
        // from the formatted text and not from the value behind it.
        EXPECT_LT(header(w)->sectionSize(s), QFontMetrics(w->list()->font()).horizontalAdvance(longest)) << name;
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The text and HTML files carry the figures as the list shows them: 10 A in boxes of 12 is .83 boxes, a
// price in the price format, an amount with thousands separators; not the value behind them.
TEST_P(ReportLook, ExportedTextAndHtmlShowTheFiguresAsTheListDoes)
{
    // Standard books plus the six-figure bill, as in the width test.
    writeBooks();
    book(2, "K1", QDate(2015, 1, 27), {priced("D", 2, 123456.5, 100, 13, {}, "02")});
    QTemporaryDir dir;
    // Returns empty text when the file cannot be opened, so the ASSERT below reports a missing
    // export.
    const auto read = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    TReportWindow* lines = run(QStringLiteral("FormXSMXB"));
    // nextSave is the path the test file service hands back to the next save dialog.
    services.files->nextSave = dir.filePath("lines.txt");
    // Export with index 1 writes the text file named above.
    lines->exportTree(1);
    services.files->nextSave = dir.filePath("lines.html");
    // Export with index 2 writes the HTML file named above.
    lines->exportTree(2);
    // Both files must hold the figures exactly as the list shows them.
    for (const char* name : {"lines.txt", "lines.html"}) {
        const QString text = read(name);
        ASSERT_FALSE(text.isEmpty()) << name;
        // The auxiliary quantity 10/12 must not appear in full precision; .83 is its shown form.
        EXPECT_FALSE(text.contains(QStringLiteral("0.8333"))) << name;
        EXPECT_TRUE(text.contains(QStringLiteral(".83"))) << name;
        // The price must be formatted with the thousands separator and two decimals, and its raw
        // 123456.5 must not appear.
        EXPECT_TRUE(text.contains(QStringLiteral("123,456.50"))) << name;
        EXPECT_FALSE(text.contains(QStringLiteral("123456.5"))) << name;
        // 2 × 123456.5 = 246913, shown with separator and two decimals.
        EXPECT_TRUE(text.contains(QStringLiteral("246,913.00"))) << name;
        // Dates are written in ISO form.
        EXPECT_TRUE(text.contains(QStringLiteral("2015-01-27"))) << name;
    }
    // The grid's HTML file alike.
    TReportWindow* goods = run(QStringLiteral("FormXSCKBILLMXB"));
    services.files->nextSave = dir.filePath("goods.html");
    // The HTML file name is handed back by the file service, as above.
    click(goods, "ToolButton3");
    const QString html = read("goods.html");
    // The grid's HTML keeps the formatted price and amount as well.
    EXPECT_TRUE(html.contains(QStringLiteral("123,456.50"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("246,913.00")));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The tree lists draw lines between their rows and columns, as the grids of the first-generation windows do.
TEST_P(ReportLook, TreeListsDrawGridLines)
{
    writeBooks();
    // Counts the second-generation windows; every one must be a tree list.
    int trees = 0;
    // Every report spec is visited; only generation 2 is checked.
    for (const reports::ReportSpec& spec : reports::reportSpecs()) {
        if (spec.generation != 2)
            continue;
        TReportWindow* w = run(spec.formName());
        auto* t = qobject_cast<TreeList*>(w->list());
        // A second-generation window must show a tree list; the class name says which spec failed.
        ASSERT_TRUE(t) << spec.className.toStdString();
        ++trees;
        // An empty list has no row to sample, but still counts as a tree.
        if (w->rows()->rowCount() == 0)
            continue;
        QHeaderView* h = t->header();
        // logicalIndex(0) is the first column as drawn, whatever the model order.
        const int first = h->logicalIndex(0);
        // The first row's rectangle in that column gives the y for the vertical line and the
        // bottom edge for the horizontal one.
        const QRect row = t->visualRect(t->model()->index(0, first));
        // The viewport is grabbed so the pixels are as the list paints them.
        const QImage shot = t->viewport()->grab().toImage();
        QStyleOptionViewItem opt;
        // The expected colour is the style's grid-line colour, so the check holds for any style.
        const QColor line(static_cast<QRgb>(t->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, t)));
        // The last pixel of the first column at mid-row must be the vertical grid line.
        EXPECT_EQ(QColor(shot.pixel(h->sectionViewportPosition(first) + h->sectionSize(first) - 1, row.center().y())), line)
            << spec.className.toStdString();
        // Two pixels into the first column at the row's bottom edge must be the horizontal grid
        // line.
        EXPECT_EQ(QColor(shot.pixel(h->sectionViewportPosition(first) + 2, row.bottom())), line) << spec.className.toStdString();
    }
    // Exactly 18 specs are of generation 2.
    EXPECT_EQ(trees, 18);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The printout and the files carry the band titles over the columns they stand over, and no price the
// operator may not see.
TEST_P(ReportLook, PrintsAndExportsCarryBandTitlesAndWithholdPrices)
{
    writeBooks();
    // Templates are read from the source data folder; reset at the end of the test.
    TReportWindow::setTemplateFolder(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    QList<QStringList> sheet;
    // The preview runner renders the report and keeps its table rows in sheet, instead of showing
    // a preview.
    TReportWindow::setPreviewRunner([&](printing::Report& r, bool) { sheet = r.render()->tableRows(); });
    // The withheld-field rule is shared static state returned by reference; it is copied so it can
    // be put back after the price-right checks.
    auto& rule = ListColumnsHost::withheldField();
    const auto savedRule = rule;
    // The rows under the column titles, and the prices of the 上期结存 band.
    auto printed = [&](TReportWindow* w) {
        // Cleared so a print that renders nothing cannot reuse the previous sheet.
        sheet.clear();
        click(w, "ToolButton8");
        int titles = -1;
        // The search stops at the first row holding the band title.
        for (int r = 0; r < sheet.size() && titles < 0; ++r)
            if (sheet[r].contains(QStringLiteral("上期结存")))
                titles = r;
        EXPECT_GE(titles, 0);
        QStringList prices;
        // Without a title row the price index is -1, and value(-1) yields empty strings.
        const int price = titles < 0 ? -1 : int(sheet[titles + 1].indexOf(QStringLiteral("单价")));
        // Rows after the two title rows are data; none are read when no title row was found.
        for (int r = titles + 2; titles >= 0 && r < sheet.size(); ++r)
            prices << sheet[r].value(price);
        return std::make_pair(titles, prices);
    };

    TReportWindow* w = run(QStringLiteral("FormSTOREHZB"));
    // The first print runs with the operator's default rights.
    auto [titles, prices] = printed(w);
    ASSERT_GE(titles, 0);
    // The goods columns under 货品信息, then 数量, 单价, 金额 under each value band (the default print leaves
    // the auxiliary quantities out, so that every figure prints whole).
    EXPECT_EQ(sheet[titles].value(0), QStringLiteral("货品信息"));
    // first is the column of the first value band and width the distance to the next; with 数量, 单价
    // and 金额 under each band, width is 3.
    const int first = int(sheet[titles].indexOf(QStringLiteral("上期结存")));
    const int width = int(sheet[titles].indexOf(QStringLiteral("本期收入"))) - first;
    // More than two columns per band, so 单价 and 金额 both have room after 数量.
    ASSERT_GT(width, 2);
    int k = 0;
    // The four value bands follow each other at width-column steps.
    for (const char* band : {"上期结存", "本期收入", "本期发出", "本期结存"}) {
        const int col = first + width * k++;
        EXPECT_EQ(sheet[titles].value(col), QString::fromUtf8(band)) << col;
        // Each band's first sub-column is 数量; 单价 and 金额 may stand anywhere within the band's
        // width.
        EXPECT_EQ(sheet[titles + 1].value(col), QStringLiteral("数量")) << col;
        EXPECT_TRUE(sheet[titles + 1].mid(col, width).contains(QStringLiteral("单价"))) << col;
        EXPECT_TRUE(sheet[titles + 1].mid(col, width).contains(QStringLiteral("金额"))) << col;
    }
    // With the price right, some price is printed.
    EXPECT_FALSE(prices.join(QString()).isEmpty());

    // Without the price right the printout leaves every price out, the list too, and the exported file.
    db().exec("INSERT INTO USERS (USERID, USER_NAME, PRICEQX) VALUES ('0002', '张三', 0)");
    // Applying the user's right switches on the withheld-field rule saved above.
    applyPriceRight(db(), QStringLiteral("0002"));
    prices = printed(w).second;
    // Every cell under 单价 must now print empty.
    EXPECT_TRUE(prices.join(QString()).isEmpty()) << prices.join('|').toStdString();
    QTemporaryDir dir;
    // The xls export takes its name from the file service.
    services.files->nextSave = dir.filePath("stock.xls");
    // Index 0 writes the spreadsheet file.
    w->exportTree(0);
    const Sheet file = SheetReader::read(dir.filePath("stock.xls"));
    ASSERT_FALSE(file.rows.isEmpty());
    // The exported columns keep the band title.
    EXPECT_TRUE(file.columns.contains(QStringLiteral("上期结存")));
    // The first data row carries no price caption, while the auxiliary quantity stays.
    EXPECT_FALSE(file.rows[0].contains(QStringLiteral("单价"))) << file.rows[0].join('|').toStdString();
    EXPECT_TRUE(file.rows[0].contains(QStringLiteral("辅助数量")));
    // The rule is restored before the grid export, so that export runs with full rights.
    rule = savedRule;

    // The grid's export: the group titles over the columns, under the first-generation dialog title.
    TReportWindow* orders = run(QStringLiteral("FormStoreXSDDHZB"));
    services.files->nextSave = dir.filePath("orders.xls");
    click(orders, "ToolButton3");
    // The save dialog was asked with the first-generation caption.
    EXPECT_EQ(services.files->asked.last(), QStringLiteral("保存文件"));
    QFile f(dir.filePath("orders.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read as raw bytes, since it is written in the GBK encoding and compared against
    // GBK-encoded titles.
    const QByteArray sylk = f.readAll();
    // Each group title appears as a SYLK cell value (;K"…").
    for (const char* group : {"订货", "已执行", "终止", "未执行"})
        EXPECT_TRUE(sylk.contains(";K\"" + gbk::encode(QString::fromUtf8(group)) + "\"")) << group;
    // The SYLK cell in row 1, column 9 is 订货: eight goods columns (four goods columns, three
    // custom ones and the unit) come first, so the group starts over the ninth.
    EXPECT_TRUE(sylk.contains("C;Y1;X9;K\"" + gbk::encode(QStringLiteral("订货")) + "\""));

    // Static hooks are reset so later tests get the default template folder and preview.
    TReportWindow::setTemplateFolder({});
    TReportWindow::setPreviewRunner({});
    // No message may have been shown during the test.
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The goods' own columns stand where each window lists them, under the account set's captions; a
// layout can show any column the result holds, in a tree list at once and in a grid from the next window.
TEST_P(ReportLook, GoodsCustomColumnsAndLayoutsOfAnyResultColumn)
{
    // The account set gives captions to the three custom goods columns; each list must show these
    // captions.
    db().exec("UPDATE ACCINFO SET OLDCODE = '原厂编号', FACTORY = '生产厂家', MAKEAREA = '产地'");
    const struct {
        const char* window;
        // Field of the column the three custom columns follow directly.
        const char* after;   // the column the three follow
    } cases[] = {{"FormXSMXB", "MODELNAME"},          {"FormCGMXB", "MODELNAME"},         {"FormXSCKBILLHZTJB", "MODELNAME"},
                 {"FormStoreDoubleHZTJB", "MODELNAME"}, {"FormCLIENTXSCKMXB", "MODELNAME"}, {"FormVENDORCGRKMXB", "TAXAMT"},
                 {"FormStoreXSDDHZB", "MODELNAME"},   {"FormStoreCGDDHZB", "WEITAXAmt"},  {"FormCLIENTXSDDMXB", "MODELNAME"},
                 {"FormVENDORCGDDMXB", "MODELNAME"},  {"FormSTOREHZB", "MODELNAME"},       {"FormSTOREMXB", "EAMOUNT"}};
    // Each window is run, so its columns are in place.
    for (const auto& c : cases) {
        TReportWindow* w = run(QString::fromLatin1(c.window));
        const ListColumns& cols = host(w)->columns();
        // The anchor column must exist, or the positions below mean nothing.
        const int at = cols.indexOfField(QString::fromLatin1(c.after));
        ASSERT_GE(at, 0) << c.window;
        int k = at;
        // The three columns must follow the anchor directly and in order, with the account set's
        // captions and with data in the result.
        for (const auto& [field, caption] : {std::pair{"OLDCODE", "原厂编号"}, std::pair{"Factory", "生产厂家"}, std::pair{"MAKEAREA", "产地"}}) {
            EXPECT_EQ(cols.indexOfField(QString::fromLatin1(field)), ++k) << c.window << " " << field;
            EXPECT_EQ(cols.at(k).caption, QString::fromUtf8(caption)) << c.window;
            EXPECT_GE(modelSectionOf(w->rows(), QString::fromLatin1(field)), 0) << c.window << " " << field;
        }
    }

    // Held for the rest of the test.
    const LayoutEditing editing;
    // Tree list: BILLID is in the result, not in the description.
    TDBOperation::dialogRunner() = [](QDialog& d) {
        // A dialog that is not a tree layout dialog gives null, and the loop is skipped.
        auto* t = qobject_cast<TreeLayoutDialog*>(&d);
        for (int r = 0; t && r < t->editor().rows().size(); ++r)
            if (t->editor().rows()[r].field.compare(QStringLiteral("BILLID"), Qt::CaseInsensitive) == 0) {
                // BILLID is in the result but not in the description, so the layout offers it
                // hidden.
                EXPECT_FALSE(t->editor().rows()[r].visible);
                t->editor().setVisible(r, true);
            }
        // Accepting lets the window take the edited layout.
        return int(QDialog::Accepted);
    };
    // Opened without a run, so the layout is set before any rows exist.
    TReportWindow* tree = open(QStringLiteral("FormXSMXB"));
    click(tree, "TBsetbillcol");
    // The column BILLID now exists in the list's columns and is visible.
    const int billId = host(tree)->columns().indexOfField(QStringLiteral("BILLID"));
    ASSERT_GE(billId, 0);
    EXPECT_TRUE(host(tree)->columns().at(billId).visible);
    // Books are written only now, so the run below reads them with the new layout in place.
    writeBooks();
    click(tree, "ToolButton5");
    // The run keeps BILLID shown.
    EXPECT_FALSE(header(tree)->isSectionHidden(modelSectionOf(tree->rows(), QStringLiteral("BILLID"))));

    // Grid: the goods' id comes with the procedure's rows.
    TDBOperation::columnSettingsDialog() = [](TDBOperation& op) {
        GridLayoutDialog d(op.connection(), op.MasterTableName);
        bool found = false;
        for (GridLayoutRow& r : d.editor().rows())
            if (r.field.compare(QStringLiteral("GOODSID"), Qt::CaseInsensitive) == 0) {
                // GOODSID is offered hidden (showFlag 0) and is switched on here.
                EXPECT_EQ(r.showFlag, 0);
                r.showFlag = 1;
                found = true;
            }
        // GOODSID must be among the rows the dialog offers.
        EXPECT_TRUE(found);
        // The layout is saved, so a new window reads it.
        EXPECT_TRUE(d.editor().save());
    };
    TReportWindow* grid = run(QStringLiteral("FormXSCKBILLMXB"));
    // The grid's layout is applied through the hook above.
    click(grid, "TBsetbillcol");
    // A new window of the same kind is opened, since the grid shows a saved layout from the next
    // window.
    TReportWindow* next = run(QStringLiteral("FormXSCKBILLMXB"));
    // The new window shows the goods' id.
    EXPECT_FALSE(header(next)->isSectionHidden(modelSectionOf(next->rows(), QStringLiteral("GOODSID"))));

    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(ReportLook, SmallRulesOfTheWindows)
{
    // Books are written first, as each window below reads them.
    writeBooks();
    // The stock reports' date labels.
    EXPECT_EQ(open("FormSTOREHZB")->findChild<QLabel*>("Label1")->text(), QStringLiteral("终止日期"));
    // The stock detail's label has spaces between its characters; the text must match exactly.
    EXPECT_EQ(open("FormSTOREMXB")->findChild<QLabel*>("Label1")->text(), QStringLiteral("终  止  日  期"));
    // The goods locations and the posting order have no print buttons at all (nor a layout button), and
    // their "导出数据" writes the grid under the report's title.
    QTemporaryDir dir;
    // Two windows that have neither print, print-format nor layout buttons.
    for (const char* name : {"FormGOODS_STOREMXB", "FormYYYYMMBILLCX"}) {
        TReportWindow* w = run(name);
        for (const char* button : {"ToolButton8", "ToolButton2", "TBsetbillcol"})
            EXPECT_EQ(w->findChild<QWidget*>(button), nullptr) << name << button;
        // Each export gets its own file name from the service.
        services.files->nextSave = dir.filePath(QString::fromLatin1(name) + ".xls");
        click(w, "ToolButton3");
        // The proposed name starts with the report's title.
        EXPECT_TRUE(services.files->lastSuggested.startsWith(w->spec().title)) << name;
        // The exported file exists and is not empty.
        EXPECT_GT(QFile(dir.filePath(QString::fromLatin1(name) + ".xls")).size(), 0) << name;
    }

    QMap<QString, QString> seen;
    // The preview runner records the report's variables instead of showing a preview.
    TReportWindow::setPreviewRunner([&](printing::Report& r, bool) { seen = r.variables(); });
    TReportWindow::setTemplateFolder(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    // "打印格式" hands the designer the dates and the party whatever the boxes say.
    TReportWindow* sales = open("FormCLIENTXSDDHZB");
    // The date and party boxes are set directly, without ticking their check boxes.
    sales->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 3));
    sales->findChild<QLineEdit*>("Edit8")->setText(QStringLiteral("好又多"));
    // ToolButton2 is the 打印格式 button.
    click(sales, "ToolButton2");
    // The start date is passed in ISO form, and the party name, although the boxes were not
    // ticked.
    EXPECT_EQ(seen.value("开始日期"), QStringLiteral("2015-01-03"));
    EXPECT_EQ(seen.value("供应商"), QStringLiteral("好又多"));
    TReportWindow* lines = open("FormStoreCGDDMXB");
    // The stock and the salesperson are passed the same way in the purchase order lines.
    lines->findChild<QLineEdit*>("Edit6")->setText(QStringLiteral("一号仓"));
    lines->findChild<QLineEdit*>("Edit3")->setText(QStringLiteral("王五"));
    click(lines, "ToolButton2");
    EXPECT_EQ(seen.value("仓库"), QStringLiteral("一号仓"));
    EXPECT_EQ(seen.value("业务员"), QStringLiteral("王五"));
    // The end date is passed although no end date was set here.
    EXPECT_FALSE(seen.value("截止日期").isEmpty());

    // The purchase order summaries' runs leave variables to the print: the party summary sets only its
    // totals, the goods summary leaves the goods code and category; their sales twins set them at the run.
    for (const auto& [form, check, edit, variable] :
         {std::tuple{"FormVENDORCGDDHZTJB", "CheckBox20", "", "开始日期"}, std::tuple{"FormStoreCGDDHZB", "CheckBoxGOODSCODE", "EditGOODSCODE", "货品编码"},
          std::tuple{"FormStoreXSDDHZB", "CheckBoxGOODSCODE", "EditGOODSCODE", "货品编码"}}) {
        TReportWindow* w = open(form);
        w->findChild<QCheckBox*>(check)->setChecked(true);
        // An empty edit name skips the text.
        if (*edit)
            w->findChild<QLineEdit*>(edit)->setText("A");
        click(w, "ToolButton5");
        // XS in the form name marks the sales twin.
        const bool sales = QByteArray(form).contains("XS");
        // After the run the purchase side leaves the variable empty, the sales side has set it.
        EXPECT_EQ(w->AcReport1->variable(QString::fromUtf8(variable)).isEmpty(), !sales) << form;
        click(w, "ToolButton8");
        // Printing always fills the variable.
        EXPECT_FALSE(seen.value(QString::fromUtf8(variable)).isEmpty()) << form;
        // Unticked, the next run leaves the printed value in place on the purchase side and empties it on the sales side.
        w->findChild<QCheckBox*>(check)->setChecked(false);
        click(w, "ToolButton5");
        // The purchase side keeps the value the print filled; the sales side clears it.
        EXPECT_EQ(w->AcReport1->variable(QString::fromUtf8(variable)).isEmpty(), sales) << form;
    }
    TReportWindow* vendors = run("FormVENDORCGDDHZTJB");
    // The vendor summary's order amount variable equals the footer text under TAXAMT.
    EXPECT_EQ(vendors->AcReport1->variable("订货金额"), vendors->footerText("TAXAMT"));

    // "含同价调拨" is ticked at print only: the run leaves it empty.
    TReportWindow* stock = run("FormSTOREHZB");
    EXPECT_TRUE(stock->AcReport1->variable("含同价调拨").isEmpty());
    click(stock, "ToolButton8");
    // At print the ticked box gives the tick mark √.
    EXPECT_EQ(seen.value("含同价调拨"), QStringLiteral("√"));
    // Unticked, the next print leaves the variable empty.
    stock->findChild<QCheckBox*>("CheckBoxDB")->setChecked(false);
    click(stock, "ToolButton8");
    EXPECT_TRUE(seen.value("含同价调拨").isEmpty());
    // Static hooks are reset before the next windows.
    TReportWindow::setPreviewRunner({});
    TReportWindow::setTemplateFolder({});

    // The invoice state in words.
    TReportWindow* inv = run("FormXSFaPiaoTJB");
    QStringList states;
    // STATUS is read from the row store, so the words come with the data, not with the drawing.
    for (int r = 0; r < inv->rows()->rowCount(); ++r)
        states << inv->rows()->value(r, modelSectionOf(inv->rows(), "STATUS")).toString();
    // Three bills: the first invoiced (是), the other two not (否).
    EXPECT_EQ(states, (QStringList{QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("否")}));

    // The statement shows whole bill numbers and dates.
    TReportWindow* st = open("FormCLIENTINOUTMXBREP");
    st->findChild<QLineEdit*>("Edit4")->setText("K1");
    // A start date early enough to include the fixture's bills.
    st->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 1));
    click(st, "ToolButton5");
    // More than one row, so several bill numbers and dates are checked.
    ASSERT_GT(st->rows()->rowCount(), 1);
    QHeaderView* h = header(st);
    // Widths are measured in the list's font.
    const QFontMetrics fm(st->list()->font());
    for (int r = 0; r < st->rows()->rowCount(); ++r)
        for (const char* field : {"BILLCODE", "BILLDATE"}) {
            const int s = modelSectionOf(st->rows(), QString::fromLatin1(field));
            const QString shown = st->list()->model()->index(r, s).data().toString();
            // Each column must be wider than its drawn text by more than 6 pixels, leaving room
            // for the cell margins.
            EXPECT_GT(h->sectionSize(s), fm.horizontalAdvance(shown) + 6) << field << " " << shown.toStdString();
        }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// A run that fails says why in the system's words and leaves the list closed.
TEST_P(ReportLook, AFailedRunSaysWhy)
{
    writeBooks();
    // On Postgres a view that other views depend on can only be dropped with CASCADE; other
    // engines drop it plainly.
    db().exec(db().dialect().isPostgres() ? QStringLiteral("DROP VIEW VIEWXSCKPOSTED CASCADE") : QStringLiteral("DROP VIEW VIEWXSCKPOSTED"));
    // The run fails because the view is gone.
    TReportWindow* w = run("FormCLIENTXSCKHZTJB");
    // Exactly one message box is shown.
    ASSERT_EQ(services.messages->shown.size(), 1);
    const QString text = services.messages->texts().value(0);
    // The message opens with the system's own wording and quotes the missing table or view.
    EXPECT_TRUE(text.startsWith(QStringLiteral("报表数据读取失败：帐套数据库中没有报表要读取的表或视图“"))) << text.toStdString();
    // The name is compared without regard to case, since engines may report it in a different
    // case.
    EXPECT_TRUE(text.contains(QStringLiteral("VIEWXSCK"), Qt::CaseInsensitive)) << text.toStdString();
    // The message is an error box.
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    // The list stays closed and the footer shows nothing.
    EXPECT_FALSE(w->isOpen());
    EXPECT_TRUE(w->footerText("TAXAmt").isEmpty());
    // The print guard still stands.
    services.messages->clear();
    click(w, "ToolButton8");
    // Printing without rows shows the guard message.
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先进行汇总！")});
}

// The stock summary, the ledger and the posting order take the operator's rights when they are shown,
// as every window does, and a run gives back nothing the rights took.
TEST_P(ReportLook, StockWindowsApplyTheOperatorsRights)
{
    writeBooks();
    // A user with no price right and an empty password, whose access is refused below.
    db().exec("INSERT INTO Users (USERID, USER_NAME, PRICEQX, PSWORD) VALUES ('0002', '张三', 0, '')");
    // Function ids start high, so they cannot clash with ids the books may hold.
    int id = 90000001;
    for (const auto& [form, control] : {std::pair{"FormSTOREHZB", "ToolButton8"}, std::pair{"FormSTOREMXB", "ToolButton4"},
                                        std::pair{"FormYYYYMMBILLCX", "ToolButton3"}}) {
        // Each window and control gets a fresh function id.
        const QString fid = QString::number(id++);
        db().exec("INSERT INTO FunctionM (FUNCTION_ID, CONTROL_OWNER, CONTROL_NAME, PROGRAM_NAME) VALUES (?, ?, ?, 'TRV5000PRO')",
                  {fid, QString::fromLatin1(form), QString::fromLatin1(control)});
        // The user is denied each control (CANACCESS 0).
        db().exec("INSERT INTO Security (USERID, FUNCTION_ID, CANACCESS) VALUES ('0002', ?, 0)", {fid});
    }
    // A security object on the scratch database, for the user denied above.
    TKorvexADOSecurity sec;
    sec.LinkStr = scratch().link().toString();
    sec.DatabaseConnection = [this] { return &db(); };
    sec.UserID = QStringLiteral("0002");
    // The application hook is saved and replaced, so every shown window applies the user's rights.
    auto saved = AppHooks::instance().applySecurity;
    AppHooks::instance().applySecurity = [&sec](QWidget* w) { sec.ApplySecurity(w); };
    for (const auto& [form, control] : {std::pair{"FormSTOREHZB", "ToolButton8"}, std::pair{"FormSTOREMXB", "ToolButton4"},
                                        std::pair{"FormYYYYMMBILLCX", "ToolButton3"}}) {
        // Each window is opened and run with the denied user's rights in force.
        TReportWindow* w = run(QString::fromLatin1(form));
        auto* denied = w->findChild<QWidget*>(QString::fromLatin1(control));
        // The denied control is hidden or disabled.
        EXPECT_FALSE(denied->isVisible() && denied->isEnabled()) << form;
        // The run button stays visible, since its right was not taken.
        EXPECT_TRUE(w->findChild<QWidget*>("ToolButton5")->isVisible()) << form;
    }
    // The hook is restored so later tests run with the default rights.
    AppHooks::instance().applySecurity = saved;
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The column titles as the report windows' tables give them, read from the list's header.
TEST_P(ReportLook, ColumnTitlesAsTheReportsGiveThem)
{
    // Each case pairs a window with fields and the header title expected for each.
    const struct {
        const char* window;
        QList<std::pair<const char*, const char*>> titles;
    } cases[] = {
        {"FormXSCKBILLHZTJB", {{"GOODSCODE", "货品编码"}, {"UNITQTY", "数量"}, {"ZheQianAmt", "折前金额"}, {"DISC", "折扣率"}, {"Amt", "销货货款"},
                               {"TaxJin", "销项税额"}, {"TAXAmt", "价税合计"}}},
        {"FormCGMXB", {{"VENDORNAME", "供应商"}, {"Amt", "采购货款"}, {"TAXJin", "进项税额"}, {"MAKEAREA", "自定义项目三(货品)"}}},
        {"FormStoreDoubleHZTJB", {{"Amt", "进货货款"}, {"TaxJin", "进项税额"}}},
        {"FormVENDORCGRKHZTJB", {{"VENDORNAME", "供应商名称"}, {"Amt", "进货货款"}}},
        {"FormStoreXSDDHZB", {{"GOODSCODE", "货品编号"}, {"SPECNAME", "货品规格"}, {"OLDCODE", "自定义项目一(货品)"}, {"QTY", "数量"}, {"TAXAmt", "金额"}}},
        {"FormStoreCGDDHZB", {{"SPECNAME", "货品规格"}, {"Factory", "自定义项目二(货品)"}}},
        {"FormStoreXSDDMXB", {{"BILLCODE", "单号"}, {"INVOICEDATE", "交货日期"}, {"SpecName", "商品规格"}, {"DHAMT", " 金额"}, {"WZXQTY", "数量"}}},
        {"FormXSFaPiaoTJB", {{"STATUS", "已开发票"}, {"WeiKaiPiao", "未开发票金额"}}},
        {"FormCGFaPiaoTJB", {{"VENDORNAME", "供应商"}, {"WeiKaiPiao", "未开票金额"}}},
        {"FormSTORELEDGER", {{"Rate1", "换算率"}, {"EPRICE", "成本价"}, {"LongName", "货品类别"}, {"MAXPPRICE", "最高采购价格"},
                             {"MINSPRICE", "最低销售价格"}}},
        // The goods' price limits of the goods lists, hidden until a layout shows them.
        {"FormXSCKBILLHZTJB", {{"MAXPPRICE", "最高采购价格"}, {"MINSPRICE", "最低销售价格"}}},
        {"FormStoreDoubleHZTJB", {{"MAXPPRICE", "最高采购价格"}, {"MINSPRICE", "最低销售价格"}}},
        {"FormXSCKBILLMLRHZB", {{"MAXPPRICE", "最高采购价格"}, {"MINSPRICE", "最低销售价格"}}},
        {"FormDBHZTJB", {{"MAXPPRICE", "最高采购价格"}, {"MINSPRICE", "最低销售价格"}}},
        {"FormRKHZTJB", {{"MAXPPRICE", "最高采购价格"}}},
        {"FormCKHZTJB", {{"MINSPRICE", "最低销售价格"}}},
        // The bill lines' own custom columns, wherever a list shows them.
        {"FormXSMXB", {{"USER_NAME1", "自定义项目一(单据)"}, {"USER_NAME5", "自定义项目五(单据)"}}},
        {"FormCGMXB", {{"USER_NAME2", "自定义项目二(单据)"}}},
        {"FormCLIENTXSCKMXB", {{"USER_NAME1", "自定义项目一(单据)"}, {"USER_NAME5", "自定义项目五(单据)"}}},
        {"FormVENDORCGRKMXB", {{"USER_NAME3", "自定义项目三(单据)"}}},
        {"FormCLIENTXSDDMXB", {{"USER_NAME1", "自定义项目一(单据)"}, {"USER_NAME5", "自定义项目五(单据)"}}},
        {"FormVENDORCGDDMXB", {{"USER_NAME4", "自定义项目四(单据)"}}},
        {"FormDBMXB", {{"USER_NAME1", "自定义项目一(单据)"}, {"USER_NAME5", "自定义项目五(单据)"}}},
        {"FormRKMXB", {{"USER_NAME5", "自定义项目五(单据)"}}},
        {"FormCKMXB", {{"USER_NAME1", "自定义项目一(单据)"}}},
        {"FormPDMXB", {{"USER_NAME5", "自定义项目五(单据)"}}},
    };
    for (const auto& c : cases) {
        // Each window is run, so the header holds the report's titles.
        TReportWindow* w = run(QString::fromLatin1(c.window));
        for (const auto& [field, title] : c.titles) {
            const int s = modelSectionOf(host(w)->sourceModel(), QString::fromLatin1(field));
            // A field that the result lacks stops the case.
            ASSERT_GE(s, 0) << c.window << " " << field;
            // The title is read from the list's own model, as the header draws it.
            EXPECT_EQ(w->list()->model()->headerData(s, Qt::Horizontal).toString(), QString::fromUtf8(title)) << c.window << " " << field;
            // A field name starting with M and ending in PRICE, such as MAXPPRICE or MINSPRICE, is
            // a price limit and must be hidden; EPRICE does not start with M and stays shown.
            const bool limit = QByteArray(field).endsWith("PRICE") && QByteArray(field).startsWith("M");
            EXPECT_EQ(header(w)->isSectionHidden(s), limit) << c.window << " " << field;
        }
    }
    // The goods order details name their layout button as their form does.
    for (const char* name : {"FormStoreXSDDMXB", "FormStoreCGDDMXB"})
        EXPECT_TRUE(open(name)->findChild<QWidget*>("ToolButton6")) << name;
}

// The goods' price limits of the row's unit come with the goods lists; a layout shows them under their
// titles, also where the window's layout was saved before the columns existed.
TEST_P(ReportLook, GoodsPriceLimitsAreLayoutColumns)
{
    // Books are written before the limits are set on them.
    writeBooks();
    // Goods A's base unit gets limits 3.25 and 5.5, to be read back from the rows.
    db().exec("UPDATE GOODSUNIT SET MAXPPRICE = 3.25, MINSPRICE = 5.5 WHERE GOODSID = 'A' AND UNITTYPE = 1");
    // Held for the rest of the test.
    const LayoutEditing editing;
    // A layout saved earlier, without the two columns.
    db().exec("INSERT INTO SETCOLDBTREE (BILLNAME, PROGRAMNAME, FEILDNAME, DBVISIBLE, DBINDEX, DBCAPTION, DBWIDTH) "
              "VALUES ('FormXSCKBILLHZTJB', 'TRV5000PRO', 'GOODSCODE', 1, 0, '货品编码', 96)");
    QStringList offered;
    // The runner records how each limit column is offered, then ticks it visible and accepts.
    TDBOperation::dialogRunner() = [&offered](QDialog& d) {
        auto* t = qobject_cast<TreeLayoutDialog*>(&d);
        for (int r = 0; t && r < t->editor().rows().size(); ++r) {
            const auto& row = t->editor().rows()[r];
            if (row.field.compare(QStringLiteral("MAXPPRICE"), Qt::CaseInsensitive) == 0
                || row.field.compare(QStringLiteral("MINSPRICE"), Qt::CaseInsensitive) == 0) {
                // Each offered limit is recorded with its caption and whether it was offered shown
                // or hidden.
                offered << row.caption + (row.visible ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
                t->editor().setVisible(r, true);
            }
        }
        return int(QDialog::Accepted);
    };
    // The window is run before the layout button is clicked, so the dialog offers the result's
    // columns.
    TReportWindow* w = run(QStringLiteral("FormXSCKBILLHZTJB"));
    click(w, "TBsetbillcol");
    // Both limits are offered hidden, in this order, even though the saved layout does not mention
    // them.
    EXPECT_EQ(offered, (QStringList{"最高采购价格 hidden", "最低销售价格 hidden"}));
    // The window is run again with the new layout in force.
    click(w, "ToolButton5");
    for (const auto& [field, value] : {std::pair{"MAXPPRICE", 3.25}, std::pair{"MINSPRICE", 5.5}}) {
        const int s = modelSectionOf(w->rows(), QString::fromLatin1(field));
        ASSERT_GE(s, 0) << field;
        // Both limit columns now show.
        EXPECT_FALSE(header(w)->isSectionHidden(s)) << field;
        bool found = false;
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            if (w->rows()->value(r, modelSectionOf(w->rows(), QStringLiteral("GOODSID"))).toString() == "A") {
                // The value comes from the base unit row, so 3.25 and 5.5 are expected exactly.
                EXPECT_DOUBLE_EQ(w->rows()->value(r, s).toDouble(), value) << field;
                found = true;
            }
        // At least one row of goods A must be present, so the value check really ran.
        EXPECT_TRUE(found) << field;
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// Every report window as its report describes it, read from the window by component name: the title,
// the run button's caption, the tool-bar buttons it has, the print guard, the rows' name in the print
// template and the exported file's proposed name, the filter panel's captions in order, the list's
// column titles in order (before the first run too), and which columns carry a footer total ("合计@"
// the column under which the label stands). {date} is the bill-date range, {custom} the goods' three
// custom columns, {user} the bill lines' five.
TEST_P(ReportLook, EveryWindowShowsItsTitleToolsFiltersColumnsAndTotals)
{
    writeBooks();
    const struct {
        // Each case gives the window's title, run caption and tool buttons, the print guard,
        // dataset name and export prefix, and the filters, columns and footer expected.
        const char *window, *title, *run, *tools;
        // An empty guard means printing before a run shows no message.
        const char *guard, *dataSet, *exportPrefix;   // print refused before a run with guard
        const char *filters, *columns, *footer;
    } cases[] = {
        {"FormXSMXB", "销售明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总！", "商品采购汇总表", "销售明细表",
         "{date}|CheckBox2=仓  库|CheckBoxVendor=客户|CheckBox1=业务员|CheckBoxGOODSCODE=货品编码|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目|RadioGroup1=排序方式：:按客户:按日期:按货品编号",
         "客户名称|业务员|仓库名称|单据号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|单价|折扣比率|税率|含税价|销售货款|销项税额|价税合计|{user}",
         ""},
        {"FormXSCKBILLHZTJB", "商品销售汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总", "商品销售汇总表", "商品销售汇总表",
         "{date}|CheckBox2=仓  库|CheckBox4=客 户|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "货品编码|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|折前金额|折扣率|销货货款|销项税额|价税合计",
         "合计@GOODSNAME|UNITQTY|ZHEQIANAMT|AMT|TAXJIN|TAXAMT"},
        {"FormXSCKBILLMXB", "商品销售明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "商品销售明细表", "商品销售明细表",
         "{date}|CheckBox2=仓  库|CheckBox4=客户|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "单号|客户名称|单据日期|单位|数量|单价|折扣比率|税率|含税价|销售货款|销项税额|价税合计",
         ""},
        {"FormCLIENTXSCKMXB", "客户销售明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "客户销售明细表", "客户销售明细表",
         "{date}|CheckBox2=仓  库|CheckBox4=客户|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别",
         "单号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|单价|折扣比率|税率|含税价|销售货款|销项税额|价税合计|{user}",
         ""},
        {"FormCLIENTXSCKHZTJB", "客户销售汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "请先进行汇总！", "客户销售汇总表", "客户销售汇总表",
         "{date}|CheckBox4=客户",
         "客户名称|销售货款|销项税额|价税合计",
         "合计@CLIENTNAME|AMT|TAXJIN|TAXAMT"},
        {"FormCGMXB", "采购明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总！", "商品采购汇总表", "采购明细表",
         "{date}|CheckBox2=仓  库|CheckBoxVendor=供应商|CheckBox1=业务员|CheckBoxGOODSCODE=货品编码|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目|RadioGroup1=排序方式：:按供应商:按日期:按货品编号",
         "供应商|业务员|仓库名称|单据号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|单价|折扣比率|税率|含税价|采购货款|进项税额|价税合计|{user}",
         ""},
        {"FormStoreDoubleHZTJB", "商品采购汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "商品采购汇总表", "商品采购汇总表",
         "{date}|CheckBox2=仓  库|CheckBox4=供应商|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "货品编码|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|折前金额|折扣率|进货货款|进项税额|价税合计",
         "合计@GOODSNAME|UNITQTY|ZHEQIANAMT|AMT|TAXJIN|TAXAMT"},
        {"FormStoreDoubleMXB", "商品采购明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "商品采购明细表", "商品采购明细表",
         "{date}|CheckBox2=仓  库|CheckBox4=供应商|CheckBox1=业务员|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "单号|供应商|单据日期|单位|数量|单价|折扣比率|税率|含税价|进货货款|进项税额|价税合计",
         ""},
        {"FormVENDORCGRKMXB", "供应商供货明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "供应商供货明细表", "供应商供货明细表",
         "{date}|CheckBox2=仓  库|CheckBoxVendor=供应商|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别",
         "单号|单据日期|货品编号|货品名称|规格|型号|单位|数量|单价|折扣比率|税率|含税价|进货货款|进项税额|价税合计|{custom}|{user}",
         ""},
        {"FormVENDORCGRKHZTJB", "供应商供货汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "", "供应商供货汇总表", "供应商供货汇总表",
         "{date}|CheckBox4=供应商",
         "供应商名称|进货货款|进项税额|价税合计",
         "合计@VENDORNAME|AMT|TAXJIN|TAXAMT"},
        {"FormCLIENTXSDDHZB", "客户销售订单汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "", "供应商供货汇总表", "客户销售订单汇总表",
         "{date}|CheckBox4=客   户",
         "客户名称|订货金额|已执行金额|终止金额|未执行金额",
         "合计@CLIENTNAME|TAXAMT|WCTAXAMT|ZHONGZHIAMT|WEITAXAMT"},
        {"FormStoreXSDDHZB", "商品销售订单汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总！", "商品采购汇总表", "商品销售订单汇总表",
         "{date}|CheckBox2=仓  库|CheckBox4=客户|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别",
         "货品编号|货品名称|货品规格|型号|{custom}|单位|数量|金额|数量|金额|数量|金额|数量|金额",
         "合计@GOODSNAME|QTY|TAXAMT|WCQTY|WCTAXAMT|WEIQTY|WEITAXAMT"},
        {"FormCLIENTXSDDMXB", "客户销售订单明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "供应商采购订单明细表", "客户销售订单明细表",
         "CheckBoxUNIT=按基本计量单位|{date}|CheckBox2=仓  库|CheckBox4=客 户|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxFlag=不显示订单已经完成的|CheckBoxSFLAG=不显示终止执行的订单",
         "单号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|金额|数量|金额|数量|金额|数量|金额|{user}",
         ""},
        {"FormStoreXSDDMXB", "商品销售订单明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TB6",
         "", "商品采购明细表", "商品销售订单明细表",
         "CheckBoxUNIT=按基本计量单位|{date}|CheckBox2=仓  库|CheckBox4=客  户|CheckBox1=业务员|CheckBoxFlag=不显示订单已经完成的|CheckBoxSFLAG=不显示终止执行的订单",
         "单号|客户名称|单据日期|交货日期|商品规格|商品型号|单位|数量| 金额|数量|金额|数量|金额|数量|金额",
         ""},
        {"FormVENDORCGDDHZTJB", "供应商采购订单汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "", "供应商供货汇总表", "供应商采购订单汇总表",
         "{date}|CheckBox4=供应商",
         "供应商名称|订货金额|已执行金额|终止金额|未执行金额",
         "合计@VENDORNAME|TAXAMT|WCTAXAMT|ZHONGZHIAMT|WEITAXAMT"},
        {"FormStoreCGDDHZB", "商品采购订单汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "商品采购汇总表", "商品采购订单汇总表",
         "{date}|CheckBox2=仓  库|CheckBox4=供应商|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别",
         "货品编号|货品名称|货品规格|型号|单位|数量|金额|数量|金额|数量|金额|数量|金额|{custom}",
         "合计@GOODSNAME|QTY|TAXAMT|WCQTY|WCTAXAMT|WEIQTY|WEITAXAMT"},
        {"FormVENDORCGDDMXB", "供应商采购订单明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "供应商采购订单明细表", "供应商采购订单明细表",
         "CheckBoxUNIT=按基本计量单位|{date}|CheckBox2=仓  库|CheckBox4=供应商|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxFlag=不显示订单已经完成的|CheckBoxSFLAG=不显示终止执行的订单",
         "单号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|金额|数量|金额|数量|金额|数量|金额|{user}",
         ""},
        {"FormStoreCGDDMXB", "商品采购订单明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TB6",
         "", "商品采购明细表", "商品采购订单明细表",
         "CheckBoxUNIT=按基本计量单位|{date}|CheckBox2=仓  库|CheckBox4=供应商|CheckBox1=业务员|CheckBoxFlag=不显示订单已经完成的|CheckBoxSFLAG=不显示终止执行的订单",
         "单号|供应商|单据日期|交货日期|商品规格|商品型号|单位|数量| 金额|数量|金额|数量|金额|数量|金额",
         ""},
        {"FormXSFaPiaoTJB", "销售发票清单报表", "汇总", "TB1 TB5 TB8 TB2 TB3 TB4",
         "请先进行汇总！", "销售按单毛利计算（不含税价）", "销售发票清单报表",
         "{date}|RadioGroup1=开票状态:全部:已开发票:未开发票|CheckBox1=发票日期|Label2=到|CheckBox4=客户",
         "开单日期|单据号|客户名称|已开发票|发票类型|发票日期|发票号|单据金额|已开发票金额|未开发票金额",
         "合计@CLIENTNAME|SUMAMT|SUMQTY|WEIKAIPIAO"},
        {"FormCGFaPiaoTJB", "采购发票清单报表", "汇总", "TB1 TB5 TB8 TB2 TB3 TB4",
         "请先进行汇总！", "销售按单毛利计算（不含税价）", "销售发票清单报表",
         "{date}|RadioGroup1=开票状态:全部:已开发票:未开发票|CheckBox1=发票日期|Label2=到|CheckBox4=供应商",
         "开单日期|单据号|供应商|已开发票|发票类型|发票日期|发票号|单据金额|已开发票金额|未开票金额",
         "合计@VENDORNAME|SUMAMT|SUMQTY|WEIKAIPIAO"},
        {"FormCLIENTYYYYMMDD", "应收帐款汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "请先进行汇总！", "应收帐款汇总表", "应收帐款汇总表",
         "起始日期|Label1=终止日期|CheckBoxLCODE=区域编码|CheckBoxCODE=客户编码|CheckBoxNAME=客户名称|CheckBoxZERO=显示期末结存应收款为0的客户",
         "客户编码|客户名称|期初应收款|本期增加应收款|本期承收应收款|期末结存应收款",
         "合计@NAME|BAMOUNT|INAMOUNT|OUTAMOUNT|EAMOUNT"},
        {"FormCLIENTINOUTMXBREP", "应收帐款明细帐", "汇总", "TB1 TB5 TB8 TB2 TB3 TB4",
         "请先进行汇总！", "应收帐款明细帐", "应收帐款明细帐",
         "起始日期|Label1=终止日期|客户名称",
         "业务类型|单据号|开单日期|本期发生|本期收款|期末应收|是否开发票|发票类型|发票号|发票日期|已开发票金额|未开发票金额|摘要",
         ""},
        {"FormVENDORYYYYMMDD", "应付帐款汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "请先进行汇总！", "应付帐款汇总表", "应付帐款汇总表",
         "起始日期|Label1=终止日期|CheckBoxLCODE=区域编码|CheckBoxCODE=供应商编码|CheckBoxNAME=供应商|CheckBoxZERO=显示期末结存应付款为0的供应商",
         "供应商编码|供应商名称|期初应付款|本期增加应付款|本期承付应付款|期末结存应付款",
         "合计@NAME|BAMOUNT|INAMOUNT|OUTAMOUNT|EAMOUNT"},
        {"FormVENDORINOUTMXBREP", "应付帐款明细帐", "汇总", "TB1 TB5 TB8 TB2 TB3 TB4",
         "请先进行汇总！", "应付帐款明细表", "应付帐款明细帐",
         "起始日期|Label1=终止日期|供应商",
         "业务类型|单据号|开单日期|本期发生|本期付款|期末应付|是否开发票|发票类型|发票号|发票日期|已开发票金额|未开发票金额|摘要",
         ""},
        {"FormCLIENTXSCKMLR", "销售毛利汇总表(按客户、不含税价)", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "请先进行汇总！", "销售毛利汇总表（按客户、不含税价）", "销售毛利汇总表(按客户、不含税价)",
         "{date}|CheckBox4=客户",
         "客户名称|销售金额|销售成本|销售毛利润|销售毛利率",
         "合计@CLIENTNAME|XSAMT|XSCBAMT|MLRAMT|MLV"},
        {"FormXSCKBILLMLR", "销售按单毛利计算(不含税价)", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "请先进行汇总！", "销售按单毛利计算（不含税价）", "销售按单毛利计算(不含税价)",
         "{date}|CheckBox4=客户",
         "开单日期|单据号|客户名称|销售金额|销售成本|销售毛利润|销售毛利率",
         "合计@CLIENTNAME|XSAMT|XSCBAMT|MLRAMT|MLV"},
        {"FormXSCKBILLMLRHZB", "销售毛利汇总表(按商品、不含税价)", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总", "销售毛利汇总表", "销售毛利汇总表(按商品、不含税价)",
         "{date}|CheckBox2=仓  库|CheckBox4=客 户|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别",
         "货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|销售金额|销售成本|销售毛利|销售毛利率",
         "合计@GOODSNAME|UNITQTY|XSAMT|XSCBAMT|MLRAMT|MLV"},
        {"FormGOODSXSCKMLRMXB", "销售毛利明细表(不含税价)", "查询", "TB1 TB5 TB8 TB2 TB3",
         "", "销售毛利明细表（不含税价）", "销售毛利明细表(不含税价)",
         "{date}|CheckBox2=仓  库|CheckBox4=客户|CheckBox1=业务员",
         "单号|客户名称|单据日期|单位|数量|销售价|成本价|销售收入|销售成本|销售毛利润|销售毛利率",
         ""},
        {"FormXSWSBILL", "销售未收单据报表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "", "商品采购汇总表", "销售未收单据报表",
         "{date}|CheckBox4=客  户|CheckBox1=业务员|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "客户|单据日期|销售单号|业务员|发票类型|开单金额|已收金额|未收金额",
         "SUMAMT|DISCAMT|QKAMT"},
        {"FormCGWFBILL", "采购未付单据报表", "汇总", "TB1 TB5 TB8 TB2 TB3",
         "", "商品采购汇总表", "采购未付单据报表",
         "{date}|CheckBox4=供应商|CheckBox1=业务员|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "供应商|单据日期|采购单号|业务员|发票类型|开单金额|已付金额|未付金额",
         "SUMAMT|DISCAMT|QKAMT"},
        {"FormCGDDWZXBILL", "未执行采购订单单据报表", "汇总", "TB1 TB5 TB3",
         "", "", "未执行采购订单单据报表",
         "{date}|CheckBox4=供应商",
         "供应商名称|单据日期|采购订单号|订货金额",
         "合计@VENDORNAME|TAXAMT"},
        {"FormXSDDWZXBILL", "未执行销售订单单据报表", "汇总", "TB1 TB5 TB3",
         "", "", "未执行销售订单单据报表",
         "{date}|CheckBox4=客  户",
         "客户名称|单据日期|销售订单号|订货金额",
         "合计@VENDORNAME|TAXAMT"},
        {"FormSTOREHZB", "库存汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "库存汇总表", "库存汇总表",
         "起始日期|Label1=终止日期|选择仓库|成本价核算方式|CheckBoxDB=含同价调拨|CheckBoxGOODSTYPE=货品类别|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSNAME=货品名称",
         "货品编号|货品名称|货品规格|型号|{custom}|货品类别|单位|辅助单位|数量|辅助数量|单价|金额|数量|辅助数量|单价|金额|数量|辅助数量|单价|金额|数量|辅助数量|单价|金额",
         "合计@GOODSNAME|BQTY|BAMOUNT|INQTY|INAMOUNT|OUTQTY|OUTAMOUNT|EQTY|EAMOUNT"},
        {"FormSTOREMXB", "库存明细表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol TB4",
         "", "库存明细表", "库存明细表",
         "起  始  日  期|Label1=终  止  日  期|选择仓库|成本价核算方式|CheckBoxGOODSTYPE=货品类别|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSNAME=货品名称",
         "货品编码|货品名称|规格|型号|单据号|开单日期|业务类型|单位|数量|单价|金额|数量|单价|金额|数量|单价|金额|{custom}|货品类别",
         "合计@GOODSNAME|INQTY|INAMOUNT|OUTQTY|OUTAMOUNT"},
        {"FormSTORELEDGER", "当前库存表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "当前库存表", "当前库存余额",
         "选择仓库|成本价核算方式|CheckBoxGOODSTYPE=货品类别|CheckBoxGOODSCODE=货品编码|CheckBoxGOODSNAME=货品名称|CheckBoxZERO=显示库存数量为0的货品",
         "货品编号|货品名称|货品规格|型号|{custom}|单位|数量|辅助单位|换算率|辅助数量|成本价|金额|货品类别",
         "合计@GOODSNAME|UNITQTY|EAMOUNT"},
        {"FormGOODS_STOREMXB", "商品货位报表", "查询", "TB1 TB5 TB3",
         "", "商品货位报表", "商品货位报表",
         "CheckBoxGOODSTYPE=货品类别|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSNAME=货品名称",
         "货品编号|货品名称|规格|型号|单位|仓库|库存数量|默认仓库",
         ""},
        {"FormYYYYMMBILLCX", "单据记帐顺序表", "查询", "TB1 TB5 TB3 TB4",
         "", "单据记帐顺序表", "单据记帐顺序表",
         "请选择会计期间",
         "单据日期|单据号|供应商|客户|原始单号|部门|制单人|记帐人|业务员|备注",
         ""},
        {"FormDBMXB", "转仓明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行查询！", "转仓明细表", "转仓明细表",
         "{date}|CheckBox2=调出仓库|CheckBox5=调入仓库|CheckBox1=经手人|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "业务员|调出仓库|调入仓库|部门|单据号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|单价|金额|{user}",
         ""},
        {"FormDBHZTJB", "转仓汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总", "转仓汇总表", "转仓汇总表",
         "{date}|CheckBox2=调出仓库|CheckBox5=调入仓库|CheckBox1=经手人|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|金额",
         "合计@GOODSNAME|UNITQTY|AMT"},
        {"FormRKMXB", "产品进仓明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总！", "商品采购汇总表", "入库管理明细表",
         "{date}|CheckBox2=仓  库|CheckBox1=业务员|CheckBoxGOODSCODE=货品编码|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门",
         "业务员|仓库名称|单据号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|单价|金额|{user}",
         ""},
        {"FormRKHZTJB", "产品进仓汇总表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总！", "入库管理汇总", "入库管理汇总表",
         "{date}|CheckBox2=仓  库|CheckBox1=业务员|CheckBoxGOODSCODE=货品编码|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门",
         "货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|金额",
         "合计@GOODSNAME|UNITQTY|AMT"},
        {"FormCKMXB", "领料明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "", "出库管理明细表", "出库管理明细表",
         "{date}|CheckBox2=仓  库|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门",
         "业务员|仓库名称|单据号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|单价|金额|{user}",
         ""},
        {"FormCKHZTJB", "领料汇总表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总！", "出库管理汇总表汇总表", "出库管理汇总表",
         "{date}|CheckBox2=仓  库|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门",
         "货品编号|货品名称|规格|型号|{custom}|单位|数量|辅助单位|辅助数量|金额",
         "合计@GOODSNAME|UNITQTY|AMT"},
        {"FormPDMXB", "盘点开单明细表", "查询", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总！", "盘点开单明细表", "盘点开单明细",
         "{date}|CheckBox2=仓  库|CheckBox1=业务员|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "单据号|单据日期|货品编号|货品名称|规格|型号|{custom}|单位|实际数量|帐面数量|盈亏数量|单价|金额|{user}",
         ""},
        {"FormPDHZTJB", "盘点开单汇总表", "汇总", "TB1 TB5 TB8 TB2 TB3 TBsetbillcol",
         "请先进行汇总", "商品采购汇总表", "盘点开单汇总",
         "{date}|CheckBox2=仓  库|CheckBoxGOODSCODE=货品编号|CheckBoxGOODSTYPE=货品类别|CheckBoxBUMEN=部  门|CheckBoxXIANGMU=项  目",
         "货品编号|货品名称|规格|型号|{custom}|单位|实际数量|账面数量|盈亏数量|金额",
         "合计@GOODSNAME|QUANTITY|PRICE|YKQTY|AMT"},
    };
    // Replaces the placeholders with their full text: {date} the date check box and its 到 label,
    // {custom} the three goods columns, {user} the five bill-line columns.
    const auto expand = [](const char* text) {
        return QString::fromUtf8(text)
            .replace(QStringLiteral("{date}"), QStringLiteral("CheckBox20=制单日期|Label1=到"))
            .replace(QStringLiteral("{custom}"), QStringLiteral("自定义项目一(货品)|自定义项目二(货品)|自定义项目三(货品)"))
            .replace(QStringLiteral("{user}"),
                     QStringLiteral("自定义项目一(单据)|自定义项目二(单据)|自定义项目三(单据)|自定义项目四(单据)|自定义项目五(单据)"));
    };
    // Captions expected for each tool button but the run button, whose caption differs per window.
    const QMap<QString, QString> toolCaptions{{"ToolButton1", "关闭"},   {"ToolButton8", "打印"},   {"ToolButton2", "打印格式"},
                                              {"ToolButton3", "导出数据"}, {"TBsetbillcol", "设置列"}, {"ToolButton6", "设置列"},
                                              {"ToolButton4", "单据"}};
    // Collects the window names, so every spec must appear in the cases.
    QSet<QString> seen;
    for (const auto& c : cases) {
        // SCOPED_TRACE names the window in any failure within the loop.
        SCOPED_TRACE(c.window);
        seen.insert(QString::fromLatin1(c.window));
        // Opened without a run: the checks before the run see the window as first shown.
        TReportWindow* w = open(QString::fromLatin1(c.window));
        w->resize(1200, 600);
        // A statement lists one party's account: it runs for a party.
        for (const reports::Filter& f : w->spec().filters)
            if (!f.required.isEmpty())
                w->findChild<QLineEdit*>(reports::resolved(f).keyEdit)->setText(QStringLiteral("K1"));
        auto* tools = w->findChild<QWidget*>(QStringLiteral("ToolBar1"));
        auto* panel = w->findChild<QWidget*>(QStringLiteral("Panel1"));
        // Every window has the tool bar and the filter panel.
        ASSERT_TRUE(tools && panel);
        // The date pickers show today in the long date format before the first run.
        for (auto* d : panel->findChildren<QDateEdit*>()) {
            EXPECT_EQ(d->date(), Services::clock().today()) << d->objectName().toStdString();
            EXPECT_EQ(d->displayFormat(), QStringLiteral("yyyy年M月d日"));
        }
        // Before the first run the list shows its column titles over no rows.
        const auto titlesOf = [&] {
            QHeaderView* h = header(w);
            QStringList titles;
            for (int v = 0; v < h->count(); ++v)
                if (!h->isSectionHidden(h->logicalIndex(v)))
                    titles << w->list()->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
            return titles.join('|');
        };
        // The list has no rows before the first run.
        EXPECT_EQ(w->list()->model()->rowCount(), 0);
        // Print before a run: the guard, or nothing said; the rows go to the template under their name.
        if (w->findChild<QWidget*>(QStringLiteral("ToolButton8"))) {
            // Print before a run: the guard text, or no message at all.
            click(w, "ToolButton8");
            EXPECT_EQ(services.messages->texts().join('|'), QString::fromUtf8(c.guard));
            services.messages->clear();
            // The print template gets exactly one dataset, under its name.
            EXPECT_EQ(w->AcReport1->dataSetNames(), QStringList{QString::fromUtf8(c.dataSet)});
        }
        // Export proposes its prefix and the day; cancelled, it writes nothing.
        services.files->nextSave.clear();
        // Grids export through ToolButton3, tree lists through exportTree.
        if (w->spec().generation == 1)
            click(w, "ToolButton3");
        else
            w->exportTree(0);
        // The proposed name is the prefix and today in yyyyMd, so a one-digit month or day takes
        // no leading zero.
        EXPECT_EQ(services.files->lastSuggested,
                  QString::fromUtf8(c.exportPrefix) + Services::clock().today().toString(QStringLiteral("yyyyMd")));
        // A spec without columns takes them from the result, so titles are compared only after the
        // run.
        if (!w->spec().columns.isEmpty())
            EXPECT_EQ(titlesOf(), expand(c.columns));
        // The run.
        click(w, "ToolButton5");

        // The title is checked after the run.
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title));
        QStringList buttons;
        // Buttons are listed in child order; a button hidden from the window is left out.
        for (QToolButton* b : tools->findChildren<QToolButton*>()) {
            // isVisibleTo keeps the test independent of whether the window itself is shown.
            if (!b->isVisibleTo(w))
                continue;
            buttons << b->objectName();
            // ToolButton5 has the window's run caption; any other button has its caption from the
            // map, or none if it is not there.
            const QString caption = b->objectName() == QLatin1String("ToolButton5") ? QString::fromUtf8(c.run) : toolCaptions.value(b->objectName());
            EXPECT_EQ(b->text(), caption) << b->objectName().toStdString();
        }
        // ToolButton is shortened to TB, so ToolButton5 reads as TB5 and TBsetbillcol stays as it
        // is.
        EXPECT_EQ(buttons.join(' ').replace(QStringLiteral("ToolButton"), QStringLiteral("TB")), QString::fromLatin1(c.tools));
        // The tree lists export through the drop-down menu of "导出数据".
        if (w->spec().generation == 2) {
            // Tree lists export through the menu of ToolButton3.
            QMenu* menu = w->findChild<QToolButton*>(QStringLiteral("ToolButton3"))->menu();
            ASSERT_TRUE(menu);
            QStringList items;
            for (QAction* a : menu->actions())
                items << a->objectName() + QLatin1Char('=') + a->text();
            // Three export items: Excel, text and HTML.
            EXPECT_EQ(items, (QStringList{"EXECL1=导出EXCEL格式", "N1=导出文本格式", "N2=导出HTML格式"}));
        }

        QStringList filters;
        // Only widgets in the panel or the tool bar count as filters.
        for (QWidget* x : w->findChildren<QWidget*>()) {
            if (!panel->isAncestorOf(x) && !tools->isAncestorOf(x))
                continue;
            QString t;
            // Check boxes and labels give their text; a group box gives its title and then each
            // radio button's text, separated by ':'.
            if (auto* b = qobject_cast<QCheckBox*>(x))
                t = b->text();
            else if (auto* l = qobject_cast<QLabel*>(x))
                t = l->text();
            else if (auto* g = qobject_cast<QGroupBox*>(x)) {
                t = g->title();
                for (auto* r : g->findChildren<QRadioButton*>())
                    t += QLatin1Char(':') + r->text();
            } else {
                // Other widgets, such as edits and date pickers, are left out.
                continue;
            }
            // A widget without a name gives its text alone, so unnamed labels read as plain
            // captions.
            filters << (x->objectName().isEmpty() ? t : x->objectName() + QLatin1Char('=') + t);
        }
        // The filters in child order.
        EXPECT_EQ(filters.join('|'), expand(c.filters));
        // The unit option stands on the tool bar.
        if (auto* unit = w->findChild<QCheckBox*>(QStringLiteral("CheckBoxUNIT")))
            EXPECT_TRUE(tools->isAncestorOf(unit));

        QHeaderView* h = header(w);
        QStringList footer;
        // Each shown column in visual order is sampled for a footer cell.
        for (int v = 0; v < h->count(); ++v) {
            const int s = h->logicalIndex(v);
            if (h->isSectionHidden(s))
                continue;
            // Without a shown footer, every column is skipped, giving an empty footer string.
            if (!host(w)->footer() || !host(w)->footer()->isVisible())
                continue;
            // The footer is read at the middle of the column, as underColumn does.
            const QString cell = host(w)->footer()->textAt(h->sectionViewportPosition(s) + h->sectionSize(s) / 2);
            // Field names are compared in upper case, since the fields vary in case.
            const QString field = modelFieldName(host(w)->sourceModel(), s).toUpper();
            // The label cell is recorded as 合计@ and the field it stands under.
            if (cell == QStringLiteral("     合       计"))
                footer << QStringLiteral("合计@") + field;
            else if (!cell.isEmpty())
                footer << field;
        }
        // The titles stay the same after the run.
        EXPECT_EQ(titlesOf(), expand(c.columns));
        EXPECT_EQ(footer.join('|'), QString::fromUtf8(c.footer));
        // The window is deleted so windows do not pile up over the cases.
        delete w;
    }
    // Every spec must have been visited exactly once.
    EXPECT_EQ(seen.size(), reports::reportSpecs().size());
    // No message may have been shown across all windows.
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The TEST_P cases above take their parameter from this instantiation.
INSTANTIATE_ENGINES(ReportLook);
