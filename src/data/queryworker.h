#pragma once
// Statements answered away from the thread that asks for them, so that a window stays answering while
// a long statement runs (a report's totals over a long history). The program has one worker thread; it
// runs the statements in turn, each over a connection of its own to the asker's database (a connection
// belongs to the thread that opened it). Its connections are opened when a statement comes; a server
// session is closed as soon as nothing is waiting, so none stays on an account set between statements,
// and the session on an embedded file is kept for the next statement on that file until the set is
// dropped or replaced (closeSessions) or a minute passes without one.
// The asker holds a WorkerQuery: a future that finishes with the answer (a QFutureWatcher brings it to
// the asker's event loop), which it can also wait for, take back to run itself, or drop.
#include "data/dberror.h"
#include "data/linkstring.h"
#include "data/rowset.h"
#include "data/rowstream.h"

#include <QFuture>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace kx {

// What the worker answers: the statement's rows, or the error it met (the engine's, or opening the
// connection). A statement dropped by its asker answers `cancelled` and nothing else.
struct WorkerAnswer {
    RowSet rows;
    std::optional<DbError> error;
    bool cancelled = false;
};

class WorkerQuery {
public:
    WorkerQuery() = default;
    // Queues a statement for the worker, to run over a connection to the database of link.
    static WorkerQuery start(const LinkString& link, const Statement& statement);

    bool isNull() const { return !m_job; }
    // Finishes once the answer is in.
    QFuture<WorkerAnswer> future() const;
    // Takes the statement back when the worker has not begun it: true when it did (the statement is not
    // run, and its future answers `cancelled`); the asker then runs it itself.
    bool takeBack();
    // The answer, waiting while the worker runs the statement.
    WorkerAnswer wait() const;
    // Drops the statement without waiting: a queued one is never run, a running one is stopped in the
    // engine (SQLite is interrupted, PostgreSQL is sent a cancel request).
    void cancel();

    // Tests: run on the worker thread before each statement, to hold the worker while a test acts.
    static void setBeforeRun(std::function<void()> hook);
    // Returns once the worker has nothing queued or running and has closed its server sessions.
    static void waitIdle();
    // Closes the session the idle worker keeps on an embedded file, so that the file can be removed or
    // replaced; does nothing while the worker runs a statement.
    static void closeSessions();
    // The server processes of the worker's sessions open on the database of link (PostgreSQL; none on
    // SQLite): this program's own, never another user's.
    static QList<int> sessionsOn(const LinkString& link);

    struct Job;

private:
    std::shared_ptr<Job> m_job;
};

} // namespace kx
