#include "common/testdb.h"
#include "data/dataset.h"
#include "data/procedures.h"

#include <QDate>
#include <QThread>

#include <atomic>
#include <thread>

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

// A refusal raised inside the database reaches the operator in its own words, whichever way the statement
// went: without the engine's severity, the lines it adds (context, detail, the statement's line and caret)
// or its code. The error log keeps the engine's whole text beside the statement.
TEST_P(ConnectionTest, ARefusalFromTheDatabaseIsToldInItsOwnWords)
{
    const QString refusal = QStringLiteral("单据所在的会计期间已经结帐，不能保存单据，请重新进入系统");
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, YYYYMM VARCHAR(6))");
    if (GetParam() == Engine::Postgres) {
        db().exec("CREATE FUNCTION kx_t_guard() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                  "IF NEW.yyyymm < '202701' THEN RAISE EXCEPTION '" + refusal + "'; END IF; RETURN NEW; END $$");
        db().exec("CREATE TRIGGER T_GUARD BEFORE INSERT ON T FOR EACH ROW EXECUTE FUNCTION kx_t_guard()");
    } else {
        db().exec("CREATE TRIGGER T_GUARD BEFORE INSERT ON T FOR EACH ROW WHEN NEW.YYYYMM < '202701' BEGIN "
                  "SELECT RAISE(ABORT, '" + refusal + "'); END");
    }
    const auto failure = [](const std::function<void()>& run) -> DbError {
        try {
            run();
        } catch (const DbError& e) {
            return e;
        }
        return DbError(QStringLiteral("no error"), Engine::Sqlite);
    };
    const struct {
        const char* road;
        std::function<void()> run;
    } refused[] = {
        {"values bound", [&] { db().exec("INSERT INTO T (ID, YYYYMM) VALUES (?, ?)", {1, "202612"}); }},
        {"as it stands", [&] { db().exec("INSERT INTO T (ID, YYYYMM) VALUES (1, '202612')"); }},
        {"in a transaction", [&] {
             Transaction tx(db());
             db().exec("INSERT INTO T (ID, YYYYMM) VALUES (?, ?)", {1, "202612"});
             tx.commit();
         }},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.road);
        const DbError e = failure(r.run);
        EXPECT_EQ(e.message(), refusal);
        if (GetParam() == Engine::Postgres) {
            EXPECT_EQ(e.nativeCode(), "P0001");
            EXPECT_TRUE(e.detail().contains("kx_t_guard")) << e.detail().toStdString();
        }
        EXPECT_TRUE(e.detail().contains("SQL: INSERT INTO T")) << e.detail().toStdString();
    }
    // The engine's own failures keep its words for what went wrong, and nothing else.
    for (const char* sql : {"INSERT INTO T (ID, YYYYMM) VALUES (1, '202701'), (1, '202701')", "SELECT ID FORM T",
                            "SELECT NOPE FROM T"}) {
        SCOPED_TRACE(sql);
        const DbError e = failure([&] { db().query(QString::fromLatin1(sql)); });
        EXPECT_FALSE(e.message().contains('\n')) << e.message().toStdString();
        for (const char* decoration : {"ERROR:", "LINE 1", "DETAIL:", "(", "^"})
            EXPECT_FALSE(e.message().contains(QLatin1String(decoration))) << e.message().toStdString();
        EXPECT_FALSE(e.message().isEmpty());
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

// A server or role that writes strings the old way by default (standard_conforming_strings = off) changes
// nothing: text with backslashes is stored as typed, bound or quoted, and the filters built from typed
// text find the rows that hold it, from the first statement of the session and after a reconnection.
TEST_P(ConnectionTest, BackslashesAreStoredAsTypedWhereTheServerWritesStringsTheOldWay)
{
    std::unique_ptr<Connection> own;
    Connection* c = &db();
    if (GetParam() == Engine::Postgres) {
        const QString role = QStringLiteral("kxt_oldstrings");
        auto admin = Connection::open(postgresServerLink());
        admin->exec("DO $$ BEGIN CREATE ROLE " + role + " LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$");
        admin->exec("ALTER ROLE " + role + " SET standard_conforming_strings = off");
        admin->exec("ALTER DATABASE " + scratch().link().database() + " OWNER TO " + role);
        const LinkString link = scratch().link();
        own = Connection::open(LinkString::postgres(link.host(), link.port(), role, QString(), link.database()));
        c = own.get();
    }
    c->exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40))");
    const QStringList names = {"x\\", "a\\b", "\\\\", "C:\\temp\\new", "50%\\_", "it's\\", "张\\三", "a_b", "ab"};
    for (int i = 0; i < names.size(); ++i) {
        if (i % 2)
            c->exec("INSERT INTO T (ID, NAME) VALUES (?, ?)", {i, names[i]});
        else
            c->exec(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (%1, %2)").arg(i).arg(Dialect::quote(names[i])));
    }
    const auto check = [&] {
        const RowSet stored = c->query("SELECT NAME FROM T ORDER BY ID");
        ASSERT_EQ(stored.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(stored.value(i, 0).toString(), names[i]);
        for (const QString probe : {"\\", "x\\", "\\b", "\\\\", "\\t", "%\\_", "_", "'s\\", "张\\"}) {
            SCOPED_TRACE(probe.toStdString());
            const int holding = int(std::count_if(names.begin(), names.end(), [&](const QString& n) { return n.contains(probe); }));
            const QString like = " WHERE NAME " + c->dialect().likeOp() + " %1 ESCAPE '\\'";
            EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T" + like.arg("?"), {Dialect::containsPattern(probe)}).toInt(), holding);
            EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T" + like.arg(Dialect::quote(Dialect::containsPattern(probe)))).toInt(), holding);
            EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM T WHERE NAME = ?", {probe}).toInt(), int(names.count(probe)));
        }
    };
    check();
    c->reopen(c->link());
    check();
}

// A table or view is found by its name in any case; an index, a missing name or a dropped table is not, and a
// table another session made after this one read the schema is found too.
TEST_P(ConnectionTest, ATableIsFoundByNameInAnyCaseWhoeverMadeIt)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
    db().exec("CREATE VIEW V_T AS SELECT ID FROM T");
    db().exec("CREATE INDEX IX_T_NAME ON T (NAME)");
    db().exec("CREATE TABLE GONE (ID INTEGER)");
    db().exec("DROP TABLE GONE");
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"T", true}, {"t", true}, {"V_T", true}, {"v_t", true}, {"IX_T_NAME", false}, {"GONE", false}, {"NONE", false}};
    for (const auto& k : cases) {
        EXPECT_EQ(db().hasTable(QString::fromLatin1(k.name)), k.found) << k.name;
        EXPECT_EQ(db().dialect().hasTable(db(), QString::fromLatin1(k.name)), k.found) << k.name;
    }
    auto other = Connection::open(db().link());
    other->exec("CREATE TABLE LATER (ID INTEGER)");
    Transaction tx(db());
    EXPECT_TRUE(db().hasTable("LATER"));
    EXPECT_TRUE(db().hasTable("later"));
}

TEST_P(ConnectionTest, AKeptQueryIsReadOnceASessionAndAfreshInTheNext)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
    db().exec("INSERT INTO T VALUES (1, 'A')");
    const QString sql = "SELECT NAME FROM T ORDER BY ID";
    const auto names = [](const RowSet& r) {
        QStringList out;
        for (int i = 0; i < r.size(); ++i)
            out << r.value(i, 0).toString();
        return out;
    };
    EXPECT_EQ(names(db().queryKept(sql)), QStringList{"A"});
    db().exec("INSERT INTO T VALUES (2, 'B')");
    const qint64 sent = db().statementCount();
    EXPECT_EQ(names(db().queryKept(sql)), QStringList{"A"});
    EXPECT_EQ(db().statementCount(), sent);
    // Another text is read on its own; a new session reads every text afresh.
    EXPECT_EQ(names(db().queryKept(sql + " DESC")), (QStringList{"B", "A"}));
    db().reopen(db().link());
    EXPECT_EQ(names(db().queryKept(sql)), (QStringList{"A", "B"}));
}

// A statement with values is prepared once a session: on PostgreSQL the second run is one exchange with the
// server where the first prepared it too. A new session prepares it again.
TEST_P(ConnectionTest, AStatementWithValuesIsPreparedOnceASession)
{
    const bool pg = GetParam() == Engine::Postgres;
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
    const QString add = "INSERT INTO T (ID, NAME) VALUES (?, ?)";
    const QString name = "SELECT NAME FROM T WHERE ID = ?";
    const auto trips = [&](const std::function<void()>& f) {
        const qint64 before = db().roundTrips();
        f();
        return db().roundTrips() - before;
    };
    EXPECT_EQ(trips([&] { db().exec(add, {1, "A"}); }), pg ? 2 : 1);
    EXPECT_EQ(trips([&] { db().exec(add, {2, "B"}); }), 1);
    EXPECT_EQ(trips([&] { EXPECT_EQ(db().scalar(name, {1}).toString(), "A"); }), pg ? 2 : 1);
    EXPECT_EQ(trips([&] { EXPECT_EQ(db().scalar(name, {2}).toString(), "B"); }), 1);
    // A transaction's begin and commit are exchanges of their own.
    EXPECT_EQ(trips([&] {
                  Transaction tx(db());
                  db().exec(add, {3, "C"});
                  tx.commit();
              }),
              3);

    // Another session, here on another database: the same texts are prepared there and read its rows.
    ScratchDatabase other(GetParam());
    {
        auto c = other.connect();
        c->exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))");
        c->exec("INSERT INTO T (ID, NAME) VALUES (1, 'X')");
    }
    db().reopen(other.link());
    EXPECT_EQ(db().scalar(name, {1}).toString(), "X");
    db().exec(add, {2, "Y"});
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM T").toInt(), 2);

    // Past what a session keeps, the least used statements go and come back when asked for again.
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT %1 + ?").arg(i), {1}).toInt(), i + 1);
    EXPECT_EQ(db().scalar(name, {2}).toString(), "Y");
    const QString kept = "SELECT COUNT(*) FROM pg_prepared_statements";
    if (pg)
        EXPECT_LE(db().scalar(kept).toInt(), 256);

    // A change of the schema on this connection lets go of every statement kept.
    db().exec("CREATE INDEX IX_T_NAME ON T (NAME)");
    if (pg)
        EXPECT_EQ(db().scalar(kept).toInt(), 0);
    EXPECT_EQ(db().scalar(name, {2}).toString(), "Y");
}

// A kept statement is planned for the values of each run, as one prepared afresh: a plan kept for any value
// would read every row of a long history for a period that holds a few of them.
TEST_P(ConnectionTest, AKeptStatementIsPlannedForTheValuesOfEachRun)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, P INTEGER)");
    db().exec("INSERT INTO T (ID, P) WITH RECURSIVE G (N) AS (SELECT 1 UNION ALL SELECT N + 1 FROM G WHERE N < 20000)"
              " SELECT N, CASE WHEN N <= 5 THEN 2 ELSE 1 END FROM G");
    db().exec("CREATE INDEX IX_T_P ON T (P)");
    db().exec("ANALYZE T");
    const QString count = "SELECT COUNT(*) FROM T WHERE P = ?";
    // Runs for the period that holds nearly every row, then one for a period of five rows.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(db().scalar(count, {1}).toInt(), 19995);
    EXPECT_EQ(db().scalar(count, {2}).toInt(), 5);
    if (GetParam() != Engine::Postgres)
        return;   // the embedded engine plans a kept statement again when its values can change the plan
    const RowSet plans = db().query("SELECT generic_plans, custom_plans FROM pg_prepared_statements WHERE statement LIKE '%FROM T WHERE P%'");
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans.value(0, 0).toInt(), 0);
    EXPECT_EQ(plans.value(0, 1).toInt(), 10);
}

// A statement kept from before a change of the table it reads reads the table as it is now: changed on this
// connection, by another session, or inside a transaction.
TEST_P(ConnectionTest, AKeptStatementReadsTheTableAsItIsAfterItsColumnsChange)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, A VARCHAR(10))");
    db().exec("INSERT INTO T (ID, A) VALUES (1, 'a')");
    const QString all = "SELECT * FROM T WHERE ID = ?";
    const QString named = "SELECT T.ID, T.A FROM T WHERE ID = ?";
    const QString add = "UPDATE T SET A = ? WHERE ID = ?";
    EXPECT_EQ(db().query(all, {1}).columns.size(), 2);
    EXPECT_EQ(db().query(named, {1}).value(0, "A").toString(), "a");
    db().exec(add, {"b", 1});

    db().exec("ALTER TABLE T ADD COLUMN B VARCHAR(10)");
    EXPECT_EQ(db().query(all, {1}).columns.size(), 3);
    EXPECT_EQ(db().query(named, {1}).value(0, "A").toString(), "b");

    // Changed by another session (SQLite's own statements notice it as they run).
    auto other = scratch().connect();
    other->exec("ALTER TABLE T ADD COLUMN C VARCHAR(10)");
    db().exec(add, {"c", 1});
    EXPECT_EQ(db().query(named, {1}).value(0, "A").toString(), "c");
    EXPECT_EQ(db().query(all, {1}).columns.size(), 4);

    other->exec("ALTER TABLE T ADD COLUMN D VARCHAR(10)");
    Transaction tx(db());
    db().exec(add, {"d", 1});
    EXPECT_EQ(db().query(named, {1}).value(0, "A").toString(), "d");
    EXPECT_EQ(db().query(all, {1}).columns.size(), 5);
    tx.commit();
    EXPECT_EQ(other->scalar("SELECT A FROM T WHERE ID = 1").toString(), "d");
}

// Another program on the same set writes between a transaction's first read and its first write, as a
// second workstation saving a bill while this one posts: both are kept.
TEST_P(ConnectionTest, ATransactionThatReadsFirstSavesWhileAnotherProgramWrites)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, QTY INTEGER)");
    db().exec("INSERT INTO T (ID, QTY) VALUES (1, 0)");
    db().exec("INSERT INTO T (ID, QTY) VALUES (2, 0)");
    Transaction tx(db());
    const int before = db().scalar("SELECT QTY FROM T WHERE ID = 1").toInt();
    std::atomic<bool> otherDone{false};
    QString otherError;
    std::thread other([&] {
        try {
            auto c = Connection::open(scratch().link());
            Transaction t(*c);
            c->exec("UPDATE T SET QTY = QTY + 1 WHERE ID = 2");
            t.commit();
        } catch (const KxError& e) {
            otherError = e.message();
        }
        otherDone = true;
    });
    // The other program's moment to write, as it would come between this read and this write.
    for (int i = 0; i < 50 && !otherDone; ++i)
        QThread::msleep(10);
    try {
        db().exec("UPDATE T SET QTY = ? WHERE ID = 1", {before + 1});
        tx.commit();
    } catch (const KxError& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    other.join();
    EXPECT_EQ(otherError, QString());
    EXPECT_EQ(db().scalar("SELECT SUM(QTY) FROM T").toInt(), 2);
}

INSTANTIATE_ENGINES(ConnectionTest);

// A server restart as the program sees it: the session ends under it. On PostgreSQL another session
// terminates it; SQLite has no server, and there the same steps simply go on working.
class LostConnectionTest : public EngineTest {
protected:
    void endSession()
    {
        if (GetParam() != Engine::Postgres)
            return;
        auto admin = scratch().connect();
        const QVariant pid = db().scalar("SELECT pg_backend_pid()");
        ASSERT_TRUE(admin->scalar("SELECT pg_terminate_backend(?)", {pid}).toBool());
        // The server takes a moment to end the session.
        for (int i = 0; i < 200; ++i) {
            if (admin->scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?", {pid}).toInt() == 0)
                break;
            QThread::msleep(10);
        }
    }
    bool postgres() const { return GetParam() == Engine::Postgres; }
    // The statement's error, or "" when it ran.
    template <typename F>
    QString errorOf(F&& f)
    {
        try {
            f();
        } catch (const DbError& e) {
            EXPECT_FALSE(e.nativeCode().isEmpty());
            return e.message();
        }
        return QString();
    }
    int count() { return db().scalar("SELECT COUNT(*) FROM T").toInt(); }
};

TEST_P(LostConnectionTest, NextOperationOutsideATransactionConnectsAgain)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    db().exec("INSERT INTO T VALUES (1)");
    const int session = db().session();
    endSession();
    // The operation that finds the session gone is told in the system's words and is not run again.
    EXPECT_EQ(errorOf([&] { db().exec("INSERT INTO T VALUES (?)", {2}); }), postgres() ? Connection::lostMessage() : QString());
    EXPECT_EQ(db().isLost(), postgres());
    EXPECT_TRUE(db().isOpen());
    // The next one connects again, with the session's settings.
    EXPECT_EQ(count(), postgres() ? 1 : 2);
    EXPECT_FALSE(db().isLost());
    EXPECT_EQ(db().session(), session + (postgres() ? 1 : 0));
    EXPECT_EQ(db().scalar(postgres() ? "SELECT current_setting('datestyle')" : "PRAGMA foreign_keys").toString(), postgres() ? "ISO, YMD" : "1");

    // Beginning a transaction on a lost connection connects again first.
    endSession();
    EXPECT_EQ(errorOf([&] {
                  Transaction tx(db());
                  db().exec("INSERT INTO T VALUES (3)");
                  tx.commit();
              }),
              QString());
    EXPECT_EQ(count(), postgres() ? 2 : 3);
}

// Whichever way the first statement after the end reaches the server (sent as it is, prepared, read by a
// data set), the operator is told in the system's words, never the server's own text; the statement is
// not run twice, and the next one connects again.
TEST_P(LostConnectionTest, EveryKindOfStatementTellsTheEndInTheSystemsWordsAndTheNextConnects)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    db().exec("INSERT INTO T VALUES (1)");
    int next = 2;
    const struct {
        const char* road;
        std::function<void()> run;
        int adds;   // rows the statement adds when it runs
    } cases[] = {
        {"query as it is", [&] { db().query("SELECT COUNT(*) FROM T"); }, 0},
        {"query with values", [&] { db().query("SELECT COUNT(*) FROM T WHERE ID > ?", {0}); }, 0},
        {"scalar", [&] { db().scalar("SELECT MAX(ID) FROM T"); }, 0},
        {"kept query", [&] { db().queryKept("SELECT MIN(ID) FROM T"); }, 0},
        {"read step by step", [&] { db().openText("SELECT ID FROM T"); }, 0},
        {"exec as it is", [&] { db().exec(QStringLiteral("INSERT INTO T VALUES (%1)").arg(next++)); }, 1},
        {"exec with values", [&] { db().exec("INSERT INTO T VALUES (?)", {next++}); }, 1},
        {"script", [&] { db().execScript(QStringLiteral("INSERT INTO T VALUES (%1)").arg(next++)); }, 1},
        {"data set", [&] {
             DataSet ds(&db());
             ds.setSql("SELECT ID FROM T ORDER BY ID");
             ds.open();
         }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        const int before = count();
        const int session = db().session();
        endSession();
        EXPECT_EQ(errorOf(c.run), postgres() ? Connection::lostMessage() : QString());
        EXPECT_EQ(db().isLost(), postgres());
        // The next statement connects again and finds the failed one not run.
        EXPECT_EQ(count(), before + (postgres() ? 0 : c.adds));
        EXPECT_EQ(db().session(), session + (postgres() ? 1 : 0));
        EXPECT_EQ(errorOf(c.run), QString());
        EXPECT_EQ(count(), before + c.adds + (postgres() ? 0 : c.adds));
    }
}

// A statement kept prepared in a session that ends is told lost once, as any other, and prepared again in the
// next session.
TEST_P(LostConnectionTest, AKeptStatementIsPreparedAgainAfterTheSessionEnds)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    const QString add = "INSERT INTO T VALUES (?)";
    const QString has = "SELECT COUNT(*) FROM T WHERE ID = ?";
    db().exec(add, {1});
    EXPECT_EQ(db().scalar(has, {1}).toInt(), 1);
    endSession();
    EXPECT_EQ(errorOf([&] { db().exec(add, {2}); }), postgres() ? Connection::lostMessage() : QString());
    EXPECT_EQ(errorOf([&] { db().exec(add, {3}); }), QString());
    EXPECT_EQ(db().scalar(has, {3}).toInt(), 1);
    endSession();
    EXPECT_EQ(errorOf([&] { db().scalar(has, {1}); }), postgres() ? Connection::lostMessage() : QString());
    EXPECT_EQ(db().scalar(has, {1}).toInt(), 1);
    EXPECT_EQ(count(), postgres() ? 2 : 3);
}

TEST_P(LostConnectionTest, TransactionCutOffIsUndoneAndItsErrorKept)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    // A statement inside the transaction finds the session gone; undoing it does not replace that error.
    QString told;
    try {
        Transaction tx(db());
        db().exec("INSERT INTO T VALUES (1)");
        endSession();
        try {
            db().exec("INSERT INTO T VALUES (2)");
            tx.commit();
        } catch (const DbError& e) {
            told = e.message();
            tx.rollback();
        }
    } catch (const DbError& e) {
        told = "rollback replaced the error: " + e.message();
    }
    EXPECT_EQ(told, postgres() ? Connection::lostMessage() : QString());
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count(), postgres() ? 0 : 2);

    // The session goes between the last statement and the commit: the program cannot know whether the
    // server took the commit, and says so; here it had not.
    db().exec("DELETE FROM T");
    const QString atCommit = errorOf([&] {
        Transaction tx(db());
        db().exec("INSERT INTO T VALUES (5)");
        endSession();
        tx.commit();
    });
    EXPECT_EQ(atCommit, postgres() ? QStringLiteral("提交时与数据库服务器的连接断开，无法确定本次操作是否已保存，请查看数据后再操作。") : QString());
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count(), postgres() ? 0 : 1);

    // A procedure (one transaction of its own) cut off in the middle.
    auto& reg = ProcRegistry::instance();
    const ProcBody old = reg.replace("KX_TEST_CUT", [this](Connection& c, const QVariantList&) {
        c.exec("INSERT INTO T VALUES (7)");
        endSession();
        c.exec("INSERT INTO T VALUES (8)");
        return ProcResult{};
    });
    EXPECT_EQ(errorOf([&] { db().call("KX_TEST_CUT"); }), postgres() ? Connection::lostMessage() : QString());
    reg.replace("KX_TEST_CUT", old);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM T WHERE ID IN (7, 8)").toInt(), postgres() ? 0 : 2);
}

TEST_P(LostConnectionTest, PagedReadingTellsTheLossAndThenAsksToReopen)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY)");
    for (int i = 0; i < 10; ++i)
        db().exec("INSERT INTO T VALUES (?)", {i});
    DataSet ds(&db());
    ds.setSql("SELECT ID FROM T ORDER BY ID");
    ds.setPacketSize(3);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 3);
    endSession();
    EXPECT_EQ(errorOf([&] { ds.fetchMore(3); }), postgres() ? Connection::lostMessage() : QString());
    if (postgres()) {
        // Another statement connects again; the cursor of the earlier session is gone with it.
        EXPECT_EQ(count(), 10);
        EXPECT_EQ(errorOf([&] { ds.fetchMore(3); }), QString());   // nothing more to read, no error
        EXPECT_EQ(ds.recordCount(), 3);
    }
    ds.close();
    ds.open();
    ds.fetchAll();
    EXPECT_EQ(ds.recordCount(), 10);
}

INSTANTIATE_ENGINES(LostConnectionTest);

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
