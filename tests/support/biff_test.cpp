#include "support/biffstream.h"
#include "support/biffwriter.h"
#include "support/gbk.h"
#include "support/sheetreader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <freexl.h>

#include <functional>

using namespace kx;

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(QByteArray(h).replace(' ', "")); }

QByteArray written(const std::function<void(BiffWriter&)>& f)
{
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    {
        BiffWriter w(&b);
        f(w);
        w.flush();
    }
    return out;
}

// A workbook written by f (between bof and eof) to a file of dir.
QString writtenFile(const QTemporaryDir& dir, const QString& name, const std::function<void(BiffWriter&)>& f)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    BiffWriter w(&file);
    w.bof();
    f(w);
    w.eof();
    return path;
}

} // namespace

TEST(Gbk, EncodesAndDecodesChineseText)
{
    EXPECT_EQ(gbk::encode(QStringLiteral("销售")), hex("CFFA CADB"));
    EXPECT_EQ(gbk::encode(QStringLiteral("AB")), QByteArray("AB"));
    EXPECT_EQ(gbk::decode(hex("B1E0 BAC5 41")), QStringLiteral("编号A"));
    // A character outside GBK does not stop the conversion.
    EXPECT_EQ(gbk::encode(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
}

// A workbook in a compound file: the texts in the shared strings (UTF-16, or one byte a character when
// every character fits one), the cells naming them, every record whole.
TEST(BiffWriter, CaptionsGoToTheSharedStringsOfAWorkbook)
{
    const QByteArray file = written([](BiffWriter& w) {
        w.bof();
        w.label(0, 0, QStringLiteral("编号"));
        w.label(0, 1, QStringLiteral("名称"));
        w.label(1, 1, QStringLiteral("编号"));   // the same text once in the table
        w.label(1, 0, QStringLiteral("AB"));
        w.label(2, 0, QString());                // no cell
        w.eof();
    });
    EXPECT_TRUE(file.startsWith(hex("D0CF11E0A1B11AE1")));
    EXPECT_EQ(file.size() % 512, 0);
    const QByteArray stream = biff::workbookStream(file);
    ASSERT_GE(stream.size(), 4096);
    EXPECT_TRUE(stream.startsWith(hex("0908 1000 0006 0500")));                                // BIFF8 workbook
    EXPECT_TRUE(stream.contains(hex("FC00 1B00 0400 0000 0300 0000"
                                    "0200 01 167F F753 0200 01 0D54 F079 0200 00 4142")));   // 4 cells, 3 texts
    for (const char* cell : {"FD00 0A00 0000 0000 0F00 0000 0000", "FD00 0A00 0000 0100 0F00 0100 0000",
                             "FD00 0A00 0100 0100 0F00 0000 0000", "FD00 0A00 0100 0000 0F00 0200 0000"})
        EXPECT_EQ(stream.count(hex(cell)), 1) << cell;
    EXPECT_TRUE(stream.contains(hex("0002 0E00 0000 0000 0200 0000 0000 0200 0000"))) << "two rows of two columns";
    EXPECT_FALSE(biff::checkWorkbook(stream, 0).found);
}

// freexl ends a text at a NUL: the program reads such a workbook itself and keeps the whole text, so that
// whoever reads it (the base-data import refuses it) sees what the cell holds.
TEST(BiffWriter, ATextWithANulIsReadBackWhole)
{
    const QString text = QStringLiteral("螺") + QChar(0) + QStringLiteral("母");
    QTemporaryDir dir;
    const QString path = writtenFile(dir, QStringLiteral("nul.xls"), [&](BiffWriter& w) {
        w.label(0, 0, QStringLiteral("名称"));
        w.label(1, 0, text);
    });
    const Sheet sheet = SheetReader::read(path);
    ASSERT_EQ(sheet.rows.size(), 1);
    EXPECT_EQ(sheet.rows[0][0], text);
}

TEST(BiffWriter, CellRecords)
{
    struct Case {
        const char* what;
        std::function<void(BiffWriter&)> write;
        const char* bytes;
    };
    const Case cases[] = {
        {"integer 5 as RK 22", [](BiffWriter& w) { w.integer(1, 2, 5); }, "7E02 0A00 0100 0200 0F00 1600 0000"},
        {"negative integer keeps its sign", [](BiffWriter& w) { w.integer(0, 0, -3); }, "7E02 0A00 0000 0000 0F00 F6FF FFFF"},
        {"float 12.5", [](BiffWriter& w) { w.number(3, 0, 12.5); }, "0302 0E00 0300 0000 0F00 0000 0000 0000 2940"},
        // Beyond 30 bits an RK would lose the top bits: the value goes as a NUMBER.
        {"integer beyond the RK range", [](BiffWriter& w) { w.integer(0, 0, qint64(1) << 30); },
         "0302 0E00 0000 0000 0F00 0000 0000 0000 D041"},
    };
    for (const Case& c : cases) {
        const QByteArray stream = biff::workbookStream(written([&](BiffWriter& w) {
            w.bof();
            c.write(w);
            w.eof();
        }));
        EXPECT_EQ(stream.count(hex(c.bytes)), 1) << c.what;
    }
}

namespace {

// The cells of the first sheet as freexl, the spreadsheet library the program links, reads them.
QList<QStringList> freexlCells(const QString& path)
{
    QList<QStringList> out;
    const void* h = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &h) != FREEXL_OK)
        return {{QStringLiteral("<freexl cannot open the file>")}};
    unsigned rows = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(h, 0) == FREEXL_OK && freexl_worksheet_dimensions(h, &rows, &cols) == FREEXL_OK)
        for (unsigned r = 0; r < rows; ++r) {
            QStringList row;
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK)
                    row << QStringLiteral("<unreadable>");
                else if (v.type == FREEXL_CELL_SST_TEXT || v.type == FREEXL_CELL_TEXT)
                    row << QString::fromUtf8(v.value.text_value);
                else if (v.type == FREEXL_CELL_INT)
                    row << QString::number(v.value.int_value);
                else
                    row << QString();
            }
            out << row;
        }
    freexl_close(h);
    return out;
}

} // namespace

// A text longer than one record runs on in continuation records: the program reads every cell back whole,
// and so does freexl wherever a text runs over one continuation at the most, which is all it follows (a
// text of up to 8,221 Chinese or 16,444 Latin characters: one that does not fit where the table stands
// starts in a fresh record when that takes it over fewer). A text longer than a cell holds is cut at 32,767
// characters, never between the halves of a character outside the basic plane.
TEST(BiffWriter, LongTextsAreReadBackWhole)
{
    const QString chinese(4111, QChar(0x6C49));   // 汉: 8,222 bytes, the record held 8,216 with its header
    const QString latin(8224, QLatin1Char('a'));
    const QString mixed = QStringLiteral("厦门ab").repeated(2000);
    const QString twoRecords = QString(8221, QChar(0x91D1));   // 金: as much as two records hold
    const QString longest(32767, QLatin1Char('x'));
    const QString tooLong = QString(40000, QChar(0x4E2D));
    const QString pairAtTheCut = QString(32766, QLatin1Char('y')) + QStringLiteral("\U0001F600z");
    struct Case {
        const char* what;
        QString text, back;
        bool freexl;   // within what freexl follows
    };
    const QList<Case> cases{
        {"4,111 Chinese characters", chinese, chinese, true},
        {"8,224 Latin characters", latin, latin, true},
        {"8,221 Chinese characters after other long texts", twoRecords, twoRecords, true},
        {"8,000 mixed characters", mixed, mixed, true},
        {"32,767 characters", longest, longest, false},
        {"40,000 characters, cut", tooLong, tooLong.left(32767), false},
        {"a pair of halves at the cut", pairAtTheCut, pairAtTheCut.left(32766), false},
    };
    QTemporaryDir dir;
    const QString path = writtenFile(dir, QStringLiteral("long.xls"), [&](BiffWriter& w) {
        w.label(0, 0, QStringLiteral("文字"));
        w.label(0, 1, QStringLiteral("序号"));
        for (int i = 0; i < cases.size(); ++i) {
            w.label(i + 1, 0, cases[i].text);
            w.integer(i + 1, 1, i + 1);
        }
    });
    const Sheet own = SheetReader::read(path);
    ASSERT_EQ(own.rows.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(own.rows[i][0].size(), cases[i].back.size()) << cases[i].what;
        EXPECT_TRUE(own.rows[i][0] == cases[i].back) << cases[i].what;
        EXPECT_EQ(own.rows[i][1], QString::number(i + 1)) << cases[i].what;
    }

    // freexl: a workbook of the texts it follows, alone (it gives up on the whole table otherwise).
    const QString within = writtenFile(dir, QStringLiteral("within.xls"), [&](BiffWriter& w) {
        int row = 0;
        for (const Case& c : cases)
            if (c.freexl)
                w.label(row++, 0, c.text);
    });
    const QList<QStringList> lib = freexlCells(within);
    int row = 0;
    for (const Case& c : cases)
        if (c.freexl) {
            ASSERT_GT(lib.size(), row) << c.what;
            EXPECT_TRUE(lib[row][0] == c.back) << c.what << ": " << lib[row][0].size() << " characters";
            ++row;
        }
    // The program reads the one with freexl, the other itself.
    QFile a(within), b(path);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_FALSE(biff::libraryCutsSharedStrings(biff::workbookStream(a.readAll())));
    EXPECT_TRUE(biff::libraryCutsSharedStrings(biff::workbookStream(b.readAll())));
}
