#pragma once
// GBK text at the program's file boundaries (the error log, text imports, byte-length limits).
// Inside the program every text is a QString; bytes in the system code page exist only in files.
#include <QByteArray>
#include <QString>

namespace kx::gbk {

// Encodes to GBK as standard GBK readers decode it; a character that GBK cannot hold (the euro sign
// among them) becomes "?".
QByteArray encode(const QString& text);
// Decodes GBK (and its superset GB18030); the single byte 0x80 is the euro sign, as the system code page
// writes it; any other invalid byte sequence becomes U+FFFD.
QString decode(const QByteArray& bytes);
// The length of the text in GBK bytes (two per Chinese character).
int byteLength(const QString& text);
// The bytes of a text file the program writes for the operator: GBK, the system code page; UTF-8 with a
// byte-order mark when the text holds a character GBK has none for, which GBK would write as "?" (the
// bill-line text import reads both).
QByteArray textFileBytes(const QString& text);

// One conversion kept open for many texts (a file export): appends each text's GBK bytes to out,
// a character that GBK cannot hold becoming "?" as in encode. Not to be shared between threads.
class Encoder {
public:
    Encoder();
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    void append(const QString& text, QByteArray& out);

private:
    void* m_cd;
    QByteArray m_utf8;
};

} // namespace kx::gbk
