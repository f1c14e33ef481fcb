#include "server/accountprocs.h"

#include "data/connection.h"
#include "data/procedures.h"

#include <QDate>
#include <QRegularExpression>

namespace kx::server {

namespace {

QString text(const QVariantList& in, int i)
{
    return in.value(i).toString().trimmed();
}

QString padded(qlonglong n, int width)
{
    return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0'));
}

bool isIdentifier(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,59}$"));
    return re.match(s).hasMatch();
}

// GETKEYVALUE, GETKEYVALUE00, GETKEYVALUE04: (@TABLENAME in, key out).
ProcBody keyProcedure(int width)
{
    return [width](Connection& c, const QVariantList& in) {
        ProcResult r;
        r.outputs = {in.value(0), nextKey(c, text(in, 0), width)};
        return r;
    };
}

// GETKEYVALUES: (@TABLENAME, @COUNT in) the next @COUNT keys of GETKEYVALUE's sequence, one row each
// (KEYVALUE), reserved by one statement.
ProcResult keyRun(Connection& c, const QVariantList& in)
{
    const int count = in.value(1).toInt();
    if (count < 1 || count > 1000000)
        throw DbError(QStringLiteral("取键值的个数“%1”不正确").arg(in.value(1).toString()), c.engine());
    ProcResult r;
    RowSet rows;
    rows.columns = {QStringLiteral("KEYVALUE")};
    for (const QString& k : nextKeys(c, text(in, 0), 8, count))
        rows.rows.append({k});
    r.rows = std::move(rows);
    r.outputs = {in.value(0), in.value(1)};
    return r;
}

// The bill-number option: '0' puts the day into the number, anything else (the default '1') does not.
bool billNumberWithDay(Connection& c)
{
    const QVariant v = c.scalar(QStringLiteral("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'BILLNOFLAG'"));
    return v.toString().trimmed() == QLatin1String("0");
}

// GET_BILL_NO: (@Table, @sysdate 'YYYY-MM-DD', @INOUTFlag, @bill_no_selfd). The number comes back in the
// fourth place: prefix-YYYY-MM-serial, or prefix-YYYY-MM-DD-serial when the option asks for the day.
// A serial is never handed out twice, and a number some bill of the table already carries is skipped.
ProcResult getBillNo(Connection& c, const QVariantList& in)
{
    const QString table = text(in, 0);
    const QString dateText = text(in, 1);
    const QString prefix = text(in, 2);
    if (!isIdentifier(table))
        throw DbError(QStringLiteral("取单据号时表名“%1”不正确").arg(table), c.engine());
    const QDate date = QDate::fromString(dateText.left(10), Qt::ISODate);
    if (!date.isValid())
        throw DbError(QStringLiteral("取单据号时日期“%1”不正确").arg(dateText), c.engine());
    const QString period = billNumberWithDay(c) ? date.toString(QStringLiteral("yyyy-MM-dd"))
                                                : date.toString(QStringLiteral("yyyy-MM"));
    const QString head = prefix.isEmpty() ? period : prefix + QLatin1Char('-') + period;
    const bool checkTaken = c.hasTable(table);
    QString number;
    for (;;) {
        const qlonglong serial =
            c.scalar(QStringLiteral("INSERT INTO BILLNOSERIAL (TABLENAME, BILLFLAG, DATEPART, SERIAL) VALUES (?, ?, ?, 1) "
                                    "ON CONFLICT (TABLENAME, BILLFLAG, DATEPART) DO UPDATE SET SERIAL = "
                                    "BILLNOSERIAL.SERIAL + 1 RETURNING SERIAL"),
                     {table.toUpper(), prefix, period})
                .toLongLong();
        number = head + QLatin1Char('-') + padded(serial, 4);
        if (!checkTaken || c.query(QStringLiteral("SELECT 1 FROM %1 WHERE CODE = ?").arg(table), {number}).isEmpty())
            break;
    }
    ProcResult r;
    r.outputs = {in.value(0), in.value(1), in.value(2), number};
    return r;
}

RowSet priceRows()
{
    RowSet rows;
    rows.columns = {QStringLiteral("PRICE"), QStringLiteral("pricename")};
    return rows;
}

void addPrice(RowSet& rows, const QVariant& price, const QString& name)
{
    rows.rows.append({price.isNull() ? QVariant(0.0) : QVariant(price.toDouble()), name});
}

// The unit price of the latest posted line (by bill date, bill key, line key) of a goods and unit in one
// bill kind, optionally of one party: the first row of the price history's index, so typing a line costs
// the same whatever the history. An account set made before the history was kept is read from its bills.
QVariant lastLinePrice(Connection& c, const QString& master, const QString& detail, const QString& partyColumn,
                       const QString& party, const QString& goods, const QString& unit)
{
    const bool kept = c.hasTable(QStringLiteral("PRICEHISTORY"));
    if (!kept && (!c.hasTable(master) || !c.hasTable(detail)))
        return {};
    // SQLite indexes the history party first only: the last price to anyone is the latest of each party's
    // last price, one seek a party (the parties listed by a seek each), so it costs the same at any history.
    if (kept && partyColumn.isEmpty() && !c.dialect().isPostgres()) {
        const QString latest = QStringLiteral("SELECT L.rowid FROM PRICEHISTORY L WHERE L.TABLENAME = '%1' AND L.PARTYID %2 AND "
                                              "L.GOODSID = ? AND L.UNITID = ? ORDER BY L.BILLDATE DESC, L.BILLID DESC, L.ITEMNO DESC LIMIT 1");
        return c.scalar(QStringLiteral("WITH RECURSIVE P(ID) AS (SELECT MIN(PARTYID) FROM PRICEHISTORY WHERE TABLENAME = '%1' "
                                       "UNION ALL SELECT (SELECT MIN(PARTYID) FROM PRICEHISTORY WHERE TABLENAME = '%1' AND PARTYID > P.ID) "
                                       "FROM P WHERE P.ID IS NOT NULL) "
                                       "SELECT H.UNITPRICE FROM PRICEHISTORY H WHERE H.rowid IN (SELECT (%2) FROM P WHERE P.ID IS NOT NULL "
                                       "UNION ALL SELECT (%3)) ORDER BY H.BILLDATE DESC, H.BILLID DESC, H.ITEMNO DESC LIMIT 1")
                            .arg(master, latest.arg(master, QStringLiteral("= P.ID")), latest.arg(master, QStringLiteral("IS NULL"))),
                        {goods, unit, goods, unit});
    }
    QString sql = kept ? QStringLiteral("SELECT UNITPRICE FROM PRICEHISTORY WHERE TABLENAME = '%1' AND GOODSID = ? AND UNITID = ?")
                             .arg(master)
                       : QStringLiteral("SELECT D.UNITPRICE FROM %1 D JOIN %2 M ON M.BILLID = D.BILLID "
                                        "WHERE M.FLAGPOST = 1 AND D.GOODSID = ? AND D.UNITID = ?")
                             .arg(detail, master);
    QVariantList params{goods, unit};
    if (!partyColumn.isEmpty()) {
        sql += kept ? QStringLiteral(" AND PARTYID = ?") : QStringLiteral(" AND M.%1 = ?").arg(partyColumn);
        params << party;
    }
    sql += kept ? QStringLiteral(" ORDER BY BILLDATE DESC, BILLID DESC, ITEMNO DESC LIMIT 1")
                : QStringLiteral(" ORDER BY M.BILLDATE DESC, M.BILLID DESC, D.ITEMNO DESC LIMIT 1");
    return c.scalar(sql, params);
}

// GETGOODS_XSPRICE: (@CLIENTID, @GOODSID, @UNITID) -> rows PRICE, pricename in order of preference: the
// last price this client paid, the price of the client's level, the sales price, the member price.
ProcResult salesPrices(Connection& c, const QVariantList& in)
{
    const QString client = text(in, 0), goods = text(in, 1), unit = text(in, 2);
    RowSet rows = priceRows();
    const RowSet u = c.query(QStringLiteral("SELECT * FROM GOODSUNIT WHERE GOODSID = ? AND UNITID = ?"), {goods, unit});
    const QVariant last = lastLinePrice(c, QStringLiteral("STOREXSCKM"), QStringLiteral("STOREXSCKD"),
                                        QStringLiteral("CLIENTID"), client, goods, unit);
    if (!last.isNull())
        addPrice(rows, last, QStringLiteral("最近售价"));
    if (!u.isEmpty()) {
        const RowSet lev = c.query(QStringLiteral("SELECT C.LEV, L.LEVNAME FROM CLIENT C LEFT JOIN LEV L ON L.LEV = C.LEV "
                                                  "WHERE C.CLIENTID = ?"), {client});
        const int level = lev.isEmpty() ? 0 : lev.value(0, 0).toInt();
        if (level >= 1 && level <= 5)
            addPrice(rows, u.value(0, QStringLiteral("LPRICE%1").arg(level)),
                     lev.value(0, 1).toString().trimmed() + QStringLiteral("价"));
        addPrice(rows, u.value(0, QStringLiteral("SPRICE")), QStringLiteral("销售价"));
        addPrice(rows, u.value(0, QStringLiteral("VIPPRICE")), QStringLiteral("会员价"));
    }
    ProcResult r;
    r.outputs = in;
    r.rows = rows;
    return r;
}

// GETGOODS_CGPRICE: (@VENDORID, @GOODSID, @UNITID) -> rows PRICE, pricename: the last price paid to this
// vendor, the purchase price, the highest purchase price.
ProcResult purchasePrices(Connection& c, const QVariantList& in)
{
    const QString vendor = text(in, 0), goods = text(in, 1), unit = text(in, 2);
    RowSet rows = priceRows();
    const QVariant last = lastLinePrice(c, QStringLiteral("STORECGRKM"), QStringLiteral("STORECGRKD"),
                                        QStringLiteral("VENDORID"), vendor, goods, unit);
    if (!last.isNull())
        addPrice(rows, last, QStringLiteral("最近进价"));
    const RowSet u = c.query(QStringLiteral("SELECT PPRICE, MAXPPRICE FROM GOODSUNIT WHERE GOODSID = ? AND UNITID = ?"),
                             {goods, unit});
    if (!u.isEmpty()) {
        addPrice(rows, u.value(0, 0), QStringLiteral("进价"));
        addPrice(rows, u.value(0, 1), QStringLiteral("最高进价"));
    }
    ProcResult r;
    r.outputs = in;
    r.rows = rows;
    return r;
}

// "GET_Last_INPRICE ": (@GOODSID, @UNITID, @INPRICE out): the latest posted purchase price of the goods in
// that unit, else the unit's purchase price, else 0.
ProcResult lastInPrice(Connection& c, const QVariantList& in)
{
    const QString goods = text(in, 0), unit = text(in, 1);
    QVariant price = lastLinePrice(c, QStringLiteral("STORECGRKM"), QStringLiteral("STORECGRKD"), QString(), QString(),
                                   goods, unit);
    if (price.isNull())
        price = c.scalar(QStringLiteral("SELECT PPRICE FROM GOODSUNIT WHERE GOODSID = ? AND UNITID = ?"), {goods, unit});
    ProcResult r;
    r.outputs = {in.value(0), in.value(1), price.isNull() ? 0.0 : price.toDouble()};
    return r;
}

// GET_FaPiao_NO: (@BILLID, @BILLTYPE, FaPiaoFlag_NAME out, @FaPiao_NO out, @FaPiaoDATE out,
// @FaPiaoTypeName out, @YiKaiAMT out, @WeiKaiAMT out): the invoice state of one bill.
ProcResult invoiceStatus(Connection& c, const QVariantList& in)
{
    const QString billId = text(in, 0);
    const int billType = in.value(1).toInt();
    QString flagName = QStringLiteral("否"), number, date, typeName;
    double done = 0, open = 0;
    const QString master =
        c.scalar(QStringLiteral("SELECT MASTERTABLE FROM BILLNAME WHERE BILLTYPEID = ?"), {billType}).toString().trimmed();
    if (isIdentifier(master) && c.hasTable(master)) {
        const RowSet b = c.query(
            QStringLiteral("SELECT M.INVOICECODE, M.INVOICEDATE, T.NAME, M.FAPIAOAMT, M.SUMAMT FROM %1 M "
                           "LEFT JOIN INVOICETYPE T ON T.INVOICEFLAG = M.INVOICEFLAG WHERE M.BILLID = ?")
                .arg(master),
            {billId});
        if (!b.isEmpty()) {
            number = b.value(0, 0).toString().trimmed();
            const QVariant d = Connection::normalise(b.value(0, 1));
            date = d.typeId() == QMetaType::QDate ? d.toDate().toString(Qt::ISODate) : d.toString().left(10);
            typeName = b.value(0, 2).toString().trimmed();
            done = b.value(0, 3).toDouble();
            const double amount = b.value(0, 4).toDouble();
            open = amount - done;
            if (done != 0 && qAbs(done) + 0.005 >= qAbs(amount))
                flagName = QStringLiteral("是");
            else if (done != 0)
                flagName = QStringLiteral("部分");
        }
    }
    ProcResult r;
    r.outputs = {in.value(0), in.value(1), flagName, number, date, typeName, done, open};
    return r;
}

// STORELEDGER_BJ: (@YYYYMM) -> one row per goods in use whose stock over all warehouses lies outside its
// limits: below its minimum (DOWNQTY > 0) or above its maximum (TOPQTY > 0). The stock is the live balance
// the ledger keeps, which is the stock of the current period the program asks about.
ProcResult stockAlarm(Connection& c, const QVariantList& in)
{
    // The goods with limits read in one pass, each with its balances summed from their key: no grouped
    // copy of every balance to be joined back.
    const QString stock = c.hasTable(QStringLiteral("STOCKBALANCE"))
        ? QStringLiteral("LEFT JOIN STOCKBALANCE B ON B.GOODSID = G.GOODSID")
        : QStringLiteral("LEFT JOIN (SELECT NULL AS GOODSID, 0.0 AS QTY) B ON B.GOODSID = G.GOODSID");
    const QString sql = QStringLiteral(
        "SELECT G.GOODSID AS GOODSID, COALESCE(SUM(B.QTY), 0) AS EQTY, COALESCE(G.DOWNQTY, 0) AS DOWNQTY, "
        "COALESCE(G.TOPQTY, 0) AS TOPQTY FROM GOODS G %1 WHERE COALESCE(G.STOPUSE, 0) = 0 "
        "AND (COALESCE(G.DOWNQTY, 0) > 0 OR COALESCE(G.TOPQTY, 0) > 0) GROUP BY G.CODE, G.GOODSID, G.DOWNQTY, G.TOPQTY "
        "HAVING (COALESCE(G.DOWNQTY, 0) > 0 AND COALESCE(SUM(B.QTY), 0) < COALESCE(G.DOWNQTY, 0)) "
        "OR (COALESCE(G.TOPQTY, 0) > 0 AND COALESCE(SUM(B.QTY), 0) > COALESCE(G.TOPQTY, 0)) ORDER BY G.CODE").arg(stock);
    ProcResult r;
    r.outputs = in;
    r.rows = c.query(sql);
    return r;
}

// The price history of an account set whose backup was written before the history was kept: filled from
// its posted bills once, when it holds nothing.
void fillPriceHistory(Connection& c)
{
    if (!c.hasTable(QStringLiteral("PRICEHISTORY"))
        || !c.query(QStringLiteral("SELECT 1 FROM PRICEHISTORY LIMIT 1")).isEmpty())
        return;
    const char* const kinds[][3] = {{"STORECGRKM", "STORECGRKD", "VENDORID"}, {"STOREXSCKM", "STOREXSCKD", "CLIENTID"}};
    for (const auto& k : kinds)
        c.exec(QStringLiteral("INSERT INTO PRICEHISTORY (TABLENAME, BILLID, ITEMNO, PARTYID, GOODSID, UNITID, BILLDATE, UNITPRICE) "
                              "SELECT '%1', D.BILLID, D.ITEMNO, M.%3, D.GOODSID, D.UNITID, M.BILLDATE, D.UNITPRICE "
                              "FROM %2 D JOIN %1 M ON M.BILLID = D.BILLID "
                              "WHERE M.FLAGPOST = 1 AND D.GOODSID IS NOT NULL AND D.UNITID IS NOT NULL")
                   .arg(QLatin1String(k[0]), QLatin1String(k[1]), QLatin1String(k[2])));
}

// UPDATE_DATA: the maintenance the main window runs once at start. Restores what the program relies on
// and an older or imported account set may lack: the two options, a base-unit row for every goods, and
// the price history of its posted bills.
ProcResult updateData(Connection& c, const QVariantList& in)
{
    fillPriceHistory(c);
    c.exec(QStringLiteral("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) SELECT 'YYYYMM', '199912' WHERE NOT EXISTS "
                          "(SELECT 1 FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM')"));
    c.exec(QStringLiteral("INSERT INTO ACCOPTIONS (OPTIONNAME, OPTIONVALUE) SELECT 'BILLNOFLAG', '1' WHERE NOT EXISTS "
                          "(SELECT 1 FROM ACCOPTIONS WHERE OPTIONNAME = 'BILLNOFLAG')"));
    const RowSet missing = c.query(QStringLiteral(
        "SELECT G.GOODSID, G.UNIT FROM GOODS G WHERE G.UNIT IS NOT NULL AND G.UNIT <> '' AND NOT EXISTS "
        "(SELECT 1 FROM GOODSUNIT U WHERE U.GOODSID = G.GOODSID AND U.UNITTYPE = 1)"));
    for (const auto& row : missing.rows)
        c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, ?, 1)"),
               {row.value(0), nextKey(c, QStringLiteral("GOODSUNIT"), 8), row.value(1)});
    ProcResult r;
    r.outputs = in;
    return r;
}

} // namespace

QString nextKey(Connection& c, const QString& sequence, int width)
{
    return nextKeys(c, sequence, width, 1).value(0);
}

QStringList nextKeys(Connection& c, const QString& sequence, int width, int count)
{
    const QString name = sequence.trimmed().toUpper();
    if (name.isEmpty())
        throw DbError(QStringLiteral("取键值时没有给出表名"), c.engine());
    if (count < 1)
        return {};
    // One atomic statement per run of keys: concurrent callers queue on the sequence's row and each gets
    // values of its own.
    const qlonglong last =
        c.scalar(QStringLiteral("INSERT INTO KEYVALUETABLE (TABLENAME, KEYVALUE) VALUES (?, ?) ON CONFLICT (TABLENAME) "
                                "DO UPDATE SET KEYVALUE = KEYVALUETABLE.KEYVALUE + ? RETURNING KEYVALUE"),
                 {name, count, count})
            .toLongLong();
    QStringList keys;
    keys.reserve(count);
    for (qlonglong n = last - count + 1; n <= last; ++n)
        keys << padded(n, width);
    return keys;
}

void registerAccountProcedures(ProcRegistry& reg)
{
    reg.add(QStringLiteral("GETKEYVALUE"), keyProcedure(8));
    reg.add(QStringLiteral("GETKEYVALUE00"), keyProcedure(2));
    reg.add(QStringLiteral("GETKEYVALUE04"), keyProcedure(4));
    reg.add(QStringLiteral("GETKEYVALUES"), keyRun);
    reg.add(QStringLiteral("GET_BILL_NO"), getBillNo);
    reg.add(QStringLiteral("GETGOODS_XSPRICE"), salesPrices);
    reg.add(QStringLiteral("GETGOODS_CGPRICE"), purchasePrices);
    reg.add(QStringLiteral("GET_Last_INPRICE "), lastInPrice);
    reg.add(QStringLiteral("GET_FaPiao_NO"), invoiceStatus);
    reg.add(QStringLiteral("STORELEDGER_BJ"), stockAlarm);
    reg.add(QStringLiteral("UPDATE_DATA"), updateData);
}

} // namespace kx::server
