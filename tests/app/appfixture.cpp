/*
 * Implements the two application fixtures. seed fills the account set with the rows the tests
 * read, and SetUp builds the data module on its own connection after seeding. MainWindowFixture
 * adds fresh application hooks around each test and builds the main window only when showMain is
 * called. TearDown destroys objects in the reverse order of their creation.
 */
#include "appfixture.h"

#include "app/apphooks.h"

#include <QTest>

namespace kx::test {

void AppFixture::seed(Connection& c)
{
    c.exec("INSERT INTO GOODSTYPE (LCODE, NAME, PREVNO, LONGNAME) VALUES ('01', '饮料', '0000', '食品/饮料')");
    c.exec("INSERT INTO AREA (LCODE, NAME, PREVNO, LONGNAME) VALUES ('01', '华南', '0000', '中国/华南')");
    c.exec("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('S1', '01', '一号仓')");
    // G1 carries every optional goods column: a costing type, default store S1, a barcode-like
    // ENGLISHINAME and a minimum quantity of 10.
    c.exec("INSERT INTO GOODS (GOODSID, CODE, NAME, SPECNAME, MODELNAME, UNIT, LCODE, INF_COSTINGTYPEID, STOREID,"
           " ENGLISHINAME, OLDCODE, FACTORY, MAKEAREA, VENDORFLAG, VALIDDAY, DOWNQTY, TOPQTY)"
           " VALUES ('G1', 'A001', '可乐', '500ml', 'M1', '瓶', '01', 2, 'S1', '6901234', 'OLD1', '广州厂', '广州', 1, 30, 10, 0)");
    // G2 has an empty STOREID and only a base unit, so tests get a good without a default
    // warehouse and without a case unit.
    c.exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, LCODE, STOREID) VALUES ('G2', 'A002', '雪碧', '瓶', '01', '')");
    c.exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE, MAXPPRICE, MINSPRICE)"
           " VALUES ('G1', 'U1', 1, '瓶', 1, 3, 2.5)");
    // The case unit U2 holds 24 base units (RATE 24), beside the base unit U1 with RATE 1.
    c.exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE, MAXPPRICE, MINSPRICE)"
           " VALUES ('G1', 'U2', 2, '箱', 24, 60, 55)");
    c.exec("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('G2', 'U1', 1, '瓶', 1)");
    c.exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, CONTATOR, PHONE, ADDRESS) VALUES ('C1', 'K01', '好又多', '张三', '020-1', '天河路1号')");
    c.exec("INSERT INTO VENDOR (VENDORID, CODE, NAME, CONTATOR, PHONE, ADDRESS) VALUES ('V1', 'G01', '太古', '李四', '020-2', '黄埔路2号')");
    c.exec("INSERT INTO EMPLOY (EMPID, CODE, NAME) VALUES ('E1', '001', '王五')");
    c.exec("INSERT INTO BUMEN (BUMENID, CODE, BUMENNAME) VALUES ('B1', '01', '销售部')");
    c.exec("INSERT INTO PAYTYPE (PAYTYPEID, CODE, PAYTYPENAME) VALUES ('P1', '01', '现金')");
    c.exec("UPDATE ACCOPTIONS SET OPTIONVALUE = '201503' WHERE OPTIONNAME = 'YYYYMM'");
}

void AppFixture::SetUp()
{
    AccountSetTest::SetUp();
    // Seeding comes before the data module is made, so the module's connection sees the seeded
    // rows from the start.
    seed(db());
    dm = std::make_unique<TDmData>();
    // The data module gets its own connection from scratch(), separate from db() that the fixture
    // and the tests use.
    dm->useConnection(scratch().connect());
}

void AppFixture::TearDown()
{
    // The data module and its connection are released before the account set is torn down.
    dm.reset();
    AccountSetTest::TearDown();
}

void MainWindowFixture::SetUp()
{
    AppFixture::SetUp();
    // Every test starts from default-constructed hooks, whatever an earlier test installed.
    AppHooks::instance() = AppHooks();
}

void MainWindowFixture::TearDown()
{
    // The window goes first, while the hooks and the data module it may use still exist; the hooks
    // are then reset for the next test.
    main.reset();
    AppHooks::instance() = AppHooks();
    AppFixture::TearDown();
}

TFrmMain& MainWindowFixture::showMain(const std::function<void(TFrmMain&)>& prepare)
{
    main = std::make_unique<TFrmMain>();
    if (prepare)
        prepare(*main);
    main->show();
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value; the window is returned even if exposure times out.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    return *main;
}

} // namespace kx::test
