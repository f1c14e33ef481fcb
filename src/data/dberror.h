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

    // The error's message is the engine's own words for what went wrong (after context and "："); the
    // engine's whole text, where it says more, is the detail kept for the error log.
    static DbError fromSql(const QSqlError& e, Engine engine, const QString& context = {});
    // What an engine's error text says to the operator. PostgreSQL's text is the first line of the
    // server's message without its severity ("ERROR:  ", "FATAL:  ", in the server's language); the
    // lines the client library adds after it (detail, hint, context, the statement's line and caret) and
    // the driver's "(SQLSTATE)" are left out. SQLite's text is the message already.
    static QString messageOf(const QString& engineText, Engine engine);

    Engine engine() const { return m_engine; }
    const QString& nativeCode() const { return m_code; }
    // A primary-key or unique-constraint violation: SQLite 1555 or 2067, PostgreSQL 23505.
    bool isDuplicateKey() const;

private:
    Engine m_engine;
    QString m_code;
};

} // namespace kx
