#pragma once
// The program's own writer of Excel 97-2003 workbooks (.xls): one worksheet, "Sheet1", of text and number
// cells, in the compound file that spreadsheet programs open. Cells are taken as they come and spooled (to
// a temporary file beyond a megabyte, so that a long list never sits in memory whole); their texts go to the
// workbook's shared-string table, which the format puts before the sheet, and eof() puts the file together.
// A text longer than one record runs on in continuation records, the option byte repeated at the start of
// each as the format asks, so that every cell is read back whole; a text longer than a cell can hold at all
// (32,767 characters) is cut there, as spreadsheet programs do.
#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace kx {

class BiffWriter {
public:
    // Rows are 16-bit counters in this format; a sheet has 256 columns.
    static constexpr int MaxRows = 65536;
    static constexpr int MaxColumns = 256;
    // The characters (UTF-16 code units) one cell holds.
    static constexpr int MaxTextLength = 32767;
    // The data one record carries; longer data runs on in continuation records.
    static constexpr int MaxRecordData = 8224;
    // An RK integer keeps 30 bits; larger values go as NUMBER records.
    static constexpr qint64 RkMin = -(qint64(1) << 29);
    static constexpr qint64 RkMax = (qint64(1) << 29) - 1;
    // The cell format every cell takes: the default one after the fifteen style formats.
    static constexpr quint16 CellFormat = 15;

    explicit BiffWriter(QIODevice* out);
    ~BiffWriter();

    void bof();   // starts the workbook
    void label(int row, int col, const QString& text);   // an empty text writes no cell
    void integer(int row, int col, qint64 value);        // RK, or NUMBER outside the RK range
    void number(int row, int col, double value);
    // Puts the workbook together and writes it to the device. Nothing reaches the device before.
    void eof();
    // Writes what is buffered; throws KxError when the device refuses the bytes.
    void flush();

    // The cell records as they stand in the sheet: a text cell names its entry of the shared strings.
    static QByteArray labelRecord(int row, int col, quint32 sharedString);
    static QByteArray rkRecord(int row, int col, qint32 value);
    static QByteArray numberRecord(int row, int col, double value);

private:
    struct Impl;
    void put(const QByteArray& bytes);
    QIODevice* m_out;
    QByteArray m_buf;
    std::unique_ptr<Impl> d;
};

} // namespace kx
