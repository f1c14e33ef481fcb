#pragma once
// Detail procedures of the sales, purchasing and order reports. Each takes a condition text that begins
// with its own "where" (some columns qualified with the view's name, others bare) and a unit flag
// (1: quantities, unit and price in the goods' base unit; 0: in the line's unit), and answers the view's
// lines under that condition with goods and party names, ordered by the group the report lists them in.
#include <QString>
#include <QStringList>

namespace kx::server {

void registerReportProcedures();

// Names of the detail procedures as the report windows spell them.
QStringList reportProcedureNames();

} // namespace kx::server
