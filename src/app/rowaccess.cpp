#include "app/rowaccess.h"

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

void RecordRow::addField(const QString& name, const QVariant& v, bool visible)
{
    if (!hasField(name))
        m_order << name;
    m_values[name.toUpper()] = v;
    setVisible(name, visible);
}

void RecordRow::setVisible(const QString& name, bool visible)
{
    if (visible)
        m_hidden.remove(name.toUpper());
    else
        m_hidden.insert(name.toUpper());
}

} // namespace kx
