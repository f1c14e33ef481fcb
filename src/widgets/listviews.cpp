#include "widgets/listviews.h"

#include <QStyleOptionHeader>

#include <QPainter>

#include <QHeaderView>

namespace kx {

void ColumnTitleProxy::setTitles(QHash<int, QString> bySourceSection)
{
    m_titles = std::move(bySourceSection);
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QVariant ColumnTitleProxy::headerData(int section, Qt::Orientation o, int role) const
{
    if (o == Qt::Horizontal && role == Qt::DisplayRole) {
        auto it = m_titles.constFind(section);
        if (it != m_titles.cend())
            return *it;
    }
    return QIdentityProxyModel::headerData(section, o, role);
}

ListColumnsHost::ListColumnsHost(QAbstractItemView* view, int widthUnitPx)
    : m_view(view), m_proxy(new ColumnTitleProxy(view)), m_widthUnit(widthUnitPx)
{
}

void ListColumnsHost::setSourceModel(QAbstractItemModel* model)
{
    m_source = model;
    m_proxy->setSourceModel(model);
    if (m_view->model() != m_proxy)
        m_view->setModel(m_proxy);
    if (!m_resetHooked) {
        m_resetHooked = true;
        QObject::connect(m_proxy, &QAbstractItemModel::modelReset, m_view, [this] { applyColumns(); });
    }
    applyColumns();
}

void ListColumnsHost::setColumns(const ListColumns& cols)
{
    m_cols = cols;
    applyColumns();
}

int ListColumnsHost::sourceSection(int column) const
{
    if (column < 0 || column >= m_cols.size())
        return -1;
    return modelSectionOf(m_source, m_cols.at(column).field);
}

QList<int> ListColumnsHost::shownColumns() const
{
    QList<int> out;
    for (int i = 0; i < m_cols.size(); ++i)
        if (m_cols.at(i).visible && sourceSection(i) >= 0)
            out << i;
    return out;
}

void ListColumnsHost::applyColumns()
{
    QHeaderView* h = columnHeader();
    if (!m_source || !h)
        return;
    const int n = m_source->columnCount();
    if (m_cols.isEmpty()) {
        m_proxy->setTitles({});
        for (int s = 0; s < n; ++s) {
            h->setSectionHidden(s, false);
            h->moveSection(h->visualIndex(s), s);
        }
        return;
    }
    QHash<int, QString> titles;
    QList<int> order;                 // model sections in display order
    QList<bool> placed(n, false);
    for (int i = 0; i < m_cols.size(); ++i) {
        const int s = sourceSection(i);
        if (s < 0 || placed[s])
            continue;
        placed[s] = true;
        order << s;
        const ListColumn& c = m_cols.at(i);
        if (!c.caption.isEmpty())
            titles.insert(s, c.caption);
    }
    for (int s = 0; s < n; ++s)
        if (!placed[s])
            order << s;
    m_proxy->setTitles(titles);
    for (int v = 0; v < order.size(); ++v) {
        const int s = order[v];
        const int cur = h->visualIndex(s);
        if (cur != v)
            h->moveSection(cur, v);
    }
    for (int s = 0; s < n; ++s)
        h->setSectionHidden(s, true);
    for (int i = 0; i < m_cols.size(); ++i) {
        const int s = sourceSection(i);
        if (s < 0)
            continue;
        const ListColumn& c = m_cols.at(i);
        h->setSectionHidden(s, !c.visible);
        if (c.visible && c.width > 0)
            h->resizeSection(s, c.width * m_widthUnit + (m_widthUnit > 1 ? 8 : 0));
    }
}

Grid::Grid(QWidget* parent)
    : QTableView(parent), ListColumnsHost(this, std::max(1, fontMetrics().averageCharWidth()))
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

namespace {

// A column header of two rows when the tree list has bands: each band's caption spans the adjacent shown
// sections of that band in the upper row, the sections' own titles fill the lower row.
class BandHeader : public QHeaderView {
public:
    explicit BandHeader(TreeList* list) : QHeaderView(Qt::Horizontal, list), m_list(list) {}

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (!m_list->bands().isEmpty())
            s.setHeight(s.height() * 2);
        return s;
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logical) const override
    {
        if (m_list->bands().isEmpty()) {
            QHeaderView::paintSection(p, rect, logical);
            return;
        }
        const int half = rect.height() / 2;
        QHeaderView::paintSection(p, rect.adjusted(0, half, 0, 0), logical);
    }

    void paintEvent(QPaintEvent* e) override
    {
        QHeaderView::paintEvent(e);
        const QStringList& bands = m_list->bands();
        if (bands.isEmpty())
            return;
        QPainter p(viewport());
        const int half = viewport()->height() / 2;
        int v = 0;
        const int n = count();
        while (v < n) {
            const int first = logicalIndex(v);
            if (isSectionHidden(first)) {
                ++v;
                continue;
            }
            const int band = m_list->bandOfSection(first);
            int left = sectionViewportPosition(first), right = left + sectionSize(first);
            int w = v + 1;
            for (; w < n; ++w) {
                const int s = logicalIndex(w);
                if (isSectionHidden(s))
                    continue;
                if (m_list->bandOfSection(s) != band)
                    break;
                right = sectionViewportPosition(s) + sectionSize(s);
            }
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = QRect(left, 0, right - left, half);
            opt.section = 0;
            opt.text = band >= 0 && band < bands.size() ? bands.at(band) : QString();
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &opt, &p, this);
            v = w;
        }
    }

private:
    TreeList* m_list;
};

} // namespace

void TreeList::setBands(const QStringList& captions)
{
    m_bands = captions;
    QTreeView::header()->updateGeometry();
    updateGeometries();
    QTreeView::header()->viewport()->update();
}

int TreeList::bandOfSection(int logical) const
{
    for (int i = 0; i < m_cols.size(); ++i)
        if (sourceSection(i) == logical)
            return m_cols.at(i).bandIndex;
    return 0;
}

TreeList::TreeList(QWidget* parent) : QTreeView(parent), ListColumnsHost(this, 1)
{
    setHeader(new BandHeader(this));
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    QTreeView::header()->setSectionsMovable(true);
}

} // namespace kx
