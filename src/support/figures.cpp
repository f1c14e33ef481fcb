#include "support/figures.h"

#include <QRegularExpression>

#include <cmath>

namespace kx {

bool isSaneFigure(double v)
{
    return std::isfinite(v) && std::fabs(v) <= kFigureLimit;
}

FigureProblem figureProblem(double v)
{
    if (std::isnan(v))
        return FigureProblem::NotANumber;
    return isSaneFigure(v) ? FigureProblem::None : FigureProblem::OutOfRange;
}

FigureProblem parseFigure(const QString& text, double* out)
{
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
    if (problem == FigureProblem::OutOfRange)
        return QStringLiteral("%1的“%2”超出允许的范围（绝对值不能超过%3）")
            .arg(place, text.trimmed(), QString::number(qint64(kFigureLimit)));
    return QStringLiteral("%1的“%2”不是有效的数字").arg(place, text.trimmed());
}

} // namespace kx
