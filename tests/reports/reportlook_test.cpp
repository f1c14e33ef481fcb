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
#include "support/sheetreader.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

class ReportLook : public ReportBooks {
protected:
    TReportWindow* run(const QString& name)
    {
        TReportWindow* w = open(name);
        w->resize(1200, 600);
        click(w, "ToolButton5");
        return w;
    }
    static ListColumnsHost* host(TReportWindow* w) { return dynamic_cast<ListColumnsHost*>(w->list()); }
    static QHeaderView* header(TReportWindow* w)
    {
        if (auto* g = qobject_cast<Grid*>(w->list()))
            return g->horizontalHeader();
        return qobject_cast<TreeList*>(w->list())->header();
    }
    // The footer cell under the middle of a field's column, as drawn.
    static QString underColumn(TReportWindow* w, const QString& field)
    {
        QHeaderView* h = header(w);
        const int s = modelSectionOf(host(w)->sourceModel(), field);
        if (s < 0 || h->isSectionHidden(s))
            return QStringLiteral("<not shown>");
        return host(w)->footer()->textAt(h->sectionViewportPosition(s) + h->sectionSize(s) / 2);
    }
    // The band or group title over a field's column.
    static QString titleOver(TReportWindow* w, const QString& field)
    {
        const int s = modelSectionOf(host(w)->sourceModel(), field);
        if (auto* g = qobject_cast<Grid*>(w->list()))
            return g->groupOfSection(s);
        auto* t = qobject_cast<TreeList*>(w->list());
        return t->bands().value(t->bandOfSection(s));
    }
    // Every total of the window stands under its column, as its print variable has it.
    void expectTotalsUnderColumns(TReportWindow* w)
    {
        ASSERT_TRUE(host(w)->footer() && host(w)->footer()->isVisible());
        if (!w->spec().labelField.isEmpty())
            EXPECT_EQ(underColumn(w, w->spec().labelField), QStringLiteral("     合       计"));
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
    writeBooks();
    TReportWindow* w = run(QStringLiteral("FormStoreXSDDHZB"));
    expectTotalsUnderColumns(w);
    // The sales orders: 10 A and 5 D, and 3 boxes of 12 A.
    EXPECT_EQ(underColumn(w, "QTY"), QStringLiteral("51.00"));
    EXPECT_TRUE(underColumn(w, "ZhongZhiQTY").isEmpty()) << "no footer on the stopped columns";
    EXPECT_EQ(header(w)->sizeHint().height(), 2 * header(run("FormCLIENTXSDDHZB"))->sizeHint().height());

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
    for (const auto& c : cases) {
        TReportWindow* v = run(QString::fromLatin1(c.window));
        for (const auto& [field, title] : c.titles)
            EXPECT_EQ(titleOver(v, QString::fromLatin1(field)), QString::fromUtf8(title)) << c.window << " " << field;
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(ReportLook, SecondGenerationTreeFooterAndBands)
{
    writeBooks();
    TReportWindow* w = run(QStringLiteral("FormSTOREHZB"));
    expectTotalsUnderColumns(w);
    // Everything received and issued lies before today: it stands in the opening band.
    double opening = 0;
    for (const BookLine& l : m_lines)
        if (l.posted && (l.billType == 1 || l.billType == 7 || l.billType == 2 || l.billType == 12))
            opening += (l.billType == 1 || l.billType == 12 ? 1 : -1) * l.qty * l.rate;
    EXPECT_EQ(underColumn(w, "BQTY"), reports::totalText(opening));
    EXPECT_EQ(underColumn(w, "EQTY"), reports::totalText(opening));
    for (const auto& [field, band] : {std::pair{"GoodsCode", "货品信息"}, std::pair{"Unit1", "货品信息"}, std::pair{"BQTY", "上期结存"},
                                      std::pair{"BAMOUNT", "上期结存"}, std::pair{"INPrice", "本期收入"}, std::pair{"OUTQTY", "本期发出"},
                                      std::pair{"FuZhuEQTY", "本期结存"}, std::pair{"EAMOUNT", "本期结存"}})
        EXPECT_EQ(titleOver(w, QString::fromLatin1(field)), QString::fromUtf8(band)) << field;

    // The margin's footer is the average of the rows' margins, shown as the column shows a margin.
    TReportWindow* profit = run(QStringLiteral("FormCLIENTXSCKMLR"));
    expectTotalsUnderColumns(profit);
    EXPECT_TRUE(underColumn(profit, "MLV").endsWith(QLatin1Char('%')));
    // A tree list without totals shows no footer.
    TReportWindow* lines = run(QStringLiteral("FormXSMXB"));
    EXPECT_FALSE(host(lines)->footer() && host(lines)->footer()->isVisible());
    EXPECT_TRUE(qobject_cast<TreeList*>(lines->list())->bands().isEmpty());
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The figures stand whole in their columns as the window draws them (in the set's formats, with
// thousands separators), and no column is widened for digits its format leaves out, in grids and tree
// lists alike.
TEST_P(ReportLook, FiguresFitTheirColumnsAsDrawn)
{
    writeBooks();
    // A price and amounts of six figures before the point.
    book(2, "K1", QDate(2015, 1, 27), {priced("D", 2, 123456.5, 100, 13, {}, "02")});
    const char* windows[] = {"FormXSCKBILLMXB", "FormCLIENTXSCKMXB", "FormGOODSXSCKMLRMXB", "FormXSMXB", "FormXSCKBILLHZTJB",
                             "FormXSCKBILLMLRHZB", "FormXSWSBILL"};
    for (const char* name : windows) {
        TReportWindow* w = run(QString::fromLatin1(name));
        QAbstractItemView* v = w->list();
        QHeaderView* h = header(w);
        QStyleOptionViewItem opt;
        opt.initFrom(v->viewport());
        opt.widget = v;
        opt.font = v->font();
        int checked = 0, thousands = 0;
        for (const reports::Column& c : w->spec().columns) {
            if (c.fmt != reports::Fmt::Amount && c.fmt != reports::Fmt::Qty && c.fmt != reports::Fmt::Price && c.fmt != reports::Fmt::Rate)
                continue;
            const int s = modelSectionOf(host(w)->sourceModel(), c.field);
            if (s < 0 || h->isSectionHidden(s))
                continue;
            for (int r = 0; r < v->model()->rowCount(); ++r) {
                const QModelIndex at = v->model()->index(r, s);
                EXPECT_GE(h->sectionSize(s), v->itemDelegate()->sizeHint(opt, at).width())
                    << name << " " << c.field.toStdString() << " " << at.data().toString().toStdString();
                ++checked;
                thousands += at.data().toDouble() >= 1000;
            }
        }
        EXPECT_GT(checked, 0) << name;
        EXPECT_GT(thousands, 0) << name;
    }

    // The auxiliary quantity of 10 A in boxes of 12 shows as .83: its column keeps its own width
    // instead of that of 0.8333333333333334.
    for (const auto& [name, field] : {std::pair{"FormXSMXB", "FuZhuQTY"}, std::pair{"FormXSCKBILLMXB", "TaxPrice"},
                                      std::pair{"FormCLIENTXSCKMXB", "TaxPrice"}, std::pair{"FormSTORELEDGER", "EPRICE"}}) {
        TReportWindow* w = run(QString::fromLatin1(name));
        const int s = modelSectionOf(w->rows(), QString::fromLatin1(field));
        ASSERT_GE(s, 0) << name;
        QString longest;
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            if (w->rows()->value(r, s).toString().size() > longest.size())
                longest = w->rows()->value(r, s).toString();
        EXPECT_GE(longest.size(), 12) << name << " " << longest.toStdString();
        EXPECT_LT(header(w)->sectionSize(s), QFontMetrics(w->list()->font()).horizontalAdvance(longest)) << name;
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The text and HTML files carry the figures as the list shows them: 10 A in boxes of 12 is .83 boxes, a
// price in the price format, an amount with thousands separators; not the value behind them.
TEST_P(ReportLook, ExportedTextAndHtmlShowTheFiguresAsTheListDoes)
{
    writeBooks();
    book(2, "K1", QDate(2015, 1, 27), {priced("D", 2, 123456.5, 100, 13, {}, "02")});
    QTemporaryDir dir;
    const auto read = [&](const char* name) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    TReportWindow* lines = run(QStringLiteral("FormXSMXB"));
    services.files->nextSave = dir.filePath("lines.txt");
    lines->exportTree(1);
    services.files->nextSave = dir.filePath("lines.html");
    lines->exportTree(2);
    for (const char* name : {"lines.txt", "lines.html"}) {
        const QString text = read(name);
        ASSERT_FALSE(text.isEmpty()) << name;
        EXPECT_FALSE(text.contains(QStringLiteral("0.8333"))) << name;
        EXPECT_TRUE(text.contains(QStringLiteral(".83"))) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("123,456.50"))) << name;
        EXPECT_FALSE(text.contains(QStringLiteral("123456.5"))) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("246,913.00"))) << name;
        EXPECT_TRUE(text.contains(QStringLiteral("2015-01-27"))) << name;
    }
    // The grid's HTML file alike.
    TReportWindow* goods = run(QStringLiteral("FormXSCKBILLMXB"));
    services.files->nextSave = dir.filePath("goods.html");
    click(goods, "ToolButton3");
    const QString html = read("goods.html");
    EXPECT_TRUE(html.contains(QStringLiteral("123,456.50"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("246,913.00")));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The tree lists draw lines between their rows and columns, as the grids of the first-generation windows do.
TEST_P(ReportLook, TreeListsDrawGridLines)
{
    writeBooks();
    int trees = 0;
    for (const reports::ReportSpec& spec : reports::reportSpecs()) {
        if (spec.generation != 2)
            continue;
        TReportWindow* w = run(spec.formName());
        auto* t = qobject_cast<TreeList*>(w->list());
        ASSERT_TRUE(t) << spec.className.toStdString();
        ++trees;
        if (w->rows()->rowCount() == 0)
            continue;
        QHeaderView* h = t->header();
        const int first = h->logicalIndex(0);
        const QRect row = t->visualRect(t->model()->index(0, first));
        const QImage shot = t->viewport()->grab().toImage();
        QStyleOptionViewItem opt;
        const QColor line(static_cast<QRgb>(t->style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, t)));
        EXPECT_EQ(QColor(shot.pixel(h->sectionViewportPosition(first) + h->sectionSize(first) - 1, row.center().y())), line)
            << spec.className.toStdString();
        EXPECT_EQ(QColor(shot.pixel(h->sectionViewportPosition(first) + 2, row.bottom())), line) << spec.className.toStdString();
    }
    EXPECT_EQ(trees, 18);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The printout and the files carry the band titles over the columns they stand over, and no price the
// operator may not see.
TEST_P(ReportLook, PrintsAndExportsCarryBandTitlesAndWithholdPrices)
{
    writeBooks();
    TReportWindow::setTemplateFolder(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    QList<QStringList> sheet;
    TReportWindow::setPreviewRunner([&](printing::Report& r, bool) { sheet = r.render()->tableRows(); });
    auto& rule = ListColumnsHost::withheldField();
    const auto savedRule = rule;
    // The rows under the column titles, and the prices of the 上期结存 band.
    auto printed = [&](TReportWindow* w) {
        sheet.clear();
        click(w, "ToolButton8");
        int titles = -1;
        for (int r = 0; r < sheet.size() && titles < 0; ++r)
            if (sheet[r].contains(QStringLiteral("上期结存")))
                titles = r;
        EXPECT_GE(titles, 0);
        QStringList prices;
        const int price = titles < 0 ? -1 : int(sheet[titles + 1].indexOf(QStringLiteral("单价")));
        for (int r = titles + 2; titles >= 0 && r < sheet.size(); ++r)
            prices << sheet[r].value(price);
        return std::make_pair(titles, prices);
    };

    TReportWindow* w = run(QStringLiteral("FormSTOREHZB"));
    auto [titles, prices] = printed(w);
    ASSERT_GE(titles, 0);
    // The goods columns under 货品信息, then 数量, 单价, 金额 under each value band (the default print leaves
    // the auxiliary quantities out, so that every figure prints whole).
    EXPECT_EQ(sheet[titles].value(0), QStringLiteral("货品信息"));
    const int first = int(sheet[titles].indexOf(QStringLiteral("上期结存")));
    const int width = int(sheet[titles].indexOf(QStringLiteral("本期收入"))) - first;
    ASSERT_GT(width, 2);
    int k = 0;
    for (const char* band : {"上期结存", "本期收入", "本期发出", "本期结存"}) {
        const int col = first + width * k++;
        EXPECT_EQ(sheet[titles].value(col), QString::fromUtf8(band)) << col;
        EXPECT_EQ(sheet[titles + 1].value(col), QStringLiteral("数量")) << col;
        EXPECT_TRUE(sheet[titles + 1].mid(col, width).contains(QStringLiteral("单价"))) << col;
        EXPECT_TRUE(sheet[titles + 1].mid(col, width).contains(QStringLiteral("金额"))) << col;
    }
    EXPECT_FALSE(prices.join(QString()).isEmpty());

    // Without the price right the printout leaves every price out, the list too, and the exported file.
    rule = [](const QString& f) { return f.contains(QLatin1String("PRICE"), Qt::CaseInsensitive); };
    prices = printed(w).second;
    EXPECT_TRUE(prices.join(QString()).isEmpty()) << prices.join('|').toStdString();
    QTemporaryDir dir;
    services.files->nextSave = dir.filePath("stock.xls");
    w->exportTree(0);
    const Sheet file = SheetReader::read(dir.filePath("stock.xls"));
    ASSERT_FALSE(file.rows.isEmpty());
    EXPECT_TRUE(file.columns.contains(QStringLiteral("上期结存")));
    EXPECT_FALSE(file.rows[0].contains(QStringLiteral("单价"))) << file.rows[0].join('|').toStdString();
    EXPECT_TRUE(file.rows[0].contains(QStringLiteral("辅助数量")));
    rule = savedRule;

    // The grid's export: the group titles over the columns, under the first-generation dialog title.
    TReportWindow* orders = run(QStringLiteral("FormStoreXSDDHZB"));
    services.files->nextSave = dir.filePath("orders.xls");
    click(orders, "ToolButton3");
    EXPECT_EQ(services.files->asked.last(), QStringLiteral("保存文件"));
    QFile f(dir.filePath("orders.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sylk = f.readAll();
    for (const char* group : {"订货", "已执行", "终止", "未执行"})
        EXPECT_TRUE(sylk.contains(";K\"" + gbk::encode(QString::fromUtf8(group)) + "\"")) << group;
    EXPECT_TRUE(sylk.contains("C;Y1;X9;K\"" + gbk::encode(QStringLiteral("订货")) + "\""));

    TReportWindow::setTemplateFolder({});
    TReportWindow::setPreviewRunner({});
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The goods' own columns stand where each window lists them, under the account set's captions; a
// layout can show any column the result holds, in a tree list at once and in a grid from the next window.
TEST_P(ReportLook, GoodsCustomColumnsAndLayoutsOfAnyResultColumn)
{
    db().exec("UPDATE ACCINFO SET OLDCODE = '原厂编号', FACTORY = '生产厂家', MAKEAREA = '产地'");
    const struct {
        const char* window;
        const char* after;   // the column the three follow
    } cases[] = {{"FormXSMXB", "MODELNAME"},          {"FormCGMXB", "MODELNAME"},         {"FormXSCKBILLHZTJB", "MODELNAME"},
                 {"FormStoreDoubleHZTJB", "MODELNAME"}, {"FormCLIENTXSCKMXB", "MODELNAME"}, {"FormVENDORCGRKMXB", "TAXAMT"},
                 {"FormStoreXSDDHZB", "MODELNAME"},   {"FormStoreCGDDHZB", "WEITAXAmt"},  {"FormCLIENTXSDDMXB", "MODELNAME"},
                 {"FormVENDORCGDDMXB", "MODELNAME"},  {"FormSTOREHZB", "MODELNAME"},       {"FormSTOREMXB", "EAMOUNT"}};
    for (const auto& c : cases) {
        TReportWindow* w = run(QString::fromLatin1(c.window));
        const ListColumns& cols = host(w)->columns();
        const int at = cols.indexOfField(QString::fromLatin1(c.after));
        ASSERT_GE(at, 0) << c.window;
        int k = at;
        for (const auto& [field, caption] : {std::pair{"OLDCODE", "原厂编号"}, std::pair{"Factory", "生产厂家"}, std::pair{"MAKEAREA", "产地"}}) {
            EXPECT_EQ(cols.indexOfField(QString::fromLatin1(field)), ++k) << c.window << " " << field;
            EXPECT_EQ(cols.at(k).caption, QString::fromUtf8(caption)) << c.window;
            EXPECT_GE(modelSectionOf(w->rows(), QString::fromLatin1(field)), 0) << c.window << " " << field;
        }
    }

    const LayoutEditing editing;
    // Tree list: BILLID is in the result, not in the description.
    TDBOperation::dialogRunner() = [](QDialog& d) {
        auto* t = qobject_cast<TreeLayoutDialog*>(&d);
        for (int r = 0; t && r < t->editor().rows().size(); ++r)
            if (t->editor().rows()[r].field.compare(QStringLiteral("BILLID"), Qt::CaseInsensitive) == 0) {
                EXPECT_FALSE(t->editor().rows()[r].visible);
                t->editor().setVisible(r, true);
            }
        return int(QDialog::Accepted);
    };
    TReportWindow* tree = open(QStringLiteral("FormXSMXB"));
    click(tree, "TBsetbillcol");
    const int billId = host(tree)->columns().indexOfField(QStringLiteral("BILLID"));
    ASSERT_GE(billId, 0);
    EXPECT_TRUE(host(tree)->columns().at(billId).visible);
    writeBooks();
    click(tree, "ToolButton5");
    EXPECT_FALSE(header(tree)->isSectionHidden(modelSectionOf(tree->rows(), QStringLiteral("BILLID"))));

    // Grid: the goods' id comes with the procedure's rows.
    TDBOperation::columnSettingsDialog() = [](TDBOperation& op) {
        GridLayoutDialog d(op.connection(), op.MasterTableName);
        bool found = false;
        for (GridLayoutRow& r : d.editor().rows())
            if (r.field.compare(QStringLiteral("GOODSID"), Qt::CaseInsensitive) == 0) {
                EXPECT_EQ(r.showFlag, 0);
                r.showFlag = 1;
                found = true;
            }
        EXPECT_TRUE(found);
        EXPECT_TRUE(d.editor().save());
    };
    TReportWindow* grid = run(QStringLiteral("FormXSCKBILLMXB"));
    click(grid, "TBsetbillcol");
    TReportWindow* next = run(QStringLiteral("FormXSCKBILLMXB"));
    EXPECT_FALSE(header(next)->isSectionHidden(modelSectionOf(next->rows(), QStringLiteral("GOODSID"))));

    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(ReportLook, SmallRulesOfTheWindows)
{
    writeBooks();
    // The stock reports' date labels.
    EXPECT_EQ(open("FormSTOREHZB")->findChild<QLabel*>("Label1")->text(), QStringLiteral("终止日期"));
    EXPECT_EQ(open("FormSTOREMXB")->findChild<QLabel*>("Label1")->text(), QStringLiteral("终  止  日  期"));
    // The goods locations and the posting order have no print buttons at all (nor a layout button), and
    // their "导出数据" writes the grid under the report's title.
    QTemporaryDir dir;
    for (const char* name : {"FormGOODS_STOREMXB", "FormYYYYMMBILLCX"}) {
        TReportWindow* w = run(name);
        for (const char* button : {"ToolButton8", "ToolButton2", "TBsetbillcol"})
            EXPECT_EQ(w->findChild<QWidget*>(button), nullptr) << name << button;
        services.files->nextSave = dir.filePath(QString::fromLatin1(name) + ".xls");
        click(w, "ToolButton3");
        EXPECT_TRUE(services.files->lastSuggested.startsWith(w->spec().title)) << name;
        EXPECT_GT(QFile(dir.filePath(QString::fromLatin1(name) + ".xls")).size(), 0) << name;
    }

    QMap<QString, QString> seen;
    TReportWindow::setPreviewRunner([&](printing::Report& r, bool) { seen = r.variables(); });
    TReportWindow::setTemplateFolder(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    // "打印格式" hands the designer the dates and the party whatever the boxes say.
    TReportWindow* sales = open("FormCLIENTXSDDHZB");
    sales->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 3));
    sales->findChild<QLineEdit*>("Edit8")->setText(QStringLiteral("好又多"));
    click(sales, "ToolButton2");
    EXPECT_EQ(seen.value("开始日期"), QStringLiteral("2015-01-03"));
    EXPECT_EQ(seen.value("供应商"), QStringLiteral("好又多"));
    TReportWindow* lines = open("FormStoreCGDDMXB");
    lines->findChild<QLineEdit*>("Edit6")->setText(QStringLiteral("一号仓"));
    lines->findChild<QLineEdit*>("Edit3")->setText(QStringLiteral("王五"));
    click(lines, "ToolButton2");
    EXPECT_EQ(seen.value("仓库"), QStringLiteral("一号仓"));
    EXPECT_EQ(seen.value("业务员"), QStringLiteral("王五"));
    EXPECT_FALSE(seen.value("截止日期").isEmpty());

    // The purchase order summaries' runs leave variables to the print: the party summary sets only its
    // totals, the goods summary leaves the goods code and category; their sales twins set them at the run.
    for (const auto& [form, check, edit, variable] :
         {std::tuple{"FormVENDORCGDDHZTJB", "CheckBox20", "", "开始日期"}, std::tuple{"FormStoreCGDDHZB", "CheckBoxGOODSCODE", "EditGOODSCODE", "货品编码"},
          std::tuple{"FormStoreXSDDHZB", "CheckBoxGOODSCODE", "EditGOODSCODE", "货品编码"}}) {
        TReportWindow* w = open(form);
        w->findChild<QCheckBox*>(check)->setChecked(true);
        if (*edit)
            w->findChild<QLineEdit*>(edit)->setText("A");
        click(w, "ToolButton5");
        const bool sales = QByteArray(form).contains("XS");
        EXPECT_EQ(w->AcReport1->variable(QString::fromUtf8(variable)).isEmpty(), !sales) << form;
        click(w, "ToolButton8");
        EXPECT_FALSE(seen.value(QString::fromUtf8(variable)).isEmpty()) << form;
        // Unticked, the next run leaves the printed value in place on the purchase side and empties it on the sales side.
        w->findChild<QCheckBox*>(check)->setChecked(false);
        click(w, "ToolButton5");
        EXPECT_EQ(w->AcReport1->variable(QString::fromUtf8(variable)).isEmpty(), sales) << form;
    }
    TReportWindow* vendors = run("FormVENDORCGDDHZTJB");
    EXPECT_EQ(vendors->AcReport1->variable("订货金额"), vendors->footerText("TAXAMT"));

    // "含同价调拨" is ticked at print only: the run leaves it empty.
    TReportWindow* stock = run("FormSTOREHZB");
    EXPECT_TRUE(stock->AcReport1->variable("含同价调拨").isEmpty());
    click(stock, "ToolButton8");
    EXPECT_EQ(seen.value("含同价调拨"), QStringLiteral("√"));
    stock->findChild<QCheckBox*>("CheckBoxDB")->setChecked(false);
    click(stock, "ToolButton8");
    EXPECT_TRUE(seen.value("含同价调拨").isEmpty());
    TReportWindow::setPreviewRunner({});
    TReportWindow::setTemplateFolder({});

    // The invoice state in words.
    TReportWindow* inv = run("FormXSFaPiaoTJB");
    QStringList states;
    for (int r = 0; r < inv->rows()->rowCount(); ++r)
        states << inv->rows()->value(r, modelSectionOf(inv->rows(), "STATUS")).toString();
    EXPECT_EQ(states, (QStringList{QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("否")}));

    // The statement shows whole bill numbers and dates.
    TReportWindow* st = open("FormCLIENTINOUTMXBREP");
    st->findChild<QLineEdit*>("Edit4")->setText("K1");
    st->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 1));
    click(st, "ToolButton5");
    ASSERT_GT(st->rows()->rowCount(), 1);
    QHeaderView* h = header(st);
    const QFontMetrics fm(st->list()->font());
    for (int r = 0; r < st->rows()->rowCount(); ++r)
        for (const char* field : {"BILLCODE", "BILLDATE"}) {
            const int s = modelSectionOf(st->rows(), QString::fromLatin1(field));
            const QString shown = st->list()->model()->index(r, s).data().toString();
            EXPECT_GT(h->sectionSize(s), fm.horizontalAdvance(shown) + 6) << field << " " << shown.toStdString();
        }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// A run that fails says why in the system's words and leaves the list closed.
TEST_P(ReportLook, AFailedRunSaysWhy)
{
    writeBooks();
    db().exec(db().dialect().isPostgres() ? QStringLiteral("DROP VIEW VIEWXSCK CASCADE") : QStringLiteral("DROP VIEW VIEWXSCK"));
    TReportWindow* w = run("FormCLIENTXSCKHZTJB");
    ASSERT_EQ(services.messages->shown.size(), 1);
    const QString text = services.messages->texts().value(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("报表数据读取失败：帐套数据库中没有报表要读取的表或视图“"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("VIEWXSCK"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_FALSE(w->isOpen());
    EXPECT_TRUE(w->footerText("TAXAmt").isEmpty());
    // The print guard still stands.
    services.messages->clear();
    click(w, "ToolButton8");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先进行汇总！")});
}

// The stock summary, the ledger and the posting order take the operator's rights when they are shown,
// as every window does, and a run gives back nothing the rights took.
TEST_P(ReportLook, StockWindowsApplyTheOperatorsRights)
{
    writeBooks();
    db().exec("INSERT INTO Users (USERID, USER_NAME, PRICEQX, PSWORD) VALUES ('0002', '张三', 0, '')");
    int id = 90000001;
    for (const auto& [form, control] : {std::pair{"FormSTOREHZB", "ToolButton8"}, std::pair{"FormSTOREMXB", "ToolButton4"},
                                        std::pair{"FormYYYYMMBILLCX", "ToolButton3"}}) {
        const QString fid = QString::number(id++);
        db().exec("INSERT INTO FunctionM (FUNCTION_ID, CONTROL_OWNER, CONTROL_NAME, PROGRAM_NAME) VALUES (?, ?, ?, 'TRV5000PRO')",
                  {fid, QString::fromLatin1(form), QString::fromLatin1(control)});
        db().exec("INSERT INTO Security (USERID, FUNCTION_ID, CANACCESS) VALUES ('0002', ?, 0)", {fid});
    }
    TKorvexADOSecurity sec;
    sec.LinkStr = scratch().link().toString();
    sec.DatabaseConnection = [this] { return &db(); };
    sec.UserID = QStringLiteral("0002");
    auto saved = AppHooks::instance().applySecurity;
    AppHooks::instance().applySecurity = [&sec](QWidget* w) { sec.ApplySecurity(w); };
    for (const auto& [form, control] : {std::pair{"FormSTOREHZB", "ToolButton8"}, std::pair{"FormSTOREMXB", "ToolButton4"},
                                        std::pair{"FormYYYYMMBILLCX", "ToolButton3"}}) {
        TReportWindow* w = run(QString::fromLatin1(form));
        auto* denied = w->findChild<QWidget*>(QString::fromLatin1(control));
        EXPECT_FALSE(denied->isVisible() && denied->isEnabled()) << form;
        EXPECT_TRUE(w->findChild<QWidget*>("ToolButton5")->isVisible()) << form;
    }
    AppHooks::instance().applySecurity = saved;
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The column titles as the report windows' tables give them, read from the list's header.
TEST_P(ReportLook, ColumnTitlesAsTheReportsGiveThem)
{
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
        TReportWindow* w = run(QString::fromLatin1(c.window));
        for (const auto& [field, title] : c.titles) {
            const int s = modelSectionOf(host(w)->sourceModel(), QString::fromLatin1(field));
            ASSERT_GE(s, 0) << c.window << " " << field;
            EXPECT_EQ(w->list()->model()->headerData(s, Qt::Horizontal).toString(), QString::fromUtf8(title)) << c.window << " " << field;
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
    writeBooks();
    db().exec("UPDATE GOODSUNIT SET MAXPPRICE = 3.25, MINSPRICE = 5.5 WHERE GOODSID = 'A' AND UNITTYPE = 1");
    const LayoutEditing editing;
    // A layout saved earlier, without the two columns.
    db().exec("INSERT INTO SETCOLDBTREE (BILLNAME, PROGRAMNAME, FEILDNAME, DBVISIBLE, DBINDEX, DBCAPTION, DBWIDTH) "
              "VALUES ('FormXSCKBILLHZTJB', 'TRV5000PRO', 'GOODSCODE', 1, 0, '货品编码', 96)");
    QStringList offered;
    TDBOperation::dialogRunner() = [&offered](QDialog& d) {
        auto* t = qobject_cast<TreeLayoutDialog*>(&d);
        for (int r = 0; t && r < t->editor().rows().size(); ++r) {
            const auto& row = t->editor().rows()[r];
            if (row.field.compare(QStringLiteral("MAXPPRICE"), Qt::CaseInsensitive) == 0
                || row.field.compare(QStringLiteral("MINSPRICE"), Qt::CaseInsensitive) == 0) {
                offered << row.caption + (row.visible ? QStringLiteral(" shown") : QStringLiteral(" hidden"));
                t->editor().setVisible(r, true);
            }
        }
        return int(QDialog::Accepted);
    };
    TReportWindow* w = run(QStringLiteral("FormXSCKBILLHZTJB"));
    click(w, "TBsetbillcol");
    EXPECT_EQ(offered, (QStringList{"最高采购价格 hidden", "最低销售价格 hidden"}));
    click(w, "ToolButton5");
    for (const auto& [field, value] : {std::pair{"MAXPPRICE", 3.25}, std::pair{"MINSPRICE", 5.5}}) {
        const int s = modelSectionOf(w->rows(), QString::fromLatin1(field));
        ASSERT_GE(s, 0) << field;
        EXPECT_FALSE(header(w)->isSectionHidden(s)) << field;
        bool found = false;
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            if (w->rows()->value(r, modelSectionOf(w->rows(), QStringLiteral("GOODSID"))).toString() == "A") {
                EXPECT_DOUBLE_EQ(w->rows()->value(r, s).toDouble(), value) << field;
                found = true;
            }
        EXPECT_TRUE(found) << field;
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

INSTANTIATE_ENGINES(ReportLook);
