#include "basicdata/masterrules.h"

#include "app/routines.h"
#include "data/billkinds.h"
#include "data/connection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>

#include <csetjmp>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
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

} // namespace

QImage DecodeJpeg(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return {};
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = onJpegError;
    err.mgr.output_message = onJpegMessage;
    // Written before setjmp and never changed after it, so it is sound after the long jump.
    QImage* volatile out = new QImage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        delete out;
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    *out = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    // A file cut short decodes with a warning (grey rest); such a picture is refused as damaged.
    const bool truncated = err.mgr.num_warnings > 0;
    jpeg_destroy_decompress(&info);
    QImage result = truncated ? QImage() : *out;
    delete out;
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
    if (DecodeJpeg(data).isNull()) {
        *reason = QStringLiteral("不是有效的JPEG图片，或图片已损坏：") + QFileInfo(fileName).fileName();
        return false;
    }
    *bytes = data;
    return true;
}

} // namespace kx
