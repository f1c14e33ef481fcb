#include "printing/displayformat.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace kx::printing {

namespace {

// Rounds half away from zero at the given number of decimals, on the value as a person reads it.
QString fixedDigits(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = std::fabs(value) * scale;
    // A little tolerance keeps 1.115 (stored as 1.11499...) rounding up as it reads.
    const double rounded = std::floor(scaled + 0.5 + 1e-14 * std::max(1.0, scaled));
    return QString::number(rounded / scale, 'f', decimals);
}

QString formatSection(double magnitude, const QString& section)
{
    // Split the section into prefix literals, the digit mask and suffix literals.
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
        return section;   // a section of literals only
    const QString prefix = section.left(first);
    const QString suffix = section.mid(last + 1);
    const QString mask = section.mid(first, last - first + 1);

    const int dot = mask.indexOf('.');
    const QString intMask = dot < 0 ? mask : mask.left(dot);
    const QString fracMask = dot < 0 ? QString() : mask.mid(dot + 1);
    const bool thousands = intMask.contains(',');
    const int minInt = int(intMask.count('0'));
    const int maxFrac = int(fracMask.count('0') + fracMask.count('#'));
    const int minFrac = fracMask.lastIndexOf('0') + 1;   // zeros are required up to the last '0'

    QString digits = fixedDigits(magnitude, maxFrac);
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
    return prefix + body + suffix;
}

QString qtDatePattern(QString p)
{
    // Delphi: m/mm month, n/nn minute; Qt: M/MM month, m/mm minute. Qt-style patterns pass through.
    if (p.contains('M') || p.contains('H'))
        return p;
    QString out;
    for (int i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == 'm') {
            // "m" right after an hour means minutes in Delphi only with "n"; treat every m as month.
            out += 'M';
        } else if (c == 'n') {
            out += 'm';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

QString formatNumber(double value, const QString& pattern)
{
    if (std::isnan(value) || std::isinf(value))
        return QString();
    const QStringList sections = pattern.split(';');
    if (pattern.isEmpty()) {
        // No pattern: the plain number without trailing zeros.
        return QString::number(value, 'g', 15);
    }
    const bool isZero = fixedDigits(value, 10) == fixedDigits(0.0, 10);
    if (isZero && sections.size() >= 3)
        return formatSection(0.0, sections[2]);
    if (value < 0 && sections.size() >= 2)
        return formatSection(-value, sections[1]);
    const QString s = formatSection(std::fabs(value), sections[0]);
    if (value < 0 && !isZero) {
        // One section only: the minus sign goes in front, unless the rounded figure is zero.
        const QString zero = formatSection(0.0, sections[0]);
        return s == zero ? s : "-" + s;
    }
    return s;
}

QString formatValue(const QVariant& value, const QString& pattern)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(pattern.isEmpty() ? QStringLiteral("yyyy-MM-dd") : qtDatePattern(pattern));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (pattern.isEmpty())
            return dt.time() == QTime(0, 0) ? dt.date().toString("yyyy-MM-dd") : dt.toString("yyyy-MM-dd hh:mm:ss");
        return dt.toString(qtDatePattern(pattern));
    }
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        if (pattern.isEmpty())
            return value.toString();
        return formatNumber(value.toDouble(), pattern);
    default:
        break;
    }
    const QString text = value.toString();
    if (!pattern.isEmpty()) {
        // Text that holds a number (SQLite hands back what it stored) formats as a number;
        // text that holds a date formats as a date when the pattern is a date pattern.
        bool ok = false;
        const double d = text.toDouble(&ok);
        if (ok && (pattern.contains('#') || pattern.contains('0')))
            return formatNumber(d, pattern);
        if (pattern.contains('y') || pattern.contains('d')) {
            const QDate date = QDate::fromString(text.left(10), "yyyy-MM-dd");
            if (date.isValid())
                return date.toString(qtDatePattern(pattern));
        }
    }
    return text;
}

} // namespace kx::printing
