#pragma once
// The column model of the list widgets: which data field each column shows, in what order, whether it is
// shown, its title and width, and (tree list) its place in the bands. Column layouts rewrite it.
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;

namespace kx {

// Header roles a list model may answer for a horizontal section: the data field's name and its type
// (a QMetaType id). Models that do not answer them are read through the display role and the values.
enum ListHeaderRole { FieldNameRole = Qt::UserRole + 0x4B00, FieldTypeRole };

struct ListColumn {
    QString field;         // data field bound to the column
    QString caption;       // title; empty shows the field name
    int width = 0;         // grid: characters; tree list: pixels; 0 leaves the view's default
    bool visible = true;
    bool readOnly = false;
    QString group;         // column-group title (grid)
    int lineCount = 1, colIndex = 0, rowIndex = 0, bandIndex = 0;   // tree-list band position

    bool operator==(const ListColumn&) const = default;
};

class ListColumns {
public:
    ListColumns() = default;
    explicit ListColumns(QList<ListColumn> cols) : m_cols(std::move(cols)) {}

    int size() const { return int(m_cols.size()); }
    bool isEmpty() const { return m_cols.isEmpty(); }
    const ListColumn& at(int i) const { return m_cols.at(i); }
    ListColumn& operator[](int i) { return m_cols[i]; }
    const QList<ListColumn>& list() const { return m_cols; }
    void append(const ListColumn& c) { m_cols.append(c); }
    void removeAt(int i) { m_cols.removeAt(i); }
    void insert(int i, const ListColumn& c) { m_cols.insert(i, c); }
    void clear() { m_cols.clear(); }

    // Index of the column bound to a field; exact (case-sensitive) or ignoring case.
    int indexOfField(const QString& field, Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    // Moves a column to another index; indexes out of range are clamped to the list.
    void move(int from, int to);

    // The grid pack's column-list entries: field, tab, width, tab, title, tab, "F"/"T", [tab, group].
    QStringList toEntries() const;
    static ListColumns fromEntries(const QStringList& entries);
    static ListColumn fromEntry(const QString& entry);
    static QString toEntry(const ListColumn& c);

    // One column per field of a model, in the model's order.
    static ListColumns fromModel(const QAbstractItemModel* model);

private:
    QList<ListColumn> m_cols;
};

// Name of a model's horizontal section as a field name.
QString modelFieldName(const QAbstractItemModel* model, int section);
// Section of the model bound to a field (ignoring case, as result column names are), or -1.
int modelSectionOf(const QAbstractItemModel* model, const QString& field);

} // namespace kx
