#pragma once
// Figures (quantities, prices, amounts, rates) as they may enter the books: finite, and no larger than a
// small trading business can ever need. Every place where numbers come in (grid cells, text and Excel
// imports, layout imports, typed filters, restored backups) asks the same check, and posting asks it once
// more as the last guard, so "NaN", "inf" or 1e308 never reach a balance.
#include <QString>

namespace kx {

// The largest magnitude a figure may have: a trillion. Amounts stay exact to the cent far above it.
inline constexpr double kFigureLimit = 1e12;

enum class FigureProblem { None, NotANumber, OutOfRange };

// Finite and within ±kFigureLimit.
bool isSaneFigure(double v);
FigureProblem figureProblem(double v);

// Reads a typed figure: optional blanks around it, an optional sign, digits with an optional decimal point
// and an optional exponent. "NaN", "inf", hex and thousands separators are not numbers; a number past the
// limit is out of range. out is set only when the result is FigureProblem::None.
FigureProblem parseFigure(const QString& text, double* out);

// Where a figure came from: "第3行“数量”列" (row counted from 1), or "“数量”" without a row.
QString figurePlace(int row, const QString& column);
QString figurePlace(const QString& column);
// The refusal of text at place: "第3行“数量”列的“1e308”超出允许的范围（绝对值不能超过1000000000000）".
QString figureRefusal(const QString& place, const QString& text, FigureProblem problem);

} // namespace kx
