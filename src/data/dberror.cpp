#include "data/dberror.h"

namespace kx {

DbError DbError::fromSql(const QSqlError& e, Engine engine, const QString& context)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.driverText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    if (!context.isEmpty())
        text = context + QStringLiteral("：") + text;
    return DbError(text, engine, e.nativeErrorCode());
}

bool DbError::isDuplicateKey() const
{
    if (m_engine == Engine::Postgres)
        return m_code == QLatin1String("23505");
    return m_code == QLatin1String("1555") || m_code == QLatin1String("2067");
}

} // namespace kx
