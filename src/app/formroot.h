#pragma once
// The base of every business window: keeps its button on the main window's window bar and applies
// the operator's rights when it is shown, before the window's own show code (formShow()).
#include <QPointer>
#include <QWidget>

namespace kx {

class WindowBar;

class TFormRoot : public QWidget {
    Q_OBJECT
public:
    // The main window must exist.
    explicit TFormRoot(QWidget* parent = nullptr);
    ~TFormRoot() override;

    // Reads and applies the operator's rights before the window is shown, so that a window whose rights
    // cannot be read is never shown: throws as the rights component does. The show that follows does not
    // read them again.
    void applyRightsBeforeShow();
    // The last reading of the rights failed: the window is not to be used, nor kept for another time.
    bool rightsUnread() const { return m_rightsUnread; }

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    // The window's own show code; runs after the rights are applied.
    virtual void formShow() {}

private:
    void applyRights();

    QPointer<WindowBar> m_bar;
    bool m_rightsApplied = false;   // read for the coming show
    bool m_rightsUnread = false;
};

} // namespace kx
