#include "app/windowbar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

namespace kx {

namespace {

// A button as wide as its caption in the bold face of the selected button (120 pixels where that is
// enough), so a caption is never cut when its button goes down.
void fitCaption(QToolButton* b)
{
    b->ensurePolished();
    QFont bold = b->font();
    bold.setBold(true);
    const int text = QFontMetrics(bold).horizontalAdvance(b->text());
    const int needed = text + 2 * 6 + 2 * 2 + 6;   // padding, border, a little air
    b->setMinimumWidth(needed);
    b->setMaximumWidth(std::max(120, needed));
}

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

void WindowBar::addItem(QWidget* form)
{
    if (!form || m_buttons.contains(form))
        return;
    auto* b = new QToolButton(this);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setText(form->windowTitle());
    b->setToolTip(form->windowTitle());
    fitCaption(b);
    m_group->addButton(b);
    m_layout->insertWidget(m_layout->count() - 1, b);
    m_buttons.insert(form, b);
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
}

void WindowBar::setDown(QWidget* form)
{
    if (QToolButton* b = m_buttons.value(form))
        b->setChecked(true);
}

void WindowBar::setCaption(QWidget* form, const QString& caption)
{
    if (QToolButton* b = m_buttons.value(form)) {
        b->setText(caption);
        b->setToolTip(caption);
        fitCaption(b);
    }
}

} // namespace kx
