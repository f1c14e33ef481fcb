/*
 * Builds the ledger test account set and drives it through plain SQL and stored procedures. SetUp
 * seeds goods A, B and C, each with a base unit, plus a box unit for A, enables account set '0001'
 * and sets the period to 201501. bill writes a master row and its detail rows through insertRow
 * into the tables that billKindByType names for the bill type, and numbers bills with m_seq, which
 * is shared by every call. post and unpost call STORE_Tally and STORE_Tally_DEL on that bill and
 * master table. The remaining helpers read results back or inject an engine error.
 */
#include "ledgerfixture.h"

#include <QDate>

namespace kx::test {

void LedgerTest::SetUp()
{
    // The base setup runs first so that the account set exists before these rows go into it.
    AccountSetTest::SetUp();
    struct G {
        const char* id;
        const char* name;
        int costing;
    };
    for (const G& g : {G{"A", "螺丝", 1}, G{"B", "药品", 2}, G{"C", "面粉", 3}}) {
        db().exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES (?, ?, ?, ?, 0)"),
                  {g.id, g.id, QString::fromUtf8(g.name), g.costing});
        // The base unit ID is the goods ID followed by 1, for example "A1", and bill relies on
        // this when a line leaves its unit empty.
        db().exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '个', 1)"),
                  {g.id, QStringLiteral("%1%2").arg(g.id).arg(1)});
    }
    // A second unit of type 2 for A at rate 12, so one A2 line of qty 2 stands for 24 base units.
    db().exec(QStringLiteral("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('A', 'A2', 2, '箱', 12)"));
    // Later code targets the same GUID '0001' row, including setOption.
    db().exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STOREHSFS = 1, NEGCLOSEOFF = 0 WHERE GUID = '0001'"));
    setPeriod(QStringLiteral("201501"));
}

void LedgerTest::setOption(const QString& column, const QVariant& value)
{
    // The column name is pasted into the SQL text and only the value is bound, so the column must
    // be a real ACCINFO column.
    db().exec(QStringLiteral("UPDATE ACCINFO SET %1 = ? WHERE GUID = '0001'").arg(column), {value});
}

void LedgerTest::setPeriod(const QString& yyyymm)
{
    // The delete comes first so that repeated calls leave exactly one YYYYMM option row.
    db().exec(QStringLiteral("DELETE FROM ACCOPTIONS WHERE optionname = 'YYYYMM'"));
    db().exec(QStringLiteral("INSERT INTO ACCOPTIONS (optionname, optionvalue) VALUES ('YYYYMM', ?)"), {yyyymm});
}

void LedgerTest::insertRow(const QString& table, const QVariantMap& values)
{
    // The three lists are filled in the same loop, so the Nth column, placeholder and parameter
    // always match. QVariantMap iterates its keys in sorted order.
    QStringList cols, marks;
    QVariantList params;
    for (auto it = values.begin(); it != values.end(); ++it) {
        cols << it.key();
        marks << QStringLiteral("?");
        params << it.value();
    }
    db().exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
              params);
}

QString LedgerTest::bill(int billType, const QList<BillLine>& lines, const QVariantMap& master)
{
    // The kind supplies the code prefix, the master and detail table names and whether BILLTYPE is
    // left to the database.
    const BillKind* k = billKindByType(billType);
    // m_seq is incremented before use, so the first bill is "B0000001" with code "<prefix>-1", and
    // IDs stay unique for the whole test.
    const QString id = QStringLiteral("B%1").arg(++m_seq, 7, 10, QLatin1Char('0'));
    // These defaults put the bill on 2015-01-10 in 201501. Entries in master are inserted
    // afterwards and overwrite them, for example {"YYYYMM", "201502"}.
    QVariantMap m{{QStringLiteral("BILLID"), id},
                  {QStringLiteral("CODE"), QStringLiteral("%1-%2").arg(QLatin1String(k->prefix)).arg(m_seq)},
                  {QStringLiteral("BILLDATE"), QDate(2015, 1, 10)},
                  {QStringLiteral("YYYYMM"), QStringLiteral("201501")}};
    if (!k->typeFromDatabase)
        m.insert(QStringLiteral("BILLTYPE"), billType);
    for (auto it = master.begin(); it != master.end(); ++it)
        m.insert(it.key(), it.value());
    insertRow(k->masterTable(), m);
    // n advances only for lines without their own itemNo. Two unnumbered lines become "<id>-0001"
    // and "<id>-0002", which is the form the tests use to look up lines.
    int n = 0;
    for (const BillLine& l : lines) {
        // Transfer lines are written with store "000000" whatever l.store holds.
        QVariantMap d{{QStringLiteral("BILLID"), id},
                      {QStringLiteral("ITEMNO"), l.itemNo.isEmpty() ? QStringLiteral("%1-%2").arg(id).arg(++n, 4, 10, QLatin1Char('0')) : l.itemNo},
                      {QStringLiteral("GOODSID"), l.goods},
                      {QStringLiteral("UNITID"), l.unit.isEmpty() ? l.goods + QLatin1Char('1') : l.unit},
                      {QStringLiteral("UNITQTY"), l.qty},
                      {QStringLiteral("AMT"), l.amt},
                      {QStringLiteral("TAXAMT"), l.taxAmt},
                      {QStringLiteral("STOREID"), billType == billtype::Transfer ? QStringLiteral("000000") : l.store}};
        // Optional columns are written only when set, so an unset field leaves the column to its
        // table default.
        if (!l.batch.isEmpty())
            d.insert(QStringLiteral("BATCHCODE"), l.batch);
        if (!l.reFlow.isEmpty())
            d.insert(QStringLiteral("REDETAILBILLFLOWID"), l.reFlow);
        if (!l.reCode.isEmpty())
            d.insert(QStringLiteral("RECODE"), l.reCode);
        if (!l.reItem.isEmpty())
            d.insert(QStringLiteral("REITEMNO"), l.reItem);
        // The optional fields let a test write an explicit 0, which an empty check could not tell
        // apart from "not given".
        if (l.price)
            d.insert(QStringLiteral("PRICE"), *l.price);
        if (l.aprice)
            d.insert(QStringLiteral("APRICE"), *l.aprice);
        if (l.quantity)
            d.insert(QStringLiteral("QUANTITY"), *l.quantity);
        if (l.unitPrice)
            d.insert(QStringLiteral("UNITPRICE"), *l.unitPrice);
        // Each detail row is inserted after its master row.
        insertRow(k->detailTable(), d);
    }
    return id;
}

PostAnswer LedgerTest::post(const QString& billId, int billType)
{
    // The procedure takes the bill ID and its master table name. Output 3 is the answer code and
    // output 2 is its message.
    const ProcResult r = db().call(QStringLiteral("STORE_Tally"), {billId, billKindByType(billType)->masterTable()});
    return {r.output(3).toInt(), r.output(2).toString()};
}

PostAnswer LedgerTest::unpost(const QString& billId, int billType)
{
    const ProcResult r = db().call(QStringLiteral("STORE_Tally_DEL"), {billId, billKindByType(billType)->masterTable()});
    return {r.output(3).toInt(), r.output(2).toString()};
}

QString LedgerTest::postNew(int billType, const QList<BillLine>& lines, const QVariantMap& master)
{
    const QString id = bill(billType, lines, master);
    const PostAnswer a = post(id, billType);
    // This expectation does not stop the test, so the ID is returned even when posting fails. The
    // procedure's text becomes the failure message.
    EXPECT_EQ(a.code, 2) << a.text.toStdString();
    return id;
}

double LedgerTest::qty(const QString& goods, const QString& store)
{
    // The period is fixed at 201501, so this reads the quantity for that month only.
    return db().call(QStringLiteral("GETGOODSIDEQTY"), {store, goods, QStringLiteral("201501")}).output(3).toDouble();
}

double LedgerTest::amount(const QString& goods, const QString& store)
{
    return db().scalar(QStringLiteral("SELECT AMOUNT FROM STOCKBALANCE WHERE GOODSID = ? AND STOREID = ?"), {goods, store}).toDouble();
}

QVariant LedgerTest::masterValue(int billType, const QString& billId, const QString& column)
{
    // The column and table names are pasted into the SQL text, and only the bill ID is bound.
    return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE BILLID = ?").arg(column, billKindByType(billType)->masterTable()),
                       {billId});
}

QVariant LedgerTest::lineValue(int billType, const QString& billId, const QString& itemNo, const QString& column)
{
    return db().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE BILLID = ? AND ITEMNO = ?").arg(column, billKindByType(billType)->detailTable()),
                       {billId, itemNo});
}

int LedgerTest::count(const QString& sql, const QVariantList& params)
{
    // Takes any SQL whose first value is a number, typically a COUNT(*).
    return db().scalar(sql, params).toInt();
}

void LedgerTest::injectFlowFailure(const QString& itemNo)
{
    // CREATE TRIGGER cannot take bound parameters, so the item number is quoted into the text. The
    // trigger stays in place, so every insert of that ITEMNO into DETAILBILLFLOW fails until it is
    // dropped.
    if (db().engine() == Engine::Sqlite) {
        db().exec(QStringLiteral("CREATE TRIGGER KX_INJECT BEFORE INSERT ON DETAILBILLFLOW WHEN NEW.ITEMNO = %1 "
                                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                      .arg(Dialect::quote(itemNo)));
    } else {
        // On PostgreSQL a trigger must call a function, so the function is created before the
        // trigger that uses it.
        db().exec(QStringLiteral("CREATE FUNCTION kx_inject() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                 "RAISE EXCEPTION 'injected failure'; END $$"));
        db().exec(QStringLiteral("CREATE TRIGGER KX_INJECT BEFORE INSERT ON DETAILBILLFLOW FOR EACH ROW WHEN (NEW.ITEMNO = %1) "
                                 "EXECUTE FUNCTION kx_inject()")
                      .arg(Dialect::quote(itemNo)));
    }
}

} // namespace kx::test
