#pragma once
// The print template: page set-up, bands and the items on them. Geometry is in millimetres,
// measured from the band's top-left corner inside the page margins; fonts are in points.
// Stored as indented JSON text (".apt"), one key per line, so template changes read well in a diff.
#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QString>

namespace kx::printing {

enum class BandKind {
    ReportTitle,    // once, at the top of the first page
    PageHeader,     // at the top of every page
    ColumnHeader,   // under the page header on every page that carries detail rows
    GroupHeader,    // before the rows of each group (groupField of the band)
    Detail,         // once per row of its data set
    GroupFooter,    // after the rows of each group
    Summary,        // once, after the last row
    PageFooter,     // at the bottom of every page
};

enum class ItemKind {
    Text,      // text with [variable], [DataSet.FIELD], [FIELD], [page], [pages], [date], [time], [line]
    Field,     // one field of a data set, with a display format and an optional sum or count
    Line,      // a line from the rectangle's top-left to its bottom-right corner
    Frame,     // a rectangle
    Image,     // a picture kept in the template (PNG or JPEG bytes)
};

struct ItemFont {
    QString family = QStringLiteral("Noto Sans CJK SC");
    double size = 9.0;   // points
    bool bold = false;
    bool italic = false;
    bool operator==(const ItemFont&) const = default;
};

struct ReportItem {
    ItemKind kind = ItemKind::Text;
    QString name;            // for the designer; optional
    QRectF rect;             // mm within the band
    QString text;            // Text
    QString dataSet;         // Field: empty = the band's data set
    QString field;           // Field
    QString format;          // Field, and Text holding a single expression
    QString aggregate;       // Field: "", "sum" or "count" (over the group in group footers, all rows elsewhere)
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    ItemFont font;
    bool border = false;     // a frame around a Text or Field cell
    bool wrap = false;       // Text and Field: break long text into lines inside the cell
    double penWidth = 0.2;   // mm, for lines, frames and borders
    QByteArray image;        // Image
    bool operator==(const ReportItem&) const = default;
};

struct ReportBand {
    BandKind kind = BandKind::Detail;
    double height = 6.0;     // mm
    QString dataSet;         // Detail: the data set by its display name
    QString groupField;      // GroupHeader, GroupFooter: a group breaks when this field changes
    QList<ReportItem> items;
    bool operator==(const ReportBand&) const = default;
};

struct PageSetup {
    QString paper = QStringLiteral("A4");   // A4, A5, B5, Letter, or Custom with width and height
    double width = 210.0;                  // mm, used for Custom
    double height = 297.0;
    bool landscape = false;
    QMarginsF margins{15.0, 12.0, 15.0, 12.0};   // mm: left, top, right, bottom
    bool operator==(const PageSetup&) const = default;
};

struct ReportTemplate {
    static constexpr int FormatVersion = 1;
    QString title;           // shown in the preview and designer captions
    PageSetup page;
    QList<ReportBand> bands;

    bool operator==(const ReportTemplate&) const = default;
    bool isEmpty() const { return bands.isEmpty(); }

    // The printable page in mm (paper size after orientation).
    QSizeF paperSize() const;

    QByteArray toText() const;
    // Throws KxError with a message in the operator's words when the text is not a template.
    static ReportTemplate fromText(const QByteArray& text);

    // File access; errors are KxError with the file named in the message.
    static ReportTemplate load(const QString& path);
    void save(const QString& path) const;
};

QString bandKindName(BandKind k);      // file name of a kind ("detail", ...)
QString bandKindCaption(BandKind k);   // the designer's caption ("明细", ...)
QString itemKindName(ItemKind k);

} // namespace kx::printing
