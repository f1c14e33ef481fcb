#pragma once
// The report component a window holds: its data sets under display names, its text variables,
// the template it loaded, and the operations the windows call: clear layout, load template file,
// modal preview (with print, PDF and spreadsheet export) and the modal template designer.
#include "printing/reportrenderer.h"
#include "printing/reportsource.h"
#include "printing/reporttemplate.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

class QWidget;
class QPagedPaintDevice;
class QPrinter;

namespace kx::printing {

class Report : public QObject {
    Q_OBJECT
public:
    explicit Report(QObject* parent = nullptr);
    ~Report() override;

    // Data sets by display name ("单据主表", "单据从表", "配件表", ...). Adding a name again replaces it.
    void addDataSet(const QString& name, std::shared_ptr<ReportSource> source);
    void removeDataSet(const QString& name);
    QStringList dataSetNames() const;
    const ReportSource* dataSet(const QString& name) const;

    // Variables are created on first assignment and kept for the component's life;
    // one never set prints empty.
    void setVariable(const QString& name, const QString& value);
    QString variable(const QString& name) const { return m_data.variables.value(name); }
    bool hasVariable(const QString& name) const { return m_data.variables.contains(name); }
    const QMap<QString, QString>& variables() const { return m_data.variables; }

    // Values every template of the program may print (the company's name and address, set at login).
    static void setGlobalVariable(const QString& name, const QString& value);
    static QMap<QString, QString> globalVariables();

    // Forgets the loaded template; data sets and variables stay.
    void clearLayout();
    // Loads a template. A missing or damaged file throws KxError with a message for the operator
    // and leaves the component's layout as it was.
    void loadFromFile(const QString& path);
    // Loads a template for the designer: a missing file starts an empty template that the designer
    // saves under that name; a damaged one throws as loadFromFile does.
    void loadForDesign(const QString& path);
    const QString& templatePath() const { return m_path; }
    ReportTemplate& layout() { return m_tpl; }
    const ReportTemplate& layout() const { return m_tpl; }
    void setLayout(const ReportTemplate& tpl) { m_tpl = tpl; }

    // A renderer over the current layout and a snapshot of the variables.
    std::unique_ptr<ReportRenderer> render() const;

    // Output without windows. Both throw KxError when the file cannot be written.
    void exportPdf(const QString& path) const;
    void exportSpreadsheet(const QString& path) const;
    // Prints pages [from, to] (0-based; -1 = to the end) on a printer, a PDF file's text as exportPdf's.
    bool print(QPrinter& printer, int from = 0, int to = -1) const;

    // Modal windows. The preview opens at 100 %; the designer returns true when it saved.
    void preview(QWidget* parent = nullptr);
    bool design(QWidget* parent = nullptr);

private:
    ReportTemplate m_tpl;
    QString m_path;
    ReportData m_data;
};

// Sets a printer or PDF writer to the template's paper, orientation and no margins of its own
// (the template's margins are drawn by the renderer).
void applyPageSetup(QPagedPaintDevice& device, const ReportTemplate& tpl);

// Writes rows as an Excel (.xls) file: figures as numbers, other cells as text. More rows than the
// format holds is refused with a message, before anything is written.
void writeSpreadsheet(const QString& path, const QList<QStringList>& rows);

} // namespace kx::printing
