#include "support/numberformat.h"

#include <QStringList>

#include <cmath>

namespace kx {

namespace {

// The magnitude rounded half away from zero at the given number of decimals, on the value as a person
// reads it, in units of the last decimal.
double roundedUnits(double value, int decimals)
{
    const double scaled = std::fabs(value) * std::pow(10.0, decimals);
    // A little tolerance keeps 1.115 (stored as 1.11499...) rounding up as it reads.
    return std::floor(scaled + 0.5 + 1e-14 * std::max(1.0, scaled));
}

QString fixedDigits(double value, int decimals)
{
    return QString::number(roundedUnits(value, decimals) / std::pow(10.0, decimals), 'f', decimals);
}

// The digit mask of a section: from its first to its last digit character; empty for literals only.
struct Mask {
    QString prefix, mask, suffix;
    bool literal = true;
};

Mask splitSection(const QString& section)
{
    int first = -1, last = -1;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == '#' || c == '0' || c == ',' || c == '.') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    if (first < 0)
        return {section, {}, {}, true};
    return {section.left(first), section.mid(first, last - first + 1), section.mid(last + 1), false};
}

QString fractionMask(const Mask& m)
{
    const int dot = int(m.mask.indexOf('.'));
    return dot < 0 ? QString() : m.mask.mid(dot + 1);
}

int maxDecimals(const QString& fracMask)
{
    return int(fracMask.count('0') + fracMask.count('#'));
}

QString formatSection(double magnitude, const QString& section)
{
    const Mask m = splitSection(section);
    if (m.literal)
        return section;   // a section of literals only

    const int dot = int(m.mask.indexOf('.'));
    const QString intMask = dot < 0 ? m.mask : m.mask.left(dot);
    const QString fracMask = fractionMask(m);
    const bool thousands = intMask.contains(',');
    const int minInt = int(intMask.count('0'));
    const int maxFrac = maxDecimals(fracMask);
    const int minFrac = int(fracMask.lastIndexOf('0')) + 1;   // zeros are required up to the last '0'

    const QString digits = fixedDigits(magnitude, maxFrac);
    QString intPart = digits.section('.', 0, 0);
    QString fracPart = maxFrac > 0 ? digits.section('.', 1, 1) : QString();
    while (fracPart.size() > minFrac && fracPart.endsWith('0'))
        fracPart.chop(1);
    if (intPart == "0" && minInt == 0)
        intPart.clear();
    while (intPart.size() < minInt)
        intPart.prepend('0');
    if (thousands && intPart.size() > 3) {
        QString grouped;
        const int n = int(intPart.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                grouped += ',';
            grouped += intPart[i];
        }
        intPart = grouped;
    }
    QString body = intPart;
    if (!fracPart.isEmpty())
        body += '.' + fracPart;
    return m.prefix + body + m.suffix;
}

} // namespace

bool hasZeroSection(const QString& pattern)
{
    const QStringList sections = pattern.split(';');
    return sections.size() >= 3 && !sections[2].isEmpty();
}

QString formatNumber(double value, const QString& pattern)
{
    if (std::isnan(value) || std::isinf(value))
        return QString();
    if (pattern.isEmpty()) {
        // No pattern: the plain number without trailing zeros.
        return QString::number(value, 'g', 15);
    }
    const QStringList sections = pattern.split(';');
    const bool ownNegative = value < 0 && sections.size() >= 2 && !sections[1].isEmpty();
    const QString& section = ownNegative ? sections[1] : sections[0];
    // Zero is what would show as zero: 0.001 under two decimals is zero as much as 0 is, and shows
    // without a minus sign.
    if (roundedUnits(value, maxDecimals(fractionMask(splitSection(section)))) == 0.0)
        return formatSection(0.0, hasZeroSection(pattern) ? sections[2] : sections[0]);
    if (ownNegative)
        return formatSection(-value, section);
    // The positive section for a negative figure: the minus sign goes in front.
    const QString s = formatSection(std::fabs(value), section);
    return value < 0 ? "-" + s : s;
}

} // namespace kx
