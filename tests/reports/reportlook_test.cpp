// What a report window shows around its figures, read from the window as the operator sees it: the
// totals in the footer cell under their columns with "合计" under the label column, and the band
// (column-group) titles over their columns, in a grid and in a tree list.
#include "reportfixture.h"

#include "widgets/listfooter.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"
#include "printing/report.h"

#include <QHeaderView>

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

INSTANTIATE_ENGINES(ReportLook);
