// The stock reports on both engines: a known set of bills over two months with a month closing between
// them, some posted in one period and dated in the other; the summary, the ledger and the current stock
// agree with quantities counted from the bills and with values summed straight from the stock flows,
// whichever range, warehouse or costing scope; the goods locations and the posting order; bad input.
#include "reportfixture.h"

#include "app/billtypes.h"
#include "printing/report.h"
#include "widgets/rowstore.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <tuple>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

// One movement as the bills say it: goods, warehouse, date and signed base quantity.
struct Move {
    QString goods, store;
    QDate date;
    double qty;
    int billType;
};

class StockReports : public ReportBooks {
protected:
    QList<Move> m_moves;

    QString in(int type, const QString& party, const QDate& date, const QList<BookLine>& lines, const QString& period = "201501")
    {
        for (const BookLine& l : lines)
            m_moves << Move{l.goods, l.store, date, (type == 1 || type == 12 ? 1 : -1) * l.qty * l.rate, type};
        return book(type, party, date, lines, true, {{"YYYYMM", period}});
    }
    void transfer(const QString& goods, double qty, const QString& from, const QString& to, const QDate& date)
    {
        const QString id = bill(5, {line(goods, qty)}, {{"CLIENTID", from}, {"VENDORID", to}, {"BILLDATE", date}});
        ASSERT_EQ(post(id, 5).code, 2);
        m_moves << Move{goods, from, date, -qty, 5} << Move{goods, to, date, qty, 5};
    }

    // January in period 201501 (one delivery dated in February), the closing, then February in period
    // 201502 (one receipt dated in January).
    void writeStockBooks()
    {
        in(1, "V1", QDate(2015, 1, 2), {priced("A", 100, 3.00), priced("D", 50, 4.00, 100, 13, {}, "02"), priced("C", 20, 1.5, 100, 0)});
        in(2, "K1", QDate(2015, 1, 5), {priced("A", 10, 5.00)});
        transfer("A", 20, "01", "02", QDate(2015, 1, 8));
        in(12, "K1", QDate(2015, 1, 9), {priced("A", 1, 5.00)});
        in(7, "V1", QDate(2015, 1, 18), {priced("C", 2, 1.5, 100, 0)});
        in(2, "K2", QDate(2015, 2, 2), {priced("A", 5, 5.00)});
        ASSERT_EQ(db().call("SM_DataToNext;1", {"201501", 0}).output(1).toInt(), 1);
        in(1, "V2", QDate(2015, 2, 3), {priced("A", 50, 3.30)}, "201502");
        in(2, "K1", QDate(2015, 2, 10), {priced("A", 30, 6.00), priced("D", 5, 8.00, 100, 13, {}, "02")}, "201502");
        in(1, "V1", QDate(2015, 1, 28), {priced("D", 10, 4.20, 100, 13, {}, "02")}, "201502");
    }

    bool inScope(const Move& m, const QString& goods, const QString& store) const
    {
        return m.goods == goods && (store.isEmpty() || m.store == store);
    }
    // Quantity counted from the bills: before a date, or moved in a range (received or issued).
    double qtyBefore(const QString& goods, const QString& store, const QDate& d) const
    {
        double q = 0;
        for (const Move& m : m_moves)
            if (inScope(m, goods, store) && m.date < d)
                q += m.qty;
        return q;
    }
    double moved(const QString& goods, const QString& store, const QDate& from, const QDate& to, bool incoming) const
    {
        double q = 0;
        for (const Move& m : m_moves)
            if (inScope(m, goods, store) && m.date >= from && m.date <= to) {
                // Returns move the other way: a sales return comes in, a purchase return goes out.
                const bool comesIn = m.qty > 0;
                if (comesIn == incoming)
                    q += std::abs(m.qty);
            }
        return q;
    }
    // Value straight from the stock flows dated before a date.
    double valueBefore(const QString& goods, const QString& store, const QDate& d)
    {
        QString sql = "SELECT COALESCE(SUM(INAMOUNT - OUTAMOUNT), 0) FROM DETAILBILLFLOW WHERE GOODSID = ? AND BILLDATE < ?";
        QVariantList p{goods, d};
        if (!store.isEmpty()) {
            sql += " AND STOREID = ?";
            p << store;
        }
        return db().scalar(sql, p).toDouble();
    }
    double liveQty(const QString& goods, const QString& store)
    {
        return db().scalar(store.isEmpty() ? "SELECT COALESCE(SUM(QTY), 0) FROM STOCKBALANCE WHERE GOODSID = ?"
                                           : "SELECT COALESCE(SUM(QTY), 0) FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?",
                           store.isEmpty() ? QVariantList{goods} : QVariantList{goods, store})
            .toDouble();
    }
    double liveAmount(const QString& goods, const QString& store)
    {
        return db().scalar(store.isEmpty() ? "SELECT COALESCE(SUM(AMOUNT), 0) FROM STOCKBALANCE WHERE GOODSID = ?"
                                           : "SELECT COALESCE(SUM(AMOUNT), 0) FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?",
                           store.isEmpty() ? QVariantList{goods} : QVariantList{goods, store})
            .toDouble();
    }

    QCheckBox* check(QWidget* w, const char* name) { return w->findChild<QCheckBox*>(QString::fromLatin1(name)); }
    QLineEdit* edit(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QComboBox* combo(QWidget* w, const char* name) { return w->findChild<QComboBox*>(QString::fromLatin1(name)); }
    void setRange(QWidget* w, const QDate& from, const QDate& to)
    {
        w->findChild<QDateEdit*>("DateTimePicker21")->setDate(from);
        w->findChild<QDateEdit*>("DateTimePicker22")->setDate(to);
    }
    QVariant cell(TReportWindow* w, int row, const char* field)
    {
        return w->rows()->value(row, modelSectionOf(w->rows(), QString::fromLatin1(field)));
    }
    int rowOf(TReportWindow* w, const char* field, const QString& value)
    {
        w->rows()->fetchAll();
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            if (cell(w, r, field).toString() == value)
                return r;
        return -1;
    }
    void runWith(TReportWindow* w, int store, const QDate& from, const QDate& to)
    {
        combo(w, "ComboBoxStore")->setCurrentIndex(store);
        setRange(w, from, to);
        click(w, "ToolButton5");
        w->rows()->fetchAll();
    }
    void expectNoMessage()
    {
        EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
    }
};

const QStringList kGoods{"A", "C", "D"};

} // namespace

TEST_P(StockReports, SummaryAgreesWithTheBillsAndTheFlowsForAnyRangeAndWarehouse)
{
    writeStockBooks();
    TReportWindow* w = open("FormSTOREHZB");
    ASSERT_EQ(combo(w, "ComboBoxStore")->count(), 3);
    EXPECT_EQ(combo(w, "ComboBoxStore")->itemText(0), QStringLiteral("0000  全部仓库"));
    EXPECT_TRUE(combo(w, "ComboBoxStore")->isEnabled());
    const QList<std::pair<QDate, QDate>> ranges{{QDate(2015, 1, 1), QDate(2015, 2, 28)}, {QDate(2015, 2, 1), QDate(2015, 2, 28)},
                                               {QDate(2015, 1, 10), QDate(2015, 2, 5)}, {QDate(2015, 2, 1), QDate(2015, 2, 1)},
                                               {QDate(2015, 1, 29), QDate(2015, 2, 2)}, {QDate(2015, 3, 1), QDate(2015, 3, 31)}};
    const QStringList stores{"", "01", "02"};
    // Also with a goods filter, which reads the goods' rows by goods: D's receipt posted in February is
    // dated in January.
    for (const QString& code : {QString(), QStringLiteral("D")})
    for (const auto& [from, to] : ranges)
        for (int s = 0; s < stores.size(); ++s) {
            SCOPED_TRACE(QStringLiteral("%1..%2 store '%3' goods '%4'")
                             .arg(from.toString(Qt::ISODate), to.toString(Qt::ISODate), stores[s], code)
                             .toStdString());
            check(w, "CheckBoxGOODSCODE")->setChecked(!code.isEmpty());
            edit(w, "EditGOODSCODE")->setText(code);
            runWith(w, s, from, to);
            const QString store = stores[s];
            double eAmount = 0, eQty = 0;
            int listed = 0;
            for (const QString& g : code.isEmpty() ? kGoods : QStringList{code}) {
                const double b = qtyBefore(g, store, from), e = qtyBefore(g, store, to.addDays(1));
                const double bv = valueBefore(g, store, from), ev = valueBefore(g, store, to.addDays(1));
                const double inQ = moved(g, store, from, to, true), outQ = moved(g, store, from, to, false);
                eAmount += ev;
                eQty += e;
                const int r = rowOf(w, "GOODSID", g);
                if (b == 0 && e == 0 && inQ == 0 && outQ == 0) {
                    EXPECT_EQ(r, -1) << g.toStdString();
                    continue;
                }
                ++listed;
                ASSERT_GE(r, 0) << g.toStdString();
                EXPECT_NEAR(cell(w, r, "BQTY").toDouble(), b, 1e-9) << g.toStdString();
                EXPECT_NEAR(cell(w, r, "INQTY").toDouble(), inQ, 1e-9) << g.toStdString();
                EXPECT_NEAR(cell(w, r, "OUTQTY").toDouble(), outQ, 1e-9) << g.toStdString();
                EXPECT_NEAR(cell(w, r, "EQTY").toDouble(), e, 1e-9) << g.toStdString();
                EXPECT_NEAR(cell(w, r, "BAMOUNT").toDouble(), bv, 0.005) << g.toStdString();
                EXPECT_NEAR(cell(w, r, "EAMOUNT").toDouble(), ev, 0.005) << g.toStdString();
                EXPECT_NEAR(cell(w, r, "BAMOUNT").toDouble() + cell(w, r, "INAMOUNT").toDouble() - cell(w, r, "OUTAMOUNT").toDouble(),
                            cell(w, r, "EAMOUNT").toDouble(), 0.005);
                if (to >= QDate(2015, 2, 10)) {
                    EXPECT_NEAR(e, liveQty(g, store), 1e-9) << g.toStdString();
                    EXPECT_NEAR(ev, liveAmount(g, store), 0.005) << g.toStdString();
                }
            }
            EXPECT_EQ(w->rows()->rowCount(), listed);
            EXPECT_EQ(w->footerText("EAMOUNT"), reports::totalText(eAmount));
            EXPECT_EQ(w->footerText("EQTY"), reports::totalText(eQty));
            EXPECT_EQ(w->AcReport1->variable("本期结存金额合计"), reports::totalText(eAmount));
        }
    // Without transfers, over every warehouse the transfer is in neither band; the balances stay.
    check(w, "CheckBoxGOODSCODE")->setChecked(false);
    check(w, "CheckBoxDB")->setChecked(false);
    runWith(w, 0, QDate(2015, 1, 1), QDate(2015, 1, 31));
    const int a = rowOf(w, "GOODSID", "A");
    ASSERT_GE(a, 0);
    EXPECT_DOUBLE_EQ(cell(w, a, "INQTY").toDouble(), 101);
    EXPECT_DOUBLE_EQ(cell(w, a, "OUTQTY").toDouble(), 10);
    EXPECT_DOUBLE_EQ(cell(w, a, "EQTY").toDouble(), 91);
    // A single warehouse counts its transfers whatever the box says.
    runWith(w, 2, QDate(2015, 1, 1), QDate(2015, 1, 31));
    EXPECT_DOUBLE_EQ(cell(w, rowOf(w, "GOODSID", "A"), "INQTY").toDouble(), 20);
    expectNoMessage();
}

TEST_P(StockReports, LedgerRunsFromTheKeptOpeningToTheLiveBalanceAndOpensItsBills)
{
    writeStockBooks();
    QList<int> opened;
    setBillOpener([&](const QString&, const QString&, const QString&) { opened << 1; });
    TReportWindow* w = open("FormSTOREMXB");
    // Cost kept per warehouse: every warehouse, no all-warehouses item.
    ASSERT_EQ(combo(w, "ComboBoxStore")->count(), 2);
    check(w, "CheckBoxGOODSCODE")->setChecked(true);
    edit(w, "EditGOODSCODE")->setText("a");
    runWith(w, 0, QDate(2015, 2, 1), QDate(2015, 2, 28));
    // Opening, the delivery posted in January dated in February, the receipt, the delivery, closing.
    ASSERT_EQ(w->rows()->rowCount(), 5);
    EXPECT_EQ(cell(w, 0, "BILLTYPENAME").toString(), QStringLiteral("期初结存"));
    EXPECT_NEAR(cell(w, 0, "EQTY").toDouble(), qtyBefore("A", "01", QDate(2015, 2, 1)), 1e-9);
    EXPECT_NEAR(cell(w, 0, "EAMOUNT").toDouble(), valueBefore("A", "01", QDate(2015, 2, 1)), 0.005);
    double q = cell(w, 0, "EQTY").toDouble(), v = cell(w, 0, "EAMOUNT").toDouble();
    for (int r = 1; r < 4; ++r) {
        q += cell(w, r, "INQTY").toDouble() - cell(w, r, "OUTQTY").toDouble();
        v += cell(w, r, "INAMOUNT").toDouble() - cell(w, r, "OUTAMOUNT").toDouble();
        EXPECT_NEAR(cell(w, r, "EQTY").toDouble(), q, 1e-9) << r;
        EXPECT_NEAR(cell(w, r, "EAMOUNT").toDouble(), v, 0.005) << r;
        EXPECT_GE(cell(w, r, "BILLDATE").toDate(), cell(w, r - 1, "BILLDATE").toDate());
    }
    EXPECT_EQ(cell(w, 1, "BILLTYPE").toInt(), 2);
    EXPECT_EQ(cell(w, 4, "BILLTYPENAME").toString(), QStringLiteral("期末结存"));
    EXPECT_NEAR(cell(w, 4, "EQTY").toDouble(), liveQty("A", "01"), 1e-9);
    EXPECT_NEAR(cell(w, 4, "EAMOUNT").toDouble(), liveAmount("A", "01"), 0.005);
    EXPECT_EQ(w->footerText("INQTY"), reports::totalText(moved("A", "01", QDate(2015, 2, 1), QDate(2015, 2, 28), true)));
    EXPECT_EQ(w->footerText("OUTQTY"), reports::totalText(moved("A", "01", QDate(2015, 2, 1), QDate(2015, 2, 28), false)));

    // Drill-down opens a movement's bill, never the opening row's.
    w->list()->setCurrentIndex(w->list()->model()->index(0, 0));
    click(w, "ToolButton4");
    EXPECT_TRUE(opened.isEmpty());
    w->list()->setCurrentIndex(w->list()->model()->index(2, 0));
    click(w, "ToolButton4");
    EXPECT_EQ(opened.size(), 1);
    setBillOpener({});

    // Every goods of the other warehouse over January: the late receipt (posted in February) is there.
    check(w, "CheckBoxGOODSCODE")->setChecked(false);
    runWith(w, 1, QDate(2015, 1, 20), QDate(2015, 1, 31));
    const int d = rowOf(w, "BILLDATE", QStringLiteral("2015-01-28"));
    ASSERT_GE(d, 0);
    EXPECT_EQ(cell(w, d, "GOODSID").toString(), QStringLiteral("D"));
    EXPECT_NEAR(cell(w, d, "EQTY").toDouble(), 60, 1e-9);

    // Every goods of a warehouse in code order, a goods with only its opening between or before goods that
    // move: C listed first by its code, with its opening and closing and nothing between.
    db().exec("UPDATE GOODS SET CODE = '0C' WHERE GOODSID = 'C'");
    runWith(w, 0, QDate(2015, 2, 1), QDate(2015, 2, 28));
    QStringList seen;
    for (int r = 0; r < w->rows()->rowCount(); ++r)
        seen << cell(w, r, "GOODSID").toString() + ":" + cell(w, r, "BILLTYPENAME").toString();
    EXPECT_EQ(seen.mid(0, 2), (QStringList{"C:期初结存", "C:期末结存"}));
    EXPECT_EQ(seen.value(2), "A:期初结存");
    EXPECT_EQ(seen.last(), "A:期末结存");
    EXPECT_EQ(seen.size(), 7);
    EXPECT_NEAR(cell(w, 1, "EQTY").toDouble(), qtyBefore("C", "01", QDate(2015, 2, 1)), 1e-9);
    EXPECT_NEAR(cell(w, 1, "EAMOUNT").toDouble(), valueBefore("C", "01", QDate(2015, 2, 1)), 0.005);
    EXPECT_NEAR(cell(w, 6, "EQTY").toDouble(), liveQty("A", "01"), 1e-9);
    db().exec("UPDATE GOODS SET CODE = 'C' WHERE GOODSID = 'C'");

    // The last balance of each goods equals the summary's closing for the same range.
    TReportWindow* s = open("FormSTOREHZB");
    for (const QString& g : kGoods) {
        runWith(s, 2, QDate(2015, 1, 15), QDate(2015, 2, 15));
        runWith(w, 1, QDate(2015, 1, 15), QDate(2015, 2, 15));
        int last = -1;
        for (int r = 0; r < w->rows()->rowCount(); ++r)
            if (cell(w, r, "GOODSID").toString() == g)
                last = r;
        const int sr = rowOf(s, "GOODSID", g);
        ASSERT_EQ(last >= 0, sr >= 0) << g.toStdString();
        if (sr >= 0) {
            EXPECT_NEAR(cell(w, last, "EQTY").toDouble(), cell(s, sr, "EQTY").toDouble(), 1e-9);
            EXPECT_NEAR(cell(w, last, "EAMOUNT").toDouble(), cell(s, sr, "EAMOUNT").toDouble(), 0.005);
        }
    }
    expectNoMessage();
}

TEST_P(StockReports, LedgerListsEveryFlowInCodeDateAndPostingOrderWithItsBalance)
{
    writeStockBooks();
    // Two movements of one goods on one day, and goods codes ordered unlike the goods' keys.
    in(2, "K2", QDate(2015, 2, 10), {priced("A", 2, 6.00)}, "201502");
    in(1, "V2", QDate(2015, 2, 10), {priced("A", 3, 3.30)}, "201502");
    db().exec("UPDATE GOODS SET CODE = 'Z' WHERE GOODSID = 'A'");
    db().exec("UPDATE GOODS SET CODE = '0C' WHERE GOODSID = 'C'");
    TReportWindow* w = open("FormSTOREMXB");
    for (const auto& [from, to] : {std::pair{QDate(1999, 1, 1), QDate(2015, 2, 28)}, std::pair{QDate(2015, 1, 9), QDate(2015, 2, 10)}}) {
        runWith(w, 0, from, to);
        // The plain list: every flow of the warehouse in the range, by goods code, date and posting order.
        const RowSet plain = db().query("SELECT F.GOODSID, F.BILLID, F.INQTY - F.OUTQTY FROM DETAILBILLFLOW F JOIN GOODS G ON G.GOODSID = F.GOODSID"
                                        " WHERE F.STOREID = '01' AND F.BILLDATE >= ? AND F.BILLDATE <= ? ORDER BY G.CODE, F.GOODSID, F.BILLDATE, F.ID",
                                        {from, to});
        int at = 0;
        double balance = 0;
        for (int r = 0; r < w->rows()->rowCount(); ++r) {
            const QString goods = cell(w, r, "GOODSID").toString();
            if (cell(w, r, "BILLTYPENAME").toString() == QStringLiteral("期初结存")) {
                balance = qtyBefore(goods, "01", from);
                EXPECT_NEAR(cell(w, r, "EQTY").toDouble(), balance, 1e-9) << goods.toStdString();
                continue;
            }
            if (cell(w, r, "BILLTYPE").toInt() == 0)
                continue;
            ASSERT_LT(at, plain.size());
            EXPECT_EQ(goods, plain.rows[at][0].toString()) << r;
            EXPECT_EQ(cell(w, r, "BILLID").toString(), plain.rows[at][1].toString()) << r;
            balance += plain.rows[at][2].toDouble();
            EXPECT_NEAR(cell(w, r, "EQTY").toDouble(), balance, 1e-9) << r;
            ++at;
        }
        EXPECT_EQ(at, plain.size());
    }
    expectNoMessage();
}

// Many goods, listed by code unlike their keys: the first 8 move 16 times each in the range, so the next
// goods' first movement is the first row after a page of movements; after it every kind of goods in turn
// (a balance and no movement, a history that nets to nothing, movements alone, a balance with movements),
// with flows of each kind the openings weigh (booked in the month before the range, dated before it in its
// own month, dated in it in the month before). Each goods' rows, openings and balances are those the
// flows give, with and without a kept balance to start from.
TEST_P(StockReports, LedgerOpeningsOfManyGoodsFollowTheFlowsAcrossPagesAndParts)
{
    int flowNo = 0;
    QHash<QString, QPair<double, double>> kept;   // goods: quantity and value booked before 202003
    auto flow = [&](const QString& goods, const QDate& date, const QString& period, double qty) {
        const QString id = QStringLiteral("T%1").arg(++flowNo, 6, 10, QLatin1Char('0'));
        insertRow("DETAILBILLFLOW", {{"ID", id}, {"YYYYMM", period}, {"TABLENAME", "STORECGRKM"}, {"BILLID", "B" + id},
                                     {"BILLTYPE", 1}, {"BILLCODE", "C" + id}, {"BILLDATE", date}, {"GOODSID", goods}, {"STOREID", "01"},
                                     {"INQTY", std::max(qty, 0.0)}, {"INAMOUNT", std::max(qty, 0.0) * 2},
                                     {"OUTQTY", std::max(-qty, 0.0)}, {"OUTAMOUNT", std::max(-qty, 0.0) * 2}});
        if (period < "202003") {
            kept[goods].first += qty;
            kept[goods].second += qty * 2;
        }
    };
    for (int i = 0; i < 40; ++i) {
        const QString g = QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0'));
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES (?, ?, ?, 1, 0)",
                  {g, QStringLiteral("N%1").arg(39 - i, 2, 10, QLatin1Char('0')), g});
        const int k = 39 - i;   // the goods' place by code
        if (k < 8) {
            for (int n = 0; n < 16; ++n)
                flow(g, QDate(2020, 3, 1 + n % 28), "202003", n % 3 ? 1 : -1);
            continue;
        }
        switch (k % 4) {
        case 0:   // a balance and no movement; one flow dated before the range in its month
            flow(g, QDate(2020, 2, 10), "202002", 5 + k);
            flow(g, QDate(2020, 2, 28), "202003", 1);
            break;
        case 1:   // received and issued before the range: nothing to list
            flow(g, QDate(2020, 2, 10), "202002", 4);
            flow(g, QDate(2020, 2, 20), "202002", -4);
            break;
        case 2:   // movements alone, one after the range
            flow(g, QDate(2020, 3, 5), "202003", 3);
            flow(g, QDate(2020, 3, 9), "202003", -1);
            flow(g, QDate(2020, 4, 2), "202004", 7);
            break;
        default:   // a balance and movements, one dated in the range but booked in the month before
            flow(g, QDate(2020, 2, 3), "202002", 9);
            flow(g, QDate(2020, 3, 2), "202002", 2);
            flow(g, QDate(2020, 3, 6), "202003", -3);
            break;
        }
    }
    // February closed: the kept balance of March holds every flow booked in February or before.
    db().exec("INSERT INTO PERIODCLOSE (YYYYMM, NEXTYYYYMM) VALUES ('202002', '202003')");
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        insertRow("GOODSINIT", {{"YYYYMM", "202003"}, {"GOODSID", it.key()}, {"STOREID", "01"}, {"QTY", it.value().first},
                                {"AMOUNT", it.value().second}});

    TReportWindow* w = open("FormSTOREMXB");
    for (const QDate& from : {QDate(2020, 3, 1), QDate(2020, 2, 15)}) {
        const QDate to(2020, 3, 31);
        runWith(w, 0, from, to);
        QStringList expected, seen;
        for (const QVariantList& g : db().query("SELECT GOODSID FROM GOODS ORDER BY CODE, GOODSID").rows) {
            const QString goods = g[0].toString();
            double q = db().scalar("SELECT COALESCE(SUM(INQTY - OUTQTY), 0) FROM DETAILBILLFLOW WHERE GOODSID = ? AND STOREID = '01'"
                                   " AND BILLDATE < ?",
                                   {goods, from})
                           .toDouble();
            const RowSet moves = db().query("SELECT BILLID, INQTY - OUTQTY FROM DETAILBILLFLOW WHERE GOODSID = ? AND STOREID = '01'"
                                            " AND BILLDATE >= ? AND BILLDATE <= ? ORDER BY BILLDATE, ID",
                                            {goods, from, to});
            if (std::abs(q) < 1e-9 && moves.rows.isEmpty())
                continue;
            expected << QStringLiteral("%1 期初结存 %2").arg(goods).arg(q);
            for (const QVariantList& m : moves.rows)
                expected << QStringLiteral("%1 %2 %3").arg(goods, m[0].toString()).arg(q += m[1].toDouble());
            expected << QStringLiteral("%1 期末结存 %2").arg(goods).arg(q);
        }
        for (int r = 0; r < w->rows()->rowCount(); ++r) {
            const bool balance = cell(w, r, "BILLTYPE").toInt() == 0;
            seen << QStringLiteral("%1 %2 %3")
                        .arg(cell(w, r, "GOODSID").toString(), cell(w, r, balance ? "BILLTYPENAME" : "BILLID").toString())
                        .arg(cell(w, r, "EQTY").toDouble());
            EXPECT_NEAR(cell(w, r, "EAMOUNT").toDouble(), cell(w, r, "EQTY").toDouble() * 2, 0.005) << r;
        }
        EXPECT_EQ(seen, expected) << from.toString(Qt::ISODate).toStdString();
    }
    expectNoMessage();
}

TEST_P(StockReports, CostOverAllWarehousesSendsTheAllWarehouseCodes)
{
    writeStockBooks();
    setOption("STOREHSFS", 0);
    TReportWindow* s = open("FormSTOREHZB");
    EXPECT_FALSE(combo(s, "ComboBoxStore")->isEnabled());
    TReportWindow* w = open("FormSTOREMXB");
    ASSERT_EQ(combo(w, "ComboBoxStore")->count(), 1);
    EXPECT_EQ(combo(w, "ComboBoxStore")->currentText(), QStringLiteral("全部仓库"));
    EXPECT_FALSE(combo(w, "ComboBoxStore")->isEnabled());
    // "全部" reads every warehouse: both legs of the transfer, and the goods' whole stock at the end.
    check(w, "CheckBoxGOODSCODE")->setChecked(true);
    edit(w, "EditGOODSCODE")->setText("A");
    runWith(w, 0, QDate(2015, 1, 1), QDate(2015, 2, 28));
    const int n = w->rows()->rowCount();
    ASSERT_GT(n, 2);
    EXPECT_EQ(n, 2 + std::count_if(m_moves.begin(), m_moves.end(), [](const Move& m) { return m.goods == "A"; }));
    EXPECT_NEAR(cell(w, n - 1, "EQTY").toDouble(), liveQty("A", ""), 1e-9);
    EXPECT_NEAR(cell(w, n - 1, "EAMOUNT").toDouble(), liveAmount("A", ""), 0.005);
    expectNoMessage();
}

TEST_P(StockReports, CurrentStockLocationsAndPostingOrder)
{
    writeStockBooks();
    TReportWindow* w = open("FormSTORELEDGER");
    EXPECT_EQ(combo(w, "ComboBoxCosting")->count(), 5);
    click(w, "ToolButton5");
    w->rows()->fetchAll();
    EXPECT_EQ(w->rows()->rowCount(), 3);   // B holds nothing
    double qty = 0, value = 0;
    for (const QString& g : kGoods) {
        qty += liveQty(g, "");
        value += liveAmount(g, "");
        const int r = rowOf(w, "GOODSID", g);
        ASSERT_GE(r, 0);
        EXPECT_NEAR(cell(w, r, "EAMOUNT").toDouble(), cell(w, r, "EPRICE").toDouble() * cell(w, r, "UNITQTY").toDouble(), 0.005);
    }
    EXPECT_EQ(w->footerText("UNITQTY"), reports::totalText(qty));
    EXPECT_EQ(w->footerText("EAMOUNT"), reports::totalText(value));
    const int a = rowOf(w, "GOODSID", "A");
    EXPECT_EQ(cell(w, a, "Unit1").toString(), QStringLiteral("箱"));
    EXPECT_NEAR(cell(w, a, "FuZhuQTY").toDouble(), liveQty("A", "") / 12, 1e-9);
    check(w, "CheckBoxZERO")->setChecked(true);
    click(w, "ToolButton5");
    EXPECT_EQ(w->rows()->rowCount(), 4);
    // One warehouse at its own cost.
    combo(w, "ComboBoxStore")->setCurrentIndex(2);
    check(w, "CheckBoxZERO")->setChecked(false);
    click(w, "ToolButton5");
    EXPECT_EQ(w->footerText("EAMOUNT"), reports::totalText(liveAmount("A", "02") + liveAmount("D", "02")));

    // Goods locations: codes match exactly, names as parts; a quote finds nothing and breaks nothing.
    TReportWindow* loc = open("FormGOODS_STOREMXB");
    const struct {
        const char* check;
        const char* edit;
        const char* typed;
        int rows;
    } cases[] = {{"CheckBoxGOODSNAME", "EditGOODSNAME", "螺", 3}, {"CheckBoxGOODSCODE", "EditGOODSCODE", "A", 2},
                 {"CheckBoxGOODSCODE", "EditGOODSCODE", "", 4}, {"CheckBoxGOODSNAME", "EditGOODSNAME", "x' OR '1'='1", 0},
                 {"CheckBoxGOODSCODE", "EditGOODSCODE", "A'", 0}};
    for (const auto& c : cases) {
        check(loc, "CheckBoxGOODSNAME")->setChecked(false);
        check(loc, "CheckBoxGOODSCODE")->setChecked(false);
        check(loc, c.check)->setChecked(true);
        edit(loc, c.edit)->setText(QString::fromUtf8(c.typed));
        click(loc, "ToolButton5");
        EXPECT_EQ(loc->rows()->rowCount(), c.rows) << c.typed;
    }
    EXPECT_GE(modelSectionOf(loc->rows(), QStringLiteral("仓库")), 0);

    // Posting order: the periods newest first, the bills in the order they were posted.
    TReportWindow* p = open("FormYYYYMMBILLCX");
    ASSERT_EQ(combo(p, "ComboBoxYYYYMM")->count(), 2);
    EXPECT_EQ(combo(p, "ComboBoxYYYYMM")->itemText(0), QStringLiteral("201502"));
    combo(p, "ComboBoxYYYYMM")->setCurrentIndex(1);
    click(p, "ToolButton5");
    p->rows()->fetchAll();
    QStringList codes;
    for (const auto& row : db().query("SELECT BILLCODE FROM POSTLOG WHERE YYYYMM = '201501' ORDER BY ID").rows)
        codes << row.value(0).toString();
    ASSERT_EQ(p->rows()->rowCount(), 6);
    for (int r = 0; r < codes.size(); ++r)
        EXPECT_EQ(cell(p, r, "BILLCODE").toString(), codes[r]);
    EXPECT_EQ(cell(p, 0, "VENDORNAME").toString(), QStringLiteral("太古"));
    EXPECT_EQ(cell(p, 1, "CLIENTNAME").toString(), QStringLiteral("好又多"));
    EXPECT_EQ(cell(p, 1, "EMPNAME").toString(), QStringLiteral("王五"));
    expectNoMessage();
}

// A period of many postings is listed a part at a time: every posting once, in the order they were made,
// each with its bill's parties and people, across the parts.
TEST_P(StockReports, APeriodOfManyPostingsIsListedInOrderAcrossItsParts)
{
    writeStockBooks();
    // The period's log made long: each of its postings again, 200 times over, after the real ones.
    const RowSet real = db().query("SELECT TABLENAME, BILLID, BILLTYPE, BILLCODE, BILLDATE FROM POSTLOG WHERE YYYYMM = '201501' ORDER BY ID");
    ASSERT_GT(real.size(), 1);
    for (int i = 0; i < 200; ++i) {
        const QVariantList& r = real.rows[i % real.size()];
        db().exec("INSERT INTO POSTLOG (ID, YYYYMM, TABLENAME, BILLID, BILLTYPE, BILLCODE, BILLDATE) VALUES (?, '201501', ?, ?, ?, ?, ?)",
                  {QStringLiteral("9%1").arg(i, 11, 10, QLatin1Char('0')), r[0], r[1], r[2], r[3], r[4]});
    }
    TReportWindow* p = open("FormYYYYMMBILLCX");
    combo(p, "ComboBoxYYYYMM")->setCurrentIndex(1);
    click(p, "ToolButton5");
    p->rows()->fetchAll();
    ASSERT_EQ(p->rows()->rowCount(), real.size() + 200);
    QMap<QString, QStringList> names;   // BILLID -> its names as the first listing shows them
    for (int r = 0; r < p->rows()->rowCount(); ++r) {
        const QString bill = cell(p, r, "BILLID").toString();
        const QStringList shown{cell(p, r, "VENDORNAME").toString(), cell(p, r, "CLIENTNAME").toString(), cell(p, r, "EMPNAME").toString()};
        EXPECT_EQ(cell(p, r, "BILLCODE").toString(), real.value(r < real.size() ? r : (r - real.size()) % real.size(), 3).toString()) << r;
        EXPECT_EQ(cell(p, r, "ID").toLongLong(), r + 1);
        if (r < real.size())
            names.insert(bill, shown);
        else
            EXPECT_EQ(shown, names.value(bill)) << r;
    }
    EXPECT_EQ(cell(p, 0, "VENDORNAME").toString(), QStringLiteral("太古"));
    EXPECT_EQ(cell(p, 1, "CLIENTNAME").toString(), QStringLiteral("好又多"));
    expectNoMessage();
}

// Goods locations of more goods than a page: every goods in each warehouse holding it once, in the goods'
// code order (not their keys'), with its unit and default warehouse, across the first page and the rest;
// a name filter keeps its order too.
TEST_P(StockReports, GoodsLocationsOfManyGoodsAreListedInCodeOrderAcrossThePages)
{
    writeStockBooks();
    // 150 goods whose keys run against their codes, in stock in one or both warehouses (some at nothing).
    for (int i = 0; i < 150; ++i) {
        const QString id = QStringLiteral("Z%1").arg(149 - i, 3, 10, QLatin1Char('0'));
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, STOREID) VALUES (?, ?, ?, '02')",
                  {id, QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? QStringLiteral("弹簧") : QStringLiteral("垫片")});
        db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '只', 1)", {id, id + "U"});
        db().exec("INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES (?, '02', ?, 0)", {id, i + 1});
        if (i % 3 == 0)
            db().exec("INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES (?, '01', ?, 0)", {id, i % 2 ? 0.0 : 0.5});
    }
    // What the list must show: each stock row that is not nothing, ordered by the goods' code, then warehouse.
    struct Row {
        QString code, name, store;
        double qty;
    };
    QList<Row> all;
    for (const QVariantList& r : db().query("SELECT G.CODE, G.NAME, B.STOREID, B.QTY FROM STOCKBALANCE B JOIN GOODS G ON G.GOODSID = B.GOODSID").rows)
        if (std::abs(r[3].toDouble()) > 1e-7)
            all << Row{r[0].toString().trimmed(), r[1].toString().trimmed(), r[2].toString().trimmed() == "01" ? "一号仓" : "二号仓",
                       r[3].toDouble()};
    std::sort(all.begin(), all.end(), [](const Row& a, const Row& b) { return std::tie(a.code, a.store) < std::tie(b.code, b.store); });
    TReportWindow* loc = open("FormGOODS_STOREMXB");
    const auto col = [&](const char* field) { return modelSectionOf(loc->rows(), QString::fromUtf8(field)); };
    for (const QString& name : {QString(), QStringLiteral("弹")}) {
        SCOPED_TRACE(name.toStdString());
        check(loc, "CheckBoxGOODSNAME")->setChecked(!name.isEmpty());
        edit(loc, "EditGOODSNAME")->setText(name);
        click(loc, "ToolButton5");
        loc->rows()->fetchAll();
        QList<Row> want;
        for (const Row& r : all)
            if (r.name.contains(name))
                want << r;
        ASSERT_GT(want.size(), 64);
        ASSERT_EQ(loc->rows()->rowCount(), want.size());
        for (int r = 0; r < want.size(); ++r) {
            EXPECT_EQ(loc->rows()->value(r, col("货品编号")).toString().trimmed(), want[r].code) << r;
            EXPECT_EQ(loc->rows()->value(r, col("仓库")).toString(), want[r].store) << r;
            EXPECT_DOUBLE_EQ(loc->rows()->value(r, col("库存数量")).toDouble(), want[r].qty) << r;
            if (want[r].code.startsWith('M')) {
                EXPECT_EQ(loc->rows()->value(r, col("单位")).toString(), QStringLiteral("只")) << r;
                EXPECT_EQ(loc->rows()->value(r, col("默认仓库")).toString(), QStringLiteral("二号仓")) << r;
            }
        }
    }
    expectNoMessage();
}

TEST_P(StockReports, BadInputGivesAnEmptyListWithoutAnEngineError)
{
    writeStockBooks();
    TReportWindow* s = open("FormSTOREHZB");
    TReportWindow* l = open("FormSTOREMXB");
    for (TReportWindow* w : {s, l}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // Reversed range.
        runWith(w, 0, QDate(2015, 2, 28), QDate(2015, 1, 1));
        EXPECT_TRUE(w->isOpen());
        EXPECT_EQ(w->rows()->rowCount(), 0);
        // Quotes, wildcards and unknown categories in the typed filters.
        for (const char* typed : {"x' OR '1'='1", "%", "_", "Z"}) {
            check(w, "CheckBoxGOODSCODE")->setChecked(true);
            edit(w, "EditGOODSCODE")->setText(QString::fromUtf8(typed));
            runWith(w, 0, QDate(2015, 1, 1), QDate(2015, 2, 28));
            EXPECT_EQ(w->rows()->rowCount(), 0) << typed;
        }
        check(w, "CheckBoxGOODSCODE")->setChecked(false);
        check(w, "CheckBoxGOODSNAME")->setChecked(true);
        edit(w, "EditGOODSNAME")->setText("螺'");
        runWith(w, 0, QDate(2015, 1, 1), QDate(2015, 2, 28));
        EXPECT_EQ(w->rows()->rowCount(), 0);
        check(w, "CheckBoxGOODSNAME")->setChecked(false);
        // A goods without movements.
        check(w, "CheckBoxGOODSCODE")->setChecked(true);
        edit(w, "EditGOODSCODE")->setText("B");
        runWith(w, 0, QDate(2015, 1, 1), QDate(2015, 2, 28));
        EXPECT_EQ(w->rows()->rowCount(), 0);
        check(w, "CheckBoxGOODSCODE")->setChecked(false);
    }
    // A bill posted on another connection while the window is open shows at the next run.
    runWith(l, 0, QDate(2015, 2, 1), QDate(2015, 2, 28));
    const int before = l->rows()->rowCount();
    in(2, "K1", QDate(2015, 2, 20), {priced("A", 1, 6.00)}, "201502");
    EXPECT_EQ(l->rows()->rowCount(), before);
    runWith(l, 0, QDate(2015, 2, 1), QDate(2015, 2, 28));
    EXPECT_EQ(l->rows()->rowCount(), before + 1);
    int last = -1;
    for (int r = 0; r < l->rows()->rowCount(); ++r)
        if (cell(l, r, "GOODSID").toString() == "A")
            last = r;
    EXPECT_NEAR(cell(l, last, "EQTY").toDouble(), liveQty("A", "01"), 1e-9);
    expectNoMessage();
}

INSTANTIATE_ENGINES(StockReports);
