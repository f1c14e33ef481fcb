/*
 * Enciphers and deciphers creation-script lines one at a time. The constructor derives the
 * eight-byte DES key once, and each call builds a fresh DES context from it, so calls share
 * nothing but the key and may come in any order. Enciphering pads the UTF-8 text (PKCS#7),
 * enciphers it and returns Base64. Deciphering undoes each step, checks it, and throws the same
 * KxError on any failure.
 */
#include "data/scriptcipher.h"

#include "support/errors.h"

#include <QStringDecoder>

#include <nettle/des.h>
#include <nettle/sha2.h>

namespace kx {

const char* const ScriptCipher::kCreationPassPhrase = "Wz0Kht7745594694Ci8Xb";

namespace {

// Pass-phrase digest: SHA-256 over a fixed salt and the phrase's UTF-8 bytes, folded to 8 bytes.
// DES ignores the low bit of every key byte, so the fold keeps all 64 bits of the digest in play.
QByteArray deriveKey(const QString& passPhrase)
{
    static const QByteArray salt("kx-creation-script/1");
    const QByteArray phrase = passPhrase.toUtf8();
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()));
    sha256_update(&ctx, size_t(phrase.size()), reinterpret_cast<const uint8_t*>(phrase.constData()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    QByteArray key(DES_KEY_SIZE, '\0');
    // Each key byte j ends as digest[j] ^ digest[j+8] ^ digest[j+16] ^ digest[j+24], so all 32
    // digest bytes reach the key.
    for (int i = 0; i < SHA256_DIGEST_SIZE; ++i)
        key[i % DES_KEY_SIZE] = char(uint8_t(key[i % DES_KEY_SIZE]) ^ digest[i]);
    // Sets each byte's low bit to DES parity in place; the source and destination are the same
    // buffer.
    des_fix_parity(DES_KEY_SIZE, reinterpret_cast<uint8_t*>(key.data()), reinterpret_cast<const uint8_t*>(key.constData()));
    return key;
}

des_ctx makeContext(const QByteArray& key)
{
    des_ctx ctx;
    // A weak key only makes the cipher weaker; the script's format does not depend on it.
    des_set_key(&ctx, reinterpret_cast<const uint8_t*>(key.constData()));
    return ctx;
}

KxError badLine()
{
    return KxError(QStringLiteral("创建脚本中有无法解密的行：脚本已损坏或密钥不符"));
}

} // namespace

ScriptCipher::ScriptCipher(const QString& passPhrase) : m_key(deriveKey(passPhrase)) {}

QByteArray ScriptCipher::encipherLine(const QString& line) const
{
    if (line.isEmpty())
        return {};
    QByteArray plain = line.toUtf8();
    // A 5-byte line gets three 0x03 bytes; a 16-byte line gets a whole extra block of eight 0x08
    // bytes, so the last byte always gives the pad length.
    const int pad = DES_BLOCK_SIZE - plain.size() % DES_BLOCK_SIZE;   // PKCS#7: always 1..8 bytes
    plain.append(pad, char(pad));
    QByteArray out(plain.size(), '\0');
    des_ctx ctx = makeContext(m_key);
    des_encrypt(&ctx, size_t(plain.size()), reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<const uint8_t*>(plain.constData()));
    return out.toBase64();
}

QString ScriptCipher::decipherLine(const QByteArray& line) const
{
    const QByteArray text = line.trimmed();
    if (text.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Requiring a non-empty result keeps plain.back() below from reading an empty array; the
    // length check allows only whole DES blocks.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % DES_BLOCK_SIZE != 0)
        throw badLine();
    const QByteArray& cipher = decoded.decoded;
    QByteArray plain(cipher.size(), '\0');
    des_ctx ctx = makeContext(m_key);
    des_decrypt(&ctx, size_t(cipher.size()), reinterpret_cast<uint8_t*>(plain.data()),
                reinterpret_cast<const uint8_t*>(cipher.constData()));
    // A wrong key usually leaves a last byte outside 1..8, or pad bytes that differ, so it is
    // rejected here.
    const int pad = uchar(plain.back());
    if (pad < 1 || pad > DES_BLOCK_SIZE)
        throw badLine();
    for (int i = plain.size() - pad; i < plain.size(); ++i)
        if (uchar(plain[i]) != pad)
            throw badLine();
    plain.chop(pad);
    // Stateless, so hasError reflects only this line; invalid UTF-8 is rejected rather than
    // replaced.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = utf8.decode(plain);
    if (utf8.hasError())
        throw badLine();
    return result;
}

} // namespace kx
