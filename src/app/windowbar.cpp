#include "app/windowbar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace kx {

namespace {

constexpr int kPadding = 2 * 6 + 2 * 2 + 6;   // padding, border, a little air
constexpr int kNarrowest = 48;                 // a squeezed button still shows a character or two

} // namespace

WindowBar::WindowBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fcButtonGroup1"));
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
    // The bar takes the width the main window has and never widens it: with more windows open than
    // their captions fit, the buttons share the room.
    m_layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setStyleSheet(QStringLiteral("QToolButton { font-family: \"宋体\", \"Noto Sans CJK SC\"; border: 2px groove palette(mid);"
                                 " padding: 2px 6px; } QToolButton:checked { font-weight: bold; background: palette(light); }"));
}

QList<QToolButton*> WindowBar::buttons() const
{
    QList<QToolButton*> list;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* b = qobject_cast<QToolButton*>(m_layout->itemAt(i)->widget()))
            list << b;
    return list;
}

int WindowBar::captionWidth(QToolButton* b, const QString& caption)
{
    b->ensurePolished();
    QFont bold = b->font();
    bold.setBold(true);
    const QString font = bold.key();
    if (font != m_captionFont || m_captionWidths.size() > 1000) {
        m_captionWidths.clear();
        m_captionFont = font;
    }
    auto it = m_captionWidths.constFind(caption);
    if (it == m_captionWidths.cend())
        it = m_captionWidths.insert(caption, QFontMetrics(bold).horizontalAdvance(caption) + kPadding);
    return *it;
}

void WindowBar::addItem(QWidget* form)
{
    if (!form || m_buttons.contains(form))
        return;
    auto* b = new QToolButton(this);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setProperty("caption", form->windowTitle());
    b->setText(form->windowTitle());
    b->setToolTip(form->windowTitle());
    m_group->addButton(b);
    m_layout->insertWidget(m_layout->count() - 1, b);
    m_buttons.insert(form, b);
    arrange();
    QPointer<QWidget> target(form);
    connect(b, &QToolButton::clicked, this, [this, target] {
        if (target)
            Q_EMIT itemSelected(target);
    });
}

void WindowBar::removeItem(QWidget* form)
{
    QToolButton* b = m_buttons.take(form);
    if (!b)
        return;
    m_group->removeButton(b);
    m_layout->removeWidget(b);
    delete b;
    arrange();
}

void WindowBar::setDown(QWidget* form)
{
    if (QToolButton* b = m_buttons.value(form))
        b->setChecked(true);
}

void WindowBar::setCaption(QWidget* form, const QString& caption)
{
    if (QToolButton* b = m_buttons.value(form)) {
        b->setProperty("caption", caption);
        b->setToolTip(caption);
        arrange();
    }
}

QSize WindowBar::sizeHint() const { return {0, QWidget::sizeHint().height()}; }

QSize WindowBar::minimumSizeHint() const { return {0, QWidget::minimumSizeHint().height()}; }

void WindowBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    arrange();
}

// Each button as wide as its whole caption in the bold face of the selected button (120 pixels where
// that is enough), so a caption is not cut when its button goes down. When the captions together are
// wider than the bar, the buttons share its width and their captions end in an ellipsis; the tooltip
// keeps the whole caption.
void WindowBar::arrange()
{
    const QList<QToolButton*> list = buttons();
    if (list.isEmpty())
        return;
    const QMargins m = m_layout->contentsMargins();
    const int room = width() - m.left() - m.right() - m_layout->spacing() * int(list.size() - 1);
    int total = 0;
    for (QToolButton* b : list)
        total += captionWidth(b, b->property("caption").toString());
    const bool squeeze = isVisible() && total > room;
    const int each = std::max(kNarrowest, room / int(list.size()));
    for (QToolButton* b : list) {
        const QString caption = b->property("caption").toString();
        if (!squeeze) {
            const int needed = captionWidth(b, caption);
            b->setMinimumWidth(needed);
            b->setMaximumWidth(std::max(120, needed));
            b->setText(caption);
        } else {
            b->setMinimumWidth(each);
            b->setMaximumWidth(each);
            QFont bold = b->font();
            bold.setBold(true);
            b->setText(QFontMetrics(bold).elidedText(caption, Qt::ElideRight, std::max(0, each - kPadding)));
        }
    }
}

} // namespace kx
