#pragma once
// The grid layout editor window "自定义列" over GridLayoutEditor.
#include "app/columnlayouts.h"

#include <QDialog>

class QTableWidget;

namespace kx {

class GridLayoutDialog : public QDialog {
    Q_OBJECT
public:
    GridLayoutDialog(Connection& c, const QString& billName, QWidget* parent = nullptr);
    QTableWidget* table() const { return m_table; }
    GridLayoutEditor& editor() { return m_editor; }

private:
    void show(int current);
    void take();
    GridLayoutEditor m_editor;
    QTableWidget* m_table;
};

} // namespace kx
