#pragma once
// The footer row of a list: one cell under each shown column, kept under its column while columns are
// resized, moved, hidden or scrolled. Cells are addressed by the data field of their column (ignoring
// case, as result columns are), so totals and the "合计" label follow a column wherever a layout puts it.
// The list places the row between its rows and its horizontal scroll bar.
#include <QHash>
#include <QWidget>

class QAbstractItemView;
class QHeaderView;

namespace kx {

class ListColumnsHost;

class ListFooter : public QWidget {
    Q_OBJECT
public:
    // The list whose header sections the cells follow and whose model's field names address them.
    ListFooter(QAbstractItemView* view, QHeaderView* header, const ListColumnsHost* host);

    void setText(const QString& field, const QString& text);
    void clearTexts();
    QString text(const QString& field) const;

    // The cell under a field's column, in the footer's coordinates; empty when the column is not shown.
    QRect cellRect(const QString& field) const;
    // The text of the cell under x (footer coordinates), empty between columns or under a column without text.
    QString textAt(int x) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int sectionOf(const QString& field) const;

    QAbstractItemView* m_view;
    QHeaderView* m_header;
    const ListColumnsHost* m_host;
    QHash<QString, QString> m_texts;   // by upper-case field name
};

} // namespace kx
