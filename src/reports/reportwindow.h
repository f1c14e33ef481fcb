#pragma once
// The report window every report of the program is: a tool bar (close, run, print, print format,
// export, column layout, open the bill), a filter panel built from the report's description, the result
// list (a grid or a tree list over a lazily filled row store) and a footer with the totals. Running
// builds the condition from the ticked filters with quoted values, reads the rows from the report's SQL
// or procedure, sums the totals (the rows read, or the engine over a long list's lines) and hands rows,
// filter values and totals to the print template, named after the window.
#include "app/formroot.h"
#include "data/queryworker.h"
#include "data/rowstream.h"
#include "reports/reportspec.h"

#include <QDate>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class QAbstractItemView;
class QCheckBox;
class QFutureWatcherBase;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Ui { class ReportWindow; }

namespace kx {
class Connection;
class DataSet;
class Grid;
class RowStoreModel;
class TDBOperation;
class TreeList;
namespace printing { class Report; }
}

namespace kx::reports {

class TReportWindow : public TFormRoot {
    Q_OBJECT
public:
    // The account set's connection is the data module's unless one is given.
    explicit TReportWindow(const ReportSpec& spec, QWidget* parent = nullptr, Connection* connection = nullptr);
    ~TReportWindow() override;

    const ReportSpec& spec() const { return m_spec; }

    // Tool-bar commands.
    void ToolButton5Click();    // run ("查询" / "汇总")
    void ToolButton8Click();    // print
    void ToolButton2Click();    // print format
    void ToolButton3Click();    // export (grid); tree lists export through the menu items below
    void exportTree(int kind);  // 0 Excel, 1 text, 2 HTML
    void TBsetbillcolClick();   // column layout
    void ToolButton4Click();    // open the current row's bill

    // The filters as they stand, one entry per filter of the description.
    QList<FilterValue> filterValues() const;
    // True once a run opened the result.
    bool isOpen() const { return m_open; }
    RowStoreModel* rows() const { return m_rows; }
    QAbstractItemView* list() const { return m_list; }
    // The text of the list's footer cell under a field's column: a total, the "合计" label under the
    // label column, "" before a run.
    QString footerText(const QString& field) const;
    printing::Report* AcReport1 = nullptr;
    TDBOperation* DBOperation1 = nullptr;

    // Where the print templates lie; the program's report folder unless set (tests).
    static void setTemplateFolder(const QString& folder);
    static QString templatePath(const QString& formName);
    // How the preview and the designer are shown; tests replace it. (Layout dialogs go through
    // TDBOperation::dialogRunner().)
    using PreviewRunner = std::function<void(printing::Report&, bool design)>;
    static void setPreviewRunner(PreviewRunner runner);
    // Writes the window's layout rows from its description when it has none yet, so the layout editors
    // list its columns and can restore them, and a hidden row for every field of the result the layout
    // lacks, so a layout can show any column the result holds.
    static void ensureLayoutRows(Connection& c, const ReportSpec& spec, const QStringList& resultFields = {});

private:
    struct FilterWidgets {
        QCheckBox* check = nullptr;
        QLineEdit* key = nullptr;
        QLineEdit* name = nullptr;
        QPushButton* button = nullptr;
        QDateEdit* from = nullptr;
        QDateEdit* to = nullptr;
        QList<QRadioButton*> items;
        QComboBox* combo = nullptr;
    };
    void buildFilters();
    void fillCombos();
    void buildList();
    // The list with the description's column titles and no rows: before the first run and after a
    // run that failed.
    void showNoRows();
    void pick(int filter);
    void run();
    // Sends the run's aggregate statement to the query worker, so the window answers while the engine
    // sums; the footer shows the totals when they come.
    void startTotals();
    // Puts the totals of the last run in the footer and the print variables when they are still due:
    // the worker's answer (waiting for it), the aggregate statement run here when the worker has not
    // begun it, or the sums of a result read whole.
    void finishTotals();
    Statement totalsStatement(const Statement& lines) const;
    // The totals of the rows read, lines only (a grouped list's headings and subtotals left out).
    QList<double> sumsOfRows() const;
    void dropTotalsWatcher();
    void showFooter();
    void applyTreeLayout();
    QStringList resultFields();
    void settleColumns();
    void setVariables(const QStringList& only);
    void openBill();
    QString nameOf(FilterKind kind, const QString& key);

    ReportSpec m_spec;
    Connection& m_c;
    std::unique_ptr<Ui::ReportWindow> ui;
    QList<FilterWidgets> m_filters;
    std::unique_ptr<DataSet> m_scratch;   // the row the pickers write their key into
    RowStoreModel* m_rows = nullptr;
    QAbstractItemView* m_list = nullptr;
    Grid* m_grid = nullptr;
    TreeList* m_tree = nullptr;
    bool m_open = false;
    QMap<QString, QString> m_footer;
    struct PendingTotals {
        Statement lines;
        QList<double> sums;
    };
    std::optional<PendingTotals> m_pendingTotals;
    WorkerQuery m_totalsQuery;                  // the aggregate statement of the last run on the worker
    QFutureWatcherBase* m_totalsWatcher = nullptr;
    int m_run = 0;                              // counts runs: an answer of an earlier run is dropped
    QMap<QString, QString> m_runVariables;
    QStringList m_goodsCaptions;   // the account set's titles of OLDCODE, Factory, MAKEAREA
};

} // namespace kx::reports
