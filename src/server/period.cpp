#include "server/period.h"

#include "data/accountset.h"
#include "data/billkinds.h"
#include "data/connection.h"
#include "data/creationscript.h"
#include "data/procedures.h"
#include "data/scriptcipher.h"
#include "data/valuerows.h"
#include "server/ledger.h"
#include "support/decimalround.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

namespace kx::server {

namespace {

constexpr double kQtyEps = 1e-7;

struct Refusal {
    QString text;
};

[[noreturn]] void refuse(const QString& text)
{
    throw Refusal{text};
}

bool nearZero(double q)
{
    return std::abs(q) <= kQtyEps;
}

bool samePrice(double a, double b)
{
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(a));
}

bool validPeriod(const QString& p)
{
    static const QRegularExpression re(QStringLiteral("^\\d{6}$"));
    if (!re.match(p).hasMatch())
        return false;
    const int m = p.mid(4, 2).toInt();
    return m >= 1 && m <= 12 && p.left(4).toInt() >= 1900;
}

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

struct PeriodState {
    int status = 0;
    bool perStore = true;
    QString period;
};

// Takes the period lock before anything is read: the first statement writes, so a SQLite transaction
// holds the database's write lock and PostgreSQL holds the period row until the unit of work ends.
// Posting reads that row with a shared lock, so it waits for a period step and then sees the new period.
PeriodState lockPeriod(Connection& c)
{
    if (c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = OPTIONVALUE WHERE UPPER(OPTIONNAME) = 'YYYYMM'")) < 1)
        c.exec(QStringLiteral("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) VALUES ('YYYYMM', '199912')"));
    PeriodState s;
    const RowSet r = c.query(QStringLiteral("SELECT STATUS, STOREHSFS FROM ACCINFO WHERE GUID = '0001'"));
    if (!r.isEmpty()) {
        s.status = r.value(0, QStringLiteral("STATUS")).toInt();
        s.perStore = r.value(0, QStringLiteral("STOREHSFS")).toInt() == 1;
    }
    s.period = c.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE UPPER(OPTIONNAME) = 'YYYYMM'"))
                   .toString()
                   .trimmed();
    return s;
}

void setPeriod(Connection& c, const QString& period)
{
    c.exec(QStringLiteral("UPDATE ACCOPTIONS SET OPTIONVALUE = ? WHERE UPPER(OPTIONNAME) = 'YYYYMM'"), {period});
}

template <typename Body>
PeriodAnswer unitOfWork(Connection& c, Body body)
{
    Transaction tx(c);
    try {
        body();
        tx.commit();
        return {true, QString()};
    } catch (const Refusal& r) {
        tx.rollback();
        return {false, r.text};
    }
}

// The balances a period opens with: stock per goods and warehouse, the goods' current cost, and the
// parties' balances (the opening of the period before plus its flows, or the party's opening amount).
void keepOpenings(Connection& c, const QString& period, const QString& before)
{
    for (const char* t : {"GOODSINIT", "GOODSINITAPRICE", "PARTYINIT"})
        c.exec(QStringLiteral("DELETE FROM %1 WHERE YYYYMM = ?").arg(QLatin1String(t)), {period});
    c.exec(QStringLiteral("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) "
                          "SELECT ?, GOODSID, STOREID, QTY, AMOUNT FROM STOCKBALANCE"),
           {period});
    c.exec(QStringLiteral("INSERT INTO GOODSINITAPRICE (YYYYMM, GOODSID, APRICE) SELECT ?, GOODSID, COALESCE(APRICE, 0) FROM GOODS"),
           {period});
    struct Party {
        const char* kind;
        const char* table;
        const char* flows;
    };
    for (const Party& p : {Party{"C", "CLIENT", "CLIENTBILLFLOW"}, Party{"V", "VENDOR", "VENDORBILLFLOW"}}) {
        const QString table = QLatin1String(p.table);
        if (before.isEmpty()) {
            c.exec(QStringLiteral("INSERT INTO PARTYINIT (YYYYMM, PARTYKIND, PARTYID, AMOUNT) SELECT ?, ?, %1ID, BEGINAMOUNT FROM %1")
                       .arg(table),
                   {period, QLatin1String(p.kind)});
            continue;
        }
        c.exec(QStringLiteral("INSERT INTO PARTYINIT (YYYYMM, PARTYKIND, PARTYID, AMOUNT) "
                              "SELECT ?, ?, P.%1ID, ROUND(CAST(COALESCE(I.AMOUNT, P.BEGINAMOUNT) + COALESCE(F.AMT, 0) AS NUMERIC), 2) "
                              "FROM %1 P LEFT JOIN PARTYINIT I ON I.YYYYMM = ? AND I.PARTYKIND = ? AND I.PARTYID = P.%1ID "
                              "LEFT JOIN (SELECT %1ID AS PID, SUM(INAMOUNT - OUTAMOUNT) AS AMT FROM %2 WHERE YYYYMM = ? "
                              "GROUP BY %1ID) F ON F.PID = P.%1ID")
                   .arg(table, QLatin1String(p.flows)),
               {period, QLatin1String(p.kind), before, QLatin1String(p.kind), before});
    }
}

// ---------------------------------------------------------------------------------------------------
// The cost recompute: the period's stock-flow rows replayed in posting order from the period's opening.
class CostReplay {
public:
    CostReplay(Connection& c, const QString& period, bool perStore, bool journal)
        : m_c(c), m_period(period), m_perStore(perStore), m_journal(journal)
    {
    }

    void run()
    {
        loadGoods();
        loadRows();
        loadBatches();
        monthlyBases();
        replay();
        write();
    }

private:
    struct Bal {
        double qty = 0;
        double amount = 0;
    };
    struct Goods {
        int costing = 1;
        double plan = 0;
        double aprice = 0;  // goods-level cost as posting keeps it, replayed
        double stored = 0;  // GOODS.APRICE now
        QMap<QString, Bal> stores; // in key order, so sums over them come out the same every run
        bool seen = false;
        int bill = -1; // the last bill of the replay that moved it
    };
    struct Row {
        QString id, table, billId, itemNo, goods, store, reFlow;
        const BillKind* kind = nullptr;
        double inQty = 0, inPrice = 0, inAmount = 0, outQty = 0, outPrice = 0, outAmount = 0, eQty = 0, ePrice = 0, eAmount = 0;
        std::optional<double> lineAmt, lineAprice;
        std::optional<double> countDiff; // a count line's counted less book quantity
        // replayed
        double nInPrice = 0, nInAmount = 0, nOutPrice = 0, nOutAmount = 0, nEPrice = 0, nEAmount = 0;
        // The end quantity by the replay's order. A bill posted again after others lands behind them; the
        // rows between kept the end quantity that counted it, which the recompute puts right.
        double nEQty = 0;
        std::optional<double> lineCost; // the line's APRICE to write
        // SQLite: where the flow row and the bill line are kept, so that the new costs go to them without
        // looking their keys up again (the step holds the write lock, so nothing moves them meanwhile).
        QVariant flowRow, lineRow;
    };

    static std::optional<double> opt(const QVariant& v)
    {
        return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
    }

    void loadGoods()
    {
        QSqlQuery q = m_c.prepare(QStringLiteral("SELECT GOODSID, INF_COSTINGTYPEID, PLANPRICE, APRICE FROM GOODS"));
        q.setForwardOnly(true);
        m_c.execPrepared(q);
        while (q.next()) {
            Goods& g = m_goods[q.value(0).toString().trimmed()];
            g.costing = q.value(1).toInt();
            g.plan = q.value(2).toDouble();
            g.stored = q.value(3).toDouble();
        }
        const RowSet open = m_c.query(QStringLiteral("SELECT GOODSID, STOREID, QTY, AMOUNT FROM GOODSINIT WHERE YYYYMM = ?"), {m_period});
        for (const auto& r : open.rows) {
            Goods& g = m_goods[r[0].toString().trimmed()];
            Bal& b = g.stores[r[1].toString().trimmed()];
            b.qty = r[2].toDouble();
            b.amount = r[3].toDouble();
        }
        // The goods' cost when the period opened; where it was not kept, the opening average.
        QHash<QString, double> kept;
        const RowSet ap = m_c.query(QStringLiteral("SELECT GOODSID, APRICE FROM GOODSINITAPRICE WHERE YYYYMM = ?"), {m_period});
        for (const auto& r : ap.rows)
            kept.insert(r[0].toString().trimmed(), r[1].toDouble());
        for (auto g = m_goods.begin(); g != m_goods.end(); ++g) {
            auto k = kept.constFind(g.key());
            if (k != kept.constEnd()) {
                g->aprice = *k;
                continue;
            }
            double qty = 0, amount = 0;
            for (const Bal& b : std::as_const(g->stores)) {
                qty += b.qty;
                amount += b.amount;
            }
            g->aprice = qty > kQtyEps ? amount / qty : 0;
        }
    }

    void loadRows()
    {
        const QStringList tables = [&] {
            QStringList t;
            for (const auto& r : m_c.query(QStringLiteral("SELECT DISTINCT TABLENAME FROM DETAILBILLFLOW WHERE YYYYMM = ?"), {m_period}).rows)
                t << r[0].toString().trimmed();
            return t;
        }();
        QStringList parts;
        QVariantList params;
        std::vector<const BillKind*> kinds;
        QStringList masters;
        const bool direct = m_c.engine() == Engine::Sqlite;
        for (const QString& t : tables) {
            const BillKind* k = billKindByMaster(t);
            if (!k || k->family != BillFamily::Goods)
                continue;
            parts << QStringLiteral("SELECT F.ID, %1, F.BILLID, F.ITEMNO, F.GOODSID, F.STOREID, F.INQTY, F.INAMOUNT, F.OUTQTY, "
                                    "F.OUTAMOUNT, F.EAMOUNT, F.REDETAILBILLFLOWID, D.AMT, D.APRICE, F.EQTY, %3%4 "
                                    "FROM DETAILBILLFLOW F LEFT JOIN %2 D ON D.BILLID = F.BILLID AND D.ITEMNO = F.ITEMNO "
                                    "WHERE F.YYYYMM = ? AND F.TABLENAME = ?")
                         .arg(kinds.size())
                         .arg(k->detailTable(), k->stock == StockEffect::Count ? QStringLiteral("COALESCE(D.QUANTITY, 0) - COALESCE(D.PRICE, 0)")
                                                                               : QStringLiteral("0"),
                              direct ? QStringLiteral(", F.ROWID, D.ROWID") : QString());
            params << m_period << k->masterTable();
            kinds.push_back(k);
            masters << k->masterTable();
        }
        if (parts.isEmpty())
            return;
        // Each kind's rows come in key order from the period index; the posting order over all kinds is
        // put together here, which costs less than sorting the wide rows in the database: each kind's run
        // is merged into the runs before it, and the rows are moved once into that order.
        std::vector<size_t> runEnds;
        QSqlQuery q = m_c.prepare(parts.join(QStringLiteral(" UNION ALL ")));
        q.setForwardOnly(true);
        for (int i = 0; i < params.size(); ++i)
            q.bindValue(i, params[i]);
        m_c.execPrepared(q);
        while (q.next()) {
            Row r;
            const int k = q.value(1).toInt();
            if (!m_rows.empty() && kinds[size_t(k)] != m_rows.back().kind)
                runEnds.push_back(m_rows.size());
            r.kind = kinds[size_t(k)];
            r.table = masters[k];
            r.id = q.value(0).toString();
            r.billId = q.value(2).toString();
            r.itemNo = q.value(3).toString();
            r.goods = q.value(4).toString();
            r.store = q.value(5).toString();
            r.inQty = q.value(6).toDouble();
            r.inAmount = q.value(7).toDouble();
            r.outQty = q.value(8).toDouble();
            r.outAmount = q.value(9).toDouble();
            r.eAmount = q.value(10).toDouble();
            r.reFlow = q.value(11).toString();
            r.lineAmt = opt(q.value(12));
            r.lineAprice = opt(q.value(13));
            // The prices the ledger wrote are its amounts over the quantities.
            r.inPrice = r.inQty > 0 ? r.inAmount / r.inQty : 0;
            r.outPrice = r.outQty > 0 ? r.outAmount / r.outQty : 0;
            r.eQty = q.value(14).toDouble();
            r.nEQty = r.eQty;
            r.ePrice = std::abs(r.eQty) > kQtyEps ? r.eAmount / r.eQty : 0;
            if (r.kind->stock == StockEffect::Count)
                r.countDiff = opt(q.value(15));
            if (direct) {
                r.flowRow = q.value(16);
                r.lineRow = q.value(17);
            }
            m_rows.push_back(std::move(r));
        }
        runEnds.push_back(m_rows.size());
        std::vector<size_t> order(m_rows.size());
        std::iota(order.begin(), order.end(), size_t(0));
        const auto byKey = [this](size_t a, size_t b) { return m_rows[a].id < m_rows[b].id; };
        for (size_t i = 0, from = 0; i < runEnds.size(); from = runEnds[i++]) {
            const auto first = order.begin(), mid = first + qsizetype(from), last = first + qsizetype(runEnds[i]);
            if (!std::is_sorted(mid, last, byKey))
                std::stable_sort(mid, last, byKey);
            std::inplace_merge(first, mid, last, byKey);
        }
        std::vector<Row> sorted;
        sorted.reserve(m_rows.size());
        for (const size_t i : order)
            sorted.push_back(std::move(m_rows[i]));
        m_rows.swap(sorted);
        // Rows other rows draw on as their batch.
        QSet<QString> drawn;
        for (const Row& r : m_rows)
            if (!r.reFlow.isEmpty())
                drawn.insert(r.reFlow);
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (drawn.contains(m_rows[i].id))
                m_index.insert(m_rows[i].id, int(i));
    }

    // Incoming prices of the batches drawn on that came in before the period.
    void loadBatches()
    {
        QStringList ids;
        for (const Row& r : m_rows)
            if (!r.reFlow.isEmpty() && !m_index.contains(r.reFlow) && !m_batchPrice.contains(r.reFlow)) {
                ids << r.reFlow;
                m_batchPrice.insert(r.reFlow, 0);
            }
        for (qsizetype from = 0; from < ids.size(); from += 500) {
            const QStringList chunk = ids.mid(from, 500);
            QVariantList params;
            QStringList marks;
            for (const QString& id : chunk) {
                params << id;
                marks << QStringLiteral("?");
            }
            const RowSet r = m_c.query(QStringLiteral("SELECT ID, INPRICE FROM DETAILBILLFLOW WHERE ID IN (%1)").arg(marks.join(QLatin1Char(','))),
                                       params);
            for (const auto& row : r.rows)
                m_batchPrice.insert(row[0].toString().trimmed(), row[1].toDouble());
        }
    }

    QString scopeKey(const QString& goods, const QString& store) const
    {
        return m_perStore ? goods + QLatin1Char('\x1f') + store : goods;
    }

    static bool ownAmount(int type)
    {
        return type == billtype::PurchaseReceipt || type == billtype::ProductReceipt || type == billtype::OpeningStock
            || type == billtype::EstimatedReceipt;
    }

    // Monthly average bases: the opening and the period's receipts at their own amounts, per scope.
    void monthlyBases()
    {
        for (auto g = m_goods.begin(); g != m_goods.end(); ++g) {
            if (g->costing != 3)
                continue;
            for (auto s = g->stores.begin(); s != g->stores.end(); ++s) {
                Bal& b = m_base[scopeKey(g.key(), s.key())];
                b.qty += s->qty;
                b.amount += s->amount;
            }
        }
        for (const Row& r : m_rows) {
            if (r.kind->stock != StockEffect::In || !ownAmount(r.kind->billType) || r.inQty <= 0)
                continue;
            if (m_goods.value(r.goods).costing != 3)
                continue;
            Bal& b = m_base[scopeKey(r.goods, r.store)];
            b.qty += r.inQty;
            b.amount += r.lineAmt.value_or(r.inAmount);
        }
    }

    std::pair<double, double> scope(Goods& g, const QString& store)
    {
        return scopeBalance(g.stores, store, m_perStore);
    }

    double movingCost(Goods& g, const QString& store)
    {
        const auto [qty, amount] = scope(g, store);
        return qty > kQtyEps ? amount / qty : g.aprice;
    }

    // The unit cost a line going out or taken back at cost carries, by the goods' costing method.
    double methodCost(Goods& g, const QString& goodsId, const QString& store)
    {
        if (g.costing == 4)
            return g.plan;
        if (g.costing == 3) {
            const auto it = m_base.constFind(scopeKey(goodsId, store));
            if (it != m_base.constEnd() && it->qty > kQtyEps)
                return it->amount / it->qty;
        }
        return movingCost(g, store);
    }

    double batchPrice(const QString& id) const
    {
        const auto i = m_index.constFind(id);
        if (i != m_index.constEnd()) {
            const Row& b = m_rows[*i];
            return b.inQty > 0 ? b.nInAmount / b.inQty : 0;
        }
        return m_batchPrice.value(id);
    }

    // The value a movement of dq units (signed) with the given value (signed) books on its costing scope,
    // by posting's conventions (bookedValue).
    double booked(Goods& g, const QString& store, double dq, double value)
    {
        const auto [q0, v0] = scope(g, store);
        return bookedValue(q0, v0, dq, value);
    }

    void inflow(Row& r, Goods& g, double qty, double amount)
    {
        const double value = booked(g, r.store, qty, roundMoney(amount));
        Bal& b = g.stores[r.store];
        b.qty += qty;
        if (nearZero(b.qty))
            b.qty = 0;
        b.amount = roundMoney(b.amount + value);
        r.nInAmount = value;
        r.nInPrice = value / qty;
        r.nOutAmount = r.outAmount;
        r.nOutPrice = r.outPrice;
        setEnd(r, b);
    }

    double outflow(Row& r, Goods& g, double qty, std::optional<double> fixed)
    {
        const double cost = fixed ? roundMoney(*fixed) : roundMoney(qty * movingCost(g, r.store));
        const double amount = -booked(g, r.store, -qty, -cost);
        Bal& b = g.stores[r.store];
        b.qty -= qty;
        if (nearZero(b.qty))
            b.qty = 0;
        b.amount = roundMoney(b.amount - amount);
        r.nOutAmount = amount;
        r.nOutPrice = amount / qty;
        r.nInAmount = r.inAmount;
        r.nInPrice = r.inPrice;
        setEnd(r, b);
        return amount;
    }

    static void setEnd(Row& r, const Bal& b)
    {
        r.nEQty = b.qty;
        r.nEAmount = b.amount;
        r.nEPrice = std::abs(b.qty) > kQtyEps ? b.amount / b.qty : 0;
    }

    void apply(Row& r, Goods& g)
    {
        g.seen = true;
        const bool batch = g.costing == 2 && !r.reFlow.isEmpty();
        const int type = r.kind->billType;
        switch (r.kind->stock) {
        case StockEffect::None:
            return;
        case StockEffect::In: {
            const double q = r.inQty;
            double amount;
            if (ownAmount(type))
                amount = r.lineAmt.value_or(r.inAmount);
            else
                amount = batch ? q * batchPrice(r.reFlow) : q * methodCost(g, r.goods, r.store);
            inflow(r, g, q, amount);
            r.lineCost = amount / q;
            return;
        }
        case StockEffect::Out: {
            const double q = r.outQty;
            std::optional<double> fixed;
            if (batch)
                fixed = q * batchPrice(r.reFlow);
            else if (type == billtype::PurchaseReturn)
                fixed = r.lineAmt.value_or(r.outAmount);
            else if (g.costing == 3 || g.costing == 4)
                fixed = q * methodCost(g, r.goods, r.store);
            r.lineCost = outflow(r, g, q, fixed) / q;
            return;
        }
        case StockEffect::Transfer: {
            const QString key = r.billId + QLatin1Char('\x1f') + r.itemNo;
            if (r.outQty > 0) {
                const double q = r.outQty;
                std::optional<double> fixed;
                if (batch)
                    fixed = q * batchPrice(r.reFlow);
                else if (g.costing == 3 || g.costing == 4)
                    fixed = q * methodCost(g, r.goods, r.store);
                const double amount = outflow(r, g, q, fixed);
                m_transferred.insert(key, amount);
                r.lineCost = amount / q;
            } else {
                inflow(r, g, r.inQty, m_transferred.value(key, r.inAmount));
            }
            return;
        }
        case StockEffect::Count: {
            if (r.inQty > 0) {
                // Goods found are taken in at the cost written on the line.
                inflow(r, g, r.inQty, r.inQty * r.lineAprice.value_or(r.inPrice));
                return;
            }
            // Goods short go out at the method's cost; a batch's at the batch's own price, as posting takes it.
            const double q = r.outQty;
            const double cost = batch ? batchPrice(r.reFlow) : methodCost(g, r.goods, r.store);
            outflow(r, g, q, q * cost);
            r.lineCost = cost;
            return;
        }
        }
    }

    // Goods-level cost after each bill, as posting keeps it: the average over all warehouses.
    void settleBill(const std::vector<Goods*>& goods)
    {
        for (Goods* g : goods) {
            // Over all warehouses when cost is kept that way, else over the warehouses holding some.
            double qty = 0, amount = 0;
            for (const Bal& b : std::as_const(g->stores)) {
                if (!m_perStore || b.qty > kQtyEps) {
                    qty += b.qty;
                    amount += b.amount;
                }
            }
            if (qty > kQtyEps && amount >= 0)
                g->aprice = amount / qty;
        }
    }

    void replay()
    {
        // Every goods moved has its entry before the replay holds pointers to entries.
        for (const Row& r : m_rows)
            m_goods[r.goods];
        std::vector<Goods*> billGoods;
        int bill = 0;
        for (size_t i = 0; i < m_rows.size(); ++i) {
            Row& r = m_rows[i];
            if (i > 0 && (r.billId != m_rows[i - 1].billId || r.table != m_rows[i - 1].table)) {
                settleBill(billGoods);
                billGoods.clear();
                ++bill;
            }
            Goods& g = m_goods[r.goods];
            if (g.bill != bill) {
                g.bill = bill;
                billGoods.push_back(&g);
            }
            apply(r, g);
        }
        settleBill(billGoods);
    }

    void log(const char* what, const QString& table, const QString& k1, const QString& k2, const QVariantList& values)
    {
        if (!m_journal)
            return;
        if (m_undo.isEmpty())
            m_seq = m_c.scalar(QStringLiteral("SELECT COALESCE(MAX(SEQ), 0) FROM PERIODUNDO WHERE YYYYMM = ?"), {m_period}).toInt();
        QVariantList p{m_period, ++m_seq, QLatin1String(what), table, k1, k2};
        for (int i = 0; i < 6; ++i)
            p << values.value(i, QVariant(QMetaType(QMetaType::Double)));
        m_undo.add(p);
    }

    // Writing the new costs. SQLite runs in the process: a statement kept prepared and run once per changed
    // row, its values bound straight to the engine, costs no round trip and goes straight to the row where
    // it was read, with no look-up of its key. A stock-flow row's incoming and outgoing amounts are set only where they change: the index the
    // stock summary sums carries them, and setting either rewrites the row's entry in it, where a receipt
    // whose end balance alone follows an earlier delivery's new cost leaves it as it is. PostgreSQL gets
    // the new costs as sets of values, one joined update for the stock-flow rows and one for each kind's
    // bill lines, so the work does not grow with round trips.
    void write()
    {
        const bool direct = m_c.engine() == Engine::Sqlite;
        using T = ValueRows::Type;
        ValueRows flows({{"ID", T::Text}, {"INPRICE", T::Number}, {"INAMOUNT", T::Number}, {"OUTPRICE", T::Number},
                         {"OUTAMOUNT", T::Number}, {"EQTY", T::Number}, {"EPRICE", T::Number}, {"EAMOUNT", T::Number}});
        QMap<QString, ValueRows> lines; // by detail table
        // By which of the two amounts change: neither, the incoming, the outgoing, both.
        QString upFlow[4];
        for (int i = 0; i < 4; ++i)
            upFlow[i] = QStringLiteral("UPDATE DETAILBILLFLOW SET INPRICE = ?, OUTPRICE = ?, EQTY = ?, EPRICE = ?, EAMOUNT = ?%1%2 WHERE ROWID = ?")
                            .arg(i & 1 ? QStringLiteral(", INAMOUNT = ?") : QString(), i & 2 ? QStringLiteral(", OUTAMOUNT = ?") : QString());
        QHash<std::pair<const BillKind*, bool>, QString> upLine; // by kind, and whether a count line's AMT goes too
        QSet<QString> countTables;
        QSet<std::pair<QString, QString>> transferLines;
        for (const Row& r : m_rows) {
            const bool changed = r.nInAmount != r.inAmount || r.nOutAmount != r.outAmount || r.nEAmount != r.eAmount
                || std::abs(r.nEQty - r.eQty) > kQtyEps;
            if (changed) {
                // The end price is the end amount over the end quantity, so the entry keeps the quantity in
                // its place ("FLOWQ"); an entry an earlier build wrote ("FLOW") kept the price.
                if (m_journal)
                    log("FLOWQ", QString(), r.id, QString(), {r.inPrice, r.inAmount, r.outPrice, r.outAmount, r.eQty, r.eAmount});
                if (direct) {
                    const bool in = r.nInAmount != r.inAmount, out = r.nOutAmount != r.outAmount;
                    QVariantList v{r.nInPrice, r.nOutPrice, r.nEQty, r.nEPrice, r.nEAmount};
                    if (in)
                        v << r.nInAmount;
                    if (out)
                        v << r.nOutAmount;
                    v << r.flowRow;
                    m_c.exec(upFlow[(in ? 1 : 0) | (out ? 2 : 0)], v);
                } else {
                    flows.add({r.id, r.nInPrice, r.nInAmount, r.nOutPrice, r.nOutAmount, r.nEQty, r.nEPrice, r.nEAmount});
                }
            }
            if (!r.lineCost)
                continue;
            const bool sameCost = r.lineAprice && samePrice(*r.lineCost, *r.lineAprice);
            const double cost = sameCost ? *r.lineAprice : *r.lineCost;
            // A count line's AMT is its difference valued at its cost, so it follows the cost; one left out
            // of step before is put right at the same time.
            std::optional<double> countAmt;
            if (r.countDiff)
                countAmt = roundMoney(*r.countDiff * cost);
            const bool sameAmt = !countAmt || (r.lineAmt && std::abs(*r.lineAmt - *countAmt) < 0.005);
            if (sameCost && sameAmt)
                continue;
            // A transfer line has two flows and one cost.
            if (r.kind->stock == StockEffect::Transfer) {
                const std::pair<QString, QString> key{r.billId, r.itemNo};
                if (transferLines.contains(key))
                    continue;
                transferLines.insert(key);
            }
            const QVariant none(QMetaType(QMetaType::Double));
            // A count line's entry carries its AMT too, marked by the third value.
            if (m_journal)
                log("LINE", r.kind->detailTable(), r.billId, r.itemNo,
                    countAmt ? QVariantList{r.lineAprice ? QVariant(*r.lineAprice) : none, r.lineAmt ? QVariant(*r.lineAmt) : none, 1.0}
                             : QVariantList{r.lineAprice ? QVariant(*r.lineAprice) : none});
            if (direct) {
                const std::pair<const BillKind*, bool> key{r.kind, bool(r.countDiff)};
                auto q = upLine.find(key);
                if (q == upLine.end())
                    q = upLine.insert(key, QStringLiteral("UPDATE %1 SET APRICE = ?%2 WHERE ROWID = ?")
                                                  .arg(r.kind->detailTable(), r.countDiff ? QStringLiteral(", AMT = ?") : QString()));
                m_c.exec(*q, r.countDiff ? QVariantList{cost, *countAmt, r.lineRow} : QVariantList{cost, r.lineRow});
            } else {
                const QString detail = r.kind->detailTable();
                if (r.countDiff)
                    countTables.insert(detail);
                auto l = lines.find(detail);
                if (l == lines.end())
                    l = lines.insert(detail, ValueRows({{"BILLID", T::Text}, {"ITEMNO", T::Text}, {"APRICE", T::Number}, {"AMT", T::Number}}));
                l->add({r.billId, r.itemNo, cost, countAmt ? QVariant(*countAmt) : none});
            }
        }
        flows.exec(m_c, QStringLiteral("UPDATE DETAILBILLFLOW SET INPRICE = V.INPRICE, INAMOUNT = V.INAMOUNT, OUTPRICE = V.OUTPRICE, "
                                       "OUTAMOUNT = V.OUTAMOUNT, EQTY = V.EQTY, EPRICE = V.EPRICE, EAMOUNT = V.EAMOUNT FROM V WHERE DETAILBILLFLOW.ID = V.ID"));
        // The lines are reached through their bills' keys first: joined on the line numbers alone, the update
        // could walk a line index from its start, through every earlier month's lines.
        for (auto l = lines.begin(); l != lines.end(); ++l)
            l->exec(m_c, QStringLiteral("UPDATE %1 SET APRICE = V.APRICE%2 FROM V WHERE %1.BILLID = ANY (ARRAY(SELECT DISTINCT BILLID FROM V)) "
                                        "AND %1.BILLID = V.BILLID AND %1.ITEMNO = V.ITEMNO")
                             .arg(l.key(), countTables.contains(l.key()) ? QStringLiteral(", AMT = V.AMT") : QString()));

        // Balances and the goods' current cost.
        const RowSet bal = m_c.query(QStringLiteral("SELECT GOODSID, STOREID, QTY, AMOUNT FROM STOCKBALANCE"));
        QSqlQuery upBal = m_c.prepare(QStringLiteral("UPDATE STOCKBALANCE SET AMOUNT = ? WHERE GOODSID = ? AND STOREID = ?"));
        for (const auto& row : bal.rows) {
            const QString goods = row[0].toString().trimmed(), store = row[1].toString().trimmed();
            const auto g = m_goods.constFind(goods);
            if (g == m_goods.constEnd() || !g->seen)
                continue;
            const auto b = g->stores.constFind(store);
            if (b == g->stores.constEnd() || b->amount == row[3].toDouble())
                continue;
            log("BAL", QString(), goods, store, {row[2], row[3]});
            upBal.bindValue(0, b->amount);
            upBal.bindValue(1, goods);
            upBal.bindValue(2, store);
            m_c.execPrepared(upBal);
        }
        for (auto g = m_goods.begin(); g != m_goods.end(); ++g) {
            if (!g->seen || g->aprice == g->stored)
                continue;
            log("GOODS", QString(), g.key(), QString(), {g->stored});
            m_c.exec(QStringLiteral("UPDATE GOODS SET APRICE = ? WHERE GOODSID = ?"), {g->aprice, g.key()});
        }
        m_undo.insertInto(m_c, QStringLiteral("PERIODUNDO"));
    }

    Connection& m_c;
    QString m_period;
    bool m_perStore;
    bool m_journal;
    QMap<QString, Goods> m_goods; // ordered: the same rounding and journal order every run
    std::vector<Row> m_rows;
    QHash<QString, int> m_index;
    QHash<QString, double> m_batchPrice;
    QHash<QString, Bal> m_base;
    QHash<QString, double> m_transferred;
    ValueRows m_undo{{{"YYYYMM", ValueRows::Type::Text}, {"SEQ", ValueRows::Type::Integer}, {"WHAT", ValueRows::Type::Text},
                      {"TABLENAME", ValueRows::Type::Text}, {"KEY1", ValueRows::Type::Text}, {"KEY2", ValueRows::Type::Text},
                      {"V1", ValueRows::Type::Number}, {"V2", ValueRows::Type::Number}, {"V3", ValueRows::Type::Number},
                      {"V4", ValueRows::Type::Number}, {"V5", ValueRows::Type::Number}, {"V6", ValueRows::Type::Number}}};
    int m_seq = 0;
};

void checkEnabledPeriod(const PeriodState& s, const QString& period, const QString& what)
{
    if (s.status != 1)
        refuse(QStringLiteral("帐套未启用，不能") + what);
    if (period.trimmed() != s.period)
        refuse(QStringLiteral("会计期间已经改变，请重新进入系统"));
}

void recomputeLocked(Connection& c, const PeriodState& s, bool journal)
{
    CostReplay(c, s.period, s.perStore, journal).run();
}

// Undoes what a closing's recompute changed, newest first.
void restoreJournal(Connection& c, const QString& period)
{
    const RowSet r = c.query(QStringLiteral("SELECT WHAT, TABLENAME, KEY1, KEY2, V1, V2, V3, V4, V5, V6 FROM PERIODUNDO "
                                            "WHERE YYYYMM = ? ORDER BY SEQ DESC"),
                             {period});
    for (const auto& row : r.rows) {
        const QString what = row[0].toString().trimmed();
        if (what == QLatin1String("FLOW")) {
            c.exec(QStringLiteral("UPDATE DETAILBILLFLOW SET INPRICE = ?, INAMOUNT = ?, OUTPRICE = ?, OUTAMOUNT = ?, EPRICE = ?, "
                                  "EAMOUNT = ? WHERE ID = ?"),
                   {row[4], row[5], row[6], row[7], row[8], row[9], row[2]});
        } else if (what == QLatin1String("FLOWQ")) {
            const double qty = row[8].toDouble(), amount = row[9].toDouble();
            c.exec(QStringLiteral("UPDATE DETAILBILLFLOW SET INPRICE = ?, INAMOUNT = ?, OUTPRICE = ?, OUTAMOUNT = ?, EQTY = ?, "
                                  "EPRICE = ?, EAMOUNT = ? WHERE ID = ?"),
                   {row[4], row[5], row[6], row[7], qty, std::abs(qty) > kQtyEps ? amount / qty : 0.0, amount, row[2]});
        } else if (what == QLatin1String("LINE")) {
            // Only a detail table of a goods bill is ever journalled.
            bool known = false;
            for (const BillKind& k : billKinds())
                known = known || k.detailTable().compare(row[1].toString().trimmed(), Qt::CaseInsensitive) == 0;
            if (!known)
                continue;
            // A count line's entry that kept its AMT (the third value set) puts that back with the cost.
            if (!row[6].isNull())
                c.exec(QStringLiteral("UPDATE %1 SET APRICE = ?, AMT = ? WHERE BILLID = ? AND ITEMNO = ?").arg(row[1].toString().trimmed()),
                       {row[4], row[5], row[2], row[3]});
            else
                c.exec(QStringLiteral("UPDATE %1 SET APRICE = ? WHERE BILLID = ? AND ITEMNO = ?").arg(row[1].toString().trimmed()),
                       {row[4], row[2], row[3]});
        } else if (what == QLatin1String("BAL")) {
            c.exec(QStringLiteral("UPDATE STOCKBALANCE SET AMOUNT = ? WHERE GOODSID = ? AND STOREID = ?"), {row[5], row[2], row[3]});
        } else if (what == QLatin1String("GOODS")) {
            c.exec(QStringLiteral("UPDATE GOODS SET APRICE = ? WHERE GOODSID = ?"), {row[4], row[2]});
        }
    }
    c.exec(QStringLiteral("DELETE FROM PERIODUNDO WHERE YYYYMM = ?"), {period});
}

} // namespace

QString nextPeriod(const QString& yyyymm)
{
    const QDate d(yyyymm.left(4).toInt(), yyyymm.mid(4, 2).toInt(), 1);
    return d.addMonths(1).toString(QStringLiteral("yyyyMM"));
}

QString previousPeriod(const QString& yyyymm)
{
    const QDate d(yyyymm.left(4).toInt(), yyyymm.mid(4, 2).toInt(), 1);
    return d.addMonths(-1).toString(QStringLiteral("yyyyMM"));
}

PeriodAnswer enableAccountSet(Connection& c, const QString& startPeriod, const QVariant& startDate)
{
    return unitOfWork(c, [&] {
        const PeriodState s = lockPeriod(c);
        if (s.status == 1)
            refuse(QStringLiteral("帐套已经启用"));
        const QString start = startPeriod.trimmed();
        if (!validPeriod(start))
            refuse(QStringLiteral("启用期间不正确"));
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM VIEWBILL WHERE FLAGPOST = 0")).toInt() > 0)
            refuse(QStringLiteral("库存初始化单据有未记帐的，不能启用帐套"));
        const QDate date = startDate.toDate();
        c.exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STARTDATE = ? WHERE GUID = '0001'"),
               {date.isValid() ? QVariant(date) : QVariant()});
        keepOpenings(c, start, QString());
        setPeriod(c, start);
    });
}

PeriodAnswer recomputePeriodCost(Connection& c, const QString& period)
{
    return unitOfWork(c, [&] {
        const PeriodState s = lockPeriod(c);
        checkEnabledPeriod(s, period, QStringLiteral("做重算本期成本"));
        recomputeLocked(c, s, false);
    });
}

PeriodAnswer closePeriod(Connection& c, const QString& period)
{
    return unitOfWork(c, [&] {
        const PeriodState s = lockPeriod(c);
        checkEnabledPeriod(s, period, QStringLiteral("做月结"));
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM VIEWBILL WHERE YYYYMM = ? AND FLAGPOST = 0"), {s.period}).toInt() > 0)
            refuse(QStringLiteral("本会计期间还有未记帐的单据，现在不能结帐"));
        const QString next = nextPeriod(s.period);
        c.exec(QStringLiteral("DELETE FROM PERIODUNDO WHERE YYYYMM = ?"), {s.period});
        recomputeLocked(c, s, true);
        keepOpenings(c, next, s.period);
        c.exec(QStringLiteral("DELETE FROM PERIODCLOSE WHERE YYYYMM = ?"), {s.period});
        c.exec(QStringLiteral("INSERT INTO PERIODCLOSE (YYYYMM, NEXTYYYYMM, CLOSETIME) VALUES (?, ?, ?)"), {s.period, next, now()});
        setPeriod(c, next);
    });
}

PeriodAnswer reopenPeriod(Connection& c, const QString& period)
{
    return unitOfWork(c, [&] {
        const PeriodState s = lockPeriod(c);
        checkEnabledPeriod(s, period, QStringLiteral("取消结帐"));
        const QString closed = c.scalar(QStringLiteral("SELECT YYYYMM FROM PERIODCLOSE WHERE NEXTYYYYMM = ?"), {s.period}).toString().trimmed();
        if (closed.isEmpty())
            refuse(QStringLiteral("没有可以取消的月末结帐"));
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM VIEWBILL WHERE YYYYMM = ? AND FLAGPOST = 1"), {s.period}).toInt() > 0)
            refuse(QStringLiteral("本期已有记帐单据，不能取消结帐"));
        restoreJournal(c, closed);
        for (const char* t : {"GOODSINIT", "GOODSINITAPRICE", "PARTYINIT"})
            c.exec(QStringLiteral("DELETE FROM %1 WHERE YYYYMM = ?").arg(QLatin1String(t)), {s.period});
        c.exec(QStringLiteral("DELETE FROM PERIODCLOSE WHERE YYYYMM = ?"), {closed});
        setPeriod(c, closed);
    });
}

void ensureCountLineGuard(Connection& c)
{
    const ScriptCipher cipher;
    ensureCountLineGuard(c, CreationScript::readFile(defaultCreationScriptPath(), &cipher));
}

void ensureCountLineGuard(Connection& c, const CreationScript& script)
{
    const bool pg = c.dialect().isPostgres();
    static const QRegularExpression functionRe(QStringLiteral("^CREATE\\s+OR\\s+REPLACE\\s+FUNCTION\\s+kx_line_guard\\s*\\("),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression triggerRe(QStringLiteral("^CREATE\\s+TRIGGER\\s+(STORECKPDD_(?:B_GUARD|GUARDU))\\s"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression callRe(QStringLiteral("EXECUTE\\s+FUNCTION\\s+(kx_line_guard\\([^)]*\\))\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    Transaction t(c);
    for (const ScriptBatch& b : script.batches()) {
        if (!b.runsOn(c.engine()))
            continue;
        // The statement without the engine line before it.
        const QString st = b.sql.mid(std::max<qsizetype>(0, b.sql.indexOf(QLatin1String("CREATE"), 0, Qt::CaseInsensitive))).trimmed();
        if (pg && functionRe.match(st).hasMatch()) {
            const qsizetype from = st.indexOf(QLatin1String("$$")), to = st.lastIndexOf(QLatin1String("$$"));
            const QString body = from >= 0 && to > from ? st.mid(from + 2, to - from - 2) : QString();
            const QVariant stored = c.scalar(QStringLiteral("SELECT P.prosrc FROM pg_proc P JOIN pg_namespace N ON N.oid = P.pronamespace "
                                                            "WHERE N.nspname = current_schema() AND P.proname = 'kx_line_guard'"));
            if (stored.isNull() || stored.toString() != body)
                c.execScript(st);
            continue;
        }
        const QRegularExpressionMatch m = triggerRe.match(st);
        if (!m.hasMatch())
            continue;
        const QString name = m.captured(1);
        bool current;
        if (pg) {
            // The server keeps the trigger parsed; its arguments are what this guard is about.
            const QRegularExpressionMatch call = callRe.match(st);
            current = call.hasMatch()
                && c.scalar(QStringLiteral("SELECT COUNT(*) FROM pg_trigger T JOIN pg_class R ON R.oid = T.tgrelid JOIN pg_namespace N "
                                           "ON N.oid = R.relnamespace WHERE N.nspname = current_schema() AND T.tgname = LOWER(?) "
                                           "AND pg_get_triggerdef(T.oid) LIKE '%' || ?"),
                            {name, call.captured(1)})
                           .toInt() > 0;
        } else {
            current = c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = ? COLLATE NOCASE"), {name})
                          .toString()
                          .trimmed() == st;
        }
        if (current)
            continue;
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(name, pg ? QStringLiteral(" ON STORECKPDD") : QString()));
        c.execScript(st);
    }
    t.commit();
}

void registerPeriodProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    // @START_YYYYMM, @START_YYYYMMDD, @IsSuccess in/out (1 = enabled)
    reg.add(QStringLiteral("SM_Data_START;1"), [](Connection& c, const QVariantList& in) {
        const PeriodAnswer a = enableAccountSet(c, in.value(0).toString(), in.value(1));
        ProcResult p;
        p.outputs = {in.value(0), in.value(1), a.done ? 1 : 0};
        return p;
    });
    // @Curr_YYYYMM, @flagreturn out (2 = recomputed)
    reg.add(QStringLiteral("STORE_Calculate_Aprice;1"), [](Connection& c, const QVariantList& in) {
        const PeriodAnswer a = recomputePeriodCost(c, in.value(0).toString());
        ProcResult p;
        p.outputs = {in.value(0), a.done ? 2 : 0};
        return p;
    });
    // @Current_YYYYMM, @IsSuccess in/out (1 = closed); the return value is 0, or 1 on a refusal.
    reg.add(QStringLiteral("SM_DataToNext;1"), [](Connection& c, const QVariantList& in) {
        const PeriodAnswer a = closePeriod(c, in.value(0).toString());
        ProcResult p;
        p.returnValue = a.done ? 0 : 1;
        p.outputs = {in.value(0), a.done ? 1 : 0};
        return p;
    });
    // @Current_YYYYMM, @RETURNSTRING out (the reason of a refusal), @IsSuccess in/out ('1' = undone)
    reg.add(QStringLiteral("SM_DataToNextDel;1"), [](Connection& c, const QVariantList& in) {
        const PeriodAnswer a = reopenPeriod(c, in.value(0).toString());
        ProcResult p;
        p.outputs = {in.value(0), a.text.left(30), a.done ? QStringLiteral("1") : QStringLiteral("0")};
        return p;
    });
}

} // namespace kx::server
