/*
 * Gives a designer window one editing interface over a Report's template. Each mutator reaches the
 * ReportTemplate through layout(), changes a band, an item or the page setup, and ends with
 * touch(), which sets the modified flag and emits changed(). Bands are addressed by their index in
 * layout().bands, and items by their index within that band's items. save() writes the template
 * and clears the flag; it does not emit changed().
 */
#include "printing/designermodel.h"

#include "printing/report.h"
#include "support/errors.h"

#include <algorithm>

namespace kx::printing {

// The Report is held as a raw pointer and is never deleted here, so it must outlive the model;
// every call goes through it.
DesignerModel::DesignerModel(Report* report, QObject* parent) : QObject(parent), m_report(report) {}

ReportTemplate& DesignerModel::layout() { return m_report->layout(); }
const ReportTemplate& DesignerModel::layout() const { return m_report->layout(); }

QStringList DesignerModel::dataSets() const { return m_report->dataSetNames(); }

QStringList DesignerModel::fields(const QString& dataSet) const
{
    const ReportSource* s = m_report->dataSet(dataSet);
    // An unknown data-set name yields an empty list rather than an error.
    return s ? s->fieldNames() : QStringList();
}

void DesignerModel::touch()
{
    // Every mutator ends here, so isModified() stays true until a successful save().
    m_modified = true;
    Q_EMIT changed();
}

int DesignerModel::addBand(BandKind kind, double height)
{
    auto& bands = layout().bands;
    // Finds the slot after the last band whose kind compares less than or equal to the new one.
    // For example, with kinds whose int values are 0,1,1,3, adding kind 1 stops at 3, so the new
    // band goes before the kind-3 band.
    int at = 0;
    while (at < bands.size() && int(bands[at].kind) <= int(kind))
        ++at;
    ReportBand b;
    b.kind = kind;
    b.height = std::max(0.0, height);
    // A new detail band is bound to the last offered data set, or to none when the component
    // offers none.
    if (kind == BandKind::Detail && !dataSets().isEmpty())
        b.dataSet = dataSets().last();
    bands.insert(at, b);
    touch();
    return at;
}

void DesignerModel::removeBand(int band)
{
    // Band and item indexes are not checked here; every index-taking method expects a valid one.
    layout().bands.removeAt(band);
    touch();
}

void DesignerModel::setBandHeight(int band, double height)
{
    layout().bands[band].height = std::max(0.0, height);
    touch();
}

void DesignerModel::setBandDataSet(int band, const QString& dataSet)
{
    layout().bands[band].dataSet = dataSet;
    touch();
}

void DesignerModel::setGroupField(int band, const QString& field)
{
    layout().bands[band].groupField = field;
    touch();
}

ReportItem& DesignerModel::item(int band, int item) { return layout().bands[band].items[item]; }

int DesignerModel::addItem(int band, ItemKind kind, const QRectF& rect)
{
    ReportItem it;
    it.kind = kind;
    it.rect = rect;
    if (kind == ItemKind::Text)
        it.text = QStringLiteral("文本");
    auto& items = layout().bands[band].items;
    items.append(it);
    touch();
    // The new item is appended, so its index is the last one of the band.
    return int(items.size()) - 1;
}

int DesignerModel::addField(int band, const QString& dataSet, const QString& field, const QRectF& rect)
{
    const int i = addItem(band, ItemKind::Field, rect);
    bindField(band, i, dataSet, field);
    return i;
}

void DesignerModel::removeItem(int band, int item)
{
    layout().bands[band].items.removeAt(item);
    touch();
}

void DesignerModel::moveItem(int band, int i, double dx, double dy)
{
    QRectF& r = item(band, i).rect;
    // moveTo keeps the size and clamps only the corner. For example, x 3 with dx -5 gives x 0,
    // while the width is unchanged.
    r.moveTo(std::max(0.0, r.x() + dx), std::max(0.0, r.y() + dy));
    touch();
}

void DesignerModel::setItemRect(int band, int i, const QRectF& rect)
{
    QRectF r = rect;
    // moveLeft and moveTop shift the rectangle rather than cropping it, so the width and height
    // passed in are kept.
    if (r.x() < 0) r.moveLeft(0);
    if (r.y() < 0) r.moveTop(0);
    item(band, i).rect = r;
    touch();
}

void DesignerModel::setText(int band, int i, const QString& text)
{
    item(band, i).text = text;
    touch();
}

void DesignerModel::bindField(int band, int i, const QString& dataSet, const QString& field)
{
    ReportItem& it = item(band, i);
    // Binding also turns a text or image item into a field cell. On a detail band bound to
    // "orders", binding "orders" stores an empty data-set name, while binding any other set stores
    // that set's name.
    it.kind = ItemKind::Field;
    // A cell on the detail band of its own data set needs no data-set name: it reads the printed row.
    it.dataSet = (layout().bands[band].kind == BandKind::Detail && layout().bands[band].dataSet == dataSet)
        ? QString() : dataSet;
    it.field = field;
    touch();
}

void DesignerModel::setFormat(int band, int i, const QString& format)
{
    item(band, i).format = format;
    touch();
}

void DesignerModel::setAggregate(int band, int i, const QString& aggregate)
{
    item(band, i).aggregate = aggregate;
    touch();
}

void DesignerModel::setFont(int band, int i, const ItemFont& font)
{
    item(band, i).font = font;
    touch();
}

void DesignerModel::setAlign(int band, int i, Qt::Alignment align)
{
    item(band, i).align = align;
    touch();
}

void DesignerModel::setBorder(int band, int i, bool border)
{
    item(band, i).border = border;
    touch();
}

void DesignerModel::setImage(int band, int i, const QByteArray& bytes)
{
    item(band, i).image = bytes;
    touch();
}

void DesignerModel::setPage(const PageSetup& page)
{
    layout().page = page;
    touch();
}

void DesignerModel::save(const QString& path)
{
    // An empty path falls back to the component's template path; when both are empty, a KxError is
    // thrown and nothing is written.
    const QString target = path.isEmpty() ? m_report->templatePath() : path;
    if (target.isEmpty())
        throw KxError(QStringLiteral("没有指定打印模板文件名"));
    layout().save(target);
    // This is reached only after layout().save returns, so a throwing save leaves the template
    // marked as modified.
    m_modified = false;
}

} // namespace kx::printing
