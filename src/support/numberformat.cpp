#include "support/numberformat.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace kx {

namespace {

// 10 to the power of a pattern's decimals, without pow() for the usual ones.
double tenTo(int n)
{
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    return n >= 0 && n < int(std::size(powers)) ? powers[n] : std::pow(10.0, n);
}

// The magnitude rounded half away from zero at the given number of decimals, on the value as a person
// reads it, in units of the last decimal.
double roundedUnits(double value, int decimals)
{
    const double scaled = std::fabs(value) * tenTo(decimals);
    // A little tolerance keeps 1.115 (stored as 1.11499...) rounding up as it reads.
    return std::floor(scaled + 0.5 + 1e-14 * std::max(1.0, scaled));
}

// The digits of a rounded magnitude (in units of its last decimal) before and after the point. Units
// held exactly in a double are split as a whole number; a larger figure goes through its decimal text.
void splitUnits(double units, int decimals, QString& intPart, QString& fracPart)
{
    if (units < 4e15 && decimals <= 15) {
        const auto whole = quint64(units);
        const auto scale = quint64(tenTo(decimals));
        intPart = QString::number(whole / scale);
        fracPart.clear();
        if (decimals > 0) {
            fracPart.resize(decimals);
            quint64 frac = whole % scale;
            for (int i = decimals - 1; i >= 0; --i, frac /= 10)
                fracPart[i] = QChar(u'0' + char16_t(frac % 10));
        }
        return;
    }
    const QString digits = QString::number(units / tenTo(decimals), 'f', decimals);
    const int point = int(digits.indexOf('.'));
    intPart = point < 0 ? digits : digits.left(point);
    fracPart = point < 0 ? QString() : digits.mid(point + 1);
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

// A section's text of a magnitude already rounded to its decimals (units of the last one).
QString formatUnits(double units, const Section& s)
{
    if (s.mask.literal)
        return s.text;   // a section of literals only

    QString intPart, fracPart;
    splitUnits(units, s.maxFrac, intPart, fracPart);
    qsizetype fracLen = fracPart.size();
    while (fracLen > s.minFrac && fracPart[fracLen - 1] == u'0')
        --fracLen;
    if (intPart == u"0" && s.minInt == 0)
        intPart.clear();
    const qsizetype pad = std::max<qsizetype>(0, s.minInt - intPart.size());
    const qsizetype n = intPart.size() + pad;   // digits before the point
    QString out;
    out.reserve(s.mask.prefix.size() + n + n / 3 + 1 + fracLen + s.mask.suffix.size());
    out += s.mask.prefix;
    for (qsizetype i = 0; i < n; ++i) {
        if (s.thousands && i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += i < pad ? QChar(u'0') : intPart[i - pad];
    }
    if (fracLen > 0) {
        out += u'.';
        out += QStringView(fracPart).left(fracLen);
    }
    out += s.mask.suffix;
    return out;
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

double numberOfText(QStringView text, bool* ok)
{
    char plain[64];
    const qsizetype n = text.size();
    bool simple = n > 0 && n < qsizetype(sizeof plain);
    for (qsizetype i = 0; simple && i < n; ++i) {
        const char16_t c = text[i].unicode();
        simple = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E';
        plain[i] = char(c);
    }
    if (simple) {
        double v = 0;
        const auto [end, error] = std::from_chars(plain, plain + n, v);
        if (error == std::errc() && end == plain + n) {
            if (ok)
                *ok = true;
            return v;
        }
    }
    // Blanks around the figure, a sign written "+", a figure out of range and the like: as Qt reads them.
    return text.toDouble(ok);
}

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
    const double units = roundedUnits(value, section.maxFrac);
    if (units == 0.0)
        return formatUnits(0.0, p.ownZero ? p.zero : p.positive);
    if (ownNegative)
        return formatUnits(units, section);
    // The positive section for a negative figure: the minus sign goes in front.
    const QString s = formatUnits(units, section);
    return value < 0 ? "-" + s : s;
}

} // namespace kx
