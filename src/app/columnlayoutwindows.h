#pragma once
// The tree-list layout editor window "自定义列" over TreeLayoutEditor, and the column-setting import
// wizard "导入列设置参数向导" over ImportColumnSettings.
#include "app/columnlayouts.h"

#include <QDialog>

#include <memory>

class QTableWidget;
class QTableWidgetItem;
namespace Ui {
class DlgFrmSETDBTreeCol;
class DlgFrmTxtInToDBSETCOL;
}

namespace kx {

class TreeLayoutDialog : public QDialog {
    Q_OBJECT
public:
    TreeLayoutDialog(Connection& c, const QString& billName, QWidget* parent = nullptr);
    ~TreeLayoutDialog() override;
    QTableWidget* table() const;
    TreeLayoutEditor& editor() { return m_editor; }

private:
    void show(int current);
    void edited(QTableWidgetItem* item);
    std::unique_ptr<Ui::DlgFrmSETDBTreeCol> ui;
    TreeLayoutEditor m_editor;
    bool m_filling = false;
};

// The edition code comes from the "ProgName" property set by the opener (the default edition otherwise).
class ColumnImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ColumnImportDialog(Connection& c, QWidget* parent = nullptr);
    ~ColumnImportDialog() override;

private:
    void browse();
    void import();
    std::unique_ptr<Ui::DlgFrmTxtInToDBSETCOL> ui;
    Connection& m_c;
};

// Adds the import wizard to the window registry, opened on the account set's connection.
void installColumnLayoutWindows();

} // namespace kx
