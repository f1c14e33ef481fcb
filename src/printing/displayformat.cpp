#include "printing/displayformat.h"

#include <QDate>
#include <QDateTime>

namespace kx::printing {

namespace {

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

bool isDayPattern(const QString& pattern)
{
    return pattern.isEmpty() || pattern == QLatin1String("yyyy-mm-dd") || pattern == QLatin1String("yyyy-MM-dd");
}

// A date by a pattern; the program's own day pattern is written without going through a format.
QString dateText(const QDate& date, const QString& pattern)
{
    const bool ownDay = isDayPattern(pattern);
    if (ownDay && date.year() >= 1000 && date.year() <= 9999)
        return date.toString(Qt::ISODate);
    return date.toString(ownDay ? QStringLiteral("yyyy-MM-dd") : qtDatePattern(pattern));
}

// A day written as the engines store it, "yyyy-MM-dd" (a time may follow), read without a format
// parser; an invalid date (null) where it is not one.
QDate storedDay(QStringView text)
{
    if (text.size() < 10 || text[4] != u'-' || text[7] != u'-')
        return QDate();
    int parts[3] = {0, 0, 0};
    const int from[3] = {0, 5, 8}, length[3] = {4, 2, 2};
    for (int k = 0; k < 3; ++k)
        for (int i = from[k]; i < from[k] + length[k]; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return QDate();
            parts[k] = parts[k] * 10 + (c - u'0');
        }
    return QDate(parts[0], parts[1], parts[2]);
}

} // namespace

QString formatValue(const QVariant& value, const QString& pattern)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return dateText(value.toDate(), pattern);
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
        if (pattern.contains('#') || pattern.contains('0')) {
            bool ok = false;
            const double d = numberOfText(text, &ok);
            if (ok)
                return formatNumber(d, pattern);
        }
        if (pattern.contains('y') || pattern.contains('d')) {
            // A stored day shown by the program's own day pattern is its own text.
            if (const QDate stored = storedDay(text); stored.isValid())
                return isDayPattern(pattern) && stored.year() >= 1000 ? text.left(10) : dateText(stored, pattern);
        }
    }
    return text;
}

} // namespace kx::printing
