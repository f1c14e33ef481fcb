/*
 * Describes five code tables as data and builds one editing window for any of them on the
 * single-table base. The window opens its table in CODE order, fills the key after an insert and
 * names the fields after opening. Save refuses repeated codes, and for UNIT repeated names, then
 * carries changed codes and unit names to the records that keep them. Delete refuses rows still
 * kept elsewhere, and the table's lookup is reread after a save or a delete. Tables with export
 * columns also get a hidden grid behind the export button.
 */
#include "basicdata/codetables.h"

#include "ui_formsingletable.h"

#include "app/dmdata.h"
#include "app/global.h"
#include "app/listexport.h"
#include "app/routines.h"
#include "basicdata/masterrules.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"
#include "widgets/textlimit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kx {

namespace {

// Separator inside the tab-joined column entries; section() splits on it.
const QString T = QStringLiteral("\t");

QStringList cols(std::initializer_list<QString> entries)
{
    return QStringList(entries);
}

} // namespace

const QList<CodeTable>& codeTables()
{
    // Built on the first call and never changed, so findCodeTable can return pointers into it for
    // the life of the process. Each entry follows CodeTable's field order: class, caption, table,
    // key, name column, key width, labels, list, export, hidden buttons, lookup, codeUsedBy pair,
    // bill columns, kept-by, message.
    static const QList<CodeTable> tables = {
        {QStringLiteral("TFormEMPTYPE"), QStringLiteral("员工类型"), QStringLiteral("EMPTYPE"), QStringLiteral("EMPTYPEID"),
         QStringLiteral("NAME"), 2, {QStringLiteral("类型编码"), QStringLiteral("类型名称"), QStringLiteral("备    注")},
         cols({QStringLiteral("CODE\t类别编码"), QStringLiteral("NAME\t类别名称"), QStringLiteral("REMARK\t备注")}),
         cols({QStringLiteral("CODE\t18\t类别编码"), QStringLiteral("NAME\t20\t类别名称"), QStringLiteral("REMARK\t40\t备注")}),
         {QStringLiteral("ToolButtonPRINT"), QStringLiteral("ToolButtonPrintStyle"), QStringLiteral("ToolButtonSearch")},
         QStringLiteral("Look_EMPTYPE"), QStringLiteral("EMPLOY"), QStringLiteral("EMPTYPEID"), {},
         {{QStringLiteral("EMPLOY"), QStringLiteral("EMPTYPEID"), QStringLiteral("CODE")}},
         QStringLiteral("该员工类型已有员工使用，不能删除！")},
        {QStringLiteral("TFormSTORE"), QStringLiteral("仓库资料"), QStringLiteral("STORE"), QStringLiteral("STOREID"),
         QStringLiteral("STORENAME"), 2, {QStringLiteral("仓库编码"), QStringLiteral("仓库名称"), QStringLiteral("备    注")},
         cols({QStringLiteral("CODE\t仓库编码"), QStringLiteral("STORENAME\t仓库名称"), QStringLiteral("REMARK\t备   注")}),
         cols({QStringLiteral("STOREID\t20\t仓库编码"), QStringLiteral("STORENAME\t20\t仓库名称"), QStringLiteral("REMARK\t40\t备注")}),
         {QStringLiteral("ToolButtonSearch")},
         QStringLiteral("Look_stock"), {}, {}, {QStringLiteral("STOREID"), QStringLiteral("OUTSTOREID")},
         {{QStringLiteral("GOODS"), QStringLiteral("STOREID"), {}}},
         QStringLiteral("该仓库已在单据、库存或货品中使用，不能删除！")},
        {QStringLiteral("TFormBUMEN"), QStringLiteral("部门资料"), QStringLiteral("BUMEN"), QStringLiteral("BUMENID"),
         QStringLiteral("BUMENNAME"), 4, {QStringLiteral("编    码"), QStringLiteral("名    称"), QStringLiteral("备    注")},
         cols({QStringLiteral("CODE\t编码"), QStringLiteral("BUMENNAME\t名称"), QStringLiteral("REMARK\t备注")}),
         cols({QStringLiteral("CODE\t15\t编码"), QStringLiteral("BUMENNAME\t20\t名称"), QStringLiteral("REMARK\t20\t备     注")}),
         {QStringLiteral("ToolButtonPRINT"), QStringLiteral("ToolButtonPrintStyle"), QStringLiteral("ToolButtonSearch")},
         QStringLiteral("Look_BUMEN"), {}, {}, {QStringLiteral("BUMENID")},
         {{QStringLiteral("CLIENT"), QStringLiteral("BUMENID"), {}}, {QStringLiteral("VENDOR"), QStringLiteral("BUMENID"), {}}},
         QStringLiteral("该部门已在单据或往来单位中使用，不能删除！")},
        {QStringLiteral("TFormUNIT"), QStringLiteral("计量单位"), QStringLiteral("UNIT"), QStringLiteral("UNITID"),
         QStringLiteral("UNITNAME"), 2, {QStringLiteral("编    码"), QStringLiteral("名    称"), QStringLiteral("备    注")},
         cols({QStringLiteral("CODE\t编码"), QStringLiteral("UNITNAME\t名称"), QStringLiteral("REMARK\t备注")}),
         cols({QStringLiteral("CODE\t15\t编码"), QStringLiteral("UNITNAME\t18\t名称"), QStringLiteral("REMARK\t20\t备     注")}),
         {}, {}, {}, {}, {},
         {{QStringLiteral("GOODS"), QStringLiteral("UNIT"), QStringLiteral("UNITNAME")},
          {QStringLiteral("GOODSUNIT"), QStringLiteral("UNITNAME"), QStringLiteral("UNITNAME")}},
         QStringLiteral("该计量单位已被货品使用，不能删除！")},
        {QStringLiteral("TFormPAYTYPE"), QStringLiteral("收付款方式"), QStringLiteral("PAYTYPE"), QStringLiteral("PAYTYPEID"),
         QStringLiteral("PAYTYPENAME"), 2, {QStringLiteral("编码"), QStringLiteral("名称"), QStringLiteral("备    注")},
         cols({QStringLiteral("CODE\t编码"), QStringLiteral("PAYTYPENAME\t名称"), QStringLiteral("REMARK\t备   注")}),
         {},
         {QStringLiteral("ToolButtonPRINT"), QStringLiteral("ToolButtonDataTo"), QStringLiteral("ToolButtonPrintStyle"),
          QStringLiteral("ToolButtonSearch")},
         QStringLiteral("LOOK_PAYTYPE"), {}, {}, {QStringLiteral("PAYTYPEID")}, {},
         QStringLiteral("该收付款方式已在单据中使用，不能删除！")},
    };
    return tables;
}

// Class names match ignoring case; nullptr when none does.
const CodeTable* findCodeTable(const QString& className)
{
    for (const CodeTable& t : codeTables())
        if (t.className.compare(className, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

TFormCodeTable::TFormCodeTable(const CodeTable& table, QWidget* parent) : TFormSingleTable(parent), m_table(table)
{
    // mid(1) drops the first character, so TFormSTORE becomes FormSTORE.
    setObjectName(table.className.mid(1));
    ui->LabelTitle->show();
    setWindowTitle(table.caption);
    ui->LabelwwDBEdit1->setText(table.labels.value(0));
    ui->LabelwwDBEdit8->setText(table.labels.value(1));
    ui->LabelwwDBEdit2->setText(table.labels.value(2));
    // The name edit is bound to the table's own name column, which differs for each table.
    ui->wwDBEdit8->setProperty("dataField", table.nameColumn);
    // The rows' modification and deactivation flags are carried, not offered: nothing acts on them.
    ui->DBCheckBox1->hide();
    ui->DBCheckBox2->hide();
    bindEditors();
    for (const QString& name : table.hidden)
        if (auto* b = findChild<QToolButton*>(name))
            b->hide();

    // Without a data module instance the dataset gets a null connection.
    Connection* c = TDmData::instance() ? &TDmData::instance()->connection() : nullptr;
    m_ds = new DataSet(c, this);
    m_ds->setSql(QStringLiteral("SELECT * FROM ") + table.table + QStringLiteral(" ORDER BY CODE"));
    m_ds->setUpdateTable(table.table);
    m_ds->setKeyFields(table.keyColumn);
    // Key and CODE are filled as soon as a row is inserted, before anything is typed.
    connect(m_ds, &DataSet::afterInsert, this, [this] { guarded([this] { assignKey(*m_ds); }); });
    // Each text box takes as many characters as its column stores; the texts are named as the window names them.
    connect(m_ds, &DataSet::afterOpen, this, [this] {
        limitTextToColumns(this, *m_ds->connection(), m_table.table);
        const QStringList fields{QStringLiteral("CODE"), m_table.nameColumn, QStringLiteral("REMARK")};
        for (int i = 0; i < fields.size(); ++i)
            if (Field* f = m_ds->findField(fields[i]))
                f->setDisplayLabel(FieldCaption(m_table.labels.value(i)));
    });
    setSingleDataSet(m_ds);
    // The list under a band of the window's caption.
    QStringList columns;
    for (const QString& entry : table.listColumns)
        columns << entry.section(T, 0, 0) + T + QStringLiteral("120") + T + entry.section(T, 1, 1) + T + QStringLiteral("F");
    setListColumns(columns, table.caption);
    // Save and delete read the table's lookup again, so open windows offer the change at once.
    disconnect(ui->ActionPost, &QAction::triggered, this, nullptr);
    disconnect(ui->ActionDelete, &QAction::triggered, this, nullptr);
    connect(ui->ActionPost, &QAction::triggered, this, [this] { guarded([this] { ActionPostExecute(); }); });
    connect(ui->ActionDelete, &QAction::triggered, this, [this] { guarded([this] { ActionDeleteExecute(); }); });

    // Only tables with export columns get the hidden grid and a connected export button. For the
    // others ToolButtonDataToClick returns false.
    if (!table.exportColumns.isEmpty()) {
        m_exportGrid = new Grid(this);
        m_exportGrid->setObjectName(QStringLiteral("wwDBGrid1"));
        m_exportGrid->hide();
        m_exportGrid->setSourceModel(new DataSetModel(m_ds, m_exportGrid));
        m_exportGrid->setSelected(table.exportColumns);
        connect(ui->ToolButtonDataTo, &QToolButton::clicked, this, [this] { guarded([this] { ToolButtonDataToClick(); }); });
    }
}

TFormCodeTable::~TFormCodeTable() = default;

void TFormCodeTable::assignKey(DataSet& ds)
{
    Connection* c = ds.connection();
    if (!c)
        return;
    // A keyWidth of 4 picks NextKeyValue04; any other width picks NextKeyValue00.
    const QString key = m_table.keyWidth == 4 ? NextKeyValue04(*c, m_table.table) : NextKeyValue00(*c, m_table.table);
    ds.setValue(m_table.keyColumn, key);
    // CODE starts equal to the key; the user may change it before saving.
    ds.setValue(QStringLiteral("CODE"), key);
}

void TFormCodeTable::ActionPostExecute()
{
    // Nothing to save unless a row is being edited or inserted.
    if (!m_ds->isEditing())
        return;
    Connection& c = *m_ds->connection();
    const bool inserting = m_ds->state() == DataSet::State::Insert;
    // The old code and name are taken before the post, because the carry-over steps after it
    // compare them with the new ones. An inserted row has no old values.
    const QString before = inserting ? QString() : m_ds->fieldByName(QStringLiteral("CODE")).oldValue().toString().trimmed();
    const QString after = m_ds->value(QStringLiteral("CODE")).toString().trimmed();
    const QString key = m_ds->value(m_table.keyColumn).toString();
    const QString oldName = inserting ? QString() : m_ds->fieldByName(m_table.nameColumn).oldValue().toString().trimmed();
    const QString newName = m_ds->value(m_table.nameColumn).toString().trimmed();
    {
        // The checks, the post and the carry-over updates run inside one transaction object, and
        // commit is reached only when none of them returns early.
        Transaction t(c);
        // A code is one row's: the lists and pickers show rows by it, and employees find their type by it.
        const auto refuseRepeat = [&](const QString& column, const QString& value, const QString& what) {
            // Counts rows other than this one (the key differs) holding the value, so the row
            // never counts against itself.
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 <> ?").arg(m_table.table, column, m_table.keyColumn),
                         {value, key})
                    .toInt() > 0) {
                Global().AccessDialog.ShowWarning(what + QStringLiteral("“") + value + QStringLiteral("”已经存在，不能重复！"));
                abortSilently();
            }
        };
        // Only what is typed now is judged, so rows that already share a code still take other changes.
        if (inserting || before != after)
            refuseRepeat(QStringLiteral("CODE"), after, FieldCaption(m_table.labels.value(0)));
        // Goods keep their units by name, so a unit's name is one row's too.
        if (m_table.table == QLatin1String("UNIT")) {
            // An empty unit name is never checked for repeats.
            if ((inserting || oldName != newName) && !newName.isEmpty())
                refuseRepeat(m_table.nameColumn, newName, m_table.caption);
        }
        // A refused post returns before commit.
        if (!DBOperation1->DataSetPost(m_ds))
            return;
        // Records that keep the code follow it, in the same transaction.
        if (!m_table.codeUsedBy.isEmpty() && !inserting && !before.isEmpty() && before != after)
            c.exec(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %2 = ?").arg(m_table.codeUsedBy, m_table.codeUsedByColumn), {after, before});
        // Goods keep their units by name: a renamed unit is renamed in them, or they would hold a unit
        // the list no longer has.
        if (m_table.table == QLatin1String("UNIT") && !inserting && !oldName.isEmpty() && !newName.isEmpty() && oldName != newName) {
            // The stored names are trimmed before matching because the old name was trimmed, so
            // values with surrounding spaces still match.
            c.exec(QStringLiteral("UPDATE GOODS SET UNIT = ? WHERE TRIM(UNIT) = ?"), {newName, oldName});
            c.exec(QStringLiteral("UPDATE GOODSUNIT SET UNITNAME = ? WHERE TRIM(UNITNAME) = ?"), {newName, oldName});
        }
        t.commit();
    }
    // Reached only after a commit; every early return above skips the reread.
    reopenLookup();
}

bool TFormCodeTable::currentRowInUse()
{
    Connection& c = *m_ds->connection();
    const QString key = m_ds->value(m_table.keyColumn).toString();
    for (const QString& column : m_table.billColumns)
        if (IsReferenced(c, column, key))
            return true;
    for (const CodeTable::KeptBy& k : m_table.keptBy) {
        // An empty valueColumn looks up the key. Otherwise the row's own value is used, as UNIT
        // does with UNITNAME against GOODS.UNIT.
        const QVariant value = k.valueColumn.isEmpty() ? QVariant(key) : m_ds->value(k.valueColumn);
        // Blank values are skipped, so a row whose value is empty is never found in use by that
        // entry.
        if (value.toString().trimmed().isEmpty())
            continue;
        // EXISTS gives 1 or 0 without counting every matching row.
        const QString sql = QStringLiteral("SELECT CASE WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 = ?) THEN 1 ELSE 0 END")
                                .arg(k.table, k.column);
        if (c.scalar(sql, {value}).toInt() == 1)
            return true;
    }
    return false;
}

void TFormCodeTable::ActionDeleteExecute()
{
    // A row the books or other records still keep is refused before the question.
    if (m_ds->isActive() && !m_ds->isEditing() && !m_ds->isEmpty() && !m_table.inUseMessage.isEmpty() && currentRowInUse()) {
        Global().AccessDialog.ShowWarning(m_table.inUseMessage);
        return;
    }
    // Comparing the row count before and after tells whether the base delete removed a row. If the
    // count is unchanged, the reread is skipped.
    const int before = m_ds->isActive() ? m_ds->recordCount() : 0;
    TFormSingleTable::ActionDeleteExecute();
    if (m_ds->isActive() && m_ds->recordCount() != before)
        reopenLookup();
}

void TFormCodeTable::reopenLookup()
{
    // UNIT has no lookup, so nothing is reread for it.
    if (TDmData* dm = TDmData::instance(); dm && !m_table.lookup.isEmpty())
        dm->ReopenLookup(m_table.lookup);
}

bool TFormCodeTable::ToolButtonDataToClick()
{
    if (!m_exportGrid)
        return false;
    return exportGrid(*m_exportGrid, m_table.caption);
}

} // namespace kx
