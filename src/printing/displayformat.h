#pragma once
// Display formats of printed fields, in the pattern language the bill and report columns use:
// "##,###.00;-##,###.00;#;#" (positive;negative;zero sections), "##%" (a literal percent sign),
// and date patterns such as "yyyy-mm-dd".
#include <QString>
#include <QVariant>

namespace kx::printing {

// Formats a number by a pattern. "0" is a required digit, "#" an optional one, "," turns on
// thousands separators, "." places the decimals; other characters print as they stand.
// The zero section applies to zero; without one, zero uses the positive section.
QString formatNumber(double value, const QString& pattern);

// Formats any field value: numbers through formatNumber when a pattern is given, dates and times
// through a date pattern (Delphi-style "yyyy-mm-dd hh:nn:ss" or Qt-style), text as it stands.
// A null value prints empty.
QString formatValue(const QVariant& value, const QString& pattern);

} // namespace kx::printing
