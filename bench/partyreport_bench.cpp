// Receivables summary against a hand-written aggregate, on each engine, on an account set of 1,000,000
// party-flow rows (deliveries, returns and receipts of 2,000 clients) over 24 months, 23 of them closed
// with their kept openings, one row in a hundred booked in the month after its date.
//  - the report's procedure (CLIENTYYYYMMDD, every row materialised) vs the plainest SQL giving the same
//    opening, increase, settled and closing per client from the same rows: the opening the closings kept
//    for the range's first month, and one GROUP BY over the flows booked from that month on (the range's
//    months, and the month after them, where this set books a late flow), joined to the clients, for the
//    last month, a range across two months in the middle and all 24 months (bound 1.5 times).
// The figures of both are compared before timing.
// Usage: bench_partyreport_bench [host:port] [rows]   (PostgreSQL from the argument or KX_TEST_PG)
#include "benchengines.h"
#include "data/accountset.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kx;

namespace {

using bench::ms;

int g_rows = 1000000;
constexpr int kClients = 2000;
constexpr int kMonths = 24;

// The best times of two bodies run in turns, so that a busy machine slows both alike.
std::pair<double, double> duel(const std::function<void()>& a, const std::function<void()>& b, int runs = 5)
{
    std::vector<double> x, y;
    for (int i = 0; i < runs; ++i) {
        x.push_back(ms(a));
        y.push_back(ms(b));
    }
    return {*std::min_element(x.begin(), x.end()), *std::min_element(y.begin(), y.end())};
}

QString period(int month) { return QDate(2013, 1, 1).addMonths(month).toString(QStringLiteral("yyyyMM")); }

void setUp(Connection& c)
{
    bench::populateBenchSet(c);
    Transaction tx(c);
    for (int k = 0; k < kClients; k += 500) {
        QStringList values;
        for (int i = k; i < k + 500; ++i)
            values << QStringLiteral("('K%1', 'K%1', '客户%1', %2)").arg(i, 5, 10, QLatin1Char('0')).arg((i % 7) * 100);
        c.exec(QStringLiteral("INSERT INTO CLIENT (CLIENTID, CODE, NAME, BEGINAMOUNT) VALUES ") + values.join(QLatin1Char(',')));
    }
    // Flows: a delivery, a return or a receipt per row, dated through the 24 months in posting order.
    const int perMonth = g_rows / kMonths;
    int id = 0;
    for (int m = 0; m < kMonths; ++m) {
        const QDate first = QDate(2013, 1, 1).addMonths(m);
        for (int k = 0; k < perMonth; k += 1000) {
            QStringList values;
            for (int i = k; i < std::min(perMonth, k + 1000); ++i, ++id) {
                const QDate day = first.addDays((i * first.daysInMonth()) / perMonth);
                const int kind = id % 10;   // 0..5 deliveries, 6 a return, 7..9 receipts
                const double amount = 10 + (id % 997) * 1.25;
                const double in = kind <= 5 ? amount : kind == 6 ? -amount / 5 : 0;
                const double out = kind >= 7 ? amount * 1.5 : 0;
                // One row in a hundred is booked in the month after its date.
                const QString booked = id % 100 == 0 && m + 1 < kMonths ? period(m + 1) : period(m);
                values << QStringLiteral("('%1', 'K%2', 'B%1', 'STOREXSCKM', %3, 'C%1', '%4', '%5', %6, %7, 'X')")
                              .arg(id, 12, 10, QLatin1Char('0'))
                              .arg((id * 7919) % kClients, 5, 10, QLatin1Char('0'))
                              .arg(kind <= 5 ? 2 : kind == 6 ? 12 : 4)
                              .arg(day.toString(Qt::ISODate), booked)
                              .arg(in, 0, 'f', 2)
                              .arg(out, 0, 'f', 2);
            }
            c.exec(QStringLiteral("INSERT INTO CLIENTBILLFLOW (ID, CLIENTID, BILLID, TABLENAME, BILLTYPE, BILLCODE, BILLDATE, YYYYMM, "
                                  "INAMOUNT, OUTAMOUNT, ZHAIYAO) VALUES ")
                   + values.join(QLatin1Char(',')));
        }
    }
    // The openings the closings kept: the clients' opening amounts, then each month's flows added on.
    c.exec(QStringLiteral("INSERT INTO PARTYINIT (YYYYMM, PARTYKIND, PARTYID, AMOUNT) SELECT ?, 'C', CLIENTID, BEGINAMOUNT FROM CLIENT"),
           {period(0)});
    for (int m = 1; m < kMonths; ++m)
        c.exec(QStringLiteral("INSERT INTO PARTYINIT (YYYYMM, PARTYKIND, PARTYID, AMOUNT) SELECT ?, 'C', P.CLIENTID, "
                              "I.AMOUNT + COALESCE(F.AMT, 0) FROM CLIENT P "
                              "JOIN PARTYINIT I ON I.YYYYMM = ? AND I.PARTYKIND = 'C' AND I.PARTYID = P.CLIENTID "
                              "LEFT JOIN (SELECT CLIENTID, SUM(INAMOUNT - OUTAMOUNT) AS AMT FROM CLIENTBILLFLOW WHERE YYYYMM = ? "
                              "GROUP BY CLIENTID) F ON F.CLIENTID = P.CLIENTID"),
               {period(m), period(m - 1), period(m - 1)});
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = ? WHERE OPTIONNAME = 'YYYYMM'"), {period(kMonths - 1)});
    tx.commit();
    if (c.engine() == Engine::Postgres)
        c.exec(QStringLiteral("VACUUM ANALYZE"));
    else
        c.exec(QStringLiteral("ANALYZE"));
}

// The plainest SQL giving the report's figures from what the closings kept: each client's opening of the
// range's first month, and the flows booked from that month up to the month after the range (a flow is
// booked in its own month or the next), those dated before the range added to the opening.
QString baseline(const QDate& from, const QDate& to)
{
    const QString b = from.toString(Qt::ISODate), e = to.toString(Qt::ISODate), m = from.toString(QStringLiteral("yyyyMM")),
                  n = to.addMonths(1).toString(QStringLiteral("yyyyMM"));
    return QStringLiteral("SELECT P.CLIENTID, P.CODE, P.NAME, COALESCE(I.AMOUNT, 0) + COALESCE(F.PRE, 0) AS BAMOUNT, "
                          "COALESCE(F.INA, 0) AS INAMOUNT, COALESCE(F.OUTA, 0) AS OUTAMOUNT, COALESCE(I.AMOUNT, 0) + COALESCE(F.PRE, 0) + "
                          "COALESCE(F.INA, 0) - COALESCE(F.OUTA, 0) AS EAMOUNT FROM CLIENT P "
                          "LEFT JOIN PARTYINIT I ON I.YYYYMM = '%3' AND I.PARTYKIND = 'C' AND I.PARTYID = P.CLIENTID "
                          "LEFT JOIN (SELECT CLIENTID, "
                          "SUM(CASE WHEN BILLDATE < '%1' THEN INAMOUNT - OUTAMOUNT ELSE 0 END) AS PRE, "
                          "SUM(CASE WHEN BILLDATE >= '%1' THEN INAMOUNT ELSE 0 END) AS INA, "
                          "SUM(CASE WHEN BILLDATE >= '%1' THEN OUTAMOUNT ELSE 0 END) AS OUTA "
                          "FROM CLIENTBILLFLOW WHERE YYYYMM >= '%3' AND YYYYMM <= '%4' AND BILLDATE <= '%2' GROUP BY CLIENTID) F ON F.CLIENTID = P.CLIENTID "
                          "ORDER BY P.CODE")
        .arg(b, e, m, n);
}

double total(const RowSet& rs, const char* column)
{
    double s = 0;
    for (int i = 0; i < rs.size(); ++i)
        s += rs.value(i, QString::fromLatin1(column)).toDouble();
    return s;
}

int run(const char* engine, Connection& c)
{
    QElapsedTimer t;
    t.start();
    setUp(c);
    std::printf("%-12s %d flow rows of %d clients over %d months written in %.1f s\n", engine, g_rows, kClients, kMonths,
                t.elapsed() / 1000.0);
    const struct {
        const char* name;
        QDate from, to;
    } ranges[] = {{"last month", QDate(2014, 12, 1), QDate(2014, 12, 31)},
                  {"two months in the middle", QDate(2014, 1, 10), QDate(2014, 2, 20)},
                  {"all 24 months", QDate(2013, 1, 1), QDate(2014, 12, 31)}};
    int over = 0;
    for (const auto& r : ranges) {
        const QVariantList params{r.from.toString(Qt::ISODate), r.to.toString(Qt::ISODate), period(kMonths - 1), QStringLiteral("GGGG"),
                                  QStringLiteral("GGGG"), QStringLiteral("GGGG"), 0};
        const RowSet report = c.call(QStringLiteral("CLIENTYYYYMMDD"), params).rows.value_or(RowSet{});
        const QString plainSql = baseline(r.from, r.to);
        const RowSet plain = c.query(plainSql);
        bool same = report.size() == plain.size();
        for (const char* col : {"BAMOUNT", "INAMOUNT", "OUTAMOUNT", "EAMOUNT"})
            same = same && std::abs(total(report, col) - total(plain, col)) < 0.01 * report.size();
        const auto [real, raw] = duel([&] { c.call(QStringLiteral("CLIENTYYYYMMDD"), params); }, [&] { c.query(plainSql); });
        const double ratio = real / raw;
        const bool ok = same && ratio <= 1.5;
        std::printf("%-12s party balance, %-26s report %8.1f ms  aggregate %8.1f ms  ratio %.2f (bound 1.50)%s%s\n", engine, r.name,
                    real, raw, ratio, same ? "" : "  FIGURES DIFFER", ok ? "" : "  OVER");
        over += ok ? 0 : 1;
    }
    return over;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2)
        g_rows = QString::fromLocal8Bit(argv[2]).toInt();
    server::registerServerProcedures();
    const int over = kx::bench::onEachEngine(argc, argv, run);
    return over == 0 ? 0 : 1;
}
