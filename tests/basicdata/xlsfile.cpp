/*
 * Builds small Excel BIFF8 files for tests from rows of QVariant cells. Every record is written by
 * record() as a little-endian id, a 16-bit body length and the body. cells() turns rows into text
 * and number records and takes the text encoding as a function. workbook() assembles a globals
 * substream and one worksheet substream, and writeXls() wraps that in a compound file with one FAT
 * sector, the stream sectors and one directory sector; writeBareXls() writes a lone worksheet
 * stream in GBK with no wrapper.
 */
#include "xlsfile.h"

#include "support/gbk.h"

#include <QFile>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace kx::test {

namespace {

void put16(QByteArray& b, quint16 v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

void put32(QByteArray& b, quint32 v)
{
    char c[4];
    qToLittleEndian(v, c);
    b.append(c, 4);
}

// The length counts only the body, not the four id and length bytes, which is why workbook() adds
// 4 to reach a body's start.
void record(QByteArray& b, quint16 id, const QByteArray& body)
{
    put16(b, id);
    put16(b, quint16(body.size()));
    b.append(body);
}

// Only the type word varies between calls: workbook() passes 0x0005 for the globals substream and
// 0x0010 for the worksheet.
QByteArray bof(quint16 type)
{
    QByteArray r;
    put16(r, 0x0600);
    put16(r, type);
    put16(r, 0x0DBB);
    put16(r, 0x07CC);
    put32(r, 0);
    put32(r, 0x06);
    return r;
}

// Each UTF-16 code unit is written little-endian with no terminator, so the result is 2 × s.size()
// bytes; a character outside the BMP counts as two units here and in s.size() alike.
QByteArray utf16(const QString& s)
{
    QByteArray r;
    for (QChar ch : s)
        put16(r, ch.unicode());
    return r;
}

// The cells of rows: a QString as LABEL with the length and text `text` gives, a number as NUMBER.
void cells(QByteArray& sheet, const QList<QVariantList>& rows, const std::function<QByteArray(const QString&)>& text)
{
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            // An invalid QVariant writes no record at all, which leaves that cell empty; the row
            // and column indexes still advance.
            if (!v.isValid())
                continue;
            QByteArray cell;
            put16(cell, quint16(r));
            put16(cell, quint16(c));
            put16(cell, 0);
            if (v.typeId() == QMetaType::QString) {
                record(sheet, 0x0204, cell + text(v.toString()));
            } else {
                const double d = v.toDouble();
                char bytes[8];
                std::memcpy(bytes, &d, 8);
                cell.append(bytes, 8);
                record(sheet, 0x0203, cell);
            }
        }
}

QByteArray workbook(const QList<QVariantList>& rows, const QString& sheetName)
{
    QByteArray globals;
    record(globals, 0x0809, bof(0x0005));
    QByteArray cp;
    put16(cp, 1200);
    record(globals, 0x0042, cp);
    QByteArray sheetRec;
    // The sheet record's first field is the offset of the worksheet's first byte, which is known
    // only once globals is complete.
    put32(sheetRec, 0);   // patched below
    sheetRec.append(char(0)).append(char(0)).append(char(sheetName.size())).append(char(1)).append(utf16(sheetName));
    // The offset of that placeholder, just past the record's four header bytes: globals is 26
    // bytes here (BOF record 20, code-page record 6), so the placeholder sits at 30.
    const int boundsheetAt = globals.size() + 4;
    record(globals, 0x0085, sheetRec);
    record(globals, 0x000A, QByteArray());

    QByteArray sheet;
    record(sheet, 0x0809, bof(0x0010));
    // cols is the widest row, e.g. rows of 3 and 5 cells give 5; the bounds record pairs it with
    // rows.size() as the row count.
    int cols = 0;
    for (const auto& r : rows)
        cols = std::max(cols, int(r.size()));
    QByteArray dim;
    put32(dim, 0);
    put32(dim, quint32(rows.size()));
    put16(dim, 0);
    put16(dim, quint16(cols));
    put16(dim, 0);
    record(sheet, 0x0200, dim);
    // Worksheet text is a 16-bit character count, a flag byte, then the UTF-16 units.
    cells(sheet, rows, [](const QString& s) {
        QByteArray t;
        put16(t, quint16(s.size()));
        return t.append(char(1)).append(utf16(s));
    });
    record(sheet, 0x000A, QByteArray());
    // Patched last so that the offset equals the final size of globals; the worksheet is appended
    // right after globals, so that size is where its BOF begins, and nothing may be added to
    // globals after this line.
    qToLittleEndian(quint32(globals.size()), globals.data() + boundsheetAt);
    return globals + sheet;
}

} // namespace

void writeBareXls(const QString& path, const QList<QVariantList>& rows)
{
    QByteArray out;
    QByteArray bofBody;
    // A shorter BOF than the one bof() builds: four words, the worksheet type 0x0010 among zeros.
    for (quint16 w : {0x0000, 0x0010, 0x0000, 0x0000})
        put16(bofBody, w);
    record(out, 0x0809, bofBody);
    QByteArray cp;
    put16(cp, 936);
    record(out, 0x0042, cp);
    // Here the length is the GBK byte count, not the character count, and no flag byte precedes
    // the text; a Chinese character takes two bytes.
    cells(out, rows, [](const QString& s) {
        const QByteArray bytes = gbk::encode(s);
        QByteArray t;
        put16(t, quint16(bytes.size()));
        return t + bytes;
    });
    record(out, 0x000A, QByteArray());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        throw std::runtime_error("cannot write the sheet");
}

void writeXls(const QString& path, const QList<QVariantList>& rows, const QString& sheetName)
{
    QByteArray stream = workbook(rows, sheetName);
    // Streams under 4096 bytes would live in the mini stream; pad to keep this one in ordinary sectors.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));
    // Rounds up to whole 512-byte sectors: a 5000-byte stream needs 10 sectors and is padded to
    // 5120.
    const int streamSectors = int((stream.size() + 511) / 512);
    stream.append(QByteArray(streamSectors * 512 - stream.size(), '\0'));
    // Sector 0 holds the FAT, sectors 1..streamSectors hold the stream, and the next sector holds
    // the directory; with 10 stream sectors the directory is sector 11.
    const quint32 dirSector = quint32(1 + streamSectors);
    const quint32 end = 0xFFFFFFFE, freeSect = 0xFFFFFFFF;

    // The header comes to exactly 512 bytes, 76 bytes of fields plus 109 four-byte FAT-location
    // slots with the first naming sector 0, so file sector n starts at byte 512 × (n + 1).
    QByteArray header;
    header.append(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 9);
    put16(header, 6);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);          // directory sectors (version 3)
    put32(header, 1);          // FAT sectors
    put32(header, dirSector);
    put32(header, 0);
    put32(header, 4096);
    put32(header, end);        // mini FAT
    put32(header, 0);
    put32(header, end);        // DIFAT
    put32(header, 0);
    put32(header, 0);          // FAT in sector 0
    for (int i = 1; i < 109; ++i)
        put32(header, freeSect);

    QByteArray fat;
    // Entry 0 covers the FAT sector itself. Entries 1..n chain each stream sector to the next
    // (1→2, …, sector 10 ends the chain), and entry n+1 ends the one-sector directory chain. The
    // rest of the 128 entries are free.
    put32(fat, 0xFFFFFFFD);
    for (int i = 1; i <= streamSectors; ++i)
        put32(fat, i == streamSectors ? end : quint32(i + 1));
    put32(fat, end);
    while (fat.size() < 512)
        put32(fat, freeSect);

    // Each entry is 128 bytes: a 64-byte UTF-16 name, its byte length with terminator ("Workbook"
    // gives 18, an empty name 0), type, a flag, two sibling links set to none, the child link,
    // zero fill, then start sector and size.
    const auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e = utf16(name);
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        e.append(char(type)).append(char(1));
        put32(e, 0xFFFFFFFF);
        put32(e, 0xFFFFFFFF);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 16, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        return e;
    };
    // The root's child is entry 1, the Workbook stream that starts at sector 1; the two empty
    // entries pad the directory to four entries, one full 512-byte sector.
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, end, 0);
    dir += entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 1, quint32(stream.size()));
    dir += entry(QString(), 0, 0xFFFFFFFF, freeSect, 0);
    dir += entry(QString(), 0, 0xFFFFFFFF, freeSect, 0);

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the workbook");
    f.write(header + fat + stream + dir);
}

} // namespace kx::test
