#pragma once
// GBK text at the program's file boundaries (the error log, text imports, byte-length limits).
// Inside the program every text is a QString; bytes in the system code page exist only in files.
#include <QByteArray>
#include <QString>

namespace kx::gbk {

// Encodes to GBK; a character that GBK cannot hold becomes "?".
QByteArray encode(const QString& text);
// Decodes GBK (and its superset GB18030); an invalid byte sequence becomes U+FFFD.
QString decode(const QByteArray& bytes);
// The length of the text in GBK bytes (two per Chinese character).
int byteLength(const QString& text);

} // namespace kx::gbk
