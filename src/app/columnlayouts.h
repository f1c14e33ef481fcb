#pragma once
// Column layouts kept by the account set: SETCOL for grids (per window, edition and operator; "0001" is the
// template operator) and SETCOLDBTREE for tree lists (per window). Applying them, the two layout editors'
// work and the import of a window's grid layout from a text file.
#include "widgets/listcolumns.h"

#include <QList>
#include <QString>

namespace kx {

class Connection;
class Grid;
class TreeList;

inline const QString kProgramName = QStringLiteral("TRV5000PRO");
inline const QString kTemplateOperator = QStringLiteral("0001");
// A grid column's width (SETCOL.LEN) in characters: 0 to this many.
constexpr int kMaxGridColumnWidth = 500;

// Lays the tree list's columns out from the window's SETCOLDBTREE rows (in DBIndex order); a row whose
// field matches no column exactly changes nothing, and a window without rows keeps its design.
void ApplyTreeListLayout(Connection& c, TreeList& list, const QString& billName);
// Gives a window without SETCOLDBTREE rows the rows of its designed columns (shown or not, in order,
// the design kept as the defaults), so the layout editor offers every column the list can show.
// A window that has rows keeps them.
void SeedTreeListLayout(Connection& c, const QString& billName, const QList<ListColumn>& columns);
// The columns an operator's grid shows: the designed column list (grid pack entries) laid out by his
// SETCOL rows in numeric ID order. Each shown row gives the next column; a designed column that no row
// names follows them, in its designed order (a window's design is one row per column, so this keeps
// what a layout lacks, a column added to the design since, in sight). The fields of the hidden rows go to
// hiddenFields. False, with nothing changed, when the operator has no rows: his grid keeps its design.
bool LayOutGridColumns(Connection& c, const QString& billName, const QString& userId, const QString& programName,
                       const QStringList& designed, QStringList& columns, QStringList* hiddenFields = nullptr);
// Gives a window whose template operator ("0001") has no SETCOL rows one row per designed column, in the
// designed order, shown or hidden as designed, the design kept as the defaults; a layout that lacks a
// designed column gets it at its end as designed, and one row, hidden, for each of moreFields it lacks
// (further fields a layout may show, titled by their names). Then every operator gets the template rows
// he lacks (UpDatePriceQX). One transaction; nothing is written when the layout lacks nothing.
void SeedGridLayout(Connection& c, const QString& billName, const ListColumns& designed, const QStringList& moreFields = {},
                    const QString& programName = kProgramName);

// One SETCOL row of the template operator as the grid layout editor shows it.
struct GridLayoutRow {
    QString id, field, caption, width, readOnly, group;
    int showFlag = 1;
    QString defaultCaption, defaultWidth;
    int defaultShowFlag = 1;
};

class GridLayoutEditor {
public:
    GridLayoutEditor(Connection& c, const QString& billName, const QString& programName = kProgramName);
    void reload();
    QList<GridLayoutRow>& rows() { return m_rows; }
    bool hasGroups() const { return m_hasGroups; }
    // Swap the row with its neighbour, written at once (one transaction); false at the ends.
    bool moveUp(int row);
    bool moveDown(int row);
    // Defaults into the rows on screen only; nothing reaches the database before save().
    void restoreDefaults();
    // Writes the template rows and copies width, title and visibility to every other operator's row of
    // the same field (not order or group); then UpDatePriceQX. One transaction. A width that is not a
    // whole number is refused with a warning before anything is written.
    bool save();

private:
    bool swap(int a, int b);
    Connection& m_c;
    QString m_bill, m_prog;
    QList<GridLayoutRow> m_rows;
    bool m_hasGroups = false;
};

struct TreeLayoutRow {
    QString field, caption, defaultCaption;
    int index = 0, colIndex = 0, width = 0;
    bool visible = true;
};

// The tree-list layout editor: every change is written at once.
class TreeLayoutEditor {
public:
    TreeLayoutEditor(Connection& c, const QString& billName, const QString& programName = kProgramName);
    void reload();
    const QList<TreeLayoutRow>& rows() const { return m_rows; }
    void setCaption(int row, const QString& caption);
    void setWidth(int row, int width);
    void setVisible(int row, bool visible);
    bool moveUp(int row);
    bool moveDown(int row);
    // Resets the tree layouts of every window to their defaults, not only this window's.
    void restoreDefaults();
    void confirm();

private:
    void update(int row, const QString& column, const QVariant& value);
    bool swap(int a, int b);
    Connection& m_c;
    QString m_bill, m_prog;
    QList<TreeLayoutRow> m_rows;
};

// Import of a window's grid layout from a GBK text file named after the window ("FormXSMXB.txt"):
// one line per column, tab-separated field, width, title, "F"/"T" and optionally a group. Replaces every
// row of that layout in one transaction as the template operator's rows, then hands them to every
// operator. The file is read a line at a time and every line checked before anything is written: a file
// that is not GBK text, a line without the four fields (or with a width that is not a whole number, a flag
// other than "F"/"T", a text longer than its column), an empty file or one of more than 500 columns is
// refused naming the line. Returns the number of columns imported; throws KxError with the reason otherwise.
int ImportColumnSettings(Connection& c, const QString& fileName, const QString& programName = kProgramName);
// The layout name a file stands for: the name after the last folder separator, without its last four characters.
QString layoutNameOfFile(const QString& fileName);

} // namespace kx
