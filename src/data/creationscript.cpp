/*
 * Turns the account-set creation script into a list of SQL batches that can be run or written
 * back. read and readFile collect the lines, deciphering each one when a cipher is given, and pass
 * them to fromLines. fromLines cuts batches at end-marker lines and tags each batch with the
 * engine named by its first non-blank line. run executes, in file order inside one Transaction,
 * the batches whose engine matches the connection. write emits the batches with a marker after
 * each, and tableKinds and tablesHolding scan the batch text for "-- data:" and CREATE TABLE
 * lines.
 */
#include "data/creationscript.h"

#include "data/connection.h"
#include "data/scriptcipher.h"

#include <QFile>
#include <QRegularExpression>

namespace kx {

namespace {

// Compiled on first call and shared by engineOf and isEngineMarker. It must match the whole line,
// so "-- engine: sqlite;" is no marker.
const QRegularExpression& engineMarker()
{
    static const QRegularExpression marker(QStringLiteral("^\\s*--\\s*engine\\s*:\\s*(\\w+)\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return marker;
}

// Only the first non-blank line counts: if it is no marker, the batch runs on both engines
// whatever later lines say. Names are compared lower-cased, so "-- ENGINE: PostgreSQL" gives
// Postgres. A well-formed marker with an unknown name throws instead of letting the batch run
// everywhere.
std::optional<Engine> engineOf(const QString& sql)
{
    const QRegularExpression& marker = engineMarker();
    const QStringList lines = sql.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        const auto m = marker.match(line);
        if (!m.hasMatch())
            return std::nullopt;
        const QString name = m.captured(1).toLower();
        if (name == QLatin1String("sqlite"))
            return Engine::Sqlite;
        if (name == QLatin1String("postgres") || name == QLatin1String("postgresql"))
            return Engine::Postgres;
        throw KxError(QStringLiteral("创建脚本中的数据库类型“%1”无法识别").arg(m.captured(1)));
    }
    return std::nullopt;
}

} // namespace

bool CreationScript::isEngineMarker(const QString& line)
{
    return engineMarker().match(line).hasMatch();
}

QList<QPair<QString, QString>> CreationScript::tableKinds() const
{
    static const QRegularExpression line(QStringLiteral("^\\s*(?:--\\s*data\\s*:\\s*(\\w+)\\s*|CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+).*)$"),
                                         QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QList<QPair<QString, QString>> out;
    QString kind;
    // kind is declared outside both loops, so a "-- data:" line applies to CREATE TABLE lines in
    // later batches too, until the next such line.
    for (const ScriptBatch& b : m_batches)
        for (auto it = line.globalMatch(b.sql); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Capture 1 is set only for a data line; otherwise capture 2 holds the created table's
            // name.
            if (m.hasCaptured(1))
                kind = m.captured(1).toLower();
            else
                out.append({m.captured(2), kind});
        }
    return out;
}

// Tables created before any "-- data:" line carry an empty kind and are returned only for an empty
// argument.
QStringList CreationScript::tablesHolding(const QString& kind) const
{
    QStringList out;
    for (const auto& [table, k] : tableKinds())
        if (k.compare(kind, Qt::CaseInsensitive) == 0)
            out << table;
    return out;
}

CreationScript CreationScript::fromLines(const QStringList& lines)
{
    // The first line always starts the pending batch (it is never taken for the marker); every later
    // line holding the marker ends the pending batch and is itself part of no batch.
    CreationScript s;
    QString pending;
    int start = 1;
    bool open = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        // The marker may stand anywhere in the line, and that line joins no batch. A pending batch
        // of blank lines only is never stored.
        if (i > 0 && line.contains(QLatin1String(kEndFlag))) {
            if (!pending.trimmed().isEmpty())
                s.m_batches.append({pending, engineOf(pending), start});
            pending.clear();
            open = false;
            start = i + 2;
            continue;
        }
        if (open)
            pending += QLatin1Char('\n');
        pending += line;
        open = true;
    }
    // Text after the last marker is an unfinished statement: a script cut short must not pass for a
    // complete one.
    if (!pending.trimmed().isEmpty())
        throw KxError(QStringLiteral("创建脚本不完整：第 %1 行起的语句没有结束标记").arg(start));
    return s;
}

CreationScript CreationScript::read(QIODevice& in, const ScriptCipher* cipher)
{
    QStringList lines;
    int n = 0;
    while (!in.atEnd()) {
        QByteArray raw = in.readLine();
        ++n;
        // Every trailing CR and LF is cut, so files with Windows line ends read the same.
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        if (cipher) {
            try {
                lines << cipher->decipherLine(raw);
            } catch (const KxError& e) {
                // The deciphering error keeps its text and gains n, the 1-based number of the raw
                // line.
                throw KxError(QStringLiteral("%1（第 %2 行）").arg(e.message()).arg(n));
            }
        } else {
            lines << QString::fromUtf8(raw);
        }
    }
    return fromLines(lines);
}

CreationScript CreationScript::readFile(const QString& path, const ScriptCipher* cipher)
{
    QFile f(path);
    if (!f.exists())
        throw KxError(QStringLiteral("找不到创建帐套的脚本文件：%1").arg(path));
    if (!f.open(QIODevice::ReadOnly))
        throw KxError(QStringLiteral("无法读取创建帐套的脚本文件：%1").arg(path));
    return read(f, cipher);
}

void CreationScript::write(QIODevice& out, const ScriptCipher* cipher) const
{
    auto put = [&](const QString& line) {
        out.write(cipher ? cipher->encipherLine(line) : line.toUtf8());
        out.write("\n");
    };
    for (const ScriptBatch& b : m_batches) {
        for (const QString& line : b.sql.split(QLatin1Char('\n')))
            put(line);
        // Every batch line, blank ones included, is written out in turn, and then one marker line
        // follows: the layout fromLines splits on.
        put(QString::fromLatin1(kEndFlag));
    }
}

void CreationScript::run(Connection& c) const
{
    Transaction tx(c);
    for (const ScriptBatch& b : m_batches) {
        // A batch tagged for the other engine is skipped; untagged batches run on both.
        if (!b.runsOn(c.engine()))
            continue;
        try {
            c.execScript(b.sql);
        } catch (const DbError& e) {
            // Rethrown with the batch's first script line in the message, keeping the engine and
            // native code so callers can still test the code; tx is left uncommitted.
            throw DbError(QStringLiteral("执行创建脚本第 %1 行起的语句出错：%2").arg(b.firstLine).arg(e.message()),
                          e.engine(), e.nativeCode());
        }
    }
    tx.commit();
}

} // namespace kx
