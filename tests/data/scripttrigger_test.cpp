#include "common/testdb.h"

using namespace kx;
using namespace kx::test;

// A script may hold a SQLite trigger whose body has statements of its own; the statements after it still
// run. (PostgreSQL trigger bodies live in functions, kept whole by their dollar quotes.)
TEST(ScriptTrigger, TriggerBodyStaysOneStatement)
{
    ScratchDatabase scratch(Engine::Sqlite);
    auto db = scratch.connect();
    db->execScript("CREATE TABLE T (ID INTEGER PRIMARY KEY, N INTEGER); CREATE TABLE L (N INTEGER);\n"
                   "CREATE TRIGGER T_LOG AFTER INSERT ON T FOR EACH ROW BEGIN\n"
                   "  INSERT INTO L (N) VALUES (NEW.N);\n  INSERT INTO L (N) VALUES (NEW.N * 10);\nEND;\n"
                   "INSERT INTO T (ID, N) VALUES (1, 2)");
    EXPECT_EQ(db->scalar("SELECT SUM(N) FROM L").toInt(), 22);
}
