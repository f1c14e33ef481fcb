/*
 * Builds the modal pick lists for stores, salesmen, vendors, clients, goods categories, units,
 * projects and departments, and the Pick and Select calls that run one and write the chosen key
 * into a field of a data set. A table indexed by PickKind gives each dialog its object name,
 * caption, default query, key field and shown columns. The constructor lays out filter edits, a
 * tree and a grid as the kind needs. load then queries, adds a calculated name column and rebuilds
 * the model through fillGrid. runPickDialog hands the dialog to a replaceable runner when one is
 * set.
 */
#include "app/picklists.h"

#include "data/connection.h"
#include "data/dataset.h"
#include "widgets/fitwindow.h"
#include "widgets/listviews.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kx {

namespace {

struct KindInfo {
    const char* className;
    const char* caption;
    const char* sql;
    const char* key;
    QList<QPair<const char*, const char*>> columns;   // field, title
};

// The table is indexed by the enum's value, so its eight entries must keep PickKind's order, and k
// must be one of them.
const KindInfo& info(PickKind k)
{
    // The unit entry's default query returns no rows; PickGoodsUnit always passes its own.
    static const KindInfo infos[] = {
        {"TDlgFrmStock", "请选择仓库", "SELECT * from StockCode", "STOREID", {{"STORENAME", "仓库名称"}}},
        {"TDlgFrmYewuyuan", "请选择业务员", "SELECT * from EMPLOY ORDER BY CODE", "EMPID", {{"code", "员工编码"}, {"NAME", "员工姓名"}}},
        {"TDlgFrmVENDOR", "请选择供应商", "select * from VENDOR\nWHERE NOT (CODE='ZGRKCODE')\nORDER BY CODE", "VENDORID",
         {{"CODE", "供应商编码"}, {"NAME", "供应商名称"}, {"AREAName", "区域"}}},
        {"TDlgFrmCLIENT", "请选择客户", "select * from CLIENT ORDER BY CODE", "CLIENTID",
         {{"CODE", "客户编码"}, {"NAME", "客户名称"}, {"AREAName", "区域"}}},
        {"TDlgFrmGoodsType", "请选择货品类别", "select * from GoodsType order by LCODE", "LCODE", {{"LCODE", "编码"}, {"NAME", "名称"}}},
        {"TDlgFrmGOODSUNIT", "请选择单位", "SELECT * from goodsunit where 1=0", "unitID",
         {{"UNITTYPEName", "项目说明"}, {"UNITNAME", "单位名称"}}},
        {"TDlgFrmXIANGMU", "请选择项目", "SELECT * from xiangmu  order by  code", "XIANGMUID", {{"XIANGMUNAME", "项目名称"}}},
        {"TDlgFrmBUMEN", "请选择部门", "SELECT * from bumen  order by  code", "BUMENID", {{"BUMENNAME", "名称"}}},
    };
    return infos[int(k)];
}

// UNITTYPE 1, 2 or 3 gives the name of the base unit or of the first or second auxiliary unit. Any
// other value, including null (toInt gives 0), gives an empty name.
QString unitTypeName(const QVariant& t)
{
    switch (t.toInt()) {
    case 1: return QStringLiteral("基本单位");
    case 2: return QStringLiteral("辅助单位1");
    case 3: return QStringLiteral("辅助单位2");
    default: return {};
    }
}

PickRunner& runner()
{
    static PickRunner r;
    return r;
}

} // namespace

PickListDialog::PickListDialog(Connection& c, PickKind kind, const QString& listSql, const QVariantList& params, QWidget* parent)
    : QDialog(parent), m_c(c), m_kind(kind)
{
    const KindInfo& ki = info(kind);
    setObjectName(QString::fromLatin1(ki.className));
    setWindowTitle(QString::fromUtf8(ki.caption));
    m_key = QString::fromLatin1(ki.key);
    auto* lay = new QVBoxLayout(this);
    // Only salesmen, vendors and clients get the code and name filter row. For the other kinds
    // m_edit1 and m_edit2 stay null, which applyFilter checks for.
    const bool filters = kind == PickKind::Salesman || kind == PickKind::Vendor || kind == PickKind::Client;
    if (filters) {
        auto* row = new QHBoxLayout;
        m_edit1 = new QLineEdit(this);
        m_edit1->setObjectName(QStringLiteral("Edit1"));
        m_edit2 = new QLineEdit(this);
        m_edit2->setObjectName(QStringLiteral("Edit2"));
        auto* filter = new QPushButton(QStringLiteral("过滤"), this);
        filter->setObjectName(QStringLiteral("Button2"));
        auto* cancel = new QPushButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("Button1"));
        row->addWidget(new QLabel(QStringLiteral("编码"), this));
        row->addWidget(m_edit1);
        row->addWidget(new QLabel(QStringLiteral("名称"), this));
        row->addWidget(m_edit2);
        row->addWidget(filter);
        row->addWidget(cancel);
        lay->addLayout(row);
        connect(filter, &QPushButton::clicked, this, [this] { applyFilter(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
    auto* body = new QHBoxLayout;
    // Goods categories are shown only as a tree with no grid, so m_grid stays null for that kind
    // and currentRow reads the tree instead.
    if (kind == PickKind::Vendor || kind == PickKind::Client || kind == PickKind::GoodsType) {
        m_tree = new QTreeWidget(this);
        m_tree->setObjectName(kind == PickKind::GoodsType ? QStringLiteral("cxDBTreeList1") : QStringLiteral("cxDBTreeListArea"));
        m_tree->setHeaderLabels({QStringLiteral("编码"), QStringLiteral("名称")});
        body->addWidget(m_tree, 1);
    }
    m_model = new QStandardItemModel(this);
    if (kind != PickKind::GoodsType) {
        m_grid = new Grid(this);
        m_grid->setObjectName(QStringLiteral("wwDBGrid1"));
        m_grid->setSourceModel(m_model);
        body->addWidget(m_grid, 2);
        connect(m_grid, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
    }
    lay->addLayout(body);
    if (kind == PickKind::GoodsType) {
        auto* ok = new QPushButton(QStringLiteral("确定"), this);
        ok->setObjectName(QStringLiteral("Button1"));
        lay->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    }
    if (kind == PickKind::Vendor || kind == PickKind::Client) {
        // 确定 chooses the current party as a double click on it does.
        auto* row = new QHBoxLayout;
        row->addStretch();
        auto* ok = new QPushButton(QStringLiteral("确定"), this);
        ok->setObjectName(QStringLiteral("ButtonOK"));
        row->addWidget(ok);
        lay->addLayout(row);
        connect(ok, &QPushButton::clicked, this, [this] {
            // Without a current row the click does nothing, so this button cannot accept an empty
            // choice.
            if (m_grid && m_grid->currentIndex().isValid())
                accept();
        });
    }
    // The area names are read here, before the first load, because load fills AREAName from
    // m_areaNames.
    if (kind == PickKind::Vendor || kind == PickKind::Client) {
        const RowSet areas = c.query(QStringLiteral("select * from Area order by LCODE"));
        QHash<QString, QTreeWidgetItem*> items;
        for (int r = 0; r < areas.size(); ++r) {
            const QString code = areas.value(r, QStringLiteral("LCODE")).toString().trimmed();
            const QString longName = areas.value(r, QStringLiteral("LONGNAME")).toString();
            m_areaNames.insert(code, longName.isEmpty() ? areas.value(r, QStringLiteral("NAME")).toString() : longName);
            items.insert(code, new QTreeWidgetItem(QStringList{code, areas.value(r, QStringLiteral("NAME")).toString()}));
        }
        // The items are linked in a second pass, so a parent listed after its child is still
        // found. An area whose PREVNO is unknown, or equals its own code, becomes a top-level
        // item.
        for (int r = 0; r < areas.size(); ++r) {
            const QString code = areas.value(r, QStringLiteral("LCODE")).toString().trimmed();
            const QString parent = areas.value(r, QStringLiteral("PREVNO")).toString().trimmed();
            QTreeWidgetItem* it = items.value(code);
            if (QTreeWidgetItem* p = items.value(parent); p && parent != code)
                p->addChild(it);
            else
                m_tree->addTopLevelItem(it);
        }
        auto pick = [this](QTreeWidgetItem* it) {
            if (it)
                showArea(it->text(0));
        };
        connect(m_tree, &QTreeWidget::itemClicked, this, pick);
        connect(m_tree, &QTreeWidget::itemDoubleClicked, this, pick);
    }
    // An empty listSql falls back to the kind's own query; PickVendor and PickClient rely on this.
    load(listSql.isEmpty() ? QString::fromLatin1(ki.sql) : listSql, params);
}

// Every reload, whether from a filter click or an area click, discards the rows shown before and
// rebuilds the model from the new query.
void PickListDialog::load(const QString& sql, const QVariantList& params)
{
    m_rows = m_c.query(sql, params);
    // Calculated columns; a stored column of the same name is overwritten.
    auto calcColumn = [this](const QString& name) {
        int i = m_rows.indexOf(name);
        if (i < 0) {
            m_rows.columns << name;
            for (auto& row : m_rows.rows)
                row << QVariant();
            i = int(m_rows.columns.size()) - 1;
        }
        return i;
    };
    if (m_kind == PickKind::Vendor || m_kind == PickKind::Client) {
        const int area = m_rows.indexOf(QStringLiteral("AREAID"));
        const int c = calcColumn(QStringLiteral("AREAName"));
        // AREAID is matched against the trimmed LCODEs read for the tree. An unknown or missing
        // area gives an empty name.
        for (auto& row : m_rows.rows)
            row[c] = areaName(area >= 0 ? row.value(area).toString().trimmed() : QString());
    } else if (m_kind == PickKind::GoodsUnit) {
        const int t = m_rows.indexOf(QStringLiteral("UNITTYPE"));
        const int c = calcColumn(QStringLiteral("UNITTYPEName"));
        for (auto& row : m_rows.rows)
            row[c] = unitTypeName(t >= 0 ? row.value(t) : QVariant());
    }
    fillGrid();
}

void PickListDialog::showEvent(QShowEvent* e)
{
    if (!m_fitted) {
        // Wide enough for the whole names, the tree and every column, before the window appears.
        m_fitted = true;
        fitToContents(this);
    }
    QDialog::showEvent(e);
}

QString PickListDialog::areaName(const QString& areaId) const { return m_areaNames.value(areaId); }

// The model holds every queried column in query order; setColumns then shows only the kind's
// listed fields.
void PickListDialog::fillGrid()
{
    m_model->clear();
    m_model->setHorizontalHeaderLabels(m_rows.columns);
    for (const QVariantList& row : m_rows.rows) {
        QList<QStandardItem*> items;
        for (const QVariant& v : row) {
            auto* it = new QStandardItem;
            it->setData(v, Qt::DisplayRole);
            it->setEditable(false);
            items << it;
        }
        m_model->appendRow(items);
    }
    if (m_grid) {
        ListColumns cols;
        for (const auto& [field, title] : info(m_kind).columns) {
            ListColumn col;
            col.field = QString::fromLatin1(field);
            col.caption = QString::fromUtf8(title);
            cols.append(col);
        }
        m_grid->setColumns(cols);
        // The first row starts as the current row, so accepting without moving chooses it. An
        // empty list leaves nothing current, and chosenKey then returns null.
        if (m_model->rowCount() > 0)
            m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
    }
    if (m_kind == PickKind::GoodsType) {
        m_tree->clear();
        QHash<QString, QTreeWidgetItem*> items;
        for (int r = 0; r < m_rows.size(); ++r) {
            const QString code = m_rows.value(r, QStringLiteral("LCODE")).toString().trimmed();
            auto* it = new QTreeWidgetItem(QStringList{code, m_rows.value(r, QStringLiteral("NAME")).toString()});
            // Each item keeps its row in m_rows under Qt::UserRole, which currentRow and
            // setCurrentRow read. Items are linked to parents by PREVNO, the same way as the area
            // tree.
            it->setData(0, Qt::UserRole, r);
            items.insert(code, it);
        }
        for (int r = 0; r < m_rows.size(); ++r) {
            const QString code = m_rows.value(r, QStringLiteral("LCODE")).toString().trimmed();
            const QString parent = m_rows.value(r, QStringLiteral("PREVNO")).toString().trimmed();
            if (QTreeWidgetItem* p = items.value(parent); p && parent != code)
                p->addChild(items.value(code));
            else
                m_tree->addTopLevelItem(items.value(code));
        }
        m_tree->expandAll();
        if (m_tree->topLevelItemCount() > 0)
            m_tree->setCurrentItem(m_tree->topLevelItem(0));
    }
}

int PickListDialog::currentRow() const
{
    if (m_kind == PickKind::GoodsType) {
        const QTreeWidgetItem* it = m_tree->currentItem();
        return it ? it->data(0, Qt::UserRole).toInt() : -1;
    }
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void PickListDialog::setCurrentRow(int row)
{
    // A row with no tree item leaves the current item as it was.
    if (m_kind == PickKind::GoodsType) {
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == row)
                m_tree->setCurrentItem(*it);
        return;
    }
    m_grid->setCurrentIndex(m_grid->model()->index(row, 0));
}

QVariant PickListDialog::chosenKey() const
{
    const int r = currentRow();
    if (r < 0 || r >= m_rows.size())
        return {};
    return m_rows.value(r, m_key);
}

// Only the three filtering kinds reach this; any kind other than Salesman and Vendor reads CLIENT.
QString PickListDialog::filterPrefix() const
{
    switch (m_kind) {
    case PickKind::Salesman: return QStringLiteral("SELECT * from EMPLOY ");
    case PickKind::Vendor: return QStringLiteral("select * from VENDOR ");
    default: return QStringLiteral("select * from CLIENT ");
    }
}

void PickListDialog::applyFilter()
{
    if (!m_edit1 || !m_edit2)
        return;
    // The name filter wins over a code filter typed in the same click; the two are never combined.
    QString column, typed;
    if (!m_edit2->text().trimmed().isEmpty()) {
        column = QStringLiteral("NAME");
        typed = m_edit2->text();
    } else if (!m_edit1->text().trimmed().isEmpty()) {
        column = QStringLiteral("CODE");
        typed = m_edit1->text();
    } else {
        return;
    }
    const QString reserved = m_kind == PickKind::Vendor ? QStringLiteral("  AND   NOT (CODE= 'ZGRKCODE'  ) ") : QString();
    // The typed text is bound as a contains pattern, with backslash as the escape character, and
    // is never pasted into the SQL. The vendor clause keeps ZGRKCODE out, as the default vendor
    // query does.
    load(filterPrefix() + QStringLiteral(" where ") + column + u' ' + m_c.dialect().likeOp() + QStringLiteral(" ? ESCAPE '\\'") +
             reserved + QStringLiteral("  order by CODE "),
         {Dialect::containsPattern(typed)});
}

void PickListDialog::showArea(const QString& areaCode)
{
    // Only vendors and clients have an area tree, so this does nothing for the other kinds. The
    // area code is bound as a parameter.
    if (m_kind == PickKind::Vendor)
        load(QStringLiteral(" select G.* from Areatree T, VENDOR G where (T.indirect_no=?) and (T.self_no=G.AreaID)   "
                            "and (NOT(G.CODE='ZGRKCODE')) order by Code"),
             {areaCode});
    else if (m_kind == PickKind::Client)
        load(QStringLiteral(" select G.* from Areatree T, CLIENT G where (T.indirect_no=?) and (T.self_no=G.AreaID) order by Code"),
             {areaCode});
}

void setPickRunner(PickRunner r) { runner() = std::move(r); }

// With a runner set, the dialog goes to the runner instead of exec, and the runner's result stands
// in for exec's.
int runPickDialog(PickListDialog& d) { return runner() ? runner()(d) : d.exec(); }

namespace {

// A dialog that is not accepted leaves the data set untouched. Only the unit pick passes
// editFirst, which puts the set into editing before the key is written.
bool pick(Connection& c, PickKind kind, const QString& sql, DataSet& ds, const QString& field, bool editFirst,
          const QVariantList& params = {})
{
    PickListDialog d(c, kind, sql, params);
    if (runPickDialog(d) != QDialog::Accepted)
        return false;
    if (editFirst && !ds.isEditing())
        ds.edit();
    const QVariant key = d.chosenKey();
    // The field is written before the null test, so an empty choice writes an empty text just
    // before ds.cancel() is called.
    ds.setValue(field, key.isNull() ? QString() : key.toString());
    if (key.isNull()) {
        // The list was empty: the pending record is dropped.
        ds.cancel();
        return false;
    }
    return true;
}

} // namespace

// Reads STORE by code rather than the table's StockCode default; the key written is STOREID.
bool PickStore(Connection& c, DataSet& ds, const QString& field)
{
    return pick(c, PickKind::Store, QStringLiteral(" SELECT * from STORE ORDER BY  CODE "), ds, field, false);
}

// Lists only units of the row's goodsid whose Rate is nonzero, with a null Rate counted as zero.
bool PickGoodsUnit(Connection& c, DataSet& ds, const QString& field)
{
    // The goods of the caller's row is bound, never pasted into the text.
    return pick(c, PickKind::GoodsUnit,
                QStringLiteral(" SELECT * from goodsunit  where COALESCE(Rate,0)<>0    and goodsid = ?"), ds, field, true,
                {ds.value(QStringLiteral("goodsid")).toString()});
}

bool PickGoodsType(Connection& c, DataSet& ds, const QString& field)
{
    return pick(c, PickKind::GoodsType, QStringLiteral(" SELECT * from GoodsType  order by lcode  "), ds, field, false);
}

// Use the table's queries, both ordered by code; the vendor query leaves out ZGRKCODE.
bool PickVendor(Connection& c, DataSet& ds, const QString& field) { return pick(c, PickKind::Vendor, {}, ds, field, false); }
bool PickClient(Connection& c, DataSet& ds, const QString& field) { return pick(c, PickKind::Client, {}, ds, field, false); }

bool PickEmploy(Connection& c, DataSet& ds, const QString& field)
{
    return pick(c, PickKind::Salesman, QStringLiteral(" SELECT * from EMPLOY  ORDER BY CODE"), ds, field, false);
}

bool SelectDepartment(Connection& c, DataSet& ds, const QString& field)
{
    return pick(c, PickKind::Department, QStringLiteral(" SELECT * from BUMEN  ORDER BY CODE"), ds, field, false);
}

bool SelectProject(Connection& c, DataSet& ds, const QString& field)
{
    return pick(c, PickKind::Project, QStringLiteral(" SELECT * from XIANGMU  ORDER BY CODE"), ds, field, false);
}

} // namespace kx
