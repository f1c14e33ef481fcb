// A long seeded sequence of postings, unpostings and refusals, checking the ledger after every step.
// Negative stock is allowed and lines often take a balance exactly to zero or across it, so the value
// conventions at zero stock are checked all the way: a costing scope of zero quantity holds no value, one
// of positive quantity no negative value.
// Replay a failure with KX_LEDGER_SEED=<seed> (and KX_LEDGER_STEPS to shorten the run).
#include "ledgerfixture.h"

#include <QMap>
#include <QRandomGenerator>

#include <cmath>

using namespace kx;
using namespace kx::test;
namespace bt = kx::billtype;

namespace {

using Pair = std::pair<QString, QString>; // goods, warehouse
using Moves = QMap<Pair, double>;

using Sums = QMap<Pair, std::pair<double, double>>; // quantity, value

struct Posted {
    QString id;
    int type;
    Moves moves;
    Sums flows; // what its stock-flow rows added, as read back after posting
};

quint32 seedFromEnv()
{
    bool ok = false;
    const quint32 s = qEnvironmentVariable("KX_LEDGER_SEED").toUInt(&ok);
    return ok ? s : 20150101u;
}

int stepsFromEnv(int steps)
{
    bool ok = false;
    const int n = qEnvironmentVariable("KX_LEDGER_STEPS").toInt(&ok);
    return ok && n > 0 ? n : steps;
}

} // namespace

class LedgerSequence : public LedgerTest {
protected:
    QRandomGenerator rng;
    Moves model; // expected stock per goods and warehouse
    Sums flowSums; // the sums of the stock-flow rows, kept from what each posting wrote
    QList<Posted> posted;
    const QStringList stores{"01", "02", "03"};
    const QStringList plainGoods{"A", "C", "D"};
    const QStringList batchGoods{"B", "E"};
    bool perStore = true;

    int pick(int n) { return int(rng.bounded(quint32(n))); }
    const QString& any(const QStringList& l) { return l[pick(int(l.size()))]; }

    void addGoods()
    {
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES ('D', 'D', '铁钉', 1, 0)");
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES ('E', 'E', '疫苗', 2, 0)");
        db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('D', 'D1', 1, '个', 1)");
        db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('E', 'E1', 1, '支', 1)");
    }

    BillLine plainLine(bool in)
    {
        BillLine l = line(any(plainGoods), 1 + pick(15));
        l.store = any(stores);
        const double book = model.value({l.goods, l.store});
        if (pick(3) == 0 && (in ? book < 0 : book > 0))
            l.qty = std::abs(book); // exactly to zero (or across it, with another line of the bill)
        else if (l.goods == "A" && pick(4) == 0)
            l.unit = "A2";
        if (in)
            l.amt = l.taxAmt = std::round(l.qty * (300 + pick(600))) / 100.0;
        return l;
    }

    // An outgoing batch line drawing on some batch of the goods in the warehouse, sometimes too much.
    BillLine batchOut(const QString& store)
    {
        BillLine l = line(any(batchGoods), 1 + pick(6));
        l.store = store;
        const RowSet r = db().query("SELECT ID, VALIDQTY FROM VIEWGoodsBATCHCODE WHERE GOODSID = ? AND STOREID = ? AND VALIDQTY > 0 ORDER BY ID",
                                    {l.goods, store});
        if (r.isEmpty()) {
            l.reFlow = "NOBATCH";
            return l;
        }
        const int i = pick(r.size());
        l.reFlow = r.value(i, "ID").toString();
        l.qty = 1 + pick(int(r.value(i, "VALIDQTY").toDouble()) + 2);
        return l;
    }

    BillLine batchIn()
    {
        BillLine l = line(any(batchGoods), 1 + pick(10));
        l.store = any(stores);
        l.batch = QStringLiteral("L%1").arg(pick(5));
        l.amt = l.taxAmt = std::round(l.qty * (200 + pick(500))) / 100.0;
        return l;
    }

    double rate(const BillLine& l) const { return l.unit == "A2" ? 12 : 1; }

    Moves movesOf(int type, const QList<BillLine>& lines, const QVariantMap& master)
    {
        Moves m;
        for (const BillLine& l : lines) {
            const double q = l.qty * rate(l);
            switch (type) {
            case bt::PurchaseReceipt: case bt::SalesReturn: case bt::MaterialReturn: case bt::ProductReceipt:
                m[{l.goods, l.store}] += q;
                break;
            case bt::SalesDelivery: case bt::PurchaseReturn: case bt::MaterialIssue:
                m[{l.goods, l.store}] -= q;
                break;
            case bt::Transfer:
                m[{l.goods, master.value("CLIENTID").toString()}] -= q;
                m[{l.goods, master.value("VENDORID").toString()}] += q;
                break;
            case bt::StockCount:
                m[{l.goods, l.store}] += *l.quantity - *l.price;
                break;
            }
        }
        return m;
    }

    void apply(const Moves& m, double sign)
    {
        for (auto it = m.begin(); it != m.end(); ++it)
            model[it.key()] += sign * it.value();
    }

    QList<BillLine> lines(int type)
    {
        QList<BillLine> out;
        const int n = 1 + pick(3);
        const bool in = type == bt::PurchaseReceipt || type == bt::SalesReturn || type == bt::MaterialReturn
            || type == bt::ProductReceipt;
        for (int i = 0; i < n; ++i) {
            if (type == bt::StockCount) {
                BillLine l = line(any(plainGoods), 0);
                l.store = any(stores);
                const double book = model.value({l.goods, l.store});
                l.price = book;
                l.quantity = std::max(0.0, book + pick(11) - 5);
                if (pick(2))
                    l.aprice = 2.5;
                out << l;
            } else if (pick(3) == 0) {
                if (type == bt::SalesReturn) {
                    // takes back goods of an existing batch
                    BillLine l = batchIn();
                    const QString ref = db().scalar("SELECT MIN(ID) FROM VIEWGoodsBATCHCODE WHERE GOODSID = ?", {l.goods}).toString();
                    if (!ref.isEmpty()) {
                        l.reFlow = ref;
                        l.batch.clear();
                    }
                    out << l;
                } else {
                    out << (in ? batchIn() : batchOut(any(stores)));
                }
            } else {
                out << plainLine(in);
            }
        }
        return out;
    }

    // One operation: returns a description for the failure message.
    QString step(int i)
    {
        static const int kinds[] = {bt::PurchaseReceipt, bt::PurchaseReceipt, bt::SalesDelivery, bt::SalesDelivery,
                                    bt::PurchaseReturn, bt::SalesReturn, bt::MaterialIssue, bt::MaterialReturn,
                                    bt::ProductReceipt, bt::Transfer, bt::StockCount};
        const int what = pick(20);
        if (what < 3 && !posted.isEmpty()) {
            const int k = pick(int(posted.size()));
            const Posted p = posted[k];
            const PostAnswer a = unpost(p.id, p.type);
            EXPECT_TRUE(a.code == 2 || a.code == 0) << a.text.toStdString();
            if (a.code == 2) {
                apply(p.moves, -1);
                addFlows(p.flows, -1);
                posted.removeAt(k);
            }
            return QStringLiteral("unpost %1 (%2) -> %3 %4").arg(p.id).arg(p.type).arg(a.code).arg(a.text);
        }
        const int type = kinds[pick(int(std::size(kinds)))];
        QVariantMap master;
        QList<BillLine> ls;
        if (type == bt::Transfer) {
            const QString from = any(stores), to = pick(10) ? any(stores) : from;
            master = {{"CLIENTID", from}, {"VENDORID", to}};
            for (int n = 1 + pick(2); n > 0; --n) {
                if (pick(3) == 0) {
                    ls << batchOut(from);
                } else {
                    BillLine l = plainLine(false);
                    l.store = from;
                    ls << l;
                }
            }
        } else {
            ls = lines(type);
        }
        const QString id = bill(type, ls, master);
        const bool probe = i % 200 == 0;
        const std::string before = probe ? snapshot(ls).join('\n').toStdString() : std::string();
        const PostAnswer a = post(id, type);
        EXPECT_TRUE(a.code == 2 || a.code == 0) << a.text.toStdString();
        if (a.code == 0)
            EXPECT_FALSE(a.text.isEmpty());
        if (a.code == 2 && probe) {
            // Posting then unposting restores every ledger table.
            const PostAnswer u = unpost(id, type);
            EXPECT_EQ(u.code, 2) << u.text.toStdString();
            EXPECT_EQ(snapshot(ls).join('\n').toStdString(), before);
            EXPECT_EQ(post(id, type).code, 2);
        }
        if (a.code == 2) {
            const Moves m = movesOf(type, ls, master);
            apply(m, 1);
            Sums written;
            const RowSet r = db().query("SELECT GOODSID, STOREID, SUM(INQTY - OUTQTY), SUM(INAMOUNT - OUTAMOUNT) FROM DETAILBILLFLOW "
                                        "WHERE BILLID = ? AND TABLENAME = ? GROUP BY GOODSID, STOREID",
                                        {id, billKindByType(type)->masterTable()});
            for (const auto& row : r.rows)
                written[{row[0].toString(), row[1].toString()}] = {row[2].toDouble(), row[3].toDouble()};
            addFlows(written, 1);
            posted.append({id, type, m, written});
        }
        return QStringLiteral("post %1 type %2 -> %3 %4").arg(id).arg(type).arg(a.code).arg(a.text);
    }

    QStringList dump(const QString& sql)
    {
        QStringList out;
        const RowSet r = db().query(sql);
        for (const auto& row : r.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 12) : v.toString());
            out << cells.join('|');
        }
        return out;
    }

    // Every ledger table; the stock-flow rows in full for the goods the bill moves (posting touches no
    // other goods' rows) and by count, last key and column sums for the rest.
    QStringList snapshot(const QList<BillLine>& ls)
    {
        QStringList goods;
        for (const BillLine& l : ls)
            goods << Dialect::quote(l.goods);
        QStringList s;
        for (const QString& sql : {QStringLiteral("SELECT * FROM STOCKBALANCE ORDER BY GOODSID, STOREID"),
                                   QStringLiteral("SELECT * FROM GOODSINIT ORDER BY YYYYMM, GOODSID, STOREID"),
                                   "SELECT * FROM DETAILBILLFLOW WHERE GOODSID IN (" + goods.join(',') + ") ORDER BY ID",
                                   QStringLiteral("SELECT COUNT(*), MAX(ID), SUM(INQTY), SUM(OUTQTY), SUM(INAMOUNT), "
                                                  "SUM(OUTAMOUNT), SUM(REFQTY) FROM DETAILBILLFLOW"),
                                   QStringLiteral("SELECT * FROM CLIENTBILLFLOW ORDER BY ID"),
                                   QStringLiteral("SELECT * FROM VENDORBILLFLOW ORDER BY ID"),
                                   QStringLiteral("SELECT * FROM ORDEREXEC ORDER BY TABLENAME, BILLID, ITEMNO"),
                                   QStringLiteral("SELECT BILLID, YYYYMM, TABLENAME, BILLTYPE, BILLCODE FROM POSTLOG ORDER BY ID"),
                                   QStringLiteral("SELECT * FROM POSTAPRICE ORDER BY BILLID, TABLENAME, GOODSID"),
                                   QStringLiteral("SELECT GOODSID, APRICE FROM GOODS ORDER BY GOODSID")})
            s << dump(sql) << QStringLiteral("--");
        return s;
    }

    void addFlows(const Sums& f, double sign)
    {
        for (auto it = f.begin(); it != f.end(); ++it) {
            flowSums[it.key()].first += sign * it->first;
            flowSums[it.key()].second += sign * it->second;
        }
    }

    // The books agree with themselves and with the sequence of answers: every balance equals the sum of
    // its stock-flow rows, the stock is what the accepted bills moved, and every costing scope (a
    // warehouse's balance, or the goods' over all warehouses) of zero quantity holds no value and of
    // positive quantity no negative value. Every
    // step compares with the flow sums kept from each posting; every hundredth step also re-reads all the
    // stock-flow rows, so a row changed behind the ledger's back cannot hide.
    void check(bool full)
    {
        Sums balances;
        const RowSet b = db().query("SELECT GOODSID, STOREID, QTY, AMOUNT FROM STOCKBALANCE");
        for (const auto& row : b.rows)
            balances[{row[0].toString(), row[1].toString()}] = {row[2].toDouble(), row[3].toDouble()};
        Sums flows = flowSums;
        if (full) {
            flows.clear();
            const RowSet f = db().query("SELECT GOODSID, STOREID, SUM(INQTY - OUTQTY), SUM(INAMOUNT - OUTAMOUNT) FROM DETAILBILLFLOW "
                                        "GROUP BY GOODSID, STOREID");
            for (const auto& row : f.rows)
                flows[{row[0].toString(), row[1].toString()}] = {row[2].toDouble(), row[3].toDouble()};
            ASSERT_EQ(db().scalar("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE REFQTY < -0.0000001 OR REFQTY > INQTY + 0.0000001").toInt(), 0);
        }
        for (auto it = balances.begin(); it != balances.end(); ++it) {
            const auto fl = flows.value(it.key());
            ASSERT_NEAR(it->first, fl.first, 1e-6) << it.key().first.toStdString() << "/" << it.key().second.toStdString();
            ASSERT_NEAR(it->second, fl.second, 0.005) << it.key().first.toStdString() << "/" << it.key().second.toStdString();
        }
        Sums scopes;
        for (auto it = balances.begin(); it != balances.end(); ++it) {
            auto& sc = scopes[{it.key().first, perStore ? it.key().second : QString()}];
            sc.first += it->first;
            sc.second += it->second;
        }
        for (auto it = scopes.begin(); it != scopes.end(); ++it) {
            const std::string where = it.key().first.toStdString() + "/" + it.key().second.toStdString();
            if (std::abs(it->first) <= 1e-7)
                ASSERT_NEAR(it->second, 0, 0.005) << "value left at zero stock " << where;
            else if (it->first > 0)
                ASSERT_GT(it->second, -0.005) << "negative value of positive stock " << where;
        }
        for (auto it = flows.begin(); it != flows.end(); ++it)
            if (std::abs(it->first) > 1e-7 || std::abs(it->second) > 0.005)
                ASSERT_TRUE(balances.contains(it.key())) << "flows without balance";
        for (auto it = model.begin(); it != model.end(); ++it)
            ASSERT_NEAR(balances.value(it.key()).first, it.value(), 1e-6)
                << "stock of " << it.key().first.toStdString() << "/" << it.key().second.toStdString();
    }

    // Runs the sequence from the seed, checking after every step.
    void run(int steps)
    {
        const quint32 seed = seedFromEnv();
        rng.seed(seed);
        addGoods();
        setOption("NEGCLOSEOFF", 1);
        setOption("STOREHSFS", perStore ? 1 : 0);
        int done = 0, refused = 0, zeros = 0, negatives = 0;
        for (int i = 1; i <= steps; ++i) {
            const QString what = step(i);
            SCOPED_TRACE(QStringLiteral("seed %1 step %2: %3").arg(seed).arg(i).arg(what).toStdString());
            if (what.contains("-> 0"))
                ++refused;
            else
                ++done;
            check(i % 100 == 0 || i == steps);
            if (HasFailure()) {
                ADD_FAILURE() << "replay with KX_LEDGER_SEED=" << seed << " KX_LEDGER_STEPS=" << i;
                return;
            }
            const Pair p{any(plainGoods), any(stores)};
            ASSERT_NEAR(qty(p.first, p.second), model.value(p), 1e-6);
            zeros += model.value(p) == 0 && count("SELECT COUNT(*) FROM DETAILBILLFLOW WHERE GOODSID = ? AND STOREID = ?", {p.first, p.second}) > 0;
            negatives += model.value(p) < 0;
        }
        // The sequence exercised both outcomes, and went to zero and below it often.
        EXPECT_GT(done, steps / 4);
        EXPECT_GT(refused, steps / 50);
        EXPECT_GT(zeros, steps / 20);
        EXPECT_GT(negatives, steps / 20);
    }
};

TEST_P(LedgerSequence, TenThousandOperationsKeepTheBooksBalanced)
{
    run(stepsFromEnv(10000));
}

TEST_P(LedgerSequence, CostOverAllWarehousesKeepsTheGoodsBalanceSound)
{
    perStore = false;
    run(stepsFromEnv(3000));
}

INSTANTIATE_ENGINES(LedgerSequence);
