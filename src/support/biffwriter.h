#pragma once
// The program's own minimal writer of the old binary Excel format: one sheet of BOF, code page, cells
// and EOF, records streamed straight to the device. Numbers are little-endian; text is GBK (code page 936).
#include <QByteArray>
#include <QString>

class QIODevice;

namespace kx {

class BiffWriter {
public:
    // Rows and columns are 16-bit counters in this format.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 65536;
    // An RK integer keeps 30 bits; larger values go as NUMBER records.
    static constexpr qint64 RkMin = -(qint64(1) << 29);
    static constexpr qint64 RkMax = (qint64(1) << 29) - 1;
    // The code page the labels are written in (GBK), told by the record that follows BOF.
    static constexpr quint16 CodePage = 936;

    explicit BiffWriter(QIODevice* out);
    ~BiffWriter();

    void bof();   // BOF and the code-page record
    void label(int row, int col, const QString& text);
    void integer(int row, int col, qint64 value);   // RK, or NUMBER outside the RK range
    void number(int row, int col, double value);
    void eof();
    // Writes what is buffered; throws KxError when the device refuses the bytes.
    void flush();

    static QByteArray labelRecord(int row, int col, const QByteArray& gbkText);
    static QByteArray rkRecord(int row, int col, qint32 value);
    static QByteArray numberRecord(int row, int col, double value);

private:
    void put(const char* data, int n);
    QIODevice* m_out;
    QByteArray m_buf;
};

} // namespace kx
