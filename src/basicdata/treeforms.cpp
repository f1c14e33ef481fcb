/*
 * Runs one editing window for the two four-digit code trees, goods types and areas, on top of the
 * single-table form. Each node has a generated LCODE and a PREVNO parent code, where 0000 means
 * top level, and the parent is chosen from a combo that fillParents loads from the table. Saving
 * and the tree button both run rebuild inside a transaction: it calls RebuildCodeTree and then
 * rewrites each LONGNAME from the GOODSNOJS path. After a save or delete, the parent list and the
 * data module's lookups are reloaded.
 */
#include "basicdata/treeforms.h"

#include "ui_formsingletable.h"

#include "app/dmdata.h"
#include "app/global.h"
#include "app/listexport.h"
#include "app/routines.h"
#include "data/dataset.h"
#include "support/apptitle.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"
#include "widgets/textlimit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace kx {

namespace {

// Texts for each tree: the form's object name, window caption, editor labels, parent label, list
// column titles and two refusal messages.
struct TreeText {
    const char* form;
    QString caption, code, name, parent, listCode, listName, nameMessage, inUse;
};

// Any tree other than GoodsType gets the area texts.
TreeText textsOf(CodeTree t)
{
    if (t == CodeTree::GoodsType)
        return {"FormGoodsType", QStringLiteral("货品类别"), QStringLiteral("货品类别编码"), QStringLiteral("货品类别名称"),
                QStringLiteral("上级货品类别"), QStringLiteral("类别编码"), QStringLiteral("类别名称"),
                QStringLiteral("货品类别名称不能为空"), QStringLiteral("该类别下还有货品，不能删除！")};
    return {"FormAREA", QStringLiteral("区域资料"), QStringLiteral("区域编码"), QStringLiteral("区域名称"),
            QStringLiteral("上级区域"), QStringLiteral("区域编码"), QStringLiteral("区域名称"), QStringLiteral("区域名称不能为空"),
            QStringLiteral("该区域下还有客户或供应商，不能删除！")};
}

void refuse(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
    abortSilently();
}

// Parent code of a top-level node, and also the data of the combo's top entry.
const QString kTop = QStringLiteral("0000");

} // namespace

// Splits the path into four-character codes from the right and joins their names with " →". With
// names 0001 = 五金 and 0003 = 工具, "00010003" gives "五金 →工具". A leftover of fewer than four
// characters on the left is dropped, and a code missing from names adds an empty name.
QString LongNameOfPath(const QString& path, const QHash<QString, QString>& names)
{
    QString out;
    QString rest = path.trimmed();
    // From the right: the node's own code last, its ancestors in front.
    QStringList parts;
    while (rest.size() >= 4) {
        parts.prepend(rest.right(4));
        rest.chop(4);
    }
    for (const QString& code : parts) {
        const QString name = names.value(code);
        if (!out.isEmpty())
            out += QStringLiteral(" →");
        out += name;
    }
    return out;
}

TFormCodeTree::TFormCodeTree(CodeTree tree, QWidget* parent) : TFormSingleTable(parent), m_tree(tree)
{
    const TreeText t = textsOf(tree);
    setObjectName(QString::fromLatin1(t.form));
    ui->LabelTitle->show();
    setWindowTitle(t.caption);
    ui->LabelwwDBEdit1->setText(t.code);
    ui->LabelwwDBEdit8->setText(t.name);
    // The code editor shows LCODE but is read-only, since codes come from NextCode4.
    ui->wwDBEdit1->setProperty("dataField", QStringLiteral("LCODE"));
    ui->wwDBEdit1->setReadOnly(true);
    ui->wwDBEdit8->setProperty("dataField", QStringLiteral("NAME"));
    // Editors this window does not use are unbound and hidden. wwDBEdit2 is then rebound to
    // PrevName just below.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->wwDBEdit2, ui->LabelwwDBEdit2, ui->DBCheckBox1, ui->DBCheckBox2}) {
        w->setProperty("dataField", QVariant());
        w->hide();
    }
    for (QToolButton* b : {ui->ToolButtonPRINT, ui->ToolButtonPrintStyle, ui->ToolButtonSearch})
        b->hide();
    // The third edit carries the parent's full name; it is not shown.
    ui->wwDBEdit2->setProperty("dataField", QStringLiteral("PrevName"));
    bindEditors();

    // The combo stores parent codes as item data, and its index follows the record through
    // readParent.
    m_parent = new QComboBox(this);
    m_parent->setObjectName(QStringLiteral("wwDBLookupCombo1"));
    m_parent->setProperty("dataField", QStringLiteral("Prevno"));
    auto* label = new QLabel(t.parent, this);
    label->setObjectName(QStringLiteral("LabelwwDBLookupCombo1"));
    ui->layoutEditors->addRow(label, m_parent);
    auto* make = new QPushButton(QStringLiteral("树型结构维护"), this);
    make->setObjectName(QStringLiteral("ButtonMakeTree"));
    ui->PanelTitle->addWidget(make);
    connect(make, &QPushButton::clicked, this, [this] { guarded([this] { ButtonMakeTreeClick(); }); });

    Connection* c = TDmData::instance() ? &TDmData::instance()->connection() : nullptr;
    m_ds = new DataSet(c, this);
    m_ds->setSql(QStringLiteral("select * from %1 order by LCODE").arg(tree == CodeTree::GoodsType ? QStringLiteral("GoodsType")
                                                                                                    : QStringLiteral("AREA")));
    m_ds->setUpdateTable(table());
    m_ds->setKeyFields(QStringLiteral("LCODE"));
    // The name box takes as many characters as the column stores, and the name is named as the window names it.
    connect(m_ds, &DataSet::afterOpen, this, [this] {
        limitTextToColumns(this, *m_ds->connection(), table());
        if (Field* f = m_ds->findField(QStringLiteral("NAME")))
            f->setDisplayLabel(ui->LabelwwDBEdit8->text());
    });
    // The next code is worked out before the insert and kept as a dataset property for the
    // new-record handler to copy. An empty result is refused with a message.
    m_ds->setBeforeInsert([this](DataSet& ds) {
        const QString code = NextCode4(*ds.connection(), table(), QStringLiteral("LCODE"), QStringLiteral(" "));
        if (code.isEmpty())
            refuse(QStringLiteral("不能取得新的编码，请检查已有编码是否都是四位数字！"));
        ds.setProperty("nextCode", code);
    });
    // A new node takes that code and starts at the top level.
    m_ds->setOnNewRecord([](DataSet& ds) {
        ds.setValue(QStringLiteral("LCODE"), ds.property("nextCode"));
        ds.setValue(QStringLiteral("PREVNO"), kTop);
    });
    // PrevName: the parent's full name in the shared lookup (empty at the top level).
    m_ds->addCalcField(QStringLiteral("PrevName"), FieldType::String);
    m_ds->setOnCalcFields([this](DataSet& ds) {
        TDmData* dm = TDmData::instance();
        const QString parent = ds.value(QStringLiteral("PREVNO")).toString().trimmed();
        // A blank or top-level parent gives an empty name; any other parent gets the data module's
        // long name for the goods type or area.
        ds.setValue(QStringLiteral("PrevName"), !dm || parent.isEmpty() || parent == kTop ? QString()
                                                : m_tree == CodeTree::GoodsType ? dm->GetGoodsTypeLongName(parent)
                                                                                : dm->GetAreaLongName(parent));
    });
    // m_reading is set while the combo follows the record, so the activated handler does not write
    // back. An empty parent selects the top entry, and a code that is not listed gives index -1.
    const auto readParent = [this] {
        m_reading = true;
        const QString p = m_ds->isActive() && !m_ds->isEmpty() ? m_ds->value(QStringLiteral("PREVNO")).toString().trimmed() : QString();
        m_parent->setCurrentIndex(m_parent->findData(p.isEmpty() ? kTop : p));
        m_reading = false;
    };
    connect(m_ds, &DataSet::afterScroll, this, readParent);
    connect(m_ds, &DataSet::dataChanged, this, readParent);
    connect(m_ds, &DataSet::rowsReset, this, readParent);
    // A user's choice is written to PREVNO only while the record is being edited.
    connect(m_parent, &QComboBox::activated, this, [this](int i) {
        if (m_reading || !m_ds->isEditing())
            return;
        guarded([this, i] { m_ds->setValue(QStringLiteral("PREVNO"), m_parent->itemData(i)); });
    });
    setSingleDataSet(m_ds);
    // The list: the tree by parent code, with expand buttons.
    setListColumns({QStringLiteral("LCODE\t130\t") + t.listCode + QStringLiteral("\tF"),
                    QStringLiteral("NAME\t200\t") + t.listName + QStringLiteral("\tF")},
                   t.caption);
    // The list shows as a tree, with children placed under the row whose LCODE equals their
    // PREVNO.
    showListAsTree(QStringLiteral("LCODE"), QStringLiteral("PREVNO"));

    // The actions of the record commands go to this window's save and delete.
    disconnect(ui->ActionPost, &QAction::triggered, this, nullptr);
    disconnect(ui->ActionDelete, &QAction::triggered, this, nullptr);
    connect(ui->ActionPost, &QAction::triggered, this, [this] { guarded([this] { ActionPostExecute(); }); });
    connect(ui->ActionDelete, &QAction::triggered, this, [this] { guarded([this] { ActionDeleteExecute(); }); });

    // Export of the tree list, depth first.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    const char* names[] = {"EXECL1", "N1", "N2"};
    const QString texts[] = {QStringLiteral("导出EXCEL格式"), QStringLiteral("导出文本格式"), QStringLiteral("导出HTML格式")};
    for (int i = 0; i < 3; ++i) {
        QAction* a = menu->addAction(texts[i]);
        a->setObjectName(QString::fromLatin1(names[i]));
        // i is passed as the format index, in the order of the menu texts.
        connect(a, &QAction::triggered, this, [this, i, t] {
            guarded([this, i, t] { exportTreeList(*ui->cxDBTreeList, i, t.caption); });
        });
    }
    ui->ToolButtonDataTo->setMenu(menu);
    ui->ToolButtonDataTo->setPopupMode(QToolButton::InstantPopup);
}

QString TFormCodeTree::table() const
{
    return m_tree == CodeTree::GoodsType ? QStringLiteral("GOODSTYPE") : QStringLiteral("AREA");
}

// The parent list is reloaded each time the window shows.
void TFormCodeTree::formShow()
{
    TFormSingleTable::formShow();
    fillParents();
}

void TFormCodeTree::fillParents()
{
    // The combo lists the top entry, then every node by LCODE with LONGNAME (NAME when that is
    // null), and reselects the record's parent. The node itself is among the choices; saving turns
    // that choice into top level.
    m_reading = true;
    m_parent->clear();
    m_parent->addItem(QStringLiteral("（顶级）"), kTop);
    if (m_ds->connection()) {
        const RowSet rs = m_ds->connection()->query(
            QStringLiteral("SELECT LCODE, COALESCE(LONGNAME, NAME) FROM %1 ORDER BY LCODE").arg(table()));
        for (int r = 0; r < rs.size(); ++r)
            m_parent->addItem(rs.value(r, 1).toString(), rs.value(r, 0).toString().trimmed());
    }
    const QString p = m_ds->isActive() && !m_ds->isEmpty() ? m_ds->value(QStringLiteral("PREVNO")).toString().trimmed() : QString();
    m_parent->setCurrentIndex(m_parent->findData(p.isEmpty() ? kTop : p));
    m_reading = false;
}

void TFormCodeTree::dsSingleStateChange()
{
    TFormSingleTable::dsSingleStateChange();
    // m_parent is checked because it is created partway through the constructor. The parent combo
    // is enabled only while editing.
    if (m_parent)
        m_parent->setEnabled(m_ds && m_ds->isEditing());
    // The code is given, never typed.
    ui->wwDBEdit1->setEnabled(false);
}

// Rebuilds the tree table, then collects each code's name from the loaded rows and walks them.
// LONGNAME is posted only on rows whose computed name differs, so the names read are those already
// saved.
void TFormCodeTree::rebuild()
{
    Connection& c = *m_ds->connection();
    RebuildCodeTree(c, m_tree, *m_ds);
    QHash<QString, QString> names;
    for (int r = 0; r < m_ds->recordCount(); ++r)
        names.insert(m_ds->valueAt(r, m_ds->findField(QStringLiteral("LCODE"))).toString().trimmed(),
                     m_ds->valueAt(r, m_ds->findField(QStringLiteral("NAME"))).toString());
    m_ds->first();
    while (!m_ds->eof()) {
        // GOODSNOJS holds the node's path of codes. In the sample data, a node with path 00010003
        // gets 五金 →工具.
        const QString longName = LongNameOfPath(m_ds->value(QStringLiteral("GOODSNOJS")).toString(), names);
        if (m_ds->value(QStringLiteral("LONGNAME")).toString() != longName) {
            m_ds->edit();
            m_ds->setValue(QStringLiteral("LONGNAME"), longName);
            m_ds->post();
        }
        m_ds->next();
    }
}

void TFormCodeTree::ActionPostExecute()
{
    // The steps run in order: name check, parent normalisation, cycle check, then post and rebuild
    // in one transaction. If the post fails, the function returns before commit.
    if (!m_ds->isEditing())
        return;
    Connection& c = *m_ds->connection();
    const QString code = m_ds->value(QStringLiteral("LCODE")).toString().trimmed();
    if (m_ds->value(QStringLiteral("NAME")).toString().trimmed().isEmpty())
        refuse(textsOf(m_tree).nameMessage);
    QString parent = m_ds->value(QStringLiteral("PREVNO")).toString().trimmed();
    // Choosing the node itself as its parent puts it back at the top level.
    if (parent.isEmpty() || parent == code) {
        parent = kTop;
        m_ds->setValue(QStringLiteral("PREVNO"), parent);
    }
    // Refuses a parent that WouldMoveUnderItself reports as lying under the node.
    if (WouldMoveUnderItself(c, m_tree, code, parent))
        refuse(QStringLiteral("上级不能是它自己的下级，请重新选择上级！"));
    {
        Transaction t(c);
        if (!DBOperation1->DataSetPost(m_ds))
            return;
        rebuild();
        t.commit();
    }
    // rebuild walks the cursor to the end, so the saved node is found again by its code.
    m_ds->locate(QStringLiteral("LCODE"), code);
    fillParents();
    if (TDmData* dm = TDmData::instance())
        dm->OpenLookups();
}

void TFormCodeTree::ActionDeleteExecute()
{
    // Nothing happens while editing or when there is no current row.
    if (m_ds->isEditing() || !m_ds->isActive() || m_ds->isEmpty())
        return;
    Connection& c = *m_ds->connection();
    const QString code = m_ds->value(QStringLiteral("LCODE")).toString().trimmed();
    // LCODE <> ? leaves out a row that is its own parent.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PREVNO = ? AND LCODE <> ?").arg(table()), {code, code}).toInt() > 0)
        refuse(QStringLiteral("该节点下还有下级，不能删除！"));
    // Goods type codes are checked against GOODS.LCODE, and area codes against both CLIENT and
    // VENDOR.AREAID.
    const bool used = m_tree == CodeTree::GoodsType
        ? c.scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS WHERE LCODE = ?"), {code}).toInt() > 0
        : c.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM CLIENT WHERE AREAID = ?) + (SELECT COUNT(*) FROM VENDOR WHERE AREAID = ?)"),
                   {code, code})
                  .toInt() > 0;
    if (used)
        refuse(textsOf(m_tree).inUse);
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("如果删除, 记录不能恢复,  是否继续?"), appTitle()))
        return;
    {
        // The row and every tree-table row naming the code as SELF_NO or INDIRECT_NO are removed
        // in one transaction.
        Transaction t(c);
        m_ds->deleteRecord();
        c.exec(QStringLiteral("DELETE FROM %1 WHERE SELF_NO = ? OR INDIRECT_NO = ?")
                   .arg(m_tree == CodeTree::GoodsType ? QStringLiteral("GOODSTYPETREE") : QStringLiteral("AREATREE")),
               {code, code});
        t.commit();
    }
    fillParents();
    if (TDmData* dm = TDmData::instance())
        dm->OpenLookups();
}

void TFormCodeTree::ButtonMakeTreeClick()
{
    // Nothing happens while editing or when the dataset is closed. The rebuild is committed as one
    // transaction, and the parent list is then reloaded.
    if (m_ds->isEditing() || !m_ds->isActive())
        return;
    Transaction t(*m_ds->connection());
    rebuild();
    t.commit();
    fillParents();
}

} // namespace kx
