/*
 * Reads Excel BIFF workbooks: it pulls the Workbook or Book stream out of a compound file, finds
 * the first unreadable cell of a stream, and reads one sheet's cells into rows of text. Compound
 * walks the container's header, allocation tables and directory. checkWorkbook and SheetCells walk
 * the same record layout (a two-byte id, a two-byte length, the body), with the chosen sheet
 * bounded by its BOF and EOF. readGlobals collects the shared-string records and worksheet
 * offsets, sharedStrings decodes the strings across continuation records, and SheetCells fills a
 * row-column map that rows() turns into a rectangle. Failures throw KxError naming the cell after
 * the last one read.
 */
#include "support/biffstream.h"

#include "support/errors.h"
#include "support/gbk.h"

#include <QHash>
#include <QMap>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kx::biff {

namespace {

constexpr quint16 IdEof = 0x000A, IdCodePage = 0x0042, IdBoundSheet = 0x0085, IdDimensions = 0x0200;
// No record body may be longer than this; a longer declared length counts as damage.
constexpr int MaxRecord = 8224;

// Little-endian reads with no bounds check: callers must have checked that the bytes exist.
quint16 u16(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, qsizetype at) { return qFromLittleEndian<quint32>(b.constData() + at); }

bool isBof(quint16 id) { return id == 0x0809 || id == 0x0409 || id == 0x0209 || id == 0x0009; }

// True when nothing but zero bytes remains from `from` on, which the walkers take as padding
// rather than damage.
bool allZero(const QByteArray& b, qsizetype from)
{
    for (qsizetype i = from; i < b.size(); ++i)
        if (b[i] != 0)
            return false;
    return true;
}

// The smallest length of a cell record (BIFF5 and BIFF8 ids and the BIFF2 ones), 0 for other records.
int cellRecordMinimum(quint16 id)
{
    switch (id) {
    case 0x0203: return 14;   // NUMBER
    case 0x0204: return 8;    // LABEL
    case 0x027E: return 10;   // RK
    case 0x00BD: return 12;   // MULRK
    case 0x00FD: return 10;   // LABELSST
    case 0x0201: return 6;    // BLANK
    case 0x00BE: return 6;    // MULBLANK
    case 0x0205: return 8;    // BOOLERR
    case 0x0006: return 20;   // FORMULA
    case 0x00D6: return 8;    // RSTRING
    default: return 0;
    }
}

// The cell that follows (row, column) in reading order within a sheet `columns` wide; counted from 0.
Damage nextCell(int row, int column, int columns)
{
    Damage d;
    d.found = true;
    // The result is counted from 1. Nothing read yet gives (1,1). Row 4 column 2 in a sheet 3
    // columns wide wraps to (6,1). Row 0 column 0 in a wider sheet gives (1,2). With columns 0 the
    // width is unknown, so the next cell is always to the right.
    if (row < 0) {
        d.row = 1;
        d.column = 1;
    } else if (columns > 0 && column + 1 >= columns) {
        d.row = row + 2;
        d.column = 1;
    } else {
        d.row = row + 1;
        d.column = column + 2;
    }
    return d;
}

// A compound file's sectors, read whole or not at all.
class Compound {
public:
    explicit Compound(const QByteArray& f) : m_f(f) {}

    // Returns the Workbook or Book stream, or an empty array for anything it cannot follow: a file
    // under 512 bytes, a wrong signature, sector sizes out of range, or a broken chain.
    QByteArray workbook()
    {
        if (m_f.size() < 512 || !m_f.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")))
            return {};
        const int shift = u16(m_f, 0x1E);
        const int miniShift = u16(m_f, 0x20);
        // Accepts sectors of 128 to 65536 bytes, with mini sectors smaller than sectors.
        if (shift < 7 || shift > 16 || miniShift < 2 || miniShift >= shift)
            return {};
        m_sector = 1 << shift;
        // The allocation table: its sectors are listed in the header and in the chained list sectors.
        QList<quint32> fatSectors;
        // The header lists up to 109 allocation-table sectors. Further ones come from the chain of
        // list sectors starting at the sector named at 0x44; each holds sector/4 - 1 entries and,
        // in its last four bytes, the next list sector. Values from 0xFFFFFFFA up are not sector
        // numbers.
        for (int i = 0; i < 109; ++i) {
            const quint32 s = u32(m_f, 0x4C + 4 * i);
            if (s < 0xFFFFFFFA)
                fatSectors << s;
        }
        quint32 difat = u32(m_f, 0x44);
        // guard caps the list chain at 65536 sectors, so a cyclic chain still ends.
        for (int guard = 0; difat < 0xFFFFFFFA && guard < 1 << 16; ++guard) {
            const qsizetype at = offset(difat);
            if (at < 0)
                return {};
            const int per = m_sector / 4 - 1;
            for (int i = 0; i < per; ++i) {
                const quint32 s = u32(m_f, at + 4 * i);
                if (s < 0xFFFFFFFA)
                    fatSectors << s;
            }
            difat = u32(m_f, at + 4 * per);
        }
        for (quint32 s : fatSectors) {
            const qsizetype at = offset(s);
            if (at < 0)
                return {};
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat << u32(m_f, at + 4 * i);
        }
        // Each 128-byte directory entry holds a UTF-16 name, its byte length (terminator included)
        // at 0x40, a type at 0x42, and its start sector and size at 0x74 and 0x78.
        const QByteArray dir = chain(m_fat, u32(m_f, 0x30), -1, false);
        QByteArray miniStream;
        for (qsizetype e = 0; e + 128 <= dir.size(); e += 128) {
            const int type = uchar(dir[e + 0x42]);
            const int nameBytes = u16(dir, e + 0x40);
            const QString name = nameBytes >= 2 && nameBytes <= 64
                                     ? QString::fromUtf16(reinterpret_cast<const char16_t*>(dir.constData() + e), nameBytes / 2 - 1)
                                     : QString();
            const quint32 start = u32(dir, e + 0x74);
            const qint64 size = u32(dir, e + 0x78);
            // Type 5 is the root entry, whose stream is the mini stream; a small workbook stream
            // whose entry comes before it reads from an empty mini stream and gives nothing.
            if (type == 5) {
                miniStream = chain(m_fat, start, size, false);
            } else if (type == 2 && (name == u"Workbook" || name == u"Book")) {
                // Streams below the cutoff stored at 0x38 live in the mini stream, chained by the
                // mini allocation table that starts at the sector named at 0x3C.
                if (size < qint64(u32(m_f, 0x38))) {
                    // A small stream lives in the mini stream, in sectors of its own table.
                    const QByteArray miniFatBytes = chain(m_fat, u32(m_f, 0x3C), -1, false);
                    QList<quint32> miniFat;
                    for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                        miniFat << u32(miniFatBytes, i);
                    m_mini = &miniStream;
                    m_miniSector = 1 << miniShift;
                    return chain(miniFat, start, size, true);
                }
                return chain(m_fat, start, size, false);
            }
        }
        return {};
    }

private:
    // Sector n starts after the header slot: with 512-byte sectors, sector 0 is at 512 and sector
    // 3 at 2048. Returns -1 when the sector would run past the file.
    qsizetype offset(quint32 sector) const
    {
        const qint64 at = (qint64(sector) + 1) * m_sector;
        return at + m_sector <= m_f.size() ? qsizetype(at) : -1;
    }

    // The bytes of a sector chain; size -1 takes the whole chain. Empty when the chain is broken.
    QByteArray chain(const QList<quint32>& table, quint32 start, qint64 size, bool mini)
    {
        QByteArray out;
        const int unit = mini ? m_miniSector : m_sector;
        quint32 s = start;
        // guard stops a chain longer than its table has entries, which a cycle would be; a sector
        // number outside the table fails too.
        for (qsizetype guard = 0; s < 0xFFFFFFFA; ++guard) {
            if (guard > table.size() || s >= quint32(table.size()))
                return {};
            if (mini) {
                const qint64 at = qint64(s) * unit;
                if (!m_mini || at + unit > m_mini->size())
                    return {};
                out.append(m_mini->constData() + at, unit);
            } else {
                const qsizetype at = offset(s);
                if (at < 0)
                    return {};
                out.append(m_f.constData() + at, unit);
            }
            // Stops as soon as size bytes are in, then cuts off the last sector's surplus; a chain
            // that ends short of size gives nothing.
            if (size >= 0 && out.size() >= size)
                break;
            s = table[s];
        }
        if (size >= 0) {
            if (out.size() < size)
                return {};
            out.truncate(size);
        }
        return out;
    }

    // A reference, so the file's bytes must outlive the Compound.
    const QByteArray& m_f;
    int m_sector = 512;
    int m_miniSector = 64;
    QList<quint32> m_fat;
    // Set only while workbook() reads a small stream, pointing at its local mini stream.
    const QByteArray* m_mini = nullptr;
};

// An RK value. With bit 1 set, the upper 30 bits are a signed integer; otherwise rk with its low
// two bits cleared is the high word of a double whose low word is zero. Bit 0 then divides by 100.
// rk 402 gives 402 >> 2 = 100; rk 403 gives 1.00.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

} // namespace

QByteArray workbookStream(const QByteArray& file) { return Compound(file).workbook(); }

// A bare BIFF stream rather than a compound file: it starts with a BOF whose body fits within the
// file.
bool isBareStream(const QByteArray& file)
{
    return file.size() >= 4 && isBof(u16(file, 0)) && u16(file, 2) <= MaxRecord && 4 + u16(file, 2) <= file.size();
}

// Walks the records up to the chosen sheet's EOF; sheetIndex counts from 0 in BOUNDSHEET order. At
// the first sign of damage it returns the cell after the last good cell record, and it returns an
// empty Damage when the sheet reads whole. BOF and EOF nest, and the chosen sheet is the top-level
// BOF at an offset a BOUNDSHEET named.
Damage checkWorkbook(const QByteArray& stream, int sheetIndex)
{
    QHash<quint32, int> sheetAt;   // stream offset of each sheet's BOF -> its index
    int sheets = 0;
    int depth = 0;
    bool inChosen = false;
    int chosenDepth = -1;
    int rows = -1, columns = -1;   // the chosen sheet's declared size
    int lastRow = -1, lastColumn = -1;
    auto damage = [&] { return nextCell(lastRow, lastColumn, columns); };
    qsizetype pos = 0;
    while (pos < stream.size()) {
        // A record header cut short is damage unless only zero bytes are left.
        if (pos + 4 > stream.size())
            return allZero(stream, pos) ? Damage{} : damage();
        const quint16 id = u16(stream, pos);
        const int len = u16(stream, pos + 2);
        // A zero id and length at top level, followed by nothing but zeros, ends the stream as
        // padding.
        if (id == 0 && len == 0 && depth == 0 && allZero(stream, pos))
            break;
        if (len > MaxRecord || pos + 4 + len > stream.size())
            return damage();
        const qsizetype body = pos + 4;
        if (isBof(id)) {
            // depth is still 0 here and becomes 1 just below, so the sheet's own records are at
            // depth 1 and its EOF brings depth under chosenDepth.
            if (depth == 0 && sheetAt.contains(quint32(pos)) && sheetAt.value(quint32(pos)) == sheetIndex) {
                inChosen = true;
                chosenDepth = 1;
            }
            ++depth;
        } else if (id == IdEof) {
            if (depth == 0)
                return damage();
            --depth;
            if (inChosen && depth < chosenDepth)
                return {};   // the chosen sheet is whole; what follows is not read
        } else if (id == IdBoundSheet && depth == 1 && !inChosen && len >= 4) {
            sheetAt.insert(u32(stream, body), sheets++);
        } else if (inChosen && depth == chosenDepth) {
            // A DIMENSIONS body of 14 bytes or more has a four-byte row bound (clamped to 2^20)
            // and the column bound at 10; one of 10 to 13 bytes has two-byte bounds at 2 and 6.
            // Cells before any DIMENSIONS record are not bounds-checked.
            if (id == IdDimensions && len >= 14) {
                rows = int(qMin<quint32>(u32(stream, body + 4), 1 << 20));
                columns = u16(stream, body + 10);
            } else if (id == IdDimensions && len >= 10) {
                rows = u16(stream, body + 2);
                columns = u16(stream, body + 6);
            } else if (const int minimum = cellRecordMinimum(id)) {
                if (len < minimum)
                    return damage();
                const int row = u16(stream, body);
                const int column = u16(stream, body + 2);
                // A cell at or past the declared row or column bound is damage.
                if (rows >= 0 && (row >= rows || column >= columns))
                    return damage();
                lastRow = row;
                lastColumn = column;
            }
        }
        pos = body + len;
    }
    // The stream ended inside the chosen sheet, or before it.
    if (inChosen || sheetIndex >= sheets)
        return damage();
    return {};
}

namespace {

// The cells of one sheet as its records give them, row by row.
class SheetCells {
public:
    SheetCells(const QString& path, QString (*numberText)(double)) : m_path(path), m_numberText(numberText) {}

    // biff8 makes LABEL read its own option byte and makes CODEPAGE be ignored; biff2 turns off
    // the short-record check in cell().
    bool biff8 = false, biff2 = false;
    // Code page for 8-bit text: 936 until the caller or a CODEPAGE record changes it.
    int codePage = 936;
    // Points at a list that must outlive read().
    const QStringList* shared = nullptr;   // the workbook's shared strings, for LABELSST cells

    // Names the cell after the last one stored, in reading order with the width unknown.
    [[noreturn]] void fail() const { throw KxError(damageMessage(m_path, nextCell(m_lastRow, m_lastColumn, 0))); }

    // Reads the records from pos (just after the sheet's BOF) to its EOF.
    void read(const QByteArray& file, qsizetype pos)
    {
        while (true) {
            if (pos + 4 > file.size())
                fail();   // no EOF: the file ends early
            const quint16 id = u16(file, pos);
            const int len = u16(file, pos + 2);
            // pos moves past the body before cell() runs, so an EOF returns with nothing after it
            // read.
            if (len > MaxRecord || pos + 4 + len > file.size())
                fail();
            const qsizetype b = pos + 4;
            pos = b + len;
            if (id == IdEof)
                return;
            cell(file, id, b, len);
        }
    }

    // Fills the rectangle from row 0 to the last row that has a cell, and from column 0 to the
    // widest column seen, with empty text where no cell was: cells at (0,0) and (2,3) give 3 rows
    // of 4.
    QList<QStringList> rows() const
    {
        QList<QStringList> out;
        if (m_cells.isEmpty())
            return out;
        const int height = m_cells.lastKey() + 1;
        out.reserve(height);
        for (int r = 0; r < height; ++r) {
            QStringList row;
            row.reserve(m_width);
            const auto it = m_cells.constFind(r);
            for (int c = 0; c < m_width; ++c)
                row << (it == m_cells.cend() ? QString() : it->value(c));
            out << row;
        }
        return out;
    }

private:
    // 936 goes through the GBK decoder, 65001 is UTF-8, and 367, 1252, 0x8000 and 0x8001 are read
    // as Latin-1. 1200 is UTF-16 with n/2 characters. Any other code page fails with the file's
    // path.
    QString decode(const char* p, int n) const
    {
        const QByteArray bytes(p, n);
        switch (codePage) {
        case 936: return gbk::decode(bytes);
        case 65001: return QString::fromUtf8(bytes);
        case 367: case 1252: case 0x8000: case 0x8001: return QString::fromLatin1(bytes);
        case 1200: return QString::fromUtf16(reinterpret_cast<const char16_t*>(p), n / 2);
        default:
            throw KxError(QStringLiteral("无法读取Excel文件：不支持的代码页%1：").arg(codePage) + m_path);
        }
    }

    // A later record for the same cell overwrites it; m_lastRow and m_lastColumn follow record
    // order, not the highest cell.
    void put(int row, int column, const QString& text)
    {
        m_cells[row][column] = text;
        m_width = std::max(m_width, column + 1);
        m_lastRow = row;
        m_lastColumn = column;
    }

    // Cell bodies start with the row and column as two-byte values; need(n) fails when the body is
    // shorter than n bytes, before any byte past it is read.
    void cell(const QByteArray& file, quint16 id, qsizetype b, int len)
    {
        const char* p = file.constData() + b;
        auto need = [&](int n) {
            if (len < n)
                fail();
        };
        switch (id) {
        case IdCodePage:
            need(2);
            // In BIFF8 the CODEPAGE record is ignored and codePage stays as the caller set it.
            if (!biff8)
                codePage = u16(file, b);
            break;
        case 0x0204: {   // LABEL
            need(8);
            const int n = u16(file, b + 6);
            // BIFF8 LABEL: the character count at 6, then an option byte at 8 whose bit 0 means
            // two bytes per character, then the characters; 8-bit characters are read as Latin-1.
            // Older LABELs hold n bytes in the code page.
            if (biff8) {
                need(9);
                const bool wide = file[b + 8] & 1;
                need(9 + n * (wide ? 2 : 1));
                put(u16(file, b), u16(file, b + 2),
                    wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(p + 9), n) : QString::fromLatin1(p + 9, n));
            } else {
                need(8 + n);
                put(u16(file, b), u16(file, b + 2), decode(p + 8, n));
            }
            break;
        }
        case 0x00FD: {   // LABELSST
            need(10);
            const quint32 at = u32(file, b + 6);
            // The index at 6 must fall inside the shared strings; without a list, every LABELSST
            // fails.
            if (!shared || at >= quint32(shared->size()))
                fail();
            put(u16(file, b), u16(file, b + 2), shared->at(qsizetype(at)));
            break;
        }
        case 0x0004: {   // LABEL, BIFF2
            need(8);
            // A BIFF2 LABEL has a one-byte length at 7.
            const int n = uchar(p[7]);
            need(8 + n);
            put(u16(file, b), u16(file, b + 2), decode(p + 8, n));
            break;
        }
        case 0x0203: {   // NUMBER
            need(14);
            double v;
            std::memcpy(&v, p + 6, 8);
            put(u16(file, b), u16(file, b + 2), m_numberText(qFromLittleEndian(v)));
            break;
        }
        case 0x0003: {   // NUMBER, BIFF2
            need(15);
            double v;
            // The BIFF2 NUMBER's double sits one byte later than in NUMBER, at 7.
            std::memcpy(&v, p + 7, 8);
            put(u16(file, b), u16(file, b + 2), m_numberText(qFromLittleEndian(v)));
            break;
        }
        case 0x0002:     // INTEGER, BIFF2
            need(9);
            // An unsigned two-byte value at 7, written as a plain number rather than through
            // numberText.
            put(u16(file, b), u16(file, b + 2), QString::number(u16(file, b + 7)));
            break;
        case 0x027E:     // RK
            need(10);
            put(u16(file, b), u16(file, b + 2), m_numberText(rkValue(u32(file, b + 6))));
            break;
        case 0x00BD: {   // MULRK
            need(12);
            const int row = u16(file, b), firstColumn = u16(file, b + 2);
            // After the row and first column come six-byte pairs of a format index and an RK
            // value, then the last column, so an 18-byte body gives (18 - 6) / 6 = 2 cells.
            const int n = (len - 6) / 6;
            for (int i = 0; i < n; ++i)
                put(row, firstColumn + i, m_numberText(rkValue(u32(file, b + 4 + 6 * i + 2))));
            break;
        }
        default:
            // A BOF inside the sheet, or a known cell record shorter than its minimum, fails;
            // other records are passed over.
            if (isBof(id) || (!biff2 && cellRecordMinimum(id) && len < cellRecordMinimum(id)))
                fail();
            break;
        }
    }

    QString m_path;
    QString (*m_numberText)(double);
    QMap<int, QMap<int, QString>> m_cells;
    int m_width = 0;
    int m_lastRow = -1, m_lastColumn = -1;
};

// The shared strings from the bodies of an SST record and its CONTINUE records. A text's characters run on
// into the next record, which then starts with the option byte again. `spans` gets the most records one text
// ran over; false when the table ends before its last text.
bool sharedStrings(const QList<QByteArray>& bodies, QStringList& out, int& spans)
{
    spans = 0;
    if (bodies.isEmpty() || bodies[0].size() < 8)
        return false;
    // The second count, at 4, says how many texts to read; the texts start at 8.
    const quint32 count = u32(bodies[0], 4);
    qsizetype k = 0, pos = 8;
    const auto left = [&] { return bodies[k].size() - pos; };
    // Skips n bytes (rich-text runs, phonetic data), across records.
    const auto skip = [&](qint64 n) {
        while (n > 0) {
            if (left() == 0) {
                if (++k >= bodies.size())
                    return false;
                pos = 0;
            }
            const qint64 step = std::min<qint64>(n, left());
            pos += step;
            n -= step;
        }
        return true;
    };
    for (quint32 i = 0; i < count; ++i) {
        if (left() == 0) {   // the text starts in the next record
            if (++k >= bodies.size())
                return false;
            pos = 0;
        }
        if (left() < 3)
            return false;
        // Each text starts with a two-byte character count and an option byte: 0x08 adds a
        // two-byte rich-text run count, 0x04 a four-byte phonetic size, and 0x01 means two-byte
        // characters.
        const int n = u16(bodies[k], pos);
        quint8 options = quint8(bodies[k][pos + 2]);
        pos += 3;
        const int runs = options & 0x08 ? (left() >= 2 ? u16(bodies[k], pos) : -1) : 0;
        if (runs < 0)
            return false;
        pos += options & 0x08 ? 2 : 0;
        const qint64 phonetic = options & 0x04 ? (left() >= 4 ? qint64(u32(bodies[k], pos)) : -1) : 0;
        if (phonetic < 0)
            return false;
        pos += options & 0x04 ? 4 : 0;
        QString text;
        text.reserve(n);
        int records = 1;
        // Characters are taken as far as this record goes. The next record restarts with an option
        // byte that may switch the character width. A 10-character text with 4 characters in one
        // record and 6 in the next ends with records 2.
        while (text.size() < n) {
            const bool wide = options & 0x01;
            const qsizetype take = std::min<qsizetype>(n - text.size(), left() / (wide ? 2 : 1));
            const char* p = bodies[k].constData() + pos;
            if (wide) {
                const qsizetype at = text.size();
                text.resize(at + take);
                qFromLittleEndian<quint16>(p, take, text.data() + at);
            } else {
                text += QString::fromLatin1(p, take);
            }
            pos += take * (wide ? 2 : 1);
            if (text.size() < n) {
                if (++k >= bodies.size() || bodies[k].isEmpty())
                    return false;
                options = quint8(bodies[k][0]);
                pos = 1;
                ++records;
            }
        }
        spans = std::max(spans, records);
        // Runs are four bytes each; they and the phonetic data follow the characters and may also
        // cross records.
        if (!skip(qint64(runs) * 4 + phonetic))
            return false;
        out << text;
    }
    return true;
}

// What the workbook's globals say: the bodies of the SST record and the CONTINUE records after it, and
// the worksheets.
struct Globals {
    // The SST body first, then each CONTINUE body in order.
    QList<QByteArray> sst;
    QList<QPair<quint32, QString>> sheets;   // worksheets: stream offset and name
    bool biff8 = false;
};

// Stops at the globals' EOF, at a malformed record, or at once when the first record is not a
// BIFF8 workbook-globals BOF (version 0x0600, type 0x0005). Only worksheets (type byte 0 at 5) are
// kept, with the name length at 6, the option byte at 7 and the name from 8.
Globals readGlobals(const QByteArray& stream)
{
    Globals g;
    qsizetype pos = 0;
    bool inSst = false;
    while (pos + 4 <= stream.size()) {
        const quint16 id = u16(stream, pos);
        const int len = u16(stream, pos + 2);
        if (len > MaxRecord || pos + 4 + len > stream.size())
            break;
        const qsizetype b = pos + 4;
        pos = b + len;
        if (b == 4) {   // the first record: the workbook's BOF
            g.biff8 = id == 0x0809 && len >= 4 && u16(stream, b) == 0x0600 && u16(stream, b + 2) == 0x0005;
            if (!g.biff8)
                break;
            continue;
        }
        if (id == IdEof)
            break;
        if (inSst && id == 0x003C) {
            g.sst << stream.mid(b, len);
            continue;
        }
        // A CONTINUE counts as part of the SST only while it follows the SST or another such
        // CONTINUE; any other record ends the run.
        inSst = id == 0x00FC;
        if (inSst) {
            g.sst = {stream.mid(b, len)};
        } else if (id == IdBoundSheet && len >= 8 && uchar(stream[b + 5]) == 0) {
            const int n = uchar(stream[b + 6]);
            const bool wide = stream[b + 7] & 1;
            if (len < 8 + n * (wide ? 2 : 1))
                continue;
            const QString name = wide ? QString::fromUtf16(reinterpret_cast<const char16_t*>(stream.constData() + b + 8), n)
                                      : QString::fromLatin1(stream.constData() + b + 8, n);
            g.sheets.append({u32(stream, b), name});
        }
    }
    return g;
}

} // namespace

// A bare stream: the BOF at 0 sets the version, BIFF2 for id 0x0009 and BIFF8 for 0x0809 with
// version 0x0600. BIFF8 also gets code page 1200; others keep 936 until a CODEPAGE record. Reading
// starts after that BOF's body and stops at the next EOF.
QList<QStringList> readBareStream(const QByteArray& file, const QString& path, QString (*numberText)(double))
{
    SheetCells cells(path, numberText);
    if (file.size() < 4 || !isBof(u16(file, 0)))
        cells.fail();
    const quint16 id = u16(file, 0);
    const int len = u16(file, 2);
    if (len > MaxRecord || 4 + len > file.size())
        cells.fail();
    cells.biff2 = id == 0x0009;
    cells.biff8 = id == 0x0809 && len >= 2 && u16(file, 4) == 0x0600;
    if (cells.biff8)
        cells.codePage = 1200;
    cells.read(file, 4 + len);
    return cells.rows();
}

// True for a BIFF8 workbook whose shared strings decode and either have a text spread over more
// than two records or a text holding a NUL character. False when there is no SST or it does not
// decode.
bool libraryCutsSharedStrings(const QByteArray& stream)
{
    const Globals g = readGlobals(stream);
    QStringList texts;
    int spans = 0;
    if (!g.biff8 || g.sst.isEmpty() || !sharedStrings(g.sst, texts, spans))
        return false;
    return spans > 2 || std::any_of(texts.cbegin(), texts.cend(), [](const QString& t) { return t.contains(QChar(0)); });
}

// Reads the worksheet named sheet1 in any letter case, or else the first worksheet. The shared
// strings must decode whole or the read fails. The sheet's BOF at its BOUNDSHEET offset is checked
// and then skipped before reading.
QList<QStringList> readWorkbookSheet(const QByteArray& stream, const QString& path, QString (*numberText)(double))
{
    const Globals g = readGlobals(stream);
    if (!g.biff8 || g.sheets.isEmpty())
        throw KxError(QStringLiteral("无法读取Excel文件：") + path);
    SheetCells cells(path, numberText);
    QStringList shared;
    int spans = 0;
    if (!g.sst.isEmpty() && !sharedStrings(g.sst, shared, spans))
        cells.fail();
    cells.biff8 = true;
    cells.codePage = 1200;
    cells.shared = &shared;
    quint32 at = g.sheets.first().first;
    for (const auto& [offset, name] : g.sheets)
        if (name.compare(QLatin1String("sheet1"), Qt::CaseInsensitive) == 0) {
            at = offset;
            break;
        }
    if (qsizetype(at) + 4 > stream.size() || !isBof(u16(stream, at)))
        cells.fail();
    const int len = u16(stream, at + 2);
    cells.read(stream, qsizetype(at) + 4 + len);
    return cells.rows();
}

// d's row and column are already counted from 1, as nextCell gives them.
QString damageMessage(const QString& path, const Damage& d)
{
    return QStringLiteral("Excel文件已损坏，第%1行第%2列的单元格无法读取：").arg(d.row).arg(d.column) + path;
}

} // namespace kx::biff
