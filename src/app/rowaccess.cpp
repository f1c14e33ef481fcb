/*
 * Lets the row fillers read and write a row's fields by name through one interface, whether the
 * row is a free-standing RecordRow or the current row of a DataSet. The base class's field and
 * setField check hasField first and raise KxError naming the field when it is absent; DataSetRow
 * overrides them so the field is looked up only once, through findField. RecordRow keeps names,
 * values and visibility in three parallel lists that share one index, found by position.
 */
#include "app/rowaccess.h"

#include "data/dataset.h"
#include "support/errors.h"

#include <QSet>

namespace kx {

QVariant RowAccess::field(const QString& name) const
{
    if (!hasField(name))
        throw KxError(QStringLiteral("没有找到字段“%1”").arg(name));
    return value(name);
}

void RowAccess::setField(const QString& name, const QVariant& v)
{
    if (!hasField(name))
        throw KxError(QStringLiteral("没有找到字段“%1”").arg(name));
    setValue(name, v);
}

RecordRow::RecordRow(const QStringList& fields)
{
    for (const QString& f : fields)
        addField(f);
}

// An exact match wins over a case-insensitive one, so when both "Name" and "NAME" are present,
// each name finds its own field.
int RecordRow::position(const QString& name) const
{
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i] == name)
            return i;
    for (int i = 0; i < m_names.size(); ++i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void RecordRow::addField(const QString& name, const QVariant& v, bool visible)
{
    int i = position(name);
    // An existing name, in any case, has its value and visibility overwritten instead of being
    // added twice, which keeps the three lists the same length.
    if (i < 0) {
        i = int(m_names.size());
        m_names << name;
        m_values << QVariant();
        m_visible << true;
    }
    m_values[i] = v;
    m_visible[i] = visible;
}

void RecordRow::setVisible(const QString& name, bool visible)
{
    const int i = position(name);
    if (i >= 0)
        m_visible[i] = visible;
}

// An unknown name reads as a null value and counts as not visible; setValue and setVisible ignore
// it.
QVariant RecordRow::value(const QString& name) const
{
    const int i = position(name);
    return i < 0 ? QVariant() : m_values[i];
}

void RecordRow::setValue(const QString& name, const QVariant& v)
{
    const int i = position(name);
    if (i >= 0)
        m_values[i] = v;
}

bool RecordRow::isVisible(const QString& name) const
{
    const int i = position(name);
    return i >= 0 && m_visible[i];
}

bool DataSetRow::hasField(const QString& name) const { return m_ds.findField(name) != nullptr; }
QVariant DataSetRow::value(const QString& name) const { return m_ds.fieldByName(name).value(); }
void DataSetRow::setValue(const QString& name, const QVariant& v) { m_ds.fieldByName(name).setValue(v); }
bool DataSetRow::isVisible(const QString& name) const { return m_ds.fieldByName(name).isVisible(); }

QVariant DataSetRow::field(const QString& name) const
{
    const Field* f = m_ds.findField(name);
    if (!f)
        throw KxError(QStringLiteral("没有找到字段“%1”").arg(name));
    return f->value();
}

void DataSetRow::setField(const QString& name, const QVariant& v)
{
    Field* f = m_ds.findField(name);
    if (!f)
        throw KxError(QStringLiteral("没有找到字段“%1”").arg(name));
    f->setValue(v);
}

} // namespace kx
