// Procedures that stream their rows: the first page is read at once, the rest only when asked for and
// exactly after it; a list read by groups keeps its headings and subtotals across the page boundary.
#include "common/testdb.h"
#include "data/procedures.h"
#include "server/procstreams.h"

using namespace kx;
using namespace kx::test;
using namespace kx::server;

namespace {

class ProcStreams : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        db().exec("CREATE TABLE L (ID INTEGER PRIMARY KEY, G VARCHAR(10), NAME VARCHAR(20), BILLCODE VARCHAR(30), "
                  "UNIT VARCHAR(10), QTY DOUBLE PRECISION, AMT DOUBLE PRECISION)");
        // G1: three lines in one unit; G2: four lines in two units; G3: one line.
        const struct {
            const char *g, *name, *unit;
            double qty, amt;
        } lines[] = {{"G1", "甲", "个", 1, 1.10}, {"G1", "甲", "个", 2, 2.20}, {"G1", "甲", "个", 3, 3.30},
                     {"G2", "乙's", "个", 4, 4.40},  {"G2", "乙's", "箱", 5, 5.50}, {"G2", "乙's", "个", 6, 6.60},
                     {"G2", "乙's", "个", 7, 7.70},  {"G3", "丙", "米", 8, 8.80}};
        int id = 0;
        for (const auto& l : lines) {
            ++id;
            db().exec("INSERT INTO L VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {id, l.g, QString::fromUtf8(l.name), QStringLiteral("B%1").arg(id), QString::fromUtf8(l.unit), l.qty, l.amt});
        }
    }
    // Every line but those of a name; the name travels as a value (a literal in the PostgreSQL cursor).
    Statement lines() const
    {
        return {QStringLiteral("SELECT G, NAME, BILLCODE, UNIT, QTY, AMT FROM L WHERE NAME <> ? ORDER BY G, ID"), {QStringLiteral("x'y")}};
    }
};

} // namespace

TEST_P(ProcStreams, FirstPageAtOnceTheRestWhenAskedAndExactlyAfterIt)
{
    PagedQuery q(db(), lines(), 3);
    EXPECT_EQ(q.columns().size(), 6);
    QVariantList row;
    QStringList codes;
    while (codes.size() < 3 && q.next(row))
        codes << row[2].toString();
    EXPECT_FALSE(q.readingRest());
    while (q.next(row)) {
        codes << row[2].toString();
        // The connection stays free for other statements while the rest is read.
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM L").toInt(), 8);
    }
    EXPECT_TRUE(q.readingRest());
    EXPECT_EQ(codes, QStringList({"B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8"}));
    EXPECT_FALSE(q.next(row));
}

TEST_P(ProcStreams, ABulkStatementAnswersTheRestAndAWholeRead)
{
    Statement s{QStringLiteral("SELECT 'page' AS SRC, BILLCODE FROM L WHERE NAME <> ? ORDER BY G, ID"), {QStringLiteral("x'y")}};
    s.bulkSql = QStringLiteral("SELECT 'bulk' AS SRC, BILLCODE FROM L WHERE NAME <> ? ORDER BY G, ID");
    const auto sources = [](RowStream& q) {
        QStringList out;
        QVariantList row;
        while (q.next(row))
            out << row[0].toString() + row[1].toString();
        return out;
    };
    PagedQuery paged(db(), s, 3);
    EXPECT_EQ(sources(paged), QStringList({"pageB1", "pageB2", "pageB3", "bulkB4", "bulkB5", "bulkB6", "bulkB7", "bulkB8"}));
    auto& reg = ProcRegistry::instance();
    const ProcBody old = reg.replace("KX_TEST_STREAM", [s](Connection& c, const QVariantList&) {
        ProcResult r;
        r.stream = std::make_shared<PagedQuery>(c, s, 3);
        return r;
    });
    const ProcResult all = db().call("KX_TEST_STREAM");
    reg.replace("KX_TEST_STREAM", old);
    ASSERT_TRUE(all.rows);
    QStringList whole;
    for (const QVariantList& r : all.rows->rows)
        whole << r[0].toString() + r[1].toString();
    EXPECT_EQ(whole, QStringList({"bulkB1", "bulkB2", "bulkB3", "bulkB4", "bulkB5", "bulkB6", "bulkB7", "bulkB8"}));
}

TEST_P(ProcStreams, GroupsKeepHeadingsAndSubtotalsAcrossPages)
{
    Grouping g;
    g.key = QStringLiteral("G");
    g.carried = {QStringLiteral("G"), QStringLiteral("NAME")};
    g.title = {QStringLiteral("G"), QStringLiteral("NAME")};
    g.amounts = {QStringLiteral("AMT")};
    g.quantities = {QStringLiteral("QTY")};
    GroupedLines s(db(), lines(), g, 2);
    ASSERT_EQ(s.columns().first(), QStringLiteral("ID"));
    ASSERT_EQ(s.columns().last(), QStringLiteral("ROWKIND"));
    const struct {
        int kind;
        const char* label;
        QVariant qty, amt;
    } want[] = {{1, "G1  甲", {}, {}},    {0, "B1", 1.0, 1.1},    {0, "B2", 2.0, 2.2}, {0, "B3", 3.0, 3.3},
                {2, "小计", 6.0, 6.6},    {1, "G2  乙's", {}, {}}, {0, "B4", 4.0, 4.4}, {0, "B5", 5.0, 5.5},
                {0, "B6", 6.0, 6.6},      {0, "B7", 7.0, 7.7},     {2, "小计", {}, 24.2}, {1, "G3  丙", {}, {}},
                {0, "B8", 8.0, 8.8},      {2, "小计", 8.0, 8.8}};
    QVariantList row;
    int n = 0;
    for (const auto& w : want) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(s.next(row));
        EXPECT_EQ(row[0].toInt(), ++n);
        EXPECT_EQ(row.last().toInt(), w.kind);
        EXPECT_EQ(row[3].toString(), QString::fromUtf8(w.label));
        EXPECT_EQ(row[5].isNull(), w.qty.isNull());
        EXPECT_NEAR(row[5].toDouble(), w.qty.toDouble(), 1e-9);
        EXPECT_EQ(row[6].isNull(), w.amt.isNull());
        EXPECT_NEAR(row[6].toDouble(), w.amt.toDouble(), 1e-9);
        // Headings and subtotals repeat the group's own columns.
        EXPECT_FALSE(row[1].toString().isEmpty());
    }
    EXPECT_FALSE(s.next(row));
}

TEST_P(ProcStreams, CallReadsAStreamToItsEndCallStreamedLeavesIt)
{
    auto& reg = ProcRegistry::instance();
    const ProcBody old = reg.replace("KX_TEST_STREAM", [this](Connection& c, const QVariantList&) {
        ProcResult r;
        r.stream = std::make_shared<PagedQuery>(c, lines(), 2);
        r.lines = lines();
        return r;
    });
    qint64 sent = db().statementCount();
    const ProcResult all = db().call("KX_TEST_STREAM");
    const qint64 byCall = db().statementCount() - sent;
    ASSERT_TRUE(all.rows);
    EXPECT_EQ(all.rows->size(), 8);
    EXPECT_FALSE(all.stream);
    sent = db().statementCount();
    const ProcResult streamed = db().callStreamed("KX_TEST_STREAM");
    EXPECT_FALSE(streamed.rows);
    ASSERT_TRUE(streamed.stream);
    const RowSet read = readAll(*streamed.stream);
    EXPECT_EQ(read.rows, all.rows->rows);
    // Read to the end by the call, the statement runs once: not once for the first page and again for the rest.
    EXPECT_LT(byCall, db().statementCount() - sent);
    // A statement the engine refuses fails the call itself.
    reg.replace("KX_TEST_STREAM", [](Connection& c, const QVariantList&) {
        ProcResult r;
        r.stream = std::make_shared<PagedQuery>(c, Statement{QStringLiteral("SELECT NOSUCH FROM L ORDER BY ID"), {}});
        return r;
    });
    EXPECT_THROW(db().callStreamed("KX_TEST_STREAM"), DbError);
    reg.replace("KX_TEST_STREAM", old);
}

TEST_P(ProcStreams, KeyedPartsReadTheStatementAFewKeysAtATimeInItsOrder)
{
    // Keys with lines, one without, and parts that grow while short: the rows are the whole statement's.
    const QStringList keys{"G3", "G9", "G8", "G7", "G1", "G2"};
    QList<int> counts;
    const auto part = [&](int from, int count) {
        counts << count;
        QStringList in{"'-'"};
        for (int i = from; i < from + count; ++i)
            in << "'" + keys[i] + "'";
        return Statement{QStringLiteral("SELECT G, BILLCODE, QTY * 1 AS Q FROM L WHERE G IN (%1) AND NAME <> ? ORDER BY BILLCODE")
                             .arg(in.join(',')),
                         {QStringLiteral("x'y")}};
    };
    KeyedParts s(db(), int(keys.size()), part, 2);
    EXPECT_EQ(s.columns().join(',').toUpper(), QStringLiteral("G,BILLCODE,Q"));
    EXPECT_EQ(s.types().value(2), QMetaType::Double);
    QStringList codes;
    QVariantList row;
    while (s.next(row))
        codes << row[1].toString();
    EXPECT_EQ(codes, QStringList({"B8", "B1", "B2", "B3", "B4", "B5", "B6", "B7"}));
    EXPECT_EQ(counts, QList<int>({4, 2}));
    counts.clear();
    KeyedParts none(db(), 0, part, 2);
    EXPECT_EQ(none.columns().size(), 3);
    EXPECT_FALSE(none.next(row));
}

TEST_P(ProcStreams, GoodsByGoodsReadTheGoodsInCodeOrderAsThePartsComeToThem)
{
    // Goods read a few at a time: two sharing a code, some without lines, lines of a goods GOODS does not
    // hold and of none. Whatever the page, the rows are those of the whole statement in its order.
    db().exec("CREATE TABLE GOODS (GOODSID VARCHAR(20) NOT NULL PRIMARY KEY, CODE VARCHAR(50) NOT NULL)");
    db().exec("CREATE UNIQUE INDEX IX_GOODS_CODEID ON GOODS (CODE, GOODSID)");
    for (const auto& [id, code] : {std::pair{"G1", "C3"}, {"G2", "C1"}, {"G3", "C2"}, {"G4", "C2"}, {"G5", "C0"}, {"G6", "C5"},
                                   {"G7", "C4"}, {"G8", "C8"}, {"G9", "C7"}})
        db().exec("INSERT INTO GOODS (GOODSID, CODE) VALUES (?, ?)", {id, code});
    int id = 100;
    for (const QVariant& g : {QVariant("G4"), QVariant("GZ"), QVariant("G7"), QVariant("G9"), QVariant("G4"), QVariant(), QVariant("G8")})
        db().exec("INSERT INTO L (ID, G, NAME, BILLCODE) VALUES (?, ?, 'x', ?)", {++id, g, QStringLiteral("B%1").arg(id)});
    const auto sql = [](const QString& test) {
        return QStringLiteral("SELECT * FROM (SELECT L.G AS GOODSID, G.CODE AS GOODSCODE, L.BILLCODE, L.ID FROM L"
                              " LEFT JOIN GOODS G ON G.GOODSID = L.G) X WHERE %1 ORDER BY GOODSCODE IS NULL, GOODSCODE, GOODSID, ID")
            .arg(test);
    };
    QStringList whole;
    for (const QVariantList& r : db().query(sql("1 = 1")).rows)
        whole << r.value(2).toString();
    ASSERT_EQ(whole.size(), 15);
    for (const int page : {1, 2, 3, 4, 64}) {
        SCOPED_TRACE(page);
        QStringList read;
        const auto stream = goodsByGoods(db(), [&](const QString& test, int) { return Statement{sql(test), {}}; }, page);
        QVariantList row;
        while (stream->next(row))
            read << row.value(2).toString();
        EXPECT_EQ(read, whole);
    }
}

INSTANTIATE_ENGINES(ProcStreams);
