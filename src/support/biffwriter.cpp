#include "support/biffwriter.h"

#include "support/errors.h"

#include <QHash>
#include <QIODevice>
#include <QList>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

constexpr quint16 IdBof = 0x0809, IdEof = 0x000A, IdCodePage = 0x0042, IdWindow1 = 0x003D, IdFont = 0x0031, IdXf = 0x00E0,
                  IdStyle = 0x0293, IdBoundSheet = 0x0085, IdSst = 0x00FC, IdContinue = 0x003C, IdExtSst = 0x00FF,
                  IdDimensions = 0x0200, IdWindow2 = 0x023E, IdLabelSst = 0x00FD, IdRk = 0x027E, IdNumber = 0x0203;
constexpr int MaxData = BiffWriter::MaxRecordData;
// The compound file: sectors of 512 bytes, a stream under 4,096 bytes would go to the mini stream.
constexpr int Sector = 512;
constexpr qint64 MiniStreamCutoff = 4096;
constexpr quint32 FreeSector = 0xFFFFFFFF, EndOfChain = 0xFFFFFFFE, FatSector = 0xFFFFFFFD, DifatSector = 0xFFFFFFFC;
constexpr int HeaderDifat = 109;
constexpr qint64 SpillBytes = 1 << 20;
const QString SheetName = QStringLiteral("Sheet1");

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

void record(QByteArray& out, quint16 id, const QByteArray& body)
{
    put16(out, id);
    put16(out, quint16(body.size()));
    out.append(body);
}

// The first ten bytes of a cell record: id, length, row, column, format.
char* cellHeader(char* p, quint16 id, quint16 len, int row, int col)
{
    for (quint16 v : {id, len, quint16(row), quint16(col), BiffWriter::CellFormat}) {
        qToLittleEndian(v, p);
        p += 2;
    }
    return p;
}

QByteArray bofRecord(quint16 kind)
{
    QByteArray b;
    for (quint16 w : {quint16(0x0600), kind, quint16(0x0DBB), quint16(0x07CC)})
        put16(b, w);
    put32(b, 0);
    put32(b, 0x0006);   // the lowest version that reads the file: BIFF8
    QByteArray r;
    record(r, IdBof, b);
    return r;
}

// A text of up to 255 characters with its length in one byte (names of fonts and sheets).
QByteArray shortText(const QString& s)
{
    QByteArray b;
    b.append(char(s.size())).append(char(1));
    for (QChar c : s)
        put16(b, c.unicode());
    return b;
}

// The workbook's records before the sheet list: code page, window, fonts, the fifteen style formats and the
// cell format, the Normal style.
QByteArray globalsHead()
{
    QByteArray out = bofRecord(0x0005);
    QByteArray cp;
    put16(cp, 1200);   // texts are UTF-16
    record(out, IdCodePage, cp);
    QByteArray win;
    for (quint16 w : {0x0000, 0x0000, 0x3FCF, 0x2A4E, 0x0038, 0x0000, 0x0000, 0x0001, 0x0258})
        put16(win, w);
    record(out, IdWindow1, win);
    // Four fonts (the format skips index 4): 宋体 10 points, the one Chinese Excel starts with.
    for (int i = 0; i < 4; ++i) {
        QByteArray f;
        for (quint16 w : {200, 0, 0x7FFF, 400, 0})
            put16(f, w);
        f.append(char(0)).append(char(0)).append(char(0x86)).append(char(0));   // underline, family, GB2312, reserved
        f.append(shortText(QStringLiteral("宋体")));
        record(out, IdFont, f);
    }
    for (int i = 0; i <= BiffWriter::CellFormat; ++i) {
        const bool cell = i == BiffWriter::CellFormat;
        QByteArray xf;
        put16(xf, 0);                         // font
        put16(xf, 0);                         // number format: General
        put16(xf, cell ? 0x0001 : 0xFFF5);   // locked; a style format has no parent
        xf.append(char(0x20));                // aligned to the bottom
        xf.append(char(0)).append(char(0));
        xf.append(char(cell || i == 0 ? 0x00 : 0xF4));
        put32(xf, 0);                         // no borders
        put32(xf, 0);
        put16(xf, 0x20C0);                    // pattern colours: system window text and background
        record(out, IdXf, xf);
    }
    QByteArray style;
    put16(style, 0x8000);   // built-in style of format 0
    style.append(char(0)).append(char(0xFF));   // Normal, no outline level
    record(out, IdStyle, style);
    return out;
}

// The shared-string table as it grows: record bodies of SST and CONTINUE records. A text starts where its
// length, option byte and first character fit; its characters run on into continuation records, each of
// which starts with the option byte again. A text that a fresh record would carry over fewer continuations
// than the record being filled starts in a fresh one: some readers follow a text over one continuation only.
class SharedStrings {
public:
    SharedStrings()
    {
        m_cur.reserve(MaxData);
        m_cur.fill('\0', 8);   // the two counts, set when the table is written
    }

    quint32 add(const QString& text)
    {
        ++m_total;
        if (const auto it = m_index.constFind(text); it != m_index.cend())
            return *it;
        const quint32 index = quint32(m_index.size());
        m_index.insert(text, index);
        const bool wide = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
        const int width = wide ? 2 : 1;
        const int n = int(text.size());
        const auto records = [&](int first) { return first >= n ? 1 : 1 + (n - first + perContinue(width) - 1) / perContinue(width); };
        const int here = (MaxData - int(m_cur.size()) - 3) / width;
        const bool holdsText = m_cur.size() > (m_bodies.isEmpty() ? 8 : 0);
        if (here < 1 || (holdsText && records(here) > records((MaxData - 3) / width)))
            startRecord();
        if (index % 8 == 0)
            m_starts.append({int(m_bodies.size()), int(m_cur.size())});
        put16(m_cur, quint16(n));
        m_cur.append(char(wide ? 1 : 0));
        for (int done = 0;;) {
            const int take = std::min((MaxData - int(m_cur.size())) / width, n - done);
            if (wide) {
                const qsizetype at = m_cur.size();
                m_cur.resize(at + 2 * take);
                qToLittleEndian<quint16>(text.utf16() + done, take, m_cur.data() + at);
            } else {
                const qsizetype at = m_cur.size();
                m_cur.resize(at + take);
                char* p = m_cur.data() + at;
                for (const QChar* c = text.constData() + done, *end = c + take; c != end; ++c)
                    *p++ = char(c->unicode());
            }
            done += take;
            if (done == n)
                break;
            startRecord();
            m_cur.append(char(wide ? 1 : 0));
        }
        return index;
    }

    bool isEmpty() const { return m_index.isEmpty(); }

    // The SST record, its CONTINUE records and the EXTSST index, the SST record starting at stream position at.
    QByteArray records(quint32 at) const
    {
        QList<QByteArray> bodies = m_bodies;
        bodies.append(m_cur);
        qToLittleEndian(m_total, bodies[0].data());
        qToLittleEndian(quint32(m_index.size()), bodies[0].data() + 4);
        QByteArray out;
        QList<quint32> recordAt;
        for (qsizetype k = 0; k < bodies.size(); ++k) {
            recordAt.append(at + quint32(out.size()));
            record(out, k == 0 ? IdSst : IdContinue, bodies[k]);
        }
        // Where every dsst-th text starts, at most 128 of them, dsst a multiple of eight.
        const int unique = int(m_index.size());
        int dsst = 8;
        while ((unique + dsst - 1) / dsst > 128)
            dsst += 8;
        QByteArray ext;
        put16(ext, quint16(dsst));
        for (int s = 0; s < unique; s += dsst) {
            const auto [rec, offset] = m_starts[s / 8];
            put32(ext, recordAt[rec] + 4 + quint32(offset));
            put16(ext, quint16(4 + offset));
            put16(ext, 0);
        }
        record(out, IdExtSst, ext);
        return out;
    }

private:
    static int perContinue(int width) { return (MaxData - 1) / width; }
    void startRecord()
    {
        m_bodies.append(m_cur);
        m_cur = QByteArray();
        m_cur.reserve(MaxData);
    }

    QHash<QString, quint32> m_index;
    quint32 m_total = 0;
    QList<QByteArray> m_bodies;
    QByteArray m_cur;
    QList<QPair<int, int>> m_starts;   // every eighth text: its record and its offset in the record's body
};

// The sheet's cell records, in memory up to a megabyte and in a temporary file (readable by its owner
// only) beyond.
class Spool {
public:
    Spool() : m_buf(SpillBytes, Qt::Uninitialized) {}
    void append(const char* data, qsizetype n)
    {
        if (m_used + n > m_buf.size())
            spill();
        std::memcpy(m_buf.data() + m_used, data, size_t(n));
        m_used += n;
    }
    qint64 size() const { return m_spilled + m_used; }

    template <typename Write>
    void replay(Write&& write)
    {
        if (m_file) {
            if (!m_file->seek(0))
                throw failed();
            while (!m_file->atEnd()) {
                const QByteArray chunk = m_file->read(SpillBytes);
                if (chunk.isEmpty())
                    throw failed();
                write(chunk);
            }
        }
        write(QByteArray::fromRawData(m_buf.constData(), m_used));
    }

private:
    KxError failed() const
    {
        return KxError(QStringLiteral("写入临时文件出错：%1").arg(m_file ? m_file->errorString() : QString()));
    }
    void spill()
    {
        if (!m_file) {
            m_file = std::make_unique<QTemporaryFile>();
            if (!m_file->open())
                throw failed();
        }
        if (m_file->write(m_buf.constData(), m_used) != m_used)
            throw failed();
        m_spilled += m_used;
        m_used = 0;
    }

    QByteArray m_buf;
    qsizetype m_used = 0;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_spilled = 0;
};

// The compound file's sectors for one stream of `sectors` sectors: the stream first, then the allocation
// table, its extension beyond the header's 109 entries and the directory.
struct Layout {
    quint32 stream = 0, fat = 0, difat = 0;
    explicit Layout(quint32 sectors) : stream(sectors)
    {
        for (;;) {
            const quint32 total = stream + fat + difat + 1;
            const quint32 needFat = (total + 127) / 128;
            const quint32 needDifat = needFat > HeaderDifat ? (needFat - HeaderDifat + 126) / 127 : 0;
            if (needFat == fat && needDifat == difat)
                break;
            fat = needFat;
            difat = needDifat;
        }
    }
    quint32 firstFat() const { return stream; }
    quint32 firstDifat() const { return stream + fat; }
    quint32 directory() const { return stream + fat + difat; }
};

QByteArray compoundHeader(const Layout& l)
{
    QByteArray h = QByteArray::fromHex("D0CF11E0A1B11AE1");
    h.append(QByteArray(16, '\0'));
    for (quint16 w : {0x003E, 0x0003, 0xFFFE, 9, 6})
        put16(h, w);
    h.append(QByteArray(6, '\0'));
    put32(h, 0);   // directory sectors: none counted in version 3
    put32(h, l.fat);
    put32(h, l.directory());
    put32(h, 0);
    put32(h, quint32(MiniStreamCutoff));
    put32(h, EndOfChain);   // no mini stream
    put32(h, 0);
    put32(h, l.difat ? l.firstDifat() : EndOfChain);
    put32(h, l.difat);
    for (quint32 i = 0; i < HeaderDifat; ++i)
        put32(h, i < l.fat ? l.firstFat() + i : FreeSector);
    return h;
}

// The allocation table, then its extension sectors.
QByteArray allocation(const Layout& l)
{
    QByteArray t;
    t.reserve(qsizetype(l.fat + l.difat) * Sector);
    for (quint32 s = 0; s < l.fat * 128; ++s) {
        quint32 v = FreeSector;
        if (s < l.stream)
            v = s + 1 == l.stream ? EndOfChain : s + 1;
        else if (s < l.firstDifat())
            v = FatSector;
        else if (s < l.directory())
            v = DifatSector;
        else if (s == l.directory())
            v = EndOfChain;
        put32(t, v);
    }
    for (quint32 d = 0; d < l.difat; ++d) {
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 fat = HeaderDifat + d * 127 + i;
            put32(t, fat < l.fat ? l.firstFat() + fat : FreeSector);
        }
        put32(t, d + 1 < l.difat ? l.firstDifat() + d + 1 : EndOfChain);
    }
    return t;
}

QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e;
    for (QChar c : name)
        put16(e, c.unicode());
    e.append(QByteArray(64 - e.size(), '\0'));
    put16(e, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    e.append(char(type)).append(char(type ? 1 : 0));   // black in the tree
    put32(e, FreeSector);
    put32(e, FreeSector);
    put32(e, child);
    e.append(QByteArray(16 + 4 + 16, '\0'));
    put32(e, start);
    put32(e, size);
    put32(e, 0);
    return e;
}

} // namespace

struct BiffWriter::Impl {
    Spool cells;
    SharedStrings strings;
    int lastRow = -1, lastColumn = -1;

    void cell(const char* rec, qsizetype n, int row, int col)
    {
        cells.append(rec, n);
        lastRow = std::max(lastRow, row);
        lastColumn = std::max(lastColumn, col);
    }
};

BiffWriter::BiffWriter(QIODevice* out) : m_out(out), d(std::make_unique<Impl>()) { m_buf.reserve(1 << 16); }

BiffWriter::~BiffWriter()
{
    try {
        flush();
    } catch (...) {
        // A destructor must not throw; the writer's caller flushes explicitly to learn of a failed write.
    }
}

void BiffWriter::put(const QByteArray& bytes)
{
    m_buf.append(bytes);
    if (m_buf.size() >= (1 << 16))
        flush();
}

void BiffWriter::flush()
{
    if (m_buf.isEmpty())
        return;
    const qint64 w = m_out->write(m_buf);
    m_buf.clear();
    if (w < 0)
        throw KxError(QStringLiteral("写入文件出错：%1").arg(m_out->errorString()));
}

void BiffWriter::bof() { d = std::make_unique<Impl>(); }

void BiffWriter::eof()
{
    // The workbook stream: the globals with the shared strings, then the sheet.
    const QByteArray head = globalsHead();
    const int sheetListBytes = 4 + 8 + int(SheetName.size());
    QByteArray strings;
    if (!d->strings.isEmpty())
        strings = d->strings.records(quint32(head.size() + sheetListBytes));
    const qint64 sheetAt = head.size() + sheetListBytes + strings.size() + 4;
    QByteArray sheetList;
    put32(sheetList, quint32(sheetAt));
    sheetList.append(char(0)).append(char(0));   // visible worksheet
    sheetList.append(char(SheetName.size())).append(char(0)).append(SheetName.toLatin1());
    QByteArray globals = head;
    record(globals, IdBoundSheet, sheetList);
    globals.append(strings);
    record(globals, IdEof, {});

    QByteArray sheetHead = bofRecord(0x0010);
    QByteArray dim;
    put32(dim, 0);
    put32(dim, quint32(d->lastRow + 1));
    put16(dim, 0);
    put16(dim, quint16(d->lastColumn + 1));
    put16(dim, 0);
    record(sheetHead, IdDimensions, dim);
    QByteArray sheetTail;
    QByteArray window;
    for (quint16 w : {0x06B6, 0, 0, 0x0040, 0, 0, 0})
        put16(window, w);
    put32(window, 0);
    record(sheetTail, IdWindow2, window);
    record(sheetTail, IdEof, {});

    const qint64 length = globals.size() + sheetHead.size() + d->cells.size() + sheetTail.size();
    // A stream shorter than the mini-stream cut-off is padded to it, so that it stays in ordinary sectors.
    const qint64 declared = std::max(length, MiniStreamCutoff);
    const Layout layout(quint32((declared + Sector - 1) / Sector));
    put(compoundHeader(layout));
    put(globals);
    put(sheetHead);
    d->cells.replay([this](const QByteArray& chunk) { put(chunk); });
    put(sheetTail);
    put(QByteArray(qsizetype(layout.stream) * Sector - length, '\0'));
    put(allocation(layout));
    QByteArray dir = directoryEntry(QStringLiteral("Root Entry"), 5, 1, EndOfChain, 0);
    dir += directoryEntry(QStringLiteral("Workbook"), 2, FreeSector, 0, quint32(declared));
    dir += directoryEntry({}, 0, FreeSector, 0, 0);
    dir += directoryEntry({}, 0, FreeSector, 0, 0);
    put(dir);
    flush();
    d = std::make_unique<Impl>();
}

QByteArray BiffWriter::labelRecord(int row, int col, quint32 sharedString)
{
    QByteArray rec(14, Qt::Uninitialized);
    qToLittleEndian(sharedString, cellHeader(rec.data(), IdLabelSst, 10, row, col));
    return rec;
}

QByteArray BiffWriter::rkRecord(int row, int col, qint32 value)
{
    QByteArray rec(14, Qt::Uninitialized);
    qToLittleEndian(quint32(value) * 4u + 2u, cellHeader(rec.data(), IdRk, 10, row, col));
    return rec;
}

QByteArray BiffWriter::numberRecord(int row, int col, double value)
{
    QByteArray rec(18, Qt::Uninitialized);
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    qToLittleEndian(bits, cellHeader(rec.data(), IdNumber, 14, row, col));
    return rec;
}

void BiffWriter::label(int row, int col, const QString& text)
{
    if (text.isEmpty())
        return;
    // Cut at a whole character: not between the two halves of a surrogate pair.
    qsizetype n = std::min<qsizetype>(text.size(), MaxTextLength);
    if (n < text.size() && text.at(n - 1).isHighSurrogate())
        --n;
    char rec[14];
    qToLittleEndian(d->strings.add(n < text.size() ? text.left(n) : text), cellHeader(rec, IdLabelSst, 10, row, col));
    d->cell(rec, 14, row, col);
}

void BiffWriter::integer(int row, int col, qint64 value)
{
    if (value < RkMin || value > RkMax) {
        number(row, col, double(value));
        return;
    }
    char rec[14];
    qToLittleEndian(quint32(qint32(value)) * 4u + 2u, cellHeader(rec, IdRk, 10, row, col));
    d->cell(rec, 14, row, col);
}

void BiffWriter::number(int row, int col, double value)
{
    char rec[18];
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    qToLittleEndian(bits, cellHeader(rec, IdNumber, 14, row, col));
    d->cell(rec, 18, row, col);
}

} // namespace kx
