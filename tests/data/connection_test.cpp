#include "common/testdb.h"
#include "data/procedures.h"

#include <QDate>

using namespace kx;
using namespace kx::test;

class ConnectionTest : public EngineTest {};

TEST_P(ConnectionTest, BoundValuesRoundTripAndQuotesStayText)
{
    db().exec("CREATE TABLE T (ID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(50), QTY DOUBLE PRECISION, D DATE)");
    const QString nasty = "O'Brien; DROP TABLE T; --";
    db().exec("INSERT INTO T (ID, NAME, QTY, D) VALUES (?, ?, ?, ?)", {"0001", nasty, 1.5, QDate(2026, 1, 31)});
    const RowSet r = db().query("SELECT id, name, qty, d FROM T WHERE NAME = " + Dialect::quote(nasty));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.value(0, "NAME").toString(), nasty);
    EXPECT_DOUBLE_EQ(r.value(0, "QTY").toDouble(), 1.5);
    EXPECT_EQ(Connection::normalise(r.value(0, "D")).toDate(), QDate(2026, 1, 31));
    // Inclusive date comparison against a 'YYYY-MM-DD' literal works on both engines.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM T WHERE D >= '2026-01-31' AND D <= '2026-01-31'").toInt(), 1);
}

TEST_P(ConnectionTest, DuplicateKeyIsRecognisedByCode)
{
    db().exec("CREATE TABLE T (ID VARCHAR(10) PRIMARY KEY)");
    db().exec("INSERT INTO T VALUES ('A')");
    try {
        db().exec("INSERT INTO T VALUES ('A')");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isDuplicateKey()) << e.nativeCode().toStdString() << " " << e.message().toStdString();
    }
    try {
        db().exec("INSERT INTO NO_SUCH_TABLE VALUES ('A')");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_FALSE(e.isDuplicateKey());
    }
}

TEST_P(ConnectionTest, SavepointKeepsTransactionAliveAfterAnError)
{
    db().exec("CREATE TABLE T (ID VARCHAR(10) PRIMARY KEY)");
    db().begin();
    db().exec("INSERT INTO T VALUES ('A')");
    {
        Transaction inner(db());
        EXPECT_THROW(db().exec("INSERT INTO T VALUES ('A')"), DbError);
        inner.rollback();
    }
    db().exec("INSERT INTO T VALUES ('B')");
    db().commit();
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM T").toInt(), 2);
}

TEST_P(ConnectionTest, ProceduresAreFoundByTheirSpelledNames)
{
    auto& reg = ProcRegistry::instance();
    const ProcBody old = reg.replace("GET_EPRICE ", [](Connection&, const QVariantList& in) {
        ProcResult r;
        r.outputs = {in.value(0), 42.0};
        return r;
    });
    EXPECT_TRUE(reg.has("GET_EPRICE"));
    EXPECT_TRUE(reg.has("get_eprice ;1"));
    EXPECT_DOUBLE_EQ(db().call("GET_EPRICE ", {"G1"}).output(1).toDouble(), 42.0);
    reg.replace("GET_EPRICE ", old);
    EXPECT_THROW(db().call("NO_SUCH_PROC"), DbError);
}

TEST_P(ConnectionTest, TextLiteralsStayTextWhateverTheServersStringMode)
{
    const QStringList texts = {QStringLiteral("\\' OR 1=1 --"), QStringLiteral("x' OR 'a'='a"), QStringLiteral("\\"),
                               QStringLiteral("'"), QStringLiteral("a\\\\b''c"), QStringLiteral("张三\\n")};
    QStringList modes = {QString()};
    if (GetParam() == Engine::Postgres) {
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT current_setting('standard_conforming_strings')")).toString(), QStringLiteral("on"));
        modes << QStringLiteral("off");
    }
    for (const QString& mode : modes) {
        if (!mode.isEmpty())
            db().exec(QStringLiteral("SET standard_conforming_strings = ") + mode);
        for (const QString& t : texts) {
            const RowSet r = db().query(QStringLiteral("SELECT ") + db().dialect().literal(t) + QStringLiteral(", 1"));
            ASSERT_EQ(r.size(), 1) << t.toStdString();
            EXPECT_EQ(r.value(0, 0).toString(), t) << t.toStdString() << " " << mode.toStdString();
        }
    }
}

INSTANTIATE_ENGINES(ConnectionTest);

TEST(LinkStringTest, BadInputGivesClearMessages)
{
    EXPECT_THROW(LinkString::parse("Provider=KXSQLITE;garbage"), KxError);
    EXPECT_THROW(LinkString::parse("Data Source=x"), KxError);
    EXPECT_THROW(LinkString::parse("Provider=SQLOLEDB.1;Data Source=x"), KxError);
    EXPECT_THROW(Connection::open("Provider=KXSQLITE;Data Source=/nonexistent;Initial Catalog=x"), DbError);
    const LinkString pg = LinkString::parse("Provider=KXPG;User ID=u;Initial Catalog=Acc1;Data Source=db.local:5433");
    EXPECT_EQ(pg.engine(), Engine::Postgres);
    EXPECT_EQ(pg.host(), "db.local");
    EXPECT_EQ(pg.port(), 5433);
    EXPECT_EQ(pg.withDatabase("Acc2").database(), "Acc2");
}

TEST(LinkStringTest, UnreachableServerFailsWithMessage)
{
    try {
        Connection::open(LinkString::postgres("127.0.0.1", 1, "postgres", "", "x"));
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("无法连接数据库服务器"));
    }
}
