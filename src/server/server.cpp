#include "server/server.h"

#include "data/procedures.h"

namespace kx::server {

void registerServerProcedures()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    [[maybe_unused]] ProcRegistry& reg = ProcRegistry::instance();
    // Each group of procedures adds its registration call here.
}

} // namespace kx::server
