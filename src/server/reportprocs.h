#pragma once
// Detail procedures of the sales, purchasing and order reports. Each takes a condition text that begins
// with its own "where" (some columns qualified with the view's name, others bare) and a unit flag
// (1: quantities, unit and price in the goods' base unit; 0: in the line's unit), and answers the view's
// lines under that condition with goods and party names, ordered by the group the report lists them in.
#include <QString>
#include <QStringList>

namespace kx {
class Connection;
class CreationScript;
}

namespace kx::server {

void registerReportProcedures();

// Names of the detail procedures as the report windows spell them.
QStringList reportProcedureNames();

// Account sets made by earlier builds keep the report views, the indexes and, on PostgreSQL, the money
// rounding function as those builds wrote them: views whose halves differ in column type (SQLite sorts
// every line before the first page), a date index on the stock flows that does not carry their period,
// and a rounding function the planner may not run in parallel. This brings in the
// definitions of the creation script where the stored ones differ, in one unit of work; a second run finds
// nothing to do. Returns the number of definitions replaced. The first form reads the shipped script.
int ensureReportDefinitions(Connection& c);
int ensureReportDefinitions(Connection& c, const CreationScript& script);

} // namespace kx::server
