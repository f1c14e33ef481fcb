#pragma once
// The account-set creation script: batches of SQL ended by a line holding "----------ENDFLAG".
// The shipped file has every line enciphered (ScriptCipher); the plain source reads the same way.
// A batch whose first non-blank line is "-- engine: sqlite" or "-- engine: postgres" runs on that engine
// only; every other batch runs on both. A line "-- data: <kind>" in a batch says what the tables created
// from there on hold (settings, basic, business), until the next such line.
#include "data/dberror.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

namespace kx {

class Connection;
class ScriptCipher;

struct ScriptBatch {
    QString sql;
    std::optional<Engine> engine;   // empty: both engines
    int firstLine = 0;              // 1-based line of the script where the batch starts

    bool runsOn(Engine e) const { return !engine || *engine == e; }
};

class CreationScript {
public:
    static constexpr const char* kEndFlag = "----------ENDFLAG";

    // Reads a script; with a cipher every line is deciphered first. Throws KxError with a message in the
    // system's words for a missing file, a line that does not decipher, or text after the last end marker.
    static CreationScript readFile(const QString& path, const ScriptCipher* cipher);
    static CreationScript read(QIODevice& in, const ScriptCipher* cipher);
    static CreationScript fromLines(const QStringList& lines);
    // Whether the line has the form of an engine marker, wherever it stands.
    static bool isEngineMarker(const QString& line);

    // Writes the batches back, each line enciphered when a cipher is given, each batch ended by the marker.
    void write(QIODevice& out, const ScriptCipher* cipher) const;
    void append(const CreationScript& other) { m_batches += other.m_batches; }

    const QList<ScriptBatch>& batches() const { return m_batches; }

    // Every table the script creates, in the order it creates them, with the kind of data the last
    // "-- data:" line before it names (empty when none came before it).
    QList<QPair<QString, QString>> tableKinds() const;
    // The tables created under "-- data: <kind>", in the script's order.
    QStringList tablesHolding(const QString& kind) const;

    // Runs every batch meant for the connection's engine in one transaction (a savepoint inside an open
    // one): either the whole script takes effect or nothing does. A failing statement throws DbError
    // naming the batch's line.
    void run(Connection& c) const;

private:
    QList<ScriptBatch> m_batches;
};

} // namespace kx
