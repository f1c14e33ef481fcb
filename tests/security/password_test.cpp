/*
 * Checks the password helpers of TPassWordOption. ConstXor and StreamEncrypt are compared with
 * fixed hex vectors. The option object's setters keep a plain copy and a transformed copy of the
 * password in step. The salted stored form is checked for matching and for when it needs
 * rehashing. Each test uses only static helpers or a fresh object, so the tests can run in any
 * order.
 */
#include "security/passwordoption.h"

#include <gtest/gtest.h>

#include <QList>

using kx::TPassWordOption;

namespace {

// Writes each character's low byte as space-separated hex, because the transforms return one
// character per byte. A character above U+00FF would not survive toLatin1, so only transform
// output belongs here.
QString hex(const QString& oneCharPerByte)
{
    return QString::fromLatin1(oneCharPerByte.toLatin1().toHex(' '));
}

TEST(PasswordTransforms, KnownVectors)
{
    struct Case {
        const char* in;
        const char* constXor;
        const char* stream;
    };
    // The empty input stays empty under both transforms. The two transforms agree on the first
    // byte and then differ. In the "0001" row, equal input bytes give different StreamEncrypt
    // bytes at different positions, so its output depends on more than the byte itself.
    const Case cases[] = {
        {"", "", ""},
        {"a", "7d", "7d"},
        {"abc", "7d 7e 7f", "7d ee 34"},
        {"123456", "2d 2e 2f 28 29 2a", "2d 6f 34 3d cb af"},
        {"0001", "2c 2c 2c 2d", "2c 09 d9 d9"},
    };
    for (const Case& c : cases) {
        // Tags any failure with the input string, so the failing row can be identified.
        SCOPED_TRACE(c.in);
        EXPECT_EQ(hex(TPassWordOption::ConstXor(QString::fromUtf8(c.in))), QString::fromLatin1(c.constXor));
        EXPECT_EQ(hex(TPassWordOption::StreamEncrypt(QString::fromUtf8(c.in))), QString::fromLatin1(c.stream));
    }
}

TEST(PasswordTransforms, ConstXorRoundTripsIncludingChinese)
{
    // Covers non-Latin text, leading and trailing spaces and a null QString. The round trip must
    // give back the exact string, and ConstXor output is as long as the byte length, not the
    // character count.
    for (const QString& s : {QStringLiteral("abc"), QStringLiteral("密码123"), QStringLiteral(" x "), QString()}) {
        EXPECT_EQ(TPassWordOption::ConstXorBack(TPassWordOption::ConstXor(s)), s);
        EXPECT_EQ(TPassWordOption::ConstXor(s).size(), TPassWordOption::byteLength(s));
    }
    // Two Chinese characters count as 4 bytes, two per character. UTF-8 would give 6.
    EXPECT_EQ(TPassWordOption::byteLength(QStringLiteral("密码")), 4);
}

TEST(PasswordOption, SetterRules)
{
    TPassWordOption o;
    o.UseEncrypt = true;
    // With UseEncrypt on, a blank plain password is copied untransformed to the encrypted side.
    o.setDecryptPassWord(QStringLiteral("  "));
    EXPECT_EQ(o.DecryptPassWord(), QStringLiteral("  "));
    EXPECT_EQ(o.EncryptPassWord(), QStringLiteral("  "));
    // A non-blank plain password is stored on the encrypted side as its ConstXor. Setting the
    // encrypted form at 56 derives the plain text back, which also works for Chinese text.
    o.setDecryptPassWord(QStringLiteral("abc"));
    EXPECT_EQ(o.EncryptPassWord(), TPassWordOption::ConstXor(QStringLiteral("abc")));
    o.setEncryptPassWord(TPassWordOption::ConstXor(QStringLiteral("密码")));
    EXPECT_EQ(o.DecryptPassWord(), QStringLiteral("密码"));

    // On a default object without UseEncrypt, setting the plain password leaves the encrypted form
    // that was set explicitly.
    TPassWordOption plainOnly;
    plainOnly.setEncryptPassWord(QStringLiteral("zzz"));
    plainOnly.setDecryptPassWord(QStringLiteral("abc"));
    EXPECT_EQ(plainOnly.EncryptPassWord(), QStringLiteral("zzz"));
}

TEST(PasswordOption, StoredPasswordsAreSaltedHashesAndLegacyFormsStillMatch)
{
    // Hashing the same password twice must give different results. Neither the plain text nor its
    // ConstXor may appear inside the hash.
    const QString h1 = TPassWordOption::storedFormOf(QStringLiteral("abc"));
    const QString h2 = TPassWordOption::storedFormOf(QStringLiteral("abc"));
    EXPECT_TRUE(TPassWordOption::isHashed(h1));
    EXPECT_NE(h1, h2);   // salted
    EXPECT_FALSE(h1.contains(QStringLiteral("abc")));
    EXPECT_FALSE(h1.contains(TPassWordOption::ConstXor(QStringLiteral("abc"))));
    EXPECT_LE(h1.size(), 100);   // fits Users.PSWord
    EXPECT_TRUE(TPassWordOption::matches(h1, QStringLiteral("abc")));
    EXPECT_FALSE(TPassWordOption::matches(h1, QStringLiteral("ABC")));
    // An empty typed password never matches a real hash. Blank-only input yields an empty stored
    // form rather than a hash.
    EXPECT_FALSE(TPassWordOption::matches(h1, QString()));
    EXPECT_TRUE(TPassWordOption::storedFormOf(QStringLiteral("   ")).isEmpty());

    struct Case {
        QString stored, typed;
        bool ok;
    };
    // Legacy stored forms, ConstXor and StreamEncrypt of the typed text, must still match. Blank
    // and null stored values are compared directly, so null matches only null. A value with the
    // hash prefix but an unparsable body must return false without throwing.
    const QList<Case> legacy = {
        {TPassWordOption::ConstXor(QStringLiteral("123456")), QStringLiteral("123456"), true},
        {TPassWordOption::StreamEncrypt(QStringLiteral("123456")), QStringLiteral("123456"), true},
        {QStringLiteral("123456"), QStringLiteral("123456"), false},   // plain text is no stored form
        {QStringLiteral("  "), QStringLiteral("  "), true},            // blanks compare untransformed
        {QString(), QString(), true},
        {QString(), QStringLiteral(" "), false},
        {QStringLiteral("$kx1$garbage"), QStringLiteral("x"), false},
    };
    for (const Case& c : legacy)
        EXPECT_EQ(TPassWordOption::matches(c.stored, c.typed), c.ok) << c.typed.toStdString();
}

TEST(PasswordOption, HashesNameTheirWorkFactorAndWeakerOnesAreRehashed)
{
    const QString now = TPassWordOption::storedFormOf(QStringLiteral("abc"));
    // The current work factor is at least 600000 iterations. hashPassword takes an explicit count,
    // and iterationsOf reads it back from the text.
    EXPECT_GE(TPassWordOption::iterationsOf(now), 600000);
    const QString weak = TPassWordOption::hashPassword(QStringLiteral("abc"), 60000);
    EXPECT_EQ(TPassWordOption::iterationsOf(weak), 60000);
    EXPECT_TRUE(TPassWordOption::matches(weak, QStringLiteral("abc")));   // an older hash still logs in
    struct Case {
        QString stored;
        bool rehash;
    };
    // A hash with fewer iterations than now, or any legacy transform, needs rehashing. A current
    // hash does not. An empty value has nothing to rehash.
    const QList<Case> cases = {{now, false},
                               {weak, true},
                               {TPassWordOption::ConstXor(QStringLiteral("abc")), true},
                               {TPassWordOption::StreamEncrypt(QStringLiteral("abc")), true},
                               {QString(), false}};
    for (const Case& c : cases)
        EXPECT_EQ(TPassWordOption::needsRehash(c.stored), c.rehash) << c.stored.toStdString();
}

} // namespace
