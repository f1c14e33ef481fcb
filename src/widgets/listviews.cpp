#include "widgets/listviews.h"
#include "widgets/gridtexts.h"

#include <QStyleOptionHeader>

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <QHash>
#include <QHeaderView>
#include <QEvent>
#include <QKeyEvent>
#include <algorithm>
#include <QFontMetrics>
#include <QStyle>
#include <QApplication>
#include <QDateTime>
#include <QSignalBlocker>
#include <QToolTip>
#include <QStyledItemDelegate>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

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

bool ColumnTitleProxy::canFetchMore(const QModelIndex& parent) const
{
    return !m_fetchHeld && QIdentityProxyModel::canFetchMore(parent);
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
        QObject::connect(m_proxy, &QAbstractItemModel::dataChanged, m_view,
                         [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                             if (topLeft.isValid() && !topLeft.parent().isValid())
                                 noteChangedRows(topLeft.row(), bottomRight.row());
                         });
    }
    applyColumns();
}

void ListColumnsHost::reportSearch(const QString& typed)
{
    // Editable grids open a cell's editor on typing; only a list the operator reads searches.
    if (typed.isEmpty() || (m_view->editTriggers() & QAbstractItemView::AnyKeyPressed) || !m_view->model()
        || m_view->model()->rowCount(m_view->rootIndex()) == 0)
        return;
    // The keys of one search are those typed within the platform's input interval; a run of one key
    // steps through the rows starting with that key, as the view's own search does.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_typedAt == 0 || now - m_typedAt > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_typedAt = now;
    m_typed += typed;
    QString sought = m_typed;
    if (sought.size() > 1 && sought.count(sought.back()) == sought.size())
        sought = sought.left(1);
    const QModelIndex at = m_view->currentIndex();
    if (at.isValid() && at.data(Qt::DisplayRole).toString().startsWith(sought, Qt::CaseInsensitive))
        return;
    const QRect cell = at.isValid() ? m_view->visualRect(at) : QRect();
    const QPoint pos = m_view->viewport()->mapToGlobal(cell.isValid() ? cell.bottomLeft() : QPoint(0, 0));
    QToolTip::showText(pos, gridtexts::noMatch(), m_view);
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

std::function<bool(const QString&)>& ListColumnsHost::withheldField()
{
    static std::function<bool(const QString&)> rule;
    return rule;
}

void ListColumnsHost::hideWithheld(QHeaderView* h, int sections)
{
    const auto& rule = withheldField();
    if (!rule)
        return;
    for (int s = 0; s < sections; ++s)
        if (rule(modelFieldName(m_source, s)))
            h->setSectionHidden(s, true);
}

bool ListColumnsHost::isWithheld(const QString& field)
{
    const auto& rule = withheldField();
    return rule && rule(field);
}

void ListColumnsHost::setFooterShown(bool shown)
{
    if (shown && !m_footer)
        m_footer = new ListFooter(m_view, columnHeader(), this);
    m_footerShown = shown;
    if (m_footer)
        m_footer->setVisible(shown);
    QMetaObject::invokeMethod(m_view, "updateGeometries");
}

void ListColumnsHost::setFooterText(const QString& field, const QString& text)
{
    if (!m_footer)
        setFooterShown(true);
    m_footer->setText(field, text);
    QHeaderView* h = columnHeader();
    const int s = modelSectionOf(m_source, field);
    if (s < 0 || text.isEmpty())
        return;
    const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    const int needed = m_footer->fontMetrics().horizontalAdvance(text) + 2 * margin + 6;
    if (h->sectionSize(s) < needed)
        h->resizeSection(s, needed);
}

QString ListColumnsHost::footerText(const QString& field) const { return m_footer ? m_footer->text(field) : QString(); }

void ListColumnsHost::clearFooterTexts()
{
    if (m_footer)
        m_footer->clearTexts();
}

int ListColumnsHost::footerHeight() const { return m_footer && m_footerShown ? m_footer->sizeHint().height() : 0; }

bool ListColumnsHost::reserveFooter(QMargins& viewportMargins) const
{
    if (viewportMargins.bottom() == footerHeight())
        return false;
    viewportMargins.setBottom(footerHeight());
    return true;
}

void ListColumnsHost::placeFooter(const QRect& vg)
{
    if (m_footer && m_footerShown)
        m_footer->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), footerHeight());
}

QList<int> ListColumnsHost::shownColumns() const
{
    QList<int> out;
    const auto& rule = withheldField();
    for (int i = 0; i < m_cols.size(); ++i)
        if (m_cols.at(i).visible && sourceSection(i) >= 0 && !(rule && rule(m_cols.at(i).field)))
            out << i;
    return out;
}

void ListColumnsHost::applyColumns()
{
    QHeaderView* h = columnHeader();
    if (!m_source || !h)
        return;
    // The sections are arranged with the header silent, so that the view lays itself out once at the end
    // instead of once for every column moved, hidden or resized (each measuring every header title).
    {
        const QSignalBlocker quiet(h);
        arrangeSections(h);
    }
    QMetaObject::invokeMethod(m_view, "updateGeometries");
    m_view->viewport()->update();
    h->viewport()->update();
    Q_EMIT h->geometriesChanged();
}

void ListColumnsHost::arrangeSections(QHeaderView* h)
{
    const int n = m_source->columnCount();
    if (m_cols.isEmpty()) {
        m_proxy->setTitles({});
        for (int s = 0; s < n; ++s) {
            h->setSectionHidden(s, false);
            h->moveSection(h->visualIndex(s), s);
        }
        hideWithheld(h, n);
        return;
    }
    // The model's section of each column, looked up once.
    QHash<QString, int> byField;
    for (int s = n - 1; s >= 0; --s)
        byField.insert(modelFieldName(m_source, s).toUpper(), s);
    QList<int> sections(m_cols.size(), -1);
    for (int i = 0; i < m_cols.size(); ++i)
        sections[i] = byField.value(m_cols.at(i).field.toUpper(), -1);
    QHash<int, QString> titles;
    QList<int> order;                 // model sections in display order
    QList<bool> placed(n, false);
    for (int i = 0; i < m_cols.size(); ++i) {
        const int s = sections.at(i);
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
    // Titles measured in another font are measured again; the font is named once for all the columns.
    const QString font = h->font().key() + QLatin1Char('/') + h->style()->name();
    if (font != m_titleFont) {
        m_titleWidths.clear();
        m_titleFont = font;
    }
    for (int i = 0; i < m_cols.size(); ++i) {
        const int s = sections.at(i);
        if (s < 0)
            continue;
        const ListColumn& c = m_cols.at(i);
        h->setSectionHidden(s, !c.visible);
        if (c.visible && c.width > 0) {
            int px = c.width * m_widthUnit + (m_widthUnit > 1 ? 8 : 0);
            // A column is never narrower than its title: a width counted in letters is too narrow for
            // a title of Chinese characters.
            px = std::max(px, titleWidth(h, m_proxy->headerData(s, Qt::Horizontal, Qt::DisplayRole).toString()));
            h->resizeSection(s, px);
        }
    }
    hideWithheld(h, n);
    fitContents(h);
}

int ListColumnsHost::titleWidth(QHeaderView* h, const QString& title)
{
    auto it = m_titleWidths.constFind(title);
    if (it == m_titleWidths.cend()) {
        const int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
        it = m_titleWidths.insert(title, QFontMetrics(h->font()).horizontalAdvance(title) + 2 * margin + 4);
    }
    return *it;
}

namespace {

// Characters a text is laid out from one by one: Latin, figures and punctuation, and the Chinese
// characters, symbols and full-width forms. A text of them alone is at most as wide as their advances
// summed (kerning and ligatures only narrow it), so it needs no shaping to find a column that holds it.
bool placedOneByOne(char16_t c)
{
    return (c >= 0x20 && c < 0x0300) || (c >= 0x3000 && c < 0x3040) || (c >= 0x4E00 && c < 0xA000)
           || (c >= 0xFF00 && c < 0xFFF0);
}

// The advances of the characters placed one by one, each asked of the font once: the same figures,
// letters and separators recur in every row measured.
class Advances {
public:
    explicit Advances(const QFont& font) : m_fmf(font) { m_latin.fill(-1); }
    qreal of(char16_t c)
    {
        if (c < m_latin.size()) {
            qreal& w = m_latin[c];
            if (w < 0)
                w = m_fmf.horizontalAdvance(QChar(c));
            return w;
        }
        auto it = m_other.constFind(c);
        if (it == m_other.cend())
            it = m_other.insert(c, m_fmf.horizontalAdvance(QChar(c)));
        return *it;
    }

private:
    QFontMetricsF m_fmf;
    std::array<qreal, 0x300> m_latin;
    QHash<char16_t, qreal> m_other;
};

int textWidth(const QFontMetrics& fm, Advances& advances, const QString& text)
{
    qreal w = 0;
    for (const QChar ch : text) {
        if (!placedOneByOne(ch.unicode()))
            return fm.horizontalAdvance(text);
        w += advances.of(ch.unicode());
    }
    return int(std::ceil(w));
}

} // namespace

QHash<int, int> ListColumnsHost::neededWidths(const QList<int>& sections, int first, int last) const
{
    const QAbstractItemModel* m = m_view->model();
    const QFontMetrics fm(m_view->font());
    Advances advances(m_view->font());
    const QLocale locale = m_view->locale();
    // Cell margins of the style on both sides, the focus frame and a little air.
    const int margin = 2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 8;
    struct Column {
        int section;
        const QStyledItemDelegate* delegate;
        const CellTextDelegate* drawn;   // the delegate's own text of a cell, where it draws one
        QString last;   // the text of the row above, often the same (a unit, a store), is not measured again
        int lastWidth = 0;
        int widest = 0;
    };
    std::vector<Column> cols;
    cols.reserve(size_t(sections.size()));
    for (const int s : sections) {
        QAbstractItemDelegate* d = m_view->itemDelegateForColumn(s);
        if (!d)
            d = m_view->itemDelegate();
        cols.push_back({s, qobject_cast<const QStyledItemDelegate*>(d), dynamic_cast<const CellTextDelegate*>(d), {}, 0, 0});
    }
    // Row by row, so that a row's calculated values are worked out once for all its columns.
    for (int r = first; r <= last; ++r)
        for (Column& c : cols) {
            const QModelIndex at = m->index(r, c.section);
            const QVariant v = m->data(at, Qt::DisplayRole);
            if (!v.isValid())
                continue;
            QString text = c.drawn ? c.drawn->cellText(at) : c.delegate ? c.delegate->displayText(v, locale) : v.toString();
            if (r == first || text != c.last) {
                c.lastWidth = textWidth(fm, advances, text);
                c.last = std::move(text);
            }
            c.widest = std::max(c.widest, c.lastWidth);
        }
    QHash<int, int> out;
    for (const Column& c : cols)
        out.insert(c.section, c.widest > 0 ? c.widest + margin : 0);
    return out;
}

void ListColumnsHost::fitContents(QHeaderView* h)
{
    // Columns as wide as the texts of the first rows (about a screenful), so that dates, numbers and
    // names are not cut; a very long text (a memo) is cut at a generous width. Rows further down are not
    // read for it: a list of many rows opens as fast as a short one.
    const QAbstractItemModel* m = m_view->model();
    if (!m)
        return;
    const int rows = std::min(m->rowCount(), m_fitRows);
    if (rows == 0)
        return;
    widenToRows(h, 0, rows - 1);
}

void ListColumnsHost::widenToRows(QHeaderView* h, int first, int last)
{
    const int cap = std::max(320, QFontMetrics(m_view->font()).horizontalAdvance(QLatin1Char('0')) * 40);
    QList<int> shown;
    for (int s = 0; s < h->count(); ++s)
        if (!h->isSectionHidden(s))
            shown << s;
    const QHash<int, int> needed = neededWidths(shown, first, last);
    for (const int s : shown) {
        const int px = std::min(needed.value(s), cap);
        if (px > h->sectionSize(s))
            h->resizeSection(s, px);
    }
}

void ListColumnsHost::noteChangedRows(int first, int last)
{
    if (m_cols.isEmpty())
        return;
    m_changedFirst = m_changedFirst < 0 ? first : std::min(m_changedFirst, first);
    m_changedLast = std::max(m_changedLast, last);
    if (m_changedFitQueued)
        return;
    // Once the burst of changes is in: the fields of a line priced or a bill started change one by one.
    m_changedFitQueued = true;
    QMetaObject::invokeMethod(m_view, [this] { fitChangedRows(); }, Qt::QueuedConnection);
}

void ListColumnsHost::fitChangedRows()
{
    const int first = m_changedFirst;
    const int last = m_changedLast;
    m_changedFirst = m_changedLast = -1;
    m_changedFitQueued = false;
    QHeaderView* h = columnHeader();
    const QAbstractItemModel* m = m_view->model();
    // Many rows changed at once (a list worked over as a whole) are not read for it, as a list's rows
    // past its first screenful are not.
    if (!h || !m || first < 0 || last - first >= m_fitRows)
        return;
    const int end = std::min(last, m->rowCount() - 1);
    if (first <= end)
        widenToRows(h, first, end);
}

namespace {

// The row numbers at the left of a grid. Its width is that of the widest number, the last one, so a
// grid of many rows is not measured label by label each time its rows are read.
class RowNumberHeader : public QHeaderView {
public:
    explicit RowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

    QSize sizeHint() const override
    {
        const int n = count();
        if (n < 3)
            return QHeaderView::sizeHint();
        return sectionSizeFromContents(0).expandedTo(sectionSizeFromContents(n - 1));
    }
};

// A column group or band a header section belongs to.
struct HeaderGroup {
    int id = 0;
    QString caption;
    bool operator==(const HeaderGroup&) const = default;
};

// Paints, in the top `height` pixels of a header, one caption over each run of adjacent shown sections
// of the same group; sections outside any group (no value) get nothing there.
void paintGroupRow(QHeaderView* h, int height, const std::function<std::optional<HeaderGroup>(int logical)>& groupOf)
{
    QPainter p(h->viewport());
    int v = 0;
    const int n = h->count();
    while (v < n) {
        const int first = h->logicalIndex(v);
        const std::optional<HeaderGroup> group = h->isSectionHidden(first) ? std::nullopt : groupOf(first);
        if (!group) {
            ++v;
            continue;
        }
        int left = h->sectionViewportPosition(first), right = left + h->sectionSize(first);
        int w = v + 1;
        for (; w < n; ++w) {
            const int s = h->logicalIndex(w);
            if (h->isSectionHidden(s))
                continue;
            if (groupOf(s) != group)
                break;
            right = h->sectionViewportPosition(s) + h->sectionSize(s);
        }
        QStyleOptionHeader opt;
        opt.initFrom(h);
        // A group scrolled partly out of view keeps its title in the part still seen.
        opt.rect = QRect(left, 0, right - left, height).intersected(QRect(0, 0, h->viewport()->width(), height));
        opt.section = 0;
        opt.text = group->caption;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        h->style()->drawControl(QStyle::CE_Header, &opt, &p, h);
        v = w;
    }
}

// A header whose group row keeps a title in the part of its group still seen is drawn afresh when its
// list scrolls sideways: the header's own scroll shifts what it drew and draws only the strip it uncovers,
// which left pieces of titles where they stood before.
void redrawOnSidewaysScroll(QHeaderView* h, QAbstractScrollArea* list)
{
    QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, h, [h] { h->viewport()->update(); });
}

// The column titles of a grid, under the titles of their column groups. A title is measured once for all
// grids of the program: a bill window has some sixty columns, and every reading of its rows would
// otherwise lay out each title again.
class ColumnHeader : public QHeaderView {
public:
    explicit ColumnHeader(Grid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
        redrawOnSidewaysScroll(this, grid);
    }

    QSize sizeHint() const override
    {
        QSize s = QHeaderView::sizeHint();
        if (grouped())
            s.setHeight(s.height() * 2);
        return s;
    }

protected:
    // The section groups while a paint is under way (read once for all its sections), else read now.
    QStringList groups() const { return m_painting ? *m_painting : m_grid->sectionGroups(); }

    bool grouped() const { return grouped(groups()); }
    bool grouped(const QStringList& g) const
    {
        for (int s = 0; s < g.size(); ++s)
            if (!g.at(s).isEmpty() && !isSectionHidden(s))
                return true;
        return false;
    }

    void paintSection(QPainter* p, const QRect& rect, int logical) const override
    {
        const QStringList g = groups();
        if (grouped(g) && !g.value(logical).isEmpty())
            QHeaderView::paintSection(p, rect.adjusted(0, rect.height() / 2, 0, 0), logical);
        else
            QHeaderView::paintSection(p, rect, logical);
    }

    void paintEvent(QPaintEvent* e) override
    {
        const QStringList g = m_grid->sectionGroups();
        m_painting = &g;
        struct Done {
            const QStringList*& p;
            ~Done() { p = nullptr; }
        } done{m_painting};
        QHeaderView::paintEvent(e);
        if (!grouped(g))
            return;
        paintGroupRow(this, viewport()->height() / 2, [&g](int logical) -> std::optional<HeaderGroup> {
            const QString group = g.value(logical);
            return group.isEmpty() ? std::nullopt : std::optional<HeaderGroup>(HeaderGroup{0, group});
        });
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!model() || model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole).isValid()
            || model()->headerData(logicalIndex, orientation(), Qt::DecorationRole).isValid()
            || model()->headerData(logicalIndex, orientation(), Qt::FontRole).isValid())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        const bool sorted = isSortIndicatorShown() && sortIndicatorSection() == logicalIndex;
        if (m_fontKey.isEmpty())
            m_fontKey = font().key();
        const QString key = m_fontKey + QLatin1Char('\x1f') + (sorted ? QLatin1Char('s') : QLatin1Char('-'))
                            + model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        static QHash<QString, QSize> measured;
        auto it = measured.constFind(key);
        if (it != measured.cend())
            return *it;
        if (measured.size() > 20000)
            measured.clear();
        const QSize s = QHeaderView::sectionSizeFromContents(logicalIndex);
        measured.insert(key, s);
        return s;
    }

    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            m_fontKey.clear();
        QHeaderView::changeEvent(e);
    }

private:
    Grid* m_grid;
    mutable QString m_fontKey;
    const QStringList* m_painting = nullptr;
};

// The scroll bar's own description of itself for its style, as its painting makes it.
struct ScrollBarAccess : QScrollBar {
    using QScrollBar::initStyleOption;
};

// Paints a grid's scroll bar from a picture of it, drawn by the style once and drawn again only when
// something the style draws it from changes (its size, range, position, state, palette, style). A
// window shown again with the same bars (a bill window opened on the next bill) does not have them drawn
// afresh: the style fills a tall bar in strips handed to worker threads, and the program waits for them.
// While the mouse is over the bar or a button is down, the bar paints itself as usual (the style then
// marks the part under the mouse or pressed).
class KeptScrollBarPicture : public QObject {
public:
    explicit KeptScrollBarPicture(QScrollBar* bar) : QObject(bar), m_bar(bar) { bar->installEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != m_bar || e->type() != QEvent::Paint)
            return false;
        if (m_bar->underMouse() || m_bar->isSliderDown() || QGuiApplication::mouseButtons() != Qt::NoButton) {
            m_picture = QPixmap();
            return false;
        }
        QStyleOptionSlider opt;
        (m_bar->*(&ScrollBarAccess::initStyleOption))(&opt);
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = QStyle::SC_None;
        const qreal ratio = m_bar->devicePixelRatioF();
        const Look look{opt.rect.size(), int(opt.state), int(opt.direction), int(opt.orientation), opt.minimum, opt.maximum,
                        opt.sliderPosition, opt.sliderValue, opt.singleStep, opt.pageStep, opt.upsideDown,
                        opt.palette.cacheKey(), m_bar->style(), ratio};
        if (m_picture.isNull() || !(look == m_look)) {
            QPixmap picture(opt.rect.size() * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter p(&picture);
            m_bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, m_bar);
            p.end();
            m_picture = picture;
            m_look = look;
        }
        QPainter p(m_bar);
        p.drawPixmap(opt.rect.topLeft(), m_picture);
        return true;
    }

private:
    struct Look {
        QSize size;
        int state, direction, orientation, minimum, maximum, position, value, singleStep, pageStep;
        bool upsideDown;
        qint64 palette;
        const QStyle* style;
        qreal ratio;
        bool operator==(const Look&) const = default;
    };
    QScrollBar* m_bar;
    QPixmap m_picture;
    Look m_look{};
};

} // namespace

Grid::Grid(QWidget* parent)
    : QTableView(parent), ListColumnsHost(this, std::max(1, fontMetrics().averageCharWidth()))
{
    setHorizontalHeader(new ColumnHeader(this));
    setVerticalHeader(new RowNumberHeader(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    new KeptScrollBarPicture(verticalScrollBar());
    new KeptScrollBarPicture(horizontalScrollBar());
}

bool Grid::event(QEvent* e)
{
    // Ctrl+C copies the current cell, as it does in a text box: a window's command on the same keys
    // (a bill's 取消, which drops what was typed) does not take it while the grid has the focus.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Copy)) {
        e->accept();
        return true;
    }
    return QTableView::event(e);
}

void Grid::keyPressEvent(QKeyEvent* e)
{
    // A key typed just after a click on the current cell opens the cell with it at once: the click's own
    // opening waits for the double-click time, and the view took no key meanwhile (the key was lost).
    // Asking for the cell as on a move of the cursor ends that wait. The key that opens a cell is the cell's
    // alone: passed on to the view as well, it searched the column for a row starting with it and moved
    // there, taking the cell just opened with it (on a second line the goods code or figure typed lost its
    // keys whenever the line above began the same way).
    const QString text = e->text();
    if (state() != EditingState && (editTriggers() & AnyKeyPressed) && currentIndex().isValid() && !text.isEmpty()
        && text.at(0).isPrint() && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (edit(currentIndex(), AnyKeyPressed, e))
            return;
        edit(currentIndex(), CurrentChanged, nullptr);
        if (edit(currentIndex(), AnyKeyPressed, e))
            return;
    }
    QTableView::keyPressEvent(e);
}

void Grid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // A cell refused with a message box closes while the box has the keyboard: the cursor stays on that cell
    // and the grid takes the keyboard back once the window is active again (the closed cell's place went to
    // the window's first button, and Tab or Enter had moved on past the refused cell).
    const bool keyboardAway = editor && !editor->hasFocus() && editor->window()->focusWidget() == editor;
    QTableView::closeEditor(editor, keyboardAway ? QAbstractItemDelegate::NoHint : hint);
    if (keyboardAway && state() != EditingState)
        setFocus();
}

QString Grid::groupOfSection(int logical) const
{
    return sectionGroups().value(logical);
}

QStringList Grid::sectionGroups() const
{
    QStringList groups;
    if (!m_source || std::none_of(m_cols.list().begin(), m_cols.list().end(), [](const ListColumn& c) { return c.visible && !c.group.isEmpty(); }))
        return groups;
    // Each section's field read once; the first shown layout column bound to a section gives its group.
    const int n = m_source->columnCount();
    QHash<QString, int> sectionOf;
    for (int s = n - 1; s >= 0; --s)
        sectionOf.insert(modelFieldName(m_source, s).toUpper(), s);
    groups.resize(n);
    QList<bool> bound(n, false);
    for (const ListColumn& c : m_cols.list()) {
        const int s = c.visible ? sectionOf.value(c.field.toUpper(), -1) : -1;
        if (s >= 0 && !bound[s]) {
            bound[s] = true;
            groups[s] = c.group;
        }
    }
    return groups;
}

void Grid::keyboardSearch(const QString& search)
{
    QTableView::keyboardSearch(search);
    reportSearch(search);
}

void Grid::updateGeometries()
{
    QTableView::updateGeometries();
    // The footer takes the bottom of the viewport's area; the base step above gives it back each time.
    QMargins m = viewportMargins();
    if (reserveFooter(m))
        setViewportMargins(m);
    placeFooter(viewport()->geometry());
}

namespace {

// A column header of two rows when the tree list has bands: each band's caption spans the adjacent shown
// sections of that band in the upper row, the sections' own titles fill the lower row.
class BandHeader : public QHeaderView {
public:
    explicit BandHeader(TreeList* list) : QHeaderView(Qt::Horizontal, list), m_list(list) { redrawOnSidewaysScroll(this, list); }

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
        // Every column stands in a band; a run of one band gets one caption.
        paintGroupRow(this, viewport()->height() / 2, [this, &bands](int logical) -> std::optional<HeaderGroup> {
            const int band = m_list->bandOfSection(logical);
            return HeaderGroup{band, bands.value(band)};
        });
    }

private:
    TreeList* m_list;
};

} // namespace

void TreeList::doItemsLayout()
{
    // The tree view asks a lazy model for more rows on every layout, needed or not: a list that already
    // holds more rows than its viewport shows is laid out with those, and reads on as it scrolls.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const bool full = rows > viewport()->height() / std::max(1, fontMetrics().height());
    m_proxy->holdFetching(full);
    QTreeView::doItemsLayout();
    m_proxy->holdFetching(false);
}

void TreeList::updateGeometries()
{
    QTreeView::updateGeometries();
    QMargins m = viewportMargins();
    if (reserveFooter(m))
        setViewportMargins(m);
    placeFooter(viewport()->geometry());
}

void TreeList::keyboardSearch(const QString& search)
{
    QTreeView::keyboardSearch(search);
    reportSearch(search);
}

void TreeList::setBands(const QStringList& captions)
{
    m_bands = captions;
    QTreeView::header()->updateGeometry();
    updateGeometries();
    QTreeView::header()->viewport()->update();
}

void TreeList::setGridLines(bool on)
{
    m_gridLines = on;
    viewport()->update();
}

void TreeList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeView::drawRow(painter, option, index);
    if (!m_gridLines)
        return;
    // In the colour a grid draws its lines in: one under the row, one at the right of each shown column.
    QStyleOptionViewItem opt = option;
    const QColor colour(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, this)));
    painter->save();
    painter->setPen(colour);
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    const QHeaderView* h = QTreeView::header();
    for (int v = 0; v < h->count(); ++v) {
        const int s = h->logicalIndex(v);
        if (h->isSectionHidden(s))
            continue;
        const int x = h->sectionViewportPosition(s) + h->sectionSize(s) - 1;
        painter->drawLine(x, r.top(), x, r.bottom());
    }
    painter->restore();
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
