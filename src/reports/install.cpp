#include "reports/install.h"

#include "app/formregistry.h"

namespace kx::reports {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry&) {
    });
}

} // namespace kx::reports
