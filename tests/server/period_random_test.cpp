// A seeded sequence of postings, unpostings, cost recomputes, closings and undone closings over several
// months, checking after each period step that the books are what posting them in order would give.
// Replay a failure with KX_PERIOD_SEED=<seed> (and KX_PERIOD_STEPS to shorten the run).
#include "ledgerfixture.h"
#include "server/period.h"

#include <QRandomGenerator>

#include <cmath>

using namespace kx;
using namespace kx::test;
namespace bt = kx::billtype;

namespace {

// Returns the variable only when it parses as an int greater than 0. An unset variable, "0" or
// "abc" gives fallback.
int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

// Keeps its own record of which bills are posted, refused or closed. The steps draw their targets
// from this record and check the database against it.
class PeriodSequence : public LedgerTest {
protected:
    // Seeded in the test body before the first step, so a given seed on a given engine replays the
    // same sequence of steps.
    QRandomGenerator rng;
    // The open period, which starts where the fixture put it and is moved on only by closeStep.
    QString period = "201501";
    struct Posted {
        QString id;
        int type;
    };
    // unpostStep draws from this list. closeStep moves its contents to closedBills.
    QList<Posted> posted;      // bills of the open period, in posting order
    // Holds both the bills whose posting was refused and the bills unposted later. closeStep
    // deletes them before it closes the month.
    QList<Posted> unposted;    // refused bills of the open period
    QList<Posted> closedBills; // bills of closed periods
    // While this is true, a recompute may legitimately change costs, because moving-average flows
    // posted after an unposted bill keep their old cost.
    bool unpostedSince = false; // an unposting since the last recompute
    const QStringList stores{"01", "02"};

    // Returns a value in 0 to n-1, so callers must pass n > 0. unpostStep is reached only when
    // posted is non-empty, and batch checks for no rows first.
    int pick(int n) { return int(rng.bounded(quint32(n))); }
    const QString& any(const QStringList& l) { return l[pick(int(l.size()))]; }

    // Sums over every matching balance row and gives 0 when there is none. It is used as a count
    // line's book quantity.
    double book(const QString& goods, const QString& store)
    {
        return db().scalar("SELECT COALESCE(SUM(QTY), 0) FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?", {goods, store}).toDouble();
    }

    // Picks goods A or D, a qty of 1 to 12 and a random store, and puts one in five A lines into
    // the A2 box. An incoming line costs 3.00 to 9.99 per unit, rounded to cents: qty 4 with pick
    // 250 gives round(4 × 550) / 100 = 22.00. An outgoing line is valued at qty × 9.
    BillLine plain(bool in)
    {
        BillLine l = line(pick(2) ? "A" : "D", 1 + pick(12));
        l.store = any(stores);
        if (l.goods == "A" && pick(5) == 0)
            l.unit = "A2";
        l.amt = l.taxAmt = in ? std::round(l.qty * (300 + pick(700))) / 100.0 : l.qty * 9;
        return l;
    }

    // An incoming line gets batch L0 to L3 at 2.00 to 6.99 per unit. An outgoing line draws on a
    // batch row with stock left in the store.
    BillLine batch(bool in, const QString& store)
    {
        BillLine l = line("B", 1 + pick(8));
        l.store = store;
        if (in) {
            l.batch = QStringLiteral("L%1").arg(pick(4));
            l.amt = l.taxAmt = std::round(l.qty * (200 + pick(500))) / 100.0;
            return l;
        }
        // Ordering by ID makes the chosen row depend on the seed and the data, not on the engine's
        // row order.
        const RowSet r = db().query("SELECT ID, VALIDQTY FROM VIEWGoodsBATCHCODE WHERE GOODSID = 'B' AND STOREID = ? AND VALIDQTY > 0 "
                                    "ORDER BY ID",
                                    {store});
        // No batch row has stock, so the line carries a reference the query did not find. postStep
        // accepts either answer to such a bill.
        if (r.isEmpty()) {
            l.reFlow = "NOBATCH";
            return l;
        }
        const int i = pick(r.size());
        l.reFlow = r.value(i, "ID").toString();
        // pick(int(VALIDQTY)) + 1 keeps the qty between 1 and what is left: with VALIDQTY 5 the
        // qty is 1 to 5.
        l.qty = 1 + pick(int(r.value(i, "VALIDQTY").toDouble()));
        return l;
    }

    QString postStep()
    {
        // Receipts and deliveries appear twice, so each is drawn with probability 2 in 11.
        static const int kinds[] = {bt::PurchaseReceipt, bt::PurchaseReceipt, bt::SalesDelivery, bt::SalesDelivery, bt::PurchaseReturn,
                                    bt::SalesReturn, bt::MaterialIssue, bt::MaterialReturn, bt::ProductReceipt, bt::Transfer,
                                    bt::StockCount};
        const int type = kinds[pick(int(std::size(kinds)))];
        // These types bring goods in, so their lines are priced as receipts.
        const bool in = type == bt::PurchaseReceipt || type == bt::SalesReturn || type == bt::MaterialReturn || type == bt::ProductReceipt;
        QVariantMap master{{"YYYYMM", period}};
        QList<BillLine> ls;
        // CLIENTID is the sending store and VENDORID the other one. A batch line draws on the
        // sending store's batches.
        if (type == bt::Transfer) {
            const QString from = any(stores);
            master.insert("CLIENTID", from);
            master.insert("VENDORID", from == "01" ? "02" : "01");
            BillLine l = pick(3) ? plain(false) : batch(false, from);
            l.store = from;
            ls << l;
        } else if (type == bt::StockCount) {
            BillLine l = line(pick(2) ? "A" : "D", 0);
            l.store = any(stores);
            l.price = book(l.goods, l.store);
            l.quantity = std::max(0.0, *l.price + pick(9) - 4);
            if (*l.quantity > *l.price && pick(2))
                l.aprice = 2.5 + pick(4); // a cost typed for goods found
            ls << l;
        } else {
            // One to three lines, two in three of them plain.
            for (int n = 1 + pick(3); n > 0; --n)
                ls << (pick(3) ? plain(in) : batch(in, any(stores)));
            // A return of B points at the lowest batch row ID. When no batch exists yet, the line
            // brings in a new batch L9 instead.
            if (type == bt::SalesReturn || type == bt::MaterialReturn)
                for (BillLine& l : ls)
                    if (l.goods == "B") {
                        // takes back goods of a batch that came in
                        const QString ref = db().scalar("SELECT MIN(ID) FROM VIEWGoodsBATCHCODE WHERE GOODSID = 'B'").toString();
                        l.reFlow = ref;
                        l.batch = ref.isEmpty() ? QStringLiteral("L9") : QString();
                    }
        }
        const QString id = bill(type, ls, master);
        const PostAnswer a = post(id, type);
        EXPECT_TRUE(a.code == 2 || a.code == 0) << a.text.toStdString();
        (a.code == 2 ? posted : unposted).append({id, type});
        // The description is reported with the seed when a step fails.
        return QStringLiteral("post %1 type %2 -> %3 %4").arg(id).arg(type).arg(a.code).arg(a.text);
    }

    QString unpostStep()
    {
        const int k = pick(int(posted.size()));
        const Posted p = posted[k];
        const PostAnswer a = unpost(p.id, p.type);
        EXPECT_TRUE(a.code == 2 || a.code == 0) << a.text.toStdString();
        // A refused unposting leaves the record as it was. A successful one marks costs as
        // possibly out of order until the next recompute.
        if (a.code == 2) {
            posted.removeAt(k);
            unposted.append(p);
            unpostedSince = true;
        }
        return QStringLiteral("unpost %1 -> %2 %3").arg(p.id).arg(a.code).arg(a.text);
    }

    QStringList dump(const QString& sql)
    {
        QStringList out;
        for (const auto& row : db().query(sql).rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 10) : v.toString());
            out << cells.join('|');
        }
        return out;
    }

    static QString firstDifference(const QStringList& a, const QStringList& b)
    {
        // Compares up to the longer list. QStringList::value gives an empty string past the end,
        // so an extra row shows as "row <> ". Equal lists give "", which the callers expect.
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i) != b.value(i))
                return a.value(i) + QStringLiteral(" <> ") + b.value(i);
        return QString();
    }

    QStringList costs()
    {
        // Covers what a recompute writes: flows, balances, goods prices and the APRICE of the
        // listed detail tables.
        QStringList s = dump("SELECT ID, INAMOUNT, OUTAMOUNT, EQTY, EAMOUNT FROM DETAILBILLFLOW ORDER BY ID");
        s << dump("SELECT GOODSID, STOREID, QTY, AMOUNT FROM STOCKBALANCE ORDER BY GOODSID, STOREID")
          << dump("SELECT GOODSID, APRICE FROM GOODS ORDER BY GOODSID");
        for (const char* d : {"STOREXSCKD", "STOREXSTHD", "STORECGTHD", "STOREJYCKD", "STOREJYCKTHD", "STORECKDBD", "STORECKPDD"})
            s << dump(QStringLiteral("SELECT BILLID, ITEMNO, APRICE FROM %1 ORDER BY BILLID, ITEMNO").arg(QLatin1String(d)));
        return s;
    }

    QStringList everything()
    {
        // Adds what closing and undoing write: openings, closing and undo records, and the current
        // period option.
        QStringList s = costs();
        for (const char* sql : {"SELECT * FROM GOODSINIT ORDER BY YYYYMM, GOODSID, STOREID", "SELECT * FROM GOODSINITAPRICE ORDER BY YYYYMM, GOODSID",
                                "SELECT * FROM PARTYINIT ORDER BY YYYYMM, PARTYKIND, PARTYID", "SELECT YYYYMM, NEXTYYYYMM FROM PERIODCLOSE",
                                "SELECT * FROM PERIODUNDO ORDER BY YYYYMM, SEQ", "SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'"})
            s << dump(sql);
        return s;
    }

    // Posting keeps the costs a recompute would give unless something was unposted; a second recompute
    // changes nothing; balances stay the sums of their flows.
    QString recomputeStep()
    {
        const QStringList before = costs();
        // 2 is the recompute's success answer in output 1.
        EXPECT_EQ(db().call("STORE_Calculate_Aprice;1", {period}).output(1).toInt(), 2);
        const QStringList once = costs();
        if (!unpostedSince)
            EXPECT_EQ(firstDifference(once, before).toStdString(), "") << "posting in order and recomputing disagree";
        EXPECT_EQ(db().call("STORE_Calculate_Aprice;1", {period}).output(1).toInt(), 2);
        // Checked even after an unposting: a second recompute must change nothing.
        EXPECT_EQ(firstDifference(costs(), once).toStdString(), "") << "a second recompute changed something";
        // Finds balance rows whose QTY is more than 0.000001 away from the flow sums, or whose
        // AMOUNT is more than 0.005 away. The LEFT JOIN with COALESCE requires a balance with no
        // flows to be zero.
        const RowSet off = db().query(
            "SELECT B.GOODSID, B.STOREID FROM STOCKBALANCE B LEFT JOIN (SELECT GOODSID, STOREID, SUM(INQTY - OUTQTY) AS Q, "
            "SUM(INAMOUNT - OUTAMOUNT) AS A FROM DETAILBILLFLOW GROUP BY GOODSID, STOREID) F ON F.GOODSID = B.GOODSID AND "
            "F.STOREID = B.STOREID WHERE ABS(B.QTY - COALESCE(F.Q, 0)) > 0.000001 OR ABS(B.AMOUNT - COALESCE(F.A, 0)) > 0.005");
        EXPECT_TRUE(off.isEmpty()) << "balance off its flows: " << off.value(0, 0).toString().toStdString();
        unpostedSince = false;
        return QStringLiteral("recompute %1").arg(period);
    }

    // Closing is refused while a bill of the month is unposted; an undone closing leaves no trace; the
    // kept openings are the balances; the closed month's bills stay as they are.
    QString closeStep()
    {
        const QStringList before = everything();
        if (!unposted.isEmpty()) {
            // With unposted bills, closing must answer 0 and leave everything unchanged. The bills
            // are then deleted, detail rows before their master row, so that the next close can
            // succeed.
            EXPECT_EQ(db().call("SM_DataToNext;1", {period, 0}).output(1).toInt(), 0);
            EXPECT_EQ(everything(), before);
            for (const Posted& p : std::as_const(unposted)) {
                const BillKind* k = billKindByType(p.type);
                db().exec(QStringLiteral("DELETE FROM %1 WHERE BILLID = ?").arg(k->detailTable()), {p.id});
                db().exec(QStringLiteral("DELETE FROM %1 WHERE BILLID = ?").arg(k->masterTable()), {p.id});
            }
            unposted.clear();
        }
        // Taken after the deletions, this is the state that an undone closing must restore.
        const QStringList ready = everything();
        EXPECT_EQ(db().call("SM_DataToNext;1", {period, 0}).output(1).toInt(), 1);
        const QString next = server::nextPeriod(period);
        // The next month's openings must match the current balances row for row.
        EXPECT_EQ(dump("SELECT GOODSID, STOREID, QTY, AMOUNT FROM GOODSINIT WHERE YYYYMM = '" + next + "' ORDER BY GOODSID, STOREID"),
                  dump("SELECT GOODSID, STOREID, QTY, AMOUNT FROM STOCKBALANCE ORDER BY GOODSID, STOREID"));
        // Half the time the closing is undone, checked against ready, and then redone.
        if (pick(2)) {
            EXPECT_EQ(db().call("SM_DataToNextDel;1", {next, QString(), "0"}).output(2).toString(), "1");
            EXPECT_EQ(everything(), ready) << "undoing the closing left a trace";
            EXPECT_EQ(db().call("SM_DataToNext;1", {period, 0}).output(1).toInt(), 1);
        }
        if (!posted.isEmpty()) {
            const Posted old = posted[pick(int(posted.size()))];
            // A bill of the month just closed must answer 1 to unposting.
            EXPECT_EQ(unpost(old.id, old.type).code, 1);
        }
        closedBills << posted;
        posted.clear();
        unpostedSince = false;
        const QString closed = period;
        period = next;
        return QStringLiteral("close %1").arg(closed);
    }
};

TEST_P(PeriodSequence, PostingRecomputingClosingAndUndoingKeepTheBooksConsistent)
{
    // The seed defaults to 20150201 and the step count to 1200 unless the environment overrides
    // them.
    const quint32 seed = quint32(envInt("KX_PERIOD_SEED", 20150201));
    const int steps = envInt("KX_PERIOD_STEPS", 1200);
    rng.seed(seed);
    // Goods D is set up like A, with costing type 1 and base unit D1.
    db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES ('D', 'D', '铁钉', 1, 0)");
    db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('D', 'D1', 1, '个', 1)");
    // Cost per warehouse on one engine, over all warehouses on the other.
    setOption("STOREHSFS", GetParam() == Engine::Sqlite ? 1 : 0);
    int closings = 0;
    for (int i = 1; i <= steps; ++i) {
        // 0–7 unposts when something is posted, otherwise falls through to a recompute. Up to 11
        // recomputes. 12–13 close only after step 50. Everything else posts.
        const int what = pick(100);
        QString done;
        if (what < 8 && !posted.isEmpty())
            done = unpostStep();
        else if (what < 12)
            done = recomputeStep();
        else if (what < 14 && i > 50) {
            done = closeStep();
            ++closings;
        } else
            done = postStep();
        // Stops at the first failing step, so KX_PERIOD_STEPS=i replays up to the failure.
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed << " step " << i << ": " << done.toStdString() << "; replay with KX_PERIOD_SEED=" << seed
                          << " KX_PERIOD_STEPS=" << i;
            return;
        }
    }
    // One last recompute checks the books after the final step.
    recomputeStep();
    // More than 3 closings must have happened: at 2 in 100 after step 50, 1200 steps give about
    // 23.
    EXPECT_GT(closings, 3);
}

INSTANTIATE_ENGINES(PeriodSequence);
