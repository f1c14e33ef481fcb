/*
 * Parses, builds and writes connection strings as an ordered list of keyword/value pieces, and
 * reads the engine, the SQLite file, the host and the port out of them. parse splits and unquotes
 * the text, then refuses it unless a known Provider is present. set changes a piece where it
 * stands or appends one, so toString keeps the pieces in their order. Every lookup compares
 * keywords without case and takes the first piece that matches.
 */
#include "data/linkstring.h"

#include <QDir>
#include <QRegularExpression>

namespace kx {

LinkString LinkString::parse(const QString& text)
{
    // Pieces "keyword=value" joined by ";". A value may be wrapped in double or single quotes (a doubled
    // quote stands for itself), so it can hold ";", quotes and outer blanks.
    LinkString ls;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        const int eq = int(text.indexOf(QLatin1Char('='), i));
        const int semi = int(text.indexOf(QLatin1Char(';'), i));
        // A stretch with no "=" before the next ";" may hold only blanks: "a=1;;b=2" and a
        // trailing ";" pass, and any other text there is refused.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            const QString piece = text.mid(i, semi < 0 ? -1 : semi - i).trimmed();
            if (!piece.isEmpty())
                throw KxError(QStringLiteral("连接字符串格式错误：“%1”").arg(piece));
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        if (key.isEmpty())
            throw KxError(QStringLiteral("连接字符串格式错误：“%1”").arg(text.mid(i, semi < 0 ? -1 : semi - i)));
        int j = eq + 1;
        // Only spaces are skipped here, so a quote that follows them still opens a quoted value.
        while (j < n && text.at(j) == QLatin1Char(' '))
            ++j;
        QString value;
        if (j < n && (text.at(j) == QLatin1Char('"') || text.at(j) == QLatin1Char('\''))) {
            const QChar q = text.at(j++);
            bool closed = false;
            while (j < n) {
                if (text.at(j) == q) {
                    // A doubled quote inside the quotes stands for one: the quoted text "a""b"
                    // gives a"b.
                    if (j + 1 < n && text.at(j + 1) == q) {
                        value += q;
                        j += 2;
                        continue;
                    }
                    ++j;
                    closed = true;
                    break;
                }
                value += text.at(j++);
            }
            if (!closed)
                throw KxError(QStringLiteral("连接字符串格式错误：“%1”的值缺少结束引号").arg(key));
            while (j < n && text.at(j) == QLatin1Char(' '))
                ++j;
            // After the closing quote only spaces may come before the ";" or the end. At the end,
            // i becomes n + 1, which ends the loop.
            if (j < n && text.at(j) != QLatin1Char(';'))
                throw KxError(QStringLiteral("连接字符串格式错误：“%1”的值后有多余字符").arg(key));
            i = j + 1;
        } else {
            const int end = int(text.indexOf(QLatin1Char(';'), j));
            // An unquoted value runs to the next ";" and loses its outer blanks, so it can hold
            // neither.
            value = text.mid(j, end < 0 ? -1 : end - j).trimmed();
            i = end < 0 ? n : end + 1;
        }
        // A repeated keyword is appended again; value() and has() only ever find its first piece.
        ls.m_pieces.append({key, value});
    }
    if (!ls.has(QStringLiteral("Provider")))
        throw KxError(QStringLiteral("连接字符串缺少 Provider：“%1”").arg(text));
    ls.engine();   // validates the provider
    return ls;
}

QString LinkString::quoteValue(const QString& value)
{
    // Quoting is chosen exactly where parse would read the bare value differently. Only double
    // quotes are doubled, because the value is wrapped in them: a;b becomes "a;b" and 'x becomes
    // "'x".
    const bool needs = value.contains(QLatin1Char(';')) || value.startsWith(QLatin1Char('"')) ||
                       value.startsWith(QLatin1Char('\'')) || value != value.trimmed();
    if (!needs)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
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
    // A port of 0 or less writes no Port piece, so port() falls back to one in Data Source or to
    // 5432.
    if (port > 0)
        ls.set(QStringLiteral("Port"), QString::number(port));
    return ls;
}

QString LinkString::toString() const
{
    QStringList out;
    for (const auto& p : m_pieces)
        out << p.first + QLatin1Char('=') + quoteValue(p.second);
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

// The first match keeps its place and its keyword's original spelling; only the value changes.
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
    // Provider compares without case, so "kxpg" and "QPSQL" both select PostgreSQL.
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
    // The registry is one file whatever the letter case it is named in.
    if (db.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0 ||
        db.compare(QLatin1String("master.db"), Qt::CaseInsensitive) == 0)
        db = QStringLiteral("master");
    // ".db" is appended unless already present in any case: "Sales" gives Sales.db, and
    // "MASTER.DB" gives master.db.
    if (!db.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        db += QLatin1String(".db");
    const QString folder = value(QStringLiteral("Data Source"));
    // Without a Data Source the bare file name is returned, relative to the working folder.
    return folder.isEmpty() ? db : QDir(folder).filePath(db);
}

QString LinkString::host() const
{
    QString h = value(QStringLiteral("Data Source"));
    // The last ":" or "," splits off a port, so "db1:5433" gives db1. A separator at position 0,
    // or a Data Source starting with "/", keeps the whole text.
    const int sep = h.lastIndexOf(QRegularExpression(QStringLiteral("[:,]")));
    if (sep > 0 && !h.startsWith(QLatin1Char('/')))
        h = h.left(sep);
    return h;
}

int LinkString::port() const
{
    // A Port piece wins over a port in Data Source. "db1,5433" without Port gives 5433, and with
    // no port anywhere PostgreSQL's usual 5432 is returned.
    if (has(QStringLiteral("Port")))
        return value(QStringLiteral("Port")).toInt();
    const QString h = value(QStringLiteral("Data Source"));
    const int sep = h.lastIndexOf(QRegularExpression(QStringLiteral("[:,]")));
    if (sep > 0 && !h.startsWith(QLatin1Char('/')))
        return h.mid(sep + 1).toInt();
    return 5432;
}

} // namespace kx
