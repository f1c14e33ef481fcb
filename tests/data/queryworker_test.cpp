// The query worker: statements answered on its thread over its own session, errors answered rather
// than thrown, a statement dropped while queued never run and one dropped while running stopped in the
// engine, with the next statement answered as usual.
#include "common/testdb.h"
#include "data/kxbackup.h"
#include "data/queryworker.h"
#include "data/serveradmin.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

using namespace kx;
using namespace kx::test;

namespace {

class QueryWorkerTest : public EngineTest {
protected:
    void TearDown() override
    {
        WorkerQuery::setBeforeRun({});
        m_gate.release(100);
        WorkerQuery::waitIdle();
        EngineTest::TearDown();
    }
    QSemaphore m_gate, m_entered;
};

TEST_P(QueryWorkerTest, AnswersRowsAndErrorsAndTakesBackWhatItHasNotBegun)
{
    db().exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, QTY DOUBLE PRECISION)");
    db().exec("INSERT INTO T VALUES (1, 1.5), (2, 2.25), (3, 4)");
    WorkerQuery::setBeforeRun([this] {
        m_entered.release();
        m_gate.tryAcquire(1, 60000);
    });
    WorkerQuery sum = WorkerQuery::start(scratch().link(), Statement{"SELECT SUM(QTY) FROM T WHERE ID >= ?", {2}});
    WorkerQuery bad = WorkerQuery::start(scratch().link(), Statement{"SELECT SUM(QTY) FROM KX_NO_SUCH_TABLE", {}});
    WorkerQuery queued = WorkerQuery::start(scratch().link(), Statement{"DELETE FROM T", {}});
    m_entered.acquire();
    // The first is begun; the third waits and is taken back, never to run.
    EXPECT_FALSE(sum.takeBack());
    EXPECT_TRUE(queued.takeBack());
    m_gate.release(3);
    const WorkerAnswer a = sum.wait();
    ASSERT_FALSE(a.error) << a.error->message().toStdString();
    EXPECT_DOUBLE_EQ(a.rows.value(0, 0).toDouble(), 6.25);
    const WorkerAnswer b = bad.wait();
    ASSERT_TRUE(b.error);
    EXPECT_EQ(b.error->nativeCode(), GetParam() == Engine::Postgres ? QStringLiteral("42P01") : QStringLiteral("1"));
    EXPECT_FALSE(b.error->detail().isEmpty());
    EXPECT_TRUE(queued.wait().cancelled);
    WorkerQuery::waitIdle();
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM T").toInt(), 3);
}

TEST_P(QueryWorkerTest, ADroppedStatementIsStoppedInTheEngine)
{
    // A statement that never ends on its own.
    const QString endless = GetParam() == Engine::Postgres
                                ? QStringLiteral("SELECT pg_sleep(3600)")
                                : QStringLiteral("WITH RECURSIVE R(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM R) SELECT COUNT(*) FROM R");
    WorkerQuery::setBeforeRun([this] { m_entered.release(); });
    WorkerQuery running = WorkerQuery::start(scratch().link(), Statement{endless, {}});
    m_entered.acquire();
    QThread::msleep(200);   // well inside the engine by now
    running.cancel();
    EXPECT_TRUE(running.wait().cancelled);
    // The next statement is answered, not stopped by the request meant for the other.
    const WorkerAnswer next = WorkerQuery::start(scratch().link(), Statement{"SELECT 7", {}}).wait();
    ASSERT_FALSE(next.error) << next.error->message().toStdString();
    EXPECT_EQ(next.rows.value(0, 0).toInt(), 7);
}

// While the worker sums a report's totals, its session on the set is this program's own: a count of the
// other users on the set (the restore's guard) leaves it out, and still counts another user's session.
TEST_P(QueryWorkerTest, ItsSessionIsNotCountedAmongOtherUsers)
{
    const bool pg = GetParam() == Engine::Postgres;
    const QString endless = pg ? QStringLiteral("SELECT pg_sleep(3600)")
                               : QStringLiteral("WITH RECURSIVE R(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM R) SELECT COUNT(*) FROM R");
    WorkerQuery::setBeforeRun([this] { m_entered.release(); });
    WorkerQuery running = WorkerQuery::start(scratch().link(), Statement{endless, {}});
    m_entered.acquire();
    if (pg) {
        QElapsedTimer t;
        t.start();
        while (db().scalar("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'active' "
                           "AND query = 'SELECT pg_sleep(3600)'")
                       .toInt() == 0
               && t.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_EQ(WorkerQuery::sessionsOn(scratch().link()).size(), 1);
    }
    EXPECT_EQ(KxBackup::otherSessions(db()), 0);
    auto other = scratch().connect();
    other->scalar("SELECT 1");
    EXPECT_EQ(KxBackup::otherSessions(db()), pg ? 1 : 0);
    running.cancel();
    EXPECT_TRUE(running.wait().cancelled);
    WorkerQuery::waitIdle();
    EXPECT_TRUE(WorkerQuery::sessionsOn(scratch().link()).isEmpty());
}

// Once the worker has nothing to do, no session of it keeps an account set from being dropped, whichever
// engine keeps the set.
TEST_P(QueryWorkerTest, AnIdleWorkerLeavesTheSetFreeToDrop)
{
    const WorkerAnswer a = WorkerQuery::start(scratch().link(), Statement{"SELECT 7", {}}).wait();
    ASSERT_FALSE(a.error) << a.error->message().toStdString();
    WorkerQuery::waitIdle();
    m_conn.reset();
    const ServerAdmin admin(scratch().serverLink());
    EXPECT_NO_THROW(admin.drop(scratch().link().database()));
    EXPECT_FALSE(admin.exists(scratch().link().database()));
}

INSTANTIATE_ENGINES(QueryWorkerTest);

} // namespace
