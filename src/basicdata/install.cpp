#include "basicdata/install.h"

#include "app/formregistry.h"
#include "basicdata/exceltotext.h"

namespace kx::basicdata {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        r.add(QStringLiteral("TFormExeclToTxt"), [](QWidget* p) { return new TFormExeclToTxt(p); });
    });
}

} // namespace kx::basicdata
