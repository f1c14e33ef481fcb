#include "reports/reporttemplates.h"

#include "reports/reportspec.h"

namespace kx::reports {

printing::ReportTemplate reportTemplate(const ReportSpec& spec)
{
    QList<printing::ColumnSpec> cols;
    for (const Column& c : spec.columns) {
        printing::ColumnSpec p;
        p.field = c.field;
        p.caption = c.caption.trimmed();
        p.group = c.group;
        p.width = c.width * 2.0;
        if (c.fmt == Fmt::Amount)
            p.format = printing::kAmountFormat;
        else if (c.fmt == Fmt::Qty)
            p.format = printing::kQuantityFormat;
        else if (c.fmt == Fmt::Price)
            p.format = printing::kPriceFormat;
        else if (c.fmt == Fmt::Date)
            p.format = QStringLiteral("yyyy-mm-dd");
        else if (c.fmt == Fmt::Rate)
            p.format = QStringLiteral("##.##%");
        for (const Total& t : spec.totals)
            p.total = p.total || t.field.compare(c.field, Qt::CaseInsensitive) == 0;
        cols << p;
    }
    QStringList sub;
    for (const Filter& raw : spec.filters) {
        const Filter f = resolved(raw);
        const QStringList vars = f.variable.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (vars.size() == 2)
            sub << QStringLiteral("[%1] 至 [%2]").arg(vars[0], vars[1]);
        else if (vars.size() == 1)
            sub << QStringLiteral("%1：[%1]").arg(vars[0]);
    }
    return printing::listTemplate(spec.title, spec.dataSetName, cols, sub.join(QStringLiteral("  ")));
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
