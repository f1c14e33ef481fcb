#pragma once
// Databases for tests, on both engines. The test command starts a throwaway PostgreSQL server and
// names it in KX_TEST_PG ("host:port"); a test that needs PostgreSQL fails, never skips, without it.
#include "data/connection.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace kx::test {

const char* engineName(Engine e);
inline std::string engineParamName(const ::testing::TestParamInfo<Engine>& info) { return engineName(info.param); }

// A fresh database that is dropped when the object goes: empty, or on PostgreSQL a copy of a template
// database when one is named.
class ScratchDatabase {
public:
    explicit ScratchDatabase(Engine engine, const QString& prefix = QStringLiteral("kxt"),
                             const QString& postgresTemplate = QString());
    ~ScratchDatabase();
    Engine engine() const { return m_engine; }
    const LinkString& link() const { return m_link; }
    // A new connection to it; each call gives another session (for two-workstation tests).
    std::unique_ptr<Connection> connect() const;
    // The server-level link (SQLite: the data folder; PostgreSQL: the maintenance database).
    LinkString serverLink() const;

private:
    Engine m_engine;
    LinkString m_link;
    QString m_name;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Link of the throwaway PostgreSQL server's maintenance database; fails the test when it is not running.
LinkString postgresServerLink(const QString& database = QStringLiteral("postgres"));

// Base for tests that run once per engine: TEST_P(X, ...) with INSTANTIATE_ENGINES(X).
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;
    void TearDown() override;
    Connection& db() { return *m_conn; }
    ScratchDatabase& scratch() { return *m_scratch; }
    std::unique_ptr<ScratchDatabase> m_scratch;
    std::unique_ptr<Connection> m_conn;
};

#define INSTANTIATE_ENGINES(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(::kx::Engine::Sqlite, ::kx::Engine::Postgres),  \
                             ::kx::test::engineParamName)

} // namespace kx::test
