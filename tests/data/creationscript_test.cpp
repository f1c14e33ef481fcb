/*
 * Checks the line cipher, and the creation scripts that are read and written through it and run on
 * each engine. Each line is enciphered alone, and a script is cut into batches at end markers. An
 * engine comment limits a batch to that engine. Errors name the line they come from, counting from
 * 1.
 */
#include "data/creationscript.h"
#include "data/scriptcipher.h"
#include "common/testdb.h"

#include <QBuffer>

using namespace kx;

TEST(ScriptCipher, LinesSurviveARoundTrip)
{
    const ScriptCipher c;
    const QStringList lines = {QString(), QStringLiteral("a"), QStringLiteral("12345678"),
                               QStringLiteral("1234567890abcdef"), QStringLiteral("-- engine: postgres"),
                               QStringLiteral("INSERT INTO T VALUES ('采购入库', 'O''Brien')"),
                               QStringLiteral("  leading and trailing blanks  ")};
    for (const QString& line : lines) {
        const QByteArray enc = c.encipherLine(line);
        // The script is read back line by line, so a newline inside a line's cipher text would
        // split it.
        EXPECT_FALSE(enc.contains('\n'));
        EXPECT_EQ(c.decipherLine(enc), line) << line.toStdString();
        // The empty line is skipped here because every byte array contains an empty one.
        if (!line.isEmpty())
            EXPECT_FALSE(enc.contains(line.toUtf8())) << "line left readable";
    }
    // Eight bytes make three Base64 groups of four characters, which gives twelve.
    EXPECT_EQ(c.encipherLine(QStringLiteral("x")).size(), 12);   // one DES block, Base64
}

TEST(ScriptCipher, RefusesDamagedLinesAndAnotherPassPhrase)
{
    const ScriptCipher right;
    const ScriptCipher wrong(QStringLiteral("another phrase"));
    // Different phrases must give different keys, or the wrong cipher below could decipher the
    // line.
    EXPECT_NE(right.key(), wrong.key());
    const QByteArray good = right.encipherLine(QStringLiteral("CREATE TABLE ACCINFO (GUID VARCHAR(4))"));
    // Each must be refused: text outside Base64, a short Base64 text, and a real line with four
    // characters cut off.
    for (const QByteArray& bad : {QByteArray("not base64 !!"), QByteArray("QUJD"), good.left(good.size() - 4)})
        EXPECT_THROW(right.decipherLine(bad), KxError) << bad.constData();
    try {
        wrong.decipherLine(good);
        FAIL() << "a line enciphered under another phrase deciphered";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("无法解密"))) << e.what();
    }
}

TEST(CreationScript, SplitsBatchesAtTheEndMarker)
{
    const QString m = QString::fromLatin1(CreationScript::kEndFlag);
    struct Case {
        const char* name;
        QStringList lines;
        QStringList batches;
    };
    // With m as the marker, a line holding it anywhere ends the batch and is dropped. A marker on
    // the first line stays text and joins A. Repeated markers and a blank-only batch add nothing.
    const QList<Case> cases = {
        {"plain", {"A1", "A2", m, "B", m}, {"A1\nA2", "B"}},
        {"marker inside a longer line", {"A", "xx" + m + " yy", "B", m}, {"A", "B"}},
        {"first line is never a marker", {m, "A", m}, {m + "\nA"}},
        {"two markers give no empty batch", {"A", m, m, "  ", m, "B", m}, {"A", "B"}},
        {"empty script", {}, {}},
    };
    for (const Case& c : cases) {
        const CreationScript s = CreationScript::fromLines(c.lines);
        QStringList got;
        for (const ScriptBatch& b : s.batches())
            got << b.sql;
        EXPECT_EQ(got, c.batches) << c.name;
    }
}

TEST(CreationScript, RefusesTextAfterTheLastMarker)
{
    const QString m = QString::fromLatin1(CreationScript::kEndFlag);
    try {
        CreationScript::fromLines({"A", m, "CREATE TABLE T (X INTEGER)"});
        FAIL() << "a script cut short was accepted";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 3 行"))) << e.what();
    }
}

TEST(CreationScript, EngineMarkersSurviveEnciphering)
{
    const QString m = QString::fromLatin1(CreationScript::kEndFlag);
    const CreationScript plain = CreationScript::fromLines(
        {"CREATE TABLE A (X INTEGER)", m, "-- engine: sqlite", "S", m, "", "-- engine: postgres", "P", m});
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    const ScriptCipher cipher;
    // Written through the cipher, the engine comments must not show in the bytes, yet they come
    // back on reading.
    plain.write(buf, &cipher);
    EXPECT_FALSE(buf.data().contains("engine"));
    buf.seek(0);
    const CreationScript back = CreationScript::read(buf, &cipher);
    ASSERT_EQ(back.batches().size(), 3);
    // The first batch has no engine comment, so it runs on both engines.
    EXPECT_TRUE(back.batches()[0].runsOn(Engine::Sqlite) && back.batches()[0].runsOn(Engine::Postgres));
    EXPECT_TRUE(back.batches()[1].runsOn(Engine::Sqlite));
    EXPECT_FALSE(back.batches()[1].runsOn(Engine::Postgres));
    EXPECT_TRUE(back.batches()[2].runsOn(Engine::Postgres));
    EXPECT_FALSE(back.batches()[2].runsOn(Engine::Sqlite));
    EXPECT_EQ(back.batches()[2].firstLine, 6);
}

TEST(CreationScript, ReportsTheLineThatDoesNotDecipher)
{
    const ScriptCipher cipher;
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    buf.write(cipher.encipherLine(QStringLiteral("SELECT 1")) + "\n");
    buf.write("garbage\n");
    buf.seek(0);
    try {
        CreationScript::read(buf, &cipher);
        FAIL();
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 2 行"))) << e.what();
    }
}

class ScriptRun : public kx::test::EngineTest {};

TEST_P(ScriptRun, AFailingBatchLeavesNothingBehind)
{
    const QString m = QString::fromLatin1(CreationScript::kEndFlag);
    const CreationScript s = CreationScript::fromLines(
        {"CREATE TABLE T1 (X INTEGER);", "INSERT INTO T1 VALUES (1)", m, "CREATE TABLE T2 (Y INTEGER)", m,
         "INSERT INTO NO_SUCH_TABLE VALUES (1)", m});
    try {
        s.run(db());
        FAIL() << "the broken batch passed";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 6 行"))) << e.what();
    }
    EXPECT_FALSE(db().dialect().hasTable(db(), QStringLiteral("T1")));
    EXPECT_FALSE(db().dialect().hasTable(db(), QStringLiteral("T2")));
    EXPECT_FALSE(db().inTransaction());
}

TEST_P(ScriptRun, RunsOnlyTheBatchesOfItsEngine)
{
    const QString m = QString::fromLatin1(CreationScript::kEndFlag);
    const CreationScript s = CreationScript::fromLines(
        {"CREATE TABLE T (E VARCHAR(10))", m, "-- engine: sqlite", "INSERT INTO T VALUES ('sqlite')", m,
         "-- engine: postgres", "INSERT INTO T VALUES ('postgres')", m});
    // Each engine runs the unmarked table batch and only its own insert, so the table holds one
    // row naming that engine.
    s.run(db());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT E FROM T")).toString(),
              GetParam() == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
}

INSTANTIATE_ENGINES(ScriptRun);
