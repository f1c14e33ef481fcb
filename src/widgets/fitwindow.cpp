#include "widgets/fitwindow.h"

#include <limits>

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTreeView>
#include <QWidget>

#include <algorithm>

namespace kx {

namespace {

int shownRows(const QAbstractItemView* view, int maxRows)
{
    const QAbstractItemModel* m = view->model();
    if (!m)
        return 0;
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        int n = 0;
        for (QModelIndex i = m->index(0, 0, tree->rootIndex()); i.isValid() && n < maxRows; i = tree->indexBelow(i))
            ++n;
        return n;
    }
    return std::min(m->rowCount(view->rootIndex()), maxRows);
}

int rowHeight(const QAbstractItemView* view)
{
    if (const auto* table = qobject_cast<const QTableView*>(view))
        return table->verticalHeader()->defaultSectionSize();
    const int hinted = view->model() && view->model()->rowCount() > 0 ? view->sizeHintForRow(0) : -1;
    return hinted > 0 ? hinted : view->fontMetrics().height() + 4;
}

} // namespace

QSize listContentSize(const QAbstractItemView* view, int maxRows, int minRows)
{
    const int frame = 2 * view->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, view);
    const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    const int rowsInModel = view->model() ? view->model()->rowCount(view->rootIndex()) : 0;
    const int rows = std::max(shownRows(view, maxRows), minRows);
    // Room for the vertical scroll bar when the rows do not all show.
    const int vbar = rowsInModel > maxRows ? bar : 0;
    int width = frame + vbar;
    int height = frame + rows * rowHeight(view);
    if (const auto* table = qobject_cast<const QTableView*>(view)) {
        const QHeaderView* h = table->horizontalHeader();
        const QHeaderView* v = table->verticalHeader();
        width += h->length() + (v->isHidden() ? 0 : v->sizeHint().width());
        height += h->isHidden() ? 0 : h->sizeHint().height();
    } else if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        const QHeaderView* h = tree->header();
        width += h->length();
        height += h->isHidden() ? 0 : h->sizeHint().height();
    } else {
        width += view->sizeHintForColumn(0);
    }
    return {width, height};
}

void widenToColumns(QAbstractItemView* view)
{
    // Every column with its frame, as the list's content measures it with all rows in sight, and room
    // for the vertical scroll bar whatever the rows.
    const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    const int wide = listContentSize(view, std::numeric_limits<int>::max()).width() + bar + 4;
    view->setMinimumWidth(std::max(wide, view->minimumWidth()));
    // What the window needs beside the list comes off the list when the whole would pass the cap.
    QWidget* window = view->window();
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int cap = screen->availableGeometry().width() * 9 / 10;
    if (window->layout())
        window->layout()->activate();
    const int over = window->sizeHint().width() - cap;
    if (over > 0)
        view->setMinimumWidth(std::max(view->minimumWidth() - over, view->minimumSizeHint().width()));
}

void fitToContents(QWidget* window, int maxRows)
{
    QList<QAbstractItemView*> views;
    for (QAbstractItemView* v : window->findChildren<QAbstractItemView*>()) {
        // Lists of the window itself: not the headers, not the pop-ups of combo boxes or calendars.
        if (qobject_cast<QHeaderView*>(v) || v->isHidden() || v->window() != window)
            continue;
        if (auto* table = qobject_cast<QTableView*>(v); table && table->model() && !v->inherits("kx::Grid")) {
            // A plain table's columns grow to their titles and texts; the grids size their own.
            QHeaderView* h = table->horizontalHeader();
            for (int c = 0; c < h->count(); ++c)
                if (!h->isSectionHidden(c))
                    h->resizeSection(c, std::max({h->sectionSize(c), static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c), h->sectionSizeHint(c)}));
        }
        if (auto* tree = qobject_cast<QTreeView*>(v); tree && tree->model()) {
            // A plain tree sizes its columns to their texts here; the layout-driven lists size their own.
            if (!v->inherits("kx::TreeList"))
                for (int c = 0; c < tree->model()->columnCount(); ++c)
                    tree->resizeColumnToContents(c);
        }
        views << v;
    }
    const QRect free = window->screen() ? window->screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    const QSize cap = free.size() * 9 / 10;
    QHash<QAbstractItemView*, QSize> saved;
    for (QAbstractItemView* v : std::as_const(views)) {
        saved.insert(v, v->minimumSize());
        v->setMinimumSize(listContentSize(v, maxRows).boundedTo(cap).expandedTo(v->minimumSize()));
    }
    if (window->layout())
        window->layout()->activate();
    const QSize wanted = window->sizeHint().expandedTo(window->minimumSizeHint());
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        it.key()->setMinimumSize(it.value());
    window->resize(wanted.boundedTo(cap).expandedTo(window->minimumSizeHint()));
}

} // namespace kx
