#pragma once
#include "data/rowset.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace kx {

class Connection;

// What a stored procedure gives back: its return value, its output parameters in order
// (an output's position is the parameter's position among all parameters; inputs are left as passed),
// and optionally rows.
struct ProcResult {
    int returnValue = 0;
    QVariantList outputs;
    std::optional<RowSet> rows;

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
