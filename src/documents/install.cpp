#include "documents/install.h"

#include "app/formregistry.h"

namespace kx::documents {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry&) {
    });
}

} // namespace kx::documents
