#include "app/windowbar.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace kx {

namespace {

constexpr int kPadding = 2 * 6 + 2 * 2 + 6;   // padding, border, a little air

} // namespace

// Every button is as wide as its whole caption, however many windows are open: captions cut to their
// first characters ("采…") would leave windows of the same family looking alike. When the buttons are
// wider than the bar, the bar scrolls: arrows at its ends and the mouse wheel move it, and the button of
// the window brought to the front scrolls into view.
WindowBar::WindowBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fcButtonGroup1"));
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);

    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("WindowBarButtons"));
    m_layout = new QHBoxLayout(m_strip);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("WindowBarArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    m_area->setWidget(m_strip);
    m_area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_area->viewport()->installEventFilter(this);

    const auto arrow = [this](const char* name, Qt::ArrowType type, const char* tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setArrowType(type);
        b->setAutoRaise(true);
        b->setAutoRepeat(true);
        b->setToolTip(QString::fromUtf8(tip));
        b->hide();
        return b;
    };
    m_back = arrow("ButtonBarBack", Qt::LeftArrow, "向左滚动窗口栏");
    m_forward = arrow("ButtonBarForward", Qt::RightArrow, "向右滚动窗口栏");
    connect(m_back, &QToolButton::clicked, this, [this] { scrollBy(-std::max(60, m_area->viewport()->width() / 2)); });
    connect(m_forward, &QToolButton::clicked, this, [this] { scrollBy(std::max(60, m_area->viewport()->width() / 2)); });
    QScrollBar* bar = m_area->horizontalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this] { updateArrows(); });
    connect(bar, &QScrollBar::valueChanged, this, [this] { updateArrows(); });

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_back);
    outer->addWidget(m_area, 1);
    outer->addWidget(m_forward);
    // The bar takes the width the main window has and never widens it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_strip->setStyleSheet(QStringLiteral("QToolButton { font-family: \"宋体\", \"Noto Sans CJK SC\"; border: 2px groove palette(mid);"
                                          " padding: 2px 6px; } QToolButton:checked { font-weight: bold; background: palette(light); }"));
    // As tall as a button, also while no window is open.
    QToolButton probe(m_strip);
    probe.setText(QStringLiteral("窗口"));
    probe.ensurePolished();
    const QMargins m = m_layout->contentsMargins();
    m_area->setFixedHeight(probe.sizeHint().height() + m.top() + m.bottom());
}

QList<QToolButton*> WindowBar::buttons() const
{
    QList<QToolButton*> list;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* b = qobject_cast<QToolButton*>(m_layout->itemAt(i)->widget()))
            list << b;
    return list;
}

bool WindowBar::showsWhole(const QToolButton* b) const
{
    if (!b || !b->isVisible())
        return false;
    const QRect inView(b->mapTo(m_area->viewport(), QPoint(0, 0)), b->size());
    return m_area->viewport()->rect().contains(inView);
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
    auto* b = new QToolButton(m_strip);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setProperty("caption", form->windowTitle());
    b->setText(form->windowTitle());
    b->setToolTip(form->windowTitle());
    m_group->addButton(b);
    m_layout->insertWidget(m_layout->count() - 1, b);
    // Shown now rather than at the next turn of the event loop, so that it counts in the bar's width at once.
    b->show();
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
    if (QToolButton* b = m_buttons.value(form)) {
        b->setChecked(true);
        bringIntoView(b);
    }
}

void WindowBar::setCaption(QWidget* form, const QString& caption)
{
    if (QToolButton* b = m_buttons.value(form)) {
        b->setProperty("caption", caption);
        b->setToolTip(caption);
        arrange();
    }
}

QSize WindowBar::sizeHint() const { return {0, m_area->height()}; }

QSize WindowBar::minimumSizeHint() const { return {0, m_area->height()}; }

bool WindowBar::eventFilter(QObject* watched, QEvent* e)
{
    // The wheel scrolls the bar sideways, whichever way it turns.
    if (watched == m_area->viewport() && e->type() == QEvent::Wheel) {
        const QPoint turn = static_cast<QWheelEvent*>(e)->angleDelta();
        const int delta = std::abs(turn.x()) > std::abs(turn.y()) ? turn.x() : turn.y();
        scrollBy(-delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void WindowBar::scrollBy(int pixels)
{
    QScrollBar* bar = m_area->horizontalScrollBar();
    bar->setValue(bar->value() + pixels);
}

void WindowBar::bringIntoView(QToolButton* b)
{
    // The bar lays out a new button first, so that its place is known: the buttons' row takes its width,
    // the scroll area its range.
    m_layout->activate();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_area, &request);
    m_layout->activate();
    m_area->ensureWidgetVisible(b, 0, 0);
}

void WindowBar::updateArrows()
{
    const QScrollBar* bar = m_area->horizontalScrollBar();
    const bool scrolls = bar->maximum() > bar->minimum();
    m_back->setVisible(scrolls);
    m_forward->setVisible(scrolls);
    m_back->setEnabled(bar->value() > bar->minimum());
    m_forward->setEnabled(bar->value() < bar->maximum());
}

// Each button as wide as its whole caption in the bold face of the selected button (120 pixels where
// that is enough), so a caption is not cut when its button goes down.
void WindowBar::arrange()
{
    for (QToolButton* b : buttons()) {
        const QString caption = b->property("caption").toString();
        const int needed = captionWidth(b, caption);
        b->setMinimumWidth(needed);
        b->setMaximumWidth(std::max(120, needed));
        b->setText(caption);
    }
    updateGeometry();
    // The button that is down stays in view as the others come, go and change their captions.
    if (auto* down = qobject_cast<QToolButton*>(m_group->checkedButton()); down && isVisible())
        bringIntoView(down);
}

} // namespace kx
