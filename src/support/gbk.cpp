#include "support/gbk.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace kx::gbk {

namespace {

// One conversion descriptor per call: iconv descriptors carry state and are not thread-safe.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as it can; returns false at an invalid or unconvertible sequence,
    // with in/inLeft pointing at it.
    bool run(char*& in, size_t& inLeft, QByteArray& out)
    {
        char buf[4096];
        while (inLeft > 0) {
            char* o = buf;
            size_t oLeft = sizeof buf;
            const size_t r = iconv(m_cd, &in, &inLeft, &o, &oLeft);
            out.append(buf, int(o - buf));
            if (r == size_t(-1)) {
                if (errno == E2BIG)
                    continue;
                return false;
            }
        }
        return true;
    }

private:
    iconv_t m_cd;
};

// The euro sign: the system code page writes it as the single byte 0x80, which GBK itself does not
// have and standard GBK readers refuse (a whole workbook becomes unreadable); it is written as "?" like
// every other character GBK cannot hold, and 0x80 in a file written earlier is read as the euro sign.
constexpr char16_t kEuro = 0x20AC;
constexpr char kEuroByte = char(0x80);

// The text as UTF-8 for the converter, the euro sign as "?".
QByteArray utf8Source(const QString& text)
{
    return (text.contains(QChar(kEuro)) ? QString(text).replace(QChar(kEuro), u'?') : text).toUtf8();
}

// Passes over the one UTF-8 character GBK has no code for and writes "?" for it (an incomplete tail cannot
// occur: the source came from a valid QString).
void skipUnmapped(char*& in, size_t& left, QByteArray& out)
{
    const unsigned char lead = static_cast<unsigned char>(*in);
    const size_t len = std::min<size_t>(lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4, left);
    in += len;
    left -= len;
    out.append('?');
}

} // namespace

QByteArray encode(const QString& text)
{
    QByteArray src = utf8Source(text);
    QByteArray out;
    out.reserve(src.size());
    Converter cv("GBK", "UTF-8");
    char* in = src.data();
    size_t left = size_t(src.size());
    while (!cv.run(in, left, out))
        skipUnmapped(in, left, out);
    return out;
}

QString decode(const QByteArray& bytes)
{
    QByteArray src = bytes;
    QByteArray utf8;
    utf8.reserve(src.size() * 3 / 2);
    Converter cv("UTF-8", "GB18030");
    char* in = src.data();
    size_t left = size_t(src.size());
    while (!cv.run(in, left, utf8)) {
        utf8.append(*in == kEuroByte ? "\xE2\x82\xAC" : "\xEF\xBF\xBD");
        ++in;
        --left;
    }
    return QString::fromUtf8(utf8);
}

int byteLength(const QString& text)
{
    return int(encode(text).size());
}

Encoder::Encoder() : m_cd(iconv_open("GBK", "UTF-8"))
{
    if (m_cd == reinterpret_cast<void*>(-1))
        throw std::runtime_error("iconv cannot convert from UTF-8 to GBK");
}

Encoder::~Encoder() { iconv_close(static_cast<iconv_t>(m_cd)); }

void Encoder::append(const QString& text, QByteArray& out)
{
    // Plain ASCII needs no conversion.
    const QChar* p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && p[i].unicode() < 0x80)
        ++i;
    if (i == n) {
        const qsizetype at = out.size();
        out.resize(at + n);
        char* o = out.data() + at;
        for (qsizetype k = 0; k < n; ++k)
            o[k] = char(p[k].unicode());
        return;
    }
    m_utf8 = utf8Source(text);
    char* in = m_utf8.data();
    size_t left = size_t(m_utf8.size());
    auto cd = static_cast<iconv_t>(m_cd);
    for (;;) {
        const qsizetype at = out.size();
        const size_t room = left * 2 + 16;
        out.resize(at + qsizetype(room));
        char* o = out.data() + at;
        size_t oLeft = room;
        const size_t r = iconv(cd, &in, &left, &o, &oLeft);
        out.resize(at + qsizetype(room - oLeft));
        if (r != size_t(-1))
            break;
        if (errno == E2BIG)
            continue;
        skipUnmapped(in, left, out);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

QByteArray textFileBytes(const QString& text)
{
    const QByteArray gbkBytes = encode(text);
    if (decode(gbkBytes) == text)
        return gbkBytes;
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace kx::gbk
