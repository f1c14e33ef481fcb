#pragma once
// The totals strip under a bill's line grid, shared by the goods and the settlement bills.
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"

#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

namespace kx::documents {

// The caption under the goods name column.
inline const QString kFooterTotalCaption = QStringLiteral("      合     计");

// The totals strip under the line grid: each text under the column of its field.
class FooterBar : public QWidget {
public:
    FooterBar(Grid* grid, QAbstractItemModel* fields) : QWidget(grid->parentWidget()), m_grid(grid), m_fields(fields)
    {
        setObjectName(QStringLiteral("wwDBGrid1Footer"));
        setFixedHeight(fontMetrics().height() + 8);
        connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { update(); });
        connect(grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] { update(); });
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
        connect(grid->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { update(); });
    }
    QHash<QString, QString> texts;   // upper-case field -> text

    // Where the text under a section is drawn: under the part of its column in sight, so a total under a
    // column half scrolled out of the grid shows whole at the grid's edge (its end was cut off, -1,004.75
    // reading -1,004.). Empty when none of the column is in sight.
    QRect textRect(int section) const
    {
        QHeaderView* h = m_grid->horizontalHeader();
        const int x0 = m_grid->verticalHeader()->width() + m_grid->frameWidth();
        const QRect shown(x0, 0, m_grid->viewport()->width(), height());
        const QRect column(x0 + h->sectionViewportPosition(section), 0, h->sectionSize(section), height());
        return column.intersected(shown).adjusted(2, 0, -2, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        for (const Placed& t : placed())
            p.drawText(t.rect, Qt::AlignVCenter | t.align, t.text);
    }

public:
    struct Placed {
        QRect rect;
        Qt::Alignment align;
        QString text;   // as drawn
        QString field;  // upper case
    };
    // Each text where it is drawn, left to right. A total wider than its column takes the room to its
    // left up to the text before it, so a large figure is never shown with its leading digits cut off
    // (99,999.00 reading 9,999.00); one that still does not fit shows "…" in place of them.
    QList<Placed> placed() const
    {
        QHeaderView* h = m_grid->horizontalHeader();
        QList<Placed> out;
        const int left = m_grid->verticalHeader()->width() + m_grid->frameWidth();
        for (int v = 0; v < h->count(); ++v) {
            const int s = h->logicalIndex(v);
            if (h->isSectionHidden(s))
                continue;
            const QString field = modelFieldName(m_fields, s).toUpper();
            const QString t = texts.value(field);
            QRect r = textRect(s);
            if (t.isEmpty() || r.width() <= 0)
                continue;
            const bool caption = t == kFooterTotalCaption;
            QString shown = t;
            const int need = fontMetrics().horizontalAdvance(t);
            if (!caption && need > r.width()) {
                const int from = out.isEmpty() ? left : out.last().rect.right() + 6;
                r.setLeft(std::max(from, std::min(r.left(), r.right() - need)));
                if (need > r.width())
                    shown = fontMetrics().elidedText(t, Qt::ElideLeft, r.width());
            }
            out.push_back({r, caption ? Qt::AlignLeft : Qt::AlignRight, shown, field});
        }
        return out;
    }

private:
    Grid* m_grid;
    QAbstractItemModel* m_fields;   // the model whose sections name the fields
};

} // namespace kx::documents
