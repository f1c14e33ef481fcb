#pragma once
// The code tables kept one record at a time on the single-table base: employee types, warehouses,
// departments, units of measure and receipt/payment methods.
#include "app/formsingletable.h"

#include <QList>
#include <QStringList>

namespace kx {

class DataSet;
class Grid;

struct CodeTable {
    QString className;      // TFormEMPTYPE ...
    QString caption;        // 员工类型 ...
    QString table;
    QString keyColumn;
    QString nameColumn;
    int keyWidth = 2;       // 2: GETKEYVALUE00, 4: GETKEYVALUE04
    QStringList labels;     // of the code, name and remark edits
    QStringList listColumns; // field TAB title
    QStringList exportColumns; // field TAB width TAB title (empty: no export)
    QStringList hidden;     // tool buttons hidden
    QString lookup;         // the data module's lookup of the table, read again after every change
    // The table and column of other records that keep this table's CODE (employees keep their type's code):
    // a changed code is carried to them, and a code is one row's.
    QString codeUsedBy, codeUsedByColumn;
    // What keeps a row: columns of the bills, the stock ledger and the opening stock holding its key, and
    // columns of other records holding its key (or, with valueColumn, the row's value of that column).
    // A row so kept is not deleted: the books and the records would point at nothing.
    struct KeptBy {
        QString table, column, valueColumn;
    };
    QStringList billColumns;
    QList<KeptBy> keptBy;
    QString inUseMessage;
};

const QList<CodeTable>& codeTables();
const CodeTable* findCodeTable(const QString& className);

class TFormCodeTable : public TFormSingleTable {
    Q_OBJECT
public:
    TFormCodeTable(const CodeTable& table, QWidget* parent = nullptr);
    ~TFormCodeTable() override;

    DataSet* dataSet() const { return m_ds; }
    const CodeTable& table() const { return m_table; }
    // After insert: a new key of the table into the key column and CODE.
    void assignKey(DataSet& ds);
    // The grid export: SYLK for .xls, proposing the prefix and today's date.
    bool ToolButtonDataToClick();
    // Save and delete, then the table's lookup is read again.
    void ActionPostExecute();
    void ActionDeleteExecute();
    // True when the current row is kept by a bill, the ledger or another record (see CodeTable).
    bool currentRowInUse();

private:
    void reopenLookup();
    CodeTable m_table;
    DataSet* m_ds = nullptr;
    Grid* m_exportGrid = nullptr;
};

} // namespace kx
