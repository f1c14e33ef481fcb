#pragma once
// Tells the windows that the data module read some of its shared lookups again, so lists built from a
// lookup (the payment methods of an open bill, ...) show a row a master-data window has just added.
#include <QObject>
#include <QString>

class QComboBox;

namespace kx {

class LookupSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // lookup: the name of the lookup read again; empty when every lookup was.
    void reopened(const QString& lookup);
};

// Fills a combo box with (text, key) pairs of a lookup of the running data module, nothing chosen, and
// fills it again whenever that lookup is read again, keeping the chosen key. The box's own signals of a
// choice are not sent by the refill.
void BindLookupItems(QComboBox* box, const QString& lookup, const QString& keyColumn, const QString& textColumn);

} // namespace kx
