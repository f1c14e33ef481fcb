/*
 * Builds the SQL that lists a party's open orders and their open lines, and turns a chosen order
 * line into the column values of a new receipt or delivery line. The sales flag picks the sales
 * tables and ClientID, or the purchase tables and VENDORID, throughout. The line mapping reads the
 * order line only through the given accessor and works out the amounts again for the quantity
 * taken over.
 */
#include "data/ordertakeover.h"

#include "support/decimalround.h"

namespace kx {

QString openOrdersSql(bool sales)
{
    // A line counts as open while UNITQTY exceeds WCQTY, a null WCQTY being taken as 0.
    return QStringLiteral(" select * from ") + (sales ? QStringLiteral("STOREXSDDM") : QStringLiteral("STORECGDDM"))
        + QStringLiteral(" where (BILLID in(select billid from ") + (sales ? QStringLiteral("STOREXSDDD") : QStringLiteral("STORECGDDD"))
        + QStringLiteral(" where unitqty-COALESCE(wcqty,0) >0  )) and  sflag=0 and STATUS=0 and flagpost=1 and ")
        + (sales ? QStringLiteral("ClientID") : QStringLiteral("VENDORID")) + QStringLiteral(" = :PARTY ORDER BY CODE");
}

QString openOrderLinesSql(bool sales, const QString& goodsCondition)
{
    // goodsCondition is pasted into the SQL text as it stands, after " where 1=1 ", so it has to
    // be empty or begin with AND.
    return QStringLiteral(" select * from ") + (sales ? QStringLiteral("STOREXSDDD") : QStringLiteral("STORECGDDD"))
        + QStringLiteral(" where BILLID=:BILLID   and unitqty-COALESCE(wcqty,0) >0  AND (GoodsID IN (SELECT  GOODSID FROM GOODS "
                         " where  1=1 ")
        + goodsCondition + QStringLiteral(")) ORDER BY ITEMNO");
}

ColumnValues takeOverOrderLine(const std::function<QVariant(const QString&)>& orderLine, const QString& orderCode, bool sales,
                               std::optional<double> quantity)
{
    const auto from = [&](const char* f) { return orderLine(QLatin1String(f)); };
    ColumnValues v;
    for (const char* f : {"GOODSID", "STOREID", "UNITID"})
        v.emplace_back(QLatin1String(f), from(f));
    v.emplace_back(QStringLiteral("RECODE"), orderCode);
    v.emplace_back(QStringLiteral("REITEMNO"), from("ITEMNO"));
    for (const char* f : {"BATCHCODE", "PRODUCTDATE", "VALIDDATE"})
        v.emplace_back(QLatin1String(f), from(f));
    if (sales)
        v.emplace_back(QStringLiteral("REDETAILBILLFLOWID"), from("REDETAILBILLFLOWID"));
    for (const char* f : {"UNITPRICE", "DISC", "TAXRATE", "TAXPRICE"})
        v.emplace_back(QLatin1String(f), from(f));
    // Without a quantity the whole rest is taken: UNITQTY 10 and WCQTY 4 give 6, and a null WCQTY
    // converts to 0.
    const double rest = quantity.value_or(from("UNITQTY").toDouble() - from("WCQTY").toDouble());
    v.emplace_back(QStringLiteral("UNITQTY"), rest);
    // The amounts are those of the quantity still to be received or delivered, not of the whole order line.
    const double p = from("UNITPRICE").toDouble(), disc = from("DISC").toDouble(), rate = from("TAXRATE").toDouble();
    // DISC and TAXRATE are percentages. Price 20, DISC 90 and rest 6 give AMT 0.9 × 20 × 6 = 108;
    // TAXRATE 13 then gives TAXAMT 122.04 and TAXJIN 14.04.
    const double amt = roundMoney(disc * 0.01 * p * rest);
    const double taxAmt = roundMoney(disc * 0.01 * p * rest * (rate + 100) * 0.01);
    v.emplace_back(QStringLiteral("AMT"), amt);
    v.emplace_back(QStringLiteral("TAXAMT"), taxAmt);
    v.emplace_back(QStringLiteral("TAXJIN"), roundMoney(taxAmt - amt));
    for (const char* f : {"MEMO", "USER_NAME1", "USER_NAME2", "USER_NAME3", "USER_NAME4", "USER_NAME5"})
        v.emplace_back(QLatin1String(f), from(f));
    return v;
}

} // namespace kx
