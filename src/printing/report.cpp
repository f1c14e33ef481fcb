/*
 * Holds the data sets, variables and template of one report and hands each output to a fresh
 * ReportRenderer. render() copies the component's data, adds the process-wide global variables,
 * and wraps every data set so withheld fields read empty. PDF export, printing and spreadsheet
 * export each build their own renderer, so each one lays out the current template and data anew.
 * writeSpreadsheet turns the renderer's table rows into a BIFF sheet: it checks the row and column
 * limits first, then writes through a save file that replaces the target only when every cell has
 * been written.
 */
#include "printing/report.h"

#include "printing/designerdialog.h"
#include "printing/previewdialog.h"
#include "support/biffwriter.h"
#include "support/errors.h"
#include "widgets/listviews.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>

namespace kx::printing {

namespace {
// One map shared by every Report in the process. render() copies it into each snapshot, so a later
// setGlobalVariable does not reach a renderer that already exists.
QMap<QString, QString>& globals()
{
    static QMap<QString, QString> g;
    return g;
}

// A data set as the logged-in operator may see it: a field withheld from him (prices without the
// price right) reads empty, so no print, PDF or sheet made from a template shows it.
class WithholdingSource : public ReportSource {
public:
    explicit WithholdingSource(std::shared_ptr<ReportSource> in) : m_in(std::move(in)) {}
    bool isOpen() const override { return m_in->isOpen(); }
    QStringList fieldNames() const override { return m_in->fieldNames(); }
    int rowCount() const override { return m_in->rowCount(); }
    // Only values are withheld. Field names, labels and row counts still pass through, so a
    // template that names the field still lays out and prints an empty cell.
    QVariant value(int row, const QString& field) const override
    {
        return ListColumnsHost::isWithheld(field) ? QVariant() : m_in->value(row, field);
    }
    int currentRow() const override { return m_in->currentRow(); }
    QString label(const QString& field) const override { return m_in->label(field); }

private:
    std::shared_ptr<ReportSource> m_in;
};
} // namespace

Report::Report(QObject* parent) : QObject(parent) {}
Report::~Report() = default;

// A name already present keeps its place in the list, so dataSetNames() keeps its order; a new
// name goes to the end.
void Report::addDataSet(const QString& name, std::shared_ptr<ReportSource> source)
{
    for (auto& [n, s] : m_data.dataSets)
        if (n == name) {
            s = std::move(source);
            return;
        }
    m_data.dataSets.append({name, std::move(source)});
}

void Report::removeDataSet(const QString& name)
{
    // Matches names exactly and case-sensitively, while dataSet() falls back to a case-insensitive
    // match.
    m_data.dataSets.removeIf([&](const auto& p) { return p.first == name; });
}

QStringList Report::dataSetNames() const
{
    QStringList names;
    for (const auto& p : m_data.dataSets)
        names << p.first;
    return names;
}

const ReportSource* Report::dataSet(const QString& name) const { return m_data.find(name); }

void Report::setVariable(const QString& name, const QString& value) { m_data.variables[name] = value; }

void Report::setGlobalVariable(const QString& name, const QString& value) { globals()[name] = value; }
QMap<QString, QString> Report::globalVariables() { return globals(); }

void Report::clearLayout()
{
    m_tpl = ReportTemplate();
    m_path.clear();
}

void Report::loadFromFile(const QString& path)
{
    ReportTemplate t = ReportTemplate::load(path);   // throws before anything changes
    m_tpl = std::move(t);
    // The path changes only after the template was assigned, so a load that throws leaves both the
    // template and the path as they were.
    m_path = path;
}

void Report::loadForDesign(const QString& path)
{
    // A missing file starts an empty template titled after the file. For example, "/x/bill.v2.rpt"
    // gives the title "bill.v2", since completeBaseName drops only the last suffix.
    if (!QFileInfo::exists(path)) {
        m_tpl = ReportTemplate();
        m_tpl.title = QFileInfo(path).completeBaseName();
        m_path = path;
        return;
    }
    loadFromFile(path);
}

std::unique_ptr<ReportRenderer> Report::render() const
{
    // The renderer gets its own copy of the variables and globals; the sources themselves stay
    // shared through their pointers.
    ReportData data = m_data;
    data.globals = globals();
    // A null data set stays null, so a lookup of it still finds no source.
    if (ListColumnsHost::withheldField())
        for (auto& set : data.dataSets)
            if (set.second)
                set.second = std::make_shared<WithholdingSource>(set.second);
    return std::make_unique<ReportRenderer>(m_tpl, std::move(data));
}

void applyPageSetup(QPagedPaintDevice& device, const ReportTemplate& tpl)
{
    // The paper's width and height swap for landscape, e.g. 210×297 becomes 297×210. ExactMatch
    // keeps that size as given instead of snapping it to the nearest standard paper.
    QSizeF paper = tpl.paperSize();
    const bool landscape = tpl.page.landscape;
    if (landscape)
        paper.transpose();
    const QPageSize size(paper, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    device.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

void Report::exportPdf(const QString& path) const
{
    // With full-page mode the painter's origin is the paper's corner, and the renderer draws its
    // template margins itself.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setResolution(300);
    pdf.setCreator(QStringLiteral("KxErp"));
    pdf.setDocName(m_tpl.title);
    pdf.setFullPage(true);
    applyPageSetup(pdf, m_tpl);
    if (!render()->print(pdf))
        throw KxError(QStringLiteral("不能写入文件：%1").arg(QFileInfo(path).absoluteFilePath()));
}

bool Report::print(QPrinter& printer, int from, int to) const
{
    return render()->print(printer, from, to);
}

void Report::exportSpreadsheet(const QString& path) const
{
    writeSpreadsheet(path, render()->tableRows());
}

void Report::preview(QWidget* parent)
{
    PreviewDialog dlg(this, parent);
    dlg.exec();
}

bool Report::design(QWidget* parent)
{
    DesignerDialog dlg(this, parent);
    dlg.exec();
    return dlg.saved();
}

void writeSpreadsheet(const QString& path, const QList<QStringList>& rows)
{
    // Both limits are checked before the file is opened, so a refused export leaves no file
    // behind.
    if (rows.size() > BiffWriter::MaxRows)
        throw KxError(QStringLiteral("要导出的数据有 %1 行，超过了 Excel 文件的最大行数 %2 行，没有导出。")
                          .arg(rows.size())
                          .arg(BiffWriter::MaxRows));
    // The sheet is as wide as the rightmost non-blank cell of any row. For example, rows
    // ["a","",""] and ["","b"," "] give 2 columns.
    qsizetype columns = 0;
    for (const QStringList& row : rows)
        for (qsizetype c = row.size(); c > columns; --c)
            if (!row[c - 1].trimmed().isEmpty()) {
                columns = c;
                break;
            }
    if (columns > BiffWriter::MaxColumns)
        throw KxError(QStringLiteral("要导出的数据有 %1 列，超过了 Excel 文件的最大列数 %2 列，没有导出。")
                          .arg(columns)
                          .arg(BiffWriter::MaxColumns));
    // Figures as the report prints them ("1,234.50", "-3") become numbers; everything else is text.
    static const QRegularExpression number(QStringLiteral("^-?([0-9]{1,3}(,[0-9]{3})*|[0-9]+)?(\\.[0-9]+)?$"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw KxError(QStringLiteral("不能写入文件：%1").arg(QFileInfo(path).absoluteFilePath()));
    BiffWriter out(&f);
    out.bof();
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString cell = rows[r][c].trimmed();
            if (cell.isEmpty())
                continue;
            bool ok = false;
            const double v = number.match(cell).hasMatch() ? QString(cell).remove(',').toDouble(&ok) : 0.0;
            if (ok)
                out.number(r, c, v);
            else
                out.label(r, c, rows[r][c]);
        }
    out.eof();
    out.flush();
    if (!f.commit())
        throw KxError(QStringLiteral("不能写入文件：%1").arg(QFileInfo(path).absoluteFilePath()));
}

} // namespace kx::printing
