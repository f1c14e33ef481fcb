#include "support/gbk.h"

#include <gtest/gtest.h>

using namespace kx;

TEST(Gbk, EncodesChineseTextInTwoBytesPerCharacter)
{
    const QByteArray b = gbk::encode(QStringLiteral("销售明细表，"));
    EXPECT_EQ(b.size(), 12);
    EXPECT_EQ(b.right(2), QByteArray("\xA3\xAC"));
    EXPECT_EQ(gbk::encode(QStringLiteral("中a")), QByteArray("\xD6\xD0" "a"));
    EXPECT_EQ(gbk::byteLength(QStringLiteral("密码ab12")), 8);
}

TEST(Gbk, RoundTripsAndMarksWhatItCannotHold)
{
    const QString text = QStringLiteral("系统异常记录\r\n错误信息: 1.5 【Korvex】");
    EXPECT_EQ(gbk::decode(gbk::encode(text)), text);
    // A character outside GBK is not silently dropped: it shows as "?".
    EXPECT_EQ(gbk::encode(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), QByteArray("a?b"));
    // The euro sign has no GBK code: it is not written as the system code page's single byte 0x80,
    // which GBK readers refuse; that byte in a file written earlier reads as the euro sign.
    EXPECT_EQ(gbk::encode(QStringLiteral("单价€5")), gbk::encode(QStringLiteral("单价?5")));
    QByteArray viaEncoder;
    gbk::Encoder().append(QStringLiteral("€5"), viaEncoder);
    EXPECT_EQ(viaEncoder, QByteArray("?5"));
    EXPECT_EQ(gbk::decode(QByteArray("\xB5\xA5\xBC\xDB\x80" "5")), QStringLiteral("单价€5"));
    // A broken byte sequence decodes to a replacement character instead of cutting the text.
    EXPECT_EQ(gbk::decode(QByteArray("\xD6\xD0\xFF")), QString::fromUtf8("中\xEF\xBF\xBD"));
}
