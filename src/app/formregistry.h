#pragma once
// Window classes registered by name, so that windows can be created from a name: the menu, the
// report drill-down and the bill controller open "FormXSCKBILL" and get a TFormXSCKBILL. Names compare
// without regard to case ("formAREA" finds TFormAREA); the leading "T" of the class name is optional.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace kx {

using FormCreator = std::function<QWidget*(QWidget* parent)>;

class FormRegistry {
public:
    static FormRegistry& instance();

    // A room makes its window classes known, e.g. add("TFormAREA", [](QWidget* p) { return new TFormAREA(p); }).
    void add(const QString& className, FormCreator creator);
    // Rooms hand in a function that adds their classes; the main window runs them all when it is shown
    // and forgets every class when it is destroyed.
    void addRegistrar(std::function<void(FormRegistry&)> registrar);
    void registerAll();
    void unregisterAll();

    bool has(const QString& name) const;
    QStringList classNames() const;
    // Creates a window of the class; throws KxError with a clear message when the class is unknown.
    QWidget* create(const QString& name, QWidget* parent = nullptr) const;

    static QString normalise(const QString& name);
    // Counts the changes to the classes (added, replaced or forgotten): what was made under an earlier
    // count may not be what a class name makes now.
    quint64 revision() const { return m_revision; }

    // Checked before every window is created by name, whatever the road (menu, navigation chart,
    // drill-down, the controller): the security room refuses windows the operator may not open here
    // (it shows its warning and aborts). Unset: every window opens.
    std::function<void(const QString& name)> openGate;

private:
    QHash<QString, FormCreator> m_creators;
    QHash<QString, QString> m_spelling;
    QList<std::function<void(FormRegistry&)>> m_registrars;
    quint64 m_revision = 0;
};

} // namespace kx
