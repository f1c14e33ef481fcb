#pragma once
// The default print templates the program ships: one per bill kind (named after its master table)
// and one per master-data list, built from the fields of their data sets. The build's template
// tool writes them into the report folder; report windows build theirs with listTemplate.
#include "printing/reporttemplate.h"

#include <QList>
#include <QString>

namespace kx::printing {

// Display formats of printed figures.
inline const QString kAmountFormat = QStringLiteral("##,###.00;-##,###.00;#;#");
inline const QString kQuantityFormat = QStringLiteral("##,###.###;-##,###.###;#;#");
inline const QString kPriceFormat = QStringLiteral("##,###.00##;-##,###.00##;#;#");

// Quantities and prices print as the account set shows them: their columns name the variables that
// hold its display formats (set at login), and the patterns above stand in while those are unset.
inline const QString kQuantityFormatVar = QStringLiteral("数量格式");
inline const QString kPriceFormatVar = QStringLiteral("单价格式");
inline const QString kQuantityFormatRef = QStringLiteral("[数量格式]");
inline const QString kPriceFormatRef = QStringLiteral("[单价格式]");

// Names of the program-wide variables every template may print (set at login from the account set).
inline const QString kCompanyNameVar = QStringLiteral("公司名称");
inline const QString kCompanyAddressVar = QStringLiteral("地址电话");

struct ColumnSpec {
    QString field;
    QString caption;
    double width = 20;      // mm, as designed: the page shares its width in these proportions
    QString format;         // display format; numbers align right
    bool total = false;     // summed in the totals row
    QString group;          // column-group title printed over the adjacent columns of the group
    // 0: always printed. Otherwise the column may be left out of the default template when the page
    // cannot hold every column with its figures whole: the highest number goes first.
    int drop = 0;
    // The totals cell prints this variable (the total the program worked out) instead of summing the rows.
    QString totalVariable;
    // The longest text a text column keeps whole at the template's size (a bill number); others may be
    // drawn smaller where their text does not fit.
    QString longest;
};

// The longest figure a default template makes room for in a column of this display format: a signed
// amount in the tens of millions, a quantity in the hundreds of thousands to the thousandth, a price in
// the tens of thousands to four places, a full date, a rate with two places; empty for a text column.
QString longFigure(const QString& format);

struct HeaderSpec {
    QString caption;        // "客户"
    QString expression;     // "[单据主表.CLIENTNAME]"
};

struct BillSpec {
    QString masterTable;            // "STOREXSCKM": the file is masterTable + ".apt"
    QString title;                  // "销售出库单"
    QList<HeaderSpec> header;       // after 单号 and 日期, two to a line
    QList<ColumnSpec> columns;      // lines of "单据从表"
    QString amountInWordsVar;       // "价税合计大写" or "金额大写"; empty: no line
    QStringList signatures;         // captions of the signature line
    bool landscape = false;
};

struct DefaultTemplate {
    QString fileName;
    ReportTemplate layout;
};

// A bill as a shop hands it over: company, title, number and date, party, lines with totals,
// the amount in words, remark and signatures.
ReportTemplate billTemplate(const BillSpec& spec);

// A list: title with company and filters, repeated column header, rows, totals and page numbers.
// `subtitle` may hold variables, such as "{[开始日期] 至 [截止日期]}" (a part in braces prints only when
// a variable in it is set).
ReportTemplate listTemplate(const QString& title, const QString& dataSet, const QList<ColumnSpec>& columns,
                            const QString& subtitle = QString());

// The eighteen bill kinds.
QList<BillSpec> billSpecs();

// Every template the program ships, in file-name order.
QList<DefaultTemplate> defaultTemplates();

// The template tools' work ("<tool> <folder>"): writes the templates into the folder, made when missing.
// Returns the tool's exit code: 0, 1 when a file cannot be written, 2 for a wrong call.
int writeTemplatesTool(int argc, char** argv, const char* tool, const QList<DefaultTemplate>& templates);

} // namespace kx::printing
