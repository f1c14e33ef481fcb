#pragma once
// The pick-list dialogs (warehouse, salesman, vendor, client, goods category, goods unit, project,
// department) and the pickers that show them and write the chosen key into the caller's row.
#include "data/rowset.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTreeWidget;

namespace kx {

class Connection;
class DataSet;
class Grid;

enum class PickKind { Store, Salesman, Vendor, Client, GoodsType, GoodsUnit, Project, Department };

class PickListDialog : public QDialog {
    Q_OBJECT
public:
    // Builds the dialog of a kind over the connection and reads its list (listSql replaces the
    // dialog's own text where the launcher sets one).
    PickListDialog(Connection& c, PickKind kind, const QString& listSql = {}, const QVariantList& params = {},
                   QWidget* parent = nullptr);

    PickKind kind() const { return m_kind; }
    // The list as shown (current row = the chosen one).
    const RowSet& rows() const { return m_rows; }
    int currentRow() const;
    void setCurrentRow(int row);
    // Key of the current row; null when the list is empty.
    QVariant chosenKey() const;
    QString keyField() const { return m_key; }

    // "过滤": a name filter when a name is typed, else a code filter; both empty change nothing.
    // The typed text is matched literally (quotes, % and _ included) and without regard to case.
    void applyFilter();
    // Vendor and client dialogs: the parties of an area and of every area below it.
    void showArea(const QString& areaCode);

    QLineEdit* codeEdit() const { return m_edit1; }
    QLineEdit* nameEdit() const { return m_edit2; }
    Grid* grid() const { return m_grid; }
    QTreeWidget* tree() const { return m_tree; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void load(const QString& sql, const QVariantList& params = {});
    void fillGrid();
    QString filterPrefix() const;
    QString areaName(const QString& areaId) const;

    Connection& m_c;
    PickKind m_kind;
    QString m_key;
    RowSet m_rows;
    QStandardItemModel* m_model = nullptr;
    Grid* m_grid = nullptr;
    QTreeWidget* m_tree = nullptr;          // area tree (vendor, client) or the category tree
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QHash<QString, QString> m_areaNames;
    bool m_fitted = false;
};

// How a launcher shows a dialog modally; tests replace it to choose a row and answer.
using PickRunner = std::function<int(PickListDialog&)>;
void setPickRunner(PickRunner runner);
int runPickDialog(PickListDialog& d);

// Pickers: show the list; on OK write the chosen key into `field` of the caller's row (PickGoodsUnit puts
// the row into edit state first); OK on an empty list cancels the caller's row. Cancel changes nothing.
// True when a key was written.
bool PickStore(Connection& c, DataSet& ds, const QString& field);
bool PickGoodsUnit(Connection& c, DataSet& ds, const QString& field);
bool PickGoodsType(Connection& c, DataSet& ds, const QString& field);
bool PickVendor(Connection& c, DataSet& ds, const QString& field);
bool PickClient(Connection& c, DataSet& ds, const QString& field);
bool PickEmploy(Connection& c, DataSet& ds, const QString& field);
bool SelectDepartment(Connection& c, DataSet& ds, const QString& field);
bool SelectProject(Connection& c, DataSet& ds, const QString& field);

} // namespace kx
