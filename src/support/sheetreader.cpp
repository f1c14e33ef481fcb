/*
 * Reads one worksheet of an .xls workbook into a Sheet of text cells. read loads the whole file
 * within MaxFileBytes and refuses zip archives. It then takes one of two paths: the biff helpers,
 * for a bare worksheet stream or a workbook whose shared strings the library would cut, or
 * otherwise the freexl library. Both paths turn the first row into column names and the rest into
 * records, drop trailing empty rows, and give number cells their text through numberText.
 */
#include "support/sheetreader.h"

#include "support/biffstream.h"
#include "support/errors.h"

#include <QFile>

#include <algorithm>

#include <freexl.h>

#include <cmath>

namespace kx {

namespace {

// Owns the freexl handle so it is closed on every way out of read, a throw included; a null handle
// is left alone.
struct Handle {
    const void* h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

// Row and column are zero-based here and one-based in the damage message, so a failure at row 0,
// column 2 is reported as row 1, column 3. Integer and double cells become digits; text, date and
// time cells take the library's UTF-8 text; any other cell kind gives an empty string.
QString cellText(const void* h, unsigned row, unsigned short col, const QString& path)
{
    FreeXL_CellValue v;
    if (freexl_get_cell_value(h, row, col, &v) != FREEXL_OK)
        throw KxError(biff::damageMessage(path, {true, int(row) + 1, int(col) + 1}));
    switch (v.type) {
    case FREEXL_CELL_INT: return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE: return SheetReader::numberText(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME: return v.value.text_value ? QString::fromUtf8(v.value.text_value) : QString();
    default: return QString();
    }
}

// A row counts as empty when every cell is blank after trimming, so rows of spaces go too.
// Trimming stops at the last row with content, so empty rows in the middle stay.
void trimTrailingEmptyRows(Sheet& s)
{
    while (!s.rows.isEmpty()) {
        const QStringList& last = s.rows.last();
        if (std::any_of(last.begin(), last.end(), [](const QString& t) { return !t.trimmed().isEmpty(); }))
            break;
        s.rows.removeLast();
    }
}

} // namespace

// Whole values below 1e15 print as integers: 3.0 gives "3". Other values use 15 significant
// digits. Between 1e-6 and 1e15, exponent form is rewritten as fixed text with trailing zeros and
// the point dropped: 1e-5 gives "1e-05", then "0.000010000000000", then "0.00001".
QString SheetReader::numberText(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    QString s = QString::number(v, 'g', 15);
    if (s.contains(QLatin1Char('e')) && std::fabs(v) >= 1e-6 && std::fabs(v) < 1e15) {
        s = QString::number(v, 'f', 15);
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

Sheet SheetReader::read(const QString& path)
{
    const QString unreadable = QStringLiteral("无法读取Excel文件：") + path;
    if (!QFile::exists(path))
        throw KxError(QStringLiteral("Excel文件不存在：") + path);
    // Rounds the size up to whole megabytes, so 64 MB plus one byte reads as 65. It is also used
    // when freexl runs out of memory.
    const auto tooLarge = [&path](qint64 size) {
        return KxError(QStringLiteral("Excel文件太大（%1MB），不能超过%2MB：")
                           .arg((size + 1024 * 1024 - 1) / (1024 * 1024))
                           .arg(MaxFileBytes / (1024 * 1024))
                       + path);
    };
    QByteArray bytes;
    qint64 size = 0;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw KxError(unreadable);
        // The size is checked before readAll, so an oversized file is never loaded; a short read
        // counts as unreadable.
        size = f.size();
        if (size > MaxFileBytes)
            throw tooLarge(size);
        bytes = f.readAll();
        if (bytes.size() != size)
            throw KxError(unreadable);
    }
    // A workbook of Excel 2007 and later is a zip archive, which the reader does not take: say what to do.
    if (bytes.startsWith("PK\x03\x04"))
        throw KxError(QStringLiteral("不能读取Excel 2007及以后版本的工作簿（.xlsx），请在Excel中另存为“Excel 97-2003 工作簿（*.xls）”后再选择：")
                      + path);
    // A worksheet stream without the compound-file wrapper, as the program's export wrote it earlier; and a
    // workbook with texts the library does not read whole, as the program's export may write them.
    const QByteArray stream = biff::workbookStream(bytes);
    // In this path the first list of cells is the header, and no row is padded to the header's
    // length.
    if (biff::isBareStream(bytes) || (!stream.isEmpty() && biff::libraryCutsSharedStrings(stream))) {
        QList<QStringList> cells = biff::isBareStream(bytes) ? biff::readBareStream(bytes, path, &SheetReader::numberText)
                                                             : biff::readWorkbookSheet(stream, path, &SheetReader::numberText);
        Sheet s;
        if (cells.isEmpty())
            return s;
        const QStringList header = cells.takeFirst();
        for (int c = 0; c < header.size(); ++c) {
            const QString name = header[c].trimmed();
            // A blank header cell is named by its one-based column, so the third one becomes "F3".
            s.columns << (name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
        }
        s.rows = std::move(cells);
        trimTrailingEmptyRows(s);
        return s;
    }
    Handle x;
    // freexl opens the file again by its name in the local file-name encoding; the bytes read
    // above are not handed to it.
    if (const int opened = freexl_open(QFile::encodeName(path).constData(), &x.h); opened != FREEXL_OK)
        throw opened == FREEXL_INSUFFICIENT_MEMORY ? tooLarge(size) : KxError(unreadable);
    unsigned sheets = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        throw KxError(unreadable);
    // Sheet 0 is used unless some sheet is named "sheet1" in any case; the first such sheet wins.
    unsigned short chosen = 0;
    for (unsigned short i = 0; i < sheets; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(x.h, i, &name) == FREEXL_OK && name
            && QString::fromUtf8(name).compare(QLatin1String("sheet1"), Qt::CaseInsensitive) == 0) {
            chosen = i;
            break;
        }
    }
    unsigned rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(x.h, chosen) != FREEXL_OK
        || freexl_worksheet_dimensions(x.h, &rows, &cols) != FREEXL_OK)
        throw KxError(unreadable);
    // The library stops at a damaged record without a word and leaves the rest of the sheet empty:
    // every record of the sheet is checked first.
    if (!stream.isEmpty())
        if (const biff::Damage d = biff::checkWorkbook(stream, chosen); d.found)
            throw KxError(biff::damageMessage(path, d));

    Sheet s;
    // A sheet with no rows gives no columns either.
    if (rows == 0)
        return s;
    for (unsigned short c = 0; c < cols; ++c) {
        const QString name = cellText(x.h, 0, c, path).trimmed();
        s.columns << (name.isEmpty() ? QStringLiteral("F%1").arg(c + 1) : name);
    }
    // Row 0 is the header, so records start at row 1, and each record holds exactly cols cells.
    for (unsigned r = 1; r < rows; ++r) {
        QStringList row;
        row.reserve(cols);
        for (unsigned short c = 0; c < cols; ++c)
            row << cellText(x.h, r, c, path);
        s.rows << row;
    }
    trimTrailingEmptyRows(s);
    return s;
}

} // namespace kx
