/*
 * Fills the shared ProcRegistry with every group of stored procedures in one call. A static flag
 * makes any later call return at once. The account group is handed the registry, and the other
 * groups are called without it.
 */
#include "server/server.h"

#include "data/procedures.h"
#include "server/accountprocs.h"
#include "server/ledger.h"
#include "server/partyreportprocs.h"
#include "server/period.h"
#include "server/reportprocs.h"
#include "server/stockcount.h"
#include "server/stockreportprocs.h"
#include "server/trees.h"

namespace kx::server {

void registerServerProcedures()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ProcRegistry& reg = ProcRegistry::instance();
    // Each group of procedures adds its registration call here.
    registerAccountProcedures(reg);
    registerLedgerProcedures();
    registerPeriodProcedures();
    registerTreeProcedures();
    registerLayoutProcedures();
    registerRightsProcedures();
    registerReportProcedures();
    registerStockCountProcedures();
    registerPartyReportProcedures();
    registerStockReportProcedures();
}

} // namespace kx::server
