/*
 * Builds the program's default print layouts and writes them out. billSpecs describes each bill by
 * its master table, title, header fields, columns, amount-in-words variable and signatures.
 * billTemplate turns one into a title band, then a column header, detail and totals rows from
 * addTable, then a tail with amount in words, remark and signatures, and a page footer.
 * listTemplate does the same for the basic-data lists, and defaultTemplates adds two goods-label
 * layouts with Code 128 bars and sorts everything by file name. Column widths come from fitAll,
 * then fitWithDrops, both resting on shareWidth and estimated text widths; writeTemplatesTool
 * saves a list into a folder.
 */
#include "printing/defaulttemplates.h"

#include "printing/barcode.h"
#include "printing/displayformat.h"
#include "support/errors.h"

#include <QDate>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace kx::printing {

namespace {

const QString kSerif = QStringLiteral("Noto Serif CJK SC");
const QString kSans = QStringLiteral("Noto Sans CJK SC");
// Data set names used by field expressions such as [单据主表.CODE] and by the bill tables' detail
// band.
const QString kMaster = QStringLiteral("单据主表");
const QString kDetail = QStringLiteral("单据从表");

ReportItem text(const QString& t, QRectF r, Qt::Alignment a = Qt::AlignLeft | Qt::AlignVCenter, double size = 9,
                bool bold = false, const QString& family = kSans)
{
    ReportItem it;
    it.kind = ItemKind::Text;
    it.text = t;
    it.rect = r;
    it.align = a;
    it.font.family = family;
    it.font.size = size;
    it.font.bold = bold;
    return it;
}

// A horizontal rule from x1 to x2 at height y; its rectangle has zero height.
ReportItem line(double x1, double y, double x2, double pen = 0.2)
{
    ReportItem it;
    it.kind = ItemKind::Line;
    it.rect = QRectF(x1, y, x2 - x1, 0);
    it.penWidth = pen;
    return it;
}

// A column with a display format (figures and dates) is right-aligned; plain text is left-aligned.
Qt::Alignment alignOf(const ColumnSpec& c)
{
    return (c.format.isEmpty() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

// Width in mm that a text takes at a size in points, as the sans-serif face prints it (a little more,
// never less): ideographs and full-width forms one em, figures and letters about six tenths, separators
// a third.
double textWidth(const QString& text, double points)
{
    double em = 0;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        // Each UTF-16 unit from U+2E80 up, which covers the CJK and full-width ranges, counts as a
        // whole em.
        if (u >= 0x2E80)
            em += 1.0;
        else if (u == u',' || u == u'.' || u == u':' || u == u' ' || u == u';')
            em += 0.32;
        else if (u == u'-' || u == u'(' || u == u')')
            em += 0.4;
        else if (ch.isUpper() || u == u'%' || u == u'm' || u == u'w')
            em += 0.8;
        else
            em += 0.6;
    }
    // Converts points to millimetres at 25.4 mm per 72 points: 数量 at 9 points is 2 em × 3.175 =
    // 6.35 mm.
    return em * points * 25.4 / 72.0;
}

// Room a cell needs besides its text: the renderer keeps text 0.8 mm off each border, and a little air.
constexpr double kCellRoom = 2.2;

// The narrowest a column may be at a size: its long figure or its longest text whole; any other column
// half its designed width and at least four characters; and its caption in two thirds of the size (the
// renderer draws a text that does not fit smaller).
double minimumWidth(const ColumnSpec& c, double points)
{
    QString whole = longFigure(c.format);
    if (whole.isEmpty())
        whole = c.longest;
    // With neither a figure nor a longest text, the floor is four figures or half the designed
    // width less the room, whichever is more. Width 22 at 9 points gives max(7.62, 8.8) = 8.8 mm.
    double w = whole.isEmpty() ? std::max(textWidth(QStringLiteral("0000"), points), c.width / 2 - kCellRoom) : textWidth(whole, points);
    // Continuing the example, the caption 单位 at 6 points needs 4.23 mm, so the minimum stays 8.8 +
    // 2.2 = 11 mm.
    w = std::max(w, textWidth(c.caption, points * 2 / 3));
    return w + kCellRoom;
}

// Shares `width` among the columns: none narrower than its minimum, the rest in the designed proportions.
// False when the minimums alone pass the width.
bool shareWidth(QList<ColumnSpec>& cols, double width, double points)
{
    QList<double> mins;
    double least = 0;
    for (const ColumnSpec& c : cols) {
        mins << minimumWidth(c, points);
        least += mins.last();
    }
    // Nothing in cols has changed yet, so the caller can retry the same list at a smaller size or
    // with fewer columns.
    if (least > width)
        return false;
    QList<bool> atMinimum(cols.size(), false);
    // Columns whose proportional share falls under their minimum are pinned at it and the rest is
    // shared again; each pass pins at least one more column or ends. With designed 20 and 80,
    // minimums 30 and 10, and 100 mm: the first pass pins the 20 at 30, and the second gives the
    // other 80 × 70/80 = 70.
    for (;;) {
        double room = width, designed = 0;
        for (int i = 0; i < cols.size(); ++i)
            atMinimum[i] ? room -= mins[i] : designed += std::max(cols[i].width, 1.0);
        // When every column is pinned, designed is zero and k stays 0 instead of dividing by it.
        const double k = designed > 0 ? room / designed : 0;
        bool more = false;
        for (int i = 0; i < cols.size(); ++i)
            if (!atMinimum[i] && std::max(cols[i].width, 1.0) * k < mins[i])
                atMinimum[i] = more = true;
        if (!more) {
            for (int i = 0; i < cols.size(); ++i)
                cols[i].width = std::floor((atMinimum[i] ? mins[i] : std::max(cols[i].width, 1.0) * k) * 10) / 10;
            return true;
        }
    }
}

// The columns as a page of this width prints them, with the size of their text. Every figure is to be
// printed whole: at 9 points when they all fit, else at 8; then the columns that may be left out go,
// highest first, at 8, 7.5 and 7 points. When nothing holds them, the narrowest print is kept and the
// renderer draws what does not fit smaller.
struct Table {
    QList<ColumnSpec> columns;
    double points = 9;
};

// Tries 9 and then 8 points with every column, and returns nullopt when even at 8 points the
// minimums pass the width.
std::optional<Table> fitAll(const QList<ColumnSpec>& cols, double width)
{
    for (const double points : {9.0, 8.0}) {
        Table t{cols, points};
        if (shareWidth(t.columns, width, points))
            return t;
    }
    return std::nullopt;
}

Table fitWithDrops(const QList<ColumnSpec>& cols, double width)
{
    QList<ColumnSpec> kept;
    // Each size starts again from all the columns, so a column dropped at 8 points comes back at
    // 7.5 if fewer drops then suffice.
    for (const double points : {8.0, 7.5, 7.0}) {
        kept = cols;
        for (;;) {
            Table t{kept, points};
            if (shareWidth(t.columns, width, points))
                return t;
            int drop = 0, at = -1;
            for (int i = 0; i < kept.size(); ++i)
                if (kept[i].drop > 0 && kept[i].drop >= drop) {
                    drop = kept[i].drop;
                    at = i;
                }
            // Nothing is left to drop at this size, so the next, smaller size is tried.
            if (at < 0)
                break;
            kept.removeAt(at);
        }
    }
    // Nothing fitted: kept is the 7-point set with every droppable column gone. Each column gets
    // its minimum scaled to fill the width; for example, minimums summing 300 mm on 270 mm are
    // each cut to nine tenths.
    Table t{kept, 7.0};
    double least = 0;
    for (const ColumnSpec& c : kept)
        least += minimumWidth(c, 7.0);
    for (ColumnSpec& c : t.columns)
        c.width = std::floor(minimumWidth(c, 7.0) * width / least * 10) / 10;
    return t;
}

// Both callers set page.landscape before asking, and listTemplate asks again after switching it.
double printableWidth(const ReportTemplate& t)
{
    return t.paperSize().width() - t.page.margins.left() - t.page.margins.right();
}

ReportBand band(BandKind kind, double height, const QString& dataSet = QString())
{
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.dataSet = dataSet;
    return b;
}

// The column header, the detail row and the totals row of a table of columns.
void addTable(ReportTemplate& t, const Table& table, const QString& dataSet, bool rowNumbers, const QString& totalsCaption)
{
    const QList<ColumnSpec>& cols = table.columns;
    const double pt = table.points;
    // Column groups take an upper row over their columns; a column outside any group takes both rows.
    bool grouped = false;
    for (const ColumnSpec& c : cols)
        grouped = grouped || !c.group.isEmpty();
    // A grouped header is two 6 mm rows; otherwise it is one 7 mm row.
    ReportBand head = band(BandKind::ColumnHeader, grouped ? 12 : 7);
    ReportBand det = band(BandKind::Detail, 6.5, dataSet);
    double x = 0;
    for (int i = 0; i < cols.size(); ++i) {
        const ColumnSpec& c = cols[i];
        // A group cell is drawn once, at the first of a run of adjacent columns sharing the group,
        // spanning their summed widths. The same group appearing further on starts a new cell.
        if (!c.group.isEmpty() && (i == 0 || cols[i - 1].group != c.group)) {
            double span = 0;
            for (int k = i; k < cols.size() && cols[k].group == c.group; ++k)
                span += cols[k].width;
            ReportItem g = text(c.group, QRectF(x, 0, span, 6), Qt::AlignCenter, pt, true);
            g.border = true;
            head.items << g;
        }
        // A grouped caption sits in the lower row; an ungrouped one fills the band's full height.
        const QRectF cell = c.group.isEmpty() ? QRectF(x, 0, c.width, head.height) : QRectF(x, 6, c.width, 6);
        ReportItem h = text(c.caption, cell, Qt::AlignCenter, pt, true);
        h.border = true;
        head.items << h;
        ReportItem f;
        f.border = true;
        f.rect = QRectF(x, 0, c.width, 6.5);
        f.align = alignOf(c);
        f.font.family = kSans;
        f.font.size = pt;
        // With row numbers, a column without a field, such as the 序号 columns of billSpecs, prints
        // the [line] text centred instead of a field.
        if (rowNumbers && c.field.isEmpty()) {
            f.kind = ItemKind::Text;
            f.text = QStringLiteral("[line]");
            f.align = Qt::AlignCenter;
        } else {
            f.kind = ItemKind::Field;
            f.field = c.field;
            f.format = c.format;
        }
        det.items << f;
        x += c.width;
    }
    t.bands << head << det;

    // List templates without totals pass no caption and stop at the detail band.
    if (totalsCaption.isEmpty())
        return;
    ReportBand sum = band(BandKind::Summary, 7);
    // The caption spans the columns before the first total.
    double captionWidth = 0;
    int firstTotal = 0;
    // The caption spans the leading columns up to the first total. In the goods columns the first
    // total is 数量, so the caption covers 9 + 22 + 40 + 20 + 10 = 101 mm as designed, before
    // fitting.
    while (firstTotal < cols.size() && !cols[firstTotal].total)
        captionWidth += cols[firstTotal++].width;
    // With no total column, the header and detail bands stay but no summary band is added.
    if (firstTotal == cols.size())
        return;
    ReportItem cap = text(totalsCaption, QRectF(0, 0, captionWidth, 7), Qt::AlignCenter, pt, true);
    cap.border = true;
    sum.items << cap;
    x = captionWidth;
    for (int i = firstTotal; i < cols.size(); ++i) {
        const ColumnSpec& c = cols[i];
        ReportItem f;
        f.border = true;
        f.rect = QRectF(x, 0, c.width, 7);
        f.font.family = kSans;
        f.font.size = pt;
        f.font.bold = true;
        f.align = alignOf(c);
        // A column with a totals variable prints that variable, another total column sums its
        // field, and the rest get empty bordered cells so the row's lines run on.
        if (c.total && !c.totalVariable.isEmpty()) {
            f.kind = ItemKind::Text;
            f.text = QStringLiteral("[%1]").arg(c.totalVariable);
        } else if (c.total) {
            f.kind = ItemKind::Field;
            f.field = c.field;
            f.format = c.format;
            f.aggregate = QStringLiteral("sum");
        } else {
            f.kind = ItemKind::Text;
        }
        sum.items << f;
        x += c.width;
    }
    t.bands << sum;
}

// Prints the date at the left and a page counter in a 60 mm box centred on the printable width.
ReportBand pageFooter(double width)
{
    ReportBand f = band(BandKind::PageFooter, 7);
    f.items << text(QStringLiteral("打印日期：[date]"), QRectF(0, 1, 60, 5), Qt::AlignLeft | Qt::AlignVCenter, 8);
    f.items << text(QStringLiteral("第 [page] 页 / 共 [pages] 页"), QRectF(width / 2 - 30, 1, 60, 5), Qt::AlignCenter, 8);
    return f;
}

// Field names are read as Latin-1 and captions as UTF-8; the other ColumnSpec members keep their
// defaults.
ColumnSpec col(const char* field, const char* caption, double width, const QString& format = QString(), bool total = false)
{
    return ColumnSpec{QString::fromLatin1(field), QString::fromUtf8(caption), width, format, total};
}

HeaderSpec hdr(const char* caption, const char* expr)
{
    return HeaderSpec{QString::fromUtf8(caption), QString::fromUtf8(expr)};
}

} // namespace

// The widest text a display format can print, used to size columns. Quantity and price references
// are resolved first; bars and plain text give nothing; a date format gives a formatted date; a
// number format gives a sample chosen by its decimals and separators.
QString longFigure(const QString& named)
{
    const QString format = named == kQuantityFormatRef ? kQuantityFormat : named == kPriceFormatRef ? kPriceFormat : named;
    if (format.isEmpty() || format.compare(kCode128Format, Qt::CaseInsensitive) == 0)
        return QString();
    if (format.contains(QLatin1String("yy"), Qt::CaseInsensitive))
        return formatValue(QDate(2026, 12, 31), format);
    const QString positive = format.section(QLatin1Char(';'), 0, 0);
    const int point = int(positive.indexOf(QLatin1Char('.')));
    int places = 0;
    // Counts the 0 and # places after the point in the positive section, the part before any ';';
    // #,##0.00 has two.
    for (int i = point + 1; point >= 0 && i < positive.size() && (positive[i] == u'0' || positive[i] == u'#'); ++i)
        ++places;
    // Without a thousands separator the figure is short; the ##.## of the discount column takes
    // this branch.
    if (!positive.contains(QLatin1Char(',')))
        return formatNumber(-123.45, format);   // rates and percentages
    if (places >= 4)
        return formatNumber(12345.6789, format);
    if (places == 3)
        return formatNumber(-123456.789, format);
    // Formats with two or fewer places, such as #,##0.00, get the eight-figure sample.
    return formatNumber(-12345678.9, format);
}

// Lays out one bill: the width follows from the orientation, the title band grows with the header
// lines, and the table is fitted to the width and row-numbered. Totals, amount in words, remark
// and signatures follow, then the page footer.
ReportTemplate billTemplate(const BillSpec& spec)
{
    ReportTemplate t;
    t.title = spec.title;
    t.page.landscape = spec.landscape;
    const double w = printableWidth(t);

    // Title: company, address, the document's name, then the header fields two to a line.
    ReportBand title = band(BandKind::ReportTitle, 0);
    title.items << text(QStringLiteral("[%1]").arg(kCompanyNameVar), QRectF(0, 0, w, 8), Qt::AlignCenter, 15, true, kSerif);
    title.items << text(QStringLiteral("[%1]").arg(kCompanyAddressVar), QRectF(0, 8, w, 5), Qt::AlignCenter, 9);
    // Spreads the title out with a space between characters, so 转仓单 prints as 转 仓 单.
    QString spaced;
    for (const QChar c : spec.title)
        spaced += spaced.isEmpty() ? QString(c) : QStringLiteral(" ") + c;
    title.items << text(spaced, QRectF(0, 14, w, 10), Qt::AlignCenter, 18, true, kSerif);
    // A thick rule over a thin one, 70 mm long, centred under the title.
    title.items << line(w / 2 - 35, 24.5, w / 2 + 35, 0.4);
    title.items << line(w / 2 - 35, 25.3, w / 2 + 35, 0.2);

    QList<HeaderSpec> fields;
    fields << HeaderSpec{QStringLiteral("单号"), QStringLiteral("[单据主表.CODE]")}
           << HeaderSpec{QStringLiteral("日期"), QStringLiteral("[单据主表.BILLDATE]")};
    fields << spec.header;
    const double leftW = w * 0.6, rightW = w - leftW;
    double y = 28;
    // Number and date on the right of the first line, the party on its left.
    QList<HeaderSpec> left, right;
    // Number and date lead the right column; each further field goes to the shorter side, or the
    // left on a tie. Six extra fields A to F end up as left A, B, C, E and right number, date, D,
    // F, giving four lines.
    right << fields[0] << fields[1];
    for (int i = 2; i < fields.size(); ++i)
        (left.size() <= right.size() ? left : right) << fields[i];
    const int lines = int(std::max(left.size(), right.size()));
    for (int i = 0; i < lines; ++i) {
        if (i < left.size())
            title.items << text(left[i].caption + QStringLiteral("：") + left[i].expression, QRectF(0, y, leftW - 2, 5.5));
        if (i < right.size())
            title.items << text(right[i].caption + QStringLiteral("：") + right[i].expression, QRectF(leftW, y, rightW, 5.5));
        y += 5.5;
    }
    // The band's height follows the last header line, so every extra line pushes the table down.
    title.height = y + 1.5;
    t.bands << title;

    // Fitting tries all columns at 9 and then 8 points before dropping any; the detail rows read
    // the bill's detail data set with row numbers.
    addTable(t, fitAll(spec.columns, w).value_or(fitWithDrops(spec.columns, w)), kDetail, true, QStringLiteral("合    计"));

    // Amount in words, remark and signatures follow the totals.
    ReportBand tail = band(BandKind::Summary, 0);
    y = 0;
    // Bills with no amount-in-words variable, such as transfers and counts, go straight to the
    // remark.
    if (!spec.amountInWordsVar.isEmpty()) {
        ReportItem words = text(QStringLiteral("金额大写：[%1]").arg(spec.amountInWordsVar), QRectF(0, y, w, 7),
                                Qt::AlignLeft | Qt::AlignVCenter, 10, true);
        words.border = true;
        tail.items << words;
        y += 7;
    }
    ReportItem memo = text(QStringLiteral("备注：[单据主表.MEMO]"), QRectF(0, y, w, 7));
    memo.border = true;
    tail.items << memo;
    // Leaves seven millimetres for the remark and three of space before the signatures.
    y += 10;
    const int n = int(spec.signatures.size());
    // Signatures share the width equally, so four get w / 4 each. An empty list skips the loop, so
    // w / n is never evaluated.
    for (int i = 0; i < n; ++i)
        tail.items << text(spec.signatures[i], QRectF(i * w / n, y, w / n, 6));
    y += 6;
    tail.height = y + 2;
    t.bands << tail << pageFooter(w);
    return t;
}

// Lays out a list: centred company and title, an optional subtitle, the print date, the fitted
// table, a record count and the page footer.
ReportTemplate listTemplate(const QString& titleText, const QString& dataSet, const QList<ColumnSpec>& columns,
                            const QString& subtitle)
{
    ReportTemplate t;
    t.title = titleText;
    double total = 0;
    for (const auto& c : columns)
        total += c.width;
    // Portrait while the columns fit it, else landscape; figures whole either way.
    t.page.landscape = total > 200;
    std::optional<Table> table = fitAll(columns, printableWidth(t));
    if (!table && !t.page.landscape) {
        t.page.landscape = true;
        table = fitAll(columns, printableWidth(t));
    }
    const double w = printableWidth(t);
    // Dropping columns is the last resort, done at the final page's width.
    const Table fit = table ? *table : fitWithDrops(columns, w);

    ReportBand title = band(BandKind::ReportTitle, 0);
    title.items << text(QStringLiteral("[%1]").arg(kCompanyNameVar), QRectF(0, 0, w, 7), Qt::AlignCenter, 12, true, kSerif);
    title.items << text(titleText, QRectF(0, 7, w, 9), Qt::AlignCenter, 16, true, kSerif);
    double y = 17;
    if (!subtitle.isEmpty()) {
        title.items << text(subtitle, QRectF(0, y, w, 5.5), Qt::AlignCenter, 9);
        y += 5.5;
    }
    title.items << text(QStringLiteral("打印日期：[date]"), QRectF(w - 60, y, 60, 5), Qt::AlignRight | Qt::AlignVCenter, 8);
    title.height = y + 6;
    t.bands << title;

    // Only kept columns count, so a list whose total columns were all dropped prints no totals
    // row.
    bool anyTotal = false;
    for (const auto& c : fit.columns)
        anyTotal = anyTotal || c.total;
    addTable(t, fit, dataSet, false, anyTotal ? QStringLiteral("合    计") : QString());
    // A separate summary band prints the row count through the format 共 0 条.
    ReportBand count = band(BandKind::Summary, 7);
    ReportItem n;
    n.kind = ItemKind::Field;
    n.aggregate = QStringLiteral("count");
    n.rect = QRectF(0, 1, 60, 5);
    n.format = QStringLiteral("共 0 条");
    n.font.family = kSans;
    n.font.size = 8;
    count.items << n;
    t.bands << count << pageFooter(w);
    return t;
}

QList<BillSpec> billSpecs()
{
    // qty and price are the format references that longFigure resolves; amt is passed through as
    // it is.
    const QString amt = kAmountFormat, qty = kQuantityFormatRef, price = kPriceFormatRef;
    // Goods columns: taxed bills add discount, amount and tax-inclusive total; the others add
    // amount and warehouse.
    auto goods = [&](bool taxed) {
        QList<ColumnSpec> c{col("", "序号", 9), col("GoodsCode", "货品编号", 22), col("GOODSNAME", "货品名称", 40),
                            col("SPECNAME", "规格", 20), col("UNIT", "单位", 10), col("UNITQTY", "数量", 18, qty, true),
                            col("UNITPRICE", "单价", 18, price)};
        if (taxed)
            c << col("DISC", "折扣%", 12, QStringLiteral("##.##")) << col("AMT", "金额", 22, amt, true)
              << col("TAXAMT", "价税合计", 22, amt, true);
        else
            c << col("AMT", "金额", 22, amt, true) << col("STORENAME", "仓库", 18);
        return c;
    };
    // settle lists the bills that a settlement or invoice entry refers to, with the sum already
    // settled and this time's amount.
    const QList<ColumnSpec> settle{col("", "序号", 9), col("REBILLTYPENAME", "单据类型", 22), col("REBILLCODE", "单据号", 28),
                                   col("REBILLDATE", "单据日期", 22), col("REBILLSUMAMT", "单据金额", 24, amt, true),
                                   col("REBILLDISCAMT", "已结金额", 24, amt, true), col("AMT", "本次金额", 24, amt, true),
                                   col("MEMO", "备注", 27)};
    const QList<ColumnSpec> tmpl{col("", "序号", 9), col("GoodsCode", "货品编号", 26), col("GOODSNAME", "货品名称", 50),
                                 col("SPECNAME", "规格", 26), col("UNIT", "单位", 14), col("UNITQTY", "数量", 22, qty, true),
                                 col("MEMO", "备注", 33)};
    const QList<ColumnSpec> transfer{col("", "序号", 9), col("GoodsCode", "货品编号", 24), col("GOODSNAME", "货品名称", 48),
                                     col("SPECNAME", "规格", 24), col("UNIT", "单位", 12), col("UNITQTY", "数量", 22, qty, true),
                                     col("BATCHCODE", "批号", 20), col("MEMO", "备注", 21)};
    // The count bill's book quantity is kept in PRICE and printed with the quantity format.
    const QList<ColumnSpec> count{col("", "序号", 9), col("GoodsCode", "货品编号", 22), col("GOODSNAME", "货品名称", 36),
                                  col("UnitBase", "单位", 10), col("PRICE", "帐面数量", 20, qty, true),
                                  col("QUANTITY", "实盘数量", 20, qty, true), col("YKQTY", "盈亏数量", 20, qty, true),
                                  col("APRICE", "单价", 20, price), col("AMT", "盈亏金额", 23, amt, true)};

    const QStringList sellSign{QStringLiteral("制单人：[单据主表.MAKEMAN]"), QStringLiteral("记帐人：[单据主表.POSTMAN]"),
                               QStringLiteral("经手人："), QStringLiteral("客户签收：")};
    const QStringList buySign{QStringLiteral("制单人：[单据主表.MAKEMAN]"), QStringLiteral("记帐人：[单据主表.POSTMAN]"),
                              QStringLiteral("采购员："), QStringLiteral("仓管员：")};
    const QStringList storeSign{QStringLiteral("制单人：[单据主表.MAKEMAN]"), QStringLiteral("记帐人：[单据主表.POSTMAN]"),
                                QStringLiteral("经手人："), QStringLiteral("仓管员：")};
    const QStringList cashSign{QStringLiteral("制单人：[单据主表.MAKEMAN]"), QStringLiteral("记帐人：[单据主表.POSTMAN]"),
                               QStringLiteral("出纳："), QStringLiteral("会计：")};
    const QStringList tmplSign{QStringLiteral("制单人：[单据主表.MAKEMAN]"), QStringLiteral("启用人：[单据主表.POSTMAN]"),
                               QStringLiteral("审核：")};

    const QList<HeaderSpec> vendor{hdr("供应商", "[单据主表.VENDORName]"), hdr("联系人", "[单据主表.VENDOR_CONTATOR]"),
                                   hdr("电话", "[单据主表.VENDOR_PHONE]"), hdr("地址", "[单据主表.VENDOR_address]")};
    const QList<HeaderSpec> client{hdr("客户", "[单据主表.CLIENTNAME]"), hdr("联系人", "[单据主表.CLIENT_CONTATOR]"),
                                   hdr("电话", "[单据主表.CLIENT_PHONE]"), hdr("地址", "[单据主表.CLIENT_address]")};
    const HeaderSpec emp = hdr("业务员", "[单据主表.EMPNAME]");
    const HeaderSpec dept = hdr("部门", "[单据主表.BUMENNAME]");
    const HeaderSpec invoice = hdr("发票号", "[单据主表.INVOICECODE]");

    QList<BillSpec> s;
    s << BillSpec{"STORECGDDM", QStringLiteral("采购订单"),
                  vendor + QList<HeaderSpec>{emp, hdr("交货日期", "[单据主表.INVOICEDATE]"), hdr("交货地址", "[单据主表.INVOICECODE]")},
                  goods(true), QStringLiteral("价税合计大写"), buySign};
    // Purchase receipts take only the supplier's name from the vendor fields.
    s << BillSpec{"STORECGRKM", QStringLiteral("采购入库单"),
                  QList<HeaderSpec>{vendor[0], emp, hdr("原始单号", "[单据主表.OLDBILLCODE]"), invoice},
                  goods(true), QStringLiteral("价税合计大写"), buySign};
    s << BillSpec{"STORECGTHM", QStringLiteral("采购退货单"), vendor + QList<HeaderSpec>{emp, invoice},
                  goods(true), QStringLiteral("价税合计大写"), buySign};
    s << BillSpec{"STORECGFPM", QStringLiteral("采购发票登记"),
                  QList<HeaderSpec>{hdr("供应商", "[单据主表.VENDOR_CLIENT_NAME]"), emp, hdr("发票金额", "[金额合计]"), dept},
                  settle, QStringLiteral("金额大写"), cashSign};
    s << BillSpec{"STOREXSDDM", QStringLiteral("销售订单"),
                  client + QList<HeaderSpec>{emp, hdr("交货日期", "[单据主表.INVOICEDATE]"), hdr("交货地址", "[单据主表.INVOICECODE]")},
                  goods(true), QStringLiteral("价税合计大写"), sellSign};
    s << BillSpec{"STOREXSCKM", QStringLiteral("销售出库单"),
                  client + QList<HeaderSpec>{emp, hdr("送货地址", "[单据主表.OLDBILLCODE]"), invoice, hdr("结算", "[现款销售标志]")},
                  goods(true), QStringLiteral("价税合计大写"), sellSign};
    s << BillSpec{"STOREXSTHM", QStringLiteral("销售退货单"), client + QList<HeaderSpec>{emp, invoice},
                  goods(true), QStringLiteral("价税合计大写"), sellSign};
    s << BillSpec{"STOREXSFPM", QStringLiteral("销售发票登记"),
                  QList<HeaderSpec>{hdr("客户", "[单据主表.VENDOR_CLIENT_NAME]"), emp, hdr("发票金额", "[金额合计]"), dept},
                  settle, QStringLiteral("金额大写"), cashSign};
    s << BillSpec{"STOREXSSKM", QStringLiteral("收款单"),
                  QList<HeaderSpec>{hdr("客户", "[单据主表.VENDOR_CLIENT_NAME]"), hdr("收款方式", "[单据主表.PAYTYPENAME]"),
                                    hdr("结算类型", "[单据主表.SFKTYPENAME]"), hdr("票号", "[单据主表.OLDBILLCODE]"), emp,
                                    hdr("收款金额", "[金额合计]")},
                  settle, QStringLiteral("金额大写"), cashSign};
    s << BillSpec{"STORECGFKM", QStringLiteral("付款单"),
                  QList<HeaderSpec>{hdr("供应商", "[单据主表.VENDOR_CLIENT_NAME]"), hdr("付款方式", "[单据主表.PAYTYPENAME]"),
                                    hdr("结算类型", "[单据主表.SFKTYPENAME]"), hdr("票号", "[单据主表.OLDBILLCODE]"), emp,
                                    hdr("付款金额", "[金额合计]")},
                  settle, QStringLiteral("金额大写"), cashSign};
    s << BillSpec{"STOREJYCKM", QStringLiteral("领料单"),
                  QList<HeaderSpec>{hdr("领料人", "[单据主表.EMPNAME]"), dept, hdr("项目", "[单据主表.XIANGMUNAME]")},
                  goods(false), QStringLiteral("金额大写"), storeSign};
    s << BillSpec{"STOREJYCKTHM", QStringLiteral("退料单"),
                  QList<HeaderSpec>{hdr("退料人", "[单据主表.EMPNAME]"), dept, hdr("项目", "[单据主表.XIANGMUNAME]")},
                  goods(false), QStringLiteral("金额大写"), storeSign};
    s << BillSpec{"STOREJYRKM", QStringLiteral("产品进仓单"),
                  QList<HeaderSpec>{hdr("经办人", "[单据主表.EMPNAME]"), dept, hdr("项目", "[单据主表.XIANGMUNAME]")},
                  goods(false), QStringLiteral("金额大写"), storeSign};
    // The transfer's source warehouse is in CLIENTNAME and its destination in VENDORName, matching
    // TFormCKDBBILL's use of CLIENTID and VENDORID.
    s << BillSpec{"STORECKDBM", QStringLiteral("转仓单"),
                  QList<HeaderSpec>{hdr("调出仓库", "[单据主表.CLIENTNAME]"), hdr("调入仓库", "[单据主表.VENDORName]"), emp},
                  transfer, QString(), storeSign};
    s << BillSpec{"STORECKPDM", QStringLiteral("仓库盘点单"), QList<HeaderSpec>{emp, dept}, count, QString(),
                  QStringList{QStringLiteral("制单人：[单据主表.MAKEMAN]"), QStringLiteral("记帐人：[单据主表.POSTMAN]"),
                              QStringLiteral("盘点人："), QStringLiteral("复核人：")}};
    s << BillSpec{"STORECSHM", QStringLiteral("库存初始化单"), QList<HeaderSpec>{emp}, goods(false), QStringLiteral("金额大写"),
                  storeSign};
    // The two templates have no header fields besides number and date, and their second signer is
    // 启用人.
    s << BillSpec{"STOREPLLLMBM", QStringLiteral("批量领料模板"), QList<HeaderSpec>{}, tmpl, QString(), tmplSign};
    s << BillSpec{"STORECPJCMBM", QStringLiteral("产品进仓模板"), QList<HeaderSpec>{}, tmpl, QString(), tmplSign};
    return s;
}

QList<DefaultTemplate> defaultTemplates()
{
    QList<DefaultTemplate> out;
    // Each bill's layout file is named after its master table, for example STORECKDBM.apt.
    for (const BillSpec& b : billSpecs())
        out << DefaultTemplate{b.masterTable + ".apt", billTemplate(b)};

    const QString amt = kAmountFormat, price = kPriceFormatRef;
    out << DefaultTemplate{"FormGOODS.apt",
                           listTemplate(QStringLiteral("货品资料"), QStringLiteral("配件表"),
                                        {col("CODE", "货品编号", 26), col("NAME", "货品名称", 48), col("SPECname", "规格", 26),
                                         col("modelNAME", "型号", 22), col("UNIT", "单位", 12), col("ENGLISHINAME", "条形码", 30),
                                         col("PLANPRICE", "计划价", 18, price)},
                                        QStringLiteral("[edit1] [edit2]"))};
    out << DefaultTemplate{"FormClient.apt",
                           listTemplate(QStringLiteral("客户资料"), QStringLiteral("客户表"),
                                        {col("CODE", "客户编码", 22), col("NAME", "客户名称", 50), col("CONTATOR", "联系人", 18),
                                         col("PHONE", "联系电话", 26), col("MOBILEPHONE", "手机号码", 24), col("ADDRESS", "地址", 60),
                                         col("BEGINAMOUNT", "应收期初", 22, amt, true)},
                                        QStringLiteral("[edit1] [edit2]"))};
    out << DefaultTemplate{"FormVENDOR.apt",
                           listTemplate(QStringLiteral("供应商资料"), QStringLiteral("供应商表"),
                                        {col("CODE", "编码", 22), col("NAME", "名称", 50), col("CONTATOR", "联系人", 18),
                                         col("PHONE", "联系电话", 26), col("FAX", "传真", 22), col("ADDRESS", "地址", 60),
                                         col("BEGINAMOUNT", "应付期初", 22, amt, true)},
                                        QStringLiteral("[edit1] [edit2]"))};
    // The employee list reads the data set named kMaster (单据主表).
    out << DefaultTemplate{"FormEMPLOY.apt",
                           listTemplate(QStringLiteral("员工资料"), kMaster,
                                        {col("CODE", "员工编码", 20), col("NAME", "员工名称", 24), col("SEX", "性别", 10),
                                         col("duty", "职务", 22), col("tel1", "常用电话", 28), col("ADDRESS", "住址", 76)},
                                        QStringLiteral("[edit1] [edit2]"))};

    // Goods labels: style one, one label per line; style two, larger labels with the price.
    for (int style = 1; style <= 2; ++style) {
        ReportTemplate t;
        t.title = style == 1 ? QStringLiteral("货品条码（样式一）") : QStringLiteral("货品条码（样式二）");
        t.page.margins = QMarginsF(10, 10, 10, 10);
        // Labels are 90 × 30 mm or 120 × 42 mm; each detail row is 4 mm taller than its label,
        // leaving a gap before the next.
        const double lw = style == 1 ? 90 : 120, lh = style == 1 ? 30 : 42;
        ReportBand det = band(BandKind::Detail, lh + 4, QStringLiteral("入库类别资料"));
        ReportItem frame;
        frame.kind = ItemKind::Frame;
        frame.rect = QRectF(0, 0, lw, lh);
        det.items << frame;
        det.items << text(QStringLiteral("[%1]").arg(kCompanyNameVar), QRectF(2, 1, lw - 4, 5), Qt::AlignCenter, 8);
        ReportItem name;
        name.kind = ItemKind::Field;
        name.field = QStringLiteral("NAME");
        name.rect = QRectF(2, 6, lw - 4, 7);
        name.align = Qt::AlignCenter;
        name.font.family = kSans;
        name.font.size = style == 1 ? 11 : 14;
        name.font.bold = true;
        det.items << name;
        det.items << text(QStringLiteral("编号：[CODE]  规格：[SPECname]"), QRectF(2, 13, lw - 4, 5), Qt::AlignCenter, 8);
        // The goods' barcode (条形码) as Code 128 bars, the figures again under them: a bill's barcode box
        // finds the goods by this field, so a scanned label brings its goods onto the bill. A goods
        // without a barcode gets a label without bars.
        ReportItem bar;
        bar.kind = ItemKind::Field;
        bar.field = QStringLiteral("ENGLISHINAME");
        bar.format = QStringLiteral("code128");
        // Bars take 7 mm in style one and 10 mm in style two; the figures under them start at 26
        // or 29 mm.
        bar.rect = QRectF(2, 19, lw - 4, style == 1 ? 7 : 10);
        bar.align = Qt::AlignCenter;
        det.items << bar;
        det.items << text(QStringLiteral("[ENGLISHINAME]"), QRectF(2, style == 1 ? 26 : 29, lw - 4, 3.5), Qt::AlignCenter, 7);
        if (style == 2)
            det.items << text(QStringLiteral("单位：[UNIT]    计划价：[PLANPRICE]"), QRectF(2, 33, lw - 4, 6), Qt::AlignCenter, 10);
        t.bands << det;
        out << DefaultTemplate{style == 1 ? "BARCODE01.apt" : "BARCODE02.apt", t};
    }
    // Sorting by file name keeps the order independent of the order in which the templates were
    // made.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.fileName < b.fileName; });
    return out;
}

// Command-line body for writing templates: argv[1] is the target folder, created with its parents
// if missing. Returns 2 for wrong arguments, and 1 when the folder cannot be made or a save
// throws; files saved before the failing one remain.
int writeTemplatesTool(int argc, char** argv, const char* tool, const QList<DefaultTemplate>& templates)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", tool);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    try {
        for (const DefaultTemplate& t : templates)
            t.layout.save(dir.filePath(t.fileName));
    } catch (const KxError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace kx::printing
