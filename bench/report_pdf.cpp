// Rendering a 10,000-line report to PDF, against laying out the same text with QTextDocument into a PDF.
// Prints both times, their ratio (the target is at most 3) and the peak memory each run added.
// Exit code 1 when the ratio is over 3.
#include "printing/defaulttemplates.h"
#include "printing/report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

using namespace kx::printing;

namespace {

// Returns the process's peak resident memory in kB from the VmHWM line, e.g. "VmHWM:   123456 kB"
// gives 123456; gives 0 when the file can't be read or has no such line, so the memory figures
// print as zero.
long peakRssKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// On Linux, writing "5" to clear_refs lowers the peak-memory mark to the current usage, so the
// next peakRssKb() reading counts only later growth; if the file can't be opened, nothing is
// reset.
void resetPeak()
{
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The first field of each column matches a field name set in makeRows.
QList<ColumnSpec> columns()
{
    return {{"CODE", QStringLiteral("货品编号"), 24}, {"NAME", QStringLiteral("货品名称"), 50},
            {"SPEC", QStringLiteral("规格"), 24}, {"UNIT", QStringLiteral("单位"), 12},
            {"QTY", QStringLiteral("数量"), 20, kQuantityFormat, true}, {"PRICE", QStringLiteral("单价"), 20, kPriceFormat},
            {"AMT", QStringLiteral("金额"), 24, kAmountFormat, true}};
}

std::shared_ptr<RowSetSource> makeRows(int n)
{
    kx::RowSet r;
    r.columns = {"CODE", "NAME", "SPEC", "UNIT", "QTY", "PRICE", "AMT"};
    r.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        // Quantity cycles through 1 to 13 and price through 3.5 to 99.5; row 0 gives 1 × 3.5, so
        // its amount is 3.5.
        const double q = 1 + i % 13, p = 3.5 + i % 97;
        r.rows << QVariantList{QStringLiteral("G%1").arg(100000 + i), QStringLiteral("不锈钢六角螺栓 M%1").arg(3 + i % 20),
                               QStringLiteral("%1×%2").arg(3 + i % 20).arg(10 + i % 50), QStringLiteral("盒"), q, p, q * p};
    }
    return std::make_shared<RowSetSource>(std::move(r));
}

double ours(const QString& path, int n, int& pages)
{
    Report report;
    report.setLayout(listTemplate(QStringLiteral("商品销售明细表"), QStringLiteral("明细"), columns()));
    report.addDataSet(QStringLiteral("明细"), makeRows(n));
    QElapsedTimer t;
    t.start();
    report.exportPdf(path);
    // Only the export is timed; building the layout and the rows happens before the timer starts.
    const double ms = t.nsecsElapsed() / 1e6;
    // The page count comes from a render done after the timer stops, so it adds nothing to the
    // measured time.
    pages = report.render()->pageCount();
    return ms;
}

double baseline(const QString& path, int n)
{
    // The same cell texts, one paragraph per line, in the same font, laid out and printed by QTextDocument.
    auto rows = makeRows(n);
    // Here the timer covers building the document as well as printing it, but not makeRows.
    QElapsedTimer t;
    t.start();
    QTextDocument doc;
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSizeF(9);
    doc.setDefaultFont(font);
    QTextCursor c(&doc);
    for (int i = 0; i < n; ++i) {
        QStringList cells;
        for (const QString& col : rows->fieldNames())
            cells << rows->value(i, col).toString();
        // A block is inserted before every row but the first, so the document does not start with
        // an empty paragraph.
        if (i)
            c.insertBlock();
        c.insertText(cells.join(QStringLiteral("  ")));
    }
    QPdfWriter pdf(path);
    pdf.setResolution(300);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    doc.print(&pdf);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    // Runs without a display unless a platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    int pages = 0;
    // The 200-line warm-up runs load fonts and caches, so the timed runs below don't pay for them.
    ours(dir.filePath("warm.pdf"), 200, pages);   // fonts and caches
    baseline(dir.filePath("warm2.pdf"), 200);

    // Memory first (before the baseline raises the peak): 2,000 and 10,000 lines should add about the same.
    const int n = 10000;
    int pages2 = 0;
    // The peak is reset before each run, so each difference counts only that run's growth.
    resetPeak();
    long before = peakRssKb();
    ours(dir.filePath("ours2.pdf"), n / 5, pages2);
    const long grown2 = peakRssKb() - before;
    resetPeak();
    before = peakRssKb();
    const double mine = ours(dir.filePath("ours.pdf"), n, pages);
    const long grown = peakRssKb() - before;
    resetPeak();
    before = peakRssKb();
    const double base = baseline(dir.filePath("base.pdf"), n);
    const long grownBase = peakRssKb() - before;

    const double ratio = mine / base;
    std::printf("report to PDF, %d lines, %d pages: %.0f ms\n", n, pages, mine);
    std::printf("QTextDocument to PDF, same text:    %.0f ms\n", base);
    std::printf("ratio %.2f (target <= 3)\n", ratio);
    std::printf("peak memory added: %ld kB for %d pages, %ld kB for %d pages (QTextDocument: %ld kB)\n", grown, pages,
                grown2, pages2, grownBase);
    // The exit code is 1 only when the time ratio is over 3; memory growth does not change it.
    return ratio <= 3.0 ? 0 : 1;
}
