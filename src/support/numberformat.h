#pragma once
// Number display formats, in the pattern language of the field and column formats:
// "##,###.00;-##,###.00;#;#" (positive;negative;zero sections), "##%" (a literal percent sign).
#include <QString>
#include <QStringView>

namespace kx {

// Formats a number by a pattern. "0" is a required digit, "#" an optional one, "," turns on
// thousands separators, "." places the decimals; other characters print as they stand.
// A figure that rounds to zero at its section's decimals takes the zero section ("#" there shows zero
// as blank); without one, or when it is empty ("#,##0.00;-#,##0.00;"), zero takes the positive one. A
// negative figure takes the negative section, or, when there is none or it is empty, the positive one
// with a minus sign. No pattern gives the plain number.
QString formatNumber(double value, const QString& pattern);

// A number written as text, read as QString::toDouble reads it; ok tells whether the text is one. The
// plain figures the engines hand back as text ("4545.5", "-12", "1e-05") are read straight, without
// Qt's general number parser, which a list pays for every figure it shows.
double numberOfText(QStringView text, bool* ok);

// Whether a pattern has a zero section of its own (a third section, not empty).
bool hasZeroSection(const QString& pattern);

} // namespace kx
