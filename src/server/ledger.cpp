#include "server/ledger.h"

#include "data/billkinds.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "data/valuerows.h"
#include "support/decimalround.h"
#include "support/figures.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kx::server {

namespace {

constexpr double kQtyEps = 1e-7;
constexpr int kMaxText = 60;
constexpr int kRetries = 8;

// Money is rounded to cents half away from zero on the value as a person reads it (1.115 gives 1.12).
double money(double x)
{
    return roundMoney(x);
}

bool nearZero(double q)
{
    return std::abs(q) <= kQtyEps;
}

QString clip(const QString& s)
{
    return s.left(kMaxText);
}

// A refusal in the system's words: rolls the unit of work back and answers code 0 (or 1).
struct Refusal {
    int code;
    QString text;
};

[[noreturn]] void refuse(const QString& text, int code = TallyRefused)
{
    throw Refusal{code, text};
}

// A figure read from a bill that the books cannot hold is refused, naming where it stands.
void refuseFigure(const QVariant& v, const QString& place)
{
    if (v.isNull())
        return;
    const double d = v.toDouble();
    if (const FigureProblem p = figureProblem(d); p != FigureProblem::None)
        refuse(figureRefusal(place, figureText(d), p) + QStringLiteral("，不能记帐"));
}

// The summary of a party-flow row: the bill kind's name and the bill's number.
QString flowSummary(const BillKind& k, const QString& code)
{
    return QString::fromUtf8(k.name) + QLatin1Char(' ') + code;
}

QString str(const RowSet& r, int row, const char* col)
{
    return r.value(row, QLatin1String(col)).toString().trimmed();
}

double num(const RowSet& r, int row, const char* col)
{
    return r.value(row, QLatin1String(col)).toDouble();
}

bool isRetryable(const DbError& e)
{
    // PostgreSQL: deadlock detected, serialization failure.
    return e.engine() == Engine::Postgres
        && (e.nativeCode() == QLatin1String("40P01") || e.nativeCode() == QLatin1String("40001"));
}

struct Options {
    int status = 0;          // ACCINFO.STATUS: 1 = account set enabled
    bool perStore = true;    // STOREHSFS: cost per warehouse
    bool negativeOk = false; // NEGCLOSEOFF: goods may be issued below zero
    QString period;          // ACCOPTIONS 'YYYYMM'
};

Options readOptions(Connection& c)
{
    Options o;
    const RowSet r = c.query(QStringLiteral("SELECT STATUS, STOREHSFS, NEGCLOSEOFF FROM ACCINFO WHERE GUID = '0001'"));
    if (!r.isEmpty()) {
        o.status = r.value(0, QStringLiteral("STATUS")).toInt();
        o.perStore = r.value(0, QStringLiteral("STOREHSFS")).toInt() == 1;
        o.negativeOk = r.value(0, QStringLiteral("NEGCLOSEOFF")).toInt() != 0;
    }
    // A shared lock on PostgreSQL: no period step moves the period while a bill is being posted.
    o.period = c.scalar(QStringLiteral("SELECT optionvalue FROM ACCOPTIONS WHERE UPPER(optionname) = 'YYYYMM'%1")
                            .arg(c.engine() == Engine::Postgres ? QStringLiteral(" FOR SHARE") : QString()))
                   .toString()
                   .trimmed();
    return o;
}

// Keys of ledger rows: zero-padded so that text order is posting order.
QStringList nextKeys(Connection& c, const QString& name, int n)
{
    QStringList keys;
    if (n <= 0)
        return keys;
    if (c.engine() == Engine::Postgres) {
        const RowSet r = c.query(QStringLiteral("SELECT nextval('%1') FROM generate_series(1, ?)").arg(name.toLower()),
                                 {n});
        for (const auto& row : r.rows)
            keys << QStringLiteral("%1").arg(row.value(0).toLongLong(), 12, 10, QLatin1Char('0'));
        return keys;
    }
    // SQLite serialises writers, and the caller already holds the write lock. One statement reserves the n.
    const qlonglong last = c.scalar(QStringLiteral("INSERT INTO LEDGERSEQ (NAME, VALUE) VALUES (?, ?) ON CONFLICT (NAME) "
                                                   "DO UPDATE SET VALUE = VALUE + excluded.VALUE RETURNING VALUE"),
                                    {name, n})
                               .toLongLong()
        - n;
    for (int i = 1; i <= n; ++i)
        keys << QStringLiteral("%1").arg(last + i, 12, 10, QLatin1Char('0'));
    return keys;
}

QString nextKey(Connection& c, const QString& name)
{
    return nextKeys(c, name, 1).value(0);
}

// The master row of a bill, locked for the rest of the unit of work. The first statement writes, so
// that on SQLite the transaction holds the write lock before it reads anything.
RowSet lockMaster(Connection& c, const BillKind& k, const QString& billId)
{
    const QString m = k.masterTable();
    if (c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = FLAGPOST WHERE BILLID = ?").arg(m), {billId}) < 1)
        refuse(QStringLiteral("单据不存在"));
    const QString cols = k.family == BillFamily::Goods
        ? QStringLiteral("BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, FLAGPOST, VENDORID, CLIENTID, EMPID, BUMENID, "
                         "SFLAG, SUMAMT, DISCAMT, FaPiaoAMT, STATUS, MEMO")
        : QStringLiteral("BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, FLAGPOST");
    return c.query(QStringLiteral("SELECT %1 FROM %2 WHERE BILLID = ?").arg(cols, m), {billId});
}

// Balances of a goods item per warehouse, kept in memory during one posting.
struct Balance {
    double qty = 0;
    double amount = 0;
    bool stored = false; // a row exists in STOCKBALANCE
    bool dirty = false;
    double startQty = 0;
    double startAmount = 0;
};

struct GoodsState {
    QString name;
    int costing = 1;
    double aprice = 0;
    double startAprice = 0;
    QMap<QString, Balance> stores;
};

struct BatchRow {
    QString goodsId, storeId, batchCode;
    QVariant productDate, validDate;
    double inPrice = 0, inQty = 0, refQty = 0, startRef = 0;
};

struct Flow {
    QString id;
    QString itemNo;
    QString goodsId, storeId, unitId;
    double inQty = 0, inAmount = 0, outQty = 0, outAmount = 0;
    double eQty = 0, eAmount = 0;
    QString batchCode;
    QVariant productDate, validDate;
    QString reFlowId;
};

struct Line {
    QString itemNo, goodsId, unitId, storeId, batchCode, reFlowId, reCode, reItemNo;
    QVariant productDate, validDate, aprice;
    double unitQty = 0, quantity = 0, amt = 0, taxAmt = 0, price = 0, rate = 0;
    bool goodsKnown = false, unitKnown = false;
    QString goodsName;
    int costing = 1;
    // filled by posting
    double baseQty = 0;
    QString flowId;
    std::optional<double> unitCost;
};

// Loads the goods and their balances for the set of goods a bill touches, locking the goods rows on
// PostgreSQL in key order so that concurrent postings of the same goods queue instead of deadlocking.
QMap<QString, GoodsState> loadGoods(Connection& c, QStringList goodsIds)
{
    QMap<QString, GoodsState> goods;
    goodsIds.removeDuplicates();
    goodsIds.sort();
    if (goodsIds.isEmpty())
        return goods;
    ValueRows ids({{"GOODSID", ValueRows::Type::Text}});
    for (const QString& id : std::as_const(goodsIds))
        ids.add({id});
    const RowSet g = ids.query(c, QStringLiteral("SELECT GOODSID, NAME, INF_COSTINGTYPEID, APRICE FROM GOODS WHERE GOODSID IN "
                                                 "(SELECT GOODSID FROM V) ORDER BY GOODSID%1")
                                      .arg(c.dialect().forUpdate()));
    for (int i = 0; i < g.size(); ++i) {
        GoodsState& s = goods[str(g, i, "GOODSID")];
        s.name = str(g, i, "NAME");
        s.costing = g.value(i, QStringLiteral("INF_COSTINGTYPEID")).toInt();
        s.aprice = s.startAprice = num(g, i, "APRICE");
    }
    const RowSet b = ids.query(c, QStringLiteral("SELECT GOODSID, STOREID, QTY, AMOUNT FROM STOCKBALANCE WHERE GOODSID IN "
                                                 "(SELECT GOODSID FROM V)"));
    for (int i = 0; i < b.size(); ++i) {
        auto it = goods.find(str(b, i, "GOODSID"));
        if (it == goods.end())
            continue;
        Balance& bal = it->stores[str(b, i, "STOREID")];
        bal.qty = bal.startQty = num(b, i, "QTY");
        bal.amount = bal.startAmount = num(b, i, "AMOUNT");
        bal.stored = true;
    }
    return goods;
}

// Writes changed balances, goods-level average costs and period-opening rows for new pairs. The goods'
// average cost (the cost of a scope holding nothing) follows the stock on hand: over all warehouses when
// cost is kept that way, else over the warehouses holding some, so a warehouse below zero never drags it.
// Posting the bill notes the costs it changed; taking it back restores the cost it found where nothing is
// left to average over and no later bill changed the cost since.
void storeGoods(Connection& c, QMap<QString, GoodsState>& goods, const QString& period, bool perStore,
                const QString& table, const QString& billId, bool posting)
{
    QMap<QString, std::pair<double, double>> noted; // goods -> cost found, cost left
    if (!posting) {
        const RowSet r = c.query(QStringLiteral("SELECT GOODSID, OLDAPRICE, NEWAPRICE FROM POSTAPRICE WHERE BILLID = ? AND TABLENAME = ?"),
                                 {billId, table});
        for (int i = 0; i < r.size(); ++i)
            noted.insert(str(r, i, "GOODSID"), {num(r, i, "OLDAPRICE"), num(r, i, "NEWAPRICE")});
        if (!noted.isEmpty())
            c.exec(QStringLiteral("DELETE FROM POSTAPRICE WHERE BILLID = ? AND TABLENAME = ?"), {billId, table});
    }
    // The balances in goods and warehouse order, the order every posting locks them in.
    using T = ValueRows::Type;
    ValueRows balances({{"GOODSID", T::Text}, {"STOREID", T::Text}, {"QTY", T::Number}, {"AMOUNT", T::Number}});
    ValueRows opened({{"YYYYMM", T::Text}, {"GOODSID", T::Text}, {"STOREID", T::Text}});
    ValueRows costs({{"GOODSID", T::Text}, {"APRICE", T::Number}});
    ValueRows changed({{"TABLENAME", T::Text}, {"BILLID", T::Text}, {"GOODSID", T::Text}, {"OLDAPRICE", T::Number},
                       {"NEWAPRICE", T::Number}});
    for (auto g = goods.begin(); g != goods.end(); ++g) {
        double qty = 0, amount = 0;
        for (auto s = g->stores.begin(); s != g->stores.end(); ++s) {
            if (!perStore || s->qty > kQtyEps) {
                qty += s->qty;
                amount += s->amount;
            }
            if (!s->dirty)
                continue;
            balances.add({g.key(), s.key(), s->qty, s->amount});
            if (!s->stored)
                opened.add({period, g.key(), s.key()});
        }
        if (qty > kQtyEps && amount >= 0)
            g->aprice = amount / qty;
        else if (const auto n = noted.constFind(g.key()); n != noted.constEnd() && g->aprice == n->second)
            g->aprice = n->first;
        if (g->aprice == g->startAprice)
            continue;
        costs.add({g.key(), g->aprice});
        if (posting)
            changed.add({table, billId, g.key(), g->startAprice, g->aprice});
    }
    balances.insertInto(c, QStringLiteral("STOCKBALANCE"),
                        QStringLiteral("ON CONFLICT (GOODSID, STOREID) DO UPDATE SET QTY = excluded.QTY, AMOUNT = excluded.AMOUNT"));
    // A new pair opens the period with nothing.
    opened.exec(c, QStringLiteral("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) SELECT YYYYMM, GOODSID, STOREID, 0, 0 "
                                  "FROM V WHERE 1 = 1 ON CONFLICT (YYYYMM, GOODSID, STOREID) DO NOTHING"));
    costs.exec(c, QStringLiteral("UPDATE GOODS SET APRICE = V.APRICE FROM V WHERE GOODS.GOODSID = V.GOODSID"));
    changed.insertInto(c, QStringLiteral("POSTAPRICE"));
}

QString goodsText(const QString& name, const QString& what)
{
    return QStringLiteral("货品:") + name + what;
}

// ---------------------------------------------------------------------------------------------------
class Poster {
public:
    Poster(Connection& c, const BillKind& k, const QString& billId) : m_c(c), m_k(k), m_billId(billId) {}

    TallyResult run()
    {
        const RowSet m = lockMaster(m_c, m_k, m_billId);
        m_code = str(m, 0, "CODE");
        m_date = m.value(0, QStringLiteral("BILLDATE"));
        m_period = str(m, 0, "YYYYMM");
        if (m.value(0, QStringLiteral("FLAGPOST")).toInt() == 1)
            refuse(QStringLiteral("此单据已经记帐，不能重复记帐"), TallyAlready);
        m_opt = readOptions(m_c);
        if (m_k.billType == billtype::OpeningStock) {
            if (m_opt.status == 1)
                refuse(QStringLiteral("帐套已经启用，不能记帐库存初始化单据"));
        } else if (m_opt.status != 1) {
            refuse(QStringLiteral("帐套未启用，不能记帐"));
        }
        if (m_period != m_opt.period)
            refuse(QStringLiteral("不是本会计期间的单据，不能记帐"));
        if (m_k.family == BillFamily::Template)
            refuse(QStringLiteral("模板单据不能记帐"));
        if (m_k.family != BillFamily::Goods)
            refuse(QStringLiteral("此类单据不能在这里记帐"));

        m_vendor = str(m, 0, "VENDORID");
        m_client = str(m, 0, "CLIENTID");
        m_emp = str(m, 0, "EMPID");
        m_dept = str(m, 0, "BUMENID");
        m_memo = str(m, 0, "MEMO");
        m_cash = m.value(0, QStringLiteral("SFLAG")).toInt() == 1;
        m_sumAmt = num(m, 0, "SUMAMT");

        readLines();
        if (m_k.stock == StockEffect::Transfer) {
            if (m_client.isEmpty() || m_vendor.isEmpty() || m_client == m_vendor)
                refuse(QStringLiteral("转出仓库和转入仓库不能为空或相同"));
        }
        QStringList ids;
        for (const Line& l : m_lines)
            ids << l.goodsId;
        m_goods = loadGoods(m_c, ids);
        loadBatches();
        for (Line& l : m_lines)
            move(l);
        write();
        return {TallyDone, QString()};
    }

private:
    void readLines()
    {
        const QString d = m_k.detailTable();
        const RowSet r = m_c.query(
            QStringLiteral("SELECT D.ITEMNO, D.GOODSID, D.UNITID, D.STOREID, D.BATCHCODE, D.REDETAILBILLFLOWID, D.RECODE, "
                           "D.REITEMNO, D.PRODUCTDATE, D.VALIDDATE, D.APRICE, D.UNITQTY, D.QUANTITY, D.AMT, D.TAXAMT, "
                           "D.PRICE, G.GOODSID AS G_ID, G.NAME AS G_NAME, G.INF_COSTINGTYPEID AS G_COSTING, "
                           "U.UNITID AS U_ID, U.RATE AS U_RATE "
                           "FROM %1 D LEFT JOIN GOODS G ON G.GOODSID = D.GOODSID "
                           "LEFT JOIN GOODSUNIT U ON U.UNITID = D.UNITID AND U.GOODSID = D.GOODSID "
                           "WHERE D.BILLID = ? ORDER BY D.ITEMNO")
                .arg(d),
            {m_billId});
        // The columns by their place in the list above, looked up once.
        enum { ItemNo, Goods, Unit, Store, Batch, ReFlow, ReCode, ReItem, ProductDate, ValidDate, Aprice, UnitQty, Quantity,
               Amt, TaxAmt, Price, GoodsRow, GoodsName, Costing, UnitRow, Rate };
        for (int i = 0; i < r.size(); ++i) {
            const QVariantList& row = r.rows[i];
            const auto text = [&row](int c) { return row[c].toString().trimmed(); };
            Line l;
            l.itemNo = text(ItemNo);
            l.goodsId = text(Goods);
            if (l.goodsId.isEmpty())
                continue; // a blank line carries nothing
            l.unitId = text(Unit);
            l.storeId = text(Store);
            l.batchCode = text(Batch);
            l.reFlowId = text(ReFlow);
            l.reCode = text(ReCode);
            l.reItemNo = text(ReItem);
            l.productDate = row[ProductDate];
            l.validDate = row[ValidDate];
            l.aprice = row[Aprice];
            l.unitQty = row[UnitQty].toDouble();
            l.quantity = row[Quantity].toDouble();
            l.amt = row[Amt].toDouble();
            l.taxAmt = row[TaxAmt].toDouble();
            l.price = row[Price].toDouble();
            l.goodsKnown = !row[GoodsRow].isNull();
            l.goodsName = l.goodsKnown ? text(GoodsName) : l.goodsId;
            l.costing = row[Costing].toInt();
            l.unitKnown = !row[UnitRow].isNull();
            l.rate = row[Rate].toDouble();
            // The last guard: a figure the entry roads should have refused ("NaN", infinity, 1e308) never
            // reaches a balance or a flow.
            const std::pair<int, const char*> figures[] = {
                {UnitQty, "数量"}, {Quantity, "基本数量"}, {Price, "单价"}, {Amt, "金额"}, {TaxAmt, "价税合计"}, {Aprice, "成本单价"}};
            for (const auto& [col, caption] : figures)
                refuseFigure(row[col], figurePlace(i + 1, QString::fromUtf8(caption)));
            validate(l);
            m_lines.append(l);
        }
        if (m_lines.isEmpty())
            refuse(QStringLiteral("单据明细不能为空"));
    }

    void validate(Line& l)
    {
        if (!l.goodsKnown)
            refuse(goodsText(l.goodsId, QStringLiteral("不存在")));
        if (m_k.stock == StockEffect::Count) {
            l.baseQty = l.quantity; // counted quantity, typed in the base unit
        } else {
            if (!l.unitKnown || l.rate <= 0)
                refuse(goodsText(l.goodsName, QStringLiteral("的单位不正确")));
            l.baseQty = l.unitQty * l.rate;
            if (l.baseQty < -kQtyEps)
                refuse(goodsText(l.goodsName, QStringLiteral("的数量不能为负数")));
        }
        if (m_k.stock != StockEffect::Transfer && m_k.stock != StockEffect::None && l.storeId.isEmpty())
            refuse(goodsText(l.goodsName, QStringLiteral("的仓库不能为空")));
    }

    bool isBatch(const Line& l) const { return l.costing == 2; }

    void loadBatches()
    {
        ValueRows ids({{"ID", ValueRows::Type::Text}});
        QSet<QString> named;
        for (const Line& l : m_lines)
            if (isBatch(l) && !l.reFlowId.isEmpty() && !named.contains(l.reFlowId)) {
                named.insert(l.reFlowId);
                ids.add({l.reFlowId});
            }
        const RowSet r = ids.query(m_c, QStringLiteral("SELECT ID, GOODSID, STOREID, BATCHCODE, PRODUCTDATE, VALIDDATE, INPRICE, "
                                                       "INQTY, REFQTY FROM DETAILBILLFLOW WHERE ID IN (SELECT ID FROM V)"));
        for (int i = 0; i < r.size(); ++i) {
            BatchRow& b = m_batches[str(r, i, "ID")];
            b.goodsId = str(r, i, "GOODSID");
            b.storeId = str(r, i, "STOREID");
            b.batchCode = str(r, i, "BATCHCODE");
            b.productDate = r.value(i, QStringLiteral("PRODUCTDATE"));
            b.validDate = r.value(i, QStringLiteral("VALIDDATE"));
            b.inPrice = num(r, i, "INPRICE");
            b.inQty = num(r, i, "INQTY");
            b.refQty = b.startRef = num(r, i, "REFQTY");
        }
    }

    // Average cost per base unit over the costing scope: the warehouse, or all warehouses of the goods.
    double unitCost(const QString& goodsId, const QString& storeId)
    {
        const auto [qty, amount] = scope(goodsId, storeId);
        return qty > kQtyEps ? amount / qty : m_goods[goodsId].aprice;
    }

    std::pair<double, double> scope(const QString& goodsId, const QString& storeId)
    {
        return scopeBalance(m_goods[goodsId].stores, storeId, m_opt.perStore);
    }

    // The value a movement of dq units (signed) with the given value (signed) books on its costing scope
    // (bookedValue): the warehouse's balance when cost is kept per warehouse, the goods' balance over all
    // warehouses otherwise, the same whichever engine holds the books. The warehouse's own balance takes
    // what the movement books.
    double booked(const QString& goodsId, const QString& storeId, double dq, double value)
    {
        const auto [q0, v0] = scope(goodsId, storeId);
        return bookedValue(q0, v0, dq, value);
    }

    // The batch an outgoing line draws on; checks goods, warehouse and the quantity still available.
    BatchRow& drawBatch(const Line& l, const QString& storeId, double qty)
    {
        auto it = m_batches.find(l.reFlowId);
        if (l.reFlowId.isEmpty() || it == m_batches.end() || it->goodsId != l.goodsId || it->storeId != storeId)
            refuse(goodsText(l.goodsName, QStringLiteral("没有指定有效的出库批次")));
        if (it->inQty - it->refQty < qty - kQtyEps)
            refuse(goodsText(l.goodsName, QStringLiteral("引用的批次数量不够出库")));
        it->refQty += qty;
        return *it;
    }

    Flow& newFlow(const Line& l, const QString& storeId)
    {
        Flow f;
        f.itemNo = l.itemNo;
        f.goodsId = l.goodsId;
        f.storeId = storeId;
        f.unitId = l.unitId;
        f.batchCode = l.batchCode;
        f.productDate = l.productDate;
        f.validDate = l.validDate;
        m_flows.append(f);
        return m_flows.last();
    }

    void inflow(const Line& l, const QString& storeId, double qty, double amount, const BatchRow* from)
    {
        if (isBatch(l) && !from && l.batchCode.isEmpty())
            refuse(goodsText(l.goodsName, QStringLiteral("的批号不能为空")));
        const double value = booked(l.goodsId, storeId, qty, money(amount));
        Balance& b = m_goods[l.goodsId].stores[storeId];
        b.qty += qty;
        if (nearZero(b.qty))
            b.qty = 0;
        b.amount = money(b.amount + value);
        b.dirty = true;
        Flow& f = newFlow(l, storeId);
        f.inQty = qty;
        f.inAmount = value;
        f.eQty = b.qty;
        f.eAmount = b.amount;
        if (from) {
            f.batchCode = from->batchCode;
            f.productDate = from->productDate;
            f.validDate = from->validDate;
            f.reFlowId = l.reFlowId;
        }
    }

    // Takes qty out of a warehouse; the amount is the scope's average cost unless the caller fixes it,
    // then settled by the conventions of booked() (an emptied scope takes its whole remaining value).
    double outflow(const Line& l, const QString& storeId, double qty, std::optional<double> fixedAmount)
    {
        Balance& b = m_goods[l.goodsId].stores[storeId];
        if (!m_opt.negativeOk && b.qty - qty < -kQtyEps)
            refuse(goodsText(l.goodsName, QStringLiteral("库存不足，不能出库")));
        const double cost = fixedAmount ? money(*fixedAmount) : money(qty * unitCost(l.goodsId, storeId));
        const double amount = -booked(l.goodsId, storeId, -qty, -cost);
        b.qty -= qty;
        if (nearZero(b.qty))
            b.qty = 0;
        b.amount = money(b.amount - amount);
        b.dirty = true;
        Flow& f = newFlow(l, storeId);
        f.outQty = qty;
        f.outAmount = amount;
        f.eQty = b.qty;
        f.eAmount = b.amount;
        if (isBatch(l))
            f.reFlowId = l.reFlowId;
        return amount;
    }

    void move(Line& l)
    {
        const double q = l.baseQty;
        const int type = m_k.billType;
        switch (m_k.stock) {
        case StockEffect::None:
            return;
        case StockEffect::In: {
            if (nearZero(q))
                return;
            const BatchRow* from = nullptr;
            if (isBatch(l) && !l.reFlowId.isEmpty() && (type == billtype::SalesReturn || type == billtype::MaterialReturn)) {
                auto it = m_batches.find(l.reFlowId);
                if (it == m_batches.end() || it->goodsId != l.goodsId)
                    refuse(goodsText(l.goodsName, QStringLiteral("没有指定有效的批次")));
                from = &*it;
            }
            double amount;
            if (type == billtype::SalesReturn || type == billtype::MaterialReturn)
                amount = from ? q * from->inPrice : q * unitCost(l.goodsId, l.storeId);
            else
                amount = l.amt; // bought, produced or opening stock comes in at its own untaxed amount
            l.unitCost = amount / q;
            inflow(l, l.storeId, q, amount, from);
            l.flowId = QString::number(m_flows.size() - 1);
            return;
        }
        case StockEffect::Out: {
            if (nearZero(q))
                return;
            std::optional<double> fixed;
            if (isBatch(l))
                fixed = q * drawBatch(l, l.storeId, q).inPrice;
            else if (type == billtype::PurchaseReturn)
                fixed = l.amt; // goes back at its own untaxed amount
            const double amount = outflow(l, l.storeId, q, fixed);
            l.unitCost = amount / q;
            l.flowId = QString::number(m_flows.size() - 1);
            return;
        }
        case StockEffect::Transfer: {
            if (nearZero(q))
                return;
            std::optional<double> fixed;
            const BatchRow* from = nullptr;
            if (isBatch(l)) {
                from = &drawBatch(l, m_client, q);
                fixed = q * from->inPrice;
            }
            const double amount = outflow(l, m_client, q, fixed);
            l.flowId = QString::number(m_flows.size() - 1);
            l.unitCost = amount / q;
            inflow(l, m_vendor, q, amount, from);
            return;
        }
        case StockEffect::Count: {
            const double diff = l.quantity - l.price; // counted minus book
            if (nearZero(diff))
                return;
            const bool typedCost = !l.aprice.isNull();
            double cost = typedCost ? l.aprice.toDouble() : unitCost(l.goodsId, l.storeId);
            // A batch counted short gives up what is missing at the batch's own price, as any draw on it.
            if (diff < 0 && isBatch(l))
                cost = drawBatch(l, l.storeId, -diff).inPrice;
            if (!typedCost)
                l.unitCost = cost;
            if (diff > 0)
                inflow(l, l.storeId, diff, diff * cost, nullptr);
            else
                outflow(l, l.storeId, -diff, -diff * cost);
            l.flowId = QString::number(m_flows.size() - 1);
            return;
        }
        }
    }

    void write()
    {
        const QStringList keys = nextKeys(m_c, QStringLiteral("DETAILBILLFLOW_SEQ"), int(m_flows.size()));
        for (int i = 0; i < m_flows.size(); ++i)
            m_flows[i].id = keys[i];

        // Every stock-flow row of the bill in one statement.
        using T = ValueRows::Type;
        ValueRows flows({{"ID", T::Text}, {"YYYYMM", T::Text}, {"TABLENAME", T::Text}, {"BILLID", T::Text}, {"ITEMNO", T::Text},
                         {"BILLTYPE", T::Integer}, {"BILLCODE", T::Text}, {"BILLDATE", T::Date}, {"GOODSID", T::Text},
                         {"STOREID", T::Text}, {"UNITID", T::Text}, {"INQTY", T::Number}, {"INPRICE", T::Number},
                         {"INAMOUNT", T::Number}, {"OUTQTY", T::Number}, {"OUTPRICE", T::Number}, {"OUTAMOUNT", T::Number},
                         {"EQTY", T::Number}, {"EPRICE", T::Number}, {"EAMOUNT", T::Number}, {"BATCHCODE", T::Text},
                         {"PRODUCTDATE", T::Date}, {"VALIDDATE", T::Date}, {"REDETAILBILLFLOWID", T::Text}, {"VENDORID", T::Text},
                         {"CLIENTID", T::Text}, {"EMPID", T::Text}, {"BUMENID", T::Text}, {"MEMO", T::Text}});
        const QString table = m_k.masterTable();
        for (const Flow& f : std::as_const(m_flows)) {
            const double inPrice = f.inQty > 0 ? f.inAmount / f.inQty : 0;
            const double outPrice = f.outQty > 0 ? f.outAmount / f.outQty : 0;
            const double ePrice = std::abs(f.eQty) > kQtyEps ? f.eAmount / f.eQty : 0;
            flows.add({f.id, m_period, table, m_billId, f.itemNo, m_k.billType, m_code, m_date, f.goodsId, f.storeId, f.unitId,
                       f.inQty, inPrice, f.inAmount, f.outQty, outPrice, f.outAmount, f.eQty, ePrice, f.eAmount, f.batchCode,
                       f.productDate, f.validDate, nullIfEmpty(f.reFlowId), m_vendor, m_client, m_emp, m_dept, m_memo});
        }
        flows.insertInto(m_c, QStringLiteral("DETAILBILLFLOW"));

        // Each moving line keeps its flow, its cost and its base quantity by the unit's rate of today; the
        // quantity is written only where the rate changed since the bill was saved. A count line without a
        // cost of its own takes the one posting found, and its difference's amount at it.
        const bool count = m_k.stock == StockEffect::Count;
        ValueRows same({{"ITEMNO", T::Text}, {"FLOWID", T::Text}, {"COST", T::Number}});
        ValueRows withQty({{"ITEMNO", T::Text}, {"FLOWID", T::Text}, {"COST", T::Number}, {"QTY", T::Number}});
        ValueRows counted({{"ITEMNO", T::Text}, {"FLOWID", T::Text}, {"COST", T::Number}, {"COSTAMT", T::Number}});
        for (const Line& l : std::as_const(m_lines)) {
            if (l.flowId.isEmpty())
                continue; // no movement: orders, zero quantities
            const QVariant flowId = m_flows[l.flowId.toInt()].id;
            const QVariant cost = l.unitCost ? QVariant(*l.unitCost) : QVariant();
            if (count)
                counted.add({l.itemNo, flowId, cost,
                             l.unitCost ? QVariant(money((l.quantity - l.price) * *l.unitCost)) : QVariant()});
            else if (l.quantity != l.baseQty)
                withQty.add({l.itemNo, flowId, cost, l.baseQty});
            else
                same.add({l.itemNo, flowId, cost});
        }
        const QString d = m_k.detailTable();
        const QString where = QStringLiteral(" FROM V WHERE %1.BILLID = ? AND %1.ITEMNO = V.ITEMNO").arg(d);
        same.exec(m_c, QStringLiteral("UPDATE %1 SET DETAILBILLFLOWID = V.FLOWID, APRICE = V.COST").arg(d) + where, {m_billId});
        withQty.exec(m_c, QStringLiteral("UPDATE %1 SET DETAILBILLFLOWID = V.FLOWID, APRICE = V.COST, QUANTITY = V.QTY").arg(d) + where,
                     {m_billId});
        counted.exec(m_c, QStringLiteral("UPDATE %1 SET DETAILBILLFLOWID = V.FLOWID, APRICE = COALESCE(APRICE, V.COST), "
                                         "AMT = CASE WHEN APRICE IS NULL THEN V.COSTAMT ELSE AMT END").arg(d) + where,
                     {m_billId});

        // batches drawn on
        ValueRows drawn({{"ID", T::Text}, {"REFQTY", T::Number}});
        for (auto it = m_batches.begin(); it != m_batches.end(); ++it)
            if (it->refQty != it->startRef)
                drawn.add({it.key(), it->refQty});
        drawn.exec(m_c, QStringLiteral("UPDATE DETAILBILLFLOW SET REFQTY = V.REFQTY FROM V WHERE DETAILBILLFLOW.ID = V.ID"));

        storeGoods(m_c, m_goods, m_period, m_opt.perStore, table, m_billId, true);
        executeOrders();
        partyFlow();
        if (m_k.billType == billtype::PurchaseOrder || m_k.billType == billtype::SalesOrder)
            refreshOrderStatus(m_c, m_k.masterTable(), m_k.detailTable(), {m_billId});
        m_c.exec(QStringLiteral("INSERT INTO POSTLOG (ID, YYYYMM, TABLENAME, BILLID, BILLTYPE, BILLCODE, BILLDATE, POSTTIME) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {nextKey(m_c, QStringLiteral("POSTLOG_SEQ")), m_period, table, m_billId, m_k.billType, m_code, m_date,
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        if (m_c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = 1 WHERE BILLID = ? AND FLAGPOST <> 1").arg(table), {m_billId}) != 1)
            refuse(QStringLiteral("此单据已经记帐，不能重复记帐"), TallyAlready);
    }

    static QVariant nullIfEmpty(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }

    // Receipts and deliveries taken from order lines execute those lines, in the order line's unit.
    void executeOrders()
    {
        const BillKind* order = m_k.billType == billtype::PurchaseReceipt ? billKindByType(billtype::PurchaseOrder)
            : m_k.billType == billtype::SalesDelivery                      ? billKindByType(billtype::SalesOrder)
                                                                           : nullptr;
        if (!order)
            return;
        using T = ValueRows::Type;
        ValueRows named({{"ITEMNO", T::Text}});
        QSet<QString> asked;
        for (const Line& l : std::as_const(m_lines))
            if (!l.reItemNo.isEmpty() && !asked.contains(l.reItemNo)) {
                asked.insert(l.reItemNo);
                named.add({l.reItemNo});
            }
        if (named.isEmpty())
            return;
        // Every order line the bill names, read at once; what each line of the bill executes is then
        // followed here, line by line, as the order lines' own columns would follow it.
        const RowSet r = named.query(
            m_c, QStringLiteral("SELECT D.ITEMNO, D.BILLID, D.GOODSID, U.RATE, M.FLAGPOST, M.SFLAG, M.CODE, D.UNITQTY, D.WCQTY, "
                                "D.ZhongZhiQTY FROM V JOIN %1 D ON D.ITEMNO = V.ITEMNO JOIN %2 M ON M.BILLID = D.BILLID "
                                "LEFT JOIN GOODSUNIT U ON U.UNITID = D.UNITID AND U.GOODSID = D.GOODSID")
                     .arg(order->detailTable(), order->masterTable()));
        QHash<QString, QList<int>> byItem;
        for (int i = 0; i < r.size(); ++i)
            byItem[str(r, i, "ITEMNO")].append(i);
        for (QList<int>& rows : byItem)
            std::sort(rows.begin(), rows.end(), [&](int a, int b) { return str(r, a, "BILLID") < str(r, b, "BILLID"); });
        QMap<std::pair<QString, QString>, double> executedSoFar; // order line -> WCQTY as this bill leaves it
        ValueRows execs({{"TABLENAME", T::Text}, {"BILLID", T::Text}, {"ITEMNO", T::Text}, {"ORDERTABLE", T::Text},
                         {"ORDERBILLID", T::Text}, {"ORDERITEMNO", T::Text}, {"QTY", T::Number}});
        QSet<QString> touched;
        for (const Line& l : std::as_const(m_lines)) {
            if (l.reItemNo.isEmpty())
                continue;
            int row = -1;
            for (const int i : byItem.value(l.reItemNo))
                if (row < 0 && (l.reCode.isEmpty() || str(r, i, "CODE") == l.reCode))
                    row = i;
            if (row < 0 || str(r, row, "GOODSID") != l.goodsId || r.value(row, QStringLiteral("FLAGPOST")).toInt() != 1
                || r.value(row, QStringLiteral("SFLAG")).toInt() == 1)
                refuse(goodsText(l.goodsName, QStringLiteral("引用的订单不存在、未记帐或已中止")));
            const double rate = num(r, row, "RATE") > 0 ? num(r, row, "RATE") : 1.0;
            const double executed = l.baseQty / rate;
            const QString orderBill = str(r, row, "BILLID");
            const std::pair<QString, QString> key{orderBill, l.reItemNo};
            const auto was = executedSoFar.constFind(key);
            const double wc = was != executedSoFar.constEnd() ? *was : num(r, row, "WCQTY");
            // An order line gives no more than it has left, after what earlier lines of this bill took.
            const double open = num(r, row, "UNITQTY") - wc - num(r, row, "ZhongZhiQTY");
            if (executed > open + kQtyEps)
                refuse(goodsText(l.goodsName, QStringLiteral("的数量超过订单%1未执行的数量%2")
                                                  .arg(str(r, row, "CODE"), QString::number(std::max(open, 0.0), 'g', 12))));
            executedSoFar.insert(key, wc + executed);
            execs.add({m_k.masterTable(), m_billId, l.itemNo, order->masterTable(), orderBill, l.reItemNo, executed});
            touched.insert(orderBill);
        }
        ValueRows lines({{"BILLID", T::Text}, {"ITEMNO", T::Text}, {"WCQTY", T::Number}});
        for (auto it = executedSoFar.begin(); it != executedSoFar.end(); ++it)
            lines.add({it.key().first, it.key().second, it.value()});
        lines.exec(m_c, QStringLiteral("UPDATE %1 SET WCQTY = V.WCQTY FROM V WHERE %1.BILLID = V.BILLID AND %1.ITEMNO = V.ITEMNO")
                            .arg(order->detailTable()));
        execs.insertInto(m_c, QStringLiteral("ORDEREXEC"));
        refreshOrderStatus(m_c, order->masterTable(), order->detailTable(), QStringList(touched.begin(), touched.end()));
    }

public:
    // An order is executed (STATUS 1) when no line is left open after what was received and stopped.
    static void refreshOrderStatus(Connection& c, const QString& master, const QString& detail, QStringList bills)
    {
        bills.sort();
        ValueRows orders({{"BILLID", ValueRows::Type::Text}});
        for (const QString& b : std::as_const(bills))
            orders.add({b});
        orders.exec(c, QStringLiteral("UPDATE %1 SET STATUS = CASE WHEN EXISTS (SELECT 1 FROM %2 WHERE %2.BILLID = %1.BILLID AND "
                                      "COALESCE(UNITQTY, 0) - COALESCE(WCQTY, 0) - COALESCE(ZhongZhiQTY, 0) > 0.0000001) "
                                      "THEN 0 ELSE 1 END FROM V WHERE %1.BILLID = V.BILLID")
                           .arg(master, detail));
    }

private:
    // Receivables and payables: deliveries and sales returns for the client, receipts and purchase
    // returns for the vendor. A cash bill is settled as it is posted.
    void partyFlow()
    {
        const int t = m_k.billType;
        const bool vendor = t == billtype::PurchaseReceipt || t == billtype::PurchaseReturn;
        const bool client = t == billtype::SalesDelivery || t == billtype::SalesReturn;
        if (!vendor && !client)
            return;
        double sum = 0; // each line's amount to the cent, as the bill's own total adds them
        for (const Line& l : std::as_const(m_lines))
            sum += money(l.taxAmt);
        sum = money(t == billtype::PurchaseReturn || t == billtype::SalesReturn ? -sum : sum);
        if (sum != m_sumAmt)
            m_c.exec(QStringLiteral("UPDATE %1 SET SUMAMT = ? WHERE BILLID = ?").arg(m_k.masterTable()), {sum, m_billId});
        const QString flowTable = vendor ? QStringLiteral("VENDORBILLFLOW") : QStringLiteral("CLIENTBILLFLOW");
        const QString partyCol = vendor ? QStringLiteral("VENDORID") : QStringLiteral("CLIENTID");
        m_c.exec(QStringLiteral("INSERT INTO %1 (ID, %2, BILLID, TABLENAME, BILLTYPE, BILLCODE, BILLDATE, YYYYMM, INAMOUNT, "
                                "OUTAMOUNT, ZHAIYAO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(flowTable, partyCol),
                 {nextKey(m_c, QStringLiteral("PARTYFLOW_SEQ")), vendor ? m_vendor : m_client, m_billId, m_k.masterTable(), t,
                  m_code, m_date, m_period, sum, m_cash ? sum : 0.0,
                  flowSummary(m_k, m_code)});
        if (m_cash)
            m_c.exec(QStringLiteral("UPDATE %1 SET DISCAMT = SUMAMT WHERE BILLID = ?").arg(m_k.masterTable()), {m_billId});
    }

    Connection& m_c;
    const BillKind& m_k;
    QString m_billId;
    QString m_code, m_period, m_vendor, m_client, m_emp, m_dept, m_memo;
    QVariant m_date;
    bool m_cash = false;
    double m_sumAmt = 0;
    Options m_opt;
    QList<Line> m_lines;
    QMap<QString, GoodsState> m_goods;
    QMap<QString, BatchRow> m_batches;
    QList<Flow> m_flows;
};

// ---------------------------------------------------------------------------------------------------
class Unposter {
public:
    Unposter(Connection& c, const BillKind& k, const QString& billId) : m_c(c), m_k(k), m_billId(billId) {}

    TallyResult run()
    {
        static const QString kAlready = QStringLiteral("已经取消记帐（或者不是本会计期间的单据，不能取消记帐） ");
        const RowSet m = lockMaster(m_c, m_k, m_billId);
        if (m.value(0, QStringLiteral("FLAGPOST")).toInt() != 1)
            refuse(kAlready, TallyAlready);
        const Options opt = readOptions(m_c);
        const QString period = str(m, 0, "YYYYMM");
        if (period != opt.period)
            refuse(kAlready, TallyAlready);
        if (m_k.family != BillFamily::Goods)
            refuse(QStringLiteral("此类单据不能在这里取消记帐"));
        if (m_k.billType == billtype::OpeningStock) {
            if (opt.status == 1)
                refuse(QStringLiteral("帐套已经启用，不能取消记帐"));
        } else if (opt.status != 1) {
            refuse(QStringLiteral("帐套未启用，不能取消记帐"));
        }
        const QString table = m_k.masterTable();
        const int t = m_k.billType;
        const bool partyBill = t == billtype::PurchaseReceipt || t == billtype::PurchaseReturn
            || t == billtype::SalesDelivery || t == billtype::SalesReturn;
        const bool cash = m.value(0, QStringLiteral("SFLAG")).toInt() == 1;
        if (partyBill) {
            if (!cash && std::abs(num(m, 0, "DISCAMT")) >= 0.005)
                refuse(QStringLiteral("单据已经结算，不能取消记帐"));
            if (std::abs(num(m, 0, "FaPiaoAMT")) >= 0.005 || m.value(0, QStringLiteral("STATUS")).toInt() == 1)
                refuse(QStringLiteral("单据已经开具发票，不能取消记帐"));
        }
        if (t == billtype::PurchaseOrder || t == billtype::SalesOrder) {
            if (m_c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BILLID = ? AND COALESCE(WCQTY, 0) > 0.0000001")
                               .arg(m_k.detailTable()),
                           {m_billId})
                    .toInt()
                > 0)
                refuse(QStringLiteral("订单已经执行，不能取消记帐"));
        }

        const RowSet flows = m_c.query(QStringLiteral("SELECT ID, GOODSID, STOREID, INQTY, INAMOUNT, OUTQTY, OUTAMOUNT, "
                                                      "REDETAILBILLFLOWID, REFQTY FROM DETAILBILLFLOW "
                                                      "WHERE BILLID = ? AND TABLENAME = ? ORDER BY ID"),
                                       {m_billId, table});
        QStringList goodsIds;
        for (int i = 0; i < flows.size(); ++i) {
            if (num(flows, i, "REFQTY") > kQtyEps)
                refuse(QStringLiteral("批次已经被引用，不能取消记帐"));
            goodsIds << str(flows, i, "GOODSID");
        }
        QMap<QString, GoodsState> goods = loadGoods(m_c, goodsIds);
        QMap<QString, double> refBack;
        for (int i = flows.size() - 1; i >= 0; --i) {
            Balance& b = goods[str(flows, i, "GOODSID")].stores[str(flows, i, "STOREID")];
            b.qty -= num(flows, i, "INQTY") - num(flows, i, "OUTQTY");
            if (nearZero(b.qty))
                b.qty = 0;
            b.amount = money(b.amount - (num(flows, i, "INAMOUNT") - num(flows, i, "OUTAMOUNT")));
            b.dirty = true;
            const QString ref = str(flows, i, "REDETAILBILLFLOWID");
            if (!ref.isEmpty() && num(flows, i, "OUTQTY") > 0)
                refBack[ref] += num(flows, i, "OUTQTY");
        }
        refuseUnsettled(goods, opt.perStore);
        if (!opt.negativeOk) {
            for (auto g = goods.begin(); g != goods.end(); ++g)
                for (const Balance& b : std::as_const(g->stores))
                    if (b.qty < -kQtyEps && b.qty < b.startQty - kQtyEps)
                        refuse(goodsText(g->name, QStringLiteral("库存不足，不能取消记帐")));
        }
        ValueRows given({{"ID", ValueRows::Type::Text}, {"QTY", ValueRows::Type::Number}});
        for (auto it = refBack.begin(); it != refBack.end(); ++it)
            given.add({it.key(), it.value()});
        given.exec(m_c, QStringLiteral("UPDATE DETAILBILLFLOW SET REFQTY = REFQTY - V.QTY FROM V WHERE DETAILBILLFLOW.ID = V.ID"));
        m_c.exec(QStringLiteral("DELETE FROM DETAILBILLFLOW WHERE BILLID = ? AND TABLENAME = ?"), {m_billId, table});
        if (m_k.stock == StockEffect::Count)
            m_c.exec(QStringLiteral("UPDATE %1 SET DETAILBILLFLOWID = NULL WHERE BILLID = ?").arg(m_k.detailTable()), {m_billId});
        else if (m_k.stock != StockEffect::None)
            m_c.exec(QStringLiteral("UPDATE %1 SET DETAILBILLFLOWID = NULL, APRICE = NULL WHERE BILLID = ?").arg(m_k.detailTable()),
                     {m_billId});
        storeGoods(m_c, goods, period, opt.perStore, table, m_billId, false);
        dropEmptyPairs(goods, opt.period);

        // order lines this bill executed
        const RowSet ex = m_c.query(QStringLiteral("SELECT ORDERTABLE, ORDERBILLID, ORDERITEMNO, QTY FROM ORDEREXEC "
                                                   "WHERE TABLENAME = ? AND BILLID = ? ORDER BY ORDERBILLID, ORDERITEMNO"),
                                    {table, m_billId});
        QMap<QString, QString> orders;
        for (int i = 0; i < ex.size(); ++i) {
            const BillKind* o = billKindByMaster(str(ex, i, "ORDERTABLE"));
            if (!o)
                continue;
            m_c.exec(QStringLiteral("UPDATE %1 SET WCQTY = CASE WHEN ABS(COALESCE(WCQTY, 0) - ?) < 0.0000001 THEN NULL "
                                    "ELSE COALESCE(WCQTY, 0) - ? END WHERE BILLID = ? AND ITEMNO = ?")
                         .arg(o->detailTable()),
                     {num(ex, i, "QTY"), num(ex, i, "QTY"), str(ex, i, "ORDERBILLID"), str(ex, i, "ORDERITEMNO")});
            orders.insert(str(ex, i, "ORDERBILLID"), o->masterTable());
        }
        for (auto it = orders.begin(); it != orders.end(); ++it) {
            const BillKind* o = billKindByMaster(it.value());
            Poster::refreshOrderStatus(m_c, o->masterTable(), o->detailTable(), {it.key()});
        }
        m_c.exec(QStringLiteral("DELETE FROM ORDEREXEC WHERE TABLENAME = ? AND BILLID = ?"), {table, m_billId});

        if (partyBill) {
            const bool vendor = t == billtype::PurchaseReceipt || t == billtype::PurchaseReturn;
            m_c.exec(QStringLiteral("DELETE FROM %1 WHERE BILLID = ? AND TABLENAME = ?")
                         .arg(vendor ? QStringLiteral("VENDORBILLFLOW") : QStringLiteral("CLIENTBILLFLOW")),
                     {m_billId, table});
            if (cash)
                m_c.exec(QStringLiteral("UPDATE %1 SET DISCAMT = 0 WHERE BILLID = ?").arg(table), {m_billId});
        }
        if (t == billtype::PurchaseOrder || t == billtype::SalesOrder)
            m_c.exec(QStringLiteral("UPDATE %1 SET STATUS = 0 WHERE BILLID = ?").arg(table), {m_billId});
        m_c.exec(QStringLiteral("DELETE FROM POSTLOG WHERE BILLID = ? AND TABLENAME = ?"), {m_billId, table});
        m_c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = 0 WHERE BILLID = ?").arg(table), {m_billId});
        return {TallyDone, QString()};
    }

private:
    static bool unsettled(double qty, double amount)
    {
        return nearZero(qty) ? std::abs(amount) >= 0.005 : qty > kQtyEps && amount <= -0.005;
    }

    // Taking a bill back leaves the later movements as they were booked. Where one of them settled the
    // costing scope on this bill's value (emptied it, or raised it out of negative stock), taking the bill
    // back would leave zero stock holding value or positive stock of negative value; that is refused, and
    // the later bills are to be taken back first. A scope already in such a state is left to its owner.
    void refuseUnsettled(const QMap<QString, GoodsState>& goods, bool perStore)
    {
        for (auto g = goods.begin(); g != goods.end(); ++g) {
            bool broken = false;
            if (perStore) {
                for (const Balance& b : std::as_const(g->stores))
                    broken = broken || (b.dirty && unsettled(b.qty, b.amount) && !unsettled(b.startQty, b.startAmount));
            } else {
                double q0 = 0, v0 = 0, q1 = 0, v1 = 0;
                for (const Balance& b : std::as_const(g->stores)) {
                    q0 += b.startQty;
                    v0 += b.startAmount;
                    q1 += b.qty;
                    v1 += b.amount;
                }
                broken = unsettled(q1, v1) && !unsettled(q0, v0);
            }
            if (broken)
                refuse(goodsText(g->name, QStringLiteral("的成本已被其后的单据结转，请先取消其后单据的记帐")));
        }
    }

    // A warehouse that no longer holds or ever moved the goods leaves the balance and opening lists.
    void dropEmptyPairs(const QMap<QString, GoodsState>& goods, const QString& period)
    {
        for (auto g = goods.begin(); g != goods.end(); ++g) {
            for (auto s = g->stores.begin(); s != g->stores.end(); ++s) {
                if (!nearZero(s->qty) || std::abs(s->amount) >= 0.005)
                    continue;
                // Whether any flow is left, not how many: the first row of the index answers.
                if (!m_c.query(QStringLiteral("SELECT 1 FROM DETAILBILLFLOW WHERE GOODSID = ? AND STOREID = ? LIMIT 1"),
                               {g.key(), s.key()})
                         .isEmpty())
                    continue;
                m_c.exec(QStringLiteral("DELETE FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?"), {g.key(), s.key()});
                m_c.exec(QStringLiteral("DELETE FROM GOODSINIT WHERE YYYYMM = ? AND GOODSID = ? AND STOREID = ? AND QTY = 0 "
                                        "AND AMOUNT = 0"),
                         {period, g.key(), s.key()});
            }
        }
    }

    Connection& m_c;
    const BillKind& m_k;
    QString m_billId;
};

// ---------------------------------------------------------------------------------------------------
// Settlement bills. A receipt (payment) of the settling kind, or of no kind, settles the bills its lines
// name (DISCAMT of the client's deliveries, the vendor's purchase receipts) or the party's opening balance
// (SURAMT, lines of type -3 and -2), and leaves a settlement row in the party flow. An advance settles
// nothing: its amount is a settlement row in the party flow that waits for a set-off. A set-off settles
// bills like the settling kind, but from the party's advances: it writes no party flow and cannot take
// more than the advances not yet set off. Invoice registrations add their lines to the invoiced amount
// (FaPiaoAMT) of the bills they name. Posting checks every line against the target's open amount as it
// stands in the database, so a bill settled meanwhile from another workstation refuses the second one.
class Settler {
public:
    Settler(Connection& c, const BillKind& k, const QString& billId) : m_c(c), m_k(k), m_billId(billId) {}

    TallyResult run(bool posting)
    {
        static const QString kAlready = QStringLiteral("已经取消记帐（或者不是本会计期间的单据，不能取消记帐） ");
        const QString table = m_k.masterTable();
        const int t = m_k.billType;
        const bool invoice = t == billtype::PurchaseInvoice || t == billtype::SalesInvoice;
        const bool sales = t == billtype::SalesReceipt || t == billtype::SalesInvoice;
        if (m_c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = FLAGPOST WHERE BILLID = ?").arg(table), {m_billId}) < 1)
            refuse(QStringLiteral("单据不存在"));
        const RowSet m = m_c.query(QStringLiteral("SELECT CODE, BILLDATE, YYYYMM, FLAGPOST, VENDOR_CLIENT_ID, AMT, SFKTYPE%2 "
                                                  "FROM %1 WHERE BILLID = ?")
                                       .arg(table, invoice ? QStringLiteral(", INVOICEDATE, INVOICECODE") : QString()),
                                   {m_billId});
        const bool isPosted = m.value(0, QStringLiteral("FLAGPOST")).toInt() == 1;
        const Options opt = readOptions(m_c);
        const QString period = str(m, 0, "YYYYMM");
        if (posting) {
            if (isPosted)
                refuse(QStringLiteral("此单据已经记帐，不能重复记帐"), TallyAlready);
            if (opt.status != 1)
                refuse(QStringLiteral("帐套未启用，不能记帐"));
            if (period != opt.period)
                refuse(QStringLiteral("不是本会计期间的单据，不能记帐"));
        } else {
            if (!isPosted || period != opt.period)
                refuse(kAlready, TallyAlready);
            if (opt.status != 1)
                refuse(QStringLiteral("帐套未启用，不能取消记帐"));
        }
        const QString party = str(m, 0, "VENDOR_CLIENT_ID");
        const QString partyTable = sales ? QStringLiteral("CLIENT") : QStringLiteral("VENDOR");
        const QString partyName = sales ? QStringLiteral("客户") : QStringLiteral("供应商");
        const QString what = invoice ? QStringLiteral("发票") : sales ? QStringLiteral("收款") : QStringLiteral("付款");
        if (party.isEmpty())
            refuse(partyName + QStringLiteral("不能为空"));
        // The party's row is the lock every settlement of the party queues on.
        if (m_c.exec(QStringLiteral("UPDATE %1 SET SURAMT = SURAMT WHERE %1ID = ?").arg(partyTable), {party}) != 1)
            refuse(QStringLiteral("结算的往来单位不存在"));
        const Kind kind = invoice ? Kind::Settle : kindOf(m.value(0, QStringLiteral("SFKTYPE")), sales);
        if (kind == Kind::Unknown)
            refuse(what + QStringLiteral("类型不正确"));
        if (posting)
            refuseFigure(m.value(0, QStringLiteral("AMT")), figurePlace(what + QStringLiteral("金额")));
        const double amt = money(num(m, 0, "AMT"));

        const RowSet lines = m_c.query(QStringLiteral("SELECT ITEMNO, REBILLID, REBILLTYPE, REBILLCODE, AMT FROM %1 "
                                                      "WHERE BILLID = ? ORDER BY ITEMNO").arg(m_k.detailTable()),
                                       {m_billId});
        double linesSum = 0;
        int used = 0;
        for (int i = 0; i < lines.size(); ++i) {
            if (posting)
                refuseFigure(lines.value(i, QStringLiteral("AMT")),
                             figurePlace(i + 1, QStringLiteral("本次") + what + QStringLiteral("金额")));
            const double a = money(num(lines, i, "AMT"));
            if (a == 0)
                continue;
            ++used;
            linesSum += a;
            if (posting && a < 0)
                refuse(QStringLiteral("本次") + what + QStringLiteral("金额不能为负数"));
        }
        linesSum = money(linesSum);
        if (posting) {
            if (amt < 0)
                refuse(what + QStringLiteral("金额不能为负数"));
            if (invoice) {
                if (m.value(0, QStringLiteral("INVOICEDATE")).isNull()
                    || str(m, 0, "INVOICEDATE").isEmpty())
                    refuse(QStringLiteral("发票日期不能为空。"));
                if (str(m, 0, "INVOICECODE").isEmpty())
                    refuse(QStringLiteral("发票号不能为空。"));
            }
            if (kind == Kind::Advance) {
                if (used > 0)
                    refuse(sales ? QStringLiteral("预收款不能结算单据") : QStringLiteral("预付款不能结算单据"));
                if (amt == 0)
                    refuse(what + QStringLiteral("金额不能为0"));
            } else {
                if (std::abs(linesSum - amt) >= 0.005)
                    refuse(what + QStringLiteral("金额和") + what + QStringLiteral("明细项总金额不相等。"));
                if (used == 0)
                    refuse(QStringLiteral("没有需要结算的金额"));
            }
            if (kind == Kind::SetOff && advanceLeft(table, party) - amt < -0.005)
                refuse(sales ? QStringLiteral("预收款余额不足，不能冲应收") : QStringLiteral("预付款余额不足，不能冲应付"));
        } else if (kind == Kind::Advance && advanceLeft(table, party) - amt < -0.005) {
            refuse(sales ? QStringLiteral("预收款已被冲销，不能取消记帐") : QStringLiteral("预付款已被冲销，不能取消记帐"));
        }

        QStringList invoiced;
        if (kind != Kind::Advance) {
            const BillKind* target = billKindByType(sales ? billtype::SalesDelivery : billtype::PurchaseReceipt);
            const QString partyCol = sales ? QStringLiteral("CLIENTID") : QStringLiteral("VENDORID");
            const QString column = invoice ? QStringLiteral("FaPiaoAMT") : QStringLiteral("DISCAMT");
            for (int i = 0; i < lines.size(); ++i) {
                const double a = money(num(lines, i, "AMT"));
                if (a == 0)
                    continue;
                const int reType = lines.value(i, QStringLiteral("REBILLTYPE")).toInt();
                const QString reBill = str(lines, i, "REBILLID");
                if (reType == -3 || reType == -2) {
                    if (invoice || reType != (sales ? -3 : -2))
                        refuse(QStringLiteral("结算的单据类型不正确"));
                    const int n = m_c.exec(QStringLiteral("UPDATE %1 SET SURAMT = ROUND(CAST(SURAMT + ? AS NUMERIC), 2) "
                                                          "WHERE %1ID = ?%2")
                                               .arg(partyTable, posting ? QStringLiteral(" AND BEGINAMOUNT - SURAMT - ? > -0.005")
                                                                        : QString()),
                                           posting ? QVariantList{a, party, a} : QVariantList{-a, party});
                    if (n != 1)
                        refuse(QStringLiteral("期初") + (sales ? QStringLiteral("应收款") : QStringLiteral("应付款"))
                               + QStringLiteral("的本次结算金额超过未结金额"));
                    continue;
                }
                if (invoice && !invoiced.contains(reBill))
                    invoiced << reBill;
                const int n = m_c.exec(
                    QStringLiteral("UPDATE %1 SET %2 = ROUND(CAST(COALESCE(%2, 0) + ? AS NUMERIC), 2) WHERE BILLID = ?%3")
                        .arg(target->masterTable(), column,
                             posting ? QStringLiteral(" AND FLAGPOST = 1 AND %1 = ?%2 AND SUMAMT - COALESCE(%3, 0) - ? > -0.005")
                                           .arg(partyCol, invoice ? QStringLiteral(" AND YaoPiaoFlag = 1") : QString(), column)
                                     : QString()),
                    posting ? QVariantList{a, reBill, party, a} : QVariantList{-a, reBill});
                if (n == 1)
                    continue;
                if (!posting)
                    refuse(QStringLiteral("结算的单据不存在"));
                // Why the target refused: the first reason that holds, in the operator's terms.
                const RowSet r = m_c.query(QStringLiteral("SELECT CODE, FLAGPOST, %1 AS PARTY, YaoPiaoFlag FROM %2 WHERE BILLID = ?")
                                               .arg(partyCol, target->masterTable()),
                                           {reBill});
                if (r.isEmpty() || r.value(0, QStringLiteral("FLAGPOST")).toInt() != 1)
                    refuse(QStringLiteral("结算的单据不存在或未记帐"));
                if (str(r, 0, "PARTY") != party)
                    refuse(QStringLiteral("结算的单据不属于此") + partyName);
                if (invoice && r.value(0, QStringLiteral("YaoPiaoFlag")).toInt() != 1)
                    refuse(QStringLiteral("单据") + str(r, 0, "CODE") + QStringLiteral("不要发票"));
                refuse(QStringLiteral("单据") + str(r, 0, "CODE")
                       + (invoice ? QStringLiteral("的本次开票金额超过未开票金额") : QStringLiteral("的本次结算金额超过未结金额")));
            }
        }
        // Money received or paid is a settlement row of the party; a set-off moves no money.
        if (!invoice && kind != Kind::SetOff) {
            const QString flowTable = sales ? QStringLiteral("CLIENTBILLFLOW") : QStringLiteral("VENDORBILLFLOW");
            if (posting) {
                m_c.exec(QStringLiteral("INSERT INTO %1 (ID, %2, BILLID, TABLENAME, BILLTYPE, BILLCODE, BILLDATE, YYYYMM, INAMOUNT, "
                                        "OUTAMOUNT, ZHAIYAO) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)")
                             .arg(flowTable, sales ? QStringLiteral("CLIENTID") : QStringLiteral("VENDORID")),
                         {nextKey(m_c, QStringLiteral("PARTYFLOW_SEQ")), party, m_billId, table, t, str(m, 0, "CODE"),
                          m.value(0, QStringLiteral("BILLDATE")), period, amt,
                          flowSummary(m_k, str(m, 0, "CODE"))});
            } else {
                m_c.exec(QStringLiteral("DELETE FROM %1 WHERE BILLID = ? AND TABLENAME = ?").arg(flowTable), {m_billId, table});
            }
        }
        if (posting)
            m_c.exec(QStringLiteral("INSERT INTO POSTLOG (ID, YYYYMM, TABLENAME, BILLID, BILLTYPE, BILLCODE, BILLDATE, POSTTIME) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {nextKey(m_c, QStringLiteral("POSTLOG_SEQ")), period, table, m_billId, t, str(m, 0, "CODE"),
                      m.value(0, QStringLiteral("BILLDATE")),
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
        else
            m_c.exec(QStringLiteral("DELETE FROM POSTLOG WHERE BILLID = ? AND TABLENAME = ?"), {m_billId, table});
        m_c.exec(QStringLiteral("UPDATE %1 SET FLAGPOST = ? WHERE BILLID = ?").arg(table), {posting ? 1 : 0, m_billId});
        for (const QString& bill : invoiced)
            markInvoice(billKindByType(sales ? billtype::SalesDelivery : billtype::PurchaseReceipt)->masterTable(), bill);
        return {TallyDone, QString()};
    }

    // The invoice a goods bill shows is that of the latest posted registration naming it (by invoice date,
    // then number): its number, date and kind, or none when no posted registration names it any more. The
    // bill is invoiced (STATUS 1) once its whole amount is. Posting and unposting a registration both put
    // its bills in this state, so unposting gives back exactly what the bill showed before the posting.
    void markInvoice(const QString& targetTable, const QString& billId)
    {
        const RowSet r = m_c.query(QStringLiteral("SELECT M.INVOICECODE, M.INVOICEDATE, M.INVOICEFLAG FROM %1 M JOIN %2 D "
                                                  "ON D.BILLID = M.BILLID WHERE M.FLAGPOST = 1 AND D.REBILLID = ? AND "
                                                  "ABS(COALESCE(D.AMT, 0)) >= 0.005 "
                                                  "ORDER BY M.INVOICEDATE DESC, M.INVOICECODE DESC, M.BILLID DESC LIMIT 1")
                                       .arg(m_k.masterTable(), m_k.detailTable()),
                                   {billId});
        const auto col = [&r](const char* name) { return r.isEmpty() ? QVariant() : r.value(0, QLatin1String(name)); };
        m_c.exec(QStringLiteral("UPDATE %1 SET INVOICECODE = ?, INVOICEDATE = ?, INVOICEFLAG = ?, STATUS = CASE WHEN "
                                "ABS(COALESCE(FaPiaoAMT, 0)) >= 0.005 AND ABS(SUMAMT - COALESCE(FaPiaoAMT, 0)) < 0.005 "
                                "THEN 1 ELSE 0 END WHERE BILLID = ?")
                     .arg(targetTable),
                 {col("INVOICECODE"), col("INVOICEDATE"), col("INVOICEFLAG"), billId});
    }

private:
    enum class Kind { Settle, Advance, SetOff, Unknown };

    // Receipts: 4 settles, 5 is an advance, 6 sets advances off; payments 1, 2 and 3. No kind settles.
    static Kind kindOf(const QVariant& v, bool sales)
    {
        if (v.isNull() || v.toString().trimmed().isEmpty() || v.toInt() == 0)
            return Kind::Settle;
        switch (v.toInt() - (sales ? 3 : 0)) {
        case 1: return Kind::Settle;
        case 2: return Kind::Advance;
        case 3: return Kind::SetOff;
        default: return Kind::Unknown;
        }
    }

    // The party's advances not yet set off, from its posted receipts (payments) of the two kinds.
    double advanceLeft(const QString& table, const QString& party)
    {
        const bool sales = m_k.billType == billtype::SalesReceipt;
        return money(m_c.scalar(QStringLiteral("SELECT COALESCE(SUM(CASE WHEN SFKTYPE = ? THEN AMT ELSE -AMT END), 0) FROM %1 "
                                               "WHERE VENDOR_CLIENT_ID = ? AND FLAGPOST = 1 AND SFKTYPE IN (?, ?)")
                                    .arg(table),
                                {sales ? 5 : 2, party, sales ? 5 : 2, sales ? 6 : 3})
                         .toDouble());
    }

    Connection& m_c;
    const BillKind& m_k;
    QString m_billId;
};

// One unit of work with retries: PostgreSQL may pick this transaction as a deadlock victim or fail it
// for serialization; the work is then rolled back to its savepoint and done again.
template <typename Body>
TallyResult unitOfWork(Connection& c, const QString& masterTable, const char* failure, Body body)
{
    const BillKind* k = billKindByMaster(masterTable);
    if (!k)
        return {TallyRefused, QStringLiteral("未知的单据类型")};
    for (int attempt = 0;; ++attempt) {
        Transaction tx(c);
        try {
            TallyResult r = body(*k);
            tx.commit();
            return r;
        } catch (const Refusal& r) {
            tx.rollback();
            return {r.code, clip(r.text)};
        } catch (const DbError& e) {
            tx.rollback();
            if (isRetryable(e) && attempt < kRetries) {
                QThread::msleep(5 + 10 * attempt);
                continue;
            }
            return {TallyRefused, clip(QString::fromUtf8(failure) + e.message())};
        }
    }
}

ProcResult tallyResult(const QVariantList& in, const TallyResult& r)
{
    ProcResult p;
    p.outputs = {in.value(0), in.value(1), r.text, r.code};
    return p;
}

} // namespace

double bookedValue(double q0, double v0, double dq, double value)
{
    const double q1 = q0 + dq;
    double v1 = v0 + value;
    if (nearZero(q1))
        v1 = 0;
    else if (dq > 0 && q0 < -kQtyEps && q1 > kQtyEps)
        v1 = q1 * (value / dq);
    if (q1 > kQtyEps && v1 < 0)
        v1 = 0;
    return money(money(v1) - v0);
}

TallyResult postBill(Connection& c, const QString& billId, const QString& masterTable)
{
    return unitOfWork(c, masterTable, "记帐失败：", [&](const BillKind& k) {
        if (k.family == BillFamily::Settlement)
            return Settler(c, k, billId.trimmed()).run(true);
        return Poster(c, k, billId.trimmed()).run();
    });
}

TallyResult unpostBill(Connection& c, const QString& billId, const QString& masterTable)
{
    return unitOfWork(c, masterTable, "取消记帐失败：", [&](const BillKind& k) {
        if (k.family == BillFamily::Settlement)
            return Settler(c, k, billId.trimmed()).run(false);
        return Unposter(c, k, billId.trimmed()).run();
    });
}

double stockOnHand(Connection& c, const QString& storeId, const QString& goodsId)
{
    const QString store = storeId.trimmed();
    if (store.isEmpty())
        return c.scalar(QStringLiteral("SELECT COALESCE(SUM(QTY), 0) FROM STOCKBALANCE WHERE GOODSID = ?"), {goodsId.trimmed()})
            .toDouble();
    return c.scalar(QStringLiteral("SELECT QTY FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?"), {goodsId.trimmed(), store})
        .toDouble();
}

double currentCost(Connection& c, const QString& goodsId, const QString& storeId)
{
    const QString goods = goodsId.trimmed();
    const bool perStore = c.scalar(QStringLiteral("SELECT STOREHSFS FROM ACCINFO WHERE GUID = '0001'")).toInt() == 1;
    const RowSet r = perStore && !storeId.trimmed().isEmpty()
        ? c.query(QStringLiteral("SELECT QTY, AMOUNT FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?"),
                  {goods, storeId.trimmed()})
        : c.query(QStringLiteral("SELECT SUM(QTY) AS QTY, SUM(AMOUNT) AS AMOUNT FROM STOCKBALANCE WHERE GOODSID = ?"), {goods});
    const double qty = num(r, 0, "QTY");
    if (qty > kQtyEps)
        return num(r, 0, "AMOUNT") / qty;
    return c.scalar(QStringLiteral("SELECT APRICE FROM GOODS WHERE GOODSID = ?"), {goods}).toDouble();
}

int repairPartyFlowSummaries(Connection& c)
{
    // Each kind's name as earlier builds wrote it (its UTF-8 bytes read as Latin-1) and as it should read.
    struct Mend {
        QString garbled, right;
    };
    QList<Mend> mends;
    QVariantList firstChars;
    for (const BillKind& k : billKinds()) {
        const Mend m{QString::fromLatin1(k.name) + QLatin1Char(' '), flowSummary(k, QString())};
        if (m.garbled == m.right)
            continue;
        mends.append(m);
        if (!firstChars.contains(m.garbled.left(1)))
            firstChars.append(m.garbled.left(1));
    }
    const QString marks = QStringList(firstChars.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    int mended = 0;
    Transaction t(c);
    for (const QString& table : {QStringLiteral("CLIENTBILLFLOW"), QStringLiteral("VENDORBILLFLOW")}) {
        // One look at the table first: once mended, opening a set costs a single scan.
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE SUBSTR(ZHAIYAO, 1, 1) IN (%2)").arg(table, marks), firstChars)
                .toInt()
            == 0)
            continue;
        for (const Mend& m : std::as_const(mends))
            mended += c.exec(QStringLiteral("UPDATE %1 SET ZHAIYAO = ? || SUBSTR(ZHAIYAO, %2) WHERE SUBSTR(ZHAIYAO, 1, %3) = ?")
                                 .arg(table)
                                 .arg(m.garbled.size() + 1)
                                 .arg(m.garbled.size()),
                             {m.right, m.garbled});
    }
    t.commit();
    return mended;
}

void ensureOpenItemIndexes(Connection& c)
{
    // Written as the creation script writes them, so both engines see each index answers the open-item
    // and uninvoiced-bill statements.
    static const char* const indexes[] = {
        "CREATE INDEX IF NOT EXISTS IX_STOREXSCKM_OPEN ON STOREXSCKM (CLIENTID) WHERE ABS(SUMAMT-DISCAMT) >= 0.005 AND FLAGPOST = 1",
        "CREATE INDEX IF NOT EXISTS IX_STORECGRKM_OPEN ON STORECGRKM (VENDORID) WHERE ABS(SUMAMT-DISCAMT) >= 0.005 AND FLAGPOST = 1",
        "CREATE INDEX IF NOT EXISTS IX_STOREXSCKM_UNINVOICED ON STOREXSCKM (CLIENTID) "
        "WHERE ABS(SUMAMT-COALESCE(FaPiaoAMT,0)) >= 0.005 AND FLAGPOST = 1 AND YAOPIAOFLAG = 1",
        "CREATE INDEX IF NOT EXISTS IX_STORECGRKM_UNINVOICED ON STORECGRKM (VENDORID) "
        "WHERE ABS(SUMAMT-COALESCE(FaPiaoAMT,0)) >= 0.005 AND FLAGPOST = 1 AND YAOPIAOFLAG = 1",
        "CREATE INDEX IF NOT EXISTS IX_STOREXSFPD_REBILL ON STOREXSFPD (REBILLID)",
        "CREATE INDEX IF NOT EXISTS IX_STORECGFPD_REBILL ON STORECGFPD (REBILLID)",
    };
    Transaction t(c);
    for (const char* sql : indexes)
        c.exec(QString::fromLatin1(sql));
    t.commit();
}

void ensurePriceHistoryIndexes(Connection& c)
{
    const bool pg = c.dialect().isPostgres();
    const auto has = [&](const char* kind, const char* name) {
        return c.scalar(pg ? QStringLiteral("SELECT to_regclass(?) IS NOT NULL")
                           : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = ? AND name = ? COLLATE NOCASE"),
                        pg ? QVariantList{QString::fromLatin1(name).toLower()} : QVariantList{QLatin1String(kind), QLatin1String(name)})
            .toBool();
    };
    // A set without the history (made before it was kept) has nothing to index; one that has the current
    // index already has nothing to do, so opening a set costs two catalogue reads. PostgreSQL keeps the
    // party's prices party first beside the goods' index; the embedded engine keeps one party-first index
    // for both, carrying the price (see the creation script).
    const char* current = pg ? "IX_PRICEHISTORY_BYPARTY" : "IX_PRICEHISTORY_PARTYPRICE";
    if (!has("table", "PRICEHISTORY") || has("index", current))
        return;
    Transaction t(c);
    if (pg) {
        c.exec(QStringLiteral("CREATE INDEX IX_PRICEHISTORY_BYPARTY ON PRICEHISTORY (TABLENAME, PARTYID, GOODSID, UNITID, BILLDATE, BILLID, ITEMNO)"));
    } else {
        c.exec(QStringLiteral("CREATE INDEX IX_PRICEHISTORY_PARTYPRICE ON PRICEHISTORY (TABLENAME, PARTYID, GOODSID, UNITID, BILLDATE, "
                              "BILLID, ITEMNO, UNITPRICE)"));
        for (const char* old : {"IX_PRICEHISTORY_GOODSPARTY", "IX_PRICEHISTORY_BYPARTY", "IX_PRICEHISTORY_GOODS"})
            c.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(QLatin1String(old)));
    }
    c.exec(QStringLiteral("DROP INDEX IF EXISTS IX_PRICEHISTORY_PARTY"));
    t.commit();
}

void registerLedgerProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    // @BILLID, @TABLENAME, @RETURNSTRING00 out, @flagreturn00 out
    reg.add(QStringLiteral("STORE_Tally"), [](Connection& c, const QVariantList& in) {
        return tallyResult(in, postBill(c, in.value(0).toString(), in.value(1).toString()));
    });
    // @BILLID, @TABLENAME, @RETURNSTRING00 out, @flagreturn out
    reg.add(QStringLiteral("STORE_Tally_DEL"), [](Connection& c, const QVariantList& in) {
        return tallyResult(in, unpostBill(c, in.value(0).toString(), in.value(1).toString()));
    });
    // @STOREID, @GOODSID, @YYYYMM, @EQTY out: the live balance answers for the current period.
    reg.add(QStringLiteral("GETGOODSIDEQTY"), [](Connection& c, const QVariantList& in) {
        ProcResult p;
        p.outputs = {in.value(0), in.value(1), in.value(2), stockOnHand(c, in.value(0).toString(), in.value(1).toString())};
        return p;
    });
    // @GOODSID, @STOREID, @EPRICE out
    reg.add(QStringLiteral("GET_EPRICE "), [](Connection& c, const QVariantList& in) {
        ProcResult p;
        p.outputs = {in.value(0), in.value(1), currentCost(c, in.value(0).toString(), in.value(1).toString())};
        return p;
    });
}

} // namespace kx::server
