/*
 * Implements the password forms of TPassWordOption: two legacy byte transforms over the GB18030
 * bytes of a text, a salted PBKDF2-HMAC-SHA256 hash over its UTF-8 bytes, and the login check that
 * accepts either. A new hash is self-describing text, so verification and the rehash test read the
 * work factor and salt back out of the stored value instead of relying on the current constants.
 * The two setters keep the plain and stored fields paired, deriving one from the other through
 * ConstXor only when UseEncrypt is set.
 */
#include "security/passwordoption.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <nettle/pbkdf2.h>

namespace kx {

namespace {

// Every hashed value starts with this marker; isHashed tests only for it, and both parsers drop
// exactly its length before splitting the rest on '$'.
const QString kHashMarker = QStringLiteral("$kx1$");
// The work factor of new hashes. Each stored hash names its own count, so raising this one upgrades
// older hashes at their next successful login.
constexpr int kIterations = 600000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

QByteArray gbBytes(const QString& s)
{
    QStringEncoder enc("GB18030");
    return enc.encode(s);
}

QString oneCharPerByte(const QByteArray& b)
{
    // fromLatin1 maps each byte 0 to 255 to the character with that code, so toLatin1 in
    // ConstXorBack gets exactly the same bytes back.
    return QString::fromLatin1(b);
}

QByteArray derive(const QString& plain, const QByteArray& salt, int iterations)
{
    // The hash works on the UTF-8 bytes of the text, whereas the legacy transforms work on its
    // GB18030 bytes.
    const QByteArray key = plain.toUtf8();
    QByteArray out(kHashBytes, '\0');
    pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()), unsigned(iterations),
                       size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()), size_t(out.size()),
                       reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

} // namespace

void TPassWordOption::setDecryptPassWord(const QString& v)
{
    // A value that is empty or only blanks goes into both fields as typed, so a blank password is
    // never transformed.
    if (v.trimmed().isEmpty()) {
        m_plain = v;
        m_stored = v;
        return;
    }
    m_plain = v;
    if (UseEncrypt)
        m_stored = ConstXor(v);
}

void TPassWordOption::setEncryptPassWord(const QString& v)
{
    if (v.trimmed().isEmpty()) {
        m_plain = v;
        m_stored = v;
        return;
    }
    m_stored = v;
    if (UseEncrypt)
        m_plain = ConstXorBack(v);
}

QString TPassWordOption::ConstXor(const QString& plain)
{
    QByteArray b = gbBytes(plain);
    const char k = char(kStartKey >> 8);
    for (char& c : b)
        c = char(c ^ k);
    return oneCharPerByte(b);
}

QString TPassWordOption::ConstXorBack(const QString& stored)
{
    QByteArray b = stored.toLatin1();
    const char k = char(kStartKey >> 8);
    for (char& c : b)
        c = char(c ^ k);
    QStringDecoder dec("GB18030");
    return dec.decode(b);
}

QString TPassWordOption::StreamEncrypt(const QString& plain)
{
    QByteArray b = gbBytes(plain);
    quint16 key = kStartKey;
    for (char& c : b) {
        // Each output byte is folded into the key for the next byte, so every result byte depends
        // on all bytes before it; ConstXor uses one fixed key byte throughout and can therefore be
        // undone by ConstXorBack.
        const quint8 out = quint8(c) ^ quint8(key >> 8);
        c = char(out);
        key = quint16((quint16(out + key)) * kMultiplier + kAddend);
    }
    return oneCharPerByte(b);
}

QString TPassWordOption::hashPassword(const QString& plain, int iterations)
{
    if (iterations <= 0)
        iterations = kIterations;
    QByteArray salt(kSaltBytes, '\0');
    // The 16 salt bytes are filled as four 32-bit words from the system generator.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(salt.data()),
                                         reinterpret_cast<quint32*>(salt.data() + salt.size()));
    // With the default count the result reads $kx1$600000$, then 24 Base64 characters of salt,
    // '$', and 44 Base64 characters of the 32-byte hash; matches and iterationsOf split exactly
    // these three fields.
    return kHashMarker + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
           QLatin1Char('$') + QString::fromLatin1(derive(plain, salt, iterations).toBase64());
}

bool TPassWordOption::isHashed(const QString& stored)
{
    return stored.startsWith(kHashMarker);
}

int TPassWordOption::iterationsOf(const QString& stored)
{
    if (!isHashed(stored))
        return 0;
    const QStringList parts = stored.mid(kHashMarker.size()).split(QLatin1Char('$'));
    bool ok = false;
    // A value with other than three fields after the marker yields 0, the same as a legacy form.
    const int n = parts.size() == 3 ? parts[0].toInt(&ok) : 0;
    return ok ? n : 0;
}

int TPassWordOption::currentIterations()
{
    return kIterations;
}

bool TPassWordOption::needsRehash(const QString& stored)
{
    if (stored.isEmpty())
        return false;
    // Example: a hash made with 100000 rounds gives 100000 < 600000 and is due; any legacy form is
    // due; an empty value never is.
    return !isHashed(stored) || iterationsOf(stored) < kIterations;
}

bool TPassWordOption::matches(const QString& stored, const QString& typed)
{
    if (isHashed(stored)) {
        const QStringList parts = stored.mid(kHashMarker.size()).split(QLatin1Char('$'));
        if (parts.size() != 3)
            return false;
        bool ok = false;
        const int iterations = parts[0].toInt(&ok);
        // The round count comes from the stored text, so it is bounded before PBKDF2 runs; a
        // malformed, zero or oversized count fails the login.
        if (!ok || iterations <= 0 || iterations > 10000000)
            return false;
        const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
        const QByteArray want = QByteArray::fromBase64(parts[2].toLatin1());
        const QByteArray got = derive(typed, salt, iterations);
        if (want.size() != got.size())
            return false;
        // The differences of all bytes are OR-ed together, so the loop takes the same time
        // wherever a mismatch lies.
        char diff = 0;
        for (int i = 0; i < got.size(); ++i)
            diff |= char(got[i] ^ want[i]);
        return diff == 0;
    }
    if (typed.trimmed().isEmpty())
        return stored == typed;
    // A legacy value may have been made by either transform, so both are tried.
    return stored == StreamEncrypt(typed) || stored == ConstXor(typed);
}

QString TPassWordOption::storedFormOf(const QString& plain)
{
    return plain.trimmed().isEmpty() ? QString() : hashPassword(plain);
}

int TPassWordOption::byteLength(const QString& text)
{
    // Counts bytes, not characters: two Chinese characters and one ASCII letter give 5.
    return int(gbBytes(text).size());
}

} // namespace kx
