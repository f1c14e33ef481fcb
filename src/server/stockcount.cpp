#include "server/stockcount.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/procedures.h"
#include "server/accountprocs.h"

#include <QDate>

namespace kx::server {

namespace {

const QLatin1String kAll("GGGG");

bool filtered(const QString& v) { return !v.trimmed().isEmpty() && v.trimmed() != kAll; }

// The goods of a selection with their stock in the warehouse (B), the base unit (U) and, for batch goods,
// their batches (F). `select` names the columns.
struct Selection {
    QString from;   // FROM ... WHERE ...
    QVariantList params;
};

// The goods filters of a selection, on goods G.
void goodsFilters(Connection& c, const StockSelection& s, Selection& q)
{
    if (filtered(s.category)) {
        q.from += QStringLiteral(" AND G.LCODE IN (SELECT SELF_NO FROM GOODSTYPETREE WHERE INDIRECT_NO = ?)");
        q.params << s.category.trimmed();
    }
    const QString like = c.dialect().likeOp();
    if (filtered(s.code)) {
        q.from += QStringLiteral(" AND G.CODE %1 ?").arg(like);
        q.params << QStringLiteral("%") + s.code.trimmed() + QStringLiteral("%");
    }
    if (filtered(s.name)) {
        q.from += QStringLiteral(" AND G.NAME %1 ?").arg(like);
        q.params << QStringLiteral("%") + s.name.trimmed() + QStringLiteral("%");
    }
    if (s.costing != 0) {
        q.from += QStringLiteral(" AND G.INF_COSTINGTYPEID = ?");
        q.params << s.costing;
    }
}

// Goods kept by batch (costing 2) come once per batch the warehouse still holds (F: the batch's row of the
// stock flow with some of it left, the rows the batch picker lists, read from the table itself so that
// the join keeps to the flow's goods index), other goods once; batch goods holding no batch are left out,
// as a line of them could name no batch.
Selection selection(Connection& c, const StockSelection& s)
{
    Selection q;
    q.from = QStringLiteral(
        " FROM GOODS G LEFT JOIN STOCKBALANCE B ON B.GOODSID = G.GOODSID AND B.STOREID = ? "
        "LEFT JOIN GOODSUNIT U ON U.GOODSID = G.GOODSID AND U.UNITTYPE = 1 "
        "LEFT JOIN DETAILBILLFLOW F ON G.INF_COSTINGTYPEID = 2 AND F.GOODSID = G.GOODSID AND F.STOREID = ? "
        "AND F.INQTY > 0 AND F.BATCHCODE IS NOT NULL AND F.BATCHCODE <> '' AND F.INQTY - F.REFQTY > 0.0000001 WHERE 1 = 1");
    q.params << s.storeId.trimmed() << s.storeId.trimmed();
    goodsFilters(c, s, q);
    // Goods out of use are counted only while they still hold stock here.
    q.from += s.zero ? QStringLiteral(" AND (COALESCE(G.STOPUSE, 0) = 0 OR COALESCE(B.QTY, 0) <> 0)")
                     : QStringLiteral(" AND COALESCE(B.QTY, 0) <> 0");
    q.from += QStringLiteral(" AND (COALESCE(G.INF_COSTINGTYPEID, 0) <> 2 OR F.ID IS NOT NULL)");
    return q;
}

// The order of a count's lines: by goods, a goods' batches as the batch picker lists them.
const QLatin1String kLineOrder("G.CODE, G.GOODSID, CASE WHEN F.VALIDDATE IS NULL THEN 1 ELSE 0 END, F.VALIDDATE, F.ID");

// The current cost per base unit, as the ledger values a count difference: the warehouse's own stock
// when the account set costs per warehouse, else the stock of every warehouse (a subquery per goods, read
// from the balances' key: SQLite's plan for a join of the grouped balances scans them once per line when
// the lines are ordered by batch as well); the goods' last cost when that stock is empty.
QString costExpression(Connection& c)
{
    const bool perStore = c.scalar(QStringLiteral("SELECT STOREHSFS FROM ACCINFO WHERE GUID = '0001'")).toInt() == 1;
    if (perStore)
        return QStringLiteral("CASE WHEN COALESCE(B.QTY, 0) > 0.0000001 THEN B.AMOUNT / B.QTY ELSE COALESCE(G.APRICE, 0) END");
    return QStringLiteral("COALESCE((SELECT CASE WHEN SUM(S.QTY) > 0.0000001 THEN SUM(S.AMOUNT) / SUM(S.QTY) END "
                          "FROM STOCKBALANCE S WHERE S.GOODSID = G.GOODSID), G.APRICE, 0)");
}

StockSelection selectionOf(const QVariantList& in, int first)
{
    StockSelection s;
    s.storeId = in.value(0).toString().trimmed();
    s.category = in.value(first).toString();
    s.code = in.value(first + 1).toString();
    s.name = in.value(first + 2).toString();
    s.costing = in.value(first + 3).toInt();
    s.zero = in.value(first + 4).toInt() == 1;
    return s;
}

// Reserves n consecutive values of a key sequence in one statement; returns the first.
qlonglong reserveKeys(Connection& c, const QString& sequence, int n)
{
    const qlonglong last =
        c.scalar(QStringLiteral("INSERT INTO KEYVALUETABLE (TABLENAME, KEYVALUE) VALUES (?, ?) ON CONFLICT (TABLENAME) "
                                "DO UPDATE SET KEYVALUE = KEYVALUETABLE.KEYVALUE + ? RETURNING KEYVALUE"),
                 {sequence.toUpper(), n, n})
            .toLongLong();
    return last - n + 1;
}

// An integer expression as a key of eight digits (more once it outgrows them), like nextKey().
QString paddedKey(Connection& c, const QString& expr)
{
    if (c.dialect().isPostgres())
        return QStringLiteral("CASE WHEN (%1) < 100000000 THEN lpad((%1)::text, 8, '0') ELSE (%1)::text END").arg(expr);
    return QStringLiteral("printf('%08d', %1)").arg(expr);
}

QString storeName(Connection& c, const QString& storeId)
{
    const QString n = c.scalar(QStringLiteral("SELECT STORENAME FROM STORE WHERE STOREID = ?"), {storeId}).toString().trimmed();
    return n.isEmpty() ? storeId : n;
}

} // namespace

RowSet goodsOfSelection(Connection& c, const StockSelection& s)
{
    Selection q;
    q.from = QStringLiteral(" FROM GOODS G LEFT JOIN GOODSUNIT U ON U.GOODSID = G.GOODSID AND U.UNITTYPE = 1 "
                            "WHERE COALESCE(G.STOPUSE, 0) = 0");
    goodsFilters(c, s, q);
    return c.query(QStringLiteral("SELECT G.GOODSID AS GOODSID, G.CODE AS CODE, G.NAME AS NAME, G.SPECNAME AS SPECNAME, "
                                  "G.UNIT AS UNIT, G.LCODE AS LCODE, G.INF_COSTINGTYPEID AS INF_COSTINGTYPEID, U.UNITID AS UNITID")
                       + q.from + QStringLiteral(" ORDER BY G.CODE, G.GOODSID"),
                   q.params);
}

double countCost(Connection& c, const QString& goodsId, const QString& storeId)
{
    return c.scalar(QStringLiteral("SELECT %1 FROM GOODS G LEFT JOIN STOCKBALANCE B ON B.GOODSID = G.GOODSID AND B.STOREID = ? "
                                   "WHERE G.GOODSID = ?")
                        .arg(costExpression(c)),
                    {storeId.trimmed(), goodsId.trimmed()})
        .toDouble();
}

QString openStockCount(Connection& c, const QString& storeId)
{
    return c.scalar(QStringLiteral("SELECT M.CODE FROM STORECKPDM M WHERE M.FLAGPOST = 0 AND EXISTS (SELECT 1 FROM "
                                   "STORECKPDD D WHERE D.BILLID = M.BILLID AND D.STOREID = ?) ORDER BY M.CODE"),
                    {storeId.trimmed()})
        .toString()
        .trimmed();
}

CountBill createStockCount(Connection& c, const StockSelection& s, const QString& period, const QString& date,
                           const QString& maker)
{
    Transaction tx(c);
    const QString store = s.storeId.trimmed();
    // The warehouse's row is locked first: two counts of one warehouse cannot be made at once.
    if (store.isEmpty() || c.exec(QStringLiteral("UPDATE STORE SET STOREID = STOREID WHERE STOREID = ?"), {store}) < 1)
        throw DbError(QStringLiteral("仓库“%1”不存在，不能生成盘点单").arg(store), c.engine());
    const QString open = openStockCount(c, store);
    if (!open.isEmpty())
        throw DbError(QStringLiteral("仓库“%1”还有未记帐的盘点单%2，请先记帐或删除后再生成盘点单").arg(storeName(c, store), open),
                      c.engine());
    const QDate day = QDate::fromString(date.trimmed().left(10), Qt::ISODate);
    if (!day.isValid())
        throw DbError(QStringLiteral("盘点日期“%1”不正确").arg(date), c.engine());

    const Selection q = selection(c, s);
    CountBill bill;
    bill.lines = c.scalar(QStringLiteral("SELECT COUNT(*)") + q.from, q.params).toInt();
    if (bill.lines == 0) {
        tx.commit();
        return bill;
    }
    bill.billId = nextKey(c, QStringLiteral("STORECKPDM"), 8);
    bill.code = c.call(QStringLiteral("GET_BILL_NO"), {QStringLiteral("STORECKPDM"), day.toString(Qt::ISODate),
                                                     QStringLiteral("PD"), QStringLiteral("  ")})
                    .output(3)
                    .toString();
    c.exec(QStringLiteral("INSERT INTO STORECKPDM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, FLAGPOST, MAKEMAN, SFLAG) "
                          "VALUES (?, ?, ?, ?, 6, 0, ?, 0)"),
           {bill.billId, bill.code, day, period.trimmed(), maker});
    const qlonglong first = reserveKeys(c, QStringLiteral("STORECKPDD"), bill.lines);
    const QString itemNo = paddedKey(c, QStringLiteral("%1 + ROW_NUMBER() OVER (ORDER BY %2)").arg(first - 1).arg(kLineOrder));
    QVariantList params{bill.billId, store};
    params += q.params;
    // A batch's line: what is left of the batch, at the batch's own cost, naming the batch so that a loss
    // draws on it and a gain comes in under its number.
    const QString book = QStringLiteral("CASE WHEN F.ID IS NULL THEN COALESCE(B.QTY, 0) ELSE F.INQTY - F.REFQTY END");
    c.exec(QStringLiteral("INSERT INTO STORECKPDD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, QUANTITY, PRICE, "
                          "APRICE, AMT, BATCHCODE, PRODUCTDATE, VALIDDATE, REDETAILBILLFLOWID) "
                          "SELECT ?, %1, G.GOODSID, U.UNITID, ?, %2, %2, %2, "
                          "CASE WHEN F.ID IS NULL THEN %3 ELSE F.INPRICE END, 0, F.BATCHCODE, F.PRODUCTDATE, F.VALIDDATE, F.ID")
               .arg(itemNo, book, costExpression(c))
               + q.from,
           params);
    tx.commit();
    return bill;
}

void registerStockCountProcedures()
{
    ProcRegistry& reg = ProcRegistry::instance();
    // @STOREID, @LCODE, @GOODSCODE, @GOODSNAME, @INF_COSTINGTYPEID -> the goods of the selection.
    reg.add(QStringLiteral("GETGOODSSQL"), [](Connection& c, const QVariantList& in) {
        StockSelection s;
        s.storeId = in.value(0).toString().trimmed();
        s.category = in.value(1).toString();
        s.code = in.value(2).toString();
        s.name = in.value(3).toString();
        s.costing = in.value(4).toInt();
        ProcResult r;
        r.outputs = in;
        r.rows = goodsOfSelection(c, s);
        return r;
    });
    // STORELEDGER, the book rows the generator previews, is the current-stock procedure of the stock
    // reports (stockreportprocs.cpp).
    // @STOREID, @YYYYMM, @sysdate, @MAKEMAN, @LCODE, @GOODSCODE, @GOODSNAME, @INF_COSTINGTYPEID, @ZEROFLAG.
    // The new bill's key and number come back after the inputs (empty when no goods were selected).
    reg.add(QStringLiteral("STORELEDGER_CRAET_PD"), [](Connection& c, const QVariantList& in) {
        const CountBill b = createStockCount(c, selectionOf(in, 4), in.value(1).toString(), in.value(2).toString(),
                                             in.value(3).toString().trimmed());
        ProcResult r;
        r.outputs = in;
        r.outputs << b.billId << b.code;
        return r;
    });
}

} // namespace kx::server
