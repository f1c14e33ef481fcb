#pragma once
// The operator-rights window: the operators on the left, the chosen operator's function codes as a tree
// on the right with a granted mark each, buttons granting or clearing all, and one box per kind of right.
#include "app/formroot.h"

#include <QPointer>

class QCheckBox;
class QStandardItem;
class QStandardItemModel;
class QTableWidget;
class QTreeView;

namespace kx {

class Connection;

class TFormUSERSSecurity : public TFormRoot {
    Q_OBJECT
public:
    explicit TFormUSERSSecurity(QWidget* parent = nullptr);
    ~TFormUSERSSecurity() override;

    // The operator whose rights are shown.
    QString currentUser() const;
    void selectUser(const QString& userId);
    // Grants (true) or denies one function code of the current operator, as the tree's mark does.
    void setRight(const QString& functionId, bool granted);
    void grantAll(bool granted);
    // A kind box switched on grants the kind and the main-menu rows; switched off it denies the kind.
    void setKind(const QString& letter, bool granted);
    QStandardItemModel* rightsModel() const { return m_model; }
    void reloadRights();

protected:
    void formShow() override;
    void closeEvent(QCloseEvent* e) override;

private:
    Connection& conn() const;
    void loadUsers();
    void refuseForAdministrator() const;
    void itemChanged(QStandardItem* item);

    QTableWidget* m_users = nullptr;
    QTreeView* m_tree = nullptr;
    QStandardItemModel* m_model = nullptr;
    bool m_loading = false;
};

} // namespace kx
