#pragma once
// The one system-information record every window reads: who is logged in, the business date,
// the open period and the display formats. Filled once after login; only the period and the two
// formats change later.
#include <QDateTime>
#include <QString>

namespace kx {

struct TSystemInfo {
    QString UserID;
    QString UserName;
    QString LoginDeptID;
    QString CompanyCode;
    QString Reserved1;
    QString Reserved2;
    QString Reserved3;
    QString Reserved4;
    QString Password;
    QDateTime SysDate;
    QString OperatorID;
    QString YYYYMM;
    QString FullName;
    QString QtyFormat;
    QString PriceFormat;
    QString DanWeiName;
    QString AddressPhone;
};

// The process-wide record.
extern TSystemInfo SystemInfo;

// Assigns the seventeen values to the seventeen fields of SystemInfo, in field order.
void SetSystemInfo(const QString& UserID, const QString& UserName, const QString& LoginDeptID,
                   const QString& CompanyCode, const QString& Reserved1, const QString& Reserved2,
                   const QString& Reserved3, const QString& Reserved4, const QString& Password,
                   const QDateTime& SysDate, const QString& OperatorID, const QString& YYYYMM,
                   const QString& FullName, const QString& QtyFormat, const QString& PriceFormat,
                   const QString& DanWeiName, const QString& AddressPhone);

} // namespace kx
