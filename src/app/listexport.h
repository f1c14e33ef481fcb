#pragma once
// Export of any list to Excel (the program's own BIFF writer, or SYLK as the grid pack wrote it),
// text and HTML, and the export flows behind the list and report windows' export commands.
#include "widgets/listcolumns.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QAbstractItemView;
class QIODevice;
class QModelIndex;

namespace kx {

class Grid;
class TreeList;

enum class ExportKind { Excel = 0, Text = 1, Html = 2 };

// The default file name: prefix, then year, month and day in decimal without separators or leading zeros.
QString exportFileStem(const QString& prefix, const QDate& day);

// Writers over a model laid out by a column list. The Excel writer takes every column in index order,
// hidden ones included, as the tree list's own export did; text, HTML and SYLK take the shown columns.
// None writes a field the operator may not see (ListColumnsHost::isWithheld). Columns in groups get a
// row of group titles over the column titles (Excel, SYLK, HTML).
// Every row is written, loading the rest of a lazily filled model first; tree models go depth first.
// A list longer or wider than the Excel format holds (65,536 rows, 256 columns) is refused with a KxError
// before anything is written.
void writeListXls(QIODevice& out, bool withCaptions, QAbstractItemModel* model, const ListColumns& columns);
void writeListXls(const QString& fileName, bool withCaptions, QAbstractItemModel* model, const ListColumns& columns);
// The text a list shows in a cell of the model (a figure in its display format, empty for a zero the
// format leaves blank), where it draws one of its own; nothing, or no function, writes the value's own text.
using ShownText = std::function<std::optional<QString>(const QModelIndex&)>;
// The text writers write each cell as the list shows it, given `shown`.
void writeListText(QIODevice& out, QAbstractItemModel* model, const ListColumns& columns, const ShownText& shown = {});
void writeListHtml(QIODevice& out, QAbstractItemModel* model, const ListColumns& columns, const QString& title = {},
                   const ShownText& shown = {});
// The texts a view's delegates draw for the cells of its source model, where they draw their own.
ShownText shownTextOf(const QAbstractItemView& view, const QAbstractItemModel* model);
// SYLK spreadsheet; widths of the columns in characters; text in GBK.
void writeListSylk(QIODevice& out, QAbstractItemModel* model, const ListColumns& columns);

// The tree list's export command: kind 0 Excel, 1 text, 2 HTML. Proposes prefix + date, asks before
// replacing an existing file; a cancelled dialog writes nothing. True when a file was written.
bool exportTreeList(TreeList& list, int kind, const QString& prefix);
// The grid's export command: SYLK for ".xls", HTML for ".html", as the chosen name says; the save
// dialog carries the title given.
bool exportGrid(Grid& grid, const QString& prefix, const QString& title = QStringLiteral("保存"));

// Asks before replacing an existing file and removes it; false when the operator said No or it could
// not be removed (both told).
bool confirmReplace(const QString& fileName);

} // namespace kx
