/*
 * Rewrites the ToUnicode character maps inside PDF bytes, so that codes named as radicals read as
 * the ideographs the fonts draw with the same glyph. radicalIdeographs builds a
 * radical-to-ideograph table once per font family under a mutex, by matching glyph indexes, or by
 * compatibility normalization when the font cannot be loaded. mendToUnicode walks each
 * begincmap…endcmap block line by line and overwrites four-digit hex names in place through
 * mendToken. mendPdfFile reads a file, merges the tables for two fixed CJK families followed by
 * the given ones, and writes the file back only when some name changed.
 */
#include "printing/pdftextlayer.h"

#include <QFile>
#include <QFont>
#include <QMutex>
#include <QRawFont>
#include <QSaveFile>

namespace kx::printing {

namespace {

// These bounds are inclusive and enclose the radical code points that map keys are drawn from.
constexpr char16_t RadicalsFirst = 0x2E80, RadicalsLast = 0x2FDF;

QHash<char16_t, char16_t> familyMap(const QString& family)
{
    QHash<char16_t, char16_t> map;
    const QRawFont raw = QRawFont::fromFont(QFont(family));
    if (raw.isValid()) {
        // Every unified ideograph of the basic block by its glyph, the lowest code point first.
        QString ideographs;
        // The ideographs are walked upward, and a glyph keeps only its first hit, so each glyph
        // resolves to its lowest code point.
        for (char16_t u = 0x4E00; u <= 0x9FFF; ++u)
            ideographs.append(QChar(u));
        const QList<quint32> glyphs = raw.glyphIndexesForString(ideographs);
        QHash<quint32, char16_t> byGlyph;
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            if (glyphs[i] != 0 && !byGlyph.contains(glyphs[i]))
                byGlyph.insert(glyphs[i], char16_t(0x4E00 + i));
        QString radicals;
        for (char16_t r = RadicalsFirst; r <= RadicalsLast; ++r)
            radicals.append(QChar(r));
        const QList<quint32> radicalGlyphs = raw.glyphIndexesForString(radicals);
        for (qsizetype i = 0; i < radicalGlyphs.size(); ++i)
            if (radicalGlyphs[i] != 0 && byGlyph.contains(radicalGlyphs[i]))
                map.insert(char16_t(RadicalsFirst + i), byGlyph.value(radicalGlyphs[i]));
    }
    // Without the font, the Kangxi radicals' compatibility forms (the ideographs themselves) stand in.
    for (char16_t r = RadicalsFirst; r <= RadicalsLast && !raw.isValid(); ++r) {
        const QString n = QString(QChar(r)).normalized(QString::NormalizationForm_KC);
        // The radical is kept only when NFKC turns it into a single different character at or
        // above 0x3400.
        if (n.size() == 1 && n[0].unicode() >= 0x3400 && n[0].unicode() != r)
            map.insert(r, n[0].unicode());
    }
    return map;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 marks a non-hex character, which makes mendToken reject the token.
    return -1;
}

// Rewrites one <XXXX> token at `at` (pointing at '<') when it names a radical.
bool mendToken(QByteArray& pdf, qsizetype at, const QHash<char16_t, char16_t>& map)
{
    // Only tokens of exactly four hex digits are touched. An eight-digit name fails the '>' check
    // at at+5 and is left as it stands.
    if (at + 5 >= pdf.size() || pdf[at] != '<' || pdf[at + 5] != '>')
        return false;
    int v = 0;
    for (int i = 1; i <= 4; ++i) {
        const int h = hexValue(pdf[at + i]);
        if (h < 0)
            return false;
        v = v * 16 + h;
    }
    const auto it = map.constFind(char16_t(v));
    if (it == map.cend())
        return false;
    // The replacement is always written as four uppercase digits, so the byte length stays the
    // same and file offsets are unchanged. For example, a value 0xABC is written as "0ABC".
    const QByteArray hex = QByteArray::number(uint(*it), 16).toUpper().rightJustified(4, '0');
    for (int i = 0; i < 4; ++i)
        pdf[at + 1 + i] = hex[i];
    return true;
}

} // namespace

QHash<char16_t, char16_t> radicalIdeographs(const QStringList& families)
{
    static QMutex lock;
    static QHash<QString, QHash<char16_t, char16_t>> cache;
    // The static cache and lock are shared by all callers; the lock covers both the lookup and the
    // possibly slow familyMap build.
    QMutexLocker guard(&lock);
    QHash<char16_t, char16_t> out;
    for (const QString& f : families) {
        auto it = cache.find(f);
        if (it == cache.end())
            it = cache.insert(f, familyMap(f));
        for (auto m = it->cbegin(); m != it->cend(); ++m)
            if (!out.contains(m.key()))
                out.insert(m.key(), m.value());
    }
    return out;
}

int mendToUnicode(QByteArray& pdf, const QHash<char16_t, char16_t>& map)
{
    int changed = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype cmap = pdf.indexOf("begincmap", from);
        if (cmap < 0)
            break;
        const qsizetype end = pdf.indexOf("endcmap", cmap);
        if (end < 0)
            break;
        // The next search starts after this block, so a PDF with several fonts has each map
        // visited once.
        from = end;
        // Each line of a bfchar section is <code> <name>; of a bfrange section <first> <last> <name> or
        // <first> <last> [<name> ...]. Only the names change, and a range's single first name only when the
        // range is one code long.
        enum { None, Chars, Ranges } section = None;
        for (qsizetype line = cmap; line < end;) {
            qsizetype eol = pdf.indexOf('\n', line);
            if (eol < 0 || eol > end)
                eol = end;
            const QByteArray head = pdf.mid(line, eol - line);
            if (head.contains("beginbfchar") || head.contains("beginbfrange")) {
                section = head.contains("beginbfchar") ? Chars : Ranges;
                line = eol + 1;
                continue;
            }
            // Lines outside a bfchar or bfrange section, including section ends, are skipped.
            if (head.contains("endbf") || section == None) {
                section = None;
                line = eol + 1;
                continue;
            }
            QList<qsizetype> tokens;
            for (qsizetype i = line; i < eol; ++i)
                if (pdf[i] == '<')
                    tokens << i;
            const QByteArray text = pdf.mid(line, eol - line);
            // In an array range, only the tokens after '[' are names, so the two range bounds
            // before it stay unchanged.
            if (section == Ranges && text.contains('[')) {
                const qsizetype open = line + text.indexOf('[');
                for (qsizetype t : tokens)
                    if (t > open)
                        changed += mendToken(pdf, t, map);
            } else if (section == Chars && tokens.size() == 2) {
                changed += mendToken(pdf, tokens[1], map);
            } else if (section == Ranges && tokens.size() == 3 && pdf.mid(tokens[0], 6) == pdf.mid(tokens[1], 6)) {
                changed += mendToken(pdf, tokens[2], map);
            }
            line = eol + 1;
        }
    }
    return changed;
}

bool mendPdfFile(const QString& path, const QStringList& families)
{
    QStringList all{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC")};
    for (const QString& f : families)
        if (!all.contains(f))
            all << f;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    in.close();
    if (mendToUnicode(bytes, radicalIdeographs(all)) == 0)
        return true;
    QSaveFile out(path);
    // QSaveFile replaces the file only on commit, so a failed write leaves the original file in
    // place.
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

} // namespace kx::printing
