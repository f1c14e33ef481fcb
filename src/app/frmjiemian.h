#pragma once
// The navigation chart: page buttons on the left, the steps of each business area in the middle and
// report links on the right. Every step and link runs the main menu's handler of its command, so the
// menu's gates apply; the chart adds nothing of its own and applies no rights to itself.
#include "app/formroot.h"

#include <memory>

class QAbstractButton;

namespace Ui { class FrmJieMian; }

namespace kx {

class TFrmMain;

class TFrmJieMian : public TFormRoot {
    Q_OBJECT
public:
    explicit TFrmJieMian(QWidget* parent = nullptr);
    ~TFrmJieMian() override;

    // The left edge of an inner panel of fixed design width 600 centred in an outer panel.
    static int centredLeft(int outerWidth);
    // Selects a page as its page button does.
    void showPage(QAbstractButton* pageButton);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildSteps();
    void buildLinks();

    std::unique_ptr<Ui::FrmJieMian> ui;
    bool m_shown = false;
};

} // namespace kx
