#pragma once
// The default print template of each report window, generated from its description: title, the filter
// values as a subtitle, the columns with their formats, and the totals row over the summed columns.
#include "printing/defaulttemplates.h"

namespace kx::reports {

struct ReportSpec;

printing::ReportTemplate reportTemplate(const ReportSpec& spec);
// Every report window's template, named after its form ("FormXSMXB.apt").
QList<printing::DefaultTemplate> reportTemplates();

} // namespace kx::reports
