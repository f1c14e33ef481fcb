#pragma once
// The grid layout editor window "自定义列" over GridLayoutEditor: the template operator's rows of one
// window, their titles, widths and visibility edited in place and written on "确定", their order
// changed at once by the two move buttons.
#include "app/columnlayouts.h"

#include <QDialog>

#include <memory>

class QTableWidget;
namespace Ui {
class DlgFrmSETCOL;
}

namespace kx {

class GridLayoutDialog : public QDialog {
    Q_OBJECT
public:
    GridLayoutDialog(Connection& c, const QString& billName, const QString& programName = kProgramName, QWidget* parent = nullptr);
    ~GridLayoutDialog() override;
    QTableWidget* table() const;
    GridLayoutEditor& editor() { return m_editor; }

private:
    void show(int current);
    void take();
    std::unique_ptr<Ui::DlgFrmSETCOL> ui;
    GridLayoutEditor m_editor;
};

} // namespace kx
