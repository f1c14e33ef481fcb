#pragma once
// The two data-aware list widgets most windows show: the grid (flat list, editable columns, column list
// in the grid pack's entry form) and the tree list (flat or key/parent rows, band positions kept).
// Both show any item model (a dataset model, a RowStoreModel, a key/parent tree) and lay their columns
// out from a ListColumns: order, visibility, title and width. Lazy models load as the operator scrolls.
#include "widgets/listcolumns.h"
#include "widgets/listfooter.h"

#include <QHash>
#include <QIdentityProxyModel>
#include <QPointer>
#include <QTableView>
#include <QTreeView>

#include <functional>

namespace kx {

// Puts the column titles of a layout over a model's own header.
class ColumnTitleProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    void setTitles(QHash<int, QString> bySourceSection);
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // While held, the model is not asked for more rows (a view laying out rows it already has).
    void holdFetching(bool held) { m_fetchHeld = held; }
    bool canFetchMore(const QModelIndex& parent) const override;

private:
    QHash<int, QString> m_titles;
    bool m_fetchHeld = false;
};

// A delegate that draws a cell as a text of its own (a number in a display format) says which text, so
// that a list fits its columns to what it draws rather than to the value behind it.
class CellTextDelegate {
public:
    virtual ~CellTextDelegate() = default;
    virtual QString cellText(const QModelIndex& index) const = 0;
};

class ListColumnsHost {
public:
    virtual ~ListColumnsHost() = default;
    void setSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* sourceModel() const { return m_source; }
    // The layout; an empty layout shows every field of the model in its own order.
    void setColumns(const ListColumns& cols);
    const ListColumns& columns() const { return m_cols; }
    ListColumns& columnsRef() { return m_cols; }
    // Re-applies the layout after columnsRef() was changed in place.
    void applyColumns();
    // Model section bound to a layout column, or -1 when the model has no such field.
    int sourceSection(int column) const;
    // The layout columns shown on screen, in display order.
    QList<int> shownColumns() const;
    // Fields no list shows to the logged-in operator, whatever the layout (prices without the price
    // right); unset: none. Set at login.
    static std::function<bool(const QString& field)>& withheldField();
    // True when the logged-in operator may not see the field (the rule above).
    static bool isWithheld(const QString& field);

    // The footer row under the columns, between the rows and the horizontal scroll bar; not shown
    // until asked for. Its cells are set by data field; a column too narrow for its footer text is
    // widened, so a total is never cut.
    void setFooterShown(bool shown);
    // The rows whose texts the columns fit (kFitRows unless set): a view in a pane of a window shows fewer.
    void setFitRows(int rows) { m_fitRows = rows; }
    bool footerShown() const { return m_footerShown; }
    ListFooter* footer() const { return m_footer; }
    void setFooterText(const QString& field, const QString& text);
    QString footerText(const QString& field) const;
    void clearFooterTexts();

protected:
    explicit ListColumnsHost(QAbstractItemView* view, int widthUnitPx);
    virtual QHeaderView* columnHeader() const = 0;
    void hideWithheld(QHeaderView* h, int sections);
    // After the view's own search by typing (keyboardSearch): when the row it stopped on does not start
    // with what was typed, nothing matched, and a read-only list says so in a tip at its current cell.
    void reportSearch(const QString& typed);
    // The views' geometry step: the viewport's margins with room for the footer below it (true when
    // they change), then the footer's place there.
    int footerHeight() const;
    bool reserveFooter(QMargins& viewportMargins) const;
    void placeFooter(const QRect& viewportGeometry);
    QAbstractItemView* m_view;
    ColumnTitleProxy* m_proxy;
    QPointer<QAbstractItemModel> m_source;
    ListColumns m_cols;
    int m_widthUnit;     // pixels per width unit (grid: one character)
    QString m_typed;     // what was typed so far in one search by typing
    qint64 m_typedAt = 0;
    bool m_resetHooked = false;
    ListFooter* m_footer = nullptr;
    bool m_footerShown = false;

    // Widths the sections need for the display texts of the rows first to last (0 when they are empty),
    // by section, reading each row once.
    QHash<int, int> neededWidths(const QList<int>& sections, int first, int last) const;
    // The rows read to fit the columns to their texts: about the first screenful of a list.
    static constexpr int kFitRows = 40;

private:
    void arrangeSections(QHeaderView* h);
    void fitContents(QHeaderView* h);
    // Widens the shown sections whose texts in the rows first to last do not fit; never narrows one.
    void widenToRows(QHeaderView* h, int first, int last);
    // Rows whose texts changed (a line typed, a bill added): their columns are widened once the changes
    // of the moment are in, so that a figure typed or worked out is not cut.
    void noteChangedRows(int first, int last);
    void fitChangedRows();
    // The width a section needs for its title in the header's font (m_titleFont, checked by
    // arrangeSections); each title is measured once.
    int titleWidth(QHeaderView* h, const QString& title);

    QHash<QString, int> m_titleWidths;
    QString m_titleFont;   // the font the titles were measured in
    int m_fitRows = kFitRows;
    int m_changedFirst = -1;   // the rows changed since their columns were last widened
    int m_changedLast = -1;
    bool m_changedFitQueued = false;
};

class Grid : public QTableView, public ListColumnsHost {
    Q_OBJECT
    // The column list as the bill controller reads and rewrites it.
    Q_PROPERTY(QStringList columnList READ selected WRITE setSelected)
public:
    explicit Grid(QWidget* parent = nullptr);
    // The grid pack's column list: one entry per shown column in display order.
    void setSelected(const QStringList& entries) { setColumns(ListColumns::fromEntries(entries)); }
    QStringList selected() const { return m_cols.toEntries(); }
    // Column groups: with any shown column in a group (ListColumn::group) the header has two rows, each
    // group's title over its adjacent shown columns and their titles below; a column outside any group
    // takes both rows. The group of a header section (a model column), empty when it has none.
    QString groupOfSection(int logical) const;
    // The groups of all header sections at once, by section; empty when no shown column is in a group
    // (the model's titles are not even read then: a bill's grid has no groups and paints often).
    QStringList sectionGroups() const;

    void keyboardSearch(const QString& search) override;

protected:
    QHeaderView* columnHeader() const override { return horizontalHeader(); }
    void updateGeometries() override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
};

class TreeList : public QTreeView, public ListColumnsHost {
    Q_OBJECT
public:
    explicit TreeList(QWidget* parent = nullptr);
    // Band captions by band index; with any band the header shows two rows, the band captions over the
    // columns placed in each band (ListColumn::bandIndex), the column titles below.
    void setBands(const QStringList& captions);
    const QStringList& bands() const { return m_bands; }
    // Band of a header section (a model column), 0 when no layout column is bound to it.
    int bandOfSection(int logical) const;
    void keyboardSearch(const QString& search) override;
    // Lines between the rows and between the columns, as a grid draws them; off unless set.
    void setGridLines(bool on);
    bool gridLines() const { return m_gridLines; }

    void doItemsLayout() override;

protected:
    QHeaderView* columnHeader() const override { return QTreeView::header(); }
    void updateGeometries() override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QStringList m_bands;
    bool m_gridLines = false;
};

} // namespace kx
