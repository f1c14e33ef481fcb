#pragma once
// The filter dialogs of the goods, client, vendor and employee windows: an item list on the left, one
// entry page per item, the condition list below, and 清除 / 取消 / 查找.
#include "basicdata/conditions.h"

#include <QDialog>
#include <QStringList>

class QListWidget;
class QStackedWidget;
class QTableWidget;
class QWidget;

namespace kx {

class Connection;

struct FilterItem {
    enum class Entry { Text, Digits, DateRange, Sex, Choice, EmpType, None };
    QString caption;   // text in the item list
    QString key;       // key of its condition row
    QString column;
    Entry entry = Entry::Text;
    bool closeParen = false;
    QString label;     // label of the page ("" = caption)
    QStringList offers; // Choice: the drop-down offers
};

// The item catalogues of the four dialogs. The goods catalogue takes the custom captions of the account
// set for the labels of its three custom pages.
QList<FilterItem> goodsFilterItems(const QStringList& customCaptions = {});
QList<FilterItem> clientFilterItems();
QList<FilterItem> vendorFilterItems();
QList<FilterItem> employFilterItems();

// The account set's captions of OLDCODE, FACTORY and MAKEAREA (the defaults, by default the filter's
// "自定义项目一" to "自定义项目三", when unset or unreadable).
QStringList goodsCustomCaptions(Connection& c, const QStringList& defaults = {});

class FilterDialog : public QDialog {
    Q_OBJECT
public:
    // objectName: the dialog's form name; c: for the employee types (may be null elsewhere).
    FilterDialog(const QString& objectName, const QString& caption, const QList<FilterItem>& items,
                 Connection* c, QWidget* parent = nullptr);

    const ConditionList& conditions() const { return m_list; }
    // Shows the page of an item (ListBox1Click).
    void showItem(int index);
    // Leaving the page shown: adds or replaces its condition rows.
    void leavePage();
    // The entry widget of an item's page (for the second date: the "End" sibling).
    QWidget* entry(int index) const;
    QWidget* entryEnd(int index) const;

    void clearConditions();       // 清除
    void cancelDialog();          // 取消
    void find();                  // 查找
    void listDoubleClicked();     // double click in the condition list

private:
    void refreshList();
    QList<FilterItem> m_items;
    QList<QWidget*> m_entries, m_entriesEnd;
    ConditionList m_list;
    QListWidget* m_itemList = nullptr;
    QStackedWidget* m_pages = nullptr;
    QTableWidget* m_table = nullptr;
    int m_current = -1;
};

// Shows the dialog modally; on 查找 sets condition to the built where-clause text and returns true.
// On 取消 leaves condition as it was and returns false.
bool BuildGoodsFilter(Connection& c, QString& condition, QWidget* parent = nullptr);
bool BuildClientFilter(Connection& c, QString& condition, QWidget* parent = nullptr);
bool BuildVendorFilter(Connection& c, QString& condition, QWidget* parent = nullptr);
bool BuildEmployFilter(Connection& c, QString& condition, QWidget* parent = nullptr);

// Builds the dialogs of the four windows (one place for names, captions and catalogues).
FilterDialog* createGoodsFilter(Connection& c, QWidget* parent = nullptr);
FilterDialog* createClientFilter(Connection& c, QWidget* parent = nullptr);
FilterDialog* createVendorFilter(Connection& c, QWidget* parent = nullptr);
FilterDialog* createEmployFilter(Connection& c, QWidget* parent = nullptr);

} // namespace kx
