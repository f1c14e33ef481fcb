/*
 * Keeps an ordered list of column settings and turns each one into a tab-separated entry and back.
 * An entry holds the field, width, caption, T or F for read-only, and a group only when one is
 * set. Columns can also be read from a model's horizontal headers. There the field name comes from
 * FieldNameRole when the model gives it, and from the display text otherwise.
 */
#include "widgets/listcolumns.h"

#include <QAbstractItemModel>

namespace kx {

int ListColumns::indexOfField(const QString& field, Qt::CaseSensitivity cs) const
{
    // The first match wins; the result is -1 when no column has the field.
    for (int i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].field.compare(field, cs) == 0)
            return i;
    return -1;
}

void ListColumns::move(int from, int to)
{
    if (from < 0 || from >= m_cols.size())
        return;
    // A target past either end goes to that end: with three columns, move(0, 10) puts the first
    // column last. The check above keeps an empty list from reaching the clamp.
    to = std::clamp(to, 0, int(m_cols.size()) - 1);
    if (from != to)
        m_cols.move(from, to);
}

QString ListColumns::toEntry(const ListColumn& c)
{
    QString e = c.field + u'\t' + QString::number(c.width) + u'\t' + c.caption + u'\t' +
                (c.readOnly ? QStringLiteral("T") : QStringLiteral("F"));
    if (!c.group.isEmpty())
        e += u'\t' + c.group;
    return e;
}

ListColumn ListColumns::fromEntry(const QString& entry)
{
    const QStringList f = entry.split(u'\t');
    ListColumn c;
    // Missing trailing parts read as empty, zero or false, so an entry holding only the field is
    // accepted.
    c.field = f.value(0).trimmed();
    c.width = f.value(1).trimmed().toInt();
    c.caption = f.value(2).trimmed();
    c.readOnly = f.value(3).trimmed().compare(QStringLiteral("T"), Qt::CaseInsensitive) == 0;
    c.group = f.value(4).trimmed();
    return c;
}

QStringList ListColumns::toEntries() const
{
    QStringList out;
    // Hidden columns are left out of the entries.
    for (const ListColumn& c : m_cols)
        if (c.visible)
            out << toEntry(c);
    return out;
}

ListColumns ListColumns::fromEntries(const QStringList& entries)
{
    ListColumns cols;
    for (const QString& e : entries)
        cols.append(fromEntry(e));
    return cols;
}

QString modelFieldName(const QAbstractItemModel* model, int section)
{
    const QVariant n = model->headerData(section, Qt::Horizontal, FieldNameRole);
    if (n.isValid())
        return n.toString();
    return model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
}

int modelSectionOf(const QAbstractItemModel* model, const QString& field)
{
    if (!model)
        return -1;
    const int n = model->columnCount();
    // Field names match without regard to case, and the first match wins.
    for (int s = 0; s < n; ++s)
        if (modelFieldName(model, s).compare(field, Qt::CaseInsensitive) == 0)
            return s;
    return -1;
}

ListColumns ListColumns::fromModel(const QAbstractItemModel* model)
{
    ListColumns cols;
    if (!model)
        return cols;
    for (int s = 0; s < model->columnCount(); ++s) {
        ListColumn c;
        c.field = modelFieldName(model, s);
        c.caption = model->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString();
        cols.append(c);
    }
    return cols;
}

} // namespace kx
