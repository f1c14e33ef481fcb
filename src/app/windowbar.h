#pragma once
// The window bar: one button per open business window, the active window's button down.
#include <QHash>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A button was clicked: show its window.
    void itemSelected(QWidget* form);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void arrange();
    // The width a button needs for its whole caption in the bold face of the selected button.
    int captionWidth(QToolButton* b, const QString& caption);

    QButtonGroup* m_group;
    QHBoxLayout* m_layout;
    QHash<QWidget*, QToolButton*> m_buttons;
    // Caption widths measured, for the font they were measured in.
    QHash<QString, int> m_captionWidths;
    QString m_captionFont;
};

} // namespace kx
