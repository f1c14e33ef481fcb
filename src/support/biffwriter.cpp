#include "support/biffwriter.h"

#include "support/errors.h"
#include "support/gbk.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

namespace kx {

namespace {

constexpr quint16 IdBof = 0x0809, IdCodePage = 0x0042, IdLabel = 0x0204, IdRk = 0x027E, IdNumber = 0x0203, IdEof = 0x000A;

inline void u16(char*& p, quint16 v)
{
    qToLittleEndian<quint16>(v, p);
    p += 2;
}

inline void u32(char*& p, quint32 v)
{
    qToLittleEndian<quint32>(v, p);
    p += 4;
}

void cellHeader(char*& p, quint16 id, quint16 len, int row, int col)
{
    u16(p, id);
    u16(p, len);
    u16(p, quint16(row));
    u16(p, quint16(col));
    u16(p, 0);
}

} // namespace

BiffWriter::BiffWriter(QIODevice* out) : m_out(out) { m_buf.reserve(1 << 16); }

BiffWriter::~BiffWriter()
{
    try {
        flush();
    } catch (...) {
        // A destructor must not throw; the writer's caller flushes explicitly to learn of a failed write.
    }
}

void BiffWriter::put(const char* data, int n)
{
    m_buf.append(data, n);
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

void BiffWriter::bof()
{
    char rec[12];
    char* p = rec;
    u16(p, IdBof);
    u16(p, 8);
    u16(p, 0x0000);
    u16(p, 0x0010);
    u16(p, 0);
    u16(p, 0);
    put(rec, 12);
    // The text's code page, so that a reader on any system decodes the GBK labels.
    char cp[6];
    p = cp;
    u16(p, IdCodePage);
    u16(p, 2);
    u16(p, CodePage);
    put(cp, 6);
}

void BiffWriter::eof()
{
    char rec[4];
    char* p = rec;
    u16(p, IdEof);
    u16(p, 0);
    put(rec, 4);
}

QByteArray BiffWriter::labelRecord(int row, int col, const QByteArray& text)
{
    // The record length is 16-bit: a text longer than the record can hold is cut at a whole character.
    QByteArray t = text;
    const int maxText = 0xFFFF - 8;
    if (t.size() > maxText) {
        int n = 0;
        while (n < t.size()) {
            const int step = (uchar(t[n]) >= 0x81) ? 2 : 1;
            if (n + step > maxText)
                break;
            n += step;
        }
        t.truncate(n);
    }
    QByteArray rec(12, Qt::Uninitialized);
    char* p = rec.data();
    cellHeader(p, IdLabel, quint16(8 + t.size()), row, col);
    u16(p, quint16(t.size()));
    rec.append(t);
    return rec;
}

QByteArray BiffWriter::rkRecord(int row, int col, qint32 value)
{
    QByteArray rec(14, Qt::Uninitialized);
    char* p = rec.data();
    cellHeader(p, IdRk, 10, row, col);
    u32(p, quint32(value) * 4u + 2u);
    return rec;
}

QByteArray BiffWriter::numberRecord(int row, int col, double value)
{
    QByteArray rec(18, Qt::Uninitialized);
    char* p = rec.data();
    cellHeader(p, IdNumber, 14, row, col);
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    qToLittleEndian<quint64>(bits, p);
    return rec;
}

void BiffWriter::label(int row, int col, const QString& text)
{
    const QByteArray rec = labelRecord(row, col, gbk::encode(text));
    put(rec.constData(), int(rec.size()));
}

void BiffWriter::integer(int row, int col, qint64 value)
{
    if (value < RkMin || value > RkMax) {
        number(row, col, double(value));
        return;
    }
    char rec[14];
    char* p = rec;
    cellHeader(p, IdRk, 10, row, col);
    u32(p, quint32(qint32(value)) * 4u + 2u);
    put(rec, 14);
}

void BiffWriter::number(int row, int col, double value)
{
    char rec[18];
    char* p = rec;
    cellHeader(p, IdNumber, 14, row, col);
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    qToLittleEndian<quint64>(bits, p);
    put(rec, 18);
}

} // namespace kx
