#pragma once
// Figures (quantities, prices, amounts, rates) as they may enter the books: finite, and no larger than a
// small trading business can ever need. Every place where numbers come in (grid cells, text and Excel
// imports, layout imports, typed filters, restored backups) asks the same check, and posting asks it once
// more as the last guard, so "NaN", "inf" or 1e308 never reach a balance.
#include <QString>

namespace kx {

// The largest magnitude a figure may have: ninety trillion, the largest round figure up to which a double
// still holds every cent exactly (2^53 cents is 90,071,992,547,409.92), far past any real bill.
inline constexpr double kFigureLimit = 9e13;

enum class FigureProblem { None, NotANumber, OutOfRange };

// Finite and within ±kFigureLimit.
bool isSaneFigure(double v);
FigureProblem figureProblem(double v);

// Reads a typed figure: optional blanks around it, an optional sign, digits with an optional decimal point
// and an optional exponent. "NaN", "inf", hex and thousands separators are not numbers; a number past the
// limit is out of range. out is set only when the result is FigureProblem::None.
FigureProblem parseFigure(const QString& text, double* out);

// Whether text spells a number at all, a figure or not: digits with an optional exponent, however large,
// or "NaN", "inf", "Infinity" in any case. Tells a figure the books refuse from text that is no number.
bool spellsNumber(const QString& text);

// Reads text typed or imported at place: the figure, or a KxError ("EConvertError") with figureRefusal.
// Blank text is not a figure either; callers that take blank as "no value" test for it first.
double readFigure(const QString& text, const QString& place = QString());
// Throws the same refusal for a figure already held as a number (a cell set from code, a line at posting).
void checkFigure(double value, const QString& place = QString());
// The figure as it is shown in a refusal: "nan", "inf" or the shortest text that reads back.
QString figureText(double value);

// Where a figure came from: "第3行“数量”列" (row counted from 1), or "“数量”" without a row.
QString figurePlace(int row, const QString& column);
QString figurePlace(const QString& column);
// The refusal of text at place: "第3行“数量”列的“1e308”超出允许的范围（绝对值不能超过90000000000000）";
// without a place, "“1e308”超出允许的范围（…）".
QString figureRefusal(const QString& place, const QString& text, FigureProblem problem);

} // namespace kx
