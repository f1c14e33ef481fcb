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

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    // The window's own show code; runs after the rights are applied.
    virtual void formShow() {}

private:
    QPointer<WindowBar> m_bar;
};

} // namespace kx
