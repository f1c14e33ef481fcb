/*
 * Turns a report description and the values of its filters into the texts a run needs: the SQL
 * statement with its condition, sort and page in place, the lines its totals are summed over, the
 * print variables and the unit flag. Filters and values go together by position, and each filter
 * is first completed by resolved() from its kind's standard components, caption and variable.
 * buildSql is the common end: buildLines and goodsCodePartSql each hand it a changed copy of the
 * description or values. reportSpecs builds the list of every report once, and findReportSpec
 * returns pointers into that list.
 */
#include "reports/reportspec.h"

#include "app/routines.h"
#include "data/dialect.h"

#include <QLocale>

#include <algorithm>

namespace kx::reports {

namespace {

// A kind's standard component names, caption and print variable; an empty text means the kind has
// none.
struct Standard {
    const char* check;
    const char* key;
    const char* name;
    const char* button;
    const char* caption;
    const char* variable;
};

// Client and Vendor share the same components. The date kinds hold two variable names joined by
// '|'. The return after the switch covers a value outside the listed kinds.
Standard standardOf(FilterKind k)
{
    switch (k) {
    case FilterKind::Date: return {"CheckBox20", "DateTimePicker21", "DateTimePicker22", "", "制单日期", "开始日期|截止日期"};
    case FilterKind::InvoiceDate: return {"CheckBox1", "DateTimePicker1", "DateTimePicker2", "", "发票日期", "发票开始日期|发票截止日期"};
    case FilterKind::Store: return {"CheckBox2", "Edit2", "Edit6", "Button3", "仓  库", "仓库"};
    case FilterKind::Client: return {"CheckBox4", "Edit4", "Edit8", "Button5", "客户", "客户"};
    case FilterKind::Vendor: return {"CheckBox4", "Edit4", "Edit8", "Button5", "供应商", "供应商"};
    case FilterKind::Salesman: return {"CheckBox1", "Edit1", "Edit3", "Button1", "业务员", "业务员"};
    case FilterKind::GoodsType: return {"CheckBoxGOODSTYPE", "EditGOODSTYPECODE", "EditGOODSTYPENAME", "Button4", "货品类别", "货品类别"};
    case FilterKind::Department: return {"CheckBoxBUMEN", "EditBUMENID", "EditBUMENNAME", "ButtonBUMEN", "部  门", "部门"};
    case FilterKind::Project: return {"CheckBoxXIANGMU", "EditXIANGMUID", "EditXIANGMUNAME", "ButtonXIANGMU", "项  目", "项目"};
    case FilterKind::GoodsCode: return {"CheckBoxGOODSCODE", "EditGOODSCODE", "", "", "货品编码", "货品编码"};
    case FilterKind::Choice: return {"RadioGroup1", "", "", "", "", ""};
    case FilterKind::Option: return {"", "", "", "", "", ""};
    case FilterKind::Unit: return {"CheckBoxUNIT", "", "", "", "按基本计量单位", ""};
    case FilterKind::Combo: return {"ComboBox1", "", "", "", "", ""};
    case FilterKind::Text: return {"", "", "", "", "", ""};
    }
    return {"", "", "", "", "", ""};
}

// Sets a field only when the description left it empty, so its own names win; a vendorNamedParty
// filter keeps "CheckBoxVendor" rather than the kind's standard check box.
void fill(QString& s, const char* v)
{
    if (s.isEmpty())
        s = QString::fromUtf8(v);
}

// The same ISO text goes into the SQL literals and into the print variables.
QString isoDate(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// Only the date and goods kinds get a default clause; any other kind keeps an empty clause as it
// stands.
Filter resolved(const Filter& f)
{
    Filter r = f;
    const Standard s = standardOf(f.kind);
    fill(r.check, s.check);
    fill(r.keyEdit, s.key);
    fill(r.nameEdit, s.name);
    fill(r.button, s.button);
    fill(r.caption, s.caption);
    fill(r.variable, s.variable);
    if (r.clause.isEmpty()) {
        if (f.kind == FilterKind::Date)
            r.clause = QStringLiteral("BILLDATE");
        else if (f.kind == FilterKind::InvoiceDate)
            r.clause = QStringLiteral("invoiceDate");
        else if (f.kind == FilterKind::GoodsCode || f.kind == FilterKind::GoodsType)
            r.clause = QStringLiteral("GOODSID");
    }
    return r;
}

// values.value(i) yields a default FilterValue (unticked, item 0) when the values run short, so a
// missing entry adds nothing, except that a condition Choice then adds its first item's clause.
QString buildWhere(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d)
{
    QString w = spec.head;
    for (int i = 0; i < spec.filters.size(); ++i) {
        const Filter f = resolved(spec.filters[i]);
        const FilterValue v = values.value(i);
        switch (f.kind) {
        case FilterKind::Date:
        case FilterKind::InvoiceDate:
            // %1 appears twice, so the column is tested against both ends, and both ends are
            // included.
            if (v.ticked)
                w += QStringLiteral(" AND  %1 >= %2 AND  %1 <= %3")
                         .arg(f.clause, Dialect::quote(isoDate(v.from)), Dialect::quote(isoDate(v.to)));
            break;
        case FilterKind::Store: case FilterKind::Client: case FilterKind::Vendor: case FilterKind::Salesman:
        case FilterKind::Department: case FilterKind::Project:
            // The key is trimmed both for the blank test and for the quoted literal.
            if (v.ticked && !v.key.trimmed().isEmpty())
                w += f.clause + Dialect::quote(v.key.trimmed());
            break;
        case FilterKind::GoodsCode:
            // The typed text is matched as it stands, quotes, % and _ included, without regard to case.
            if (v.ticked && !v.key.trimmed().isEmpty())
                w += QStringLiteral("  AND   %1 IN ( select  GOODSID from Goods   where  CODE %2 %3 ESCAPE '\\'  )")
                         .arg(f.clause, d.likeOp(), Dialect::quote(Dialect::containsPattern(v.key)));
            break;
        case FilterKind::GoodsType:
            // The category and every category below it, through the closure table.
            if (v.ticked && !v.key.trimmed().isEmpty())
                w += QStringLiteral("  AND   %1 IN ( select G.GOODSID from GoodsTypetree T, GOODS G where T.indirect_no = %2"
                                    "  AND T.self_no=G.LCODE )")
                         .arg(f.clause, Dialect::quote(v.key.trimmed()));
            break;
        case FilterKind::Choice:
            // A sort Choice puts its clause into {ORDER} through buildOrder instead; an item past
            // the end of clauses adds an empty text.
            if (!f.sort)
                w += f.clauses.value(v.item);
            break;
        case FilterKind::Option:
            if (v.ticked)
                w += f.clause;
            break;
        case FilterKind::Text:
            // A Text filter with no clause adds nothing here; its typed value reaches a run only
            // through the print variables or a typed procedure's parameters.
            if (v.ticked && !v.key.trimmed().isEmpty() && !f.clause.isEmpty())
                w += f.like ? QStringLiteral("%1 %2 %3 ESCAPE '\\'")
                                  .arg(f.clause, d.likeOp(), Dialect::quote(Dialect::containsPattern(v.key.trimmed())))
                            : f.clause + Dialect::quote(v.key.trimmed());
            break;
        case FilterKind::Unit:
        case FilterKind::Combo:
            break;
        }
    }
    return w;
}

// Only the first sort Choice counts, and its chosen item must equal goodsCodeSort.
bool sortsByGoodsCode(const ReportSpec& spec, const QList<FilterValue>& values)
{
    if (spec.goodsCodeSort < 0)
        return false;
    for (int i = 0; i < spec.filters.size(); ++i)
        if (spec.filters[i].kind == FilterKind::Choice && spec.filters[i].sort)
            return values.value(i).item == spec.goodsCodeSort;
    return false;
}

QString goodsCodePartSql(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d, const QString& test, bool withinCode,
                         int page)
{
    // Works on a copy, so the caller's values stay unchanged; resize pads with default entries
    // when the values are shorter than the sort filter's index.
    QList<FilterValue> v = values;
    if (withinCode && spec.goodsCodeWithin >= 0)
        for (int i = 0; i < spec.filters.size(); ++i)
            if (spec.filters[i].kind == FilterKind::Choice && spec.filters[i].sort) {
                v.resize(std::max(v.size(), qsizetype(i + 1)));
                v[i].item = spec.goodsCodeWithin;
            }
    // With no page, buildSql removes the {PAGE} marker.
    if (page <= 0)
        return buildSql(spec, v, d, test);
    ReportSpec paged = spec;
    // Both statements get the page clause, because buildSql picks between them only later.
    paged.sql.replace(QStringLiteral("{PAGE}"), spec.goodsCodePage.arg(page));
    paged.postgresSql.replace(QStringLiteral("{PAGE}"), spec.goodsCodePage.arg(page));
    return buildSql(paged, v, d, test);
}

QString buildOrder(const ReportSpec& spec, const QList<FilterValue>& values)
{
    for (int i = 0; i < spec.filters.size(); ++i)
        if (spec.filters[i].kind == FilterKind::Choice && spec.filters[i].sort)
            return spec.filters[i].clauses.value(values.value(i).item);
    return QString();
}

QString buildSql(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d, const QString& test)
{
    // {LINES} is replaced before {WHERE}, so the condition also lands in the lines' own {WHERE}.
    QString sql = d.isPostgres() && !spec.postgresSql.isEmpty() ? spec.postgresSql : spec.sql;
    sql.replace(QStringLiteral("{LINES}"), spec.lines);
    QString where = buildWhere(spec, values, d);
    if (!test.isEmpty())
        where = where.trimmed().isEmpty() ? QStringLiteral(" WHERE ") + test : QStringLiteral("%1 AND (%2)").arg(where, test);
    sql.replace(QStringLiteral("{WHERE}"), where);
    sql.replace(QStringLiteral("{ORDER}"), buildOrder(spec, values));
    // A statement run without a page keeps no marker.
    sql.remove(QStringLiteral("{PAGE}"));
    return sql;
}

QString buildLines(const ReportSpec& spec, const QList<FilterValue>& values, const Dialect& d)
{
    if (spec.lines.isEmpty())
        return QString();
    ReportSpec lines = spec;
    lines.sql = spec.lines;
    // Clearing postgresSql makes buildSql read the lines on every engine. No test is passed.
    lines.postgresSql.clear();
    return buildSql(lines, values, d);
}

// Two passes: the first sets every filter's variables empty, unticked filters included; the second
// fills only the ticked filters.
QMap<QString, QString> filterVariables(const ReportSpec& spec, const QList<FilterValue>& values)
{
    QMap<QString, QString> vars;
    for (const Filter& raw : spec.filters) {
        const Filter f = resolved(raw);
        for (const QString& n : f.variable.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            vars.insert(n, QString());
    }
    for (int i = 0; i < spec.filters.size(); ++i) {
        const Filter f = resolved(spec.filters[i]);
        const FilterValue v = values.value(i);
        // An unticked filter keeps the empty values set by the first pass.
        if (!v.ticked || f.variable.isEmpty())
            continue;
        const QStringList names = f.variable.split(QLatin1Char('|'));
        switch (f.kind) {
        case FilterKind::Date:
        case FilterKind::InvoiceDate:
            vars.insert(names.value(0), isoDate(v.from));
            vars.insert(names.value(1), isoDate(v.to));
            break;
        case FilterKind::GoodsCode:
        case FilterKind::Text:
            vars.insert(names.value(0), v.key);
            break;
        case FilterKind::Option:
            vars.insert(names.value(0), QStringLiteral("√"));
            break;
        case FilterKind::Choice: case FilterKind::Unit:
            break;
        // The picker kinds give the shown name, not the key.
        default:
            vars.insert(names.value(0), v.name);
            break;
        }
    }
    return vars;
}

// Only the first Unit filter is read; without one, the flag is 0.
int unitFlag(const ReportSpec& spec, const QList<FilterValue>& values)
{
    for (int i = 0; i < spec.filters.size(); ++i)
        if (spec.filters[i].kind == FilterKind::Unit)
            return values.value(i).ticked ? 1 : 0;
    return 0;
}

QString typedText(const FilterValue& v)
{
    return v.ticked && !v.key.trimmed().isEmpty() ? v.key : QStringLiteral("GGGG");
}

QString totalText(double value)
{
    QLocale c(QLocale::C);
    // The C locale leaves out group separators by default; the default options turn them on, so
    // 1234567.891 prints as "1,234,567.89".
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(RoundTo2(value), 'f', 2);
}

const QList<ReportSpec>& reportSpecs()
{
    // A function-local static is built once, on the first call; the order of the groups is the
    // menu order.
    static const QList<ReportSpec> all = salesReports() + purchaseReports() + orderReports() + invoiceReports()
        + partyReports() + profitReports() + openItemReports() + stockReports() + warehouseReports();
    return all;
}

// The name is trimmed and compared without regard to case, to either the class name or the form
// name, and the first match wins. The pointer stays valid because the list is never changed after
// it is built.
const ReportSpec* findReportSpec(const QString& name)
{
    QString n = name.trimmed();
    for (const ReportSpec& s : reportSpecs())
        if (s.className.compare(n, Qt::CaseInsensitive) == 0 || s.formName().compare(n, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

} // namespace kx::reports
