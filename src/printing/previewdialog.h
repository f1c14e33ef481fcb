#pragma once
// The modal print preview: one page at a time at a zoom (100 % on opening), with open, save (PDF),
// page set-up, spreadsheet export, print, print current page, page size, zoom and page buttons.
#include <QDialog>

#include <memory>

class QAction;
class QLabel;
class QScrollArea;
class QPrintDialog;
class QPrinter;

namespace kx::printing {

class Report;
class ReportRenderer;

class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreviewDialog(Report* report, QWidget* parent = nullptr);
    ~PreviewDialog() override;

    int currentPage() const { return m_page; }
    int pageCount() const;
    int zoom() const { return m_zoom; }
    QAction* action(const QString& objectName) const;

    // Prints the whole report or the current page on a printer already chosen.
    bool printTo(QPrinter& printer, bool currentOnly);

public Q_SLOTS:
    void firstPage();
    void priorPage();
    void nextPage();
    void lastPage();
    void zoomIn();
    void zoomOut();
    void fitPage();
    void reload();

private:
    QAction* addTool(const QString& name, const QString& caption, const QString& shortcut = QString());
    void showPage();
    void openTemplate();
    void saveAsPdf();
    void exportSpreadsheet();
    void pageSetup();
    void printReport(bool currentOnly);
    QString reportTitle() const;
    void chooseFileThroughServices(QPrintDialog& dlg);

    Report* m_report;
    std::unique_ptr<ReportRenderer> m_renderer;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_pageView = nullptr;
    QLabel* m_pageLabel = nullptr;
    QLabel* m_zoomLabel = nullptr;
    int m_page = 0;
    int m_zoom = 100;
};

} // namespace kx::printing
