/*
 * Builds the shared report books: SetUp adds parties, warehouses, a goods type and goods D on top
 * of the ledger fixture, then makes a data module and a main window. book() writes a bill through
 * the ledger fixture's bill(), fills in its detail prices, optionally posts it, and records each
 * line in m_lines in the order it was booked, and writeBooks relies on that order by index. open()
 * creates report windows through the form registry and keeps them for TearDown to delete; click()
 * waits for the query worker, and lineCount and columnSum read only the detail rows of a run.
 * LayoutEditing switches to operator 0001 and puts back the operator and two dialog hooks when it
 * goes.
 */
#include "reportfixture.h"

#include "app/formregistry.h"
#include "app/routines.h"
#include "app/systeminfo.h"
#include "data/queryworker.h"
#include "reports/install.h"
#include "widgets/listcolumns.h"
#include "widgets/rowstore.h"

#include <QCoreApplication>
#include <QToolButton>

namespace kx::test {

// disc is a percentage, so 100 means no discount. For example, 10 at 6.00 with disc 90 gives
// 54.00, and with 17% tax taxed() gives 63.18. Bill types 12 and 7 make both values negative.
double BookLine::amount() const { return sign() * RoundTo2(disc * 0.01 * qty * price); }
double BookLine::taxed() const { return sign() * RoundTo2(disc * 0.01 * qty * price * (100 + taxRate) * 0.01); }

BookLine priced(const QString& goods, double qty, double price, double disc, double taxRate, const QString& unit,
                const QString& store)
{
    BookLine l;
    // Type 0 and posted are placeholders; book() overwrites them with the real bill type and post
    // flag.
    l.billType = 0;
    l.goods = goods;
    l.store = store;
    l.qty = qty;
    // Unit "A2" counts 12 base units; any other unit counts 1.
    l.rate = unit == QStringLiteral("A2") ? 12.0 : 1.0;
    l.price = price;
    l.disc = disc;
    l.taxRate = taxRate;
    l.posted = true;
    l.unitId = unit;
    return l;
}

// Only the operator is changed here; the two hooks are merely saved, and the destructor puts all
// three back.
LayoutEditing::LayoutEditing()
    : user(SystemInfo.UserID), runner(TDBOperation::dialogRunner()), grid(TDBOperation::columnSettingsDialog())
{
    SystemInfo.UserID = QStringLiteral("0001");
}

LayoutEditing::~LayoutEditing()
{
    TDBOperation::dialogRunner() = runner;
    TDBOperation::columnSettingsDialog() = grid;
    SystemInfo.UserID = user;
}

// The base SetUp runs first so the tables exist. The data module is created only after the rows
// are written and uses its own scratch connection, and the main window is created last.
void ReportBooks::SetUp()
{
    LedgerTest::SetUp();
    db().exec("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('01', '01', '一号仓')");
    db().exec("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('02', '02', '二号仓')");
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('K1', 'K1', '好又多')");
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('K2', 'K2', '沃尔玛')");
    db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES ('V1', 'V1', '太古')");
    db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES ('V2', 'V2', '可口')");
    db().exec("INSERT INTO EMPLOY (EMPID, CODE, NAME) VALUES ('E1', '001', '王五')");
    db().exec("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO, LONGNAME) VALUES ('01', '五金', '0000', '五金')");
    db().exec("INSERT INTO GOODSTYPETREE (INDIRECT_NO, SELF_NO) VALUES ('01', '01')");
    db().exec("UPDATE GOODS SET LCODE = '01' WHERE GOODSID = 'A'");
    // D: a second moving-average goods (B of the ledger fixture wants batches).
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES ('D', 'D', '螺母', 1, 0)");
    db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('D', 'D1', 1, '个', 1)");
    dm = std::make_unique<TDmData>();
    dm->useConnection(scratch().connect());
    main = std::make_unique<TFrmMain>();
}

void ReportBooks::TearDown()
{
    // QPointer is null for a window that was already deleted, and deleting null does nothing.
    for (const QPointer<QWidget>& w : m_windows)
        delete w.data();
    main.reset();
    dm.reset();
    LedgerTest::TearDown();
}

QString ReportBooks::book(int billType, const QString& party, const QDate& date, const QList<BookLine>& lines, bool post,
                          const QVariantMap& master)
{
    // Purchase types 1, 7 and 701 name a vendor; every other type names a client.
    const bool purchase = billType == 1 || billType == 7 || billType == 701;
    QList<BillLine> raw;
    for (const BookLine& l : lines) {
        BillLine b = line(l.goods, l.qty, l.unit());
        b.store = l.store;
        b.reItem = l.reItem;
        // Same rounding as BookLine::amount but unsigned; the bill type carries the direction.
        const double amt = RoundTo2(l.disc * 0.01 * l.qty * l.price);
        b.amt = amt;
        b.taxAmt = RoundTo2(l.disc * 0.01 * l.qty * l.price * (100 + l.taxRate) * 0.01);
        raw << b;
    }
    QVariantMap m = master;
    m.insert(purchase ? QStringLiteral("VENDORID") : QStringLiteral("CLIENTID"), party);
    m.insert(QStringLiteral("BILLDATE"), date);
    m.insert(QStringLiteral("EMPID"), QStringLiteral("E1"));
    const QString id = bill(billType, raw, m);
    const QString detail = billKindByType(billType)->detailTable();
    // BillLine carries only amounts, so the price, discount, tax rate and tax price are written
    // afterwards. Item numbers are the bill id, a dash and a four-digit position such as "-0001";
    // a 6.00 price at 13% stores a TAXPRICE of 6.78.
    for (int i = 0; i < lines.size(); ++i) {
        const BookLine& l = lines[i];
        const QString item = QStringLiteral("%1-%2").arg(id).arg(i + 1, 4, 10, QLatin1Char('0'));
        db().exec(QStringLiteral("UPDATE %1 SET UNITPRICE = ?, DISC = ?, TAXRATE = ?, TAXJIN = TAXAMT - AMT, "
                                 "TAXPRICE = ? WHERE BILLID = ? AND ITEMNO = ?").arg(detail),
                  {l.price, l.disc, l.taxRate, l.price * (100 + l.taxRate) * 0.01, id, item});
        BookLine k = l;
        k.billType = billType;
        k.billId = id;
        k.party = party;
        k.posted = post;
        k.date = date;
        // m_lines follows the order of book() calls, so an index names a line only while earlier
        // calls stay unchanged.
        m_lines << k;
    }
    if (post) {
        // Any answer code other than 2 is recorded as a failure, but the id is still returned.
        const PostAnswer a = this->post(id, billType);
        EXPECT_EQ(a.code, 2) << a.text.toStdString();
    }
    return id;
}

void ReportBooks::writeBooks()
{
    book(1, "V1", QDate(2015, 1, 2), {priced("A", 100, 3.00), priced("D", 50, 4.00, 100, 13, {}, "02"), priced("C", 20, 1.5, 100, 0)});
    book(1, "V2", QDate(2015, 1, 15), {priced("A", 20, 3.10, 95, 13, {}, "02")});
    book(7, "V1", QDate(2015, 1, 18), {priced("C", 2, 1.5, 100, 0)});
    const QString so1 = book(702, "K1", QDate(2015, 1, 3), {priced("A", 10, 6.00), priced("D", 5, 8.00, 90, 13, {}, "02")});
    const QString so2 = book(702, "K2", QDate(2015, 1, 4), {priced("A", 3, 60.00, 100, 17, "A2")});
    book(701, "V2", QDate(2015, 1, 1), {priced("A", 30, 3.20, 100, 13)});
    // The first delivery executes the whole of the first order's A line and 3 of its 5 B.
    BookLine a = priced("A", 10, 5.00, 90, 17), b = priced("D", 3, 7.30, 100, 13, {}, "02");
    a.reItem = so1 + "-0001";
    b.reItem = so1 + "-0002";
    // Indexes 5 and 6 are the first order's lines and 7 is the second order's, so adding or
    // reordering the bookings above shifts them.
    m_lines[5].wcQty = 10;   // lines: 3 + 1 receipts, 1 return, then the orders
    m_lines[6].wcQty = 3;
    // The second order is stopped with nothing executed.
    db().exec("UPDATE STOREXSDDM SET SFLAG = 1 WHERE BILLID = ?", {so2});
    db().exec("UPDATE STOREXSDDD SET ZhongZhiQTY = 3 WHERE BILLID = ?", {so2});
    m_lines[7].stopQty = 3;
    book(2, "K1", QDate(2015, 1, 5), {a, b},
         true, {{"YaoPiaoFlag", 1}, {"STATUS", 1}, {"FaPiaoAMT", 50.0}, {"INVOICEFLAG", 3}, {"INVOICEDATE", QDate(2015, 1, 6)}});
    book(2, "K2", QDate(2015, 1, 20), {priced("A", 2, 50.00, 100, 17, "A2"), priced("C", 1, 3.33, 95, 0)}, true,
         {{"YaoPiaoFlag", 1}});
    book(12, "K1", QDate(2015, 1, 25), {priced("A", 1, 5.00, 90, 17)}, true, {{"YaoPiaoFlag", 1}});
    // Written but not posted, so a report that shows it is wrong.
    book(2, "K1", QDate(2015, 1, 26), {priced("A", 5, 5.00)}, false, {{"YaoPiaoFlag", 1}});
}

reports::TReportWindow* ReportBooks::open(const QString& name)
{
    FormRegistry& reg = FormRegistry::instance();
    if (!reg.has(name)) {
        reports::install();
        // Registration happens only when the name is missing, so later calls reuse it.
        reg.registerAll();
    }
    auto* w = qobject_cast<reports::TReportWindow*>(reg.create(name));
    EXPECT_TRUE(w) << name.toStdString();
    if (!w)
        return nullptr;
    // The window stays alive on close; TearDown deletes it through m_windows.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    m_windows << w;
    return w;
}

namespace {

template <class Fn>
void forEachLine(reports::TReportWindow* w, Fn fn)
{
    RowStoreModel* m = w->rows();
    // All rows are fetched first, so rowCount covers the whole run and not only its first page.
    // Without a ROWKIND column every row counts; otherwise only kind 0 rows do.
    m->fetchAll();
    const int kind = modelSectionOf(m, QStringLiteral("ROWKIND"));
    for (int r = 0; r < m->rowCount(); ++r)
        if (kind < 0 || m->value(r, kind).toInt() == 0)
            fn(m, r);
}

} // namespace

int ReportBooks::lineCount(reports::TReportWindow* w)
{
    int n = 0;
    forEachLine(w, [&](RowStoreModel*, int) { ++n; });
    return n;
}

double ReportBooks::columnSum(reports::TReportWindow* w, const QString& field)
{
    const int c = modelSectionOf(w->rows(), field);
    EXPECT_GE(c, 0) << field.toStdString();
    double s = 0;
    forEachLine(w, [&](RowStoreModel* m, int r) { s += m->value(r, c).toDouble(); });
    return s;
}

void ReportBooks::click(QWidget* w, const char* name)
{
    auto* b = w->findChild<QToolButton*>(QString::fromLatin1(name));
    // A failed ASSERT in a void function only returns from click; the calling test carries on.
    ASSERT_TRUE(b) << name;
    b->click();
    // The event loop runs on after a click, as it does for a user, who sees a run's totals arrive in the
    // footer after its first page: the tests look once they are there.
    WorkerQuery::waitIdle();
    QCoreApplication::processEvents();
}

} // namespace kx::test
