/*
 * Shows one rendered page of a Report at a time in a scroll area, with a toolbar of actions that
 * are found again by object name through action(). reload() asks the Report for a fresh renderer,
 * and every page, zoom and print operation goes through that renderer. showPage() is the only
 * place that draws a page, updates the labels and enables the page buttons, so every navigation or
 * zoom change ends by calling it. Open template and page setup change the Report and then reload;
 * PDF, spreadsheet and print output take the current renderer's pages.
 */
#include "printing/previewdialog.h"

#include "printing/report.h"
#include "support/errors.h"
#include "support/guard.h"
#include "support/services.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace kx::printing {

namespace {
// Ascending order is required, because zoomIn takes the first larger step and zoomOut the last
// smaller one.
constexpr int kZoomSteps[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};
// This is the pixels per inch that 100% zoom renders at.
constexpr double kScreenDpi = 96.0;
} // namespace

PreviewDialog::PreviewDialog(Report* report, QWidget* parent) : QDialog(parent), m_report(report)
{
    setObjectName("ReportPreview");
    setWindowTitle(report->layout().title.isEmpty() ? QStringLiteral("打印预览")
                                                     : QStringLiteral("打印预览 - %1").arg(report->layout().title));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    bar->setObjectName("PreviewToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lay->addWidget(bar);

    // Each tool's slot runs inside guarded, so an exception thrown by a slot is handled there
    // rather than escaping the event loop.
    auto add = [&](const QString& name, const QString& caption, auto slot, const QString& key = QString()) {
        QAction* a = addTool(name, caption, key);
        bar->addAction(a);
        // The lambda captures the member pointer by value, because the add lambda's own parameters
        // are gone once the constructor returns.
        connect(a, &QAction::triggered, this, [this, slot] { guarded([&] { (this->*slot)(); }); });
        return a;
    };
    add("actionOpen", QStringLiteral("打开"), &PreviewDialog::openTemplate);
    add("actionSave", QStringLiteral("保存"), &PreviewDialog::saveAsPdf);
    add("actionPageSetup", QStringLiteral("页面设置"), &PreviewDialog::pageSetup);
    add("actionExportExcel", QStringLiteral("导出Excel"), &PreviewDialog::exportSpreadsheet);
    bar->addSeparator();
    QAction* print = addTool("actionPrint", QStringLiteral("打印"), "Ctrl+P");
    connect(print, &QAction::triggered, this, [this] { guarded([&] { printReport(false); }); });
    bar->addAction(print);
    QAction* printPage = addTool("actionPrintPage", QStringLiteral("打印当前页"));
    connect(printPage, &QAction::triggered, this, [this] { guarded([&] { printReport(true); }); });
    bar->addAction(printPage);
    bar->addSeparator();
    add("actionPageSize", QStringLiteral("整页"), &PreviewDialog::fitPage);
    add("actionZoomIn", QStringLiteral("放大"), &PreviewDialog::zoomIn, "Ctrl++");
    add("actionZoomOut", QStringLiteral("缩小"), &PreviewDialog::zoomOut, "Ctrl+-");
    bar->addSeparator();
    add("actionFirst", QStringLiteral("首页"), &PreviewDialog::firstPage, "Home");
    add("actionPrior", QStringLiteral("上页"), &PreviewDialog::priorPage, "PgUp");
    add("actionNext", QStringLiteral("下页"), &PreviewDialog::nextPage, "PgDown");
    add("actionLast", QStringLiteral("末页"), &PreviewDialog::lastPage, "End");
    bar->addSeparator();
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName("labelPage");
    bar->addWidget(m_pageLabel);
    m_zoomLabel = new QLabel(this);
    m_zoomLabel->setObjectName("labelZoom");
    m_zoomLabel->setContentsMargins(12, 0, 0, 0);
    bar->addWidget(m_zoomLabel);
    bar->addSeparator();
    QAction* close = addTool("actionClose", QStringLiteral("关闭"), "Esc");
    // Close rejects the dialog directly, so it does not go through guarded.
    connect(close, &QAction::triggered, this, &QDialog::reject);
    bar->addAction(close);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName("PreviewArea");
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_pageView = new QLabel;
    m_pageView->setObjectName("PreviewPage");
    m_scroll->setWidget(m_pageView);
    lay->addWidget(m_scroll, 1);

    resize(1000, 760);
    // This must come last, because showPage needs the labels, the page view and the named actions
    // created above.
    reload();
}

// The destructor is defined here rather than in the header, so that unique_ptr<ReportRenderer> is
// destroyed where the renderer type is complete.
PreviewDialog::~PreviewDialog() = default;

QAction* PreviewDialog::addTool(const QString& name, const QString& caption, const QString& shortcut)
{
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(QKeySequence(shortcut));
    return a;
}

// findChild searches the dialog's children, so the names used in showPage must match those given
// to addTool.
QAction* PreviewDialog::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

int PreviewDialog::pageCount() const { return m_renderer ? m_renderer->pageCount() : 0; }

void PreviewDialog::reload()
{
    m_renderer = m_report->render();
    // Keeps the page inside the new page count. For example, page 5 with 3 pages becomes 2, and
    // with 0 pages it becomes 0.
    m_page = std::clamp(m_page, 0, std::max(0, pageCount() - 1));
    showPage();
}

void PreviewDialog::showPage()
{
    // For example, a zoom of 150 renders at 96 × 150 / 100 = 144 dpi.
    const double dpi = kScreenDpi * m_zoom / 100.0;
    // Only the page on screen is drawn; the previous image is released with its pixmap.
    m_pageView->setPixmap(QPixmap::fromImage(m_renderer->pageImage(m_page, dpi)));
    // The label is sized to the pixmap, so the scroll area's scroll bars follow the zoom.
    m_pageView->resize(m_pageView->pixmap().size());
    m_pageLabel->setText(QStringLiteral("第 %1 / %2 页").arg(m_page + 1).arg(pageCount()));
    m_zoomLabel->setText(QStringLiteral("%1%").arg(m_zoom));
    action("actionFirst")->setEnabled(m_page > 0);
    action("actionPrior")->setEnabled(m_page > 0);
    action("actionNext")->setEnabled(m_page + 1 < pageCount());
    action("actionLast")->setEnabled(m_page + 1 < pageCount());
}

void PreviewDialog::firstPage() { m_page = 0; showPage(); }
void PreviewDialog::priorPage() { if (m_page > 0) { --m_page; showPage(); } }
void PreviewDialog::nextPage() { if (m_page + 1 < pageCount()) { ++m_page; showPage(); } }
void PreviewDialog::lastPage() { m_page = std::max(0, pageCount() - 1); showPage(); }

void PreviewDialog::zoomIn()
{
    // This takes the first step above the current zoom, so 110 (a fitPage value) becomes 125, and
    // 400 stays at 400.
    for (int z : kZoomSteps)
        if (z > m_zoom) {
            m_zoom = z;
            break;
        }
    showPage();
}

void PreviewDialog::zoomOut()
{
    int next = m_zoom;
    // This keeps the last step below the current zoom, so 110 becomes 100, and values at or below
    // 25 stay unchanged.
    for (int z : kZoomSteps)
        if (z < m_zoom)
            next = z;
    m_zoom = next;
    showPage();
}

void PreviewDialog::fitPage()
{
    // The whole page in the visible area.
    const QSizeF mm = m_renderer->paperSizeMm();
    const QSize view = m_scroll->viewport()->size();
    // The paper width in millimetres is converted to screen pixels at 100%. For example, A4 at 210
    // × 297 mm is about 794 × 1123 px; in a 980 × 700 viewport, zx ≈ 1.23 and zy ≈ 0.62, giving
    // 62%.
    const double zx = view.width() / (mm.width() / 25.4 * kScreenDpi);
    const double zy = view.height() / (mm.height() / 25.4 * kScreenDpi);
    // The result may fall between or below the zoom steps; it is clamped to 10–400.
    m_zoom = std::clamp(int(std::min(zx, zy) * 100), 10, 400);
    showPage();
}

void PreviewDialog::openTemplate()
{
    const QString folder = QFileInfo(m_report->templatePath()).absolutePath();
    const QString path = Services::files().openFile(QStringLiteral("打开打印模板"), folder,
                                                    QStringLiteral("打印模板 (*.apt)"));
    if (path.isEmpty())
        return;
    m_report->loadFromFile(path);
    // The page is reset before reload, because the new template's page count is unrelated to the
    // old one.
    m_page = 0;
    reload();
}

void PreviewDialog::saveAsPdf()
{
    const QString name = reportTitle() + ".pdf";
    const QString path = Services::files().saveFile(QStringLiteral("保存"), name, QStringLiteral("PDF文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    m_report->exportPdf(path);
}

void PreviewDialog::exportSpreadsheet()
{
    const QString name = reportTitle() + ".xls";
    const QString path = Services::files().saveFile(QStringLiteral("导出Excel"), name, QStringLiteral("EXCEL文件 (*.xls)"));
    if (path.isEmpty())
        return;
    // The spreadsheet takes the rows of the renderer already on screen, without rendering again.
    writeSpreadsheet(path, m_renderer->tableRows());
}

void PreviewDialog::pageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    // The dialog opens on the template's current page settings.
    applyPageSetup(printer, m_report->layout());
    QPageSetupDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QPageLayout pl = printer.pageLayout();
    PageSetup& page = m_report->layout().page;
    const QSizeF size = pl.pageSize().size(QPageSize::Millimeter);
    // Only paper size and orientation are taken back, stored as a custom size in millimetres,
    // whatever named paper was chosen.
    page.paper = QStringLiteral("Custom");
    page.width = size.width();
    page.height = size.height();
    page.landscape = pl.orientation() == QPageLayout::Landscape;
    // The template is rendered again, so both page count and images follow the new paper.
    reload();
}

bool PreviewDialog::printTo(QPrinter& printer, bool currentOnly)
{
    // Full-page mode is set before the page setup is applied, as in the page-range branch of
    // printReport.
    printer.setFullPage(true);
    applyPageSetup(printer, m_report->layout());
    return currentOnly ? m_renderer->print(printer, m_page, m_page) : m_renderer->print(printer);
}

void PreviewDialog::printReport(bool currentOnly)
{
    QPrinter printer(QPrinter::HighResolution);
    applyPageSetup(printer, m_report->layout());
    // The name a print to a PDF file proposes.
    printer.setDocName(reportTitle());
    QPrintDialog dlg(&printer, this);
    if (!currentOnly) {
        // The dialog's 1-based range covers the rendered pages; printing only the current page
        // offers no range.
        dlg.setMinMax(1, pageCount());
        dlg.setOption(QAbstractPrintDialog::PrintPageRange);
    }
    chooseFileThroughServices(dlg);
    if (dlg.exec() != QDialog::Accepted)
        return;
    bool printed = false;
    if (!currentOnly && printer.printRange() == QPrinter::PageRange) {
        printer.setFullPage(true);
        // The dialog's pages are 1-based and the renderer's are 0-based, so pages 2–4 print as
        // pages 1–3.
        printed = m_renderer->print(printer, printer.fromPage() - 1, printer.toPage() - 1);
    } else {
        printed = printTo(printer, currentOnly);
    }
    // A failed print raises an error only when the output is a PDF file, naming its absolute path.
    if (!printed && printer.outputFormat() == QPrinter::PdfFormat)
        throw KxError(QStringLiteral("不能写入文件：%1").arg(QFileInfo(printer.outputFileName()).absoluteFilePath()));
}

QString PreviewDialog::reportTitle() const
{
    // An untitled template falls back to a fixed caption, which also becomes the proposed file
    // name.
    return m_report->layout().title.isEmpty() ? QStringLiteral("报表") : m_report->layout().title;
}

void PreviewDialog::chooseFileThroughServices(QPrintDialog& dlg)
{
    // The print dialog's "..." beside the file of 打印到文件(PDF) asks through the program's file dialog,
    // as every other file the program writes is chosen; the dialog's own browser is left alone when the
    // toolkit names its parts otherwise.
    auto* browse = dlg.findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
    auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* printers = dlg.findChild<QComboBox*>(QStringLiteral("printers"));
    if (!browse || !name || !printers)
        return;
    // Both signatures of clicked are disconnected, so the toolkit's own browse handler no longer
    // runs beside this one.
    QObject::disconnect(browse, SIGNAL(clicked()), nullptr, nullptr);
    QObject::disconnect(browse, SIGNAL(clicked(bool)), nullptr, nullptr);
    // The dialog is the connection's context, so the handler goes away with the dialog.
    connect(browse, &QAbstractButton::clicked, &dlg, [name, printers] {
        guarded([&] {
            const QString path = Services::files().saveFile(QStringLiteral("打印到文件"), name->text(),
                                                            QStringLiteral("PDF文件 (*.pdf)"));
            if (path.isEmpty())
                return;
            name->setText(path);
            // Choosing a file chooses the print to a file, the list's last entry.
            printers->setCurrentIndex(printers->count() - 1);
        });
    });
}

} // namespace kx::printing
