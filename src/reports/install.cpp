/*
 * Adds a registrar to the form registry that registers, for each report spec, a factory building
 * its report window under the spec's class name.
 */
#include "reports/install.h"

#include "app/formregistry.h"
#include "reports/reportspec.h"
#include "reports/reportwindow.h"

namespace kx::reports {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        for (const ReportSpec& s : reportSpecs()) {
            const ReportSpec* spec = &s;
            r.add(s.className, [spec](QWidget* p) { return new TReportWindow(*spec, p); });
        }
    });
}

} // namespace kx::reports
