/*
 * Creates and removes per-test databases on SQLite or PostgreSQL and gives EngineTest a connection
 * to one. Names join a prefix, the process id and a per-process counter, so parallel test programs
 * and repeated tests get distinct names. SQLite databases live in a temporary folder. PostgreSQL
 * ones are created on the server named by KX_TEST_PG, empty or copied from a template, and are
 * dropped by the destructor.
 */
#include "testdb.h"

#include "data/serveradmin.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>

namespace kx::test {

namespace {
QAtomicInt g_seq;
}

const char* engineName(Engine e)
{
    return e == Engine::Sqlite ? "Sqlite" : "Postgres";
}

LinkString postgresServerLink(const QString& database)
{
    const QByteArray env = qgetenv("KX_TEST_PG");
    if (env.isEmpty()) {
        // Records a failure and then throws, so a missing server fails the test instead of
        // skipping it.
        ADD_FAILURE() << "KX_TEST_PG is not set: run the tests through scripts/test.sh, which starts PostgreSQL";
        throw KxError(QStringLiteral("no PostgreSQL test server"));
    }
    const QString hp = QString::fromLocal8Bit(env);
    // "db:5433" gives host db and port 5433; without a colon the whole value is the host and the
    // port is 5432.
    const int colon = hp.lastIndexOf(QLatin1Char(':'));
    const QString host = colon > 0 ? hp.left(colon) : hp;
    const int port = colon > 0 ? hp.mid(colon + 1).toInt() : 5432;
    return LinkString::postgres(host, port, QStringLiteral("postgres"), QString(), database);
}

ScratchDatabase::ScratchDatabase(Engine engine, const QString& prefix, const QString& postgresTemplate)
    : m_engine(engine)
{
    // For example kxt_4242_0, then kxt_4242_1 for the next object in the same process.
    m_name = QStringLiteral("%1_%2_%3").arg(prefix).arg(QCoreApplication::applicationPid()).arg(g_seq.fetchAndAddRelaxed(1));
    if (engine == Engine::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_link = LinkString::sqlite(m_dir->path(), m_name);
        // Opening with CreateIfMissing creates the database file; the returned connection is
        // discarded at once.
        Connection::open(m_link, Connection::OpenMode::CreateIfMissing);
    } else {
        if (postgresTemplate.isEmpty()) {
            auto admin = Connection::open(postgresServerLink());
            admin->exec(QStringLiteral("CREATE DATABASE %1").arg(m_name));
        } else {
            ServerAdmin(postgresServerLink()).createFrom(m_name, postgresTemplate);
        }
        m_link = postgresServerLink(m_name);
    }
}

ScratchDatabase::~ScratchDatabase()
{
    if (m_engine == Engine::Postgres) {
        try {
            auto admin = Connection::open(postgresServerLink());
            // FORCE ends any sessions still open on the database; errors are swallowed because a
            // destructor must not throw.
            admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        } catch (...) {
        }
    }
}

std::unique_ptr<Connection> ScratchDatabase::connect() const
{
    return Connection::open(m_link);
}

LinkString ScratchDatabase::serverLink() const
{
    if (m_engine == Engine::Sqlite)
        return LinkString::sqlite(m_dir->path(), QStringLiteral("master"));
    return postgresServerLink();
}

void EngineTest::SetUp()
{
    m_scratch = std::make_unique<ScratchDatabase>(GetParam());
    m_conn = m_scratch->connect();
}

void EngineTest::TearDown()
{
    // The connection is closed before its database is dropped or its temporary folder removed.
    m_conn.reset();
    m_scratch.reset();
}

} // namespace kx::test
