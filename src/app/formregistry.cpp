/*
 * Keeps the creators of window classes under a normalised key, so that one key finds a class
 * whatever its case and whether or not it has the leading T. The registrars are only stored when
 * handed in, and they take effect when registerAll runs them. unregisterAll forgets the classes
 * but keeps the registrars, so a later registerAll adds them all again. Each change to the classes
 * raises the revision.
 */
#include "app/formregistry.h"

#include "support/errors.h"

namespace kx {

FormRegistry& FormRegistry::instance()
{
    static FormRegistry r;
    return r;
}

QString FormRegistry::normalise(const QString& name)
{
    // Class names are "T" + the window's name: "TFormAREA" and "formAREA" are one key.
    QString n = name.trimmed().toUpper();
    // Example: "TFRMX" gives "FRMX", but "TABLE" stays "TABLE", since a T is dropped only before
    // FORM, FRM or DLG.
    if (n.size() > 1 && n.startsWith(QLatin1Char('T'))) {
        const QString rest = n.mid(1);
        if (rest.startsWith(QLatin1String("FORM")) || rest.startsWith(QLatin1String("FRM"))
            || rest.startsWith(QLatin1String("DLG")))
            return rest;
    }
    return n;
}

void FormRegistry::add(const QString& className, FormCreator creator)
{
    const QString key = normalise(className);
    m_creators.insert(key, std::move(creator));
    m_spelling.insert(key, className);
    ++m_revision;
}

void FormRegistry::addRegistrar(std::function<void(FormRegistry&)> registrar)
{
    m_registrars << std::move(registrar);
}

void FormRegistry::registerAll()
{
    for (const auto& r : m_registrars)
        r(*this);
}

void FormRegistry::unregisterAll()
{
    m_creators.clear();
    m_spelling.clear();
    ++m_revision;
}

bool FormRegistry::has(const QString& name) const
{
    return m_creators.contains(normalise(name));
}

QStringList FormRegistry::classNames() const
{
    return m_spelling.values();
}

QWidget* FormRegistry::create(const QString& name, QWidget* parent) const
{
    const auto it = m_creators.constFind(normalise(name));
    if (it == m_creators.constEnd())
        throw KxError(QStringLiteral("窗口“%1”尚未注册，无法打开。").arg(name.trimmed()));
    // The gate runs only after the class is found, so an unknown name gets the error above without
    // the gate; a gate that throws stops the window from being made.
    if (openGate)
        openGate(name);
    return (*it)(parent);
}

} // namespace kx
