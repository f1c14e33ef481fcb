/*
 * Converts print templates to and from indented JSON text and reads and writes them as files.
 * toText writes the page set-up and then each band with its items, leaving out most item keys that
 * are empty or at their default. fromText parses the JSON and checks the format tag and version,
 * then rebuilds the page, bands and items, throwing through damaged at the first problem found.
 * The band and item tables map kinds to their file names in both directions, and give band
 * captions for the designer. load and save wrap the text conversion with file access and name the
 * file in any error.
 */
#include "printing/reporttemplate.h"

#include "support/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageSize>
#include <QSaveFile>
#include <QStringList>

#include <cmath>

namespace kx::printing {

namespace {

// Each band kind with its file name and designer caption; writing, reading (exact, case-sensitive
// name match) and caption lookup all use this one table.
struct BandName { BandKind kind; const char* name; const char* caption; };
constexpr BandName kBandNames[] = {
    {BandKind::ReportTitle, "reportTitle", "报表标题"},
    {BandKind::PageHeader, "pageHeader", "页眉"},
    {BandKind::ColumnHeader, "columnHeader", "栏目标题"},
    {BandKind::GroupHeader, "groupHeader", "分组头"},
    {BandKind::Detail, "detail", "明细"},
    {BandKind::GroupFooter, "groupFooter", "分组尾"},
    {BandKind::Summary, "summary", "汇总"},
    {BandKind::PageFooter, "pageFooter", "页脚"},
};

// Item kinds and their file names, used both when writing and when matching a kind read from the
// file.
struct ItemName { ItemKind kind; const char* name; };
constexpr ItemName kItemNames[] = {
    {ItemKind::Text, "text"}, {ItemKind::Field, "field"}, {ItemKind::Line, "line"},
    {ItemKind::Frame, "frame"}, {ItemKind::Image, "image"},
};

// Every format problem ends here as a KxError with a common prefix, which load then extends with
// the file's path.
[[noreturn]] void damaged(const QString& why)
{
    throw KxError(QStringLiteral("打印模板格式不正确：%1").arg(why));
}

// Rounds to hundredths of a millimetre so float noise does not change the written text, e.g.
// 12.3449 becomes 12.34.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

QString alignName(Qt::Alignment a)
{
    // Right is tested before centre, so a value carrying both writes "right"; no horizontal flag
    // gives "left" and no vertical flag gives "middle".
    QString h = a & Qt::AlignRight ? "right" : a & Qt::AlignHCenter ? "center" : "left";
    QString v = a & Qt::AlignTop ? "top" : a & Qt::AlignBottom ? "bottom" : "middle";
    return h + " " + v;
}

Qt::Alignment alignFromName(const QString& s)
{
    Qt::Alignment a;
    // Matches by substring, so unknown or empty text falls back to AlignLeft | AlignVCenter, the
    // same as ReportItem's default.
    a |= s.contains("right") ? Qt::AlignRight : s.contains("center") ? Qt::AlignHCenter : Qt::AlignLeft;
    a |= s.contains("top") ? Qt::AlignTop : s.contains("bottom") ? Qt::AlignBottom : Qt::AlignVCenter;
    return a;
}

// Four numbers on one line ("x y width height", mm) keep an item's geometry readable in a diff.
QString numbers(std::initializer_list<double> values)
{
    QStringList parts;
    for (double v : values)
        parts << QString::number(round2(v), 'g', 10);
    return parts.join(' ');
}

QList<double> numbersFrom(const QJsonValue& v, const QString& what)
{
    QList<double> out;
    // Empty parts are skipped, so repeated spaces are accepted; a missing or non-string value
    // gives no numbers at all and fails the count check below.
    for (const QString& p : v.toString().split(' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        out << p.toDouble(&ok);
        if (!ok)
            damaged(QStringLiteral("%1应为四个数").arg(what));
    }
    if (out.size() != 4)
        damaged(QStringLiteral("%1应为四个数").arg(what));
    return out;
}

QString rectText(const QRectF& r) { return numbers({r.x(), r.y(), r.width(), r.height()}); }

QRectF rectFrom(const QJsonValue& v)
{
    const QList<double> a = numbersFrom(v, QStringLiteral("项目位置"));
    // Only width and height must be non-negative; x and y may be negative.
    if (a[2] < 0 || a[3] < 0)
        damaged(QStringLiteral("项目的宽度和高度不能为负数"));
    return QRectF(a[0], a[1], a[2], a[3]);
}

QJsonObject itemToJson(const ReportItem& it)
{
    // A default item supplies the pen width to compare against, so the default 0.2 is left out of
    // the file.
    const ReportItem def;
    QJsonObject o;
    o["kind"] = itemKindName(it.kind);
    if (!it.name.isEmpty())
        o["name"] = it.name;
    o["rect"] = rectText(it.rect);
    // Text items always carry "text", even when empty; other kinds write it only when they have
    // some.
    if (it.kind == ItemKind::Text || !it.text.isEmpty())
        o["text"] = it.text;
    if (!it.dataSet.isEmpty())
        o["dataSet"] = it.dataSet;
    if (!it.field.isEmpty())
        o["field"] = it.field;
    if (!it.format.isEmpty())
        o["format"] = it.format;
    if (!it.aggregate.isEmpty())
        o["aggregate"] = it.aggregate;
    // Alignment and font are written only for Text and Field items; bold and italic appear only
    // when set, since reading takes false when they are absent.
    if (it.kind == ItemKind::Text || it.kind == ItemKind::Field) {
        o["align"] = alignName(it.align);
        QJsonObject f;
        f["family"] = it.font.family;
        f["size"] = it.font.size;
        if (it.font.bold)
            f["bold"] = true;
        if (it.font.italic)
            f["italic"] = true;
        o["font"] = f;
    }
    if (it.border)
        o["border"] = true;
    if (it.wrap)
        o["wrap"] = true;
    if (it.penWidth != def.penWidth)
        o["penWidth"] = it.penWidth;
    // Image bytes are kept as a base64 string inside the JSON.
    if (!it.image.isEmpty())
        o["image"] = QString::fromLatin1(it.image.toBase64());
    return o;
}

ReportItem itemFromJson(const QJsonObject& o)
{
    ReportItem it;
    const QString kind = o["kind"].toString();
    bool known = false;
    for (const auto& n : kItemNames)
        if (kind == n.name) {
            it.kind = n.kind;
            known = true;
        }
    // An unknown or missing kind is refused rather than read as the default Text.
    if (!known)
        damaged(QStringLiteral("未知的项目类型“%1”").arg(kind));
    it.name = o["name"].toString();
    it.rect = rectFrom(o["rect"]);
    it.text = o["text"].toString();
    it.dataSet = o["dataSet"].toString();
    it.field = o["field"].toString();
    it.format = o["format"].toString();
    it.aggregate = o["aggregate"].toString();
    // An absent align or font keeps the item's defaults, and a font object lacking family or size
    // keeps those defaults too.
    if (o.contains("align"))
        it.align = alignFromName(o["align"].toString());
    if (o.contains("font")) {
        const QJsonObject f = o["font"].toObject();
        it.font.family = f["family"].toString(it.font.family);
        it.font.size = f["size"].toDouble(it.font.size);
        it.font.bold = f["bold"].toBool();
        it.font.italic = f["italic"].toBool();
    }
    it.border = o["border"].toBool();
    it.wrap = o["wrap"].toBool();
    // A missing pen width keeps the default 0.2 mm.
    it.penWidth = o["penWidth"].toDouble(it.penWidth);
    if (o.contains("image"))
        it.image = QByteArray::fromBase64(o["image"].toString().toLatin1());
    return it;
}

} // namespace

QString bandKindName(BandKind k)
{
    for (const auto& n : kBandNames)
        if (n.kind == k)
            return QString::fromLatin1(n.name);
    // A kind not in the table gives an empty string.
    return QString();
}

QString bandKindCaption(BandKind k)
{
    for (const auto& n : kBandNames)
        if (n.kind == k)
            return QString::fromUtf8(n.caption);
    return QString();
}

QString itemKindName(ItemKind k)
{
    for (const auto& n : kItemNames)
        if (n.kind == k)
            return QString::fromLatin1(n.name);
    return QString();
}

QSizeF ReportTemplate::paperSize() const
{
    QSizeF s(page.width, page.height);
    // Only "Custom" (in any case) uses width and height. A5, A3 and B5 match case-sensitively and
    // Letter in any case; any other name gives A4.
    if (page.paper.compare("Custom", Qt::CaseInsensitive) != 0) {
        QPageSize::PageSizeId id = QPageSize::A4;
        if (page.paper == "A5") id = QPageSize::A5;
        else if (page.paper == "A3") id = QPageSize::A3;
        else if (page.paper == "B5") id = QPageSize::B5;
        else if (page.paper.compare("Letter", Qt::CaseInsensitive) == 0) id = QPageSize::Letter;
        s = QPageSize(id).size(QPageSize::Millimeter);
    }
    // Orientation swaps the sides after the size is chosen, e.g. A4's 210 × 297 becomes 297 × 210.
    if (page.landscape)
        s.transpose();
    return s;
}

QByteArray ReportTemplate::toText() const
{
    QJsonObject root;
    root["format"] = "kx-report";
    root["version"] = FormatVersion;
    root["title"] = title;
    QJsonObject p;
    p["paper"] = page.paper;
    // Width and height are written only for Custom paper, the only case in which paperSize reads
    // them.
    if (page.paper.compare("Custom", Qt::CaseInsensitive) == 0) {
        p["width"] = page.width;
        p["height"] = page.height;
    }
    p["landscape"] = page.landscape;
    // Margins go as one four-number line in the order left, top, right, bottom, which fromText
    // reads back in the same order.
    p["margins"] = numbers({page.margins.left(), page.margins.top(), page.margins.right(), page.margins.bottom()});
    root["page"] = p;
    QJsonArray bs;
    for (const ReportBand& b : bands) {
        QJsonObject o;
        o["kind"] = bandKindName(b.kind);
        o["height"] = round2(b.height);
        if (!b.dataSet.isEmpty())
            o["dataSet"] = b.dataSet;
        if (!b.groupField.isEmpty())
            o["groupField"] = b.groupField;
        QJsonArray items;
        for (const ReportItem& it : b.items)
            items.append(itemToJson(it));
        o["items"] = items;
        bs.append(o);
    }
    root["bands"] = bs;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ReportTemplate ReportTemplate::fromText(const QByteArray& text)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (doc.isNull() || !doc.isObject())
        damaged(QStringLiteral("第 %1 个字符处无法解析").arg(err.offset));
    const QJsonObject root = doc.object();
    if (root["format"].toString() != "kx-report")
        damaged(QStringLiteral("不是本系统的报表模板"));
    // A missing version reads as 0 and is refused, as is any version newer than FormatVersion.
    const int version = root["version"].toInt();
    if (version < 1 || version > FormatVersion)
        damaged(QStringLiteral("模板版本 %1 不受支持").arg(version));
    ReportTemplate t;
    t.title = root["title"].toString();
    const QJsonObject p = root["page"].toObject();
    t.page.paper = p["paper"].toString(t.page.paper);
    t.page.width = p["width"].toDouble(t.page.width);
    t.page.height = p["height"].toDouble(t.page.height);
    t.page.landscape = p["landscape"].toBool();
    if (p.contains("margins")) {
        const QList<double> m = numbersFrom(p["margins"], QStringLiteral("页边距"));
        t.page.margins = QMarginsF(m[0], m[1], m[2], m[3]);
    }
    const QSizeF paper = t.paperSize();
    // At least 10 mm must remain inside the margins each way: A4 portrait with 15 mm side margins
    // has 210 > 15 + 15 + 10 and passes, while 100 mm side margins would fail.
    if (paper.width() <= t.page.margins.left() + t.page.margins.right() + 10
        || paper.height() <= t.page.margins.top() + t.page.margins.bottom() + 10)
        damaged(QStringLiteral("纸张尺寸或页边距不合理"));
    for (const QJsonValue& bv : root["bands"].toArray()) {
        const QJsonObject o = bv.toObject();
        ReportBand b;
        const QString kind = o["kind"].toString();
        bool known = false;
        for (const auto& n : kBandNames)
            if (kind == n.name) {
                b.kind = n.kind;
                known = true;
            }
        if (!known)
            damaged(QStringLiteral("未知的栏类型“%1”").arg(kind));
        // A missing height reads as -1 and fails; a band may be 0 mm but no taller than the paper
        // after orientation.
        b.height = o["height"].toDouble(-1);
        if (b.height < 0 || b.height > paper.height())
            damaged(QStringLiteral("栏高度不合理"));
        b.dataSet = o["dataSet"].toString();
        b.groupField = o["groupField"].toString();
        for (const QJsonValue& iv : o["items"].toArray())
            b.items.append(itemFromJson(iv.toObject()));
        t.bands.append(b);
    }
    return t;
}

ReportTemplate ReportTemplate::load(const QString& path)
{
    QFile f(path);
    // A missing file and one that cannot be opened give separate messages, each with the absolute
    // path.
    if (!f.exists())
        throw KxError(QStringLiteral("打印模板文件不存在：%1").arg(QFileInfo(path).absoluteFilePath()));
    if (!f.open(QIODevice::ReadOnly))
        throw KxError(QStringLiteral("不能打开打印模板文件：%1").arg(QFileInfo(path).absoluteFilePath()));
    try {
        return fromText(f.readAll());
    } catch (const KxError& e) {
        throw KxError(e.message() + QStringLiteral("\n文件：") + QFileInfo(path).absoluteFilePath());
    }
}

void ReportTemplate::save(const QString& path) const
{
    // QSaveFile replaces the file only at commit, so a failed open, write or commit leaves the
    // previous template in place and gives one error.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(toText()) < 0 || !f.commit())
        throw KxError(QStringLiteral("不能保存打印模板文件：%1").arg(QFileInfo(path).absoluteFilePath()));
}

} // namespace kx::printing
