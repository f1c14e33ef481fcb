#pragma once
// Stored procedures of the account set's own tables: keys, bill numbers, price candidates, invoice status,
// the stock alarm and the start-up maintenance.
#include <QString>
#include <QStringList>

namespace kx {
class Connection;
class ProcRegistry;
}

namespace kx::server {

void registerAccountProcedures(ProcRegistry& reg);

// The next value of a key sequence. Sequences are named by table and compared without regard to case; the
// key is the counter zero-padded to `width` digits (longer once the counter outgrows it).
QString nextKey(Connection& c, const QString& sequence, int width);
// The next `count` values of a key sequence, taken by one statement, in order.
QStringList nextKeys(Connection& c, const QString& sequence, int width, int count);

} // namespace kx::server
