#pragma once
#include "data/rowset.h"
#include "data/rowstream.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

namespace kx {

class Connection;

// What a stored procedure gives back: its return value, its output parameters in order
// (an output's position is the parameter's position among all parameters; inputs are left as passed),
// and optionally rows.
//
// A procedure with a long result hands its rows out as a stream instead: Connection::call reads the
// stream to its end into `rows`; Connection::callStreamed leaves it to the caller, who reads what it
// shows. Such a procedure also names the statement of its own lines (`lines`: no heading, subtotal or
// balance rows, under the result's column names), over which a caller totals the result in the engine
// with one aggregate statement, counting every line once.
struct ProcResult {
    int returnValue = 0;
    QVariantList outputs;
    std::optional<RowSet> rows;
    std::shared_ptr<RowStream> stream;
    Statement lines;

    QVariant output(int i) const { return outputs.value(i); }
};

using ProcBody = std::function<ProcResult(Connection&, const QVariantList& inputs)>;

// The server side's stored procedures, registered under their names exactly as callers spell them
// ("GET_EPRICE " with its trailing blank, "STORE_Calculate_Aprice;1"). A lookup ignores case,
// surrounding blanks and a trailing ";1", as callers spell the names in several ways.
class ProcRegistry {
public:
    static ProcRegistry& instance();

    void add(const QString& name, ProcBody body);
    ProcBody find(const QString& name) const;
    bool has(const QString& name) const { return bool(find(name)); }
    QStringList names() const;

    // Tests replace a procedure and put the original back afterwards.
    ProcBody replace(const QString& name, ProcBody body);

    static QString normalise(const QString& name);

private:
    QHash<QString, ProcBody> m_bodies;
    QHash<QString, QString> m_spelling;
};

// Registers a procedure at start-up: static ProcRegistration r("NAME", body);
struct ProcRegistration {
    ProcRegistration(const QString& name, ProcBody body) { ProcRegistry::instance().add(name, std::move(body)); }
};

} // namespace kx
