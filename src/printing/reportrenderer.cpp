/*
 * Lays a template's bands out over pages once, at construction, and then paints, extracts text or
 * builds sheet rows from that layout. layout() walks the detail rows with their group breaks. It
 * records every band it places in m_placed, with the band's row, the start row of its group and
 * its top in millimetres, and records each page as a span of that list. Painting, page texts and
 * table rows all walk those spans. For each text or field cell they go through itemText, which
 * uses expand and resolve to turn references into values. Fonts, sums and decoded images are
 * cached for the renderer's life.
 */
#include "printing/reportrenderer.h"

#include "printing/barcode.h"
#include "printing/defaulttemplates.h"

#include "printing/displayformat.h"
#include "printing/pdftextlayer.h"
#include "support/services.h"

#include <QPainter>
#include <QPrinter>
#include <QFontMetricsF>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kx::printing {

// An exact name wins over a case-insensitive one, and among matches the first in list order wins.
// No match gives nullptr; so does a matching entry whose pointer is null.
const ReportSource* ReportData::find(const QString& name) const
{
    for (const auto& [n, s] : dataSets)
        if (n == name)
            return s.get();
    for (const auto& [n, s] : dataSets)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return s.get();
    return nullptr;
}

namespace {

// A null or closed source counts as zero rows, so every loop and range check built on this skips
// it.
int rowsOf(const ReportSource* s) { return s && s->isOpen() ? s->rowCount() : 0; }

} // namespace

ReportRenderer::ReportRenderer(ReportTemplate tpl, ReportData data)
    : m_tpl(std::move(tpl)), m_data(std::move(data))
{
    // The clock is read once, so every page of one rendering shows the same date and time.
    if (!m_data.now.isValid())
        m_data.now = Services::clock().now();
    // Layout runs in the constructor, so the page count and the placement of every band are fixed
    // from then on.
    m_paper = m_tpl.paperSize();
    layout();
}

ReportRenderer::~ReportRenderer() = default;

// Rows are compared on the detail's value of the group field, as a string. Without a detail data
// set every key is empty, so no group breaks after the first row.
QString ReportRenderer::groupKey(int level, int row) const
{
    const QString field = m_tpl.bands[m_groupHeaders.value(level, m_groupFooters.value(level))].groupField;
    return m_detail ? m_detail->value(row, field).toString() : QString();
}

// Only the first Detail band is laid out. Group fields get levels in order of first appearance,
// outermost first, and duplicates are detected case-insensitively. Each level uses the first
// header and the first footer found for its field.
void ReportRenderer::layout()
{
    const auto& bands = m_tpl.bands;
    const QMarginsF& mg = m_tpl.page.margins;
    QList<int> titles, pageHeaders, columnHeaders, summaries, pageFooters;
    QStringList groupFields;
    for (int i = 0; i < bands.size(); ++i) {
        switch (bands[i].kind) {
        case BandKind::ReportTitle: titles << i; break;
        case BandKind::PageHeader: pageHeaders << i; break;
        case BandKind::ColumnHeader: columnHeaders << i; break;
        case BandKind::Summary: summaries << i; break;
        case BandKind::PageFooter: pageFooters << i; break;
        case BandKind::Detail:
            if (m_detailBand < 0)
                m_detailBand = i;
            break;
        case BandKind::GroupHeader:
        case BandKind::GroupFooter:
            if (!bands[i].groupField.isEmpty() && !groupFields.contains(bands[i].groupField, Qt::CaseInsensitive))
                groupFields << bands[i].groupField;
            break;
        }
    }
    m_groupHeaders.fill(-1, groupFields.size());
    m_groupFooters.fill(-1, groupFields.size());
    for (int i = 0; i < bands.size(); ++i) {
        const int level = int(groupFields.indexOf(bands[i].groupField));
        if (level < 0)
            continue;
        if (bands[i].kind == BandKind::GroupHeader && m_groupHeaders[level] < 0)
            m_groupHeaders[level] = i;
        if (bands[i].kind == BandKind::GroupFooter && m_groupFooters[level] < 0)
            m_groupFooters[level] = i;
    }
    if (m_detailBand >= 0)
        m_detail = m_data.find(bands[m_detailBand].dataSet);
    const int rows = m_detailBand >= 0 ? rowsOf(m_detail) : 0;

    // Page footers sit at the foot of every page, below the body. For example, 297 mm paper with a
    // 10 mm bottom margin and footers of 8 and 5 mm lets the body end at 274 mm.
    double footerHeight = 0;
    for (int i : pageFooters)
        footerHeight += bands[i].height;
    const double bodyTop = mg.top();
    const double bodyBottom = m_paper.height() - mg.bottom() - footerHeight;

    double y = bodyTop;
    bool pageHasBody = false;   // anything besides the repeated headers
    qsizetype pageFirst = 0;

    // Records the band at the current y and moves y down by the band's height.
    auto place = [&](int band, int row, int groupStart) {
        m_placed.push_back(Placed{band, row, groupStart, float(y)});
        y += bands[band].height;
    };
    // The title only goes on the first page, while page and column headers repeat on every page.
    // None of them counts as body, so a page holding only headers still takes the next band even
    // if it overflows.
    auto startPage = [&](bool first) {
        pageFirst = qsizetype(m_placed.size());
        y = bodyTop;
        pageHasBody = false;
        if (first)
            for (int i : titles)
                place(i, -1, -1);
        for (int i : pageHeaders)
            place(i, -1, -1);
        for (int i : columnHeaders)
            place(i, -1, -1);
    };
    // Footers are placed from the body's bottom whatever y has reached. The page's span then
    // covers everything placed since startPage.
    auto endPage = [&]() {
        double fy = bodyBottom;
        for (int i : pageFooters) {
            m_placed.push_back(Placed{i, -1, -1, float(fy)});
            fy += bands[i].height;
        }
        m_pages.push_back(PageSpan{pageFirst, qsizetype(m_placed.size()) - pageFirst});
    };
    // Places a band that flows with the body, starting a new page when it does not fit.
    auto flow = [&](int band, int row, int groupStart) {
        // A page that has no body yet takes the band anyway, so a band taller than the body is
        // placed once and does not loop. The 1e-6 keeps a band that exactly fills the page from
        // moving on rounding.
        if (y + bands[band].height > bodyBottom + 1e-6 && pageHasBody) {
            endPage();
            startPage(false);
        }
        place(band, row, groupStart);
        pageHasBody = true;
    };

    startPage(true);
    // The title counts as body: a first page of title alone is not left blank before the rows.
    if (!titles.isEmpty())
        pageHasBody = true;

    const int levels = int(groupFields.size());
    QList<int> groupStart(levels, 0);
    for (int r = 0; r < rows; ++r) {
        // breakLevel is the outermost level whose key changed; levels means no break. For example,
        // with levels region and city and rows (N,A), (N,B), (S,B), row 1 breaks at 1 and row 2
        // breaks at 0.
        int breakLevel = r == 0 ? 0 : levels;
        if (r > 0)
            for (int l = 0; l < levels; ++l)
                if (groupKey(l, r) != groupKey(l, r - 1)) {
                    breakLevel = l;
                    break;
                }
        // Footers close from the innermost level out to breakLevel and belong to the previous row.
        // They carry their group's start row so that aggregates cover it through r-1.
        if (r > 0)
            for (int l = levels - 1; l >= breakLevel; --l)
                if (m_groupFooters[l] >= 0)
                    flow(m_groupFooters[l], r - 1, groupStart[l]);
        // Headers then open from the outer level inward, and every opened level restarts at row r.
        for (int l = breakLevel; l < levels; ++l) {
            groupStart[l] = r;
            if (m_groupHeaders[l] >= 0)
                flow(m_groupHeaders[l], r, r);
        }
        flow(m_detailBand, r, -1);
    }
    // After the last row every open group closes, then summaries follow. The final endPage always
    // yields at least one page, even with no rows.
    if (rows > 0)
        for (int l = levels - 1; l >= 0; --l)
            if (m_groupFooters[l] >= 0)
                flow(m_groupFooters[l], rows - 1, groupStart[l]);
    for (int i : summaries)
        flow(i, -1, -1);
    endPage();
}

// Fonts are cached by family, size, bold and italic. A size of 0 or less means 9 pt.
const QFont& ReportRenderer::fontFor(const ItemFont& f)
{
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(f.family).arg(f.size).arg(f.bold).arg(f.italic);
    auto it = m_fonts.find(key);
    if (it == m_fonts.end()) {
        QFont font(f.family);
        font.setPointSizeF(f.size > 0 ? f.size : 9.0);
        font.setBold(f.bold);
        font.setItalic(f.italic);
        // Without shaping, digits that follow Latin letters keep their text in the PDF
        // (shaped runs of the CJK fonts lose it, so a copied bill number came out as "XK").
        font.setStyleStrategy(QFont::PreferNoShaping);
        it = m_fonts.insert(key, font);
    }
    return *it;
}

double ReportRenderer::sum(const ReportSource* set, const QString& field, int from, int to)
{
    // The key holds the source's address, the field in upper case and the range, so repeated
    // totals in a group footer are computed once.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(quintptr(set)).arg(field.toUpper()).arg(from).arg(to);
    auto it = m_sums.constFind(key);
    if (it != m_sums.constEnd())
        return *it;
    double total = 0;
    // Rows are clamped to the source's range, so from > to gives 0. Values that are not numbers
    // add 0.
    if (set)
        for (int r = std::max(0, from); r <= to && r < rowsOf(set); ++r)
            total += set->value(r, field).toDouble();
    // Sums print to the cent as the bills total them; the tiny tolerance keeps 0.1+0.2 at 0.30.
    total = std::round(total * 1e6) / 1e6;
    m_sums.insert(key, total);
    return total;
}

// Lookup order: page, pages, line, date and time (case-insensitive); the component's variables;
// globals, which a variable of the same name hides; "Set.Field"; then a bare field of the band's
// data set. found turns false only when all of these fail.
QVariant ReportRenderer::resolve(const QString& rawName, const ReportSource* bandSet, int row, int page, bool& found)
{
    found = true;
    const QString name = rawName.trimmed();
    if (name.compare("page", Qt::CaseInsensitive) == 0)
        return page + 1;
    if (name.compare("pages", Qt::CaseInsensitive) == 0)
        return pageCount();
    // "line" counts rows from 1, and only in a band with a row; elsewhere the name falls through
    // to the variables.
    if (name.compare("line", Qt::CaseInsensitive) == 0 && row >= 0)
        return row + 1;
    if (name.compare("date", Qt::CaseInsensitive) == 0)
        return m_data.now.date();
    if (name.compare("time", Qt::CaseInsensitive) == 0)
        return m_data.now.time().toString("hh:mm");
    auto v = m_data.variables.constFind(name);
    if (v != m_data.variables.constEnd())
        return *v;
    v = m_data.globals.constFind(name);
    if (v != m_data.globals.constEnd())
        return *v;
    const int dot = int(name.indexOf('.'));
    if (dot > 0) {
        if (const ReportSource* s = m_data.find(name.left(dot))) {
            // The band's own row is used when the named set is the band's set. Otherwise the
            // source's current row is used, and a row out of range gives an empty value. A dot at
            // the start, or an unknown set name, falls through to the bare-field lookup with the
            // whole name.
            const int r = (s == bandSet && row >= 0) ? row : s->currentRow();
            return r >= 0 && r < rowsOf(s) ? s->value(r, name.mid(dot + 1)) : QVariant();
        }
    }
    // Field names match case-insensitively, and the value is read under the source's own spelling.
    if (bandSet) {
        const int r = row >= 0 ? row : bandSet->currentRow();
        if (r >= 0 && r < rowsOf(bandSet))
            for (const QString& f : bandSet->fieldNames())
                if (f.compare(name, Qt::CaseInsensitive) == 0)
                    return bandSet->value(r, f);
    }
    // A variable never set prints empty.
    found = false;
    return QVariant();
}

// Text without brackets or braces returns as written. Only a text that is exactly one reference
// gets the item's display format; references inside longer text print with no format.
QString ReportRenderer::expand(const QString& text, const QString& format, const ReportSource* bandSet, int row, int page)
{
    if (!text.contains('[') && !text.contains('{') && !text.contains('}'))
        return text;
    // A text that is one reference takes the item's display format.
    if (text.startsWith('[') && text.endsWith(']') && text.count('[') == 1 && text.count(']') == 1) {
        bool found = false;
        const QVariant v = resolve(text.mid(1, text.size() - 2), bandSet, row, page, found);
        return formatValue(v, displayFormat(format));
    }
    QString out;
    out.reserve(text.size());
    // A part in braces prints only when a reference in it prints something: "{[开始日期] 至 [截止日期]}"
    // claims no range when no dates were given. Braces do not nest; the blanks a left-out part leaves at
    // either end of the text go with it. Braces around no reference, or never closed, print as written,
    // as they did before braces meant anything.
    QString part;
    bool inPart = false, partFilled = false, partHasRef = false, leftOut = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        QString& to = inPart ? part : out;
        // "[[" prints "[" and "]]" prints "]", inside a braced part as well as outside it.
        if ((c == '[' || c == ']') && i + 1 < text.size() && text[i + 1] == c) {   // doubled prints once
            to += c;
            ++i;
        } else if (c == '[') {
            // A '[' with no closing ']' copies the rest of the text as written and ends the scan.
            const int close = int(text.indexOf(']', i + 1));
            if (close < 0) {
                to += text.mid(i);
                break;
            }
            bool found = false;
            const QString value = formatValue(resolve(text.mid(i + 1, close - i - 1), bandSet, row, page, found), QString());
            partFilled = partFilled || !value.trimmed().isEmpty();
            partHasRef = partHasRef || inPart;
            to += value;
            i = close;
        } else if (c == '{' && !inPart) {
            inPart = true;
            partFilled = partHasRef = false;
            part.clear();
        } else if (c == '}' && inPart) {
            // For example, "Period: {[from] - [to]}" with both values empty leaves out " - ",
            // giving "Period: ", which is trimmed to "Period:". If either value prints, the whole
            // part prints.
            if (!partHasRef)
                out += '{' + part + '}';
            else if (partFilled)
                out += part;
            leftOut = leftOut || (partHasRef && !partFilled);
            inPart = false;
        } else {
            to += c;
        }
    }
    if (inPart)   // an unclosed brace prints as written
        out += '{' + part;
    // When a part was left out, the whole result is trimmed at both ends, including blanks written
    // outside any braces.
    return leftOut ? out.trimmed() : out;
}

QString ReportRenderer::displayFormat(const QString& format)
{
    // A format in brackets names the variable that holds it: "[数量格式]" prints quantities as the
    // account set shows them. Unset or empty, the shipped pattern stands in.
    if (format.size() < 3 || !format.startsWith('[') || !format.endsWith(']'))
        return format;
    // A format needs at least three characters to name a variable, so "[]" stays a literal format.
    // Component variables come first, then globals.
    const QString name = format.mid(1, format.size() - 2).trimmed();
    const QString held = m_data.variables.value(name, m_data.globals.value(name));
    if (!held.trimmed().isEmpty())
        return held;
    // An account set whose decimals give no pattern (none, or out of range) prints the shipped one, as
    // its report windows show.
    if (name == kQuantityFormatVar)
        return kQuantityFormat;
    if (name == kPriceFormatVar)
        return kPriceFormat;
    return QString();
}

// Text expanded outside any band: no data set and no row. "[page]" prints 1, and only built-ins,
// variables, globals and "Set.Field" references resolve.
QString ReportRenderer::expandText(const QString& text)
{
    return expand(text, QString(), nullptr, -1, 0);
}

QString ReportRenderer::itemText(const ReportItem& it, const ReportBand& band, const Placed& pl, int page)
{
    const bool rowBand = band.kind == BandKind::Detail || band.kind == BandKind::GroupHeader
        || band.kind == BandKind::GroupFooter;
    // Detail and group bands read the detail data set, at the placed row. Other bands read their
    // own named data set, and with no name they read none.
    const ReportSource* bandSet = rowBand ? m_detail : (band.dataSet.isEmpty() ? nullptr : m_data.find(band.dataSet));
    // A Detail band other than the laid-out one reads its own named data set.
    if (band.kind == BandKind::Detail && m_detailBand >= 0 && &band != &m_tpl.bands[m_detailBand])
        bandSet = m_data.find(band.dataSet);
    const int row = rowBand ? pl.row : -1;
    // Bars take the value as it is; the display format names the symbology.
    const QString format = it.format.compare(kCode128Format, Qt::CaseInsensitive) == 0 ? QString() : it.format;
    if (it.kind == ItemKind::Text)
        return expand(it.text, format, bandSet, row, page);
    // Field
    // A field cell outside the row bands without a data set of its own reads the detail's data set.
    const ReportSource* set = !it.dataSet.isEmpty() ? m_data.find(it.dataSet) : bandSet ? bandSet : m_detail;
    // An aggregate covers all rows of its set. In a group footer over the detail it covers only
    // the group: for a group of rows 3 to 7, count gives 5. Any aggregate other than count is
    // summed.
    if (!it.aggregate.isEmpty()) {
        int from = 0, to = rowsOf(set) - 1;
        if (band.kind == BandKind::GroupFooter && set == m_detail && pl.groupStart >= 0) {
            from = pl.groupStart;
            to = pl.row;
        }
        if (it.aggregate.compare("count", Qt::CaseInsensitive) == 0)
            return formatValue(std::max(0, to - from + 1), displayFormat(it.format));
        return formatValue(sum(set, it.field, from, to), displayFormat(it.format));
    }
    if (!set)
        return QString();
    // The band's row is used only when the field reads the band's own set; otherwise the source's
    // current row is used. A row out of range prints empty.
    const int r = (set == bandSet && row >= 0) ? row : set->currentRow();
    if (r < 0 || r >= rowsOf(set))
        return QString();
    return formatValue(set->value(r, it.field), displayFormat(format));
}

void ReportRenderer::paintBand(QPainter& p, const Placed& pl, int page, double sx, double sy)
{
    const ReportBand& band = m_tpl.bands[pl.band];
    const double left = m_tpl.page.margins.left();
    for (const ReportItem& it : band.items) {
        // Template coordinates are in millimetres. Only the left margin is added here, since each
        // placed y already includes the top margin. sx and sy convert millimetres to device
        // pixels.
        const QRectF r((left + it.rect.x()) * sx, (pl.y + it.rect.y()) * sy, it.rect.width() * sx, it.rect.height() * sy);
        QPen pen(Qt::black);
        // Pens are at least 0.05 mm wide, so a zero width still draws.
        pen.setWidthF(std::max(0.05, it.penWidth) * sx);
        switch (it.kind) {
        case ItemKind::Line:
            p.setPen(pen);
            p.drawLine(r.topLeft(), r.bottomRight());
            break;
        case ItemKind::Frame:
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
            break;
        case ItemKind::Image: {
            // Each item's image is decoded once per renderer. A failed decode is cached as a null
            // image and is skipped. A drawn image keeps its aspect ratio and sits at the cell's
            // top left.
            auto img = m_images.find(&it);
            if (img == m_images.end())
                img = m_images.insert(&it, QImage::fromData(it.image));
            if (!img->isNull()) {
                const QSizeF fitted = QSizeF(img->size()).scaled(r.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(r.topLeft(), fitted), *img);
            }
            break;
        }
        case ItemKind::Text:
        case ItemKind::Field: {
            if (it.border) {
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(r);
            }
            const QString text = itemText(it, band, pl, page);
            if (text.isEmpty())
                break;
            if (it.format.compare(kCode128Format, Qt::CaseInsensitive) == 0) {
                // Whole device pixels per module keep the bars readable by a scanner.
                const QImage bars = code128Image(text, 1, 1);
                if (!bars.isNull()) {
                    const int module = std::max(1, int(r.width() / bars.width()));
                    const QImage scaled = code128Image(text, module, std::max(1, int(r.height())));
                    const QPointF at(r.left() + (r.width() - scaled.width()) / 2.0, r.top());
                    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
                    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
                    p.drawImage(at, scaled);
                    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                    break;
                }
            }
            p.setFont(fontFor(it.font));
            p.setPen(Qt::black);
            const double pad = 0.8 * sx;   // keeps text off a cell's border
            const QRectF tr = r.adjusted(pad, 0, -pad, 0);
            int flags = int(it.align);
            if (it.wrap) {
                flags |= Qt::TextWordWrap;
                p.drawText(tr, flags, text);
                break;
            }
            // Nothing printed is cut: a text wider than its cell is drawn smaller, down to three fifths of
            // its size, and what is still too wide is broken into lines at that size inside the cell.
            const double advance = p.fontMetrics().horizontalAdvance(text);
            if (advance <= tr.width()) {
                p.drawText(tr, flags, text);
                break;
            }
            QFont smaller = p.font();
            // For example, text 200 px wide in a 150 px cell gives a scale of 0.75, and the font
            // shrinks to 73.5 % on one line. At a scale of 0.5 the font stops at 60 % and the text
            // wraps anywhere.
            const double scale = tr.width() / advance;
            smaller.setPointSizeF(smaller.pointSizeF() * std::max(0.6, scale * 0.98));
            p.setFont(smaller);
            if (scale >= 0.6)
                p.drawText(tr, flags | Qt::TextDontClip, text);
            else
                p.drawText(tr, flags | Qt::TextWrapAnywhere | Qt::TextDontClip, text);
            break;
        }
        }
    }
}

void ReportRenderer::drawPage(QPainter& painter, int page, double dpiX, double dpiY)
{
    if (page < 0 || page >= pageCount())
        return;
    // dpi / 25.4 gives device pixels per millimetre, e.g. 11.81 at 300 dpi. A page outside the
    // layout draws nothing.
    const double sx = dpiX / 25.4, sy = dpiY / 25.4;
    const PageSpan span = m_pages[size_t(page)];
    for (qsizetype i = span.first; i < span.first + span.count; ++i)
        paintBand(painter, m_placed[size_t(i)], page, sx, sy);
}

QImage ReportRenderer::pageImage(int page, double dpi)
{
    // The paper's millimetres become pixels at the given dpi: 210 mm at 96 dpi gives 794 px. The
    // dots-per-metre setting lets the image carry that resolution.
    const QSize px(int(std::lround(m_paper.width() / 25.4 * dpi)), int(std::lround(m_paper.height() / 25.4 * dpi)));
    QImage img(px, QImage::Format_RGB32);
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    drawPage(p, page, dpi, dpi);
    return img;
}

bool ReportRenderer::print(QPrinter& printer, int from, int to)
{
    // Pages are 0-based. A negative or too-large end means the last page, and the start is clamped
    // to 0. When the start is past the end, no page is drawn but the painter still opens and
    // closes.
    if (to < 0 || to >= pageCount())
        to = pageCount() - 1;
    from = std::max(0, from);
    QPainter p;
    if (!p.begin(&printer))
        return false;
    // The painter's origin is the printable area; move it back to the paper's corner.
    const int res = printer.logicalDpiX();
    const QRectF paint = printer.pageLayout().paintRectPixels(res);
    const QRectF full = printer.pageLayout().fullRectPixels(res);
    // A printer whose printable area starts inside the paper has the painting shifted up and left,
    // so template coordinates count from the paper's corner. In full-page mode the shift is zero.
    p.translate(full.topLeft() - paint.topLeft());
    const double dpi = res;
    for (int page = from; page <= to; ++page) {
        if (page > from)
            printer.newPage();
        drawPage(p, page, dpi, dpi);
    }
    if (!p.end())
        return false;
    // Only a PDF written to a file goes on to mendPdfFile, which gets every font family the
    // template uses; its result becomes the return value.
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return true;
    QStringList families;
    for (const ReportBand& b : m_tpl.bands)
        for (const ReportItem& it : b.items)
            if (!families.contains(it.font.family))
                families << it.font.family;
    return mendPdfFile(printer.outputFileName(), families);
}

void ReportRenderer::collectTexts(const Placed& pl, int page, QList<QPair<double, QString>>& out)
{
    const ReportBand& band = m_tpl.bands[pl.band];
    for (const ReportItem& it : band.items)
        if (it.kind == ItemKind::Text || it.kind == ItemKind::Field)
            out.append({it.rect.x(), itemText(it, band, pl, page)});
    // The cells of the band are ordered left to right. Empty texts are kept here; pageTexts drops
    // them.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

QStringList ReportRenderer::pageTexts(int page)
{
    QStringList texts;
    if (page < 0 || page >= pageCount())
        return texts;
    const PageSpan span = m_pages[size_t(page)];
    std::vector<Placed> placed(m_placed.begin() + span.first, m_placed.begin() + span.first + span.count);
    // Bands are read top to bottom, with ties keeping layout order. Page footers come last, since
    // they sit below the body.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.y < b.y; });
    for (const Placed& pl : placed) {
        QList<QPair<double, QString>> cells;
        collectTexts(pl, page, cells);
        for (const auto& c : cells)
            if (!c.second.isEmpty())
                texts << c.second;
    }
    return texts;
}

QList<QStringList> ReportRenderer::tableRows()
{
    // The sheet's columns are the cells of the detail band (else of the column header), left to right;
    // every other band's cell goes to the column it covers most, so that a total sits under the column
    // it totals as on paper.
    QList<QPair<double, double>> grid;   // left, right in mm
    // Only the first band of the kind counts. The grid is sorted by left edge, just as the detail
    // cells are below, so a detail row's i-th text lands in grid column i.
    auto gridOf = [&](BandKind kind) {
        for (const ReportBand& b : m_tpl.bands) {
            if (b.kind != kind)
                continue;
            for (const ReportItem& it : b.items)
                if (it.kind == ItemKind::Text || it.kind == ItemKind::Field)
                    grid.append({it.rect.left(), it.rect.right()});
            break;
        }
        std::stable_sort(grid.begin(), grid.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    };
    gridOf(BandKind::Detail);
    if (grid.isEmpty())
        gridOf(BandKind::ColumnHeader);

    QList<QStringList> rows;
    bool headerDone = false;
    for (int page = 0; page < pageCount(); ++page) {
        const PageSpan span = m_pages[size_t(page)];
        for (qsizetype i = span.first; i < span.first + span.count; ++i) {
            const Placed& pl = m_placed[size_t(i)];
            const ReportBand& band = m_tpl.bands[pl.band];
            const BandKind kind = band.kind;
            const bool header = kind == BandKind::ColumnHeader;
            // The column header goes into the sheet once, at its first placement. Titles, page
            // headers and page footers are left out.
            if (header && headerDone)
                continue;
            if (!header && kind != BandKind::Detail && kind != BandKind::GroupHeader
                && kind != BandKind::GroupFooter && kind != BandKind::Summary)
                continue;
            headerDone = headerDone || header;
            QList<QPair<QRectF, QString>> cells;
            for (const ReportItem& it : band.items)
                if (it.kind == ItemKind::Text || it.kind == ItemKind::Field)
                    cells.append({it.rect, itemText(it, band, pl, page)});
            std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first.x() < b.first.x(); });
            if (kind == BandKind::Detail || grid.isEmpty()) {
                QStringList row;
                for (const auto& c : cells)
                    row << c.second;
                rows << row;
                continue;
            }
            // A band of several lines of cells (column-group titles over the column titles) gives one
            // sheet row per line; a cell standing in several lines counts in its first.
            QList<double> tops;
            for (const auto& c : cells)
                if (std::none_of(tops.cbegin(), tops.cend(), [&](double t) { return std::abs(t - c.first.top()) < 0.5; }))
                    tops << c.first.top();
            std::sort(tops.begin(), tops.end());
            for (const double top : tops) {
                QStringList row;
                for (const auto& c : cells) {
                    if (std::abs(c.first.top() - top) >= 0.5)
                        continue;
                    // A cell spanning whole columns (a caption over several) goes to the first of them;
                    // else to the column it overlaps most, else to the nearest.
                    int best = -1;
                    double bestOverlap = 0, bestDistance = 0;
                    // For example, with a grid of [10,30] and [30,60], a cell at [10,60] covers
                    // column 0 whole and takes it. A cell at [25,55] overlaps 5 and 25 mm and goes
                    // to column 1. Centre distance decides only when no column overlaps.
                    for (int g = 0; g < grid.size() && best < 0; ++g)
                        if (c.first.left() <= grid[g].first + 1e-6 && c.first.right() >= grid[g].second - 1e-6)
                            best = g;
                    const bool spans = best >= 0;
                    for (int g = 0; g < grid.size() && !spans; ++g) {
                        const double overlap = std::min(c.first.right(), grid[g].second) - std::max(c.first.left(), grid[g].first);
                        const double distance = std::abs((c.first.left() + c.first.right()) - (grid[g].first + grid[g].second));
                        if (best < 0 || overlap > bestOverlap + 1e-9 ||
                            (bestOverlap <= 1e-9 && overlap <= 1e-9 && distance < bestDistance)) {
                            best = g;
                            bestOverlap = std::max(overlap, 0.0);
                            bestDistance = distance;
                        }
                    }
                    // Earlier columns are padded with empty strings, so rows can differ in length.
                    while (row.size() <= best)
                        row << QString();
                    // Two cells over one column keep both texts.
                    row[best] = row[best].isEmpty() ? c.second : c.second.isEmpty() ? row[best] : row[best] + u' ' + c.second;
                }
                rows << row;
            }
        }
    }
    return rows;
}

} // namespace kx::printing
