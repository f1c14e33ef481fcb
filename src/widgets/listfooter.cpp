/*
 * Draws a footer row of header-styled cells, one under each shown header section, with each cell's
 * text looked up by the upper-cased field name of that section's model column. Texts are kept by
 * field and never by position, so cellRect, textAt and paintEvent all map fields to sections
 * through the host's source model and the header's current visual order. Every section resize,
 * move, count change and sideways scroll repaints the row, so cells follow their columns.
 */
#include "widgets/listfooter.h"

#include "widgets/listviews.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>

namespace kx {

namespace {

// Figures stand to the right of their cell, words to the left.
bool isFigure(const QString& t)
{
    // Example: " 1,234.5 " becomes "1234.5" and "12%" becomes "12", both figures; "合计" fails to
    // parse and stands left.
    QString s = t.trimmed();
    s.remove(u',');
    if (s.endsWith(u'%'))
        s.chop(1);
    bool ok = false;
    s.toDouble(&ok);
    return ok;
}

} // namespace

ListFooter::ListFooter(QAbstractItemView* view, QHeaderView* header, const ListColumnsHost* host)
    : QWidget(view), m_view(view), m_header(header), m_host(host)
{
    setObjectName(QStringLiteral("Footer"));
    setAutoFillBackground(false);
    auto repaint = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, repaint);
    connect(header, &QHeaderView::sectionMoved, this, repaint);
    connect(header, &QHeaderView::geometriesChanged, this, repaint);
    connect(header, &QHeaderView::sectionCountChanged, this, repaint);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

void ListFooter::setText(const QString& field, const QString& text)
{
    // Upper-casing here and on every read makes "qty" and "QTY" one cell; setting a field again
    // replaces its text.
    m_texts.insert(field.toUpper(), text);
    update();
}

void ListFooter::clearTexts()
{
    m_texts.clear();
    update();
}

QString ListFooter::text(const QString& field) const { return m_texts.value(field.toUpper()); }

int ListFooter::sectionOf(const QString& field) const { return modelSectionOf(m_host->sourceModel(), field); }

QRect ListFooter::cellRect(const QString& field) const
{
    const int s = sectionOf(field);
    // A field with no section, or whose section is hidden, has no cell and gives an empty rect.
    if (s < 0 || s >= m_header->count() || m_header->isSectionHidden(s))
        return {};
    return QRect(m_header->sectionViewportPosition(s), 0, m_header->sectionSize(s), height());
}

QString ListFooter::textAt(int x) const
{
    // Past the last section, or left of the first, this is -1.
    const int visual = m_header->visualIndexAt(x);
    if (visual < 0)
        return {};
    const int s = m_header->logicalIndex(visual);
    return m_texts.value(modelFieldName(m_host->sourceModel(), s).toUpper());
}

QSize ListFooter::sizeHint() const
{
    return QSize(m_header->length(), fontMetrics().height() + 8);
}

void ListFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Filled before the model check, so a footer without a model still covers its strip.
    p.fillRect(rect(), palette().button());
    const QAbstractItemModel* model = m_host->sourceModel();
    if (!model)
        return;
    const int n = m_header->count();
    for (int v = 0; v < n; ++v) {
        const int s = m_header->logicalIndex(v);
        if (m_header->isSectionHidden(s))
            continue;
        const QRect cell(m_header->sectionViewportPosition(s), 0, m_header->sectionSize(s), height());
        // Cells wholly scrolled out of the footer are skipped.
        if (cell.right() < 0 || cell.left() > width())
            continue;
        QStyleOptionHeader opt;
        opt.initFrom(this);
        opt.rect = cell;
        opt.section = s;
        opt.state |= QStyle::State_Sunken;
        opt.text = m_texts.value(modelFieldName(model, s).toUpper());
        opt.textAlignment = (isFigure(opt.text) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, &p, this);
    }
}

} // namespace kx
