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
        QHeaderView* h = m_grid->horizontalHeader();
        for (int s = 0; s < h->count(); ++s) {
            if (h->isSectionHidden(s))
                continue;
            const QString t = texts.value(modelFieldName(m_fields, s).toUpper());
            const QRect r = textRect(s);
            if (t.isEmpty() || r.width() <= 0)
                continue;
            p.drawText(r, Qt::AlignVCenter | (t == kFooterTotalCaption ? Qt::AlignLeft : Qt::AlignRight), t);
        }
    }

private:
    Grid* m_grid;
    QAbstractItemModel* m_fields;   // the model whose sections name the fields
};

} // namespace kx::documents
