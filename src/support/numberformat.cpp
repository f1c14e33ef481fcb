#include "support/numberformat.h"

#include <QHash>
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

// A section of a pattern as it formats: its digit mask taken apart once.
struct Section {
    QString text;        // the section as written; a section of literals only prints as it stands
    Mask mask;
    bool thousands = false;
    int minInt = 0, maxFrac = 0, minFrac = 0;
};

Section parseSection(const QString& text)
{
    Section s;
    s.text = text;
    s.mask = splitSection(text);
    if (s.mask.literal)
        return s;
    const int dot = int(s.mask.mask.indexOf('.'));
    const QString intMask = dot < 0 ? s.mask.mask : s.mask.mask.left(dot);
    const QString fracMask = fractionMask(s.mask);
    s.thousands = intMask.contains(',');
    s.minInt = int(intMask.count('0'));
    s.maxFrac = maxDecimals(fracMask);
    s.minFrac = int(fracMask.lastIndexOf('0')) + 1;   // zeros are required up to the last '0'
    return s;
}

QString formatSection(double magnitude, const Section& s)
{
    if (s.mask.literal)
        return s.text;   // a section of literals only

    const QString digits = fixedDigits(magnitude, s.maxFrac);
    const int point = int(digits.indexOf('.'));
    QString intPart = point < 0 ? digits : digits.left(point);
    QString fracPart = point < 0 ? QString() : digits.mid(point + 1);
    while (fracPart.size() > s.minFrac && fracPart.endsWith('0'))
        fracPart.chop(1);
    if (intPart == "0" && s.minInt == 0)
        intPart.clear();
    while (intPart.size() < s.minInt)
        intPart.prepend('0');
    if (s.thousands && intPart.size() > 3) {
        QString grouped;
        const int n = int(intPart.size());
        grouped.reserve(n + n / 3);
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
    return s.mask.prefix + body + s.mask.suffix;
}

// A pattern taken apart into its sections: positive, negative (if written) and zero (if written).
struct Pattern {
    Section positive, negative, zero;
    bool ownNegative = false, ownZero = false;
};

// The patterns a thread has formatted by, each taken apart once: a list formats every cell of a column by
// the same few patterns.
const Pattern& patternOf(const QString& text)
{
    thread_local QHash<QString, Pattern> known;
    auto it = known.constFind(text);
    if (it != known.cend())
        return *it;
    if (known.size() > 256)
        known.clear();
    const QStringList sections = text.split(';');
    Pattern p;
    p.positive = parseSection(sections[0]);
    p.ownNegative = sections.size() >= 2 && !sections[1].isEmpty();
    if (p.ownNegative)
        p.negative = parseSection(sections[1]);
    p.ownZero = sections.size() >= 3 && !sections[2].isEmpty();
    if (p.ownZero)
        p.zero = parseSection(sections[2]);
    return *known.insert(text, p);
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
    const Pattern& p = patternOf(pattern);
    const bool ownNegative = value < 0 && p.ownNegative;
    const Section& section = ownNegative ? p.negative : p.positive;
    // Zero is what would show as zero: 0.001 under two decimals is zero as much as 0 is, and shows
    // without a minus sign.
    if (roundedUnits(value, section.maxFrac) == 0.0)
        return formatSection(0.0, p.ownZero ? p.zero : p.positive);
    if (ownNegative)
        return formatSection(-value, section);
    // The positive section for a negative figure: the minus sign goes in front.
    const QString s = formatSection(std::fabs(value), section);
    return value < 0 ? "-" + s : s;
}

} // namespace kx
