/*
 * Draws a text as Code 128 bars into a grayscale image: libzint encodes it, and each set bit of
 * the symbol's first row becomes a black stripe one module wide.
 */
#include "printing/barcode.h"

#include <QPainter>

#include <zint.h>

namespace kx::printing {

QImage code128Image(const QString& text, int module, int height)
{
    const QByteArray data = text.toUtf8();
    if (data.isEmpty() || module < 1 || height < 1)
        return {};
    zint_symbol* sym = ZBarcode_Create();
    if (!sym)
        return {};
    sym->symbology = BARCODE_CODE128;
    sym->input_mode = UNICODE_MODE;
    QImage img;
    // Results below ZINT_ERROR still draw. 100 modules at module 2 make an image (100 + 20) × 2 =
    // 240 pixels wide.
    if (ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) < ZINT_ERROR) {
        const int modules = sym->width;
        const int quiet = 10;
        img = QImage((modules + 2 * quiet) * module, height, QImage::Format_Grayscale8);
        img.fill(Qt::white);
        QPainter p(&img);
        for (int x = 0; x < modules; ++x)
            if ((sym->encoded_data[0][x >> 3] >> (x & 7)) & 1)
                p.fillRect((quiet + x) * module, 0, module, height, Qt::black);
    }
    ZBarcode_Delete(sym);
    return img;
}

} // namespace kx::printing
