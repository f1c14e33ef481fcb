// The report windows on both engines: figures agree with the books, filters build safe conditions,
// and print, export, layout and drill-down reach their services.
#include "reportfixture.h"
#include "kxpaths.h"

#include "app/billtypes.h"
#include "app/columnlayoutdialog.h"
#include "app/columnlayoutwindows.h"
#include "app/dboperation.h"
#include "app/systeminfo.h"
#include "widgets/listviews.h"
#include "app/picklists.h"
#include "app/routines.h"
#include "data/accountset.h"
#include "data/creationscript.h"
#include "data/dialect.h"
#include "data/scriptcipher.h"
#include "printing/report.h"
#include "printing/reportrenderer.h"
#include "reports/reporttemplates.h"
#include "server/procstreams.h"
#include "server/reportprocs.h"
#include "widgets/rowstore.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

class Reports : public ReportBooks {
protected:
    TReportWindow* run(const QString& name)
    {
        TReportWindow* w = open(name);
        click(w, "ToolButton5");
        return w;
    }
    template <class Pred, class Val>
    double expected(Pred pred, Val val) const
    {
        double s = 0;
        for (const BookLine& l : m_lines)
            if (l.posted && pred(l))
                s += val(l);
        return s;
    }
    QCheckBox* check(QWidget* w, const char* name) { return w->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QLineEdit* edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    // Goods whose codes run against their keys, two sharing a code; GX is later taken out of GOODS by the
    // tests that need lines of a goods no longer there. Returns the keys in insertion order.
    QStringList insertCodedGoods()
    {
        const struct {
            const char *id, *code;
        } goods[] = {{"G1", "Z9"}, {"G2", "M1"}, {"G3", "M1"}, {"G4", "B5"}, {"G5", "AA"}, {"G6", "K"}, {"G7", "Y"}, {"GX", "X"}};
        QStringList ids;
        for (const auto& g : goods) {
            db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES (?, ?, ?, 1, 0)",
                      {g.id, g.code, QStringLiteral("货品") + g.id});
            db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '个', 1)",
                      {g.id, QString(g.id) + "1"});
            ids << QString::fromLatin1(g.id);
        }
        return ids;
    }
};

bool isSale(const BookLine& l) { return l.billType == 2 || l.billType == 12; }
bool isPurchase(const BookLine& l) { return l.billType == 1 || l.billType == 7; }
double orderAmount(const BookLine& l, double q) { return RoundTo2(l.disc * 0.01 * q * l.price * (100 + l.taxRate) * 0.01); }

} // namespace

TEST_P(Reports, FiguresAgreeWithTheBooks)
{
    writeBooks();
    struct Side {
        bool (*pred)(const BookLine&);
        const char *list, *goodsSum, *goodsDetail, *partyDetail, *partySum;
    };
    for (const Side& s : {Side{isSale, "FormXSMXB", "FormXSCKBILLHZTJB", "FormXSCKBILLMXB", "FormCLIENTXSCKMXB", "FormCLIENTXSCKHZTJB"},
                          Side{isPurchase, "FormCGMXB", "FormStoreDoubleHZTJB", "FormStoreDoubleMXB", "FormVENDORCGRKMXB",
                               "FormVENDORCGRKHZTJB"}}) {
        SCOPED_TRACE(s.list);
        const double amt = expected(s.pred, [](const BookLine& l) { return l.amount(); });
        const double taxed = expected(s.pred, [](const BookLine& l) { return l.taxed(); });
        const double baseQty = expected(s.pred, [](const BookLine& l) { return l.sign() * l.qty * l.rate; });
        const int lines = int(expected(s.pred, [](const BookLine&) { return 1.0; }));

        TReportWindow* list = run(s.list);
        EXPECT_EQ(list->rows()->rowCount(), lines);
        EXPECT_NEAR(columnSum(list, "Amt"), amt, 0.001);
        EXPECT_NEAR(columnSum(list, "TAXAmt"), taxed, 0.001);

        TReportWindow* goods = run(s.goodsSum);
        EXPECT_EQ(goods->footerText("Amt"), reports::totalText(amt));
        EXPECT_EQ(goods->footerText("TAXAmt"), reports::totalText(taxed));
        EXPECT_EQ(goods->footerText("UNITQTY"), reports::totalText(baseQty));
        EXPECT_EQ(goods->AcReport1->variable(s.pred == isSale ? "销售货款合计" : "进货货款合计"), reports::totalText(amt));

        for (const char* detail : {s.goodsDetail, s.partyDetail}) {
            TReportWindow* d = run(detail);
            EXPECT_EQ(lineCount(d), lines) << detail;
            EXPECT_NEAR(columnSum(d, "AMT"), amt, 0.001) << detail;
            EXPECT_NEAR(columnSum(d, "TAXAMT"), taxed, 0.001) << detail;
        }

        TReportWindow* party = run(s.partySum);
        EXPECT_EQ(party->footerText("Amt"), reports::totalText(amt));
        EXPECT_EQ(party->footerText("TAXAmt"), reports::totalText(taxed));
        EXPECT_EQ(party->footerText(party->spec().labelField), QStringLiteral("     合       计"));
    }

    // Orders: ordered, executed, stopped and open amounts.
    for (int type : {702, 701}) {
        auto isOrder = [type](const BookLine& l) { return l.billType == type; };
        const double ordered = expected(isOrder, [](const BookLine& l) { return orderAmount(l, l.qty); });
        const double done = expected(isOrder, [](const BookLine& l) { return orderAmount(l, l.wcQty); });
        const double stopped = expected(isOrder, [](const BookLine& l) { return orderAmount(l, l.stopQty); });
        const double openAmt = expected(isOrder, [](const BookLine& l) { return orderAmount(l, l.qty - l.wcQty - l.stopQty); });
        const double openQty = expected(isOrder, [](const BookLine& l) { return (l.qty - l.wcQty - l.stopQty) * l.rate; });
        TReportWindow* party = run(type == 702 ? "FormCLIENTXSDDHZB" : "FormVENDORCGDDHZTJB");
        EXPECT_EQ(party->footerText("TAXAMT"), reports::totalText(ordered)) << type;
        EXPECT_EQ(party->footerText("WCTAXAMT"), reports::totalText(done)) << type;
        EXPECT_EQ(party->footerText("ZhongZhiAmt"), reports::totalText(stopped)) << type;
        EXPECT_EQ(party->footerText("WEITAXAMT"), reports::totalText(openAmt)) << type;
        TReportWindow* goods = run(type == 702 ? "FormStoreXSDDHZB" : "FormStoreCGDDHZB");
        EXPECT_EQ(goods->footerText("TAXAmt"), reports::totalText(ordered)) << type;
        EXPECT_EQ(goods->footerText("WEIQTY"), reports::totalText(openQty)) << type;
        EXPECT_EQ(goods->footerText("WEITAXAmt"), reports::totalText(openAmt)) << type;
        // The details list every line with both options unticked.
        for (const char* name : {type == 702 ? "FormCLIENTXSDDMXB" : "FormVENDORCGDDMXB", type == 702 ? "FormStoreXSDDMXB" : "FormStoreCGDDMXB"}) {
            TReportWindow* d = open(name);
            check(d, "CheckBoxFlag")->setChecked(false);
            check(d, "CheckBoxSFLAG")->setChecked(false);
            click(d, "ToolButton5");
            const bool goodsSide = QString::fromLatin1(name).startsWith("FormStore");
            EXPECT_NEAR(columnSum(d, goodsSide ? "WZXAMT" : "WEITAXAMT"), openAmt, 0.001) << name;
            EXPECT_NEAR(columnSum(d, goodsSide ? "DHAMT" : "TAXAMT"), ordered, 0.001) << name;
        }
    }

    // Invoice list: posted deliveries and returns that want an invoice, bill by bill.
    const double billed = expected([](const BookLine& l) { return isSale(l); }, [](const BookLine& l) { return l.taxed(); });
    TReportWindow* inv = run("FormXSFaPiaoTJB");
    EXPECT_EQ(inv->rows()->rowCount(), 3);
    EXPECT_EQ(inv->footerText("SUMAMT"), reports::totalText(billed));
    EXPECT_EQ(inv->footerText("SUMQTY"), reports::totalText(50));
    EXPECT_EQ(inv->footerText("WeiKaiPiao"), reports::totalText(billed - 50));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(Reports, OrderDetailOptionsAndUnitFlag)
{
    writeBooks();
    TReportWindow* d = run("FormCLIENTXSDDMXB");
    // Ticked at creation: the completed A line and the stopped order are hidden; quantities in base units.
    ASSERT_EQ(lineCount(d), 1);
    EXPECT_DOUBLE_EQ(columnSum(d, "WEIQTY"), 2);
    check(d, "CheckBoxSFLAG")->setChecked(false);
    check(d, "CheckBoxUNIT")->setChecked(true);
    click(d, "ToolButton5");
    EXPECT_EQ(lineCount(d), 2);
    EXPECT_DOUBLE_EQ(columnSum(d, "ZhongZhiQTY"), 36);   // 3 boxes of 12
    check(d, "CheckBoxUNIT")->setChecked(false);
    click(d, "ToolButton5");
    EXPECT_DOUBLE_EQ(columnSum(d, "ZhongZhiQTY"), 3);
}

// The detail lists read group by group: a heading naming the goods or party, its lines, and a "小计"
// row summing them (quantities only where the group keeps to one unit); every row numbered in order.
// Totals over the procedure's lines count each line once, whatever the subtotals add.
TEST_P(Reports, DetailListsReadByGroupWithHeadingsAndSubtotals)
{
    writeBooks();
    const struct {
        const char *window, *key, *amount, *qty, *firstHeading;
        bool orders;
    } cases[] = {{"FormXSCKBILLMXB", "GOODSID", "AMT", "UNITQTY", "A", false},
                 {"FormCLIENTXSCKMXB", "CLIENTID", "TAXAMT", "UNITQTY", "好又多", false},
                 {"FormStoreDoubleMXB", "GOODSID", "TAXJIN", "UNITQTY", "A", false},
                 {"FormVENDORCGRKMXB", "VENDORID", "AMT", "UNITQTY", "太古", false},
                 {"FormStoreXSDDMXB", "GOODSID", "DHAMT", "DHQTY", "A", true},
                 {"FormVENDORCGDDMXB", "VENDORID", "WEITAXAMT", "WEIQTY", "可口", true},
                 {"FormGOODSXSCKMLRMXB", "GOODSID", "MLRAMT", "QUANTITY", "A", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        TReportWindow* w = open(c.window);
        if (c.orders) {
            check(w, "CheckBoxFlag")->setChecked(false);
            check(w, "CheckBoxSFLAG")->setChecked(false);
        }
        click(w, "ToolButton5");
        RowStoreModel* m = w->rows();
        m->fetchAll();
        const int id = modelSectionOf(m, "ID"), kind = modelSectionOf(m, "ROWKIND"), key = modelSectionOf(m, c.key),
                  label = modelSectionOf(m, "BILLCODE"), amount = modelSectionOf(m, c.amount), qty = modelSectionOf(m, c.qty),
                  unit = modelSectionOf(m, "UNIT");
        ASSERT_TRUE(id >= 0 && kind >= 0 && key >= 0 && label >= 0 && amount >= 0 && qty >= 0 && unit >= 0);
        ASSERT_GT(m->rowCount(), 0);
        EXPECT_TRUE(m->value(0, label).toString().startsWith(QString::fromUtf8(c.firstHeading))) << m->value(0, label).toString().toStdString();
        QSet<QString> groups, units;
        QString current;
        double amounts = 0, quantities = 0;
        int lines = 0;
        for (int r = 0; r < m->rowCount(); ++r) {
            EXPECT_EQ(m->value(r, id).toInt(), r + 1);
            const QString k = m->value(r, key).toString();
            switch (m->value(r, kind).toInt()) {
            case 1:
                EXPECT_FALSE(groups.contains(k)) << k.toStdString();   // each group once
                groups.insert(k);
                current = k;
                amounts = quantities = 0;
                units.clear();
                EXPECT_TRUE(m->isNull(r, amount));
                EXPECT_FALSE(m->value(r, label).toString().isEmpty());
                break;
            case 0:
                EXPECT_EQ(k, current);
                amounts += m->value(r, amount).toDouble();
                quantities += m->value(r, qty).toDouble();
                units.insert(m->value(r, unit).toString());
                ++lines;
                break;
            case 2:
                EXPECT_EQ(k, current);
                EXPECT_EQ(m->value(r, label).toString(), QStringLiteral("小计"));
                EXPECT_NEAR(m->value(r, amount).toDouble(), amounts, 0.001) << k.toStdString();
                if (units.size() == 1)
                    EXPECT_NEAR(m->value(r, qty).toDouble(), quantities, 1e-9) << k.toStdString();
                else
                    EXPECT_TRUE(m->isNull(r, qty)) << k.toStdString();
                break;
            default:
                ADD_FAILURE() << "row kind " << m->value(r, kind).toInt();
            }
        }
        EXPECT_EQ(m->value(m->rowCount() - 1, kind).toInt(), 2);
        EXPECT_EQ(lineCount(w), lines);
    }

    // A sold in its base unit and in boxes: no quantity subtotal; D in one unit: its own.
    TReportWindow* goods = run("FormXSCKBILLMXB");
    RowStoreModel* m = goods->rows();
    const int key = modelSectionOf(m, "GOODSID"), kind = modelSectionOf(m, "ROWKIND"), qty = modelSectionOf(m, "UNITQTY");
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->value(r, kind).toInt() == 2 && m->value(r, key).toString() == "A")
            EXPECT_TRUE(m->isNull(r, qty));
        else if (m->value(r, kind).toInt() == 2 && m->value(r, key).toString() == "D")
            EXPECT_DOUBLE_EQ(m->value(r, qty).toDouble(), 3);

    // The procedure's lines statement totals every line once.
    const reports::ReportSpec* s = reports::findReportSpec("TFormXSCKBILLMXB");
    QList<reports::FilterValue> none(s->filters.size());
    const ProcResult r = db().callStreamed(s->sql, {reports::buildWhere(*s, none, db().dialect()), 0});
    ASSERT_TRUE(r.stream);
    const double amt = expected(isSale, [](const BookLine& l) { return l.amount(); });
    EXPECT_NEAR(db().scalar("SELECT SUM(X.AMT) FROM (" + r.lines.sql + ") X", r.lines.params).toDouble(), amt, 0.001);
}

// The lists by goods, of bills and of orders, are read a few goods at a time: the rows and their order
// are those of the one statement a whole read runs, across goods whose codes run against their keys, a
// code two goods share, and lines of a goods taken out of GOODS, which come last. The order lists' open
// lines are the lines a plain statement finds open, before and after the bills executing some are unposted.
TEST_P(Reports, GoodsListsReadGoodsByGoodsAsTheWholeStatementOrdersThem)
{
    writeBooks();
    QList<BookLine> bought, sold;
    int n = 0;
    for (const QString& id : insertCodedGoods()) {
        ++n;
        bought << priced(id, 50, 2.0 + n);
        sold << priced(id, n, 9.0 + n) << priced(id, 1, 8.5);
    }
    book(1, "V1", QDate(2015, 1, 3), bought);
    book(2, "K2", QDate(2015, 1, 9), sold.mid(0, 8));
    book(2, "K1", QDate(2015, 1, 9), sold.mid(8));
    book(12, "K1", QDate(2015, 1, 21), {priced("G3", 1, 12.0), priced("GX", 1, 9.0)});
    // The first goods by code with more lines than the first page holds, bought and sold on two dates each:
    // its first page is read on its own and the rest of its lines after it.
    const QString first = db().scalar("SELECT GOODSID FROM GOODS ORDER BY CODE, GOODSID LIMIT 1").toString();
    for (const auto& [type, party, date] : {std::tuple{1, "V2", QDate(2015, 1, 20)}, std::tuple{1, "V1", QDate(2015, 1, 4)},
                                            std::tuple{2, "K1", QDate(2015, 1, 25)}, std::tuple{2, "K2", QDate(2015, 1, 11)}}) {
        QList<BookLine> many;
        for (int i = 0; i < 40; ++i)
            many << priced(first, 1, 3.0 + i);
        book(type, party, date, many);
    }
    // Orders of the same goods, several lines of a goods on one bill.
    const QString so = book(702, "K2", QDate(2015, 1, 9), sold.mid(0, 8));
    book(702, "K1", QDate(2015, 1, 12), sold.mid(8) + QList<BookLine>{priced("G4", 2, 9.0)});
    const QString po = book(701, "V2", QDate(2015, 1, 10), bought.mid(4) + bought.mid(0, 2));
    // A delivery and a receipt executing the first line of an order each in full: the open lines leave them out.
    BookLine delivered = sold.at(0), received = bought.at(4);
    delivered.reItem = so + "-0001";
    received.reItem = po + "-0001";
    const QString delivery = book(2, "K2", QDate(2015, 1, 13), {delivered});
    const QString receipt = book(1, "V2", QDate(2015, 1, 13), {received});
    // A goods whose lines outlive it.
    db().exec("DELETE FROM GOODSUNIT WHERE GOODSID = 'GX'");
    db().exec("DELETE FROM GOODS WHERE GOODSID = 'GX'");
    for (const bool reopened : {false, true}) {
        // Unposting the delivery and the receipt opens the order lines they executed again.
        if (reopened)
            for (const auto& [bill, table] : {std::pair{delivery, "STOREXSCKM"}, std::pair{receipt, "STORECGRKM"}})
                ASSERT_EQ(db().call("STORE_Tally_DEL", {bill, QString::fromLatin1(table)}).output(3).toInt(), 2) << table;
        for (const char* window : {"TFormXSCKBILLMXB", "TFormStoreDoubleMXB", "TFormGOODSXSCKMLRMXB", "TFormStoreXSDDMXB", "TFormStoreCGDDMXB"}) {
            SCOPED_TRACE(std::string(window) + (reopened ? ", executing bills unposted" : ""));
            const reports::ReportSpec* s = reports::findReportSpec(window);
            QList<reports::FilterValue> values(s->filters.size());
            // The order lists also as they open, with the open lines only.
            int openOnly = -1;
            for (int i = 0; i < s->filters.size(); ++i)
                if (s->filters[i].clause.contains("UNITQTY <> WCQTY"))
                    openOnly = i;
            for (const int pass : {0, 1, 2, 3}) {
                const bool dated = pass % 2 == 1;
                if (pass >= 2 && openOnly < 0)
                    break;
                if (openOnly >= 0)
                    values[openOnly].ticked = pass >= 2;
                values[0].ticked = dated;
                values[0].from = QDate(2015, 1, 9);
                values[0].to = QDate(2015, 1, 31);
                const QVariantList params{reports::buildWhere(*s, values, db().dialect()), 0};
                const ProcResult whole = db().call(s->sql, params);
                const ProcResult streamed = db().callStreamed(s->sql, params);
                ASSERT_TRUE(whole.rows && streamed.stream);
                const RowSet read = readAll(*streamed.stream);
                // What the first page is planned with stays inside the call.
                if (db().dialect().isPostgres())
                    EXPECT_EQ(db().scalar("SELECT current_setting('random_page_cost')").toString(), "4");
                EXPECT_EQ(read.columns, whole.rows->columns);
                ASSERT_EQ(read.rows, whole.rows->rows);
                if (pass >= 2) {
                    // The open lines are those a plain statement finds open, the executed first line only
                    // while the bill executing it is posted.
                    const QString orders = QString(window) == "TFormStoreXSDDMXB" ? "STOREXSDD" : "STORECGDD";
                    QStringList lines, open;
                    for (int r = 0; r < read.size(); ++r)
                        if (read.value(r, "ROWKIND").toInt() == 0)
                            lines << read.value(r, "BILLID").toString() + "|" + read.value(r, "ITEMNO").toString();
                    for (const QVariantList& r :
                         db().query(QStringLiteral("SELECT M.BILLID || '|' || D.ITEMNO FROM %1M M JOIN %1D D ON D.BILLID = M.BILLID"
                                                   " WHERE M.FLAGPOST = 1 AND D.UNITQTY <> COALESCE(D.WCQTY, 0)%2")
                                        .arg(orders, dated ? QStringLiteral(" AND M.BILLDATE >= ? AND M.BILLDATE <= ?") : QString()),
                                    dated ? QVariantList{values[0].from, values[0].to} : QVariantList{})
                             .rows)
                        open << r.value(0).toString();
                    lines.sort();
                    open.sort();
                    EXPECT_EQ(lines, open);
                    const QString executed = (orders == "STOREXSDD" ? so : po) + "|" + (orders == "STOREXSDD" ? so : po) + "-0001";
                    EXPECT_EQ(lines.contains(executed), reopened);
                }
                // Goods by code, then key; the stray goods last.
                QStringList order;
                for (int r = 0; r < read.size(); ++r)
                    if (read.value(r, "ROWKIND").toInt() == 1)
                        order << read.value(r, "GOODSID").toString();
                ASSERT_FALSE(order.isEmpty());
                const bool stray = order.contains("GX");
                EXPECT_EQ(stray, QString(window) != "TFormStoreDoubleMXB" || !dated);
                if (stray) {
                    EXPECT_EQ(order.last(), "GX");
                    order.removeAll("GX");
                }
                QStringList keys;
                for (const QString& id : order)
                    keys << db().scalar("SELECT CODE FROM GOODS WHERE GOODSID = ?", {id}).toString() + QChar(1) + id;
                QStringList sorted = keys;
                sorted.sort();
                EXPECT_EQ(keys, sorted);
            }
        }
    }
}

// The sales and purchasing line lists show every posted line once, in their order: by party (or by the
// key chosen in the plain lists), then by date, bill number, line, kind and bill. Bills of both kinds of
// one party on one day make the ties the order has to settle.
TEST_P(Reports, LineListsShowEveryPostedLineInTheirOrder)
{
    writeBooks();
    book(2, "K1", QDate(2015, 1, 5), {priced("C", 1, 3.00)});
    book(12, "K1", QDate(2015, 1, 5), {priced("D", 1, 7.30, 100, 13, {}, "02")});
    book(1, "V1", QDate(2015, 1, 2), {priced("D", 4, 4.00)});
    book(7, "V1", QDate(2015, 1, 2), {priced("A", 1, 3.00)});
    const auto text = [](const QVariant& v) {
        return v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString().trimmed();
    };
    const struct {
        const char *partyList, *list, *key, *bills, *returns;
        int billType, returnType;
    } sides[] = {{"FormCLIENTXSCKMXB", "FormXSMXB", "CLIENTID", "STOREXSCK", "STOREXSTH", 2, 12},
                 {"FormVENDORCGRKMXB", "FormCGMXB", "VENDORID", "STORECGRK", "STORECGTH", 1, 7}};
    for (const auto& s : sides) {
        SCOPED_TRACE(s.partyList);
        // The posted lines as the bills hold them, in the party list's order.
        QString half = QStringLiteral("SELECT M.%1, M.BILLDATE, M.CODE, D.ITEMNO, %2 AS BILLTYPE, M.BILLID, G.CODE AS GOODSCODE"
                                      " FROM %3M M JOIN %3D D ON D.BILLID = M.BILLID JOIN GOODS G ON G.GOODSID = D.GOODSID"
                                      " WHERE M.FLAGPOST = 1");
        const QString lineSql = half.arg(QLatin1String(s.key)).arg(s.billType).arg(QLatin1String(s.bills)) + " UNION ALL " +
                                half.arg(QLatin1String(s.key)).arg(s.returnType).arg(QLatin1String(s.returns));
        const RowSet expected = db().query(lineSql + " ORDER BY 1, 2, 3, 4, 5, 6");
        ASSERT_GT(expected.rows.size(), 5);

        TReportWindow* w = run(s.partyList);
        RowStoreModel* m = w->rows();
        m->fetchAll();
        const int kind = modelSectionOf(m, "ROWKIND");
        const QList<int> cols{modelSectionOf(m, s.key), modelSectionOf(m, "BILLDATE"), modelSectionOf(m, "BILLCODE"),
                              modelSectionOf(m, "ITEMNO"), modelSectionOf(m, "BILLTYPE"), modelSectionOf(m, "BILLID")};
        QStringList shown, wanted;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->value(r, kind).toInt() == 0) {
                QStringList line;
                for (int c : cols)
                    line << text(m->value(r, c));
                shown << line.join(QLatin1Char('|'));
            }
        for (const QVariantList& r : expected.rows) {
            QStringList line;
            for (int c = 0; c < 6; ++c)
                line << text(r[c]);
            wanted << line.join(QLatin1Char('|'));
        }
        EXPECT_EQ(shown, wanted);

        // The plain list by each of its keys, then by date, bill number and line: the same lines in that order.
        TReportWindow* list = open(s.list);
        const struct {
            const char* field;
            int column;   // of the lines above
        } keys[] = {{s.key, 0}, {"BILLDATE", 1}, {"GOODSCODE", 6}};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(keys[k].field);
            QList<QVariantList> byKey = db().query(lineSql + " ORDER BY 2, 3, 4, 5, 6").rows;
            std::stable_sort(byKey.begin(), byKey.end(), [&](const QVariantList& a, const QVariantList& b) {
                return text(a[keys[k].column]) < text(b[keys[k].column]);
            });
            QStringList wantedIds;
            for (const QVariantList& r : byKey)
                wantedIds << QStringLiteral("%1-%2-%3").arg(text(r[5]), text(r[3]), text(r[4]));
            list->findChild<QRadioButton*>(QStringLiteral("RadioGroup1Item%1").arg(k))->setChecked(true);
            click(list, "ToolButton5");
            RowStoreModel* rows = list->rows();
            rows->fetchAll();
            const int id = modelSectionOf(rows, "ITEMNO_BILLTYPE");
            QStringList ids;
            for (int r = 0; r < rows->rowCount(); ++r)
                ids << rows->value(r, id).toString();
            EXPECT_EQ(ids, wantedIds);
        }
    }
}

// The plain line lists by goods code read a few codes at a time and show the rows of the whole statement
// in its order: goods sharing a code with their lines by date across them, lines of a goods no longer in
// GOODS where the engine sorts a missing code, over the whole history and over a range; with and without
// such lines, and with every part read by the goods index or from the bills of the range.
TEST_P(Reports, LineListsByGoodsCodeReadCodeByCodeAsTheWholeStatement)
{
    writeBooks();
    QList<BookLine> bought, sold;
    int n = 0;
    for (const QString& id : insertCodedGoods()) {
        bought << priced(id, 100, 4.0);
        sold << priced(id, 1 + n++, 9.0);
    }
    for (const auto& [party, day] : {std::pair{"1", 3}, std::pair{"2", 9}, std::pair{"1", 9}, std::pair{"2", 21}}) {
        book(1, QStringLiteral("V") + party, QDate(2015, 1, day), day == 9 ? bought.mid(1) : bought);
        book(2, QStringLiteral("K") + party, QDate(2015, 1, day + 1), day == 3 ? sold.mid(0, 4) : sold);
    }
    // G3 shares its code with G2 and moves on days G2 does not.
    book(7, "V2", QDate(2015, 1, 4), {priced("G3", 1, 9.0)});
    book(12, "K2", QDate(2015, 1, 5), {priced("G3", 1, 9.0), priced("G6", 1, 9.0)});
    // Besides as the window chooses: every part by the goods index, and every part that may be from the
    // bills of the range (SQLite; PostgreSQL reads by the goods index alone).
    const std::function<qint64(qint64)> reading[] = {[](qint64 most) { return most; }, [](qint64) { return qint64(0); }};
    for (const bool gone : {false, true}) {
        if (gone) {
            db().exec("DELETE FROM GOODSUNIT WHERE GOODSID = 'GX'");
            db().exec("DELETE FROM GOODS WHERE GOODSID = 'GX'");
        }
        for (const char* window : {"FormXSMXB", "FormCGMXB"}) {
            TReportWindow* w = open(window);
            const reports::ReportSpec* spec = reports::findReportSpec(QStringLiteral("T") + window);
            int dateAt = -1, sortAt = -1;
            for (int i = 0; i < spec->filters.size(); ++i) {
                if (spec->filters[i].kind == reports::FilterKind::Date)
                    dateAt = i;
                if (spec->filters[i].sort)
                    sortAt = i;
            }
            ASSERT_GE(dateAt, 0);
            ASSERT_GE(sortAt, 0);
            for (const bool ranged : {false, true}) {
                SCOPED_TRACE(std::string(window) + (ranged ? ", a range" : ", the whole history") + (gone ? ", a goods gone" : ""));
                QList<reports::FilterValue> values(spec->filters.size());
                values[sortAt].item = spec->goodsCodeSort;
                values[dateAt].ticked = ranged;
                values[dateAt].from = QDate(2015, 1, 4);
                values[dateAt].to = QDate(2015, 1, 10);
                QStringList wanted;
                for (const QVariantList& r : db().query(reports::buildSql(*spec, values, db().dialect())).rows)
                    wanted << r.value(0).toString();
                ASSERT_GT(wanted.size(), 10);

                check(w, "CheckBox20")->setChecked(ranged);
                w->findChild<QDateEdit*>("DateTimePicker21")->setDate(values[dateAt].from);
                w->findChild<QDateEdit*>("DateTimePicker22")->setDate(values[dateAt].to);
                w->findChild<QRadioButton*>(QStringLiteral("RadioGroup1Item%1").arg(spec->goodsCodeSort))->setChecked(true);
                click(w, "ToolButton5");
                RowStoreModel* rows = w->rows();
                rows->fetchAll();
                const int id = modelSectionOf(rows, "ITEMNO_BILLTYPE"), goodsId = modelSectionOf(rows, "GOODSID");
                QStringList shown, goodsShown;
                for (int r = 0; r < rows->rowCount(); ++r) {
                    shown << rows->value(r, id).toString();
                    goodsShown << rows->value(r, goodsId).toString();
                }
                EXPECT_EQ(shown, wanted);
                // Pages of two and four rows: a code of more rows read in slices by date, cut at a day of two
                // bills and at the code's last day; or its first page sorted and limited on its own and the
                // rest of it after, as the window reads it.
                for (int k = 0; k < int(std::size(reading)); ++k)
                    for (const int page : {2, 4})
                        for (const bool paged : {false, true}) {
                            SCOPED_TRACE(std::string(k == 0 ? "by the goods index" : "from the bills") + ", a page of " + std::to_string(page)
                                         + (paged ? ", a code's first page on its own" : ""));
                            const reports::ReportSpec& sp = *spec;
                            const Dialect& d = db().dialect();
                            auto stream = server::goodsCodeByCode(
                                db(), spec->goodsLineTables,
                                [&](const QString& test, bool withinCode, int onePage) {
                                    Statement st{reports::goodsCodePartSql(sp, values, d, test, withinCode), {}};
                                    if (paged && onePage > 0) {
                                        st.bulkSql = st.sql;
                                        st.sql = reports::goodsCodePartSql(sp, values, d, test, withinCode, onePage);
                                    }
                                    return st;
                                },
                                reading[k], page, spec->goodsCodeThen);
                            QStringList read;
                            QVariantList row;
                            while (stream->next(row))
                                read << row.value(0).toString();
                            EXPECT_EQ(read, wanted);
                        }
                // The stray goods' lines where the engine puts a missing code; the lines of the shared code mixed.
                if (gone) {
                    ASSERT_TRUE(goodsShown.contains("GX"));
                    EXPECT_EQ(goodsShown.first() == "GX", db().engine() == Engine::Sqlite);
                    EXPECT_EQ(goodsShown.last() == "GX", db().engine() == Engine::Postgres);
                }
                const int g2 = int(goodsShown.indexOf("G2")), g3 = int(goodsShown.indexOf("G3"));
                ASSERT_GE(g2, 0);
                ASSERT_GE(g3, 0);
                EXPECT_LT(g3, goodsShown.lastIndexOf("G2"));
                EXPECT_GT(goodsShown.lastIndexOf("G3"), g2);
            }
        }
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(Reports, FiltersNarrowTheRowsAndBadInputGivesAnEmptyList)
{
    writeBooks();
    TReportWindow* w = open("FormXSMXB");
    // A bill dated on either bound is included.
    check(w, "CheckBox20")->setChecked(true);
    w->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 5));
    w->findChild<QDateEdit*>("DateTimePicker22")->setDate(QDate(2015, 1, 20));
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 4);
    EXPECT_EQ(w->AcReport1->variable("开始日期"), QStringLiteral("2015-01-05"));
    // Reversed dates: nothing, and no message.
    w->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 21));
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 0);
    check(w, "CheckBox20")->setChecked(false);

    // The client picked through the list.
    setPickRunner([](PickListDialog& d) {
        for (int r = 0; r < d.rows().size(); ++r)
            if (d.rows().value(r, "CLIENTID").toString() == "K2")
                d.setCurrentRow(r);
        return int(QDialog::Accepted);
    });
    w->findChild<QPushButton*>("ButtonVendor")->click();
    setPickRunner({});
    EXPECT_EQ(edit(w, "EditVendorname")->text(), QStringLiteral("沃尔玛"));
    check(w, "CheckBoxVendor")->setChecked(true);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 2);
    EXPECT_EQ(w->AcReport1->variable("客户"), QStringLiteral("沃尔玛"));
    check(w, "CheckBoxVendor")->setChecked(false);

    // Goods codes are matched literally, without regard to case; quotes and % find nothing and break nothing.
    check(w, "CheckBoxGOODSCODE")->setChecked(true);
    const struct {
        const char* typed;
        int rows;
    } cases[] = {{"a", 3}, {"d", 1}, {"x' OR '1'='1", 0}, {"%", 0}, {"_", 0}, {"  ", 5}};
    for (const auto& c : cases) {
        edit(w, "EditGOODSCODE")->setText(QString::fromUtf8(c.typed));
        click(w, "ToolButton5");
        EXPECT_EQ(w->rows()->rowCount(), c.rows) << c.typed;
    }
    check(w, "CheckBoxGOODSCODE")->setChecked(false);

    // A category with its goods; a deleted goods simply has no lines.
    w->findChild<QLineEdit*>("EditGOODSTYPECODE")->setText("01");
    check(w, "CheckBoxGOODSTYPE")->setChecked(true);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 3);
    w->findChild<QLineEdit*>("EditGOODSTYPECODE")->setText("09'");
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 0);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The summaries read the deliveries or receipts and their returns each with the window's condition: every
// filter narrows both kinds of bill alike, a return in the range or of the party counted against its bills
// and one outside them left out.
TEST_P(Reports, SummariesApplyTheirFiltersToBillsAndReturnsAlike)
{
    writeBooks();
    // The row of a pick list holding the key, chosen through the picker's button.
    const auto pick = [&](TReportWindow* w, const char* button, const QString& column, const QString& key) {
        setPickRunner([column, key](PickListDialog& d) {
            for (int r = 0; r < d.rows().size(); ++r)
                if (d.rows().value(r, column).toString() == key)
                    d.setCurrentRow(r);
            return int(QDialog::Accepted);
        });
        w->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        setPickRunner({});
    };
    const auto dates = [&](QDate from, QDate to) {
        return [=, this](TReportWindow* w, bool) {
            w->findChild<QDateEdit*>("DateTimePicker21")->setDate(from);
            w->findChild<QDateEdit*>("DateTimePicker22")->setDate(to);
            check(w, "CheckBox20")->setChecked(true);
        };
    };
    const auto party = [&](const char* client, const char* vendor) {
        return [=, this](TReportWindow* w, bool sales) {
            pick(w, "Button5", sales ? "CLIENTID" : "VENDORID", sales ? client : vendor);
            check(w, "CheckBox4")->setChecked(true);
        };
    };
    const struct {
        const char* filter;
        std::function<void(TReportWindow*, bool sales)> set;
        std::function<bool(const BookLine&, bool sales)> keeps;
        bool goodsOnly;
    } filters[] = {
        // The returns' dates, 18 and 25 January, are in the first range and out of the second.
        {"dates with the returns", dates(QDate(2015, 1, 16), QDate(2015, 1, 31)),
         [](const BookLine& l, bool) { return l.date >= QDate(2015, 1, 16); }, false},
        {"dates before the returns", dates(QDate(2015, 1, 1), QDate(2015, 1, 17)),
         [](const BookLine& l, bool) { return l.date <= QDate(2015, 1, 17); }, false},
        // K1 and V1 have a return each, K2 and V2 none.
        {"party with a return", party("K1", "V1"), [](const BookLine& l, bool sales) { return l.party == (sales ? "K1" : "V1"); }, false},
        {"party without", party("K2", "V2"), [](const BookLine& l, bool sales) { return l.party == (sales ? "K2" : "V2"); }, false},
        {"warehouse",
         [&](TReportWindow* w, bool) {
             pick(w, "Button3", "STOREID", "02");
             check(w, "CheckBox2")->setChecked(true);
         },
         [](const BookLine& l, bool) { return l.store == "02"; }, true},
        {"goods code",
         [&](TReportWindow* w, bool) {
             check(w, "CheckBoxGOODSCODE")->setChecked(true);
             edit(w, "EditGOODSCODE")->setText("c");
         },
         [](const BookLine& l, bool) { return l.goods == "C"; }, true},
    };
    const struct {
        const char* window;
        bool sales, goods;
    } windows[] = {{"FormXSCKBILLHZTJB", true, true}, {"FormStoreDoubleHZTJB", false, true},
                   {"FormCLIENTXSCKHZTJB", true, false}, {"FormVENDORCGRKHZTJB", false, false}};
    for (const auto& win : windows)
        for (const auto& f : filters) {
            if (f.goodsOnly && !win.goods)
                continue;
            SCOPED_TRACE(std::string(win.window) + ", " + f.filter);
            const auto kept = [&](const BookLine& l) { return (win.sales ? isSale(l) : isPurchase(l)) && f.keeps(l, win.sales); };
            // Each case keeps some lines of its side and leaves others out; between them the cases keep a return
            // and leave one out.
            const auto count = [&](auto pred) { return expected(pred, [](const BookLine&) { return 1.0; }); };
            ASSERT_GT(count(kept), 0);
            ASSERT_LT(count(kept), count(win.sales ? isSale : isPurchase));
            TReportWindow* w = open(win.window);
            f.set(w, win.sales);
            click(w, "ToolButton5");
            EXPECT_EQ(w->footerText("Amt"), reports::totalText(expected(kept, [](const BookLine& l) { return l.amount(); })));
            EXPECT_EQ(w->footerText("TAXAmt"), reports::totalText(expected(kept, [](const BookLine& l) { return l.taxed(); })));
        }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(Reports, EveryWindowOpensRunsEmptyAndShowsItsColumns)
{
    int n = 0;
    for (const reports::ReportSpec& s : reports::reportSpecs()) {
        SCOPED_TRACE(s.className.toStdString());
        TReportWindow* w = open(s.className);
        ASSERT_TRUE(w);
        // A report of one party runs for a party that has nothing.
        for (const reports::Filter& f : s.filters)
            if (!f.required.isEmpty())
                w->findChild<QLineEdit*>(reports::resolved(f).keyEdit)->setText(QStringLiteral("-"));
        click(w, "ToolButton5");
        EXPECT_EQ(w->objectName(), s.formName());
        EXPECT_TRUE(w->isOpen());
        EXPECT_EQ(w->rows()->rowCount(), 0);
        for (const reports::Column& c : s.columns)
            EXPECT_GE(modelSectionOf(w->rows(), c.field), 0) << c.field.toStdString();
        for (const reports::Total& t : s.totals)
            EXPECT_EQ(w->footerText(t.field).remove(QLatin1Char('%')), QStringLiteral("0.00"));
        ++n;
        delete w;
    }
    EXPECT_EQ(n, 45);
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(Reports, DetailProceduresRefuseAConditionThatIsNotOne)
{
    for (const QString& name : server::reportProcedureNames()) {
        EXPECT_TRUE(ProcRegistry::instance().has(name)) << name.toStdString();
        EXPECT_THROW(db().call(name, {QStringLiteral("1=1; DELETE FROM GOODS"), 0}), DbError) << name.toStdString();
    }
}

TEST_P(Reports, PrintGuardPreviewExportAndDrillDown)
{
    writeBooks();
    QTemporaryDir dir;
    TReportWindow::setTemplateFolder(dir.path());
    QStringList shown, heading;
    TReportWindow::setPreviewRunner([&](printing::Report& r, bool design) {
        heading = design ? QStringList() : r.render()->pageTexts(0).filter(QStringLiteral("至"));
        shown << (design ? "design" : "preview") + QStringLiteral(":") + QString::number(r.dataSet(QStringLiteral("销售按单毛利计算（不含税价）"))
                                                                                            ? r.dataSet(QStringLiteral("销售按单毛利计算（不含税价）"))->rowCount()
                                                                                            : -1);
        r.exportPdf(dir.filePath("out.pdf"));
    });
    QList<QPair<QString, QString>> opened;
    setBillOpener([&](const QString& form, const QString&, const QString&) { opened << qMakePair(form, QString()); });

    TReportWindow* w = open("FormXSFaPiaoTJB");
    click(w, "ToolButton8");
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("请先进行汇总！")});
    click(w, "ToolButton4");   // nothing to open before a run
    EXPECT_TRUE(opened.isEmpty());
    // The invoice status choice: issued, not issued.
    w->findChild<QRadioButton*>("RadioGroup1Item1")->setChecked(true);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 1);
    w->findChild<QRadioButton*>("RadioGroup1Item2")->setChecked(true);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 2);
    w->findChild<QRadioButton*>("RadioGroup1Item0")->setChecked(true);
    click(w, "ToolButton5");
    // No template: print does nothing; print format opens the designer on a new one.
    click(w, "ToolButton8");
    EXPECT_TRUE(shown.isEmpty());
    click(w, "ToolButton2");
    EXPECT_EQ(shown, QStringList{"design:3"});
    // With the shipped template the preview gets the rows.
    QFile::copy(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report/FormXSFaPiaoTJB.apt"), dir.filePath("FormXSFaPiaoTJB.apt"));
    click(w, "ToolButton8");
    EXPECT_EQ(shown.last(), QStringLiteral("preview:3"));
    EXPECT_GT(QFile(dir.filePath("out.pdf")).size(), 0);
    // The heading names the date range the rows were chosen by, and none when the dates were left open.
    auto* dates = w->findChild<QCheckBox*>("CheckBox20");
    for (const bool ticked : {true, false}) {
        dates->setChecked(ticked);
        click(w, "ToolButton5");
        click(w, "ToolButton8");
        EXPECT_EQ(heading.size(), ticked ? 1 : 0) << heading.join('|').toStdString();
    }

    // Drill-down opens the current row's bill.
    w->list()->setCurrentIndex(w->list()->model()->index(0, 0));
    click(w, "ToolButton4");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, billTargetOf(2)->formName);

    // Export writes the shown rows; a cancelled dialog writes nothing.
    services.files->nextSave = dir.filePath("list.xls");
    click(w, "ToolButton3");
    EXPECT_GT(QFile(dir.filePath("list.xls")).size(), 0);
    EXPECT_TRUE(services.files->lastSuggested.startsWith(QStringLiteral("销售发票清单报表")));

    TReportWindow::setTemplateFolder({});
    TReportWindow::setPreviewRunner({});
    setBillOpener({});
}

TEST_P(Reports, LayoutsStartFromTheDescriptionAndAreKept)
{
    const LayoutEditing editing;
    // Tree list: the editor lists the described columns; hiding one shows at once and in the next window.
    TDBOperation::dialogRunner() = [](QDialog& d) {
        auto* t = qobject_cast<TreeLayoutDialog*>(&d);
        EXPECT_TRUE(t);
        if (!t)
            return int(QDialog::Rejected);
        // The description's columns shown, the rest of the result's hidden.
        const auto& rows = t->editor().rows();
        EXPECT_EQ(std::count_if(rows.cbegin(), rows.cend(), [](const TreeLayoutRow& r) { return r.visible; }),
                  reports::findReportSpec("TFormXSMXB")->columns.size());
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].field == QStringLiteral("EMPNAME"))
                t->editor().setVisible(r, false);
        return int(QDialog::Accepted);
    };
    auto shown = [](QWidget* w, const char* list, const char* field) {
        auto* host = dynamic_cast<ListColumnsHost*>(w->findChild<QAbstractItemView*>(QString::fromLatin1(list)));
        const int i = host->columns().indexOfField(QString::fromLatin1(field));
        return i >= 0 && host->columns().at(i).visible;
    };
    TReportWindow* tree = open("FormXSMXB");
    EXPECT_TRUE(shown(tree, "cxDBTreeList2013", "EMPNAME"));
    click(tree, "TBsetbillcol");
    EXPECT_FALSE(shown(tree, "cxDBTreeList2013", "EMPNAME"));
    EXPECT_FALSE(shown(open("FormXSMXB"), "cxDBTreeList2013", "EMPNAME"));

    // Grid: the template operator's rows written from the description, edited and saved, shape the next window.
    TDBOperation::columnSettingsDialog() = [](TDBOperation& op) {
        GridLayoutDialog d(op.connection(), op.MasterTableName);
        for (GridLayoutRow& r : d.editor().rows())
            if (r.field == QStringLiteral("UNIT"))
                r.showFlag = 0;
        EXPECT_TRUE(d.editor().save());
    };
    TReportWindow* grid = open("FormXSCKBILLMXB");
    EXPECT_TRUE(shown(grid, "DetailGrid", "UNIT"));
    click(grid, "TBsetbillcol");
    EXPECT_FALSE(shown(open("FormXSCKBILLMXB"), "DetailGrid", "UNIT"));
    EXPECT_TRUE(shown(open("FormXSCKBILLMXB"), "DetailGrid", "BILLCODE"));

}

TEST_P(Reports, RunWhileAnotherWorkstationPostsAndTreeExport)
{
    writeBooks();
    TReportWindow* w = run("FormXSMXB");
    EXPECT_EQ(w->rows()->rowCount(), 5);
    // The books change on another connection while the window holds its rows.
    book(2, "K2", QDate(2015, 1, 27), {priced("A", 1, 5.00)});
    EXPECT_EQ(w->rows()->rowCount(), 5);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 6);

    QTemporaryDir dir;
    services.files->nextSave = dir.filePath("lines.txt");
    w->exportTree(1);
    QFile f(dir.filePath("lines.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_GT(f.size(), 0);
    EXPECT_TRUE(services.files->lastSuggested.startsWith(QStringLiteral("销售明细表")));
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST(ReportConditions, BuiltFromTickedFiltersWithQuotedValues)
{
    const reports::ReportSpec* s = reports::findReportSpec("TFormXSCKBILLMXB");
    ASSERT_TRUE(s);
    const Dialect lite(Engine::Sqlite), pg(Engine::Postgres);
    QList<reports::FilterValue> v(s->filters.size());
    EXPECT_EQ(reports::buildWhere(*s, v, lite), s->head);
    v[1].ticked = true;   // store ticked without a key: no clause, an empty variable
    EXPECT_EQ(reports::buildWhere(*s, v, lite), s->head);
    EXPECT_EQ(reports::filterVariables(*s, v).value("仓库"), QString());
    v[1].key = "0'1";
    v[1].name = "一号仓";
    v[4].ticked = true;
    v[4].key = "  A_1 ";
    const QString w = reports::buildWhere(*s, v, pg);
    EXPECT_TRUE(w.contains(" AND VIEWXSCK.STOREID = '0''1'")) << w.toStdString();
    EXPECT_TRUE(w.contains("CODE ILIKE '%  A\\_1 %' ESCAPE '\\'")) << w.toStdString();
    EXPECT_LT(w.indexOf("STOREID"), w.indexOf("CODE"));
    EXPECT_EQ(reports::filterVariables(*s, v).value("仓库"), QStringLiteral("一号仓"));
    v[1].ticked = false;
    EXPECT_EQ(reports::typedText(v[1]), QStringLiteral("GGGG"));
    EXPECT_EQ(reports::typedText(v[4]), QStringLiteral("  A_1 "));
    EXPECT_EQ(reports::totalText(1234567.125), QStringLiteral("1,234,567.13"));
    EXPECT_EQ(reports::totalText(-1.125 - 1.0), QStringLiteral("-2.13"));
    EXPECT_EQ(reports::totalText(123456789.12), QStringLiteral("123,456,789.12"));
}

// The order lists by party and the invoice lists read in their own order whatever the conditions: the
// orders party by party, then by date, number and line; the invoices deliveries and returns together by
// date, number, key and type. A date range or a party keeps just those rows, in the same order.
TEST_P(Reports, OrderAndInvoiceListsKeepTheirOrderUnderEveryCondition)
{
    writeBooks();
    // More bills on the same days for the same parties, several lines each, so the order is more than
    // the order the bills were written in.
    book(702, "K2", QDate(2015, 1, 3), {priced("C", 1, 2.0), priced("A", 2, 6.0), priced("D", 1, 8.0, 100, 13, {}, "02")});
    book(702, "K1", QDate(2015, 1, 2), {priced("D", 4, 8.0, 100, 13, {}, "02")});
    book(702, "K1", QDate(2015, 1, 3), {priced("C", 2, 2.0), priced("A", 1, 6.0)});
    book(702, "K1", QDate(2015, 1, 3), {priced("A", 1, 6.0)}, false);   // not posted: never listed
    const QString po = book(701, "V1", QDate(2015, 1, 1), {priced("C", 5, 1.0), priced("A", 1, 3.0)});
    book(701, "V2", QDate(2015, 1, 1), {priced("D", 2, 4.0, 100, 13, {}, "02")});
    // A purchase order stopped as the window's stop command does it: its lines stay open, the order stopped.
    const QString stopped = book(701, "V1", QDate(2015, 1, 1), {priced("D", 3, 4.0, 100, 13, {}, "02"), priced("A", 1, 3.0)});
    db().exec("UPDATE STORECGDDM SET SFLAG = 1 WHERE BILLID = ?", {stopped});
    db().exec("UPDATE STORECGDDD SET ZhongZhiQTY = UNITQTY - COALESCE(WCQTY, 0) WHERE BILLID = ?", {stopped});
    // A receipt executing the whole of the purchase order's first line: the open lines leave it out.
    BookLine received = priced("C", 5, 1.0);
    received.reItem = po + "-0001";
    book(1, "V1", QDate(2015, 1, 2), {received});
    book(2, "K2", QDate(2015, 1, 5), {priced("C", 1, 3.0)}, true, {{"YaoPiaoFlag", 1}});
    book(12, "K2", QDate(2015, 1, 5), {priced("C", 1, 3.0)}, true, {{"YaoPiaoFlag", 1}});
    book(2, "K1", QDate(2015, 1, 5), {priced("C", 1, 3.0)});   // wants no invoice: not listed
    book(1, "V2", QDate(2015, 1, 15), {priced("C", 3, 1.0)}, true, {{"YaoPiaoFlag", 1}});
    book(7, "V1", QDate(2015, 1, 15), {priced("C", 1, 1.5, 100, 0)}, true, {{"YaoPiaoFlag", 1}});

    struct Condition {
        const char* name;
        QDate from, to;   // a date range when valid
        const char* party;
        bool openOnly = false;    // orders: "不显示订单已经完成的"
        bool unstopped = false;   // orders: "不显示终止执行的订单"
    };
    // The rows a list reads, as BILLID|ITEMNO (orders) or BILLID (invoices), in their order.
    const auto listed = [&](TReportWindow* w, const Condition& c, bool orders) {
        if (orders) {
            check(w, "CheckBoxFlag")->setChecked(c.openOnly);
            check(w, "CheckBoxSFLAG")->setChecked(c.unstopped);
        }
        check(w, "CheckBox20")->setChecked(c.from.isValid());
        if (c.from.isValid()) {
            w->findChild<QDateEdit*>("DateTimePicker21")->setDate(c.from);
            w->findChild<QDateEdit*>("DateTimePicker22")->setDate(c.to);
        }
        check(w, "CheckBox4")->setChecked(c.party != nullptr);
        edit(w, "Edit4")->setText(c.party ? QString::fromLatin1(c.party) : QString());
        click(w, "ToolButton5");
        RowStoreModel* m = w->rows();
        m->fetchAll();
        const int kind = modelSectionOf(m, "ROWKIND"), bill = modelSectionOf(m, "BILLID"), item = modelSectionOf(m, "ITEMNO");
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            if (kind < 0 || m->value(r, kind).toInt() == 0)   // a line, not a heading or subtotal
                out << m->value(r, bill).toString() + (orders ? QStringLiteral("|") + m->value(r, item).toString() : QString());
        return out;
    };
    const auto expected = [&](const QString& sql, const Condition& c, const QString& dateCol, const QString& partyCol) {
        QString where;
        QVariantList params;
        if (c.from.isValid()) {
            where += QStringLiteral(" AND %1 >= ? AND %1 <= ?").arg(dateCol);
            params << c.from << c.to;
        }
        if (c.party) {
            where += QStringLiteral(" AND %1 = ?").arg(partyCol);
            params << QString::fromLatin1(c.party);
        }
        if (c.openOnly)
            where += QStringLiteral(" AND D.UNITQTY <> COALESCE(D.WCQTY, 0)");
        if (c.unstopped)
            where += QStringLiteral(" AND M.SFLAG <> 1");
        QStringList out;
        for (const QVariantList& r : db().query(QString(sql).replace(QStringLiteral("{AND}"), where), params).rows)
            out << r.value(0).toString();
        return out;
    };
    const QString ordersSql = QStringLiteral(
        "SELECT M.BILLID %1 '|' %1 D.ITEMNO FROM %2M M JOIN %2D D ON D.BILLID = M.BILLID WHERE M.FLAGPOST = 1 {AND} "
        "ORDER BY M.%3, M.BILLDATE, M.CODE, D.ITEMNO, M.BILLID");
    const QString invoicesSql = QStringLiteral(
        "SELECT BILLID FROM (SELECT BILLID, BILLTYPE, BILLDATE, CODE, %3 FROM %1 WHERE FLAGPOST = 1 AND YaoPiaoFlag = 1 "
        "UNION ALL SELECT BILLID, BILLTYPE, BILLDATE, CODE, %3 FROM %2 WHERE FLAGPOST = 1 AND YaoPiaoFlag = 1) B WHERE 1 = 1 {AND} "
        "ORDER BY BILLDATE, CODE, BILLID, BILLTYPE");
    const QString cat = QStringLiteral("||");
    const struct {
        const char* window;
        QString sql;
        const char* party;
        QDate from, to;
        bool orders;
    } lists[] = {
        {"FormCLIENTXSDDMXB", ordersSql.arg(cat, QStringLiteral("STOREXSDD"), QStringLiteral("CLIENTID")), "K1", {2015, 1, 2}, {2015, 1, 3}, true},
        {"FormVENDORCGDDMXB", ordersSql.arg(cat, QStringLiteral("STORECGDD"), QStringLiteral("VENDORID")), "V2", {2015, 1, 1}, {2015, 1, 1}, true},
        {"FormXSFaPiaoTJB", invoicesSql.arg(QStringLiteral("STOREXSCKM"), QStringLiteral("STOREXSTHM"), QStringLiteral("CLIENTID")), "K2",
         {2015, 1, 5}, {2015, 1, 20}, false},
        {"FormCGFaPiaoTJB", invoicesSql.arg(QStringLiteral("STORECGRKM"), QStringLiteral("STORECGTHM"), QStringLiteral("VENDORID")), "V1",
         {2015, 1, 2}, {2015, 1, 15}, false},
    };
    for (const auto& l : lists) {
        TReportWindow* w = open(l.window);
        const QString partyCol = l.orders ? (QString::fromLatin1(l.window).contains("CLIENT") ? "M.CLIENTID" : "M.VENDORID")
                                          : (QString::fromLatin1(l.window).startsWith("FormXS") ? "CLIENTID" : "VENDORID");
        const QString dateCol = l.orders ? QStringLiteral("M.BILLDATE") : QStringLiteral("BILLDATE");
        for (const Condition& c : {Condition{"as opened", {}, {}, nullptr}, Condition{"the whole history", {1999, 1, 1}, {2026, 12, 31}, nullptr},
                                   Condition{"a date range", l.from, l.to, nullptr}, Condition{"a party", {}, {}, l.party},
                                   Condition{"a party and a date range", l.from, l.to, l.party},
                                   Condition{"open lines only", {}, {}, nullptr, true},
                                   Condition{"open lines of a party and a date range", l.from, l.to, l.party, true},
                                   Condition{"orders not stopped", {}, {}, nullptr, false, true},
                                   Condition{"open lines of orders not stopped, as opened", {}, {}, nullptr, true, true},
                                   Condition{"open lines of a party's orders not stopped over a date range", l.from, l.to, l.party, true,
                                             true}}) {
            if ((c.openOnly || c.unstopped) && !l.orders)
                continue;
            SCOPED_TRACE(std::string(l.window) + ", " + c.name);
            const QStringList want = expected(l.sql, c, dateCol, partyCol);
            ASSERT_FALSE(want.isEmpty());
            EXPECT_EQ(listed(w, c, l.orders), want);
        }
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// A set made by an earlier build: its sales and purchasing views negate the returns without casting them
// and read the bill tables themselves (no views of each kind's lines for the summaries), its line lists
// read the views themselves (no views of the lines in the bills' order, the party's index without the
// date), and its rounding function is not marked safe in parallel plans. Opening it brings in the
// script's definitions once, and the reports built on the views read the same lines.
TEST_P(Reports, ASetWithTheEarlierReportDefinitionsGetsTheCurrentOnes)
{
    writeBooks();
    const bool pg = db().engine() == Engine::Postgres;
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(defaultCreationScriptPath(), &cipher);
    const auto lines = [&] {
        return db().query(QStringLiteral("SELECT BILLID, ITEMNO, BILLTYPE, UNITQTY, AMT, TAXAMT, NAME FROM VIEWXSCKGOODSUNIT "
                                         "UNION ALL SELECT BILLID, ITEMNO, BILLTYPE, UNITQTY, AMT, TAXAMT, NAME FROM VIEWCGRKGOODSUNIT "
                                         "ORDER BY 1, 2, 3"))
            .rows;
    };
    const QList<QVariantList> before = lines();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(server::ensureReportDefinitions(db(), script), 0);

    // The earlier definitions, as those builds wrote them: each side's view the lines of its two kinds of
    // bill written out in one union, without the price per base unit, and the base-unit views read from it.
    static const QRegularExpression cast(QStringLiteral("CAST\\((-D\\.\\w+) AS DOUBLE PRECISION\\)"));
    static const QRegularExpression posted(QStringLiteral("CREATE VIEW VIEW(\\w{4})POSTED AS\\n(.*),\\n[^\\n]* AS BASEPRICE\\n(FROM .*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QMap<QString, QStringList> kinds;   // each side's view: its kinds' lines
    int earlier = 0;
    for (const ScriptBatch& b : script.batches()) {
        if (!b.runsOn(db().engine()))
            continue;
        QString sql = b.sql;
        if (const QRegularExpressionMatch m = posted.match(sql); m.hasMatch()) {
            const bool sales = m.captured(1).startsWith(QStringLiteral("XS"));
            kinds[sales ? QStringLiteral("VIEWXSCK") : QStringLiteral("VIEWCGRK")]
                << QString(m.captured(2) + QLatin1Char('\n') + m.captured(3)).replace(cast, QStringLiteral("\\1"));
            continue;
        }
        if (sql.contains(QStringLiteral("FUNCTION round("))) {
            sql.replace(QStringLiteral("IMMUTABLE PARALLEL SAFE"), QStringLiteral("IMMUTABLE"));
        } else if (sql.contains(QStringLiteral("CREATE VIEW VIEWXSCKGOODSUNIT AS")) ||
                   sql.contains(QStringLiteral("CREATE VIEW VIEWCGRKGOODSUNIT AS"))) {
            const bool sales = sql.contains(QStringLiteral("VIEWXSCKGOODSUNIT AS"));
            sql.replace(sales ? QStringLiteral("FROM VIEWXSCKLINE V") : QStringLiteral("FROM VIEWCGRKLINE V"),
                        sales ? QStringLiteral("FROM VIEWXSCK V") : QStringLiteral("FROM VIEWCGRK V"));
            if (pg)
                sql.replace(QStringLiteral("CREATE VIEW"), QStringLiteral("CREATE OR REPLACE VIEW"));
            else
                db().exec(sales ? QStringLiteral("DROP VIEW VIEWXSCKGOODSUNIT") : QStringLiteral("DROP VIEW VIEWCGRKGOODSUNIT"));
        } else {
            continue;
        }
        db().execScript(sql);
        ++earlier;
    }
    ASSERT_EQ(kinds.size(), 2);
    for (auto k = kinds.cbegin(); k != kinds.cend(); ++k) {
        const QString create = pg ? QStringLiteral("CREATE OR REPLACE VIEW ") : QStringLiteral("CREATE VIEW ");
        if (!pg) {
            db().exec(QStringLiteral("DROP VIEW %1").arg(k.key()));
            db().exec(QStringLiteral("DROP VIEW %1GOODSBaseUnit").arg(k.key()));
        }
        db().execScript(create + k.key() + QStringLiteral(" AS\n") + k.value().join(QStringLiteral("\nUNION ALL\n")));
        db().execScript(create + QStringLiteral("%1GOODSBaseUnit AS SELECT V.BILLID, V.ITEMNO, V.BILLTYPE, V.BILLDATE, V.CODE, V.%2, "
                                                "V.STOREID, V.EMPID, V.BUMENID, V.XIANGMUID, V.GOODSID, V.BASEQTY AS quantity, CASE WHEN "
                                                "V.BASEQTY <> 0 THEN V.UNITPRICE * V.UNITQTY / V.BASEQTY ELSE V.UNITPRICE END AS price, "
                                                "V.DISC, V.TAXRATE, V.TaxJin, V.BASEAPRICE AS Aprice FROM %1 V")
                                     .arg(k.key(), k.key() == QLatin1String("VIEWXSCK") ? QStringLiteral("CLIENTID") : QStringLiteral("VENDORID")));
        earlier += 2;
    }
    for (const char* v : {"VIEWXSCKPOSTED", "VIEWXSTHPOSTED", "VIEWCGRKPOSTED", "VIEWCGTHPOSTED"})
        db().exec(QStringLiteral("DROP VIEW %1").arg(QLatin1String(v)));
    ASSERT_EQ(earlier, pg ? 7 : 6);
    db().exec(QStringLiteral("DROP VIEW VIEWXSCKLINE"));
    db().exec(QStringLiteral("DROP VIEW VIEWCGRKLINE"));
    // The earlier views read the same lines.
    EXPECT_EQ(lines(), before);
    // The stock flows' date index and the parties' indexes as those builds made them.
    db().exec(QStringLiteral("DROP INDEX IX_DETAILBILLFLOW_DATEPERIOD"));
    db().exec(QStringLiteral("CREATE INDEX IX_DETAILBILLFLOW_DATE ON DETAILBILLFLOW (BILLDATE)"));
    // And the orders' and the bills' party indexes and the bills' date indexes, on the party and the date alone.
    const struct {
        const char *current, *earlier, *table, *column;
    } widened[] = {{"IX_STOREXSDDM_CLIENTDATE", "IX_STOREXSDDM_CLIENTID", "STOREXSDDM", "CLIENTID"},
                   {"IX_STORECGDDM_VENDORDATE", "IX_STORECGDDM_VENDORID", "STORECGDDM", "VENDORID"},
                   {"IX_STOREXSCKM_DATECODE", "IX_STOREXSCKM_BILLDATE", "STOREXSCKM", "BILLDATE"},
                   {"IX_STOREXSTHM_DATECODE", "IX_STOREXSTHM_BILLDATE", "STOREXSTHM", "BILLDATE"},
                   {"IX_STORECGRKM_DATECODE", "IX_STORECGRKM_BILLDATE", "STORECGRKM", "BILLDATE"},
                   {"IX_STORECGTHM_DATECODE", "IX_STORECGTHM_BILLDATE", "STORECGTHM", "BILLDATE"},
                   {"IX_STOREXSCKM_CLIENTDATE", "IX_STOREXSCKM_CLIENTID", "STOREXSCKM", "CLIENTID"},
                   {"IX_STOREXSTHM_CLIENTDATE", "IX_STOREXSTHM_CLIENTID", "STOREXSTHM", "CLIENTID"},
                   {"IX_STORECGRKM_VENDORDATE", "IX_STORECGRKM_VENDORID", "STORECGRKM", "VENDORID"},
                   {"IX_STORECGTHM_VENDORDATE", "IX_STORECGTHM_VENDORID", "STORECGTHM", "VENDORID"}};
    // Nor had they the indexes of the orders' open lines; on PostgreSQL the last build made them as SQLite
    // has them, without the statistics of the open test.
    const QStringList openLines = pg ? QStringList{"IX_STORECGDDD_OPENLINE", "IX_STORECGDDD_OPENLINEGOODS", "IX_STOREXSDDD_OPENLINE",
                                                   "IX_STOREXSDDD_OPENLINEGOODS"}
                                     : QStringList{"IX_STORECGDDD_OPEN", "IX_STORECGDDD_OPENGOODS", "IX_STOREXSDDD_OPEN", "IX_STOREXSDDD_OPENGOODS"};
    for (const QString& i : openLines)
        db().exec(QStringLiteral("DROP INDEX %1").arg(i));
    const auto statistics = [&] {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_statistic_ext WHERE stxname LIKE 'st_store%dd_open'")).toInt();
    };
    if (pg) {
        for (const char* t : {"STORECGDDD", "STOREXSDDD"}) {
            db().exec(QStringLiteral("DROP STATISTICS ST_%1_OPEN").arg(QLatin1String(t)));
            db().exec(QStringLiteral("CREATE INDEX IX_%1_OPEN ON %1 (BILLID, ITEMNO) WHERE UNITQTY <> COALESCE(WCQTY, 0)").arg(QLatin1String(t)));
            db().exec(QStringLiteral("CREATE INDEX IX_%1_OPENGOODS ON %1 (GOODSID, BILLID, ITEMNO) WHERE UNITQTY <> COALESCE(WCQTY, 0)")
                          .arg(QLatin1String(t)));
        }
        ASSERT_EQ(statistics(), 0);
    }
    // Nor those of the posted bills that want an invoice.
    const char* const invoicing[] = {"IX_STOREXSCKM_INVOICEDATE", "IX_STOREXSTHM_INVOICEDATE", "IX_STORECGRKM_INVOICEDATE",
                                     "IX_STORECGTHM_INVOICEDATE"};
    for (const char* i : invoicing)
        db().exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(i)));
    for (const auto& i : widened) {
        db().exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(i.current)));
        db().exec(QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(QLatin1String(i.earlier), QLatin1String(i.table), QLatin1String(i.column)));
    }
    const auto index = [&](const char* name) {
        return db().scalar(pg ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE indexname = LOWER(?)")
                              : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                           {QString::fromLatin1(name)})
            .toInt();
    };
    const auto parallelSafe = [&] {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
                                         "WHERE N.nspname = current_schema() AND P.proname = 'round' AND P.proparallel = 's'")).toInt();
    };
    const auto stored = [&](const char* view) {
        return db().scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {QString::fromLatin1(view)}).toString();
    };
    if (pg) {
        ASSERT_EQ(parallelSafe(), 0);
    } else {
        ASSERT_FALSE(stored("VIEWXSCK").contains(QStringLiteral("CAST(-D.AMT AS DOUBLE PRECISION)")));
        ASSERT_FALSE(stored("VIEWCGRK").contains(QStringLiteral("CAST(-D.AMT AS DOUBLE PRECISION)")));
        ASSERT_TRUE(stored("VIEWXSTHPOSTED").isEmpty());
    }

    // The views of each kind's lines are new, and the sales and purchasing views and their base-unit views
    // read them. PostgreSQL reads the casts of one type away: there the views of the lines, their goods
    // views, its function, the indexes and the open test's statistics differ (the open lines' and the
    // invoicing indexes are new); on SQLite no function nor statistics.
    EXPECT_EQ(server::ensureReportDefinitions(db(), script), pg ? 34 : 31);
    for (const QString& i : openLines)
        EXPECT_EQ(index(qPrintable(i)), 1) << i.toStdString();
    for (const char* i : invoicing)
        EXPECT_EQ(index(i), 1) << i;
    if (pg) {
        EXPECT_EQ(statistics(), 2);
        for (const char* i : {"IX_STORECGDDD_OPEN", "IX_STORECGDDD_OPENGOODS", "IX_STOREXSDDD_OPEN", "IX_STOREXSDDD_OPENGOODS"})
            EXPECT_EQ(index(i), 0) << i;
    }
    EXPECT_EQ(index("IX_DETAILBILLFLOW_DATEPERIOD"), 1);
    EXPECT_EQ(index("IX_DETAILBILLFLOW_DATE"), 0);
    for (const auto& i : widened) {
        EXPECT_EQ(index(i.current), 1) << i.current;
        EXPECT_EQ(index(i.earlier), 0) << i.earlier;
    }
    if (pg) {
        EXPECT_EQ(parallelSafe(), 1);
    } else {
        EXPECT_TRUE(stored("VIEWXSTHPOSTED").contains(QStringLiteral("CAST(-D.AMT AS DOUBLE PRECISION)")));
        EXPECT_TRUE(stored("VIEWCGTHPOSTED").contains(QStringLiteral("CAST(-D.AMT AS DOUBLE PRECISION)")));
        EXPECT_TRUE(stored("VIEWXSCK").contains(QStringLiteral("FROM VIEWXSTHPOSTED")));
    }
    EXPECT_EQ(lines(), before);
    EXPECT_EQ(server::ensureReportDefinitions(db(), script), 0);

    // PostgreSQL: a view that reads otherwise is dropped with the views built on it, and all come back.
    if (pg) {
        const QString viewDef = db().scalar(QStringLiteral("SELECT pg_get_viewdef(CAST('viewxsckposted' AS regclass))"))
                                    .toString()
                                    .replace(QStringLiteral("2 AS billtype"), QStringLiteral("1 + 1 AS billtype"));
        ASSERT_TRUE(viewDef.contains(QStringLiteral("1 + 1 AS billtype")));
        db().exec(QStringLiteral("CREATE OR REPLACE VIEW VIEWXSCKPOSTED AS ") + viewDef);
        // The kind's view, and the side's view and base-unit view built on it.
        EXPECT_EQ(server::ensureReportDefinitions(db(), script), 3);
        EXPECT_EQ(lines(), before);
        EXPECT_EQ(server::ensureReportDefinitions(db(), script), 0);
    }
}

// Each order keeps a count of its lines not executed in full, which the open-order lists walk: kept as lines
// come, change, move, are executed by a delivery and go; brought, with what keeps it, to a set made before
// it was kept.
TEST_P(Reports, OrdersKeepACountOfTheirOpenLines)
{
    writeBooks();
    const bool pg = db().engine() == Engine::Postgres;
    const auto wrong = [&] {
        return db().scalar(QStringLiteral(
                               "SELECT (SELECT COUNT(*) FROM STORECGDDM M WHERE OPENLINES <> (SELECT COUNT(*) FROM STORECGDDD D WHERE "
                               "D.BILLID = M.BILLID AND D.UNITQTY <> COALESCE(D.WCQTY, 0))) + (SELECT COUNT(*) FROM STOREXSDDM M WHERE "
                               "OPENLINES <> (SELECT COUNT(*) FROM STOREXSDDD D WHERE D.BILLID = M.BILLID AND D.UNITQTY <> COALESCE(D.WCQTY, 0)))"))
            .toInt();
    };
    const auto openLines = [&](const QString& id) {
        return db().scalar(QStringLiteral("SELECT OPENLINES FROM STOREXSDDM WHERE BILLID = ?"), {id}).toInt();
    };
    const QString so1 = m_lines[5].billId, so2 = m_lines[7].billId;
    // The first order's A line was executed in full by the delivery, its D line in part; the stopped one is
    // still open.
    EXPECT_EQ(openLines(so1), 1);
    EXPECT_EQ(openLines(so2), 1);
    EXPECT_EQ(wrong(), 0);

    // Lines of orders not yet posted, changed one statement at a time.
    const QString x = book(702, "K1", QDate(2015, 2, 1), {priced("A", 4, 6.00), priced("D", 2, 8.00)}, false);
    const QString y = book(702, "K2", QDate(2015, 2, 2), {priced("A", 1, 6.00)}, false);
    const QString x1 = x + "-0001", x2 = x + "-0002";
    const struct {
        const char* sql;
        QVariantList params;
        int x, y;
    } steps[] = {
        {"SELECT 1", {}, 2, 1},
        {"UPDATE STOREXSDDD SET WCQTY = 4 WHERE ITEMNO = ?", {x1}, 1, 1},                 // executed in full
        {"UPDATE STOREXSDDD SET UNITQTY = 5 WHERE ITEMNO = ?", {x1}, 2, 1},               // open again
        {"UPDATE STOREXSDDD SET WCQTY = 1 WHERE ITEMNO = ?", {x1}, 2, 1},                 // executed in part
        {"UPDATE STOREXSDDD SET BILLID = ? WHERE ITEMNO = ?", {y, x2}, 1, 2},             // moved to the other order
        {"UPDATE STOREXSDDD SET UNITQTY = NULL WHERE ITEMNO = ?", {x1}, 0, 2},            // no quantity: nothing open
        {"UPDATE STOREXSDDD SET UNITQTY = 0, WCQTY = NULL WHERE ITEMNO = ?", {x1}, 0, 2}, // nothing ordered, nothing executed
        {"DELETE FROM STOREXSDDD WHERE ITEMNO = ?", {x2}, 0, 1},
        {"INSERT INTO STOREXSDDD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, WCQTY) VALUES (?, 'N1', 'A', 'A1', 3, 3)", {x}, 0, 1},
        {"INSERT INTO STOREXSDDD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY) VALUES (?, 'N2', 'A', 'A1', 3)", {x}, 1, 1},
        {"DELETE FROM STOREXSDDM WHERE BILLID = ?", {y}, 1, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sql);
        db().exec(QString::fromLatin1(step.sql), step.params);
        EXPECT_EQ(openLines(x), step.x);
        EXPECT_EQ(openLines(y), step.y);
        EXPECT_EQ(wrong(), 0);
    }

    // A set made before the count was kept: no column, triggers, indexes or view column (and on PostgreSQL the
    // guard of posted bills and the bills' totals as they were).
    const ScriptCipher cipher;
    const CreationScript script = CreationScript::readFile(defaultCreationScriptPath(), &cipher);
    for (const char* i : {"IX_STORECGDDM_VENDOROPEN", "IX_STORECGDDM_VENDOROPENUNSTOPPED", "IX_STOREXSDDM_CLIENTOPEN",
                          "IX_STOREXSDDM_CLIENTOPENUNSTOPPED"})
        db().exec(QStringLiteral("DROP INDEX %1").arg(QLatin1String(i)));
    for (const char* d : {"STORECGDDD", "STOREXSDDD"}) {
        if (pg) {
            db().exec(QStringLiteral("DROP TRIGGER %1_D_OPEN ON %1").arg(QLatin1String(d)));
        } else {
            for (const char* t : {"OPENI", "OPEND", "OPENU"})
                db().exec(QStringLiteral("DROP TRIGGER %1_%2").arg(QLatin1String(d), QLatin1String(t)));
        }
    }
    static const QRegularExpression openCount(QStringLiteral(",\\s*CASE WHEN NEW\\.mastertable.*ELSE '' END\\)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    QStringList goodsCodeViews;
    for (const ScriptBatch& b : script.batches()) {
        if (!b.runsOn(db().engine()))
            continue;
        QString sql = b.sql;
        if (sql.contains(QStringLiteral("CREATE VIEW VIEWXSDD AS")) || sql.contains(QStringLiteral("CREATE VIEW VIEWCGDD AS"))) {
            db().exec(QStringLiteral("DROP VIEW %1%2")
                          .arg(sql.contains(QStringLiteral("VIEWXSDD AS")) ? QStringLiteral("VIEWXSDD") : QStringLiteral("VIEWCGDD"),
                               pg ? QStringLiteral(" CASCADE") : QString()));
            sql.replace(QStringLiteral(",\n  M.OPENLINES"), QString());
        } else if (sql.contains(QStringLiteral("CREATE VIEW VIEWXSDDGOODSCODE AS")) || sql.contains(QStringLiteral("CREATE VIEW VIEWCGDDGOODSCODE AS"))) {
            if (pg)
                goodsCodeViews << sql;
            continue;
        } else if (pg && sql.contains(QStringLiteral("CREATE OR REPLACE FUNCTION kx_master_guard()"))) {
            sql.replace(QStringLiteral("'openlines',"), QString());
        } else if (pg && sql.contains(QStringLiteral("CREATE OR REPLACE FUNCTION kx_bill_sumamt_apply()"))) {
            sql.replace(openCount, QStringLiteral(")")).replace(QStringLiteral("PRECISION)%s WHERE"), QStringLiteral("PRECISION) WHERE"));
        } else {
            continue;
        }
        ASSERT_FALSE(sql.contains(QStringLiteral("openlines"), Qt::CaseInsensitive)) << sql.toStdString();
        db().execScript(sql);
    }
    for (const QString& v : std::as_const(goodsCodeViews))
        db().execScript(v);
    if (pg)
        db().exec(QStringLiteral("DROP FUNCTION kx_order_open_pending()"));
    for (const char* m : {"STORECGDDM", "STOREXSDDM"})
        db().exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN OPENLINES").arg(QLatin1String(m)));

    EXPECT_GT(server::ensureReportDefinitions(db(), script), 0);
    EXPECT_EQ(wrong(), 0);
    EXPECT_EQ(openLines(so1), 1);
    EXPECT_EQ(openLines(x), 1);
    EXPECT_EQ(server::ensureReportDefinitions(db(), script), 0);
    // What keeps the count came with it: a delivery that executes the rest of the first order's D line.
    TReportWindow* list = run("FormCLIENTXSDDMXB");
    EXPECT_EQ(lineCount(list), 1);
    BookLine rest = priced("D", 2, 7.30, 100, 13, {}, "02");
    rest.reItem = so1 + "-0002";
    book(2, "K1", QDate(2015, 1, 27), {rest});
    EXPECT_EQ(openLines(so1), 0);
    EXPECT_EQ(wrong(), 0);
    click(list, "ToolButton5");
    EXPECT_EQ(lineCount(list), 0);
}

INSTANTIATE_ENGINES(Reports);

TEST(ReportTemplates, ShippedTemplatesMatchTheirGenerator)
{
    const QDir shipped(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    int n = 0;
    for (const printing::DefaultTemplate& t : reports::reportTemplates()) {
        QFile f(shipped.filePath(t.fileName));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << t.fileName.toStdString();
        EXPECT_EQ(f.readAll(), t.layout.toText())
            << t.fileName.toStdString() << " differs from its generator: build the kx_report_templates target";
        ++n;
    }
    EXPECT_EQ(n, 41);
}
