#pragma once
// Windows as large as their contents: a dialog whose lists show every shown column and their first rows
// without scrolling, within the free area of the screen.
#include <QSize>

class QAbstractItemView;
class QWidget;

namespace kx {

// The size a list needs to show all its shown columns and up to maxRows rows (at least minRows) without
// scrolling, frame and scroll bar included.
QSize listContentSize(const QAbstractItemView* view, int maxRows, int minRows = 4);

// Widens a list so that all its shown columns show side by side, with room for the vertical scroll bar,
// as far as its window then stays within nine tenths of the screen's width (beyond that the list scrolls
// sideways). Call it once the columns are set and the list is in its window's layout.
void widenToColumns(QAbstractItemView* view);

// Resizes a window to its layout's size with each of its lists as large as listContentSize, bounded by
// the free area of its screen (the lists then scroll). Lists on pages not in front count as well.
void fitToContents(QWidget* window, int maxRows = 12);

} // namespace kx
