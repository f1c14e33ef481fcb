#include "basicdata/barcodes.h"

#include "data/accountset.h"
#include "data/dataset.h"
#include "printing/datasetsource.h"
#include "printing/report.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <zint.h>

namespace kx {

QImage RenderCode128(const QString& text, int module, int height)
{
    const QByteArray data = text.toUtf8();
    if (data.isEmpty())
        return {};
    zint_symbol* sym = ZBarcode_Create();
    if (!sym)
        return {};
    sym->symbology = BARCODE_CODE128;
    sym->input_mode = DATA_MODE;
    const int rc = ZBarcode_Encode(sym, reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    if (rc >= ZINT_ERROR) {
        ZBarcode_Delete(sym);
        return {};
    }
    // The symbol's modules: one row of bars; the width counts modules.
    const int modules = sym->width;
    const int quiet = 10;
    QImage img((modules + 2 * quiet) * module, height, QImage::Format_Grayscale8);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        for (int x = 0; x < modules; ++x)
            if ((sym->encoded_data[0][x >> 3] >> (x & 7)) & 1)
                p.fillRect((quiet + x) * module, 0, module, height, Qt::black);
    }
    ZBarcode_Delete(sym);
    return img;
}

void PrintGoodsLabels(DataSet& goods, int style, bool design, QWidget* parent)
{
    const QDir root(QFileInfo(defaultCreationScriptPath()).dir().filePath(QStringLiteral("..")));
    const QString path = QDir::cleanPath(
        root.filePath(QStringLiteral("KxErp3000/Report/") + (style == 1 ? QStringLiteral("BARCODE01.apt") : QStringLiteral("BARCODE02.apt"))));
    printing::Report report;
    report.addDataSet(QStringLiteral("入库类别资料"), printing::reportSource(&goods));
    if (design) {
        report.loadForDesign(path);
        report.design(parent);
        return;
    }
    report.loadFromFile(path);
    report.preview(parent);
}

} // namespace kx
