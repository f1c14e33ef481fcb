#pragma once
// The lines a list holds in its row store so far: a grouped list's headings and subtotals are not lines.
#include "widgets/listcolumns.h"
#include "widgets/rowstore.h"

namespace kx::bench {

inline int listLines(const RowStoreModel& rows)
{
    const int kind = modelSectionOf(&rows, QStringLiteral("ROWKIND"));
    int n = 0;
    for (int r = 0; r < rows.rowCount(); ++r)
        n += kind < 0 || rows.value(r, kind).toInt() == 0 ? 1 : 0;
    return n;
}

} // namespace kx::bench
