#pragma once
// The record stream inside an old binary Excel file, read without the spreadsheet library: a check
// that every record of a workbook stream is whole, the cells of a bare worksheet stream (the program's
// export wrote one before it wrote workbooks: BOF, code page, cells, EOF, with no compound-file wrapper),
// and the cells of a workbook whose long texts the library does not read whole.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kx::biff {

// A cell that could not be read: its row and column counted from 1 as a spreadsheet shows them.
struct Damage {
    bool found = false;
    int row = 1;
    int column = 1;
};

// The workbook stream ("Workbook" or "Book") of a compound file; empty when the file is not a
// compound file or the stream cannot be found whole.
QByteArray workbookStream(const QByteArray& file);

// Walks every record of a workbook stream. Damage is reported when a record runs past the end of the
// stream, is longer than the format allows, a cell record is too short or lies outside the sheet's
// declared size, or a sheet ends without EOF. sheetIndex (in the order the workbook lists its sheets)
// names the sheet whose cells matter: damage after that sheet's end is not reported; the cell named is
// the first of that sheet that could not be read (row and column following the last one read whole).
Damage checkWorkbook(const QByteArray& stream, int sheetIndex);

// True when the bytes start as a bare worksheet stream (a BOF record of any BIFF version).
bool isBareStream(const QByteArray& file);

// The cells of a bare worksheet stream as text (numbers through numberText), row by row; rows and
// columns not written are empty. Text is decoded by the code-page record (GBK when there is none).
// Throws KxError naming the row and column of the first cell that cannot be read.
QList<QStringList> readBareStream(const QByteArray& file, const QString& path, QString (*numberText)(double));

// True when the spreadsheet library would not read a text of the workbook's shared strings whole: one
// that runs over more than one continuation record (the library reads it past its record; the program's
// own export writes texts up to a cell's 32,767 characters so), or one holding a NUL, where it ends the text.
bool libraryCutsSharedStrings(const QByteArray& stream);

// The cells of a BIFF8 workbook stream's sheet (the one named "Sheet1" in any letter case, else the first)
// as text, as readBareStream gives them: text cells (shared strings included) and numbers. Throws KxError
// naming the first cell that cannot be read.
QList<QStringList> readWorkbookSheet(const QByteArray& stream, const QString& path, QString (*numberText)(double));

// The message for a damaged file.
QString damageMessage(const QString& path, const Damage& d);

} // namespace kx::biff
