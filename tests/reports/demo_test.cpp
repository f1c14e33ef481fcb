// The shipped demo account set, restored on each engine: a year of closed months and the current one,
// books that balance, and every report of the program showing figures.
#include "common/testdb.h"

#include "app/systeminfo.h"
#include "data/accountset.h"
#include "data/billkinds.h"
#include "data/connection.h"
#include "data/kxbackup.h"
#include "data/procedures.h"
#include "data/serveradmin.h"
#include "reports/reportspec.h"
#include "server/period.h"
#include "server/server.h"
#include "data/demobackup.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

namespace kx::test {

namespace {

// Each test restores the shipped demo backup into a fresh account set on the engine under test. On
// Postgres it goes through the shared server link; otherwise SQLite keeps it in a folder under the
// temporary directory. The set's code takes eight characters of a new UUID, so runs sharing one
// server do not collide.
class Demo : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // Registers the server procedures before any test calls them through db().
        server::registerServerProcedures();
        ASSERT_TRUE(m_dir.isValid());
        m_admin = std::make_unique<ServerAdmin>(GetParam() == Engine::Postgres
                                                    ? postgresServerLink()
                                                    : LinkString::sqlite(m_dir.filePath("data"), QStringLiteral("master")));
        m_code = QStringLiteral("kxdemo_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        const QString backup = shippedDemoBackupPath();
        // Restore builds the set from the creation script and the backup, and Connection::open
        // connects to what it returns.
        m_c = Connection::open(KxBackup::restore(*m_admin, m_code, backup, defaultCreationScriptPath()));
    }
    void TearDown() override
    {
        // The connection is closed before the drop, so the set is not in use while it is removed.
        m_c.reset();
        try {
            m_admin->drop(m_code);
        } catch (...) {
            // a set left behind in a throwaway server or folder harms nobody
        }
    }
    Connection& db() { return *m_c; }
    // Reads the first column of the first row as an int; the tests use it for COUNT(*) queries.
    int count(const QString& sql) { return db().scalar(sql).toInt(); }

    QTemporaryDir m_dir;
    std::unique_ptr<ServerAdmin> m_admin;
    QString m_code;
    std::unique_ptr<Connection> m_c;
};

} // namespace

TEST_P(Demo, HoldsAYearOfClosedMonthsAndTheCurrentOne)
{
    // Trimmed so any padding in the stored option value cannot break the period comparisons below.
    const QString period = db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString().trimmed();
    EXPECT_EQ(db().scalar("SELECT STATUS FROM ACCINFO").toInt(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PERIODCLOSE"), 12);
    QString p = period;
    // Steps back twelve periods from the current one, and each must have a close record and more
    // than 50 bills. With exactly 12 close rows above, the closed months are precisely the twelve
    // before the current one.
    for (int i = 0; i < 12; ++i) {
        p = server::previousPeriod(p);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PERIODCLOSE WHERE YYYYMM = '%1'").arg(p)), 1) << p.toStdString();
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM VIEWBILL WHERE YYYYMM = '%1'").arg(p)), 50) << p.toStdString();
    }
    // No bill before the current period is left unposted, while the current month still holds open
    // business.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VIEWBILL WHERE YYYYMM < '%1' AND FLAGPOST = 0").arg(period)), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM VIEWBILL WHERE YYYYMM = '%1'").arg(period)), 10);

    EXPECT_GE(count("SELECT COUNT(*) FROM GOODS"), 300);
    EXPECT_GE(count("SELECT COUNT(*) FROM CLIENT"), 40);
    EXPECT_GE(count("SELECT COUNT(*) FROM VENDOR"), 25);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STORE"), 4);
    EXPECT_GT(count("SELECT COUNT(*) FROM EMPLOY"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM GOODSTYPETREE WHERE INDIRECT_NO <> SELF_NO"), 0) << "a category tree";
    EXPECT_GT(count("SELECT COUNT(*) FROM AREATREE WHERE INDIRECT_NO <> SELF_NO"), 0) << "an area tree";
    // Each costing method moved stock; every kind of bill of the year is there.
    for (int costing = 1; costing <= 4; ++costing)
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM DETAILBILLFLOW F JOIN GOODS G ON G.GOODSID = F.GOODSID "
                                       "WHERE G.INF_COSTINGTYPEID = %1").arg(costing)), 0) << costing;
    for (const char* t : {"STORECGRKM", "STOREXSCKM", "STOREXSTHM", "STORECGTHM", "STORECKDBM", "STORECKPDM", "STORECGDDM",
                          "STOREXSDDM", "STOREXSSKM", "STORECGFKM", "STOREXSFPM", "STORECGFPM", "STORECSHM"})
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE FLAGPOST = 1").arg(QLatin1String(t))), 0) << t;
    // Every invoice registered names its kind, and the bills it covers take it, so the invoice and open-item
    // lists show 发票类型.
    for (const char* t : {"STOREXSFPM", "STORECGFPM", "STOREXSCKM", "STORECGRKM"}) {
        // An invoice code with no INVOICEFLAG would leave its kind blank in the lists. At least
        // one row per table must also carry flag 3.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE INVOICECODE <> '' AND INVOICEFLAG IS NULL").arg(QLatin1String(t))), 0) << t;
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE INVOICEFLAG = 3").arg(QLatin1String(t))), 0) << t;
    }
    // A count's lines carry the value of their difference at their cost, as the counts the program makes do.
    EXPECT_GT(count("SELECT COUNT(*) FROM STORECKPDD WHERE AMT <> 0"), 0);
    // Checks each count line's AMT against (QUANTITY - PRICE) * APRICE within half a cent. For
    // example, QUANTITY 10, PRICE 8 and APRICE 2.5 need AMT 5.
    EXPECT_EQ(count("SELECT COUNT(*) FROM STORECKPDD WHERE AMT IS NULL OR APRICE IS NULL "
                    "OR ABS(AMT - (QUANTITY - PRICE) * APRICE) > 0.005"),
              0);
}

TEST_P(Demo, BooksBalance)
{
    // Every balance is the sum of its flows; no stock below zero.
    EXPECT_EQ(count("SELECT COUNT(*) FROM STOCKBALANCE B LEFT JOIN (SELECT GOODSID, STOREID, SUM(INQTY - OUTQTY) AS Q, "
                    "SUM(INAMOUNT - OUTAMOUNT) AS A FROM DETAILBILLFLOW GROUP BY GOODSID, STOREID) F ON F.GOODSID = B.GOODSID "
                    "AND F.STOREID = B.STOREID WHERE ABS(B.QTY - COALESCE(F.Q, 0)) > 0.000001 OR ABS(B.AMOUNT - COALESCE(F.A, 0)) > 0.005"),
              0);
    // Catches the opposite gap: a goods and store pair whose flows leave stock above zero but
    // which has no balance row at all.
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT GOODSID, STOREID FROM DETAILBILLFLOW GROUP BY GOODSID, STOREID "
                    "HAVING SUM(INQTY - OUTQTY) > 0.000001 AND NOT EXISTS (SELECT 1 FROM STOCKBALANCE B WHERE B.GOODSID = "
                    "DETAILBILLFLOW.GOODSID AND B.STOREID = DETAILBILLFLOW.STOREID)) X"),
              0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM STOCKBALANCE WHERE QTY < -0.000001"), 0);
    // Each kept opening is the opening before it plus that month's flows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PERIODCLOSE P JOIN GOODSINIT N ON N.YYYYMM = P.NEXTYYYYMM "
                    "LEFT JOIN GOODSINIT O ON O.YYYYMM = P.YYYYMM AND O.GOODSID = N.GOODSID AND O.STOREID = N.STOREID "
                    "LEFT JOIN (SELECT YYYYMM, GOODSID, STOREID, SUM(INQTY - OUTQTY) AS Q, SUM(INAMOUNT - OUTAMOUNT) AS A "
                    "FROM DETAILBILLFLOW GROUP BY YYYYMM, GOODSID, STOREID) F ON F.YYYYMM = P.YYYYMM AND F.GOODSID = N.GOODSID "
                    "AND F.STOREID = N.STOREID WHERE ABS(N.QTY - COALESCE(O.QTY, 0) - COALESCE(F.Q, 0)) > 0.000001 "
                    "OR ABS(N.AMOUNT - COALESCE(O.AMOUNT, 0) - COALESCE(F.A, 0)) > 0.005"),
              0);
    // For clients, the opening of the month after each close must equal that month's opening plus
    // its flows. A missing flow counts as zero, but both openings must exist for the inner joins
    // to pair them. For example, an opening of 1000 with flows netting -300 needs 700 next month.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PERIODCLOSE P JOIN PARTYINIT N ON N.YYYYMM = P.NEXTYYYYMM AND N.PARTYKIND = 'C' "
                    "JOIN PARTYINIT O ON O.YYYYMM = P.YYYYMM AND O.PARTYKIND = 'C' AND O.PARTYID = N.PARTYID "
                    "LEFT JOIN (SELECT YYYYMM, CLIENTID, SUM(INAMOUNT - OUTAMOUNT) AS A FROM CLIENTBILLFLOW GROUP BY YYYYMM, CLIENTID) F "
                    "ON F.YYYYMM = P.YYYYMM AND F.CLIENTID = N.PARTYID WHERE ABS(N.AMOUNT - O.AMOUNT - COALESCE(F.A, 0)) > 0.005"),
              0);
    // Settled and invoiced never beyond the bill.
    for (const char* t : {"STOREXSCKM", "STORECGRKM"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ABS(DISCAMT) > ABS(SUMAMT) + 0.005 OR ABS(COALESCE(FaPiaoAMT, 0)) > "
                                       "ABS(SUMAMT) + 0.005").arg(QLatin1String(t))),
                  0)
            << t;
    // The current month recomputes, and a second recompute changes nothing.
    const QString period = db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString().trimmed();
    // Fingerprints the costed amounts of every flow row, ordered by ID and rounded to two places.
    // The two recomputes can then be compared as text without tripping on sub-cent float noise.
    const auto costs = [&] {
        QStringList s;
        for (const auto& r : db().query("SELECT ID, INAMOUNT, OUTAMOUNT, EAMOUNT FROM DETAILBILLFLOW ORDER BY ID").rows)
            s << QStringLiteral("%1|%2|%3|%4").arg(r[0].toString()).arg(r[1].toDouble(), 0, 'f', 2).arg(r[2].toDouble(), 0, 'f', 2).arg(r[3].toDouble(), 0, 'f', 2);
        return s;
    };
    // done must be true for both runs, and the second run must leave every amount as the first run
    // left it.
    ASSERT_TRUE(server::recomputePeriodCost(db(), period).done);
    const QStringList once = costs();
    ASSERT_TRUE(server::recomputePeriodCost(db(), period).done);
    EXPECT_EQ(costs(), once);
}

TEST_P(Demo, EveryReportShowsFigures)
{
    // Reports read the working period from SystemInfo, so it is set to the account set's current
    // period before any report runs.
    SystemInfo.YYYYMM = db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString().trimmed();
    int reports = 0;
    for (const reports::ReportSpec& spec : reports::reportSpecs()) {
        SCOPED_TRACE(spec.className.toStdString());
        // As the window opens: date ranges on the business date, nothing ticked. A report that asks for
        // more (a party's statement) is run as an operator would: over the year, for the busiest party.
        const auto runWith = [&](bool chosen) {
            // Holds one value per filter, in spec order; kinds not handled below stay
            // default-constructed.
            QList<reports::FilterValue> values(spec.filters.size());
            for (qsizetype i = 0; i < spec.filters.size(); ++i) {
                const reports::FilterKind kind = spec.filters[i].kind;
                reports::FilterValue& v = values[i];
                if (kind == reports::FilterKind::Date || kind == reports::FilterKind::InvoiceDate) {
                    // Unchosen filters run from today to a month ahead, unticked, as the window
                    // opens. Chosen filters run from two years back, ticked, so the whole demo
                    // year is inside.
                    v.from = chosen ? QDate::currentDate().addYears(-2) : QDate::currentDate();
                    v.to = QDate::currentDate().addMonths(1);
                    v.ticked = chosen;
                } else if (chosen && (kind == reports::FilterKind::Client || kind == reports::FilterKind::Vendor)) {
                    const bool client = kind == reports::FilterKind::Client;
                    // The busiest party is the one with the most flow rows. Ties go to the lowest
                    // id, so every run picks the same party.
                    v.key = db().scalar(client ? "SELECT CLIENTID FROM CLIENTBILLFLOW GROUP BY CLIENTID ORDER BY COUNT(*) DESC, CLIENTID"
                                               : "SELECT VENDORID FROM VENDORBILLFLOW GROUP BY VENDORID ORDER BY COUNT(*) DESC, VENDORID")
                                .toString();
                    v.ticked = true;
                }
            }
            // There are three ways to run a spec. One is plain SQL built from the filters. Another
            // is a where-procedure called with the built WHERE text and the unit flag. The third
            // is a procedure taking the spec's own typed parameters.
            if (spec.source == reports::Source::Sql)
                return db().query(reports::buildSql(spec, values, db().dialect())).size();
            const QVariantList params = spec.source == reports::Source::WhereProc
                                            ? QVariantList{reports::buildWhere(spec, values, db().dialect()), reports::unitFlag(spec, values)}
                                            : spec.typedParams(spec, values);
            // A call that returns no row set counts as zero rows.
            return db().call(spec.sql, params).rows.value_or(RowSet{}).size();
        };
        int rows = runWith(false);
        // The chosen filters run only when the default ones yield nothing.
        if (rows == 0)
            rows = runWith(true);
        EXPECT_GT(rows, 0) << "an empty report";
        ++reports;
    }
    // Requiring more than ten reports keeps an empty or short spec list from passing the loop
    // trivially.
    EXPECT_GT(reports, 10);
}

TEST_P(Demo, OrdersAreDrawnOnAndTheirReportsShowExecutedStoppedAndOpenQuantities)
{
    // Most receipts and deliveries take their lines from orders.
    for (const auto& [bills, lines] : {std::pair{"STORECGRKM", "STORECGRKD"}, std::pair{"STOREXSCKM", "STOREXSCKD"}})
        EXPECT_GT(2 * count(QStringLiteral("SELECT COUNT(DISTINCT BILLID) FROM %1 WHERE RECODE IS NOT NULL AND RECODE <> ''").arg(QLatin1String(lines))),
                  count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(bills))))
            << bills;
    // Each side's party summary over the year: executed, stopped and still open amounts.
    for (const char* name : {"TFormVENDORCGDDHZTJB", "TFormCLIENTXSDDHZB"}) {
        SCOPED_TRACE(name);
        const reports::ReportSpec* spec = reports::findReportSpec(QString::fromLatin1(name));
        ASSERT_TRUE(spec);
        QList<reports::FilterValue> values(spec->filters.size());
        for (qsizetype i = 0; i < spec->filters.size(); ++i)
            if (spec->filters[i].kind == reports::FilterKind::Date)
                values[i] = {true, {}, {}, QDate::currentDate().addYears(-2), QDate::currentDate().addMonths(1)};
        const RowSet r = db().query(reports::buildSql(*spec, values, db().dialect()));
        // Sums each amount column over all rows, and each sum must come out above zero.
        for (const char* figure : {"WCTAXAMT", "ZHONGZHIAMT", "WEITAXAMT"}) {
            double sum = 0;
            for (int row = 0; row < r.size(); ++row)
                sum += r.value(row, QLatin1String(figure)).toDouble();
            EXPECT_GT(sum, 0) << figure;
        }
    }
    // Orders executed in full, in part (and still open), stopped, and not yet drawn on.
    for (const auto& [m, d] : {std::pair{"STORECGDDM", "STORECGDDD"}, std::pair{"STOREXSDDM", "STOREXSDDD"}}) {
        SCOPED_TRACE(m);
        // Counts the posted order masters that also meet the given condition.
        const auto orders = [&](const char* where) {
            return count(QStringLiteral("SELECT COUNT(*) FROM %1 M WHERE FLAGPOST = 1 AND %2").arg(QLatin1String(m), QLatin1String(where)));
        };
        EXPECT_GT(orders("STATUS = 1"), 0);
        EXPECT_GT(orders("SFLAG = 1"), 0);
        EXPECT_GT(orders("SFLAG = 0 AND STATUS = 0"), 0);
        // A part-executed order shows either a line both executed and stopped, or a line executed
        // below its ordered quantity with nothing stopped. Either kind is enough.
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE ZhongZhiQTY > 0 AND WCQTY > 0").arg(QLatin1String(d))) +
                      count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE WCQTY > 0 AND WCQTY < UNITQTY AND COALESCE(ZhongZhiQTY, 0) = 0")
                                .arg(QLatin1String(d))),
                  0) << "an order executed in part";
    }
    // Each order's count of open lines is its lines'; a file whose counts are off restores with the right ones.
    const QString wrongCounts = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM STORECGDDM M WHERE OPENLINES <> (SELECT COUNT(*) FROM STORECGDDD D WHERE D.BILLID = M.BILLID"
        " AND D.UNITQTY <> COALESCE(D.WCQTY, 0))) + (SELECT COUNT(*) FROM STOREXSDDM M WHERE OPENLINES <> (SELECT COUNT(*) FROM"
        " STOREXSDDD D WHERE D.BILLID = M.BILLID AND D.UNITQTY <> COALESCE(D.WCQTY, 0)))");
    // wrongCounts adds up, for purchase and sales orders, the masters whose OPENLINES differ from
    // their number of lines with UNITQTY not equal to WCQTY, a missing WCQTY taken as 0. For
    // example, three lines with one fully executed need OPENLINES 2.
    EXPECT_EQ(count(wrongCounts), 0);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM STOREXSDDM WHERE OPENLINES > 0 AND SFLAG = 0")), 0);
    // Breaks both tables' counts before backing up, one raised by one and the other set to zero,
    // so the restore has wrong counts to correct.
    db().exec(QStringLiteral("UPDATE STORECGDDM SET OPENLINES = OPENLINES + 1"));
    db().exec(QStringLiteral("UPDATE STOREXSDDM SET OPENLINES = 0"));
    ASSERT_GT(count(wrongCounts), 0);
    const QString file = m_dir.filePath(QStringLiteral("counts.kx"));
    KxBackup::write(db(), file, QStringLiteral("test"));
    const QString copy = m_code + QStringLiteral("c");
    {
        // The restored connection lives only inside this block, so it is closed before the copy is
        // dropped below.
        auto restored = Connection::open(KxBackup::restore(*m_admin, copy, file, defaultCreationScriptPath()));
        EXPECT_EQ(restored->scalar(wrongCounts).toInt(), 0);
    }
    m_admin->drop(copy);
    // Every posted bill names who posted it.
    for (const BillKind& k : billKinds())
        if (k.family == BillFamily::Goods || k.family == BillFamily::Settlement)
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE FLAGPOST = 1 AND (POSTMAN IS NULL OR POSTMAN <> '系统管理员')")
                                .arg(k.masterTable())),
                      0)
                << k.masterTable().toStdString();
}

INSTANTIATE_ENGINES(Demo);

} // namespace kx::test
