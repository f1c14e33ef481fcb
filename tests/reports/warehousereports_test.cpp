// The warehouse movement reports on both engines: transfers with their direction, product receipts,
// material issues net of returns and stock counts with gain and loss agree with the bills posted;
// unposted bills stay out; filters, variables, guards and bad input.
#include "reportfixture.h"

#include "printing/report.h"
#include "server/reportprocs.h"
#include "widgets/rowstore.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

struct WLine {
    QString goods;
    double qty;
    QString unit;
    QString store = QStringLiteral("01");
    std::optional<double> unitPrice;
    std::optional<double> book, counted, aprice;  // stock-count lines
};

class WarehouseReports : public ReportBooks {
protected:
    void SetUp() override
    {
        ReportBooks::SetUp();
        db().exec("INSERT INTO BUMEN (BUMENID, CODE, BUMENNAME) VALUES ('B1', '01', '仓储部')");
    }

    QString post(int type, const QDate& date, const QList<WLine>& lines, QVariantMap master = {}, bool posted = true)
    {
        QList<BillLine> raw;
        for (const WLine& l : lines) {
            BillLine b = line(l.goods, l.qty, l.unit);
            b.store = l.store;
            b.amt = b.taxAmt = l.unitPrice.value_or(0) * l.qty;
            b.price = l.book;
            b.quantity = l.counted;
            b.aprice = l.aprice;
            raw << b;
        }
        master.insert("BILLDATE", date);
        master.insert("EMPID", "E1");
        if (!master.contains("BUMENID"))
            master.insert("BUMENID", "B1");
        const QString id = bill(type, raw, master);
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].unitPrice)
                db().exec(QStringLiteral("UPDATE %1 SET UNITPRICE = ? WHERE BILLID = ? AND ITEMNO = ?").arg(billKindByType(type)->detailTable()),
                          {*lines[i].unitPrice, id, QStringLiteral("%1-%2").arg(id).arg(i + 1, 4, 10, QLatin1Char('0'))});
        if (posted) {
            const PostAnswer a = LedgerTest::post(id, type);
            EXPECT_EQ(a.code, 2) << a.text.toStdString();
        }
        return id;
    }

    void writeWarehouseBooks()
    {
        book(1, "V1", QDate(2015, 1, 2), {priced("D", 50, 4.00, 100, 13, {}, "02")});
        post(205, QDate(2015, 1, 6), {{"A", 30, {}, "01", 3.0}, {"C", 5, {}, "01", 2.0}});
        post(205, QDate(2015, 1, 7), {{"A", 7, {}, "01", 3.0}}, {}, false);
        post(5, QDate(2015, 1, 8), {{"A", 2, "A2"}}, {{"CLIENTID", "01"}, {"VENDORID", "02"}});
        post(5, QDate(2015, 1, 12), {{"D", 5}}, {{"CLIENTID", "02"}, {"VENDORID", "01"}, {"BUMENID", QVariant()}});
        post(215, QDate(2015, 1, 10), {{"A", 3, {}, "01", 5.0}});
        post(215, QDate(2015, 1, 11), {{"C", 2}});
        post(216, QDate(2015, 1, 13), {{"A", 1, {}, "01", 5.0}});
        WLine a{"A", 0}, d{"D", 0, {}, "02"};
        a.book = 4, a.counted = 3, a.aprice = 3.0;
        d.book = 45, d.counted = 46, d.aprice = 4.0;
        post(6, QDate(2015, 1, 14), {a, d});
    }

    TReportWindow* run(const QString& name)
    {
        TReportWindow* w = open(name);
        click(w, "ToolButton5");
        w->rows()->fetchAll();
        return w;
    }
    double sum(TReportWindow* w, const char* field)
    {
        w->rows()->fetchAll();
        const int c = modelSectionOf(w->rows(), QString::fromLatin1(field));
        EXPECT_GE(c, 0) << field;
        double s = 0;
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            s += w->rows()->value(r, c).toDouble();
        return s;
    }
    QVariant cell(TReportWindow* w, int row, const char* field)
    {
        return w->rows()->value(row, modelSectionOf(w->rows(), QString::fromLatin1(field)));
    }
    void tick(QWidget* w, const char* check, const char* keyEdit = nullptr, const QString& key = {}, const char* nameEdit = nullptr,
              const QString& name = {})
    {
        w->findChild<QCheckBox*>(QString::fromLatin1(check))->setChecked(true);
        if (keyEdit)
            w->findChild<QLineEdit*>(QString::fromLatin1(keyEdit))->setText(key);
        if (nameEdit)
            w->findChild<QLineEdit*>(QString::fromLatin1(nameEdit))->setText(name);
    }
};

} // namespace

TEST_P(WarehouseReports, ListsAndSummariesAgreeWithThePostedBills)
{
    writeWarehouseBooks();
    // Transfers: two boxes of A out of 01 into 02 at cost (3.00 a piece), five D back the other way.
    TReportWindow* t = run("FormDBMXB");
    ASSERT_EQ(t->rows()->rowCount(), 2);
    EXPECT_EQ(cell(t, 0, "CLIENTNAME").toString(), QStringLiteral("一号仓"));
    EXPECT_EQ(cell(t, 0, "VENDORName").toString(), QStringLiteral("二号仓"));
    EXPECT_DOUBLE_EQ(cell(t, 0, "QUANTITY").toDouble(), 2);
    EXPECT_DOUBLE_EQ(cell(t, 0, "FuZhuQTY").toDouble(), 2);
    EXPECT_DOUBLE_EQ(cell(t, 0, "APRICE").toDouble(), 36);
    EXPECT_DOUBLE_EQ(cell(t, 0, "Amt").toDouble(), 72);
    EXPECT_EQ(cell(t, 0, "BUMENNAME").toString(), QStringLiteral("仓储部"));
    EXPECT_EQ(cell(t, 0, "EMPNAME").toString(), QStringLiteral("王五"));
    TReportWindow* ts = run("FormDBHZTJB");
    EXPECT_EQ(ts->footerText("UNITQTY"), reports::totalText(29));
    EXPECT_EQ(ts->footerText("Amt"), reports::totalText(92));
    EXPECT_EQ(ts->AcReport1->variable("金额合计"), reports::totalText(92));

    // Product receipts: the unposted one stays out.
    TReportWindow* r = run("FormRKMXB");
    EXPECT_EQ(r->rows()->rowCount(), 2);
    EXPECT_DOUBLE_EQ(sum(r, "Amt"), 100);
    TReportWindow* rs = run("FormRKHZTJB");
    EXPECT_EQ(rs->footerText("UNITQTY"), reports::totalText(35));
    EXPECT_EQ(rs->footerText("Amt"), reports::totalText(100));

    // Material issues net of the return; an issue without a price at the cost it went out at.
    TReportWindow* i = run("FormCKMXB");
    EXPECT_EQ(i->rows()->rowCount(), 3);
    EXPECT_DOUBLE_EQ(sum(i, "Amt"), 15 + 4 - 5);
    TReportWindow* is = run("FormCKHZTJB");
    EXPECT_EQ(is->footerText("UNITQTY"), reports::totalText(4));
    EXPECT_EQ(is->footerText("Amt"), reports::totalText(14));

    // Stock counts: one goods lost one piece, the other gained one; an equal count would show 0.
    TReportWindow* p = run("FormPDMXB");
    ASSERT_EQ(p->rows()->rowCount(), 2);
    EXPECT_EQ(cell(p, 0, "GOODSCODE").toString(), QStringLiteral("A"));
    EXPECT_DOUBLE_EQ(cell(p, 0, "YKQTY").toDouble(), -1);
    EXPECT_DOUBLE_EQ(cell(p, 0, "Amt").toDouble(), -3);
    EXPECT_EQ(cell(p, 0, "GOODSNAME").toString(), QStringLiteral("螺丝"));
    EXPECT_DOUBLE_EQ(cell(p, 1, "Amt").toDouble(), 4);
    TReportWindow* ps = run("FormPDHZTJB");
    EXPECT_EQ(ps->AcReport1->variable("实际数量合计"), reports::totalText(49));
    EXPECT_EQ(ps->AcReport1->variable("帐面数量合计"), reports::totalText(49));
    EXPECT_EQ(ps->AcReport1->variable("盈亏数量合计"), reports::totalText(0));
    EXPECT_EQ(ps->AcReport1->variable("金额合计"), reports::totalText(1));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(WarehouseReports, FiltersDirectionsVariablesGuardsAndBadInput)
{
    writeWarehouseBooks();
    // The source warehouse is CLIENTID, the destination VENDORID.
    TReportWindow* t = open("FormDBMXB");
    click(t, "ToolButton8");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先进行查询！")});
    services.messages->shown.clear();
    tick(t, "CheckBox2", "Edit2", "01", "Edit6", QStringLiteral("一号仓"));
    click(t, "ToolButton5");
    ASSERT_EQ(t->rows()->rowCount(), 1);
    EXPECT_EQ(cell(t, 0, "GOODSID").toString(), QStringLiteral("A"));
    EXPECT_EQ(t->AcReport1->variable("调出仓库"), QStringLiteral("一号仓"));
    t->findChild<QCheckBox*>("CheckBox2")->setChecked(false);
    tick(t, "CheckBox5", "Edit5", "01", "Edit9", QStringLiteral("一号仓"));
    click(t, "ToolButton5");
    ASSERT_EQ(t->rows()->rowCount(), 1);
    EXPECT_EQ(cell(t, 0, "GOODSID").toString(), QStringLiteral("D"));
    EXPECT_EQ(t->AcReport1->variable("调入仓库"), QStringLiteral("一号仓"));
    // A department filter and a project nobody has.
    tick(t, "CheckBoxBUMEN", "EditBUMENID", "B1");
    click(t, "ToolButton5");
    EXPECT_EQ(t->rows()->rowCount(), 0);

    // Material-issue lines: the warehouse's name in "仓库", the employee's in "业务员", the dates.
    TReportWindow* i = open("FormCKMXB");
    tick(i, "CheckBox2", "Edit2", "01", "Edit6", QStringLiteral("一号仓"));
    tick(i, "CheckBox1", "Edit1", "E1", "Edit3", QStringLiteral("王五"));
    tick(i, "CheckBox20");
    i->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 10));
    i->findChild<QDateEdit*>("DateTimePicker22")->setDate(QDate(2015, 1, 11));
    click(i, "ToolButton5");
    EXPECT_EQ(i->rows()->rowCount(), 2);
    EXPECT_EQ(i->AcReport1->variable("仓库"), QStringLiteral("一号仓"));
    EXPECT_EQ(i->AcReport1->variable("业务员"), QStringLiteral("王五"));
    EXPECT_EQ(i->AcReport1->variable("开始日期"), QStringLiteral("2015-01-10"));
    // Reversed dates, quotes and wildcards in the goods code: nothing, and no message.
    i->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 12));
    click(i, "ToolButton5");
    EXPECT_EQ(i->rows()->rowCount(), 0);
    i->findChild<QCheckBox*>("CheckBox20")->setChecked(false);
    for (const char* typed : {"x' OR '1'='1", "%", "_"}) {
        tick(i, "CheckBoxGOODSCODE", "EditGOODSCODE", QString::fromUtf8(typed));
        click(i, "ToolButton5");
        EXPECT_EQ(i->rows()->rowCount(), 0) << typed;
    }
    tick(i, "CheckBoxGOODSCODE", "EditGOODSCODE", "a");
    click(i, "ToolButton5");
    EXPECT_EQ(i->rows()->rowCount(), 2);
    EXPECT_EQ(i->AcReport1->variable("配件编号"), QStringLiteral("a"));

    // Stock-count summary per warehouse; guards of the summaries.
    TReportWindow* ps = open("FormPDHZTJB");
    click(ps, "ToolButton8");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先进行汇总")});
    services.messages->shown.clear();
    tick(ps, "CheckBox2", "Edit2", "02");
    click(ps, "ToolButton5");
    EXPECT_EQ(ps->footerText("YKQTY"), reports::totalText(1));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(WarehouseReports, LineListsShowThePlainListPageByPage)
{
    writeWarehouseBooks();
    // Issue and return codes that interleave, and an issue long enough to run past the first page.
    post(215, QDate(2015, 1, 15), {{"C", 1}, {"A", 1}}, {{"CODE", "JY-2"}});
    post(216, QDate(2015, 1, 15), {{"C", 1}}, {{"CODE", "JY-3"}});
    QList<WLine> many;
    for (int i = 0; i < RowStoreModel::DefaultChunk + 20; ++i)
        many << WLine{i % 2 ? "A" : "C", 0.01};
    post(215, QDate(2015, 1, 16), many, {{"CODE", "JY-1"}});
    post(216, QDate(2015, 1, 16), {{"A", 1}}, {{"CODE", "JY-10"}});

    // Each list, read as the window reads it, against its lines read whole in the same order.
    const QList<QPair<QString, QString>> lists{{"FormDBMXB", "VIEWCKDBGOODSUNIT WHERE BILLTYPE = 5"},
                                              {"FormRKMXB", "VIEWRUKUBILLGOODSUNIT WHERE BILLTYPE = 205"},
                                              {"FormCKMXB", "VIEWLingLiaoBILLGOODSUNIT"}};
    for (const auto& [name, lines] : lists) {
        const RowSet plain = db().query(QStringLiteral("SELECT ITEMNO_BILLTYPE, GOODSID, ROUND(quantity * price, 2) FROM %1"
                                                       " ORDER BY CODE, ITEMNO_BILLTYPE")
                                            .arg(lines));
        TReportWindow* w = run(name);
        ASSERT_EQ(w->rows()->rowCount(), plain.size()) << name.toStdString();
        for (int r = 0; r < plain.size(); ++r) {
            ASSERT_EQ(cell(w, r, "ITEMNO_BILLTYPE").toString(), plain.rows[r][0].toString()) << name.toStdString() << " " << r;
            EXPECT_EQ(cell(w, r, "GOODSID").toString(), plain.rows[r][1].toString());
            EXPECT_NEAR(cell(w, r, "Amt").toDouble(), plain.rows[r][2].toDouble(), 0.005);
        }
    }
    EXPECT_GT(run("FormCKMXB")->rows()->rowCount(), RowStoreModel::DefaultChunk);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// An account set made by an earlier build: the goods' code index and the stock flows' goods-and-date
// index as it made them (on SQLite also the goods' period-and-warehouse index, and before it the
// goods-and-period and goods-and-warehouse indexes apart), and no views of issues and returns apart;
// opening it brings in the current ones.
TEST_P(WarehouseReports, ASetFromAnEarlierBuildGetsTheListsIndexesAndViews)
{
    writeWarehouseBooks();
    const bool pg = db().engine() == Engine::Postgres;
    if (!pg) {
        db().exec("DROP INDEX IX_DETAILBILLFLOW_PERIODDATE");
        db().exec("CREATE INDEX IX_DETAILBILLFLOW_GOODSPERIODSTORE ON DETAILBILLFLOW (GOODSID, YYYYMM, STOREID)");
        db().exec("CREATE INDEX IX_DETAILBILLFLOW_GOODSPERIOD ON DETAILBILLFLOW (GOODSID, YYYYMM)");
        db().exec("CREATE INDEX IX_DETAILBILLFLOW_GOODS ON DETAILBILLFLOW (GOODSID, STOREID, ID)");
    }
    // The goods' date index as builds before made it (SQLite's carries the figures now), and before that.
    if (!pg) {
        db().exec("DROP INDEX IX_DETAILBILLFLOW_GOODSDATEFIGURES");
        db().exec("CREATE INDEX IX_DETAILBILLFLOW_GOODSDATEID ON DETAILBILLFLOW (GOODSID, BILLDATE, ID)");
    } else {
        db().exec("DROP INDEX IX_DETAILBILLFLOW_GOODSDATEID");
    }
    db().exec("CREATE INDEX IX_DETAILBILLFLOW_GOODSDATE ON DETAILBILLFLOW (GOODSID, BILLDATE)");
    db().exec("DROP INDEX IX_GOODS_CODEID");
    db().exec("CREATE INDEX IX_GOODS_CODE ON GOODS (CODE)");
    db().exec("DROP VIEW VIEWJYCKGOODSUNIT");
    db().exec("DROP VIEW VIEWJYCKTHGOODSUNIT");
    const auto has = [&](const char* kind, const char* name) {
        return db().scalar(pg ? (QByteArray(kind) == "index" ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = LOWER(?)")
                                                              : QStringLiteral("SELECT COUNT(*) FROM pg_views WHERE viewname = LOWER(?)"))
                              : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = '%1' AND name = ? COLLATE NOCASE")
                                    .arg(QLatin1String(kind)),
                           {QString::fromLatin1(name)})
                   .toInt() == 1;
    };
    EXPECT_EQ(server::ensureReportDefinitions(db()), pg ? 4 : 5);
    EXPECT_EQ(has("index", "IX_DETAILBILLFLOW_GOODSDATEID"), pg);
    EXPECT_EQ(has("index", "IX_DETAILBILLFLOW_GOODSDATEFIGURES"), !pg);
    EXPECT_FALSE(has("index", "IX_DETAILBILLFLOW_GOODSDATE"));
    // PostgreSQL keeps the goods' period and warehouse indexes; SQLite reads both from the goods' date
    // index, and the first date of each period from an index of its own.
    EXPECT_EQ(has("index", "IX_DETAILBILLFLOW_PERIODDATE"), !pg);
    EXPECT_FALSE(has("index", "IX_DETAILBILLFLOW_GOODSPERIODSTORE"));
    EXPECT_EQ(has("index", "IX_DETAILBILLFLOW_GOODSPERIOD"), pg);
    EXPECT_EQ(has("index", "IX_DETAILBILLFLOW_GOODS"), pg);
    EXPECT_TRUE(has("index", "IX_GOODS_CODEID"));
    EXPECT_FALSE(has("index", "IX_GOODS_CODE"));
    EXPECT_TRUE(has("view", "VIEWJYCKGOODSUNIT"));
    EXPECT_TRUE(has("view", "VIEWJYCKTHGOODSUNIT"));
    EXPECT_EQ(server::ensureReportDefinitions(db()), 0);
    TReportWindow* i = run("FormCKMXB");
    EXPECT_EQ(i->rows()->rowCount(), 3);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

INSTANTIATE_ENGINES(WarehouseReports);
