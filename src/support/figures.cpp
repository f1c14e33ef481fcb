/*
 * Checks figures and reads them from text. parseFigure accepts only plain decimal syntax before
 * converting, and both it and figureProblem then apply the same range test, isSaneFigure.
 * readFigure and checkFigure turn any problem into a KxError of class "EConvertError". Its message
 * comes from figureRefusal, which takes a place built by figurePlace.
 */
#include "support/figures.h"

#include "support/errors.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace kx {

bool isSaneFigure(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kFigureLimit;
}

FigureProblem figureProblem(double v)
{
    // Infinity is no more a figure than NaN is: only a finite number can be too large.
    if (!std::isfinite(v))
        return FigureProblem::NotANumber;
    return isSaneFigure(v) ? FigureProblem::None : FigureProblem::OutOfRange;
}

FigureProblem parseFigure(const QString& text, double* out)
{
    // Anchored at both ends, so trailing text fails. At least one digit must stand on one side of
    // the point: "1." and ".5" pass, "." and "e5" do not.
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!plain.match(t).hasMatch())
        return FigureProblem::NotANumber;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A well-formed number the conversion refuses is one past what a double holds.
    if (!ok || !isSaneFigure(v))
        return FigureProblem::OutOfRange;
    if (out)
        *out = v;
    return FigureProblem::None;
}

bool spellsNumber(const QString& text)
{
    // Unlike parseFigure's pattern, this also takes nan and inf spellings. So "inf" and "1e400"
    // both count as numbers here, though parseFigure refuses them.
    static const QRegularExpression spelt(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$|^[+-]?(nan|inf|infinity)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    return spelt.match(text.trimmed()).hasMatch();
}

double readFigure(const QString& text, const QString& place)
{
    double v = 0;
    const FigureProblem p = parseFigure(text, &v);
    if (p != FigureProblem::None)
        throw KxError(figureRefusal(place, text, p), "EConvertError");
    return v;
}

void checkFigure(double value, const QString& place)
{
    const FigureProblem p = figureProblem(value);
    if (p != FigureProblem::None)
        throw KxError(figureRefusal(place, figureText(value), p), "EConvertError");
}

QString figureText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString figurePlace(int row, const QString& column)
{
    return QStringLiteral("第%1行“%2”列").arg(row).arg(column);
}

QString figurePlace(const QString& column)
{
    return QStringLiteral("“%1”").arg(column);
}

QString figureRefusal(const QString& place, const QString& text, FigureProblem problem)
{
    // "的" joins only a non-empty place, so a refusal without a place begins with the quoted text.
    const QString at = place.isEmpty() ? QString() : place + QStringLiteral("的");
    if (problem == FigureProblem::OutOfRange)
        return QStringLiteral("%1“%2”超出允许的范围（绝对值不能超过%3）")
            .arg(at, text.trimmed(), QString::number(qint64(kFigureLimit)));
    return QStringLiteral("%1“%2”不是有效的数字").arg(at, text.trimmed());
}

} // namespace kx
