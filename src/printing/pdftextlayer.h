#pragma once
// The text layer of the PDF files the report engine writes. Qt names each glyph by the lowest code
// point the font draws with it, and the CJK fonts draw many ideographs with the same glyph as a
// Kangxi or supplementary radical: 日, 金 and 页 would be found as ⽇, ⾦ and ⻚. The mend rewrites those
// names to the ideographs the fonts draw with the same glyph.
#include <QByteArray>
#include <QHash>
#include <QStringList>

namespace kx::printing {

// Radical -> ideograph for the given font families (an ideograph in the family's cmap on the same glyph,
// else the radical's compatibility form); cached per family.
QHash<char16_t, char16_t> radicalIdeographs(const QStringList& families);

// Rewrites the radicals named in the ToUnicode maps of a PDF in place (same length, so offsets hold);
// returns how many names changed.
int mendToUnicode(QByteArray& pdf, const QHash<char16_t, char16_t>& map);

// Mends the text layer of a PDF file written with these font families (the CJK families are always taken).
// False when the file cannot be read or rewritten.
bool mendPdfFile(const QString& path, const QStringList& families);

} // namespace kx::printing
