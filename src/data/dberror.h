#pragma once
#include "support/errors.h"

#include <QSqlError>
#include <QString>

namespace kx {

enum class Engine { Sqlite, Postgres };

// A failure reported by a database engine. Carries the engine's own code: the SQLite extended
// result code or the PostgreSQL SQLSTATE, so callers classify errors by code, not by message text.
class DbError : public KxError {
public:
    DbError(const QString& message, Engine engine, const QString& nativeCode = {})
        : KxError(message, "EDatabaseError"), m_engine(engine), m_code(nativeCode) {}

    static DbError fromSql(const QSqlError& e, Engine engine, const QString& context = {});

    Engine engine() const { return m_engine; }
    const QString& nativeCode() const { return m_code; }
    // A primary-key or unique-constraint violation: SQLite 1555 or 2067, PostgreSQL 23505.
    bool isDuplicateKey() const;

private:
    Engine m_engine;
    QString m_code;
};

} // namespace kx
