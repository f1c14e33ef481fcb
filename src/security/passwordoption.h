#pragma once
// The operator's password as the session holds it: the plain text typed at login and the form kept in
// Users.PSWord, with the two legacy byte transforms and the salted hash new passwords are stored as.
#include <QByteArray>
#include <QString>

namespace kx {

class TPassWordOption {
public:
    static constexpr quint16 kStartKey = 7310;
    static constexpr quint16 kMultiplier = 9162;
    static constexpr quint16 kAddend = 8306;

    bool UseEncrypt = false;

    QString DecryptPassWord() const { return m_plain; }
    QString EncryptPassWord() const { return m_stored; }
    // A blank-only value goes into both fields as it is; otherwise the other field follows through
    // ConstXor when UseEncrypt is set.
    void setDecryptPassWord(const QString& v);
    void setEncryptPassWord(const QString& v);

    // Legacy transforms on the GB18030 bytes of the text. The result keeps one character per byte
    // (byte b becomes U+00bb), so every byte survives any database text column.
    static QString ConstXor(const QString& plain);
    static QString StreamEncrypt(const QString& plain);
    // The inverse of ConstXor for a stored (one character per byte) value.
    static QString ConstXorBack(const QString& stored);

    // A salted, slow hash (PBKDF2-HMAC-SHA256) with its marker, salt and work factor in the text.
    static QString hashPassword(const QString& plain, int iterations = 0);   // 0: the current work factor
    static bool isHashed(const QString& stored);
    // The work factor a stored hash was made with (0 for a legacy form), and the one new hashes get.
    static int iterationsOf(const QString& stored);
    static int currentIterations();
    // True for a non-empty stored form that is legacy or hashed with less work than new hashes get:
    // it is replaced at the next successful login.
    static bool needsRehash(const QString& stored);
    // The login rule: a hashed value is verified; a legacy value matches either transform of a
    // non-blank typed text, or the typed text itself when it is blank.
    static bool matches(const QString& stored, const QString& typed);
    // What a newly chosen password is stored as: blank-only becomes empty, anything else a hash.
    static QString storedFormOf(const QString& plain);

    // Length of a password as the limits count it: GB18030 bytes (a Chinese character counts 2).
    static int byteLength(const QString& text);

private:
    QString m_plain;
    QString m_stored;
};

} // namespace kx
