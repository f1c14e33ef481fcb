#include "data/queryworker.h"

#include "data/connection.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace kx {

struct WorkerQuery::Job {
    LinkString link;
    Statement statement;
    QPromise<WorkerAnswer> promise;
    QFuture<WorkerAnswer> future;

    // Guards what the asker and the worker both touch.
    std::mutex mutex;
    enum class State { Queued, Running, Done } state = State::Queued;
    bool cancelled = false;
    // While the statement runs: how the asker stops it in the engine, and whether it was asked to.
    sqlite3* sqlite = nullptr;
    PGcancel* pgCancel = nullptr;
    bool stopSent = false;
    // Read by the engine while the statement runs: SQLite forgets an interrupt that comes before the
    // statement's first step, so the statement also asks this flag as it goes.
    std::atomic<bool> stopWanted{false};

    // The asker's thread or the worker's: asks the engine to stop a running statement (under the mutex).
    void stopLocked()
    {
        cancelled = true;
        stopWanted = true;
        if (state != State::Running)
            return;
        if (sqlite) {
            sqlite3_interrupt(sqlite);
            stopSent = true;
        }
        if (pgCancel) {
            char reason[256];
            PQcancel(pgCancel, reason, int(sizeof reason));
            stopSent = true;
        }
    }

    void answer(WorkerAnswer a)
    {
        promise.addResult(std::move(a));
        promise.finish();
    }
};

namespace {

// The engine's handles of a connection, from its driver (the driver and the program share the system's
// libraries); null where the driver is of the other engine or hands out none.
// SQLite asks this every thousand steps of a running statement; non-zero stops it as an interrupt does.
int stopWantedProgress(void* job)
{
    return static_cast<WorkerQuery::Job*>(job)->stopWanted.load() ? 1 : 0;
}

sqlite3* sqliteHandle(QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

PGconn* postgresHandle(QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

// The worker's open sessions on PostgreSQL, by the link they were opened with: the server's process of
// each, so that a count of the other users on a set leaves this program's own worker out.
std::mutex g_sessionMutex;
std::map<QString, std::pair<LinkString, int>> g_sessions;

void noteSession(const QString& key, const LinkString& link, Connection& c)
{
    if (PGconn* pg = postgresHandle(c.db())) {
        std::lock_guard g(g_sessionMutex);
        g_sessions[key] = {link, PQbackendPID(pg)};
    }
}

// After the session is closed: a process noted a moment longer than it lives is left out of a count it
// is no longer in.
void forgetSessions(const QString& key = QString())
{
    std::lock_guard g(g_sessionMutex);
    if (key.isNull())
        g_sessions.clear();
    else
        g_sessions.erase(key);
}

class Worker {
public:
    static Worker& instance()
    {
        static Worker w;
        return w;
    }
    ~Worker() { stop(); }

    void push(std::shared_ptr<WorkerQuery::Job> job)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable()) {
            m_stopping = false;
            m_thread = std::thread([this] { loop(); });
            // The worker leaves with the application, before the database drivers go.
            if (QCoreApplication::instance())
                qAddPostRoutine([] { Worker::instance().stop(); });
        }
        m_queue.push_back(std::move(job));
        m_busy = true;
        m_wake.notify_one();
    }

    void waitIdle()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_busy; });
    }

    // Drops whatever is queued or running and ends the thread.
    void stop()
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            return;
        m_stopping = true;
        for (const auto& job : m_queue) {
            std::lock_guard g(job->mutex);
            job->cancelled = true;
        }
        if (m_current) {
            std::lock_guard g(m_current->mutex);
            m_current->stopLocked();
        }
        m_wake.notify_one();
        lock.unlock();
        m_thread.join();
        m_thread = std::thread();
    }

    void setHook(std::function<void()> hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

    // Asks the worker to close the sessions it keeps while idle, and waits until it has; returns at once
    // while it runs a statement (the caller then finds the set in use, as it would any session).
    void closeSessions()
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable() || m_busy || !m_keeping)
            return;
        m_closeWanted = true;
        m_wake.notify_one();
        m_idle.wait(lock, [this] { return !m_keeping || m_busy; });
    }

private:
    // A session on an embedded file is kept between statements for a while: opening one reads the
    // file's whole schema, and that work, done again for every report's totals, shared the memory
    // allocator with the window painting its first page. A server session is closed as soon as nothing
    // is waiting, so that it never counts as a user of the set; the embedded one is closed before a set
    // is dropped or replaced, and after a minute without statements.
    static constexpr auto kKeepIdle = std::chrono::seconds(60);

    static bool keptWhileIdle(const LinkString& link) { return link.engine() == Engine::Sqlite; }

    void loop()
    {
        std::map<QString, std::unique_ptr<Connection>> open;
        std::unique_lock lock(m_mutex);
        bool expired = false;
        for (;;) {
            if (m_queue.empty()) {
                const bool all = m_closeWanted || m_stopping || expired;
                std::vector<std::unique_ptr<Connection>> closing;
                for (auto it = open.begin(); it != open.end();)
                    if (all || !it->second || !keptWhileIdle(it->second->link())) {
                        closing.push_back(std::move(it->second));
                        it = open.erase(it);
                    } else
                        ++it;
                if (!closing.empty()) {
                    lock.unlock();
                    closing.clear();
                    forgetSessions();
                    lock.lock();
                    continue;
                }
                expired = false;
                m_closeWanted = false;
                m_keeping = !open.empty();
                m_busy = false;
                m_idle.notify_all();
                if (m_stopping)
                    return;
                const auto woken = [this] { return m_stopping || m_closeWanted || !m_queue.empty(); };
                if (open.empty())
                    m_wake.wait(lock, woken);
                else
                    expired = !m_wake.wait_for(lock, kKeepIdle, woken);
                continue;
            }
            m_current = std::move(m_queue.front());
            m_queue.pop_front();
            const std::shared_ptr<WorkerQuery::Job> job = m_current;
            const std::function<void()> hook = m_hook;
            lock.unlock();
            // Only the session of the set asked about stays: one on another set is closed first.
            for (auto it = open.begin(); it != open.end();)
                if (it->first == job->link.toString())
                    ++it;
                else {
                    forgetSessions(it->first);
                    it = open.erase(it);
                }
            run(*job, open, hook);
            lock.lock();
            m_current.reset();
        }
    }

    static void run(WorkerQuery::Job& job, std::map<QString, std::unique_ptr<Connection>>& open, const std::function<void()>& hook)
    {
        {
            std::lock_guard g(job.mutex);
            if (job.cancelled) {
                job.state = WorkerQuery::Job::State::Done;
                job.answer(WorkerAnswer{{}, {}, true});
                return;
            }
            job.state = WorkerQuery::Job::State::Running;
        }
        if (hook)
            hook();
        const QString key = job.link.toString();
        WorkerAnswer a;
        try {
            std::unique_ptr<Connection>& c = open[key];
            if (!c) {
                c = Connection::open(job.link);
                noteSession(key, job.link, *c);
            }
            bool run = true;
            {
                std::lock_guard g(job.mutex);
                run = !job.cancelled;
                job.sqlite = sqliteHandle(c->db());
                if (job.sqlite)
                    sqlite3_progress_handler(job.sqlite, 1000, &stopWantedProgress, &job);
                if (PGconn* pg = postgresHandle(c->db()))
                    job.pgCancel = PQgetCancel(pg);
            }
            if (run)
                a.rows = c->query(job.statement.sql, job.statement.params);
        } catch (const DbError& e) {
            a.error = e;
        } catch (const KxError& e) {
            a.error = DbError(e.message(), job.link.engine());
        } catch (const std::exception& e) {
            a.error = DbError(QString::fromLocal8Bit(e.what()), job.link.engine());
        }
        bool stopped = false;
        {
            std::lock_guard g(job.mutex);
            if (job.sqlite)
                sqlite3_progress_handler(job.sqlite, 0, nullptr, nullptr);
            if (job.pgCancel)
                PQfreeCancel(job.pgCancel);
            job.pgCancel = nullptr;
            job.sqlite = nullptr;
            job.state = WorkerQuery::Job::State::Done;
            stopped = job.stopSent;
            if (job.cancelled)
                a = WorkerAnswer{{}, {}, true};
        }
        // A stop request may still be on its way to the session: the next statement gets a new one.
        if (stopped) {
            open.erase(key);
            forgetSessions(key);
        }
        job.answer(std::move(a));
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<std::shared_ptr<WorkerQuery::Job>> m_queue;
    std::shared_ptr<WorkerQuery::Job> m_current;
    std::function<void()> m_hook;
    std::thread m_thread;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_closeWanted = false;
    bool m_keeping = false;   // idle with a session kept open
};

} // namespace

WorkerQuery WorkerQuery::start(const LinkString& link, const Statement& statement)
{
    auto job = std::make_shared<Job>();
    job->link = link;
    job->statement = statement;
    job->future = job->promise.future();
    job->promise.start();
    WorkerQuery q;
    q.m_job = job;
    Worker::instance().push(std::move(job));
    return q;
}

QFuture<WorkerAnswer> WorkerQuery::future() const
{
    return m_job ? m_job->future : QFuture<WorkerAnswer>();
}

bool WorkerQuery::takeBack()
{
    if (!m_job)
        return false;
    std::lock_guard g(m_job->mutex);
    if (m_job->state != Job::State::Queued)
        return false;
    m_job->cancelled = true;
    return true;
}

WorkerAnswer WorkerQuery::wait() const
{
    if (!m_job)
        return WorkerAnswer{{}, {}, true};
    QFuture<WorkerAnswer> f = m_job->future;
    f.waitForFinished();
    return f.resultCount() > 0 ? f.result() : WorkerAnswer{{}, {}, true};
}

void WorkerQuery::cancel()
{
    if (!m_job)
        return;
    std::lock_guard g(m_job->mutex);
    m_job->stopLocked();
}

void WorkerQuery::setBeforeRun(std::function<void()> hook)
{
    Worker::instance().setHook(std::move(hook));
}

void WorkerQuery::waitIdle()
{
    Worker::instance().waitIdle();
}

void WorkerQuery::closeSessions()
{
    Worker::instance().closeSessions();
}

QList<int> WorkerQuery::sessionsOn(const LinkString& link)
{
    QList<int> pids;
    if (link.engine() != Engine::Postgres)
        return pids;
    std::lock_guard g(g_sessionMutex);
    for (const auto& [key, session] : g_sessions) {
        const LinkString& l = session.first;
        if (l.engine() == Engine::Postgres && l.host().compare(link.host(), Qt::CaseInsensitive) == 0 && l.port() == link.port()
            && l.database().compare(link.database(), Qt::CaseInsensitive) == 0)
            pids << session.second;
    }
    return pids;
}

} // namespace kx
