/*
 * Dialog for editing FunctionM rows by hand. A DataSet bound to FUNCTIONM holds the current
 * record; four line edits and a row of navigator buttons edit it, and a tree built from all rows
 * shows each code under its parent. Changes flow from the line edits or the tree cells into the
 * DataSet. The DataSet's signals flow back: rowsReset, afterPost and afterCancel rebuild the tree,
 * while afterScroll and dataChanged refresh the edits. The m_loading flag stops the tree and the
 * DataSet from feeding each other during a rebuild or a cell write. Every delete is refused by the
 * DataSet's before-delete hook.
 */
#include "security/functionmform.h"

#include "app/global.h"
#include "app/routines.h"
#include "data/dataset.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "widgets/gridtexts.h"
#include "widgets/listviews.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {
// Index order matches the labels in the constructor and the m_edits list. Index 3, Program_Name,
// is made read-only.
const char* const kEditFields[] = {"Control_Owner", "Control_Name", "Function_Desc", "Program_Name"};
// Tree columns; the edition code is shown, never typed.
const char* const kTreeFields[] = {"Function_Id", "Program_Name", "Function_Desc", "Control_Owner",
                                   "Control_Name", "Parent_Function_Id", "Control_Type"};
// The parent value that syncFunctionCodes writes for root nodes.
const QString kRoot = QStringLiteral("-1");
} // namespace

TFORMSETFunctionM::TFORMSETFunctionM(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FORMSETFunctionM"));
    setWindowTitle(QStringLiteral("功能编码维护"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_ds = new DataSet(nullptr, this);
    m_ds->setObjectName(QStringLiteral("AQryFunctionM"));
    m_ds->setUpdateTable(QStringLiteral("FUNCTIONM"));
    m_ds->setKeyFields(QStringLiteral("FUNCTION_ID"));
    // Throwing from the hook stops every delete, whichever control asks for it.
    m_ds->setBeforeDelete([](DataSet&) { throw SilentAbort(); });
    m_ds->setOnNewRecord([this](DataSet& ds) {
        // A key that cannot be taken stops the insert: a fixed stand-in key would collide with a real one.
        ds.setValue(QStringLiteral("FUNCTION_ID"), NextKeyValue(*ds.connection(), QStringLiteral("FunctionM")));
        // The program name comes from the dialog's dynamic property ProgName. If that property is
        // unset, the value is an empty string.
        ds.setValue(QStringLiteral("PROGRAM_NAME"), property("ProgName").toString());
    });

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* legend = new QVBoxLayout;
    for (const char* t : {"E  代表编辑", "J  代表记帐", "C  代表取消记帐", "P  代表打印", "X  代表打印格式",
                          "D  代表导出数据", "H  代表主菜单"})
        legend->addWidget(new QLabel(QString::fromUtf8(t), this));
    auto* form = new QFormLayout;
    const char* const labels[] = {"Control_Owner", "Control_Name", "功能名称", "系统代号"};
    for (int i = 0; i < 4; ++i) {
        auto* e = new QLineEdit(this);
        const QString field = QString::fromLatin1(kEditFields[i]);
        e->setObjectName(QStringLiteral("DBEdit") + field);
        form->addRow(QString::fromUtf8(labels[i]), e);
        // textEdited fires only on typing, not on setText, so showRow's refresh does not loop back
        // here. The first keystroke puts the DataSet into edit mode.
        connect(e, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            guarded([&] {
                if (!m_ds->isEditing())
                    m_ds->edit();
                m_ds->setValue(field, text);
            });
        });
        m_edits << e;
    }
    // The program name of a row is shown but cannot be typed.
    m_edits[3]->setReadOnly(true);
    top->addLayout(form, 1);
    top->addLayout(legend);
    root->addLayout(top);

    auto* nav = new QHBoxLayout;
    struct NavButton {
        const char* name;
        const char* caption;
        const char* hint;
        std::function<void()> act;
    };
    const NavButton buttons[] = {
        {"First", "第一条", "第一条记录", [this] { m_ds->first(); }},
        {"Prior", "前一条", "前一条记录", [this] { m_ds->prior(); }},
        {"Next", "后一条", "后一条记录", [this] { m_ds->next(); }},
        {"Last", "最后一条", "最后一条记录", [this] { m_ds->last(); }},
        {"Insert", "插入", "插入记录", [this] { m_ds->append(); }},
        {"Edit", "编辑", "编辑记录", [this] { m_ds->edit(); }},
        {"Post", "保存", "保存修改", [this] { m_ds->post(); }},
        {"Cancel", "取消", "取消修改", [this] {
             // What was typed into the row is thrown away only when the operator says so.
             if (m_ds->isEditing() && m_ds->isModified()
                 && !Global().AccessDialog.AskYesNo(gridtexts::discardChanges(), appTitle()))
                 return;
             m_ds->cancel();
         }},
    };
    for (const NavButton& nb : buttons) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("DBNavigator1") + QString::fromLatin1(nb.name));
        b->setText(QString::fromUtf8(nb.caption));
        b->setToolTip(QString::fromUtf8(nb.hint));
        // The action is copied into the slot because the buttons array is local and ends with the
        // constructor.
        connect(b, &QToolButton::clicked, this, [act = nb.act] { guarded(act); });
        nav->addWidget(b);
    }
    nav->addStretch();
    root->addLayout(nav);

    m_tree = new TreeList(this);
    m_tree->setObjectName(QStringLiteral("cxDBTreeList1"));
    m_tree->setBands({QStringLiteral("区域资料")});
    m_model = new QStandardItemModel(this);
    m_tree->setModel(m_model);
    root->addWidget(m_tree, 1);
    // Cell edits go through guarded, so the exception that itemChanged rethrows after restoring
    // the tree ends there.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* i) { guarded([&] { itemChanged(i); }); });
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
        // While the tree is rebuilt, current-row changes are ignored, so the rebuild does not move
        // the DataSet.
        if (m_loading || !i.isValid())
            return;
        const QString id = i.siblingAtColumn(0).data().toString();
        guarded([&] { m_ds->locate(QStringLiteral("FUNCTION_ID"), id); });
    });

    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("BitBtn1"));
    connect(close, &QPushButton::clicked, this, [this] {
        guarded([this] {
            // Pending edits are posted first, and accept() is reached only if post() returns.
            if (m_ds->isEditing())
                m_ds->post();
            accept();
        });
    });
    root->addWidget(close, 0, Qt::AlignRight);

    for (auto sig : {&DataSet::rowsReset, &DataSet::afterPost, &DataSet::afterCancel})
        connect(m_ds, sig, this, [this] { rebuildTree(); });
    connect(m_ds, &DataSet::afterScroll, this, [this] { showRow(); });
    connect(m_ds, &DataSet::dataChanged, this, [this] { showRow(); });
    resize(760, 520);
}

TFORMSETFunctionM::~TFORMSETFunctionM()
{
    // The DataSet is closed when the dialog is destroyed.
    m_ds->close();
}

void TFORMSETFunctionM::showRow()
{
    for (int i = 0; i < m_edits.size(); ++i) {
        const QString text = m_ds->isActive() && !m_ds->isEmpty() ? m_ds->value(QString::fromLatin1(kEditFields[i])).toString() : QString();
        // Text is set only when it differs, so the cursor of the edit being typed in keeps its
        // place. With no active row, the edits are cleared and disabled.
        if (m_edits[i]->text() != text)
            m_edits[i]->setText(text);
        m_edits[i]->setEnabled(m_ds->isActive() && !m_ds->isEmpty());
    }
}

void TFORMSETFunctionM::rebuildTree()
{
    // m_loading is set during this method's own row walk and during itemChanged's post, so both
    // skip a rebuild.
    if (m_loading)
        return;   // our own walk over the rows, or an edit typed in the tree (which already shows it)
    m_loading = true;
    m_model->clear();
    QStringList titles;
    for (const char* f : kTreeFields)
        titles << QString::fromLatin1(f);
    m_model->setHorizontalHeaderLabels(titles);
    if (m_ds->isActive() && !m_ds->isEmpty()) {
        // The walk below moves the current row, so it is restored to keep once the items are
        // built.
        const int keep = m_ds->currentRow();
        m_ds->disableControls();
        QList<QList<QStandardItem*>> rows;
        QStringList parents;
        QHash<QString, QStandardItem*> byId;
        for (int r = 0; r < m_ds->recordCount(); ++r) {
            m_ds->setCurrentRow(r);
            QList<QStandardItem*> items;
            for (const char* f : kTreeFields) {
                auto* it = new QStandardItem(m_ds->value(QString::fromLatin1(f)).toString().trimmed());
                it->setData(QString::fromLatin1(f), Qt::UserRole);
                items << it;
            }
            // The code and program columns cannot be edited in the tree.
            items[0]->setEditable(false);
            items[1]->setEditable(false);
            // byId is keyed by the trimmed code text that is shown in column 0.
            byId.insert(items[0]->text(), items[0]);
            parents << items[5]->text();
            rows << items;
        }
        m_ds->setCurrentRow(keep);
        m_ds->enableControls();
        // Codes in ascending order; a code whose parent is the root or not among these rows is a top node.
        QList<int> order;
        for (int i = 0; i < rows.size(); ++i)
            order << i;
        // Codes are sorted as text. Eight-digit zero-padded codes sort as numbers: "00001001"
        // comes before "00001010". The order sets only the order of siblings, because a child can
        // be appended to its parent item before that parent is placed.
        std::sort(order.begin(), order.end(), [&](int a, int b) { return rows[a][0]->text() < rows[b][0]->text(); });
        for (int i : order) {
            // A parent of "-1", a parent equal to the row's own code, or a parent code not found
            // among the rows makes the row a top node. The self-parent test keeps an item from
            // becoming its own child.
            QStandardItem* p = parents[i] == kRoot || parents[i] == rows[i][0]->text() ? nullptr : byId.value(parents[i]);
            if (p)
                p->appendRow(rows[i]);
            else
                m_model->appendRow(rows[i]);
        }
    }
    m_tree->expandAll();
    m_loading = false;
    showRow();
}

void TFORMSETFunctionM::itemChanged(QStandardItem* item)
{
    if (m_loading)
        return;
    const QModelIndex key = item->index().siblingAtColumn(0);
    // A cell whose code is no longer in the DataSet is ignored.
    if (!m_ds->locate(QStringLiteral("FUNCTION_ID"), key.data().toString()))
        return;
    // Setting the flag before post() makes the resulting afterPost skip a rebuild, because the
    // tree already shows the new text.
    m_loading = true;
    try {
        m_ds->edit();
        m_ds->setValue(item->data(Qt::UserRole).toString(), item->text());
        m_ds->post();
    } catch (...) {
        // The flag is cleared first so that the rebuilds caused by cancel() and by the call below
        // actually run and restore the old cell text before the exception is rethrown.
        m_loading = false;
        m_ds->cancel();
        rebuildTree();
        throw;
    }
    m_loading = false;
}

} // namespace kx
