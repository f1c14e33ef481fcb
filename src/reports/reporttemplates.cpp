#include "reports/reporttemplates.h"

#include "reports/reportspec.h"

namespace kx::reports {

namespace {

// Columns a wide report leaves out of its default print first, so that every figure prints whole: the
// bills' own custom columns, then the goods' custom columns, the auxiliary unit and quantities, the
// category, the model and the size (规格).
int dropOrder(const QString& field)
{
    const QString f = field.toUpper();
    if (f.startsWith(QLatin1String("USER_NAME")))
        return 6;
    if (f == QLatin1String("OLDCODE") || f == QLatin1String("FACTORY") || f == QLatin1String("MAKEAREA"))
        return 5;
    if (f.startsWith(QLatin1String("FUZHU")) || f == QLatin1String("UNIT1"))
        return 4;
    if (f == QLatin1String("LONGNAME"))
        return 3;
    if (f == QLatin1String("MODELNAME"))
        return 2;
    if (f == QLatin1String("SPECNAME"))
        return 1;
    return 0;
}

} // namespace

printing::ReportTemplate reportTemplate(const ReportSpec& spec)
{
    QList<printing::ColumnSpec> cols;
    for (const Column& c : spec.columns) {
        // A column the list hides until a layout shows it stays off the default print too.
        if (!c.shown)
            continue;
        printing::ColumnSpec p;
        p.field = c.field;
        p.caption = c.caption.trimmed();
        p.group = c.group;
        p.width = c.width * 2.0;
        if (c.fmt == Fmt::Amount)
            p.format = printing::kAmountFormat;
        else if (c.fmt == Fmt::Qty)
            p.format = printing::kQuantityFormatRef;
        else if (c.fmt == Fmt::Price)
            p.format = printing::kPriceFormatRef;
        else if (c.fmt == Fmt::Date)
            p.format = QStringLiteral("yyyy-mm-dd");
        else if (c.fmt == Fmt::Rate)
            p.format = QStringLiteral("##.##%");
        p.drop = dropOrder(c.field);
        // Bill numbers print whole.
        if (c.field.compare(QLatin1String("BILLCODE"), Qt::CaseInsensitive) == 0 || c.field.compare(QLatin1String("CODE"), Qt::CaseInsensitive) == 0)
            p.longest = QStringLiteral("XK-2026-12-0001");
        // The totals print as the window worked them out: each line counted once, the margin averaged.
        for (const Total& t : spec.totals)
            if (t.field.compare(c.field, Qt::CaseInsensitive) == 0) {
                p.total = true;
                p.totalVariable = t.variable;
            }
        cols << p;
    }
    // Each filter's part of the heading prints only when the filter was applied: an unticked date range
    // leaves its variables empty and the heading claims no range.
    QStringList sub;
    for (const Filter& raw : spec.filters) {
        const Filter f = resolved(raw);
        const QStringList vars = f.variable.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        const QString gap = sub.isEmpty() ? QString() : QStringLiteral("  ");
        if (vars.size() == 2)
            sub << QStringLiteral("{%1[%2] 至 [%3]}").arg(gap, vars[0], vars[1]);
        else if (vars.size() == 1)
            sub << QStringLiteral("{%1%2：[%2]}").arg(gap, vars[0]);
    }
    return printing::listTemplate(spec.title, spec.dataSetName, cols, sub.join(QString()));
}

QList<printing::DefaultTemplate> reportTemplates()
{
    QList<printing::DefaultTemplate> out;
    for (const ReportSpec& s : reportSpecs())
        if (s.printable)
            out << printing::DefaultTemplate{s.formName() + QStringLiteral(".apt"), reportTemplate(s)};
    return out;
}

} // namespace kx::reports
