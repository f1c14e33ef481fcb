#pragma once
// Display formats of printed fields, in the pattern language the bill and report columns use:
// "##,###.00;-##,###.00;#;#" (positive;negative;zero sections), "##%" (a literal percent sign),
// and date patterns such as "yyyy-mm-dd".
#include "support/numberformat.h"

#include <QString>
#include <QVariant>

namespace kx::printing {

// Numbers print as the screens show them (support/numberformat.h).
using kx::formatNumber;

// Formats any field value: numbers through formatNumber when a pattern is given, dates and times
// through a date pattern (Delphi-style "yyyy-mm-dd hh:nn:ss" or Qt-style), text as it stands.
// A null value prints empty.
QString formatValue(const QVariant& value, const QString& pattern);

} // namespace kx::printing
