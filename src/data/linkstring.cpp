#include "data/linkstring.h"

#include <QDir>
#include <QRegularExpression>

namespace kx {

LinkString LinkString::parse(const QString& text)
{
    LinkString ls;
    const auto parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : parts) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        const int eq = piece.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw KxError(QStringLiteral("连接字符串格式错误：“%1”").arg(piece));
        ls.m_pieces.append({piece.left(eq).trimmed(), piece.mid(eq + 1).trimmed()});
    }
    if (!ls.has(QStringLiteral("Provider")))
        throw KxError(QStringLiteral("连接字符串缺少 Provider：“%1”").arg(text));
    ls.engine();   // validates the provider
    return ls;
}

LinkString LinkString::sqlite(const QString& folder, const QString& database)
{
    LinkString ls;
    ls.set(QStringLiteral("Provider"), QStringLiteral("KXSQLITE"));
    ls.set(QStringLiteral("Data Source"), folder);
    ls.set(QStringLiteral("Initial Catalog"), database);
    return ls;
}

LinkString LinkString::postgres(const QString& host, int port, const QString& user, const QString& password,
                                const QString& database)
{
    LinkString ls;
    ls.set(QStringLiteral("Provider"), QStringLiteral("KXPG"));
    ls.set(QStringLiteral("Password"), password);
    ls.set(QStringLiteral("User ID"), user);
    ls.set(QStringLiteral("Initial Catalog"), database);
    ls.set(QStringLiteral("Data Source"), host);
    if (port > 0)
        ls.set(QStringLiteral("Port"), QString::number(port));
    return ls;
}

QString LinkString::toString() const
{
    QStringList out;
    for (const auto& p : m_pieces)
        out << p.first + QLatin1Char('=') + p.second;
    return out.join(QLatin1Char(';'));
}

QString LinkString::value(const QString& key) const
{
    for (const auto& p : m_pieces)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return p.second;
    return {};
}

bool LinkString::has(const QString& key) const
{
    for (const auto& p : m_pieces)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void LinkString::set(const QString& key, const QString& value)
{
    for (auto& p : m_pieces)
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = value;
            return;
        }
    m_pieces.append({key, value});
}

Engine LinkString::engine() const
{
    const QString p = value(QStringLiteral("Provider")).toUpper();
    if (p == QLatin1String("KXSQLITE") || p == QLatin1String("SQLITE"))
        return Engine::Sqlite;
    if (p == QLatin1String("KXPG") || p == QLatin1String("POSTGRESQL") || p == QLatin1String("QPSQL"))
        return Engine::Postgres;
    throw KxError(QStringLiteral("不支持的数据库类型：“%1”").arg(value(QStringLiteral("Provider"))));
}

LinkString LinkString::withDatabase(const QString& database) const
{
    LinkString ls = *this;
    ls.set(QStringLiteral("Initial Catalog"), database);
    return ls;
}

QString LinkString::sqliteFile() const
{
    if (engine() != Engine::Sqlite)
        return {};
    QString db = database();
    if (db.isEmpty())
        return {};
    if (!db.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        db += QLatin1String(".db");
    const QString folder = value(QStringLiteral("Data Source"));
    return folder.isEmpty() ? db : QDir(folder).filePath(db);
}

QString LinkString::host() const
{
    QString h = value(QStringLiteral("Data Source"));
    const int sep = h.lastIndexOf(QRegularExpression(QStringLiteral("[:,]")));
    if (sep > 0 && !h.startsWith(QLatin1Char('/')))
        h = h.left(sep);
    return h;
}

int LinkString::port() const
{
    if (has(QStringLiteral("Port")))
        return value(QStringLiteral("Port")).toInt();
    const QString h = value(QStringLiteral("Data Source"));
    const int sep = h.lastIndexOf(QRegularExpression(QStringLiteral("[:,]")));
    if (sep > 0 && !h.startsWith(QLatin1Char('/')))
        return h.mid(sep + 1).toInt();
    return 5432;
}

} // namespace kx
