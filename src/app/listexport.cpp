/*
 * Exports the rows of an item model, flat or tree, as a BIFF spreadsheet, tab-separated UTF-8
 * text, HTML, or GBK-encoded SYLK. outColumns decides which columns are written and how each is
 * typed. walkRows visits every row depth first, and cellValue reads each cell, with a fast path
 * for RowStoreModel. Cell text comes from displayText, or from the view's delegate when a
 * ShownText is given. exportTreeList and exportGrid ask for a file name, confirm replacing an
 * existing file, and write through QSaveFile.
 */
#include "app/listexport.h"

#include "support/biffwriter.h"
#include "support/errors.h"
#include "support/gbk.h"
#include "support/services.h"
#include "support/apptitle.h"
#include "widgets/listviews.h"
#include "widgets/rowstore.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QIdentityProxyModel>
#include <QPointer>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kx {

namespace {

// Int and Real cells are written as numbers: BIFF number records, bare SYLK values, and
// right-aligned HTML cells. Text cells are written as labels.
enum class CellKind { Int, Real, Text };

// One column of the export: the model section it reads (-1: none) and how its values are written.
struct OutColumn {
    // A field that is missing from the model keeps -1, so every cell of that column reads as an
    // empty value.
    int section = -1;
    CellKind kind = CellKind::Text;
    QString title;
    QString group;      // column-group (band) title over the column
    // Only the SYLK writer uses the width; a width of 0 or less emits no width record.
    int width = 0;
};

// True when any exported column stands in a group: the file then carries a row of group titles over
// the column titles, each group's title over the first of its adjacent columns.
bool anyGroup(const QList<OutColumn>& cols)
{
    return std::any_of(cols.cbegin(), cols.cend(), [](const OutColumn& c) { return !c.group.isEmpty(); });
}

bool startsGroup(const QList<OutColumn>& cols, int c)
{
    // With groups "A", "A", "", "B", this is true at columns 0 and 3 only.
    return !cols[c].group.isEmpty() && (c == 0 || cols[c - 1].group != cols[c].group);
}

CellKind kindOfType(int typeId)
{
    // Every other type, including dates, strings and bools, falls through to Text.
    switch (typeId) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return CellKind::Int;
    case QMetaType::Double: case QMetaType::Float:
        return CellKind::Real;
    default:
        return CellKind::Text;
    }
}

void loadAll(QAbstractItemModel* model, const QModelIndex& parent = {})
{
    // Lazily filled models are drained first, so that rowCount covers every row and not just the
    // first batch.
    while (model->canFetchMore(parent))
        model->fetchMore(parent);
}

// Every row of the model in display order, depth first: f(parentIndex, row).
template <typename F>
void walkRows(QAbstractItemModel* model, const QModelIndex& parent, F&& f)
{
    // A row store is flat: its rows are walked without asking each one for children.
    if (auto* rs = qobject_cast<RowStoreModel*>(model); rs && !parent.isValid()) {
        // fetchAll comes before rowCount so that all the rows the store can load are counted.
        rs->fetchAll();
        const int n = rs->rowCount();
        for (int r = 0; r < n; ++r)
            f(parent, r);
        return;
    }
    loadAll(model, parent);
    const int n = model->rowCount(parent);
    for (int r = 0; r < n; ++r) {
        f(parent, r);
        // Children hang off the column-0 index of a row, so that index is the one asked for
        // children.
        const QModelIndex first = model->index(r, 0, parent);
        if (model->hasChildren(first))
            walkRows(model, first, f);
    }
}

// Counts the same rows walkRows visits, so the limit check matches what is written. For example,
// three top rows, one of them with two children, count as 5.
qint64 countRows(QAbstractItemModel* model, const QModelIndex& parent = {})
{
    if (auto* rs = qobject_cast<RowStoreModel*>(model); rs && !parent.isValid()) {
        rs->fetchAll();
        return rs->rowCount();
    }
    loadAll(model, parent);
    qint64 n = model->rowCount(parent);
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (model->hasChildren(i))
            n += countRows(model, i);
    }
    return n;
}

QList<OutColumn> outColumns(QAbstractItemModel* model, const ListColumns& columns, bool shownOnly)
{
    // An empty column list means every column of the model, as ListColumns::fromModel lists them.
    const ListColumns cols = columns.isEmpty() ? ListColumns::fromModel(model) : columns;
    QList<OutColumn> out;
    for (int i = 0; i < cols.size(); ++i) {
        const ListColumn& c = cols.at(i);
        const int s = modelSectionOf(model, c.field);
        // The text, HTML and SYLK writers pass shownOnly and drop hidden or unmatched columns. The
        // BIFF writer keeps them, and an unmatched one gives empty cells.
        if (shownOnly && (!c.visible || s < 0))
            continue;
        // A figure the operator may not see does not leave the program either.
        if (ListColumnsHost::isWithheld(c.field))
            continue;
        OutColumn o;
        o.section = s;
        o.title = c.caption.isEmpty() ? c.field : c.caption;
        o.group = c.group;
        o.width = c.width;
        // The header's FieldTypeRole decides the type first. Otherwise the first top row's value
        // type decides. An empty model without a header type leaves the column as Text.
        if (s >= 0) {
            const QVariant t = model->headerData(s, Qt::Horizontal, FieldTypeRole);
            if (t.isValid())
                o.kind = kindOfType(t.toInt());
            else if (model->rowCount() > 0)
                o.kind = kindOfType(model->index(0, s).data(Qt::EditRole).metaType().id());
        }
        out << o;
    }
    return out;
}

QVariant cellValue(QAbstractItemModel* model, RowStoreModel* rs, const QModelIndex& parent, int row, int section)
{
    if (section < 0)
        return {};
    // Top-level rows of a row store are read straight from the store rather than through model
    // indexes.
    if (rs && !parent.isValid())
        return rs->value(row, section);
    return model->index(row, section, parent).data(Qt::EditRole);
}

QString displayText(const QVariant& v)
{
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float:
        // Writes the shortest text that reads back to the same double, so 0.1 becomes "0.1".
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::Bool:
        // Bools are written as "True" or "False" whatever the locale.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

void writeAll(QIODevice& out, const QByteArray& bytes)
{
    // A short write counts as a failure and raises KxError with the device's error text.
    if (out.write(bytes) != bytes.size())
        throw KxError(QStringLiteral("写入文件出错：%1").arg(out.errorString()));
}

// Collects output and hands it to the device in large pieces.
class Sink {
public:
    // The buffer is reserved at 64 KiB, the same size at which put(QByteArray) flushes.
    explicit Sink(QIODevice& out) : m_out(out) { m_buf.reserve(1 << 16); }
    ~Sink() = default;
    void put(const QByteArray& b)
    {
        m_buf.append(b);
        // Only this overload flushes; the Latin-1 and char overloads just append until the next
        // flush. The destructor does not flush, so each writer ends with flush(), and bytes still
        // buffered when a writer throws are not written.
        if (m_buf.size() >= (1 << 16))
            flush();
    }
    void put(QLatin1StringView s) { m_buf.append(s.data(), s.size()); }
    void put(char c) { m_buf.append(c); }
    void flush()
    {
        writeAll(m_out, m_buf);
        m_buf.clear();
    }

private:
    QIODevice& m_out;
    QByteArray m_buf;
};

QString htmlEscape(const QString& s) { return s.toHtmlEscaped(); }

} // namespace

QString exportFileStem(const QString& prefix, const QDate& day)
{
    // The numbers are not zero-padded: month 3 and day 7 add "37" after the four-digit year.
    return prefix + QString::number(day.year()) + QString::number(day.month()) + QString::number(day.day());
}

void writeListXls(QIODevice& out, bool withCaptions, QAbstractItemModel* model, const ListColumns& columns)
{
    const QList<OutColumn> cols = outColumns(model, columns, false);
    // Caption rows count toward the limit: 10 data rows with groups make 12.
    const qint64 rows = countRows(model) + (withCaptions ? (anyGroup(cols) ? 2 : 1) : 0);
    if (rows > BiffWriter::MaxRows)
        throw KxError(QStringLiteral("共有%1行数据，超过了Excel文件能容纳的%2行，请缩小查询范围后再导出！")
                          .arg(rows)
                          .arg(BiffWriter::MaxRows));
    if (cols.size() > BiffWriter::MaxColumns)
        throw KxError(QStringLiteral("列数超过了Excel文件能容纳的上限，无法导出！"));
    auto* rs = qobject_cast<RowStoreModel*>(model);
    BiffWriter w(&out);
    w.bof();
    int row = 0;
    if (withCaptions) {
        if (anyGroup(cols)) {
            for (int c = 0; c < cols.size(); ++c)
                if (startsGroup(cols, c))
                    w.label(row, c, cols[c].group);
            // With groups present, group titles take row 0 and column titles row 1.
            ++row;
        }
        for (int c = 0; c < cols.size(); ++c)
            w.label(row, c, cols[c].title);
        // With no columns nothing is written on a row, so the row index does not advance.
        if (!cols.isEmpty())
            ++row;
    }
    walkRows(model, {}, [&](const QModelIndex& parent, int r) {
        for (int c = 0; c < cols.size(); ++c) {
            const OutColumn& oc = cols[c];
            const QVariant v = cellValue(model, rs, parent, r, oc.section);
            switch (oc.kind) {
            // A null value converts to 0, so an empty numeric cell is written as 0 here.
            case CellKind::Int: w.integer(row, c, v.toLongLong()); break;
            case CellKind::Real: w.number(row, c, v.toDouble()); break;
            case CellKind::Text: w.label(row, c, displayText(v)); break;
            }
        }
        if (!cols.isEmpty())
            ++row;
    });
    w.eof();
    w.flush();
}

void writeListXls(const QString& fileName, bool withCaptions, QAbstractItemModel* model, const ListColumns& columns)
{
    // Any existing file is removed first. If the removal fails it is ignored, and opening the file
    // then decides success.
    QFile::remove(fileName);
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw KxError(QStringLiteral("不能创建文件：%1").arg(fileName));
    writeListXls(f, withCaptions, model, columns);
}

// Returns an empty function when the view shows neither the model nor an identity proxy over it.
// Callers then format values with displayText alone.
ShownText shownTextOf(const QAbstractItemView& view, const QAbstractItemModel* model)
{
    // Only a view over the model itself, or over a proxy that keeps its columns, draws the model's cells;
    // the delegate of each column, or the view's, says what it draws.
    const auto* proxy = qobject_cast<const QIdentityProxyModel*>(view.model());
    if (!model || (view.model() != model && !(proxy && proxy->sourceModel() == model)))
        return {};
    // A QPointer lets the returned function outlive the view: once the view is destroyed it
    // returns nullopt instead of reaching the view.
    const QPointer<const QAbstractItemView> v(&view);
    return [v](const QModelIndex& index) -> std::optional<QString> {
        if (!v)
            return std::nullopt;
        QAbstractItemDelegate* d = v->itemDelegateForColumn(index.column());
        if (!d)
            d = v->itemDelegate();
        // Only delegates that implement CellTextDelegate supply text; any other delegate yields
        // nullopt, so the value is formatted with displayText.
        if (const auto* drawn = dynamic_cast<const CellTextDelegate*>(d))
            return drawn->cellText(index);
        return std::nullopt;
    };
}

namespace {

// A cell's text for the text writers: as the list shows it where it draws a text of its own.
QString cellText(QAbstractItemModel* model, RowStoreModel* rs, const QModelIndex& parent, int row, int section,
                 const ShownText& shown)
{
    const QVariant v = cellValue(model, rs, parent, row, section);
    // Null values and unmatched columns skip the delegate, so empty cells stay empty.
    if (shown && section >= 0 && !v.isNull())
        if (std::optional<QString> t = shown(model->index(row, section, parent)))
            return *t;
    return displayText(v);
}

} // namespace

void writeListText(QIODevice& out, QAbstractItemModel* model, const ListColumns& columns, const ShownText& shown)
{
    const QList<OutColumn> cols = outColumns(model, columns, true);
    auto* rs = qobject_cast<RowStoreModel*>(model);
    Sink s(out);
    for (int c = 0; c < cols.size(); ++c) {
        if (c)
            s.put('\t');
        // Column titles are written as UTF-8 without a byte order mark.
        s.put(cols[c].title.toUtf8());
    }
    s.put('\n');
    walkRows(model, {}, [&](const QModelIndex& parent, int r) {
        for (int c = 0; c < cols.size(); ++c) {
            if (c)
                s.put('\t');
            QString t = cellText(model, rs, parent, r, cols[c].section, shown);
            // Tabs and line breaks become spaces, so each row stays one line with the same number
            // of fields.
            if (t.contains(u'\t') || t.contains(u'\n') || t.contains(u'\r')) {
                t.replace(u'\t', u' ');
                t.replace(u'\r', u' ');
                t.replace(u'\n', u' ');
            }
            s.put(t.toUtf8());
        }
        s.put('\n');
    });
    s.flush();
}

void writeListHtml(QIODevice& out, QAbstractItemModel* model, const ListColumns& columns, const QString& title,
                   const ShownText& shown)
{
    const QList<OutColumn> cols = outColumns(model, columns, true);
    auto* rs = qobject_cast<RowStoreModel*>(model);
    Sink s(out);
    s.put(QLatin1StringView("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>"));
    s.put(htmlEscape(title).toUtf8());
    s.put(QLatin1StringView("</title>\n</head>\n<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n"));
    if (anyGroup(cols)) {
        // Group titles span their columns; a column outside any group spans both title rows.
        s.put(QLatin1StringView("<tr>"));
        for (int c = 0; c < cols.size(); ++c) {
            if (cols[c].group.isEmpty()) {
                s.put(QLatin1StringView("<th rowspan=\"2\">"));
                s.put(htmlEscape(cols[c].title).toUtf8());
                s.put(QLatin1StringView("</th>"));
            } else if (startsGroup(cols, c)) {
                // With groups "A", "A", "B", column 0 gets colspan 2, column 1 writes nothing, and
                // column 2 gets colspan 1.
                int span = 1;
                while (c + span < cols.size() && cols[c + span].group == cols[c].group)
                    ++span;
                s.put("<th colspan=\"" + QByteArray::number(span) + "\">");
                s.put(htmlEscape(cols[c].group).toUtf8());
                s.put(QLatin1StringView("</th>"));
            }
        }
        s.put(QLatin1StringView("</tr>\n"));
    }
    s.put(QLatin1StringView("<tr>"));
    for (const OutColumn& c : cols) {
        // Ungrouped columns already span both header rows from the first row, so they are skipped
        // here.
        if (anyGroup(cols) && c.group.isEmpty())
            continue;
        s.put(QLatin1StringView("<th>"));
        s.put(htmlEscape(c.title).toUtf8());
        s.put(QLatin1StringView("</th>"));
    }
    s.put(QLatin1StringView("</tr>\n"));
    walkRows(model, {}, [&](const QModelIndex& parent, int r) {
        s.put(QLatin1StringView("<tr>"));
        for (const OutColumn& c : cols) {
            s.put(c.kind == CellKind::Text ? QLatin1StringView("<td>") : QLatin1StringView("<td align=\"right\">"));
            s.put(htmlEscape(cellText(model, rs, parent, r, c.section, shown)).toUtf8());
            s.put(QLatin1StringView("</td>"));
        }
        s.put(QLatin1StringView("</tr>\n"));
    });
    s.put(QLatin1StringView("</table>\n</body>\n</html>\n"));
    s.flush();
}

void writeListSylk(QIODevice& out, QAbstractItemModel* model, const ListColumns& columns)
{
    const QList<OutColumn> cols = outColumns(model, columns, true);
    auto* rs = qobject_cast<RowStoreModel*>(model);
    gbk::Encoder encoder;
    Sink s(out);
    // "ID;PWXL;N;E" is the SYLK file header.
    s.put(QLatin1StringView("ID;PWXL;N;E\r\n"));
    for (int c = 0; c < cols.size(); ++c)
        if (cols[c].width > 0)
            s.put("F;W" + QByteArray::number(c + 1) + ' ' + QByteArray::number(c + 1) + ' ' +
                  QByteArray::number(cols[c].width) + "\r\n");
    // Each cell line starts "C;Y<row>;X<column>;K": the row part is built once a row, the column
    // parts once an export.
    QList<QByteArray> columnPart;
    for (int c = 0; c < cols.size(); ++c)
        columnPart << ";X" + QByteArray::number(c + 1) + ";K";
    QByteArray line;
    QByteArray rowPart;
    auto cell = [&](int x) {
        line.truncate(0);   // keeps the buffer
        line += rowPart;
        line += columnPart[x];
    };
    auto text = [&](int x, const QString& v) {
        cell(x);
        line += '"';
        const qsizetype at = line.size();
        // Cell text is encoded as GBK, straight into the line after the opening quote.
        encoder.append(v, line);
        // Semicolons are doubled; line breaks and double quotes would end the field.
        bool plain = true;
        // The encoded bytes are scanned first. Only when a special byte is present is a cleaned
        // copy of the text encoded over the first attempt.
        for (qsizetype i = at; i < line.size(); ++i) {
            const char ch = line[i];
            if (ch == ';' || ch == '\r' || ch == '\n' || ch == '"') {
                plain = false;
                break;
            }
        }
        if (!plain) {
            QString t = v;
            t.replace(u';', QStringLiteral(";;"));
            t.replace(u'\r', u' ');
            t.replace(u'\n', u' ');
            // Double quotes become single quotes, because a double quote would close the field.
            t.replace(u'"', u'\'');
            line.truncate(at);
            encoder.append(t, line);
        }
        line += "\"\r\n";
        s.put(line);
    };
    // Rows are numbered from 1: the group row is Y1 and the titles are Y2 when groups exist,
    // otherwise the titles are Y1.
    int y = 1;
    if (anyGroup(cols)) {
        rowPart = "C;Y1";
        for (int c = 0; c < cols.size(); ++c)
            if (startsGroup(cols, c))
                text(c, cols[c].group);
        y = 2;
    }
    rowPart = "C;Y" + QByteArray::number(y);
    for (int c = 0; c < cols.size(); ++c)
        text(c, cols[c].title);
    walkRows(model, {}, [&](const QModelIndex& parent, int r) {
        ++y;
        rowPart = "C;Y";
        rowPart += QByteArray::number(y);
        for (int c = 0; c < cols.size(); ++c) {
            const OutColumn& oc = cols[c];
            const QVariant v = cellValue(model, rs, parent, r, oc.section);
            // A null value writes no cell record, so the SYLK cell stays empty.
            if (v.isNull())
                continue;
            if (oc.kind == CellKind::Text) {
                text(c, displayText(v));
            } else {
                cell(c);
                // A Real column whose value is not a double, for example a string, is written
                // through displayText as Latin-1.
                if (oc.kind == CellKind::Int)
                    line += QByteArray::number(v.toLongLong());
                else if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
                    line += QByteArray::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
                else
                    line += displayText(v).toLatin1();
                line += "\r\n";
                s.put(line);
            }
        }
    });
    // The "E" record ends the SYLK file.
    s.put(QLatin1StringView("E\r\n"));
    s.flush();
}

bool confirmReplace(const QString& fileName)
{
    // A name with no existing file needs no question.
    if (!QFileInfo::exists(fileName))
        return true;
    MessageRequest q;
    q.text = fileName + QStringLiteral("已经存在") + u'\n' + QStringLiteral("确认要替换吗？");
    q.caption = appTitle();
    q.icon = BoxIcon::Information;
    q.buttons = BoxButtons::YesNo;
    q.defaultButton = BoxAnswer::No;
    if (Services::messages().show(q) != BoxAnswer::Yes)
        return false;
    // The old file is deleted once the operator answers Yes. If deletion fails, a message is shown
    // and false is returned.
    if (!QFile::remove(fileName)) {
        MessageRequest m;
        m.text = QStringLiteral("不能对该文件操作！") + u'\n' + QStringLiteral("请检查该文件是否被其它程序打开或者是系统错误！");
        m.caption = appTitle();
        m.icon = BoxIcon::Information;
        Services::messages().show(m);
        return false;
    }
    return true;
}

namespace {

// Writes through a temporary file so a failed export never leaves half a file under the chosen name.
template <typename F>
void writeFile(const QString& fileName, F&& body)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit; when the object
    // is destroyed uncommitted, including when body throws, the temporary file is discarded.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        throw KxError(QStringLiteral("不能创建文件：%1").arg(fileName));
    body(static_cast<QIODevice&>(f));
    if (!f.commit())
        throw KxError(QStringLiteral("写入文件出错：%1").arg(fileName));
}

} // namespace

bool exportTreeList(TreeList& list, int kind, const QString& prefix)
{
    QString filter;
    switch (kind) {
    // Kind 0 is XLS, 1 is text and 2 is HTML; any other kind returns false before any dialog
    // opens.
    case 0: filter = QStringLiteral("EXCEL文件 (*.xls *.XLS)"); break;
    case 1: filter = QStringLiteral("文本文件 (*.TXT *.txt)"); break;
    case 2: filter = QStringLiteral("HTML文件 (*.HTML *.html)"); break;
    default: return false;
    }
    const QString stem = exportFileStem(prefix, Services::clock().today());
    QString file = Services::files().saveFile(QStringLiteral("保存"), stem, filter);
    if (file.isEmpty())
        return false;
    // A suffix is added only when none was typed. A typed suffix is kept, and the format still
    // follows kind.
    if (QFileInfo(file).suffix().isEmpty())
        file += kind == 0 ? QStringLiteral(".xls") : kind == 1 ? QStringLiteral(".txt") : QStringLiteral(".html");
    if (!confirmReplace(file))
        return false;
    QAbstractItemModel* model = list.sourceModel();
    if (!model)
        return false;
    // The band titles over the columns go into the file as column groups.
    ListColumns cols = list.columns();
    if (!list.bands().isEmpty())
        for (int i = 0; i < cols.size(); ++i)
            cols[i].group = list.bands().value(cols[i].bandIndex);
    writeFile(file, [&](QIODevice& out) {
        if (kind == 0)
            writeListXls(out, true, model, cols);
        else if (kind == 1)
            writeListText(out, model, cols, shownTextOf(list, model));
        else
            writeListHtml(out, model, cols, prefix, shownTextOf(list, model));
    });
    return true;
}

bool exportGrid(Grid& grid, const QString& prefix, const QString& title)
{
    const QString stem = exportFileStem(prefix, Services::clock().today());
    QString file = Services::files().saveFile(title, stem,
                                              QStringLiteral("execl file (*.xls);;html file (*.html)"));
    if (file.isEmpty())
        return false;
    const QString suffix = QFileInfo(file).suffix().toLower();
    // Only an "html" or "htm" suffix selects HTML. Any other suffix, and a name that had none and
    // now ends in ".xls", gets SYLK text.
    if (suffix.isEmpty())
        file += QStringLiteral(".xls");
    const bool html = suffix == u"html" || suffix == u"htm";
    if (!confirmReplace(file))
        return false;
    QAbstractItemModel* model = grid.sourceModel();
    if (!model)
        return false;
    writeFile(file, [&](QIODevice& out) {
        if (html)
            writeListHtml(out, model, grid.columns(), prefix, shownTextOf(grid, model));
        else
            writeListSylk(out, model, grid.columns());
    });
    return true;
}

} // namespace kx
