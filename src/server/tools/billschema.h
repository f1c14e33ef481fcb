#pragma once
// The bill kinds in the schema's templates. The rows of the table "kind" of the rows file take their master
// and line tables and kind numbers from the program's own table of bill kinds (data/billkinds.h), so the
// two cannot disagree; the column lists of the posted-bill guards are derived from the bill tables as the
// script makes them, so a column added to a bill table is guarded on both engines without more ado.
#include "schematemplate.h"

#include "data/creationscript.h"

namespace kx::schema {

// Adds MASTER, LINE and TYPE to every row of "kind" from the bill kind whose stem is "STORE" + its KIND.
// Throws KxError for a row no bill kind has and for a bill kind without a row.
void completeBillKinds(Rows& rows);

// The fields the bill templates derive (nullopt for another name), in the scope of a bill kind:
//   POSTED_MASTER_ARRAY, POSTED_LINE_ARRAY  the single fields POSTED_MASTER and POSTED_LINE (what posting
//                                           may write on a posted bill) as a PostgreSQL text array's items
//   GUARD_ARGS                              the line guard function's arguments: the master table, then
//                                           the kind's ALSO (what its posting writes on lines besides)
//   GUARDED_LINE, GUARDED_LINE_CHANGED      the line table's other columns: listed, and as "NEW.X IS NOT
//                                           OLD.X" tests joined by OR
//   GUARDED_MASTER_CHANGED                  the same of the master table, but for POSTED_MASTER
std::optional<QString> billField(const QString& name, const Expander& e);

// The plain creation script: each schema file (taken in the order of their names) written out for the
// rows of the rows file. Returns each file's name with its text.
QList<QPair<QString, QString>> writeSchema(const QString& rowsFile, QStringList sqlFiles);

// Throws KxError for a file's script the program would run otherwise than it reads: an engine marker below
// the first line of its batch (the batch, meant for one engine, would run on both), or a table before the
// file's first "-- data:" line (it would take the kind of the file before it, which the business-data reset
// goes by).
void checkScript(const CreationScript& script);

} // namespace kx::schema
