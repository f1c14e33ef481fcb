/*
 * Checks the small readers of account-set settings and rights against rows in ACCINFO, ACCOPTIONS
 * and SECURITY of the shared test account set, once per engine.
 */
#include "app/accountsettings.h"
#include "common/accountset.h"

#include <gtest/gtest.h>

using namespace kx;

class AccountReaders : public kx::test::AccountSetTest {};

TEST_P(AccountReaders, ReadTheSettingsAndDefaults)
{
    db().exec(QStringLiteral("UPDATE ACCINFO SET STATUS = 1, STOREHSFS = 0, CG_TAXRATE = 13, XS_TAXRATE = 17, VERSION = NULL WHERE GUID = '0001'"));
    EXPECT_EQ(GetAccountSetStatus(db()), 1);
    EXPECT_EQ(GetStoreCostingMode(db()), 0);
    EXPECT_DOUBLE_EQ(GetPurchaseTaxRate(db()), 13.0);
    EXPECT_DOUBLE_EQ(GetSalesTaxRate(db()), 17.0);
    // VERSION is NULL in the row, yet the reader still returns "1.8".
    EXPECT_EQ(GetAccountSetVersion(db()), QStringLiteral("1.8"));
    db().exec(QStringLiteral("DELETE FROM ACCOPTIONS WHERE OPTIONNAME = 'BILLNOFLAG'"));
    // With the BILLNOFLAG option row deleted, the reader returns an empty string rather than
    // failing.
    EXPECT_EQ(GetBillNoFlag(db()), QString());
}

TEST_P(AccountReaders, HasRightOnlyForAGrantingRow)
{
    db().exec(QStringLiteral("DELETE FROM SECURITY WHERE USERID IN ('0002', '0003')"));
    // User 0002 gets a granting row (CANACCESS 1) and user 0003 a refusing row (CANACCESS 0) for
    // the same function.
    db().exec(QStringLiteral("INSERT INTO SECURITY (USERID, FUNCTION_ID, CANACCESS) VALUES ('0002', '00000614', 1), ('0003', '00000614', 0)"));
    EXPECT_TRUE(HasRight(db(), QStringLiteral("0002"), QStringLiteral("00000614")));
    EXPECT_FALSE(HasRight(db(), QStringLiteral("0003"), QStringLiteral("00000614")));
    EXPECT_FALSE(HasRight(db(), QStringLiteral("0002"), QStringLiteral("00000615")));
    // A user id carrying quotes and an OR clause matches no row and grants nothing.
    EXPECT_FALSE(HasRight(db(), QStringLiteral("0002' OR '1'='1"), QStringLiteral("00000614")));
}

INSTANTIATE_ENGINES(AccountReaders);
