/*
 * Tests ValueRows, a list of typed rows sent to the database in bulk, on each engine. The fixture
 * creates table T; the tests insert rows and read them back, upsert through insertInto's conflict
 * clause, and pass the rows to exec and query as a table called V that the statement can join
 * against. The checks are that every value comes back exactly as the program held it, that a set
 * of 700 keys is handled whole, and that an empty ValueRows sends no statement.
 */
#include "common/testdb.h"
#include "data/valuerows.h"

#include <QDate>

using namespace kx;
using namespace kx::test;

namespace {

using T = ValueRows::Type;

// Each test starts from an empty T on its engine's database.
class ValueRowsTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // T's five columns line up with the five typed columns that rows() declares, and ID is the
        // key the upserts in the second test conflict on.
        db().exec("CREATE TABLE T (ID VARCHAR(20) NOT NULL PRIMARY KEY, NAME VARCHAR(50), QTY DOUBLE PRECISION, N INTEGER, D DATE)");
    }
    // Builds a new ValueRows on each call, so each test fills its own copy. Text stands for the
    // VARCHAR columns, Number for the double column, and Integer and Date for N and D.
    ValueRows rows() const { return ValueRows({{"ID", T::Text}, {"NAME", T::Text}, {"QTY", T::Number}, {"N", T::Integer}, {"D", T::Date}}); }
};

TEST_P(ValueRowsTest, EveryValueArrivesAsTheProgramHoldsIt)
{
    // Figures whose shortest decimal text SQLite reads back as another number, text that quotes, escapes
    // or looks like an array's own marks, a null text beside an empty one, dates and integers.
    const QList<QVariantList> values = {
        {"a", "O'Brien \"x\" \\ {1,2} NULL", 50.63 / 11, 1, QDate(2026, 12, 10)},
        {"b", "", 0.1, -7, QVariant()},
        {"c", QString(), 1e-300, 0, QDate(1999, 12, 12)},
        {"d", "货品, 名称", 123456789012.35, 2147483647, QVariant()},
        {"e", "NULL", -6.352727272727273, QVariant(), QDate(2015, 1, 10)},
    };
    ValueRows r = rows();
    for (const QVariantList& v : values)
        r.add(v);
    // insertInto returns the number of rows written, so all five of them count.
    EXPECT_EQ(r.insertInto(db(), "T"), 5);
    const RowSet back = db().query("SELECT ID, NAME, QTY, N, D FROM T ORDER BY ID");
    ASSERT_EQ(back.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QVariantList& want = values[i];
        const QVariantList& got = back.rows[i];
        // Row c's name is QString() and must come back null, row b's "" must come back as empty
        // text that is not null, and row e's literal "NULL" must stay text.
        EXPECT_EQ(got[1].isNull(), want[1].toString().isNull()) << i;
        EXPECT_EQ(got[1].toString(), want[1].toString()) << i;
        EXPECT_EQ(got[2].toDouble(), want[2].toDouble()) << i; // to the last bit
        EXPECT_EQ(got[3].isNull(), want[3].isNull()) << i;
        EXPECT_EQ(got[3].toLongLong(), want[3].toLongLong()) << i;
        // What comes back is passed through Connection::normalise before toDate. Rows b and d hold
        // a null D, which must compare equal to the null date on the wanted side.
        EXPECT_EQ(Connection::normalise(got[4]).toDate(), want[4].toDate()) << i;
    }
}

TEST_P(ValueRowsTest, UpdatesUpsertsAndReadsGoOverTheWholeSet)
{
    // More keys than the embedded engine reads in one statement.
    ValueRows keys({{"ID", T::Text}, {"QTY", T::Number}});
    for (int i = 0; i < 700; ++i)
        keys.add({QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0')), i * 0.5});
    // The first pass inserts K0000 to K0699 with QTY = i × 0.5. No row exists yet, so the conflict
    // clause never fires.
    EXPECT_EQ(keys.insertInto(db(), "T", "ON CONFLICT (ID) DO UPDATE SET QTY = excluded.QTY"), 700);
    // Every ID now conflicts, so each row is rewritten to i × 0.5 + 1, and the count is still 700.
    EXPECT_EQ(keys.insertInto(db(), "T", "ON CONFLICT (ID) DO UPDATE SET QTY = excluded.QTY + 1"), 700);
    // The sum is 700 × 1 plus 0.5 × (0 + … + 699) = 700 + 0.5 × 244650 = 123025.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT SUM(QTY) FROM T").toDouble(), 700 + 0.5 * 699 * 700 / 2);

    ValueRows some({{"ID", T::Text}, {"QTY", T::Number}});
    some.add({"K0001", 100.0});
    some.add({"K0002", 200.0});
    some.add({"NONE", 300.0});
    // V holds three rows. NONE has no match in T, so only K0001 and K0002 change and exec returns
    // 2. The extra argument binds the ? for NAME.
    EXPECT_EQ(some.exec(db(), "UPDATE T SET QTY = V.QTY, NAME = ? FROM V WHERE T.ID = V.ID", {"set"}), 2);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM T WHERE NAME = 'set' AND QTY >= 100").toInt(), 2);

    // The ? binds 300.0. After the upserts QTY is i × 0.5 + 1, so QTY > 300 means i ≥ 599, which
    // gives K0599 to K0699. K0001 and K0002 now hold 100 and 200 and stay out.
    RowSet read = keys.query(db(), "SELECT T.ID, T.NAME FROM V JOIN T ON T.ID = V.ID WHERE T.QTY > ?", {300.0});
    EXPECT_EQ(read.size(), 101);
    // indexOf finds a column of the result by name, and NAME is the second column selected.
    EXPECT_EQ(read.indexOf("NAME"), 1);

    // Nothing is sent for no rows.
    const qint64 sent = db().statementCount();
    // An empty ValueRows makes exec return 0 and query return an empty set. The statement count
    // checked below shows that neither reaches the engine.
    EXPECT_EQ(ValueRows({{"ID", T::Text}}).exec(db(), "DELETE FROM T WHERE ID IN (SELECT ID FROM V)"), 0);
    EXPECT_TRUE(ValueRows({{"ID", T::Text}}).query(db(), "SELECT ID FROM V").isEmpty());
    EXPECT_EQ(db().statementCount(), sent);
}

INSTANTIATE_ENGINES(ValueRowsTest);

} // namespace
