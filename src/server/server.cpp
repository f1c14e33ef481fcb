#include "server/server.h"

#include "data/procedures.h"
#include "server/accountprocs.h"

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
}

} // namespace kx::server
