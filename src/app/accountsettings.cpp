/*
 * Reads the account set's settings, each with one SQL query on a Connection. Every overload
 * without a connection runs the same query on dmData().connection(). Most readers go through
 * readOne: it throws KxError when the query returns no columns and gives a null QVariant when
 * there is no row. readText turns that null into an empty string and readInt turns it into 0. The
 * tax-rate, version and bill-number-flag readers query directly and read an empty result as 0.0 or
 * an empty string. HasRight catches std::exception and answers false.
 */
#include "app/accountsettings.h"

#include "app/dmdata.h"
#include "data/connection.h"

namespace kx {

namespace {

// Returned for an unknown company-info name and for a decimals count outside 0..8, so callers get
// two spaces rather than an empty string.
const QString kTwoBlanks = QStringLiteral("  ");

// Reads the first column of the first row; a missing row reads as a null value.
QVariant readOne(Connection& c, const QString& sql)
{
    const RowSet r = c.query(sql);
    // An empty column list means the statement gave no result set at all, which is not the same as
    // a result set with zero rows.
    if (r.columns.isEmpty())
        throw KxError(QStringLiteral("查询没有返回字段：%1").arg(sql.trimmed()));
    return r.isEmpty() ? QVariant() : r.value(0, 0);
}

QString readText(Connection& c, const QString& sql)
{
    const QVariant v = readOne(c, sql);
    return v.isNull() ? QString() : v.toString();
}

int readInt(Connection& c, const QString& sql)
{
    const QVariant v = readOne(c, sql);
    return v.isNull() ? 0 : qRound(v.toDouble());
}

} // namespace

QString GetCurrentPeriod(Connection& c)
{
    // Trimmed so that padding in the stored option value does not reach callers.
    return readText(c, QStringLiteral("select optionvalue from accoptions where optionname = 'YYYYMM'")).trimmed();
}
QString GetCurrentPeriod() { return GetCurrentPeriod(dmData().connection()); }

QString GetCompanyInfo(Connection& c, const QString& name)
{
    QString sql;
    // Matched case-sensitively against the four names. Each name picks one column of one row, and
    // any other name returns without a query.
    if (name == QLatin1String("DANWEINAME"))
        sql = QStringLiteral("Select DANWEINAME  from  ACCINFO  where GUID =  '0001'");
    else if (name == QLatin1String("ADDRESSPHONE"))
        sql = QStringLiteral("Select ADDRESSPHONE  from  ACCINFO  where GUID =  '0001'");
    else if (name == QLatin1String("cGroupID"))
        sql = QStringLiteral("Select 税务登记号  from  DanWei  where 单位编码 =  '0001'");
    else if (name == QLatin1String("cGroupName"))
        sql = QStringLiteral("Select 开户银行及帐号  from  DanWei  where 单位编码 =  '0001'");
    else
        return kTwoBlanks;
    return readText(c, sql);
}
QString GetCompanyInfo(const QString& name) { return GetCompanyInfo(dmData().connection(), name); }

int GetLockMinutes(Connection& c)
{
    // The minutes come from the PRINTCOUNT column of the '0001' row. A null value or a missing row
    // gives 0.
    return readInt(c, QStringLiteral("Select   PRINTCOUNT   from  ACCINFO where GUID = '0001'"));
}
int GetLockMinutes() { return GetLockMinutes(dmData().connection()); }

bool GetRecomputeOnExit(Connection& c)
{
    // Any value that rounds to non-zero is true: 0.4 rounds to 0 and gives false, 0.6 gives true.
    return readInt(c, QStringLiteral("Select JISUANAPRICE  from  ACCINFO   where GUID =  '0001'")) != 0;
}
bool GetRecomputeOnExit() { return GetRecomputeOnExit(dmData().connection()); }

int GetDecimals(Connection& c, const QString& name)
{
    if (name == QLatin1String("QTYXiaoShu"))
        return readInt(c, QStringLiteral("Select QTYXiaoShu  from  ACCINFO  where GUID =  '0001'"));
    if (name == QLatin1String("PRICEXiaoShu"))
        return readInt(c, QStringLiteral("Select PRICEXiaoShu  from  ACCINFO  where GUID =  '0001'"));
    return 0;
}

QString DisplayFormatForDecimals(int decimals)
{
    if (decimals == 0)
        return QString();
    // Negative counts and counts above 8 give two blanks, not an empty string.
    if (decimals < 0 || decimals > 8)
        return kTwoBlanks;
    const QString zeros(decimals, QLatin1Char('0'));
    // For 2 decimals the zeros are "00", so the result is "##,###.00;-##,###.00;#;#".
    return QStringLiteral("##,###.%1;-##,###.%1;#;#").arg(zeros);
}

QString GetQtyFormat(Connection& c) { return DisplayFormatForDecimals(GetDecimals(c, QStringLiteral("QTYXiaoShu"))); }
QString GetQtyFormat() { return GetQtyFormat(dmData().connection()); }
QString GetPriceFormat(Connection& c) { return DisplayFormatForDecimals(GetDecimals(c, QStringLiteral("PRICEXiaoShu"))); }
QString GetPriceFormat() { return GetPriceFormat(dmData().connection()); }

} // namespace kx

namespace kx {

// Both readers go through readInt, so a null column or a missing row gives 0.
int GetAccountSetStatus(Connection& c) { return readInt(c, QStringLiteral("Select STATUS  from  ACCINFO   where GUID =  '0001'")); }
int GetStoreCostingMode(Connection& c) { return readInt(c, QStringLiteral("Select STOREHSFS  from  ACCINFO   where GUID =  '0001'")); }

double GetPurchaseTaxRate(Connection& c)
{
    const RowSet r = c.query(QStringLiteral("Select   CG_TAXRATE   from  ACCINFO where GUID = '0001'"));
    return r.isEmpty() ? 0.0 : r.value(0, 0).toDouble();
}

double GetSalesTaxRate(Connection& c)
{
    const RowSet r = c.query(QStringLiteral("Select   XS_TAXRATE   from  ACCINFO where GUID = '0001'"));
    return r.isEmpty() ? 0.0 : r.value(0, 0).toDouble();
}

QString GetAccountSetVersion(Connection& c)
{
    // COALESCE supplies '1.8' when the column is null, so an empty string comes back only when the
    // '0001' row is missing.
    const RowSet r = c.query(QStringLiteral("Select COALESCE(VERSION,'1.8') AS VERSION  from  ACCINFO   where GUID =  '0001'"));
    return r.isEmpty() || r.value(0, 0).isNull() ? QString() : r.value(0, 0).toString();
}

QString GetBillNoFlag(Connection& c)
{
    const RowSet r = c.query(QStringLiteral("select optionvalue from accoptions where optionname = 'BILLNOFLAG'"));
    return r.isEmpty() || r.value(0, 0).isNull() ? QString() : r.value(0, 0).toString().trimmed();
}

bool HasRight(Connection& c, const QString& userId, const QString& functionId)
{
    try {
        // The user and function ids are bound as parameters. The answer is true when a row exists
        // and its first column is not null.
        const RowSet r = c.query(QStringLiteral("Select * from  Security  where ( UserID = ?  )  AND ( Function_Id= ?  )  AND (CanAccess=1)"),
                                 {userId, functionId});
        return !r.isEmpty() && !r.value(0, 0).isNull();
    } catch (const std::exception&) {
        // Any std::exception, including a failed query, counts as no right.
        return false;
    }
}

} // namespace kx
