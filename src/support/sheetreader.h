#pragma once
// The first worksheet of an Excel workbook (.xls, BIFF5 or BIFF8) as text: the first row names the
// columns, every further row is one record. Cells come as the operator sees them: integers without
// decimals, other numbers with up to 15 significant digits, dates as YYYY-MM-DD.
#include <QList>
#include <QString>
#include <QStringList>

namespace kx {

struct Sheet {
    QStringList columns;
    QList<QStringList> rows;   // each as long as columns

    int columnIndex(const QString& name) const { return columns.indexOf(name); }
};

class SheetReader {
public:
    // A workbook larger than this is refused before it is read, with a message that says so.
    static constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

    // Reads the sheet named "sheet1" (any case), else the first sheet; a bare worksheet stream (the
    // program's own export) is read as well. Throws KxError with a message in the system's own words
    // when the file is too large or cannot be read as a workbook, and naming the row and column of the first cell that
    // cannot be read when the file is damaged. Empty rows at the end are left out; an empty header cell
    // is named "F" + its column number.
    static Sheet read(const QString& path);
    // Text of a number cell.
    static QString numberText(double v);
};

} // namespace kx
