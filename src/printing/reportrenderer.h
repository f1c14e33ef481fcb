#pragma once
// Lays a template out over its data sets and draws one page at a time with QPainter.
// Layout only records where each band falls (a few numbers per row), so a long report costs
// little memory: each page is drawn from that plan and released before the next.
#include "printing/reportsource.h"
#include "printing/reporttemplate.h"

#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;

namespace kx::printing {

struct ReportData {
    // Data sets by display name; a missing or unopened set prints its bands without rows.
    QList<QPair<QString, std::shared_ptr<ReportSource>>> dataSets;
    QMap<QString, QString> variables;   // the component's own
    QMap<QString, QString> globals;     // set once for the program (company name, address)
    QDateTime now;                      // what [date] and [time] print

    const ReportSource* find(const QString& name) const;
};

class ReportRenderer {
public:
    ReportRenderer(ReportTemplate tpl, ReportData data);
    ~ReportRenderer();

    int pageCount() const { return int(m_pages.size()); }
    QSizeF paperSizeMm() const { return m_paper; }

    // Draws page `page` (0-based) with the painter's device at the given resolution, the paper's
    // top-left corner at the painter's origin.
    void drawPage(QPainter& painter, int page, double dpiX, double dpiY);

    // One page as an image at `dpi` (white paper), for the preview and the page comparisons.
    QImage pageImage(int page, double dpi);

    // Prints pages [from, to] (0-based, inclusive; -1 = all) on a printer whose page layout has been set
    // to the template's paper. A printer printing to a PDF file (the program's own PDF export too) leaves
    // a text layer that holds the characters printed: the fonts' radicals are named as the ideographs
    // they draw. Returns false when the printer refused to paint or the file could not be written.
    bool print(QPrinter& printer, int from = 0, int to = -1);

    // The rendered rows, for spreadsheet export: the column header once, then one list of cell
    // texts per band printed with rows (group headers, details, group footers) and the summary.
    // The detail band's cells, left to right, are the columns; a cell of another band goes under the
    // column it covers most (a total under the column it totals).
    QList<QStringList> tableRows();

    // The text of every item on a page, top to bottom and left to right (tests and search).
    QStringList pageTexts(int page);

    // Expands [..] references in a text as a band with no current row of its own would.
    QString expandText(const QString& text);

private:
    struct Placed {
        int band;        // index into the template's bands
        int row;         // row of the detail data set, -1 for none
        int groupStart;  // first row of the group for group footers
        float y;         // mm from the top of the paper
    };
    struct PageSpan { qsizetype first, count; };

    void layout();
    void paintBand(QPainter& p, const Placed& pl, int page, double sx, double sy);
    void collectTexts(const Placed& pl, int page, QList<QPair<double, QString>>& out);
    QString itemText(const ReportItem& it, const ReportBand& band, const Placed& pl, int page);
    QString expand(const QString& text, const QString& format, const ReportSource* bandSet, int row, int page);
    QVariant resolve(const QString& name, const ReportSource* bandSet, int row, int page, bool& found);
    QString displayFormat(const QString& format);
    double sum(const ReportSource* set, const QString& field, int from, int to);
    const QFont& fontFor(const ItemFont& f);
    QString groupKey(int level, int row) const;

    ReportTemplate m_tpl;
    ReportData m_data;
    QSizeF m_paper;
    const ReportSource* m_detail = nullptr;
    int m_detailBand = -1;
    std::vector<Placed> m_placed;
    std::vector<PageSpan> m_pages;
    QList<int> m_groupHeaders, m_groupFooters;   // band indexes, outermost first
    QHash<QString, QFont> m_fonts;
    QHash<const ReportItem*, QImage> m_images;
    QHash<QString, double> m_sums;
};

} // namespace kx::printing
