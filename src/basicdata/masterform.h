#pragma once
// The base of the goods, goods-price, client, vendor and employee windows ("客户供应商货品资料模板"):
// a record list over the whole table (read a page at a time) with the window's calculated columns, the
// record being edited in a dataset of its own (one row, written at once on save), field tabs described by
// a table, the category or area tree that narrows the list to a subtree, search through the window's
// filter dialog, column layout, export and print. A window is a MasterSpec plus what it has beyond the
// common fields.
#include "app/formsingletable.h"
#include "app/picklists.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

class QComboBox;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kx {

class DataSet;
class DataSetModel;
class Grid;
class TreeList;

struct MasterField {
    // Picker: a box showing the chosen record's name with a button that opens the pick list of `pick`.
    enum class Kind { Text, Number, Memo, Combo, Date, Check, Picker };
    QString editor;     // component name
    QString field;
    QString label;
    int tab = 0;
    Kind kind = Kind::Text;
    QString lookupSql;  // Combo: key column, text column. Picker: the shown name of the key (one bound value).
    bool alwaysReadOnly = false;
    PickKind pick = PickKind::Vendor;
    bool pickOnClick = false;   // Picker: a click into the box opens the list as well
};

// A save check: the field trimmed empty refuses the save with the message.
struct MasterCheck {
    QString field;
    QString message;
};

// A calculated column of the list: the text shown for the value of one of the row's columns, read from
// the data module's shared lookups (the area's full name of AREAID ...) as each row is shown.
struct MasterCalc {
    QString name;
    QString column;
    std::function<QString(const QString& key)> text;
};
// The text of a key in a shared lookup of the data module (empty when there is none or the key is unknown).
QString LookupText(const QString& lookup, const QString& keyColumn, const QString& key, const QString& resultColumn);

enum class MasterFilter { None, Goods, Client, Vendor, Employ };
enum class MasterTree { None, GoodsType, Area };

struct MasterSpec {
    QString className;     // TFormGOODS
    QString caption;       // 货品档案资料
    QString table;         // GOODS
    QString keyColumn;     // GOODSID
    QString keySequence;   // GOODS
    QStringList blobColumns;   // kept out of the list and of the edited row
    QString codeCaption;   // for the repeated-code message: 配件编号
    QList<MasterField> fields; // besides the code (wwDBEdit1) and name (wwDBEdit8)
    QStringList codeNameLabels;
    QStringList tabs;
    QString listName = QStringLiteral("cxDBTreeList2013");
    // The list: shown columns, then the columns the layout editor offers hidden (field TAB width TAB title TAB F).
    QStringList listColumns;
    QStringList hiddenColumns;
    QList<MasterCalc> calcColumns;
    // Display formats of figures, by field ("0.00": money with its two decimals), in the list and the editors.
    QHash<QString, QString> figureFormats;
    QList<MasterCheck> checks; // in order, after the code and name
    // Empty: the record is saved as typed (no code or name check, codes may repeat).
    QString codeMessage, nameMessage;
    MasterFilter filter = MasterFilter::None;
    MasterTree tree = MasterTree::None;
    QString treeName = QStringLiteral("cxDBTreeList");
    QString treeColumn;    // LCODE / AREAID: the column the tree narrows
    QString treeTab;       // caption of the tree's tab
    QString exportPrefix;
    // The export grid wwDBGrid1 (field TAB width TAB title): 导出 writes it as SYLK instead of the list menu.
    QStringList exportColumns;
    QString layoutName;    // SETCOLDBTREE window name
    QString lookup;        // the data module's lookup of the table, read again after a save or a delete
    QString printTemplate; // FormGOODS.apt
    QString printDataSet;  // 配件表
    QString printDetailDataSet;    // an empty second data set offered to the template
    QString referenceColumn; // GOODSID / CLIENTID ...: refused delete when used elsewhere
    QString inUseMessage;
};

class TFormClientGongGoods : public TFormSingleTable {
    Q_OBJECT
public:
    explicit TFormClientGongGoods(const MasterSpec& spec, QWidget* parent = nullptr);
    ~TFormClientGongGoods() override;

    const MasterSpec& spec() const { return m_spec; }
    // The list (every record, or those of the search or the subtree) and the record edited.
    DataSet* listDataSet() const { return m_list; }
    DataSet* recordDataSet() const { return m_record; }
    TreeList* recordList() const { return m_listView; }
    Grid* exportGridView() const { return m_exportGrid; }
    Connection& connection() const;

    // Handlers by their component names.
    void ActionNewExecute();
    void ActionDeleteExecute();
    void ActionPostExecute();
    virtual void ActionRefreshExecute();
    void ToolButtonSearchClick();
    void ToolButton1Click();        // tree-list layout
    bool exportList(int kind);      // EXECL1 / N1 / N2
    bool ToolButtonDataToClick();   // the export grid, where the window has one
    void ToolButtonPRINTClick();
    void ToolButtonPrintStyleClick();
    // Narrows the list to the node and everything below it (an empty code lists every record).
    void showSubtree(const QString& code);
    // Makes the list's row current and loads its record.
    void selectListRow(int row);
    void UpdateToolButtons() override;

    // Rows of the list read so far; the list reads its first page and more as it is scrolled to its end.
    static constexpr int kListPage = 100;
    bool listComplete() const;
    // Reads four times as many rows, or every row.
    void readMoreRows(bool all);

    // The where-clause text of the last search (empty: every record); tests hand one in.
    virtual void searchWith(const QString& condition);
    QString listSqlText() const;
    // The columns the list and the record read (every column but the pictures and the calculated ones).
    QString columnList() const;

protected:
    void formShow() override;
    // Hooks for the windows: defaults of a new record, checks before the common ones, the rest of a save
    // (in its transaction), after a record was loaded, after the editing state changed.
    virtual void newRecord(DataSet& ds);
    virtual void extraChecks(DataSet& ds) {}
    virtual void afterSave(Connection& c, DataSet& ds) {}
    virtual void recordLoaded() {}
    virtual void recordStateChanged(bool editing) {}
    // Before the shown record is replaced by another (a refusal keeps it).
    virtual void leaveRecord() {}

    QWidget* addTab(const QString& name, const QString& caption);
    QTabWidget* pageControl() const { return m_pages; }
    QWidget* editor(const QString& name) const;
    void readFields();
    // Loads one record by key into the edited dataset (no key: an empty dataset).
    void loadRecord(const QVariant& key);
    QMenu* exportMenu() const { return m_exportMenu; }
    // Opens the pick list of a picker field and writes the chosen key into the record being edited.
    void pickInto(const MasterField& f);

private:
    void buildEditors();
    void bindField(const MasterField& f, QWidget* w);
    void applyFigureFormats(DataSet& ds) const;
    void fillTree();
    // SELECT of the list's columns over the table aliased G.
    QString listSelect(const QString& from) const;
    void openList(const QString& sql, const QVariantMap& params = {});
    void runList();
    void reopenListAt(const QVariant& key);
    void checkRecord(DataSet& ds);
    void reopenLookup();

    MasterSpec m_spec;
    DataSet* m_list = nullptr;
    DataSet* m_record = nullptr;
    DataSetModel* m_listModel = nullptr;
    TreeList* m_listView = nullptr;
    Grid* m_exportGrid = nullptr;
    QTabWidget* m_pages = nullptr;
    QTreeWidget* m_tree = nullptr;
    QMenu* m_exportMenu = nullptr;
    QList<QPair<MasterField, QWidget*>> m_editors;
    QString m_columns;
    QString m_listSql;
    QVariantMap m_listParams;
    int m_listLimit = kListPage;
    bool m_reading = false;
};

} // namespace kx
