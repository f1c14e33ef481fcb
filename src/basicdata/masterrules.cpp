#include "basicdata/masterrules.h"

#include "app/routines.h"
#include "data/billkinds.h"
#include "data/connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>

#include <csetjmp>
#include <cstdio>
#include <new>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace kx {

void EnsureBaseUnit(Connection& c, const QString& goodsId, const QString& unitName)
{
    const RowSet base = c.query(
        QStringLiteral("SELECT UNITID, UNITNAME, RATE FROM GOODSUNIT WHERE GOODSID = ? AND UNITTYPE = 1 ORDER BY UNITID"),
        {goodsId});
    if (base.isEmpty()) {
        c.exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, ?, 1)"),
               {goodsId, NextKeyValue(c, QStringLiteral("GOODSUNIT")), unitName});
        return;
    }
    if (base.value(0, 1).toString() != unitName || base.value(0, 2).toDouble() != 1.0)
        c.exec(QStringLiteral("UPDATE GOODSUNIT SET UNITNAME = ?, RATE = 1 WHERE GOODSID = ? AND UNITID = ?"),
               {unitName, goodsId, base.value(0, 0)});
}

int NextUnitType(Connection& c, const QString& goodsId)
{
    const QVariant top = c.scalar(QStringLiteral("SELECT MAX(UNITTYPE) FROM GOODSUNIT WHERE GOODSID = ?"), {goodsId});
    return std::max(1, top.isNull() ? 1 : top.toInt()) + 1;
}

namespace {

QStringList referringTables()
{
    QStringList t;
    for (const BillKind& k : billKinds()) {
        t << k.masterTable() << k.detailTable();
    }
    t << QStringLiteral("DETAILBILLFLOW") << QStringLiteral("CLIENTBILLFLOW") << QStringLiteral("VENDORBILLFLOW")
      << QStringLiteral("GOODSINIT") << QStringLiteral("STOCKBALANCE");
    t.removeDuplicates();
    return t;
}

} // namespace

bool IsReferenced(Connection& c, const QString& column, const QString& id)
{
    QStringList parts;
    for (const QString& table : referringTables()) {
        const QSqlRecord rec = c.db().record(c.engine() == Engine::Postgres ? table.toLower() : table);
        if (rec.indexOf(column) < 0)
            continue;
        parts << QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(table, column);
    }
    for (const QString& sql : parts) {
        const QVariant hit = c.scalar(QStringLiteral("SELECT CASE WHEN EXISTS (%1) THEN 1 ELSE 0 END").arg(sql), {id});
        if (hit.toInt() == 1)
            return true;
    }
    return false;
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info)
{
    auto* e = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(e->jump, 1);
}

void onJpegMessage(j_common_ptr) {}

// What libjpeg may take for itself while decoding one picture (the whole-picture buffers of a
// progressive file); past it the decoding stops with an error instead of exhausting the machine.
constexpr long kMaxJpegWorkBytes = 512L * 1024 * 1024;

QString damaged() { return QStringLiteral("不是有效的JPEG图片，或图片已损坏"); }
QString outOfMemory() { return QStringLiteral("图片太大，内存不足，不能读取"); }

// One decoding, kept on the heap: everything the error path reads after the long jump lives here, and
// the frames the jump leaves hold nothing that needs destroying.
struct JpegDecode {
    jpeg_decompress_struct info{};
    JpegError err{};
    bool created = false;
    QImage image;
    QByteArray cmykRow;
    QString reason;
    ~JpegDecode()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
};

// A CMYK or YCCK picture comes as CMYK. Adobe's programs, which write nearly all of them, store the
// inks inverted and mark the file so; without the mark the inks are stored as they are.
void cmykToRgb(const JSAMPLE* in, uchar* out, JDIMENSION width, bool inverted)
{
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        *out++ = uchar(c * k / 255);
        *out++ = uchar(m * k / 255);
        *out++ = uchar(y * k / 255);
    }
}

// The decoding proper; returns normally only when the picture was read to its end.
void decodeInto(JpegDecode* d, const QByteArray& bytes)
{
    jpeg_decompress_struct& info = d->info;
    jpeg_create_decompress(&info);
    d->created = true;
    info.mem->max_memory_to_use = kMaxJpegWorkBytes;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The size the header claims is judged before a byte of the picture is decoded.
    const qint64 pixels = qint64(info.image_width) * qint64(info.image_height);
    if (pixels > kMaxPicturePixels) {
        d->reason = QStringLiteral("图片尺寸太大（%1×%2像素），不能超过%3万像素")
                        .arg(info.image_width)
                        .arg(info.image_height)
                        .arg(kMaxPicturePixels / 10000);
        return;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    d->image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (d->image.isNull()) {
        d->reason = outOfMemory();
        return;
    }
    if (cmyk)
        d->cmykRow.resize(qsizetype(info.output_width) * 4);
    const bool inverted = info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        uchar* const line = d->image.scanLine(int(info.output_scanline));
        JSAMPROW row = cmyk ? reinterpret_cast<JSAMPROW>(d->cmykRow.data()) : line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        if (cmyk)
            cmykToRgb(row, line, info.output_width, inverted);
    }
    jpeg_finish_decompress(&info);
    // A file cut short decodes with a warning (grey rest); such a picture is refused as damaged.
    if (info.err->num_warnings > 0 || info.output_scanline < info.output_height) {
        d->image = QImage();
        d->reason = damaged();
    }
}

} // namespace

QImage DecodeJpeg(const QByteArray& bytes, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return QImage();
    };
    if (bytes.size() < 4)
        return refuse(damaged());
    // libjpeg reports a fatal error by a long jump out of its own frames back to here: the state it
    // leaves is only destroyed, never read.
    auto* const d = new (std::nothrow) JpegDecode;
    if (!d)
        return refuse(outOfMemory());
    d->info.err = jpeg_std_error(&d->err.mgr);
    d->err.mgr.error_exit = onJpegError;
    d->err.mgr.output_message = onJpegMessage;
    if (setjmp(d->err.jump)) {
        const bool memory = d->err.mgr.msg_code == JERR_OUT_OF_MEMORY || d->err.mgr.msg_code == JERR_NO_BACKING_STORE;
        delete d;
        return refuse(memory ? outOfMemory() : damaged());
    }
    try {
        decodeInto(d, bytes);
    } catch (const std::bad_alloc&) {
        d->image = QImage();
        d->reason = outOfMemory();
    }
    QImage result = std::move(d->image);
    const QString why = d->reason;
    delete d;
    if (result.isNull())
        return refuse(why.isEmpty() ? damaged() : why);
    return result;
}

bool ReadPictureFile(const QString& fileName, QByteArray* bytes, QString* reason)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("不能打开图片文件：") + fileName;
        return false;
    }
    if (f.size() > kMaxPictureBytes) {
        *reason = QStringLiteral("图片文件太大（%1 KB），不能超过 %2 KB！")
                      .arg(f.size() / 1024)
                      .arg(kMaxPictureBytes / 1024);
        return false;
    }
    QByteArray data = f.readAll();
    QString why;
    if (DecodeJpeg(data, &why).isNull()) {
        *reason = why + QStringLiteral("：") + QFileInfo(fileName).fileName();
        return false;
    }
    *bytes = data;
    return true;
}

QString FieldCaption(const QString& label)
{
    return QString(label).remove(QLatin1Char(' ')).remove(QStringLiteral("：")).remove(QLatin1Char(':'));
}

} // namespace kx
