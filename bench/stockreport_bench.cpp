// Stock report speed against baselines measured in the same run, on each engine, over an account set of
// 1,000,000 stock-flow rows in 24 closed months (1,000 goods in two warehouses, the kept balances of
// every closing in place):
//  - the stock summary (STOREYYYYMMDD) of the last month vs a hand-written aggregate of the same four
//    figures per goods from the month's kept opening and its own flows, and of the whole two years vs one
//    straight over the stock flows (bound: 1.5 times);
//  - the stock ledger (STOREINOUTMXBREP) of one goods in one warehouse for the last month, for a goods
//    with 24 months of history behind that month vs a goods with the same month and no history
//    (bound: 1.5 times, cost flat in the history).
// The rows are written with plain inserts; each figure is the median of five runs after one warm-up.
// Usage: bench_stockreport_bench [host:port]   (PostgreSQL from the argument or KX_TEST_PG; skipped without one)
#include "benchengines.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "server/server.h"
#include "widgets/rowstore.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;

namespace {

using bench::ms;

constexpr int kGoods = 1000;
constexpr int kMonths = 24;
constexpr int kRowsPerMonth = 41667;

double medianOf(const std::function<void()>& fn)
{
    fn();
    std::vector<double> v;
    for (int r = 0; r < 5; ++r)
        v.push_back(ms(fn));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString numbers(qlonglong from, qlonglong to)
{
    return QStringLiteral("WITH RECURSIVE N(I) AS (SELECT %1 UNION ALL SELECT I + 1 FROM N WHERE I < %2) ").arg(from).arg(to);
}

QString period(int m) { return QDate(2015, 1, 1).addMonths(m).toString(QStringLiteral("yyyyMM")); }

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    const bool pg = c.dialect().isPostgres();
    const QString code = pg ? QStringLiteral("'G' || lpad(CAST(I AS VARCHAR(10)), 4, '0')")
                            : QStringLiteral("'G' || substr('000' || I, -4)");
    Transaction tx(c);
    c.exec(numbers(0, kGoods - 1) + QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) "
                                                   "SELECT %1, %1, '货品' || %1, 1, 0 FROM N").arg(code));
    c.exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES ('N0000', 'N0000', '新品', 1, 0)"));
    c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) SELECT GOODSID, GOODSID || 'U', 1, '个', 1 FROM GOODS"));
    c.exec(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('01', '01', '一号仓')"));
    c.exec(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('02', '02', '二号仓')"));
    c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STOREHSFS = 1, NEGCLOSEOFF = 1 WHERE GUID = '0001'"));
    tx.commit();

    for (int m = 0; m < kMonths; ++m) {
        Transaction t(c);
        const qlonglong from = qlonglong(m) * kRowsPerMonth, to = from + kRowsPerMonth - 1;
        const QString first = QDate(2015, 1, 1).addMonths(m).toString(Qt::ISODate);
        const QString date = pg ? QStringLiteral("DATE '%1' + CAST(I % 28 AS INTEGER)").arg(first)
                                : QStringLiteral("date('%1', '+' || (I % 28) || ' days')").arg(first);
        const QString goods = pg ? QStringLiteral("'G' || lpad(CAST(I % %1 AS VARCHAR(10)), 4, '0')").arg(kGoods)
                                 : QStringLiteral("'G' || substr('000' || (I % %1), -4)").arg(kGoods);
        const QString in = QStringLiteral("(I / %1) % 2 = 0").arg(kGoods);
        c.exec(numbers(from, to)
                   + QStringLiteral("INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, "
                                    "GOODSID, STOREID, UNITID, INQTY, INPRICE, INAMOUNT, OUTQTY, OUTPRICE, OUTAMOUNT, EQTY, EPRICE, EAMOUNT) "
                                    "SELECT CAST(100000000000 + I AS VARCHAR(20)), '%1', CASE WHEN %2 THEN 'STORECGRKM' ELSE 'STOREXSCKM' END, "
                                    "'B' || CAST(I / 50 AS VARCHAR(20)), 'L' || CAST(I AS VARCHAR(20)), CASE WHEN %2 THEN 1 ELSE 2 END, "
                                    "'B' || CAST(I / 50 AS VARCHAR(20)), %3, %4, CASE WHEN I % 3 = 0 THEN '02' ELSE '01' END, %4 || 'U', "
                                    "CASE WHEN %2 THEN 1 + I % 9 ELSE 0 END, CASE WHEN %2 THEN 2 + I % 7 ELSE 0 END, "
                                    "CASE WHEN %2 THEN (1 + I % 9) * (2 + I % 7) ELSE 0 END, CASE WHEN %2 THEN 0 ELSE 1 + I % 4 END, "
                                    "CASE WHEN %2 THEN 0 ELSE 3 END, CASE WHEN %2 THEN 0 ELSE (1 + I % 4) * 3 END, 0, 0, 0 FROM N")
                         .arg(period(m), in, date, goods));
        if (m == kMonths - 1) // a goods whose whole history is this month: G0000's rows of it
            c.exec(QStringLiteral("INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, GOODSID, "
                                  "STOREID, UNITID, INQTY, INPRICE, INAMOUNT, OUTQTY, OUTPRICE, OUTAMOUNT, EQTY, EPRICE, EAMOUNT) "
                                  "SELECT 'N' || ID, YYYYMM, TABLENAME, BILLID, ITEMNO, BILLTYPE, BILLCODE, BILLDATE, 'N0000', STOREID, "
                                  "'N0000U', INQTY, INPRICE, INAMOUNT, OUTQTY, OUTPRICE, OUTAMOUNT, 0, 0, 0 FROM DETAILBILLFLOW "
                                  "WHERE GOODSID = 'G0000' AND YYYYMM = ?"),
                   {period(m)});
        // The month is closed: the next period opens with this one's opening plus its flows.
        if (m + 1 < kMonths) {
            c.exec(QStringLiteral("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) SELECT ?, GOODSID, STOREID, SUM(Q), SUM(A) "
                                  "FROM (SELECT GOODSID, STOREID, QTY AS Q, AMOUNT AS A FROM GOODSINIT WHERE YYYYMM = ? UNION ALL "
                                  "SELECT GOODSID, STOREID, INQTY - OUTQTY, INAMOUNT - OUTAMOUNT FROM DETAILBILLFLOW WHERE YYYYMM = ?) X "
                                  "GROUP BY GOODSID, STOREID"),
                   {period(m + 1), period(m), period(m)});
            c.exec(QStringLiteral("INSERT INTO PERIODCLOSE (YYYYMM, NEXTYYYYMM, CLOSETIME) VALUES (?, ?, '2017-01-01 00:00:00')"),
                   {period(m), period(m + 1)});
        }
        t.commit();
    }
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = ? WHERE UPPER(OPTIONNAME) = 'YYYYMM'"), {period(kMonths - 1)});
    c.exec(QStringLiteral("ANALYZE"));
}

int report(const char* engine, const char* what, double mine, double base, double bound)
{
    const double ratio = mine / base;
    std::printf("%-10s %-62s %9.1f ms  baseline %9.1f ms  ratio %5.2f (bound %.1f)%s\n", engine, what, mine, base, ratio, bound,
                ratio > bound ? "   ** over **" : "");
    std::fflush(stdout);
    return ratio > bound ? 1 : 0;
}

// The hand-written aggregate: opening, received, issued and closing per goods over every warehouse,
// straight from the stock flows, with the goods' code and name, read to the last row.
int plainSummary(Connection& c, const QDate& from, const QDate& to)
{
    const QString b = from.toString(Qt::ISODate), e = to.toString(Qt::ISODate);
    const RowSet r = c.query(QStringLiteral(
        "SELECT F.GOODSID, G.CODE, G.NAME, F.BQ, F.BA, F.IQ, F.IA, F.OQ, F.OA, F.BQ + F.IQ - F.OQ, F.BA + F.IA - F.OA FROM ("
        "SELECT GOODSID, SUM(CASE WHEN BILLDATE < '%1' THEN INQTY - OUTQTY ELSE 0 END) AS BQ,"
        " SUM(CASE WHEN BILLDATE < '%1' THEN INAMOUNT - OUTAMOUNT ELSE 0 END) AS BA,"
        " SUM(CASE WHEN BILLDATE >= '%1' THEN INQTY ELSE 0 END) AS IQ, SUM(CASE WHEN BILLDATE >= '%1' THEN INAMOUNT ELSE 0 END) AS IA,"
        " SUM(CASE WHEN BILLDATE >= '%1' THEN OUTQTY ELSE 0 END) AS OQ, SUM(CASE WHEN BILLDATE >= '%1' THEN OUTAMOUNT ELSE 0 END) AS OA"
        " FROM DETAILBILLFLOW WHERE BILLDATE <= '%2' GROUP BY GOODSID) F JOIN GOODS G ON G.GOODSID = F.GOODSID ORDER BY G.CODE")
                                  .arg(b, e));
    return r.size();
}

// The same four figures of a month from what the month keeps: its opening per goods (GOODSINIT) and the
// flows booked in it or in the month after up to the end date (this set books each flow in its own month),
// read to the last row.
int plainMonthSummary(Connection& c, const QDate& from, const QDate& to)
{
    const QString b = from.toString(Qt::ISODate), e = to.toString(Qt::ISODate), m = from.toString(QStringLiteral("yyyyMM")),
                  n = from.addMonths(1).toString(QStringLiteral("yyyyMM"));
    const RowSet r = c.query(QStringLiteral(
        "SELECT F.GOODSID, G.CODE, G.NAME, F.BQ, F.BA, F.IQ, F.IA, F.OQ, F.OA, F.BQ + F.IQ - F.OQ, F.BA + F.IA - F.OA FROM ("
        "SELECT GOODSID, SUM(BQ) AS BQ, SUM(BA) AS BA, SUM(IQ) AS IQ, SUM(IA) AS IA, SUM(OQ) AS OQ, SUM(OA) AS OA FROM ("
        "SELECT GOODSID, QTY AS BQ, AMOUNT AS BA, 0 AS IQ, 0 AS IA, 0 AS OQ, 0 AS OA FROM GOODSINIT WHERE YYYYMM = '%3' UNION ALL "
        "SELECT GOODSID, CASE WHEN BILLDATE < '%1' THEN INQTY - OUTQTY ELSE 0 END, CASE WHEN BILLDATE < '%1' THEN INAMOUNT - OUTAMOUNT "
        "ELSE 0 END, CASE WHEN BILLDATE >= '%1' THEN INQTY ELSE 0 END, CASE WHEN BILLDATE >= '%1' THEN INAMOUNT ELSE 0 END, "
        "CASE WHEN BILLDATE >= '%1' THEN OUTQTY ELSE 0 END, CASE WHEN BILLDATE >= '%1' THEN OUTAMOUNT ELSE 0 END "
        "FROM DETAILBILLFLOW WHERE YYYYMM >= '%3' AND YYYYMM <= '%4' AND BILLDATE <= '%2') X GROUP BY GOODSID) F "
        "JOIN GOODS G ON G.GOODSID = F.GOODSID ORDER BY G.CODE")
                                  .arg(b, e, m, n));
    return r.size();
}

int run(const char* engine, Connection& c)
{
    QElapsedTimer load;
    load.start();
    setUp(c);
    const qlonglong rows = c.scalar(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW")).toLongLong();
    std::printf("%-10s %lld stock-flow rows in %d months written and closed in %.1f s\n", engine, rows, kMonths, load.elapsed() / 1000.0);
    int over = 0;
    const QString all = QStringLiteral("GGGG");
    struct Range {
        const char* what;
        QDate from, to;
    };
    for (const Range& r : {Range{"stock summary, last month, 1,000 goods", QDate(2016, 12, 1), QDate(2016, 12, 31)},
                           Range{"stock summary, two whole years, 1,000 goods", QDate(2015, 1, 1), QDate(2016, 12, 31)}}) {
        int mineRows = 0, baseRows = 0;
        const double mine = medianOf([&] {
            mineRows = c.call(QStringLiteral("STOREYYYYMMDD"), {QStringLiteral("0000"), r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate),
                                                                QStringLiteral("201612"), 1, all, all, all, 0})
                           .rows->size();
        });
        // A month is summed from its kept opening and its own flows; the two years from every flow.
        const bool month = r.from.day() == 1 && r.from.addMonths(1).addDays(-1) == r.to;
        const double base = medianOf([&] { baseRows = month ? plainMonthSummary(c, r.from, r.to) : plainSummary(c, r.from, r.to); });
        if (mineRows != baseRows)
            std::printf("%-10s rows differ: %d vs %d\n", engine, mineRows, baseRows);
        over += report(engine, r.what, mine, base, 1.5);
    }
    // Opened over the whole history and over the last month for every goods, as the window opens them (the
    // procedure streamed into the lazy row store): the first page against the plain first-page query, the
    // same figures and goods columns straight from the stock flows in the same order, limited to the page
    // the procedure reads first (bound 1.5, whatever the history).
    for (const Range& r : {Range{"first page: stock summary, two whole years", QDate(2015, 1, 1), QDate(2016, 12, 31)},
                           Range{"first page: stock ledger of every goods, two whole years", QDate(2015, 1, 1), QDate(2016, 12, 31)},
                           Range{"first page: stock ledger of every goods, last month", QDate(2016, 12, 1), QDate(2016, 12, 31)}}) {
        const bool summary = QByteArray(r.what).contains("summary");
        const QString b = r.from.toString(Qt::ISODate), e = r.to.toString(Qt::ISODate);
        const QVariantList params = summary ? QVariantList{QStringLiteral("0000"), b, e, QStringLiteral("201612"), 1, all, all, all, 0}
                                            : QVariantList{QStringLiteral("0000"), b, e, all, all, all, 0};
        const QString plain = summary
            ? QStringLiteral("SELECT F.GOODSID, G.CODE, G.NAME, F.BQ, F.BA, F.IQ, F.IA, F.OQ, F.OA FROM ("
                             "SELECT GOODSID, SUM(CASE WHEN BILLDATE < '%1' THEN INQTY - OUTQTY ELSE 0 END) AS BQ,"
                             " SUM(CASE WHEN BILLDATE < '%1' THEN INAMOUNT - OUTAMOUNT ELSE 0 END) AS BA,"
                             " SUM(CASE WHEN BILLDATE >= '%1' THEN INQTY ELSE 0 END) AS IQ, SUM(CASE WHEN BILLDATE >= '%1' THEN INAMOUNT ELSE 0 END) AS IA,"
                             " SUM(CASE WHEN BILLDATE >= '%1' THEN OUTQTY ELSE 0 END) AS OQ, SUM(CASE WHEN BILLDATE >= '%1' THEN OUTAMOUNT ELSE 0 END) AS OA"
                             " FROM DETAILBILLFLOW WHERE BILLDATE <= '%2' GROUP BY GOODSID) F JOIN GOODS G ON G.GOODSID = F.GOODSID"
                             " ORDER BY G.CODE LIMIT 512").arg(b, e)
            : QStringLiteral("SELECT F.GOODSID, F.BILLID, F.BILLTYPE, F.BILLCODE, F.BILLDATE, F.INQTY, F.INAMOUNT, F.OUTQTY, F.OUTAMOUNT,"
                             " G.CODE, G.NAME, G.SPECNAME, G.MODELNAME, G.OLDCODE, G.FACTORY, G.MAKEAREA, T.LONGNAME, U.UNITNAME"
                             " FROM DETAILBILLFLOW F JOIN GOODS G ON G.GOODSID = F.GOODSID LEFT JOIN GOODSTYPE T ON T.LCODE = G.LCODE"
                             " LEFT JOIN GOODSUNIT U ON U.GOODSID = F.GOODSID AND U.UNITTYPE = 1 WHERE F.BILLDATE >= '%1' AND F.BILLDATE <= '%2' ORDER BY G.CODE, F.GOODSID, F.BILLDATE, F.ID LIMIT 512").arg(b, e);
        // A ledger from a closed month on also reads each goods' opening: the kept balance of the month with
        // the flows posted in it dated before it and those posted before it dated in it, straight from the tables.
        const QString openings = summary || r.from.month() != 12
            ? QString()
            : QStringLiteral("SELECT GOODSID, SUM(Q), SUM(A) FROM (SELECT GOODSID, QTY AS Q, AMOUNT AS A FROM GOODSINIT WHERE YYYYMM = '201612'"
                             " UNION ALL SELECT GOODSID, INQTY - OUTQTY, INAMOUNT - OUTAMOUNT FROM DETAILBILLFLOW"
                             " WHERE YYYYMM = '201612' AND BILLDATE < '2016-12-01'"
                             " UNION ALL SELECT GOODSID, OUTQTY - INQTY, OUTAMOUNT - INAMOUNT FROM DETAILBILLFLOW"
                             " WHERE BILLDATE >= '2016-12-01' AND YYYYMM < '201612') X GROUP BY GOODSID");
        int shown = 0;
        const auto [first, base] = bench::inTurns(
            [&] {
                const ProcResult p = c.callStreamed(summary ? QStringLiteral("STOREYYYYMMDD") : QStringLiteral("STOREINOUTMXBREP"), params);
                RowStoreModel m;
                m.setSource(streamRowSource(p.stream));
                shown = m.rowCount();
            },
            [&] {
                c.query(plain);
                if (!openings.isEmpty())
                    c.query(openings);
            },
            5);
        if (shown == 0)
            std::printf("%-10s %s: nothing shown\n", engine, r.what);
        over += report(engine, r.what, first, base, 1.5);
    }
    auto ledger = [&](const char* goods) {
        int n = 0;
        const double t = medianOf([&] {
            n = c.call(QStringLiteral("STOREINOUTMXBREP"), {QStringLiteral("01"), QStringLiteral("2016-12-01"), QStringLiteral("2016-12-31"),
                                                            all, QString::fromLatin1(goods), all, 0})
                    .rows->size();
        });
        std::printf("%-10s ledger of %s: %d rows\n", engine, goods, n);
        return t;
    };
    const double fresh = ledger("N0000");
    const double old = ledger("G0000");
    over += report(engine, "stock ledger of one goods for a month, 24 vs 1 month history", old, fresh, 1.5);
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    server::registerServerProcedures();
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
