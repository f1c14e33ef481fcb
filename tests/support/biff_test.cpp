#include "support/biffwriter.h"
#include "support/gbk.h"

#include <gtest/gtest.h>

#include <QBuffer>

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

} // namespace

TEST(Gbk, EncodesAndDecodesChineseText)
{
    EXPECT_EQ(gbk::encode(QStringLiteral("销售")), hex("CFFA CADB"));
    EXPECT_EQ(gbk::encode(QStringLiteral("AB")), QByteArray("AB"));
    EXPECT_EQ(gbk::decode(hex("B1E0 BAC5 41")), QStringLiteral("编号A"));
    // A character outside GBK does not stop the conversion.
    EXPECT_EQ(gbk::encode(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
}

TEST(BiffWriter, EmptySheetWithTwoCaptionsIsByteExact)
{
    const QByteArray got = written([](BiffWriter& w) {
        w.bof();
        w.label(0, 0, QStringLiteral("编号"));
        w.label(0, 1, QStringLiteral("名称"));
        w.eof();
    });
    EXPECT_EQ(got.toHex(' '), hex("0908 0800 0000 1000 0000 0000"
                                  "4200 0200 A803"   // code page 936
                                  "0402 0C00 0000 0000 0000 0400 B1E0 BAC5"
                                  "0402 0C00 0000 0100 0000 0400 C3FB B3C6"
                                  "0A00 0000").toHex(' '));
    EXPECT_EQ(got.size(), 12 + 6 + 16 + 16 + 4);
}

TEST(BiffWriter, CellRecords)
{
    struct Case {
        const char* what;
        std::function<void(BiffWriter&)> write;
        const char* bytes;
    };
    const Case cases[] = {
        {"integer 5 as RK 22", [](BiffWriter& w) { w.integer(1, 2, 5); }, "7E02 0A00 0100 0200 0000 1600 0000"},
        {"negative integer keeps its sign", [](BiffWriter& w) { w.integer(0, 0, -3); }, "7E02 0A00 0000 0000 0000 F6FF FFFF"},
        {"float 12.5", [](BiffWriter& w) { w.number(3, 0, 12.5); }, "0302 0E00 0300 0000 0000 0000 0000 0000 2940"},
        {"three GBK characters: length 14, text length 6", [](BiffWriter& w) { w.label(0, 0, QStringLiteral("销售单")); },
         "0402 0E00 0000 0000 0000 0600 CFFA CADB B5A5"},
        // Beyond 30 bits an RK would lose the top bits: the value goes as a NUMBER.
        {"integer beyond the RK range", [](BiffWriter& w) { w.integer(0, 0, qint64(1) << 30); },
         "0302 0E00 0000 0000 0000 0000 0000 0000 D041"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written(c.write).toHex(' '), hex(c.bytes).toHex(' ')) << c.what;
}
