#pragma once
// Binds the header and footer editors of a bill window to the master row: every editor with a
// "dataField" property shows that field of the current bill, and, while the bill is being edited,
// writes what the operator types, picks or ticks. Line edits, date edits, check boxes (0/1) and combo
// boxes (items whose data is the key) are bound; read-only editors only show. A line edit that opens a
// picker gets a button at its end (named after the edit with "Button" added).
#include <QList>
#include <QPointer>
#include <QVariant>

#include <functional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace kx {
class DataSet;
}

namespace kx::documents {

class BillBinder {
public:
    BillBinder(DataSet* master, const QList<QWidget*>& panels);

    // Binds the editors of one more panel (a descendant's own part of the window).
    void addPanel(QWidget* panel);
    // The editors show the current bill.
    void read();
    // Editable editors accept input only while the bill is being edited.
    void setEditing(bool editing);
    // The choices of a combo box: (text, key) pairs.
    static void setItems(QComboBox* box, const QList<QPair<QString, QVariant>>& items);
    // A picker button at the end of a (read-only) edit.
    void addButton(QLineEdit* edit, std::function<void()> onClick);

private:
    void write(QWidget* w, const QVariant& v);

    QPointer<DataSet> m_master;
    QList<QPointer<QWidget>> m_editors;
    QWidget* m_typing = nullptr; // the editor whose text is being written to its field
    bool m_reading = false;
    bool m_editing = false;
};

} // namespace kx::documents
