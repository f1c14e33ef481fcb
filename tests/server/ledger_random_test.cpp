// A long seeded sequence of postings, unpostings and refusals, checking the ledger after every step.
// Negative stock is allowed and lines often take a balance exactly to zero or across it, so the value
// conventions at zero stock are checked all the way: a costing scope of zero quantity holds no value, one
// of positive quantity no negative value.
// Receipts, payments, advances, set-offs and invoice registrations run through the same sequence against
// the deliveries and purchase receipts of two clients and two vendors: each party's balance stays its
// opening balance plus its flows, and equals the sum of its open items less its advances not yet set off.
// Replay a failure with KX_LEDGER_SEED=<seed> (and KX_LEDGER_STEPS to shorten the run).
#include "ledgerfixture.h"

#include "server/settlement.h"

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
    QString party;       // "C1", "V2": the party whose balance the bill moved
    double balance = 0;  // how much it moved it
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
    const QStringList clients{"C1", "C2"};
    const QStringList vendors{"V1", "V2"};
    QMap<QString, double> balances; // expected balance of each party
    int settlementsDone = 0, settlementsRefused = 0;
    bool perStore = true;

    int pick(int n) { return int(rng.bounded(quint32(n))); }
    const QString& any(const QStringList& l) { return l[pick(int(l.size()))]; }

    void addParties()
    {
        for (const auto& [id, begin] : {std::pair<QString, double>{"C1", 0}, {"C2", 500}})
            db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, BEGINAMOUNT) VALUES (?, ?, ?, ?)", {id, id, id, begin});
        for (const auto& [id, begin] : {std::pair<QString, double>{"V1", 300}, {"V2", 0}})
            db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME, BEGINAMOUNT) VALUES (?, ?, ?, ?)", {id, id, id, begin});
        balances = {{"C1", 0}, {"C2", 500}, {"V1", 300}, {"V2", 0}};
    }

    static bool isSalesParty(const QString& party) { return party.startsWith('C'); }

    // A receipt, payment, advance, set-off or invoice registration of a random party, mostly through the
    // non-window entry point, sometimes written straight into the tables so that only the ledger's own
    // checks stand between a wrong bill and the books.
    QString settle(int i)
    {
        const bool sales = pick(2) == 0;
        const QString party = sales ? any(clients) : any(vendors);
        const int r = pick(10);
        const bool invoice = r == 9, advance = r == 5 || r == 6, setOff = r == 7 || r == 8;
        server::SettlementDraft d;
        d.billType = invoice ? (sales ? bt::SalesInvoice : bt::PurchaseInvoice) : (sales ? bt::SalesReceipt : bt::PurchasePayment);
        d.partyId = party;
        d.sfkType = invoice ? 0 : (sales ? 3 : 0) + (advance ? 2 : setOff ? 3 : 1);
        d.payTypeId = "01";
        d.billDate = QDate(2015, 1, 12);
        d.yyyymm = "201501";
        d.invoiceCode = "F";
        d.invoiceDate = QDate(2015, 1, 12);
        const QList<server::OpenItem> items = advance ? QList<server::OpenItem>{} : server::openItems(db(), d.billType, party);
        if (advance) {
            d.amount = 1 + pick(30000) / 100.0;
        } else if (!items.isEmpty() && pick(4) == 0) {
            d.amount = pick(3) == 0 ? 0 : 1 + pick(100000) / 100.0; // automatic: sometimes more than is open
        } else {
            for (int n = 1 + pick(3); n > 0 && !items.isEmpty(); --n) {
                const server::OpenItem& it = items[pick(int(items.size()))];
                const double share = pick(6) == 0 ? std::round(it.open() * 120) / 100.0 : std::round(it.open() * (1 + pick(100))) / 100.0;
                d.allocations.append({it.billId, share});
            }
        }
        server::SettlementResult res;
        if (pick(8) == 0 && !advance) {
            // Straight into the tables: lines of any amount, possibly another party's bill.
            const BillKind* k = billKindByType(d.billType);
            const QString id = QStringLiteral("S%1").arg(++m_seq, 7, 10, QLatin1Char('0'));
            const QString target = QString(sales ? "STOREXSCKM" : "STORECGRKM");
            const RowSet t = db().query("SELECT BILLID, BILLTYPE FROM " + target + " WHERE FLAGPOST = 1 ORDER BY BILLID");
            double total = 0;
            QList<QVariantMap> lines;
            for (int n = 1 + pick(2); n > 0 && !t.isEmpty(); --n) {
                const int row = pick(t.size());
                const double amt = 1 + pick(20000) / 100.0;
                total += amt;
                lines.append({{"BILLID", id}, {"ITEMNO", QString::number(n)}, {"REBILLID", t.value(row, "BILLID")},
                              {"REBILLTYPE", t.value(row, "BILLTYPE")}, {"AMT", amt}});
            }
            if (lines.isEmpty())
                return QStringLiteral("settle: nothing to name");
            QVariantMap m{{"BILLID", id}, {"CODE", id}, {"BILLDATE", QDate(2015, 1, 12)}, {"YYYYMM", "201501"},
                          {"BILLTYPE", d.billType}, {"VENDOR_CLIENT_ID", party}, {"AMT", std::round(total * 100) / 100},
                          {"SFKTYPE", d.sfkType ? QVariant(d.sfkType) : QVariant()}};
            if (invoice) {
                m.insert("INVOICEDATE", QDate(2015, 1, 12));
                m.insert("INVOICECODE", "F");
            }
            insertRow(k->masterTable(), m);
            for (const QVariantMap& l : lines)
                insertRow(k->detailTable(), l);
            const PostAnswer a = post(id, d.billType);
            res = {id, id, {a.code, a.text}};
        } else {
            res = server::saveSettlement(db(), d, true);
        }
        EXPECT_TRUE(res.tally.code == 2 || res.tally.code == 0) << res.tally.text.toStdString();
        if (res.tally.code != 2) {
            EXPECT_FALSE(res.tally.text.isEmpty());
            ++settlementsRefused;
            // A bill saved but refused at posting is sometimes deleted, as an operator would.
            if (!res.billId.isEmpty() && pick(2) == 0)
                db().exec("DELETE FROM " + billKindByType(d.billType)->masterTable() + " WHERE BILLID = ?", {res.billId});
            return QStringLiteral("settle %1 %2 type %3/%4 -> 0 %5").arg(res.billId, party).arg(d.billType).arg(d.sfkType).arg(res.tally.text);
        }
        ++settlementsDone;
        const double amt = db().scalar("SELECT AMT FROM " + billKindByType(d.billType)->masterTable() + " WHERE BILLID = ?", {res.billId})
                               .toDouble();
        const double moved = invoice || setOff ? 0 : -amt;
        if (i % 50 == 0) {
            // Posting then unposting restores every settled amount, balance and flow.
            const PostAnswer u = unpost(res.billId, d.billType);
            EXPECT_EQ(u.code, 2) << u.text.toStdString();
            const std::string before = partySnapshot().join('\n').toStdString();
            EXPECT_EQ(post(res.billId, d.billType).code, 2);
            EXPECT_EQ(unpost(res.billId, d.billType).code, 2);
            EXPECT_EQ(partySnapshot().join('\n').toStdString(), before);
            EXPECT_EQ(post(res.billId, d.billType).code, 2);
        }
        balances[party] += moved;
        posted.append({res.billId, d.billType, {}, {}, party, moved});
        return QStringLiteral("settle %1 %2 type %3/%4 amount %5 -> 2").arg(res.billId, party).arg(d.billType).arg(d.sfkType).arg(amt);
    }

    QStringList partySnapshot()
    {
        QStringList s;
        for (const QString& sql : {QStringLiteral("SELECT BILLID, DISCAMT, FaPiaoAMT FROM STOREXSCKM ORDER BY BILLID"),
                                   QStringLiteral("SELECT BILLID, DISCAMT, FaPiaoAMT FROM STORECGRKM ORDER BY BILLID"),
                                   QStringLiteral("SELECT CLIENTID, SURAMT FROM CLIENT ORDER BY CLIENTID"),
                                   QStringLiteral("SELECT VENDORID, SURAMT FROM VENDOR ORDER BY VENDORID"),
                                   QStringLiteral("SELECT * FROM CLIENTBILLFLOW ORDER BY ID"),
                                   QStringLiteral("SELECT * FROM VENDORBILLFLOW ORDER BY ID"),
                                   QStringLiteral("SELECT BILLID, TABLENAME FROM POSTLOG ORDER BY ID")})
            s << dump(sql) << QStringLiteral("--");
        return s;
    }

    // Money never appears or disappears: for each party, the expected balance (from the answers of the
    // sequence) equals the opening balance plus the party flows, and equals the open amounts of its posted
    // bills and opening balance less its advances not yet set off. Every settled and invoiced amount stays
    // within its bill, and every hundredth step each one is the sum of the posted lines naming it.
    void checkParties(bool full)
    {
        for (auto it = balances.begin(); it != balances.end(); ++it) {
            const QString& p = it.key();
            const bool sales = isSalesParty(p);
            const QString partyTable = sales ? "CLIENT" : "VENDOR", bills = sales ? "STOREXSCKM" : "STORECGRKM";
            const QString returns = sales ? "STOREXSTHM" : "STORECGTHM", money = sales ? "STOREXSSKM" : "STORECGFKM";
            const QString flows = sales ? "CLIENTBILLFLOW" : "VENDORBILLFLOW", col = sales ? "CLIENTID" : "VENDORID";
            const double begin = db().scalar("SELECT BEGINAMOUNT FROM " + partyTable + " WHERE " + col + " = ?", {p}).toDouble();
            const double flowed = db().scalar("SELECT COALESCE(SUM(INAMOUNT - OUTAMOUNT), 0) FROM " + flows + " WHERE " + col + " = ?", {p}).toDouble();
            const double open = db().scalar("SELECT COALESCE(SUM(SUMAMT - DISCAMT), 0) FROM " + bills + " WHERE FLAGPOST = 1 AND " + col + " = ?", {p}).toDouble()
                + db().scalar("SELECT COALESCE(SUM(SUMAMT - DISCAMT), 0) FROM " + returns + " WHERE FLAGPOST = 1 AND " + col + " = ?", {p}).toDouble()
                + db().scalar("SELECT BEGINAMOUNT - SURAMT FROM " + partyTable + " WHERE " + col + " = ?", {p}).toDouble();
            const double advances = db().scalar("SELECT COALESCE(SUM(CASE WHEN SFKTYPE IN (2, 5) THEN AMT ELSE -AMT END), 0) FROM " + money
                                                    + " WHERE FLAGPOST = 1 AND VENDOR_CLIENT_ID = ? AND SFKTYPE IN (2, 3, 5, 6)",
                                                {p})
                                        .toDouble();
            ASSERT_NEAR(begin + flowed, it.value(), 0.01) << "balance and flows of " << p.toStdString();
            ASSERT_NEAR(open - advances, it.value(), 0.01) << "balance and open items of " << p.toStdString();
            ASSERT_GT(advances, -0.005) << "advances of " << p.toStdString();
        }
        for (const char* bills : {"STOREXSCKM", "STORECGRKM"}) {
            ASSERT_EQ(db().scalar(QString("SELECT COUNT(*) FROM %1 WHERE DISCAMT < -0.005 OR DISCAMT > SUMAMT + 0.005 "
                                          "OR COALESCE(FaPiaoAMT, 0) < -0.005 OR COALESCE(FaPiaoAMT, 0) > SUMAMT + 0.005").arg(bills))
                          .toInt(),
                      0)
                << "settled or invoiced beyond the bill in " << bills;
        }
        ASSERT_EQ(db().scalar("SELECT COUNT(*) FROM CLIENT WHERE SURAMT < -0.005 OR SURAMT > BEGINAMOUNT + 0.005").toInt(), 0);
        ASSERT_EQ(db().scalar("SELECT COUNT(*) FROM VENDOR WHERE SURAMT < -0.005 OR SURAMT > BEGINAMOUNT + 0.005").toInt(), 0);
        if (!full)
            return;
        for (const auto& [bills, receipts, invoices] : {std::tuple<QString, QString, QString>{"STOREXSCKM", "STOREXSSK", "STOREXSFP"},
                                                        {"STORECGRKM", "STORECGFK", "STORECGFP"}}) {
            const QString settled = QString("SELECT COALESCE(SUM(D.AMT), 0) FROM %1D D, %1M M WHERE D.BILLID = M.BILLID AND M.FLAGPOST = 1 "
                                            "AND D.REBILLID = B.BILLID");
            const RowSet r = db().query(QString("SELECT B.BILLID, B.DISCAMT - CASE WHEN B.SFLAG = 1 THEN B.SUMAMT ELSE 0 END - (%1), "
                                                "COALESCE(B.FaPiaoAMT, 0) - (%2) FROM %3 B WHERE B.FLAGPOST = 1")
                                            .arg(settled.arg(receipts), settled.arg(invoices), bills));
            for (const auto& row : r.rows) {
                ASSERT_NEAR(row[1].toDouble(), 0, 0.005) << "settled amount of " << row[0].toString().toStdString();
                ASSERT_NEAR(row[2].toDouble(), 0, 0.005) << "invoiced amount of " << row[0].toString().toStdString();
            }
        }
    }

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
                if (!p.party.isEmpty())
                    balances[p.party] -= p.balance;
                posted.removeAt(k);
            }
            return QStringLiteral("unpost %1 (%2) -> %3 %4").arg(p.id).arg(p.type).arg(a.code).arg(a.text);
        }
        if (what >= 16)
            return settle(i);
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
            // Bills with a party: some paid in cash, some wanting an invoice, every line with its total.
            const bool vendorBill = type == bt::PurchaseReceipt || type == bt::PurchaseReturn;
            if (vendorBill || type == bt::SalesDelivery || type == bt::SalesReturn) {
                master.insert(vendorBill ? "VENDORID" : "CLIENTID", vendorBill ? any(vendors) : any(clients));
                master.insert("SFLAG", pick(8) == 0 ? 1 : 0);
                master.insert("YaoPiaoFlag", pick(2));
                for (BillLine& l : ls)
                    if (l.taxAmt == 0)
                        l.taxAmt = std::round(l.qty * rate(l) * (400 + pick(400))) / 100.0;
            }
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
            Posted p{id, type, m, written};
            const QString party = (master.value("VENDORID").toString() + master.value("CLIENTID").toString());
            if (type != bt::Transfer && !party.isEmpty()) {
                // What the bill leaves the party owing: its total, unless it was paid in cash.
                const RowSet r = db().query("SELECT SUMAMT, DISCAMT FROM " + billKindByType(type)->masterTable() + " WHERE BILLID = ?", {id});
                p.party = party;
                p.balance = r.value(0, "SUMAMT").toDouble() - r.value(0, "DISCAMT").toDouble();
                balances[party] += p.balance;
            }
            posted.append(p);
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
        addParties();
        db().exec("INSERT INTO PAYTYPE (PAYTYPEID, CODE, PAYTYPENAME) VALUES ('01', '01', '现金')");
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
            if (i % 10 == 0 || i == steps)
                checkParties(i % 100 == 0 || i == steps);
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
        EXPECT_GT(settlementsDone, steps / 40);
        EXPECT_GT(settlementsRefused, steps / 200);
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
