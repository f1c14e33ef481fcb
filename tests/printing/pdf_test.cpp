/*
 * Prints shipped templates to PDF with Report::exportPdf and checks the files with poppler: the
 * page count from pdfinfo, the text layer from pdftotext and, for one bill, a page rasterised by
 * pdftoppm compared with a stored golden image and text. The PdfOutput fixture stops each test
 * when pdftotext is absent. It sets the company name and address globals before each test and
 * clears them afterwards, and writes every file into a temporary directory that KX_KEEP_OUTPUT
 * keeps. The last test goes over every shipped .apt file: it measures each figure cell's widest
 * value against the cell width, then prints made-up rows and looks for every value whole in the
 * text.
 */
#include "fixture.h"
#include "kxpaths.h"

#include "common/fakes.h"
#include "printing/defaulttemplates.h"
#include "printing/displayformat.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>

using namespace kx::printing;
using namespace kx::printing::test;

namespace {

// Beside this file in the source tree, wherever the compiler cache says the file was compiled.
const QString kGoldenDir = QDir::cleanPath(QStringLiteral(KX_SOURCE_DATA_DIR "/../tests/printing/golden"));

// Resolves a name inside the report folder of the source data tree; an empty name gives the folder
// itself, which the last test lists.
QString shipped(const QString& name)
{
    return QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report/") + name;
}

// The text of a PDF page by page; compatibility forms (the CJK fonts map some characters to radicals)
// fold to the ordinary characters.
QStringList pdfText(const QString& pdf)
{
    // pdftotext separates pages with form feeds, so element i is page i + 1. NFKC folds
    // compatibility radicals back to ordinary ideographs. A failed run yields a single empty
    // string.
    return QString::fromUtf8(poppler("pdftotext", {"-layout", pdf, "-"})).normalized(QString::NormalizationForm_KC).split('\f');
}

int pdfPages(const QString& pdf)
{
    // Reads the "Pages:" line of pdfinfo. -1 means no such line was found, including when the tool
    // failed, so it never equals a real page count.
    const QByteArray info = poppler("pdfinfo", {pdf});
    for (const QByteArray& line : info.split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Share of pixels whose grey level differs by more than a quarter of the range.
double differingShare(const QImage& a, const QImage& b)
{
    // Images of different sizes count as wholly different.
    if (a.size() != b.size())
        return 1.0;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8), gb = b.convertToFormat(QImage::Format_Grayscale8);
    qint64 differing = 0;
    for (int y = 0; y < ga.height(); ++y) {
        const uchar* pa = ga.constScanLine(y);
        const uchar* pb = gb.constScanLine(y);
        for (int x = 0; x < ga.width(); ++x)
            differing += std::abs(int(pa[x]) - int(pb[x])) > 64;
    }
    // For example, 300 differing pixels in a 600×800 image give 0.000625.
    return double(differing) / (ga.width() * ga.height());
}

class PdfOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp skips the test body when pdftotext is not on the PATH.
        ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty()) << "poppler-utils: run scripts/deps.sh";
        // The globals are static on Report, so TearDown must reset them; otherwise later tests in
        // the same process would still print them.
        Report::setGlobalVariable(kCompanyNameVar, QStringLiteral("广州市korvex五金贸易有限公司"));
        Report::setGlobalVariable(kCompanyAddressVar, QStringLiteral("广州市越秀区中山五路 18 号  电话 020-83330000"));
        // KX_KEEP_OUTPUT keeps the files for a look at them.
        if (qEnvironmentVariableIsSet("KX_KEEP_OUTPUT")) {
            // Without this call, the directory and every PDF in it are deleted when the fixture is
            // destroyed.
            dir.setAutoRemove(false);
            std::printf("output in %s\n", qPrintable(dir.path()));
        }
    }
    void TearDown() override
    {
        Report::setGlobalVariable(kCompanyNameVar, QString());
        Report::setGlobalVariable(kCompanyAddressVar, QString());
    }
    kx::test::ServiceDoubles services;   // a fixed clock: the printed date is 2026-12-12
    QTemporaryDir dir;
};

} // namespace

TEST_F(PdfOutput, LongBillRepeatsTheColumnHeaderAndEndsWithTotalsAndSignatures)
{
    Report report;
    report.loadFromFile(shipped("STOREXSCKM.apt"));
    fillSalesDelivery(report, 70);
    const QString pdf = dir.filePath("bill.pdf");
    report.exportPdf(pdf);
    // render() runs apart from exportPdf; pdfPages then checks that both give the same number of
    // pages.
    const int pages = report.render()->pageCount();
    // 70 lines are enough to spill the bill over at least three pages.
    ASSERT_GE(pages, 3);
    EXPECT_EQ(pdfPages(pdf), pages);
    QStringList texts = pdfText(pdf);
    for (int p = 0; p < pages; ++p) {
        EXPECT_TRUE(texts[p].contains(QStringLiteral("货品名称"))) << "page " << p + 1;
        // Spaces are stripped because -layout pads the characters; remove changes texts[p] in
        // place, which is why texts is not const.
        EXPECT_TRUE(texts[p].remove(' ').contains(QStringLiteral("第%1页/共%2页").arg(p + 1).arg(pages)))
            << "page " << p + 1;
    }
    EXPECT_TRUE(texts[0].contains(QStringLiteral("华南五金贸易有限公司")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("XK20261212001")));
    // Page two must hold no bill code, because the title band prints on the first page only.
    EXPECT_FALSE(texts[1].contains(QStringLiteral("XK20261212001"))) << "the title prints once";
    EXPECT_TRUE(texts[pages - 1].contains(QStringLiteral("金额大写")));
    EXPECT_TRUE(texts[pages - 1].contains(QStringLiteral("签收")));
    const QString all = texts.join('\f');
    // Codes G1001..G1070 all contain G10, so the count is 70 only when each line prints on exactly
    // one page.
    EXPECT_EQ(all.count(QStringLiteral("G10")), 70) << "every line once";
    // G1070 is the last line; finding it before the amount-in-words caption in the joined text
    // shows that the summary follows every detail row.
    EXPECT_LT(all.indexOf(QStringLiteral("G1070")), all.indexOf(QStringLiteral("金额大写"))) << "the last line before the totals";
}

TEST_F(PdfOutput, BillPageMatchesItsGoldenImageAndText)
{
    Report report;
    report.loadFromFile(shipped("STOREXSCKM.apt"));
    fillSalesDelivery(report, 6);
    // A fixed amount in words, so the golden text does not contain the fixture's placeholder.
    report.setVariable(QStringLiteral("价税合计大写"), QStringLiteral("伍佰壹拾柒元零捌分"));
    const QString pdf = dir.filePath("golden.pdf");
    report.exportPdf(pdf);
    ASSERT_EQ(pdfPages(pdf), 1);
    // Rasterises the page at 60 dpi in grey to page.png; -singlefile keeps the page number out of
    // the file name.
    poppler("pdftoppm", {"-r", "60", "-gray", "-png", "-singlefile", pdf, dir.filePath("page")});
    const QImage page(dir.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    const QString text = pdfText(pdf).join('\f');

    const QString goldenPng = kGoldenDir + "/STOREXSCKM-1.png", goldenTxt = kGoldenDir + "/STOREXSCKM-1.txt";
    // With KX_UPDATE_GOLDEN set, the current output is written as the golden files, so the
    // comparisons below then pass against it.
    if (qEnvironmentVariableIsSet("KX_UPDATE_GOLDEN")) {
        QDir().mkpath(kGoldenDir);
        page.save(goldenPng);
        QFile f(goldenTxt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    const QImage golden(goldenPng);
    ASSERT_FALSE(golden.isNull()) << "missing golden image; run once with KX_UPDATE_GOLDEN=1";
    // Up to half a percent of the pixels may differ, which leaves room for rendering noise; the
    // text below must match exactly.
    EXPECT_LT(differingShare(page, golden), 0.005) << "the bill page looks different from " << goldenPng.toStdString();
    QFile f(goldenTxt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(text, QString::fromUtf8(f.readAll()));
}

TEST_F(PdfOutput, TextLayerHoldsTheIdeographsNotRadicalsOfTheSameGlyph)
{
    Report report;
    report.loadFromFile(shipped("STOREXSCKM.apt"));
    fillSalesDelivery(report, 6);
    const QString pdf = dir.filePath("text.pdf");
    report.exportPdf(pdf);
    // As extracted, without folding compatibility forms.
    const QString text = QString::fromUtf8(poppler("pdftotext", {"-layout", pdf, "-"})).remove(' ');
    for (const char* word : {"日期", "金额", "第1页"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    for (QChar c : text)
        EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << "radical U+" << std::hex << int(c.unicode());
}

TEST_F(PdfOutput, EveryShippedTemplatePrintsWithoutData)
{
    // Each default template is printed with no data sets and no report variables, and must fit on
    // one page.
    for (const DefaultTemplate& t : defaultTemplates()) {
        Report report;
        report.loadFromFile(shipped(t.fileName));
        const QString pdf = dir.filePath(t.fileName + ".pdf");
        ASSERT_NO_THROW(report.exportPdf(pdf)) << t.fileName.toStdString();
        EXPECT_EQ(pdfPages(pdf), 1) << t.fileName.toStdString();
    }
}

// Every default template, of bills, lists and reports, printed with a long figure in every figure column
// (and long texts in the others): each figure is drawn at the template's own size inside its cell, and
// the text layer of the PDF gives every one of them whole, nothing cut to "…".
TEST_F(PdfOutput, EveryDefaultTemplatePrintsEveryFigureWhole)
{
    QPdfWriter device(dir.filePath("metrics.pdf"));
    device.setResolution(300);
    // Lists the .apt files in name order; the lower bound of 40 keeps an empty or wrong folder
    // from passing with nothing checked.
    const QStringList files = QDir(shipped(QString())).entryList({QStringLiteral("*.apt")}, QDir::Files, QDir::Name);
    ASSERT_GT(files.size(), 40);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const ReportTemplate t = ReportTemplate::load(shipped(file));
        // The figure cells of the rows and the totals, and the data set the rows come from.
        QString dataSet;
        QStringList fields, formats;
        for (const ReportBand& b : t.bands) {
            // Only the first detail band's data set is kept; detail bands after it get no data.
            if (b.kind == BandKind::Detail && dataSet.isEmpty())
                dataSet = b.dataSet;
            for (const ReportItem& it : b.items) {
                // Only field items that are plain or summed are considered; any other aggregate is
                // skipped.
                if (it.kind != ItemKind::Field || (!it.aggregate.isEmpty() && it.aggregate != QLatin1String("sum")))
                    continue;
                // Each detail field is collected once, ignoring case, so the data set has one
                // column per field.
                if (b.kind == BandKind::Detail && !fields.contains(it.field, Qt::CaseInsensitive)) {
                    fields << it.field;
                    // Quantities and prices print in the shipped patterns while no account set gives its own.
                    formats << (it.format == kQuantityFormatRef ? kQuantityFormat
                                : it.format == kPriceFormatRef  ? kPriceFormat
                                                                : it.format);
                }
                // longFigure gives the widest figure the format prints, or empty for a format
                // without one. Such cells, and cells outside detail and summary bands, are not
                // measured.
                const QString figure = longFigure(it.format);
                if (figure.isEmpty() || (b.kind != BandKind::Detail && b.kind != BandKind::Summary))
                    continue;
                QFont font(it.font.family);
                font.setPointSizeF(it.font.size);
                font.setBold(it.font.bold);
                // Converts the advance in 300-dpi device pixels to millimetres (600 px is 50.8
                // mm); it must leave 1.6 mm of the cell width free.
                const double mm = QFontMetricsF(font, &device).horizontalAdvance(figure) / 300.0 * 25.4;
                EXPECT_LE(mm, it.rect.width() - 1.6) << it.field.toStdString() << " " << figure.toStdString();
            }
        }
        // Three rows; column k holds a figure of its format that no other column holds.
        QList<QVariantList> values;
        QStringList expected;
        for (int r = 0; r < 3; ++r) {
            QVariantList row;
            for (int k = 0; k < fields.size(); ++k) {
                const QString figure = longFigure(formats[k]);
                QString plain = figure;
                // The long figure, without separators or percent sign, is the base, and step makes
                // every cell distinct. With a thousands separator, column 2 of row 1 adds 21;
                // without one, it adds 0.02 + 0.1 = 0.12.
                const double base = plain.remove(QLatin1Char(',')).remove(QLatin1Char('%')).toDouble();
                const double step = formats[k].contains(QLatin1Char(',')) ? k * 10 + r : k * 0.01 + r * 0.1;
                // Date columns count back one day per column and row, and text columns get a long
                // name. Negative bases move further from zero, so the step never shortens them.
                if (formats[k].contains(QLatin1String("yy")))
                    row << QDate(2026, 12, 31).addDays(-k - r);
                else if (figure.isEmpty())
                    row << QStringLiteral("不锈钢六角螺栓M12×80-%1").arg(k);
                else
                    row << (base < 0 ? base - step : base + step);
                if (!figure.isEmpty())
                    expected << formatValue(row.last(), formats[k]);
            }
            values << row;
        }
        Report report;
        report.setLayout(t);
        if (!dataSet.isEmpty())
            report.addDataSet(dataSet, rows(fields, values));
        const QString pdf = dir.filePath(file + ".pdf");
        ASSERT_NO_THROW(report.exportPdf(pdf));
        // Pages are joined and stripped of spaces and line breaks, so the search ignores layout
        // spacing.
        const QString text = pdfText(pdf).join(QString()).remove(QLatin1Char(' ')).remove(QLatin1Char('\n'));
        EXPECT_FALSE(text.contains(QChar(0x2026))) << "a text cut to …";
        for (const QString& figure : std::as_const(expected))
            EXPECT_TRUE(text.contains(figure)) << figure.toStdString();
    }
}
