#pragma once
// The description of a report window: what its filter panel holds, how the filters become the
// condition text, where the rows come from (an SQL text or a procedure), which columns the list shows,
// which totals the footer and the print variables carry, and the window's print and export names.
// TReportWindow builds and runs a window from it; each report is one such description.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

namespace kx {
class Connection;
class Dialect;
}

namespace kx::reports {

// Kinds of filter. The picker kinds are a check box, a hidden key edit, a name edit and a ":::" button.
enum class FilterKind {
    Date,         // CheckBox20 "制单日期", DateTimePicker21 .. DateTimePicker22
    InvoiceDate,  // CheckBox1 "发票日期", DateTimePicker1 .. DateTimePicker2
    Store, Client, Vendor, Salesman, GoodsType, Department, Project,
    GoodsCode,    // CheckBoxGOODSCODE with the typed part of a goods code
    Choice,       // RadioGroup1: one clause per item (a condition, or the sort order)
    Option,       // a check box that adds a fixed clause when ticked
    Unit,         // CheckBoxUNIT "按基本计量单位": the detail procedures' unit flag, no clause
    Combo,        // a drop-down list (warehouse, costing method, period) with its caption; items from `load`
    Text,         // a check box and a typed text: for a typed procedure, or with a clause, the clause and the quoted text
};

// The items of a drop-down filter and whether the operator may change the choice. `keys`, where given,
// go with the items one for one: the chosen item's key reaches the run as the filter value's key.
struct ComboItems {
    QStringList items;
    QStringList keys;
    bool enabled = true;
};

struct Filter {
    FilterKind kind;
    // Picker: the text before the quoted key (" AND STOREID = "). Date: the column. Goods code and
    // category: the goods column the sub-query tests. Option: the clause added when ticked.
    QString clause;
    QString caption;      // empty: the kind's standard caption
    QString variable;     // print variable; Date: "from|to" names; empty: the kind's standard name(s)
    QStringList items;    // Choice: item captions
    QStringList clauses;  // Choice: clause per item
    bool sort = false;    // Choice: its clause is the sort order ({ORDER}), not a condition
    bool ticked = false;  // Option, Unit: ticked when the window opens
    QString check;        // component names; empty: the kind's standard names
    QString keyEdit, nameEdit, button;
    bool always = false;  // no check box: the filter always applies (a caption stands in its place)
    QString required;     // a picker that must hold a key: the warning shown, and the run stops, when blank
    bool like = false;    // Text: the clause matches the typed text as a part, ignoring case
    bool printOnly = false;   // its print variable is filled by the print alone; a run empties it
    std::function<ComboItems(Connection&)> load;   // Combo: read when the window opens
};

enum class Source { Sql, WhereProc, TypedProc };

// What a run reads to show the window's rows. It decides how the footer's totals are found, and what a
// longer history may cost the window (the benchmarks hold each window to it).
enum class Reads {
    // A list shown a page at a time, the rest read as it scrolls: the first page costs its own rows,
    // however long the range. The totals are one aggregate statement over the list's lines (`lines`, or
    // the lines a procedure names), summed by the engine while the first page is on screen.
    Page,
    // A summary: every line of the date range is summed into its rows, which the run reads to the end;
    // the totals are the sums of those rows.
    Range,
    // The current state (stock on hand per goods and warehouse): a run reads what the books hold now,
    // whatever the history behind it; the totals are the sums of the rows read.
    State,
};
enum class Fmt { Text, Amount, Qty, Price, Date, Int, Rate };   // Rate: "##.##%", the number as it is

struct Column {
    QString field;
    QString caption;
    int width = 12;       // characters
    Fmt fmt = Fmt::Text;
    QString group;        // column-group title over several columns ([订货] 数量/金额)
    bool shown = true;    // false: in the list hidden, for a layout to show
};

struct Total {
    QString field;        // column summed
    QString variable;     // print variable that gets the footer text
    bool quantity = false;   // summed to four decimals (amounts to two)
    bool average = false;    // the average of the rows that have a value, not the sum
};

// What the filters hold when a report runs: one entry per filter of the description.
struct FilterValue {
    bool ticked = false;
    QString key;          // picker key, typed goods code, the chosen combo item's key
    QString name;         // picker name
    QDate from, to;
    int item = 0;         // Choice, Combo (Combo: the item's text in name)
};

struct ReportSpec;
// Positional inputs of a typed procedure, from the filter values.
using TypedParams = std::function<QVariantList(const ReportSpec&, const QList<FilterValue>&)>;

struct ReportSpec {
    QString className;      // "TFormXSMXB"; the form name (without "T") keys layouts and the template file
    QString title;
    int generation = 1;     // 1: grid with a footer row; 2: tree list with footer summaries
    QString runCaption = QStringLiteral("查询");
    QList<Filter> filters;
    QString head;           // the condition's fixed head (" where 1=1 ")

    Source source = Source::Sql;
    // Sql: the statement with {WHERE} (head and clauses) and {ORDER} (a sort choice); procedures: the name.
    QString sql;
    // Sql: the statement on PostgreSQL where that engine needs another shape for the same rows in the same
    // order; empty: sql.
    QString postgresSql;
    Reads reads = Reads::Page;
    // Sql, on a list (Reads::Page) with totals: its lines with their figures as the statement reads them,
    // with {WHERE}, before anything is looked up for them and without their order; the statement holds it
    // in its {LINES} place. The totals are summed over it.
    QString lines;
    // Sql: the statement's ORDER BY orders its rows completely, so its first page may be read on its own.
    bool orderedRows = false;
    // Sql: the item of the sort choice that orders the rows by the goods' code (GOODSCODE) first, or -1. That
    // order is read a few codes at a time, each part the statement for the lines of those codes' goods;
    // goodsLineTables: the tables the lines' goods come from; goodsBillTables: their bills' tables, whose
    // bills of the date filter's range are counted to choose how a part is read. goodsCodeWithin: the item
    // of the sort choice that orders the rows of one code as goodsCodeSort does; goodsCodeThen: the column
    // that order starts with, by which a code with many rows is read a slice at a time.
    int goodsCodeSort = -1;
    int goodsCodeWithin = -1;
    QString goodsCodeThen;
    // Sql with goodsCodeSort: the clause that sorts the lines of one code as within a code and limits them to
    // a page (%1 the rows), put in the statement's {PAGE} place inside the select of the lines themselves,
    // so that one code's first page is sorted before anything is looked up for its lines.
    QString goodsCodePage;
    QStringList goodsLineTables, goodsBillTables;
    TypedParams typedParams;

    QList<Column> columns;
    QString labelField;     // the footer's "合计" goes here
    QList<Total> totals;

    QString guard;          // print refused with this text before a run; empty: prints at any time
    QString dataSetName;    // the rows' name in the template
    QString exportPrefix;
    bool layout = true;     // column layout button (TBsetbillcol) and saved layouts
    QString layoutButton;   // the layout button's component name where it is not "TBsetbillcol"
    bool drillDown = false; // ToolButton4 "单据" and double click open the row's bill
    bool printable = true;  // "打印" and "打印格式" with the window's template
    QStringList printVariables;   // filter variables a print sets again; empty: every filter variable
    // Filter variables a run leaves as they stand, for the print to set; "*": the run sets only the totals.
    QStringList runLeaves;
    // Variables "打印格式" sets before the designer opens, whatever the filters' boxes say: each from the
    // filter variable named beside it, as that filter stands.
    QList<QPair<QString, QString>> designVariables;

    QString formName() const { return className.startsWith(QLatin1Char('T')) ? className.mid(1) : className; }
};

// The standard components, caption and variable(s) of a filter kind, where the description leaves them empty.
Filter resolved(const Filter& f);

// The condition text: the head, then each ticked filter's clause in the description's order, values
// quoted. Unticked filters, blank keys and blank goods codes add nothing.
QString buildWhere(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d);
// The sort clause of a sort choice, or empty.
QString buildOrder(const ReportSpec& spec, const QList<FilterValue>& values);
// The statement of an SQL report with its condition and sort order in place; a test, when given, is a
// further condition on the rows the condition keeps.
QString buildSql(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d, const QString& test = {});
// The lines a list's totals are summed over (`lines` with the condition in place), or empty.
QString buildLines(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d);
// The statement of a part of a run by the goods' code: the rows passing test, ordered as within a code
// when withinCode (the part holds the rows of one code).
// With page, the first page rows of one code, sorted and limited by goodsCodePage.
QString goodsCodePartSql(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d, const QString& test, bool withinCode,
                         int page = 0);
// Whether the run reads the rows in the goods' code order of goodsCodeSort.
bool sortsByGoodsCode(const ReportSpec& spec, const QList<FilterValue>& values);
// The filter variables of a run: every filter variable empty, then the ticked filters' values.
QMap<QString, QString> filterVariables(const ReportSpec& spec, const QList<FilterValue>& values);
// The unit flag sent to a detail procedure: 1 when the Unit filter is ticked.
int unitFlag(const ReportSpec& spec, const QList<FilterValue>& values);

// A typed procedure's text parameter from a filter: the key (goods code: the typed text), or "GGGG"
// ("no filter") when the filter is not ticked or blank after trimming.
QString typedText(const FilterValue& v);

// The footer text of a total: thousands separators and two decimals.
QString totalText(double value);

// Every report window of the program, in menu order.
const QList<ReportSpec>& reportSpecs();
const ReportSpec* findReportSpec(const QString& name);

// The descriptions, one function per group of reports.
QList<ReportSpec> salesReports();
QList<ReportSpec> purchaseReports();
QList<ReportSpec> orderReports();
QList<ReportSpec> invoiceReports();
QList<ReportSpec> partyReports();
QList<ReportSpec> profitReports();
QList<ReportSpec> openItemReports();
QList<ReportSpec> stockReports();
QList<ReportSpec> warehouseReports();

} // namespace kx::reports
