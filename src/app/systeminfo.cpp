/*
 * Defines the process-wide system-information record and fills it in one call, each parameter
 * copied into the field of the same name.
 */
#include "app/systeminfo.h"

namespace kx {

// Defined here once; every other file reaches it through the extern declaration in the header.
TSystemInfo SystemInfo;

void SetSystemInfo(const QString& UserID, const QString& UserName, const QString& LoginDeptID,
                   const QString& CompanyCode, const QString& Reserved1, const QString& Reserved2,
                   const QString& Reserved3, const QString& Reserved4, const QString& Password,
                   const QDateTime& SysDate, const QString& OperatorID, const QString& YYYYMM,
                   const QString& FullName, const QString& QtyFormat, const QString& PriceFormat,
                   const QString& DanWeiName, const QString& AddressPhone)
{
    // The reference writes straight into the global, so readers see the new values as soon as this
    // returns. Nothing is checked: empty strings and a null date are stored as given.
    TSystemInfo& s = SystemInfo;
    s.UserID = UserID;
    s.UserName = UserName;
    s.LoginDeptID = LoginDeptID;
    s.CompanyCode = CompanyCode;
    s.Reserved1 = Reserved1;
    s.Reserved2 = Reserved2;
    s.Reserved3 = Reserved3;
    s.Reserved4 = Reserved4;
    s.Password = Password;
    s.SysDate = SysDate;
    s.OperatorID = OperatorID;
    s.YYYYMM = YYYYMM;
    s.FullName = FullName;
    s.QtyFormat = QtyFormat;
    s.PriceFormat = PriceFormat;
    s.DanWeiName = DanWeiName;
    s.AddressPhone = AddressPhone;
}

} // namespace kx
