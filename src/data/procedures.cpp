/*
 * Keeps one process-wide table of procedure bodies keyed by normalised name, with the spelling
 * each was last added under, which names() lists sorted.
 */
#include "data/procedures.h"

namespace kx {

ProcRegistry& ProcRegistry::instance()
{
    static ProcRegistry registry;
    return registry;
}

QString ProcRegistry::normalise(const QString& name)
{
    QString n = name.trimmed();
    // One trailing ";1" is cut before the second trim and the upper-casing, so " get_eprice ;1"
    // becomes GET_EPRICE.
    if (n.endsWith(QLatin1String(";1")))
        n.chop(2);
    return n.trimmed().toUpper();
}

void ProcRegistry::add(const QString& name, ProcBody body)
{
    const QString key = normalise(name);
    m_bodies.insert(key, std::move(body));
    m_spelling.insert(key, name);
}

ProcBody ProcRegistry::find(const QString& name) const
{
    return m_bodies.value(normalise(name));
}

QStringList ProcRegistry::names() const
{
    QStringList out = m_spelling.values();
    out.sort();
    return out;
}

ProcBody ProcRegistry::replace(const QString& name, ProcBody body)
{
    const QString key = normalise(name);
    ProcBody old = m_bodies.value(key);
    // An empty body removes the entry, so passing back an empty old body restores an absence; the
    // spelling is kept.
    if (body)
        m_bodies.insert(key, std::move(body));
    else
        m_bodies.remove(key);
    return old;
}

} // namespace kx
