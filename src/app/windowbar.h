#pragma once
// The window bar: one button per open business window, the active window's button down.
#include <QHash>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace kx {

class WindowBar : public QWidget {
    Q_OBJECT
public:
    explicit WindowBar(QWidget* parent = nullptr);

    void addItem(QWidget* form);
    void removeItem(QWidget* form);
    void setDown(QWidget* form);
    void setCaption(QWidget* form, const QString& caption);

    QToolButton* buttonOf(QWidget* form) const { return m_buttons.value(form); }
    int count() const { return int(m_buttons.size()); }
    QList<QToolButton*> buttons() const;
    // The arrows at the bar's ends, shown while the buttons are wider than the bar: they scroll it.
    QToolButton* scrollButton(bool forward) const { return forward ? m_forward : m_back; }
    // Whether a button shows whole in the bar as it is scrolled now.
    bool showsWhole(const QToolButton* b) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A button was clicked: show its window.
    void itemSelected(QWidget* form);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void arrange();
    void scrollBy(int pixels);
    void bringIntoView(QToolButton* b);
    void updateArrows();
    // The width a button needs for its whole caption in the bold face of the selected button.
    int captionWidth(QToolButton* b, const QString& caption);

    QScrollArea* m_area;
    QWidget* m_strip;
    QToolButton* m_back;
    QToolButton* m_forward;
    QButtonGroup* m_group;
    QHBoxLayout* m_layout;
    QHash<QWidget*, QToolButton*> m_buttons;
    // Caption widths measured, for the font they were measured in.
    QHash<QString, int> m_captionWidths;
    QString m_captionFont;
};

} // namespace kx
