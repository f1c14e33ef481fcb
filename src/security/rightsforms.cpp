/*
 * Builds the user-rights form: a grid of operators from Users beside a tree of the selected
 * operator's Security rows, each with a check mark for CanAccess. Selecting an operator rebuilds
 * the tree; ticking a mark, the select-all and clear-all buttons and the six kind boxes each write
 * straight to Security for the current operator. The flag m_loading is shared by the grid fill,
 * the tree rebuild and the undo of a failed tick, so that changes made by code fire no writes or
 * reloads. Closing runs the procedure UpdatePriceQX and reopens the lookups of TDmData.
 */
#include "security/rightsforms.h"

#include "app/dmdata.h"
#include "app/global.h"
#include "data/connection.h"
#include "security/security.h"
#include "support/errors.h"
#include "support/guard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace kx {

namespace {

// The operator whose rights refuseForAdministrator protects; it is compared with the trimmed
// USERID shown in the grid.
const QString kAdmin = QStringLiteral("0001");

struct KindBox {
    const char* name;
    const char* caption;
    const char* letter;
};
// Each box stands for one CONTROL_TYPE letter of Security; its click passes that letter to
// setKind.
const KindBox kKindBoxes[] = {{"CheckBox1", "编辑", "E"},     {"CheckBox4", "记帐", "J"}, {"CheckBox2", "取消记帐", "C"},
                              {"CheckBox5", "打印", "P"},     {"CheckBox3", "打印格式", "X"},
                              {"CheckBox6", "导出数据", "D"}};

} // namespace

TFormUSERSSecurity::TFormUSERSSecurity(QWidget* parent) : TFormRoot(parent)
{
    setObjectName(QStringLiteral("FormUSERSSecurity"));
    setWindowTitle(QStringLiteral("用户授权"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("全选"), this);
    all->setObjectName(QStringLiteral("Button1"));
    auto* none = new QPushButton(QStringLiteral("全清"), this);
    none->setObjectName(QStringLiteral("Button2"));
    bar->addWidget(all);
    bar->addWidget(none);
    for (const KindBox& k : kKindBoxes) {
        auto* box = new QCheckBox(QString::fromUtf8(k.caption), this);
        box->setObjectName(QString::fromLatin1(k.name));
        const QString letter = QString::fromLatin1(k.letter);
        connect(box, &QCheckBox::clicked, this, [this, letter, box](bool on) {
            // A refused click leaves the box as it was, so that the next click asks for the same again.
            if (!guarded([&] { setKind(letter, on); })) {
                const QSignalBlocker quiet(box);
                box->setChecked(!on);
            }
        });
        bar->addWidget(box);
    }
    bar->addStretch();
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("ToolButtonClose"));
    close->setText(QStringLiteral("关闭"));
    bar->addWidget(close);
    layout->addLayout(bar);

    auto* body = new QHBoxLayout;
    // Column 0 holds the trimmed USERID that currentUser and selectUser read; column 1 holds the
    // name.
    m_users = new QTableWidget(0, 2, this);
    m_users->setObjectName(QStringLiteral("wwDBGrid1"));
    m_users->setHorizontalHeaderLabels({QStringLiteral("用户编码"), QStringLiteral("用户名称")});
    m_users->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_users->setSelectionMode(QAbstractItemView::SingleSelection);
    m_users->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_users->verticalHeader()->hide();
    m_users->setMaximumWidth(260);
    body->addWidget(m_users);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("cxDBTreeList1"));
    m_model = new QStandardItemModel(this);
    m_tree->setModel(m_model);
    // The codes (indented by their level) and the names are read whole, at any depth the operator opens.
    m_tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tree->header()->setStretchLastSection(true);
    body->addWidget(m_tree, 1);
    layout->addLayout(body, 1);

    connect(all, &QPushButton::clicked, this, [this] { guarded([this] { grantAll(true); }); });
    connect(none, &QPushButton::clicked, this, [this] { guarded([this] { grantAll(false); }); });
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    connect(m_users, &QTableWidget::itemSelectionChanged, this, [this] { guarded([this] { reloadRights(); }); });
    // itemChanged also fires for the model's own setCheckState calls during a rebuild; the
    // m_loading test in itemChanged filters those out.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem* i) { guarded([&] { itemChanged(i); }); });
}

TFormUSERSSecurity::~TFormUSERSSecurity() = default;

Connection& TFormUSERSSecurity::conn() const { return dmData().connection(); }

void TFormUSERSSecurity::formShow()
{
    loadUsers();
}

void TFormUSERSSecurity::loadUsers()
{
    const RowSet r = conn().query(QStringLiteral(" select * from Users ORDER BY USERID"));
    // Raised while the rows are filled so that selection signals do not rebuild the tree half-way;
    // row 0 is selected only after it is lowered.
    m_loading = true;
    m_users->setRowCount(r.size());
    for (int i = 0; i < r.size(); ++i) {
        m_users->setItem(i, 0, new QTableWidgetItem(r.value(i, QStringLiteral("USERID")).toString().trimmed()));
        m_users->setItem(i, 1, new QTableWidgetItem(r.value(i, QStringLiteral("USER_NAME")).toString()));
    }
    m_loading = false;
    if (r.size() > 0)
        m_users->selectRow(0);
    // The explicit reload also covers an empty user list, where no selection change fires, and
    // then leaves the tree with only its headers.
    reloadRights();
}

QString TFormUSERSSecurity::currentUser() const
{
    const int row = m_users->currentRow();
    QTableWidgetItem* it = row >= 0 ? m_users->item(row, 0) : nullptr;
    return it ? it->text() : QString();
}

void TFormUSERSSecurity::selectUser(const QString& userId)
{
    // With duplicate codes the last matching row ends up selected; an unknown code leaves the
    // selection as it was.
    for (int i = 0; i < m_users->rowCount(); ++i)
        if (m_users->item(i, 0)->text() == userId) {
            m_users->selectRow(i);
            m_users->setCurrentCell(i, 0);
        }
    reloadRights();
}

void TFormUSERSSecurity::reloadRights()
{
    // Guards against re-entry from the grid fill and from this method's own model changes, since
    // clear and setCheckState emit signals.
    if (m_loading)
        return;
    m_loading = true;
    m_model->clear();
    m_model->setHorizontalHeaderLabels({QStringLiteral("功能编码"), QStringLiteral("功能名称"), QStringLiteral("是否授权")});
    const QString user = currentUser();
    if (!user.isEmpty()) {
        // The rights rows of this edition's codes; a code's name and place come from FunctionM.
        const RowSet r = conn().query(
            QStringLiteral("select s.FUNCTION_ID, s.PARENT_FUNCTION_ID, s.CANACCESS, f.FUNCTION_DESC from Security s "
                           "left join FunctionM f on f.FUNCTION_ID = s.FUNCTION_ID where s.USERID = ? and s.FUNCTION_ID in "
                           "(select FUNCTION_ID from FunctionM where PROGRAM_NAME = ?) ORDER BY s.FUNCTION_ID"),
            {user, TKorvexADOSecurity::instance().ProgName});
        // All items are built before any is placed, so a child that sorts before its parent still
        // finds it in byId; byId holds the code-column item, which is where child rows hang.
        QHash<QString, QStandardItem*> byId;
        QList<QList<QStandardItem*>> rows;
        for (int i = 0; i < r.size(); ++i) {
            const QString id = r.value(i, 0).toString().trimmed();
            auto* code = new QStandardItem(id);
            code->setEditable(false);
            auto* name = new QStandardItem(r.value(i, 3).toString());
            name->setEditable(false);
            auto* granted = new QStandardItem;
            granted->setCheckable(true);
            granted->setEditable(false);
            granted->setCheckState(r.value(i, 2).toInt() == 1 ? Qt::Checked : Qt::Unchecked);
            // The function code rides on the check item, because itemChanged receives only that
            // item.
            granted->setData(id, Qt::UserRole);
            byId.insert(id, code);
            rows << QList<QStandardItem*>{code, name, granted};
        }
        for (int i = 0; i < rows.size(); ++i) {
            // Row i of rows was made from row i of r, so the parent code is read from the same
            // result row.
            const QString parent = r.value(i, 1).toString().trimmed();
            // Example: a row 0102 with parent 01 goes under the item of 01; a row naming itself as
            // parent, or a parent absent from the result, goes to the root.
            QStandardItem* p = byId.value(parent);
            // A code whose parent is missing stands at the root.
            if (p && p != rows[i][0])
                p->appendRow(rows[i]);
            else
                m_model->appendRow(rows[i]);
        }
    }
    // Only the top level is opened; deeper levels open when the operator expands them.
    m_tree->expandToDepth(0);
    m_loading = false;
}

void TFormUSERSSecurity::refuseForAdministrator() const
{
    // Applies only when the selected operator is 0001; for any other operator the call does
    // nothing.
    if (currentUser() == kAdmin) {
        Global().AccessDialog.ShowWarning(QStringLiteral("0001超级用户拥有全部权限，不能修改"));
        abortSilently();
    }
}

void TFormUSERSSecurity::itemChanged(QStandardItem* item)
{
    if (m_loading || !item || !item->isCheckable())
        return;
    // The new state is read before the write so that the undo below can set its opposite.
    const bool on = item->checkState() == Qt::Checked;
    try {
        setRight(item->data(Qt::UserRole).toString(), on);
    } catch (...) {
        // The mark shows what is stored again (the item stays: this runs inside its own change).
        m_loading = true;
        item->setCheckState(on ? Qt::Unchecked : Qt::Checked);
        m_loading = false;
        // Rethrowing lets the guarded wrapper of the itemChanged connection see the failure.
        throw;
    }
}

void TFormUSERSSecurity::setRight(const QString& functionId, bool granted)
{
    const QString user = currentUser();
    if (user.isEmpty())
        return;
    // A single right is refused for 0001 both when granting and when revoking, whereas grantAll
    // and setKind refuse only revoking.
    refuseForAdministrator();
    conn().exec(QStringLiteral("update Security set CanAccess = ? where userid = ? and Function_Id = ?"),
                {granted ? 1 : 0, user, functionId});
}

void TFormUSERSSecurity::grantAll(bool granted)
{
    const QString user = currentUser();
    if (user.isEmpty())
        return;
    if (!granted)
        refuseForAdministrator();
    // One update covers every Security row of the operator, including codes of other programs that
    // the tree does not show.
    conn().exec(QStringLiteral("update Security  set CanAccess = ?  where userid = ?"), {granted ? 1 : 0, user});
    reloadRights();
}

void TFormUSERSSecurity::setKind(const QString& letter, bool granted)
{
    const QString user = currentUser();
    if (user.isEmpty())
        return;
    if (!granted)
        refuseForAdministrator();
    // Granting a kind also sets the rows of type H; revoking clears only the chosen letter.
    // Example: ticking the print box (P) sets P and H rows to 1, unticking it sets only P rows to
    // 0.
    if (granted)
        conn().exec(QStringLiteral("update Security  set CanAccess = 1  where (CONTROL_TYPE = ? or CONTROL_TYPE = 'H') and "
                                   "userid = ?"),
                    {letter, user});
    else
        conn().exec(QStringLiteral("update Security  set CanAccess = 0  where CONTROL_TYPE = ?  and  userid = ?"),
                    {letter, user});
    reloadRights();
}

void TFormUSERSSecurity::closeEvent(QCloseEvent* e)
{
    // Each step is guarded on its own, so a failing procedure call still lets the lookups reopen
    // and the window close.
    guarded([this] { conn().call(QStringLiteral("UpdatePriceQX ")); });
    guarded([] {
        // When TDmData has no instance the lookups are skipped and only the close goes on.
        if (TDmData* dm = TDmData::instance())
            dm->OpenLookups();
    });
    TFormRoot::closeEvent(e);
}

} // namespace kx
