// Report queries against hand-written aggregates over the same tables and conditions, on each engine,
// on an account set of 1,000,000 posted bill lines (deliveries, sales returns, receipts, purchase
// returns, sales and purchase orders):
//  - each report window's query or procedure vs the plainest SQL doing the same work straight on the
//    bill tables (bound 1.5 times); summaries run over the whole year, line lists and detail procedures
//    over one month, every row read;
//  - the line list's first page in the window's lazy row store over the whole year vs the engine answering
//    its first row of the same statement (the store adds a fixed cost: bound 1.5), with the time to read
//    every row beside it;
//  - a 10,000-row report printed to PDF through its default template vs QTextDocument (bound 3).
// Usage: bench_report_bench [host:port] [lines]   (PostgreSQL from the argument or KX_TEST_PG)
#include "benchengines.h"
#include "listlines.h"
#include "data/accountset.h"
#include "data/billkinds.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "printing/report.h"
#include "reports/reportspec.h"
#include "reports/reporttemplates.h"
#include "server/server.h"
#include "widgets/listcolumns.h"
#include "widgets/rowstore.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;
using namespace kx::reports;

namespace {

using bench::ms;

// Total bill lines to load across every kind; main replaces it from the second argument, and setUp
// splits it by each kind's share (1,000,000 lines at a share of 500 gives 5,000 delivery bills of
// 100 lines).
int g_lines = 1000000;

// Runs fn the given number of times and keeps the fastest time in milliseconds, so a run that the
// machine slowed down does not count; callers pass at least one run, since the minimum is read
// from the vector unchecked.
double best(const std::function<void()>& fn, int runs = 5)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(ms(fn));
    return *std::min_element(v.begin(), v.end());
}

// The best times of two bodies run in turns, so that a busy machine slows both alike.
std::pair<double, double> duel(const std::function<void()>& a, const std::function<void()>& b, int runs = 5)
{
    // Each turn runs a and then b, so b always follows an a of the same turn; the pair returned is
    // (fastest a, fastest b).
    std::vector<double> x, y;
    for (int i = 0; i < runs; ++i) {
        x.push_back(ms(a));
        y.push_back(ms(b));
    }
    return {*std::min_element(x.begin(), x.end()), *std::min_element(y.begin(), y.end())};
}

// Reads every row of a statement without keeping it.
qint64 drain(Connection& c, const QString& sql)
{
    // Forward-only, so the driver does not have to keep the rows it has already passed for
    // scrolling back.
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    // A failing statement throws with the SQL text appended, which stops the run instead of timing
    // an error.
    if (!q.exec(sql))
        throw KxError(q.lastError().text() + QStringLiteral(" in ") + sql);
    qint64 n = 0;
    // Every cell of every row is fetched, so the driver converts each value as a report showing
    // them would; n counts the rows for the row checks.
    const int cols = q.record().count();
    while (q.next()) {
        for (int i = 0; i < cols; ++i)
            q.value(i);
        ++n;
    }
    return n;
}

// One bill kind to load: its master and detail tables, the bill id prefix, the BILLTYPE written on
// its bills, the party column with the id prefix of its party rows, and its share of g_lines.
struct Kind {
    const char* master;
    const char* detail;
    const char* prefix;
    int type;
    const char* partyColumn;
    const char* partyPrefix;
    int share;   // per mille of the lines
};

// The shares add up to 1,000 per mille, so the kinds together write about g_lines lines, each kind
// rounded down to whole bills; types 12 and 7 are the returns and get a negative SUMAMT in setUp.
const Kind kKinds[] = {
    {"STOREXSCKM", "STOREXSCKD", "XK", 2, "CLIENTID", "K", 500}, {"STOREXSTHM", "STOREXSTHD", "XT", 12, "CLIENTID", "K", 50},
    {"STORECGRKM", "STORECGRKD", "CK", 1, "VENDORID", "V", 300}, {"STORECGTHM", "STORECGTHD", "CT", 7, "VENDORID", "V", 50},
    {"STOREXSDDM", "STOREXSDDD", "XD", 702, "CLIENTID", "K", 50}, {"STORECGDDM", "STORECGDDD", "CD", 701, "VENDORID", "V", 50},
};
// Every bill gets exactly this many lines: the line insert joins each master row with KXNUMS rows
// N < 100.
constexpr int kLinesPerBill = 100;
// Goods ids run G0..G999; line N of bill number b gets goods (N * 37 + b * 11) % kGoods, e.g. N =
// 2, b = 3 gives 74 + 33 = 107, so G107.
constexpr int kGoods = 1000;

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    // Only PostgreSQL gets the replica role below, which turns off the bill triggers for the load;
    // SQLite loads with its triggers as they are.
    const bool pg = c.dialect().isPostgres();
    // The timer covers the whole load, commit and ANALYZE included, and is printed at the end in
    // seconds.
    QElapsedTimer t;
    t.start();
    Transaction tx(c);
    if (pg)
        c.exec(QStringLiteral("SET LOCAL session_replication_role = replica"));   // the load bypasses the bill triggers
    // A table of 10,000 integers used as a row generator: cross-joined with each master, it
    // produces that bill's lines in a single statement.
    c.exec(QStringLiteral("CREATE TABLE KXNUMS (N INTEGER PRIMARY KEY)"));
    QSqlQuery n = c.prepare(QStringLiteral("INSERT INTO KXNUMS (N) VALUES (?)"));
    for (int i = 0; i < 10000; ++i) {
        n.bindValue(0, i);
        c.execPrepared(n);
    }
    // Codes are zero-padded to four digits (C0007), so sorting by CODE follows the goods number.
    QSqlQuery g = c.prepare(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, LCODE, INF_COSTINGTYPEID) VALUES (?, ?, ?, '01', 1)"));
    QSqlQuery u = c.prepare(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < kGoods; ++i) {
        const QString id = QStringLiteral("G%1").arg(i);
        for (auto [k, v] : std::initializer_list<std::pair<int, QVariant>>{{0, id}, {1, QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'))},
                                                                            {2, QStringLiteral("货品%1").arg(i)}})
            g.bindValue(k, v);
        c.execPrepared(g);
        // Every goods gets its base unit, id plus U, of type 1 and rate 1; the line insert writes
        // this unit.
        for (auto [k, v] : std::initializer_list<std::pair<int, QVariant>>{{0, id}, {1, id + "U"}, {2, 1}, {3, QStringLiteral("个")}, {4, 1.0}})
            u.bindValue(k, v);
        c.execPrepared(u);
        // Every fourth goods (G0, G4, ...) also gets a box unit of type 2 holding 12, which the
        // reports' joins on UNITTYPE = 2 pick up.
        if (i % 4 == 0) {
            for (auto [k, v] : std::initializer_list<std::pair<int, QVariant>>{{0, id}, {1, id + "B"}, {2, 2}, {3, QStringLiteral("箱")}, {4, 12.0}})
                u.bindValue(k, v);
            c.execPrepared(u);
        }
    }
    // Fifty clients K0..K49 and fifty vendors V0..V49, matching the b % 50 that each bill uses for
    // its party.
    for (int i = 0; i < 50; ++i) {
        c.exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES (?, ?, ?)"), {QStringLiteral("K%1").arg(i), QStringLiteral("K%1").arg(i), QStringLiteral("客户%1").arg(i)});
        c.exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES (?, ?, ?)"), {QStringLiteral("V%1").arg(i), QStringLiteral("V%1").arg(i), QStringLiteral("供应商%1").arg(i)});
    }
    // Two stores; lines go to 01 on an even N and to 02 on an odd one.
    c.exec(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('01', '01', '一号仓'), ('02', '02', '二号仓')"));
    // The one employee that every bill names.
    c.exec(QStringLiteral("INSERT INTO EMPLOY (EMPID, CODE, NAME) VALUES ('E1', '001', '王五')"));
    for (const Kind& k : kKinds) {
        // Bills of this kind, never fewer than one; the product is taken in qint64 so that a large
        // g_lines times the share cannot overflow int (1,000,000 * 300 / 1000 / 100 = 3,000
        // receipts).
        const int bills = std::max(1, int(qint64(g_lines) * k.share / 1000 / kLinesPerBill));
        // YaoPiaoFlag = 1 on every bill, so the invoice lists see all of them.
        QSqlQuery m = c.prepare(QStringLiteral("INSERT INTO %1 (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, %2, EMPID, YaoPiaoFlag) "
                                               "VALUES (?, ?, ?, ?, %3, ?, 'E1', 1)")
                                    .arg(QLatin1String(k.master), QLatin1String(k.partyColumn)).arg(k.type));
        for (int b = 0; b < bills; ++b) {
            // Bills are spread evenly over 2015: bill b falls b * 365 / bills days after 1
            // January, e.g. bill 2,500 of 5,000 on day 182, 2 July; the last bill stays before day
            // 365.
            const QDate d = QDate(2015, 1, 1).addDays(b * 365 / bills);
            // Prefix plus a six-digit number, e.g. XK000042; the line insert parses the number
            // back with SUBSTR(BILLID, 3) to spread the goods.
            const QString id = QStringLiteral("%1%2").arg(QLatin1String(k.prefix)).arg(b, 6, 10, QLatin1Char('0'));
            // YYYYMM is derived from the bill date, and the party is the kind's prefix plus b %
            // 50.
            for (auto [i, v] : std::initializer_list<std::pair<int, QVariant>>{
                     {0, id}, {1, id}, {2, d}, {3, d.toString(QStringLiteral("yyyyMM"))}, {4, QStringLiteral("%1%2").arg(QLatin1String(k.partyPrefix)).arg(b % 50)}})
                m.bindValue(i, v);
            c.execPrepared(m);
        }
        // The lines: goods spread over the range, a box now and then, a discount on every third line.
        c.exec(QStringLiteral(
                   "INSERT INTO %1 (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, QUANTITY, UNITPRICE, DISC, TAXRATE, AMT, TAXAMT, TAXJIN, "
                   "STOREID, WCQTY, ZhongZhiQTY) "
                   "SELECT M.BILLID, M.BILLID || '-' || CAST(N.N AS VARCHAR(10)), 'G' || CAST((N.N * 37 + LENGTH(M.BILLID) * 0 + "
                   "CAST(SUBSTR(M.BILLID, 3) AS INTEGER) * 11) % %3 AS VARCHAR(10)), 'G' || CAST((N.N * 37 + CAST(SUBSTR(M.BILLID, 3) AS "
                   "INTEGER) * 11) % %3 AS VARCHAR(10)) || 'U', 1 + N.N % 9, 1 + N.N % 9, 2.5 + N.N % 13, "
                   "CASE WHEN N.N % 3 = 0 THEN 90 ELSE 100 END, 17, "
                   "ROUND((CASE WHEN N.N % 3 = 0 THEN 90 ELSE 100 END) * 0.01 * (1 + N.N % 9) * (2.5 + N.N % 13), 2), "
                   "ROUND((CASE WHEN N.N % 3 = 0 THEN 90 ELSE 100 END) * 0.01 * (1 + N.N % 9) * (2.5 + N.N % 13) * 1.17, 2), "
                   "ROUND((CASE WHEN N.N % 3 = 0 THEN 90 ELSE 100 END) * 0.01 * (1 + N.N % 9) * (2.5 + N.N % 13) * 0.17, 2), "
                   "CASE WHEN N.N % 2 = 0 THEN '01' ELSE '02' END, N.N % 4, 0 "
                   "FROM %2 M, KXNUMS N WHERE N.N < %4")
                   .arg(QLatin1String(k.detail), QLatin1String(k.master)).arg(kGoods).arg(kLinesPerBill));
        // Returns (types 12 and 7) store a negative bill total.
        const int sign = (k.type == 12 || k.type == 7) ? -1 : 1;
        // Bills are posted only after their lines exist, and each SUMAMT is the signed sum of its
        // lines' TAXAMT (0 for a bill without lines).
        c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = 1, SUMAMT = %3 * (SELECT COALESCE(SUM(D.TAXAMT), 0) FROM %2 D "
                              "WHERE D.BILLID = %1.BILLID)")
                   .arg(QLatin1String(k.master), QLatin1String(k.detail)).arg(sign));
    }
    // The orders' counts of open lines, as the lines' triggers keep them (bypassed here on PostgreSQL).
    recountOrderOpenLines(c);
    // The transaction holds every insert, so a failure anywhere leaves no half-loaded set.
    tx.commit();
    // Statistics are refreshed after the commit so the planner sees the loaded tables before any
    // timing.
    if (pg)
        c.exec(QStringLiteral("ANALYZE"));
    else
        c.exec(QStringLiteral("ANALYZE"));
    // The count adds up the lines of all six detail tables, the figure the share rounding actually
    // produced.
    std::printf("%-10s %lld bill lines written in %.1f s\n", pg ? "PostgreSQL" : "SQLite",
                c.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM STOREXSCKD) + (SELECT COUNT(*) FROM STOREXSTHD) + "
                                        "(SELECT COUNT(*) FROM STORECGRKD) + (SELECT COUNT(*) FROM STORECGTHD) + "
                                        "(SELECT COUNT(*) FROM STOREXSDDD) + (SELECT COUNT(*) FROM STORECGDDD)")).toLongLong(),
                t.elapsed() / 1000.0);
}

int report(const char* engine, const QString& what, double mine, double base, double bound, qint64 rows)
{
    // A zero baseline gives an infinite or NaN ratio, which the negated test below counts as over.
    const double ratio = mine / base;
    const bool over = !(ratio <= bound);   // a baseline of nothing, or a figure that is no number, fails too
    std::printf("%-10s %-26s %8lld rows %9.1f ms  baseline %9.1f ms  ratio %5.2f (bound %.1f)%s\n", engine,
                what.toLocal8Bit().constData(), rows, mine, base, ratio, bound, over ? "   ** over **" : "");
    std::fflush(stdout);
    // One per figure over its bound; run adds these up, and main exits with 1 when the sum is not
    // zero.
    return over ? 1 : 0;
}

// The filter values of a run: the date range ticked from..to, everything else as the window opens.
QList<FilterValue> valuesFor(const ReportSpec& s, const QDate& from, const QDate& to)
{
    // One value per filter, in the spec's filter order, as buildSql and buildWhere read them.
    QList<FilterValue> v;
    for (const Filter& f : s.filters) {
        FilterValue x;
        if (f.kind == FilterKind::Date) {
            x.ticked = true;
            x.from = from;
            x.to = to;
        }
        // A date filter is always ticked; any other filter keeps the tick the spec gives it.
        x.ticked = x.ticked || f.ticked;
        v << x;
    }
    return v;
}

// Hand-written SQL for each report: the bill tables joined directly, signs and names written out.
QString lines(const QString& m, const QString& d, int sign, const QString& cond, const QString& cols)
{
    // cond is appended after FLAGPOST = 1, so it has to begin with AND; $S in cols becomes the
    // sign, so "$S * D.AMT" reads "-1 * D.AMT" for returns. cols is copied first because replace
    // changes the string it works on.
    return QStringLiteral("SELECT %1 FROM %2 M JOIN %3 D ON D.BILLID = M.BILLID WHERE M.FLAGPOST = 1 %4")
        .arg(QString(cols).replace(QStringLiteral("$S"), QString::number(sign)), m, d, cond);
}

QString twoSides(bool sales, const QString& cond, const QString& cols)
{
    // Issues and their returns in one UNION ALL (deliveries with sales returns, receipts with
    // purchase returns); both arms take the same cols, so their columns line up.
    return sales ? lines("STOREXSCKM", "STOREXSCKD", 1, cond, cols) + " UNION ALL " + lines("STOREXSTHM", "STOREXSTHD", -1, cond, cols)
                 : lines("STORECGRKM", "STORECGRKD", 1, cond, cols) + " UNION ALL " + lines("STORECGTHM", "STORECGTHD", -1, cond, cols);
}

QString baseline(const ReportSpec& s, const QString& cond)
{
    // The hand-written statement is chosen by the spec's class name, one branch per report family,
    // and falls through to the invoice lists.
    const QString n = s.className;
    // A name with XS or CLIENT is taken as sales; every other name reads the purchasing tables and
    // vendors.
    const bool sales = n.contains("XS") || n.contains("CLIENT");
    const QString party = sales ? "CLIENTID" : "VENDORID";
    const QString partyTable = sales ? "CLIENT" : "VENDOR";
    if (n == "TFormXSMXB" || n == "TFormCGMXB")
        return "SELECT L.*, G.CODE, G.NAME, G.SPECNAME, G.MODELNAME, U.UNITNAME, P.NAME, E.NAME, S.STORENAME, A.UNITNAME, A.RATE FROM (" +
               twoSides(sales, cond, "M.BILLID, D.ITEMNO, M.CODE, M.BILLDATE, M." + party + " AS PID, M.EMPID, D.STOREID, D.GOODSID, D.UNITID, "
                                     "$S * D.UNITQTY AS Q, $S * D.QUANTITY AS BQ, D.UNITPRICE, D.DISC, D.TAXRATE, D.TAXPRICE, $S * D.AMT AS A, "
                                     "$S * D.TAXJIN AS TJ, $S * D.TAXAMT AS TA, D.USER_NAME1, D.USER_NAME2, D.USER_NAME3, D.USER_NAME4, D.USER_NAME5") +
               ") L LEFT JOIN GOODS G ON G.GOODSID = L.GOODSID LEFT JOIN GOODSUNIT U ON U.GOODSID = L.GOODSID AND U.UNITID = L.UNITID "
               "LEFT JOIN " + partyTable + " P ON P." + party + " = L.PID LEFT JOIN EMPLOY E ON E.EMPID = L.EMPID "
               "LEFT JOIN STORE S ON S.STOREID = L.STOREID LEFT JOIN GOODSUNIT A ON A.GOODSID = L.GOODSID AND A.UNITTYPE = 2 "
               "ORDER BY L.PID, L.BILLDATE, L.CODE, L.ITEMNO, L.BILLID";
    // Goods summary: P is the price per base unit (UNITPRICE * UNITQTY / QUANTITY), and the fifth
    // column is the discount weighted by amount; NULLIF keeps a zero amount from dividing.
    if (n == "TFormXSCKBILLHZTJB" || n == "TFormStoreDoubleHZTJB")
        return "SELECT R.*, G.CODE, G.NAME, B.UNITNAME, A.UNITNAME, A.RATE FROM (SELECT GOODSID, SUM(Q), SUM(ROUND(Q * P, 2)), "
               "SUM(ROUND(DI * 0.01 * Q * P, 2)), SUM(ROUND(DI * Q * P, 2)) / NULLIF(SUM(ROUND(Q * P, 2)), 0), SUM(TJ), "
               "SUM(ROUND(DI * 0.01 * Q * P * (100 + TR) * 0.01, 2)) FROM (" +
               twoSides(sales, cond, "D.GOODSID, $S * D.QUANTITY AS Q, D.UNITPRICE * D.UNITQTY / D.QUANTITY AS P, COALESCE(D.DISC, 100) AS DI, "
                                     "COALESCE(D.TAXRATE, 0) AS TR, $S * D.TAXJIN AS TJ") +
               ") L GROUP BY GOODSID) R LEFT JOIN GOODS G ON G.GOODSID = R.GOODSID LEFT JOIN GOODSUNIT B ON B.GOODSID = R.GOODSID "
               "AND B.UNITTYPE = 1 LEFT JOIN GOODSUNIT A ON A.GOODSID = R.GOODSID AND A.UNITTYPE = 2 ORDER BY R.GOODSID";
    // Party summary: discounted amount, tax and tax-inclusive amount per client or vendor, with
    // the party name joined last.
    if (n == "TFormCLIENTXSCKHZTJB" || n == "TFormVENDORCGRKHZTJB")
        return "SELECT R.*, P.NAME FROM (SELECT PID, SUM(ROUND(DI * 0.01 * Q * UP, 2)), SUM(TJ), SUM(ROUND(DI * 0.01 * Q * UP * (100 + TR) * 0.01, 2)) FROM (" +
               twoSides(sales, cond, "M." + party + " AS PID, $S * D.UNITQTY AS Q, D.UNITPRICE AS UP, COALESCE(D.DISC, 100) AS DI, "
                                     "COALESCE(D.TAXRATE, 0) AS TR, $S * D.TAXJIN AS TJ") +
               ") L GROUP BY PID) R LEFT JOIN " + partyTable + " P ON P." + party + " = R.PID ORDER BY R.PID";
    // Procedure-backed detail lists other than orders: the same lines, ordered by goods code or by
    // party to match the procedure's grouping; the last column is the base quantity in boxes where
    // the goods has a box unit.
    if (s.source == Source::WhereProc && !n.contains("DD")) {
        // 商品销售明细表 (XSCKBILLMXB) lists by goods like its purchasing twin.
        const bool byGoods = n.contains("STORE") || n.contains("GOODS") || n.contains("Store") || n == "TFormXSCKBILLMXB";
        return "SELECT L.*, G.CODE, G.NAME, G.SPECNAME, G.MODELNAME, P.NAME, U.UNITNAME, A.UNITNAME, "
               "CASE WHEN A.RATE <> 0 AND L.BQ <> 0 THEN ROUND(L.BQ / A.RATE, 4) END FROM (" +
               twoSides(sales, cond, "M.BILLID, D.ITEMNO, M.CODE, M.BILLDATE, M." + party + " AS PID, D.GOODSID, D.UNITID, $S * D.UNITQTY AS Q, "
                                     "$S * D.QUANTITY AS BQ, D.UNITPRICE, COALESCE(D.DISC, 100) AS DI, COALESCE(D.TAXRATE, 0) AS TR, D.TAXPRICE, "
                                     "$S * D.AMT AS A, $S * D.TAXJIN AS TJ, $S * D.TAXAMT AS TA, D.USER_NAME1, D.USER_NAME2, D.USER_NAME3, "
                                     "D.USER_NAME4, D.USER_NAME5") +
               ") L LEFT JOIN GOODS G ON G.GOODSID = L.GOODSID LEFT JOIN " + partyTable + " P ON P." + party + " = L.PID "
               "LEFT JOIN GOODSUNIT U ON U.GOODSID = L.GOODSID AND U.UNITID = L.UNITID "
               "LEFT JOIN GOODSUNIT A ON A.GOODSID = L.GOODSID AND A.UNITTYPE = 2 " +
               (byGoods ? "ORDER BY G.CODE, L.GOODSID, L.BILLDATE, L.CODE, L.ITEMNO" : "ORDER BY L.PID, L.BILLDATE, L.CODE, L.ITEMNO");
    }
    const bool salesOrder = n.contains("XSDD");
    const QString om = salesOrder ? "STOREXSDDM" : "STORECGDDM", od = salesOrder ? "STOREXSDDD" : "STORECGDDD";
    const QString op = salesOrder ? "CLIENTID" : "VENDORID", opt = salesOrder ? "CLIENT" : "VENDOR";
    // Tax-inclusive, discounted amount of a quantity: a discount of 90, quantity 5, price 10 and
    // tax 17 give 0.9 * 5 * 10 * 1.17 = 52.65.
    auto amt = [](const QString& q) {
        return QStringLiteral("ROUND(COALESCE(D.DISC, 100) * 0.01 * (%1) * D.UNITPRICE * (100 + COALESCE(D.TAXRATE, 0)) * 0.01, 2)").arg(q);
    };
    // Completed and stopped quantities, with NULL read as 0; setUp writes N % 4 completed and none
    // stopped.
    const QString wc = "COALESCE(D.WCQTY, 0)", zz = "COALESCE(D.ZhongZhiQTY, 0)";
    // The open quantity is what was ordered less what was completed and what was stopped.
    const QString open = "D.UNITQTY - " + wc + " - " + zz;
    // Order summaries by party: the ordered, completed, stopped and open amounts per client or
    // vendor.
    if ((n.endsWith("HZB") && (n.contains("CLIENT") || n.contains("VENDOR"))) || n == "TFormVENDORCGDDHZTJB")
        return "SELECT R.*, P.NAME FROM (SELECT M." + op + " AS PID, SUM(" + amt("D.UNITQTY") + "), SUM(" + amt(wc) + "), SUM(" + amt(zz) +
               "), SUM(" + amt(open) + ") FROM " + om + " M JOIN " + od + " D ON D.BILLID = M.BILLID WHERE M.FLAGPOST = 1 " + cond +
               " GROUP BY M." + op + ") R LEFT JOIN " + opt + " P ON P." + op + " = R.PID ORDER BY R.PID";
    // Order summaries by goods, grouped on goods code; MIN(D.GOODSID) gives each group one id to
    // join name and base unit on.
    if (n == "TFormStoreXSDDHZB" || n == "TFormStoreCGDDHZB")
        return "SELECT R.*, G.NAME, B.UNITNAME FROM (SELECT G.CODE AS GC, MIN(D.GOODSID) AS GID, SUM(" + amt("D.UNITQTY") +
               "), SUM(D.QUANTITY), SUM(" + amt(wc) + "), SUM(" + wc + " * D.QUANTITY / D.UNITQTY), SUM(" + amt(open) +
               "), SUM((" + open + ") * D.QUANTITY / D.UNITQTY) FROM " + om + " M JOIN " + od +
               " D ON D.BILLID = M.BILLID LEFT JOIN GOODS G ON G.GOODSID = D.GOODSID WHERE M.FLAGPOST = 1 " + cond +
               " GROUP BY G.CODE) R LEFT JOIN GOODS G ON G.GOODSID = R.GID LEFT JOIN GOODSUNIT B ON B.GOODSID = R.GID AND B.UNITTYPE = 1 "
               "ORDER BY R.GC";
    // Order line lists keep only lines not fully completed and bills whose SFLAG is not 1, with
    // quantities turned into base units by QUANTITY / UNITQTY.
    if (s.source == Source::WhereProc) {
        const bool byGoods = n.startsWith("TFormStore");
        return "SELECT M.BILLID, M.CODE, M.BILLDATE, M.INVOICEDATE, D.GOODSID, G.CODE, G.NAME, G.SPECNAME, G.MODELNAME, M." + op +
               ", P.NAME, U.UNITNAME, D.UNITQTY * D.QUANTITY / D.UNITQTY, " + amt("D.UNITQTY") + ", " + wc + " * D.QUANTITY / D.UNITQTY, " +
               amt(wc) + ", " + zz + " * D.QUANTITY / D.UNITQTY, " + amt(zz) + ", (" + open + ") * D.QUANTITY / D.UNITQTY, " + amt(open) +
               ", D.USER_NAME1, D.USER_NAME2, D.USER_NAME3, D.USER_NAME4, D.USER_NAME5 FROM " + om + " M JOIN " + od +
               " D ON D.BILLID = M.BILLID LEFT JOIN GOODS G ON G.GOODSID = D.GOODSID LEFT JOIN " + opt + " P ON P." + op + " = M." + op +
               " LEFT JOIN GOODSUNIT U ON U.GOODSID = D.GOODSID AND U.UNITTYPE = 1 WHERE M.FLAGPOST = 1 " + cond +
               " AND D.UNITQTY <> " + wc + " AND M.SFLAG <> 1" +
               (byGoods ? " ORDER BY G.CODE, D.GOODSID, M.BILLDATE, M.CODE, D.ITEMNO" : " ORDER BY M." + op + ", M.BILLDATE, M.CODE, D.ITEMNO");
    }
    // Invoice lists.
    const bool si = n == "TFormXSFaPiaoTJB";
    // Anything other than the sales invoice list is the purchase one, reading vendors.
    const QString ip = si ? "CLIENTID" : "VENDORID";
    // Each arm selects from a master table alone, so the M. alias is stripped from cond.
    auto arm = [&](const char* t) {
        return QStringLiteral("SELECT CODE, BILLTYPE, BILLID, %1, BILLDATE, INVOICEFLAG, INVOICECODE, INVOICEDATE, FAPIAOAMT, SUMAMT, STATUS "
                              "FROM %2 WHERE YaoPiaoFlag = 1 AND FLAGPOST = 1 %3").arg(ip, QLatin1String(t), QString(cond).replace("M.", ""));
    };
    // UNION, not UNION ALL, joins issues and returns; the last two columns are the amount not yet
    // invoiced and the invoice kind as text.
    return "SELECT R.*, P.NAME, R.SUMAMT - COALESCE(R.FAPIAOAMT, 0), CASE R.INVOICEFLAG WHEN 1 THEN '收据' WHEN 2 THEN '普通发票' "
           "WHEN 3 THEN '增值税发票' ELSE '' END FROM (" + arm(si ? "STOREXSCKM" : "STORECGRKM") + " UNION " +
           arm(si ? "STOREXSTHM" : "STORECGTHM") + ") R LEFT JOIN " + (si ? "CLIENT" : "VENDOR") + " P ON P." + ip + " = R." + ip +
           " ORDER BY R.BILLDATE, R.CODE";
}

int run(const char* engine, Connection& c)
{
    setUp(c);
    int over = 0;
    // Summaries run over the whole year, line lists and detail procedures over January only.
    const QDate yearFrom(2015, 1, 1), yearTo(2015, 12, 31), monthTo(2015, 1, 31);
    // The sales, purchasing, order and invoice reports, whose hand-written twins are above; the other
    // reports have their own benchmarks.
    for (const ReportSpec& s : salesReports() + purchaseReports() + orderReports() + invoiceReports()) {
        // A summary is a plain SQL report without the {ORDER} placeholder, and neither invoice
        // list.
        const bool summary = s.source == Source::Sql && !s.sql.contains("{ORDER}") && s.className != "TFormXSFaPiaoTJB" &&
                             s.className != "TFormCGFaPiaoTJB";
        const QDate to = summary ? yearTo : monthTo;
        const QList<FilterValue> v = valuesFor(s, yearFrom, to);
        // The same range that valuesFor ticks, written out for the hand-written statement.
        const QString cond = QStringLiteral(" AND M.BILLDATE >= '%1' AND M.BILLDATE <= '%2'")
                                 .arg(yearFrom.toString(Qt::ISODate), to.toString(Qt::ISODate));
        qint64 rows = 0, baseRows = 0;
        const QString base = baseline(s, cond);
        std::function<void()> mineFn;
        if (s.source == Source::Sql) {
            const QString sql = buildSql(s, v, c.dialect());
            // sql is captured by value, so the lambda keeps its own copy of the statement for
            // every run.
            mineFn = [&, sql] { rows = drain(c, sql); };
        } else {
            mineFn = [&] {
                // A procedure receives the WHERE text built from the filters and the unit flag, as
                // the window passes them.
                const ProcResult r = c.call(s.sql, {buildWhere(s, v, c.dialect()), unitFlag(s, v)});
                // The lines: a list by goods or party adds a heading and a subtotal to each.
                rows = 0;
                // Without a ROWKIND column every row counts; with one only kind 0 counts, which
                // leaves out headings and subtotals.
                const int kind = r.rows ? r.rows->indexOf(QStringLiteral("ROWKIND")) : -1;
                for (int i = 0; r.rows && i < r.rows->size(); ++i)
                    rows += kind < 0 || r.rows->value(i, kind).toInt() == 0;
            };
        }
        // A procedure's baseline is read whole through query, as the procedure's own result is
        // read whole; an SQL report's baseline is drained like the report.
        const auto [mine, b] = duel(mineFn, [&] {
            if (s.source == Source::Sql)
                baseRows = drain(c, base);
            else
                baseRows = c.query(base).size();
        });
        // Differing row counts, or no rows at all, count as a failure besides the timing.
        if (baseRows != rows || rows == 0) {
            std::printf("%-10s %s: %lld rows, baseline %lld\n", engine, qPrintable(s.className), rows, baseRows);
            ++over;
        }
        over += report(engine, s.formName(), mine, b, 1.5, rows);
    }
    // The line list's first page in the window's lazy row store, over the whole year: against the engine
    // answering the same first page of the same statement, each value read (bound 1.5), and against
    // reading every row (the page must cost a small part of it).
    const ReportSpec* list = findReportSpec(QStringLiteral("TFormXSMXB"));
    // The list over the whole year, not just January, so the store has far more rows than one
    // page.
    const QString sql = buildSql(*list, valuesFor(*list, yearFrom, yearTo), c.dialect());
    qint64 all = 0;
    int pageRows = 0;
    const auto [page, firstPage] = duel(
        [&] {
            // A fresh model each turn, so no page is reused; rowCount after setSource is the size
            // of its first page.
            RowStoreModel m;
            // A list ordered completely gets the ordered source; any other gets the plain one.
            m.setSource(list->orderedRows ? orderedSqlRowSource(c, sql) : sqlRowSource(c, sql));
            pageRows = m.rowCount();
        },
        [&] {
            QSqlQuery q(c.db());
            q.setForwardOnly(true);
            // On PostgreSQL a list ordered completely has the engine stop after the page, as the store does.
            const bool limited = list->orderedRows && c.dialect().isPostgres();
            // pageRows comes from the store run earlier in the same turn, and at least one row is
            // asked for even when it is 0.
            q.exec(limited ? sql + QStringLiteral(" LIMIT %1").arg(std::max(pageRows, 1)) : sql);
            const int cols = q.record().count();
            // The same number of rows with every cell read, so the engine does what the page needs
            // and no more.
            for (int n = 0; n < std::max(pageRows, 1) && q.next(); ++n)
                for (int i = 0; i < cols; ++i)
                    q.value(i);
        },
        3);
    // One pass over every row, shown beside the page so the page's share of the whole read can be
    // seen.
    const double every = best([&] { all = drain(c, sql); }, 1);
    over += report(engine, "FormXSMXB first page", page, firstPage, 1.5, pageRows);
    std::printf("%-10s %-26s %8lld rows %9.1f ms  (first page %.1f ms)\n", engine, "FormXSMXB every row", all, every, page);

    // The procedure-backed line lists over the whole year, opened as the window opens them (the procedure
    // streamed into the lazy row store): their first page against the plainest code reading the same lines
    // in the same order, as many as the page shows: the list's keys (goods by code, parties) in order, and
    // for each the hand-written statement of its lines, in order, until the page's lines are read (bound
    // 1.5, whatever the history). The totals' one aggregate statement is timed beside it.
    const QString yearCond = QStringLiteral(" AND M.BILLDATE >= '%1' AND M.BILLDATE <= '%2'")
                                 .arg(yearFrom.toString(Qt::ISODate), yearTo.toString(Qt::ISODate));
    for (const char* name : {"TFormCLIENTXSCKMXB", "TFormXSCKBILLMXB", "TFormStoreDoubleMXB", "TFormVENDORCGRKMXB",
                             "TFormGOODSXSCKMLRMXB"}) {
        const ReportSpec* s = findReportSpec(QString::fromLatin1(name));
        // The same WHERE text and unit flag the window builds for the whole year.
        const QVariantList params{buildWhere(*s, valuesFor(*s, yearFrom, yearTo), c.dialect()), unitFlag(*s, valuesFor(*s, yearFrom, yearTo))};
        // The lines of one key of the list, in the list's order.
        const bool byGoods = s->className != QLatin1String("TFormCLIENTXSCKMXB") && s->className != QLatin1String("TFormVENDORCGRKMXB");
        const QString keyColumn = byGoods ? QStringLiteral("D.GOODSID") : s->className.contains("CLIENT") ? QStringLiteral("M.CLIENTID")
                                                                                                           : QStringLiteral("M.VENDORID");
        // The hand-written lines of one key over the year; the goods margin list has its own
        // statement, costing each line at its APRICE.
        const auto plainOf = [&](const QString& key) {
            const QString cond = yearCond + QStringLiteral(" AND %1 = '%2'").arg(keyColumn, key);
            if (s->className != QLatin1String("TFormGOODSXSCKMLRMXB"))
                return baseline(*s, cond);
            return "SELECT L.*, G.CODE, G.NAME, P.NAME, U.UNITNAME FROM (" +
                   twoSides(true, cond, "M.BILLID, D.ITEMNO, M.CODE, M.BILLDATE, M.CLIENTID AS PID, D.GOODSID, D.UNITID, "
                                        "$S * D.UNITQTY AS Q, D.UNITPRICE, COALESCE(D.DISC, 100) AS DI, "
                                        "$S * D.QUANTITY * COALESCE(D.APRICE, 0) AS C") +
                   ") L LEFT JOIN GOODS G ON G.GOODSID = L.GOODSID LEFT JOIN CLIENT P ON P.CLIENTID = L.PID "
                   "LEFT JOIN GOODSUNIT U ON U.GOODSID = L.GOODSID AND U.UNITID = L.UNITID "
                   "ORDER BY G.CODE, L.GOODSID, L.BILLDATE, L.CODE, L.ITEMNO";
        };
        // Keys in the order the lists show them: goods by code, parties by id.
        const QString keys = byGoods ? QStringLiteral("SELECT GOODSID FROM GOODS ORDER BY CODE, GOODSID")
                                     : keyColumn.endsWith("CLIENTID") ? QStringLiteral("SELECT CLIENTID FROM CLIENT ORDER BY CLIENTID")
                                                                      : QStringLiteral("SELECT VENDORID FROM VENDOR ORDER BY VENDORID");
        // The procedure's line statement, kept from the last streamed call for the totals below.
        Statement lines;
        qint64 shown = 0, shownLines = 0, plainLines = 0;
        const auto [first, plainPage] = duel(
            [&] {
                // The procedure is streamed into the store, so only the first page has to arrive
                // before rowCount answers.
                const ProcResult r = c.callStreamed(s->sql, params);
                RowStoreModel m;
                m.setSource(streamRowSource(r.stream));
                shown = m.rowCount();
                // shownLines leaves out the list's headings and subtotals, so it compares with the
                // plain read's line count.
                shownLines = bench::listLines(m);
                lines = r.lines;
            },
            [&] {
                // The keys a few at a time, each read whole before its lines are.
                plainLines = 0;
                // Keys are read eight at a time, and each key's lines only up to the page's
                // remaining count: with 300 lines shown and 120 read, the next key gets LIMIT 180.
                for (int from = 0; plainLines < shownLines; from += 8) {
                    const RowSet part = c.query(keys + QStringLiteral(" LIMIT 8 OFFSET %1").arg(from));
                    // Running out of keys ends the loop even when fewer lines than the page's were
                    // found; the check below reports that.
                    if (part.isEmpty())
                        break;
                    for (int i = 0; i < part.size() && plainLines < shownLines; ++i)
                        plainLines += drain(c, plainOf(part.value(i, 0).toString()) + QStringLiteral(" LIMIT %1").arg(shownLines - plainLines));
                }
            },
            // A page of a few milliseconds: nine turns, so that one the machine spent elsewhere does not decide.
            9);
        // A page without lines, or a plain read that found a different number, counts as a
        // failure.
        if (shownLines == 0 || plainLines != shownLines) {
            std::printf("%-10s %s: first page of %lld lines, the plain read %lld\n", engine, name, shownLines, plainLines);
            ++over;
        }
        QStringList sums;
        // Each total becomes SUM or AVG of its field over the line statement, aliased KX_T.
        for (const Total& t : s->totals)
            sums << QStringLiteral("%1(KX_T.%2)").arg(t.average ? QStringLiteral("AVG") : QStringLiteral("SUM"), t.field);
        double totals = 0;
        // Totals are timed only when the spec has some and a line statement was returned; they are
        // printed, not held to a bound.
        if (!sums.isEmpty() && !lines.isEmpty())
            totals = best([&] { c.query(QStringLiteral("SELECT %1 FROM (%2) KX_T").arg(sums.join(QStringLiteral(", ")), lines.sql), lines.params); }, 1);
        over += report(engine, s->formName() + QStringLiteral(" first page"), first, plainPage, 1.5, shown);
        if (totals > 0)
            std::printf("%-10s %-26s %9.1f ms\n", engine, qPrintable(s->formName() + QStringLiteral(" totals")), totals);
    }

    // A 10,000-row report printed to PDF through its default template, against QTextDocument laying out the
    // same cell texts into a PDF (the report engine's own bound: 3).
    if (!c.dialect().isPostgres()) {
        // Printing is measured on SQLite only.
        const ReportSpec* detail = findReportSpec(QStringLiteral("TFormXSCKBILLMXB"));
        const QList<FilterValue> v = valuesFor(*detail, yearFrom, yearTo);
        // The detail procedure over the whole year with unit flag 0; only the first 10,000 rows
        // are printed.
        RowSet rs = *c.call(detail->sql, {buildWhere(*detail, v, c.dialect()), 0}).rows;
        rs.rows = rs.rows.mid(0, 10000);
        auto source = std::make_shared<printing::RowSetSource>(rs);
        // Both PDFs go to a temporary directory that is removed when it goes out of scope.
        QTemporaryDir dir;
        printing::Report r;
        // The spec's default template, with the rows under the data set name the template names.
        r.setLayout(reportTemplate(*detail));
        r.addDataSet(detail->dataSetName, source);
        // One turn each: a single print of 10,000 rows is long enough to time.
        const auto [pdf, doc] = duel([&] { r.exportPdf(dir.filePath("r.pdf")); },
                                     [&] {
                                         QTextDocument d;
                                         // The font is set by family name so the Chinese cell
                                         // texts get CJK glyphs.
                                         QFont font(QStringLiteral("Noto Sans CJK SC"));
                                         font.setPointSizeF(9);
                                         d.setDefaultFont(font);
                                         QTextCursor cur(&d);
                                         // One paragraph per row, the spec's columns joined by two
                                         // spaces; no block is inserted before the first row, so
                                         // the document does not open with an empty paragraph.
                                         for (int i = 0; i < rs.size(); ++i) {
                                             QStringList cells;
                                             for (const Column& col : detail->columns)
                                                 cells << rs.value(i, col.field).toString();
                                             if (i)
                                                 cur.insertBlock();
                                             cur.insertText(cells.join(QStringLiteral("  ")));
                                         }
                                         // A4 at 300 dpi, laid out and written when print is
                                         // called.
                                         QPdfWriter w(dir.filePath("d.pdf"));
                                         w.setResolution(300);
                                         w.setPageSize(QPageSize(QPageSize::A4));
                                         d.print(&w);
                                     },
                                     1);
        // The count shown is the 10,000 or fewer rows that were printed.
        over += report(engine, "FormXSCKBILLMXB to PDF", pdf, doc, 3, rs.size());
    }
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    // A GUI application object, because the PDF paths lay out text with fonts.
    QApplication app(argc, argv);
    // The second argument sets the line count; a value that does not parse gives 0, and setUp then
    // writes one bill per kind.
    if (argc > 2)
        g_lines = QString::fromLocal8Bit(argv[2]).toInt();
    // Registered before any engine runs, since run calls procedures through the connection.
    server::registerServerProcedures();
    // Sum of the failures that run returns on each engine.
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
