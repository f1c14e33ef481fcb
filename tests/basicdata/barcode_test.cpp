/*
 * Checks printed bar codes by reading them back with zbar. decode converts an image to 8-bit grey,
 * packs its rows into a Y800 buffer and scans it for Code 128 only. The Code128 test round-trips
 * text through code128Image. The GoodsLabels test renders both goods-label templates from the
 * goods window's list, then checks that the decoded codes are exactly the stored barcodes and that
 * the data module maps each one back to its goods.
 */
#include "masterfixture.h"

#include "basicdata/barcodes.h"
#include "basicdata/goodsform.h"
#include "basicdata/masterrules.h"
#include "printing/barcode.h"
#include "printing/datasetsource.h"
#include "printing/report.h"

#include <QPainter>
#include <QSet>

#include <zbar.h>

using namespace zbar;

using namespace kx;

namespace {

// Every bar code zbar finds on the image.
QStringList decode(const QImage& image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    QByteArray buf;
    // Qt scan lines can be padded, so each row is copied with only width bytes to give zbar a
    // tightly packed buffer.
    buf.reserve(g.width() * g.height());
    for (int y = 0; y < g.height(); ++y)
        buf.append(reinterpret_cast<const char*>(g.constScanLine(y)), g.width());
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // Every symbology is switched off and then Code 128 alone is switched on, so nothing else on
    // the page is reported.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_CODE128, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* img = zbar_image_create();
    zbar_image_set_format(img, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(img, unsigned(g.width()), unsigned(g.height()));
    // No cleanup handler is passed: buf owns the bytes and outlives img, which is destroyed before
    // the function returns.
    zbar_image_set_data(img, buf.constData(), unsigned(buf.size()), nullptr);
    QStringList found;
    // zbar_scan_image returns the number of symbols found, so zero or an error leaves the list
    // empty.
    if (zbar_scan_image(scanner, img) > 0)
        for (const zbar_symbol_t* s = zbar_image_first_symbol(img); s; s = zbar_symbol_next(s))
            found << QString::fromUtf8(zbar_symbol_get_data(s));
    zbar_image_destroy(img);
    zbar_image_scanner_destroy(scanner);
    return found;
}

class GoodsLabels : public test::MasterWindowTest {};

} // namespace

TEST(Code128, BarsReadBackAsTheirText)
{
    for (const char* text : {"A01", "00000042", "G-2024/07 x"}) {
        const QImage bars = printing::code128Image(QString::fromUtf8(text), 3, 80);
        ASSERT_FALSE(bars.isNull()) << text;
        // The 20-pixel white margin on each side gives the scanner a quiet zone around the bars.
        QImage page(bars.width() + 40, bars.height() + 40, QImage::Format_Grayscale8);
        page.fill(Qt::white);
        QPainter(&page).drawImage(20, 20, bars);
        EXPECT_EQ(decode(page), QStringList{QString::fromUtf8(text)}) << text;
    }
    // Empty text gives a null image.
    EXPECT_TRUE(printing::code128Image(QString()).isNull());
    // Code 128 carries no Chinese: such a code prints in figures only.
    EXPECT_TRUE(printing::code128Image(QStringLiteral("螺栓")).isNull());
}

// Both label styles print each goods' barcode as bars a scanner reads back, and the bills' barcode box
// finds the goods by what it reads; a goods without a barcode gets no bars (its code would find nothing).
TEST_P(GoodsLabels, PrintedLabelsDecodeToTheBarcodesTheBillsLookUp)
{
    const QStringList codes{"A01", "A02-XL", "100234", "A04"};
    // The barcode is stored in ENGLISHINAME. The fourth goods stores NULL, so the printed set
    // excludes it and G3 can never be looked up.
    const QStringList barcodes{"6901234567892", "A02-XL", "00100234", QString()};
    for (int i = 0; i < codes.size(); ++i) {
        const QString id = QStringLiteral("G%1").arg(i);
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, UNIT, ENGLISHINAME) VALUES (?, ?, '螺栓', '个', ?)",
                  {id, codes[i], barcodes[i].isEmpty() ? QVariant() : QVariant(barcodes[i])});
        EnsureBaseUnit(db(), id, QStringLiteral("个"));
    }
    auto w = open<TFormGOODS>("FormGOODS");
    ASSERT_TRUE(w);
    // Only the first three codes are expected on the page, with order ignored.
    const QSet<QString> printed{barcodes[0], barcodes[1], barcodes[2]};
    dm->OpenLookups();
    for (int style : {1, 2}) {
        printing::Report report;
        report.addDataSet(QStringLiteral("入库类别资料"), printing::reportSource(w->listDataSet()));
        report.loadFromFile(GoodsLabelTemplate(style));
        auto r = report.render();
        ASSERT_GE(r->pageCount(), 1);
        const QStringList found = decode(r->pageImage(0, 300));
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()), printed) << "style " << style;
        for (const QString& scanned : found)
            EXPECT_EQ(dm->GetGoodsIDByBarcode(scanned), QStringLiteral("G%1").arg(barcodes.indexOf(scanned)));
    }
}

INSTANTIATE_ENGINES(GoodsLabels);
