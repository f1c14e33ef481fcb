#include "data/dberror.h"

#include <QRegularExpression>

namespace kx {

DbError DbError::fromSql(const QSqlError& e, Engine engine, const QString& context)
{
    QString full = e.databaseText().trimmed();
    if (full.isEmpty())
        full = e.driverText().trimmed();
    if (full.isEmpty())
        full = e.text().trimmed();
    QString text = messageOf(full, engine);
    if (!context.isEmpty())
        text = context + QStringLiteral("：") + text;
    DbError err(text, engine, e.nativeErrorCode());
    if (!text.endsWith(full))
        err.setDetail(full);
    return err;
}

QString DbError::messageOf(const QString& engineText, Engine engine)
{
    QString text = engineText.trimmed();
    if (engine != Engine::Postgres)
        return text;
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    if (end >= 0)
        text.truncate(end);
    // The driver writes the code after the message's last line; a one-line message carries it too.
    static const QRegularExpression code(QStringLiteral("\\s*\\([0-9A-Z]{0,5}\\)$"));
    text.remove(code);
    // The severity is one word and a colon with two blanks after it; a failed connection puts the
    // client's own words before it ("connection to server at ... failed: FATAL:  ...").
    static const QRegularExpression severity(QStringLiteral("(?:^|\\s)[^\\s:]{1,20}:  "));
    const QRegularExpressionMatch m = severity.match(text);
    if (m.hasMatch())
        text = text.mid(m.capturedEnd());
    return text.trimmed();
}

bool DbError::isDuplicateKey() const
{
    if (m_engine == Engine::Postgres)
        return m_code == QLatin1String("23505");
    return m_code == QLatin1String("1555") || m_code == QLatin1String("2067");
}

} // namespace kx
