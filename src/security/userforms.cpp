/*
 * Runs the operators window on the single-table form. The constructor labels and binds the
 * editors, opens a dataset on USERS ordered and keyed by USERID, and hooks its insert, post and
 * open events. A new row gets the four-digit code fetched before the insert. A post is refused
 * when the name is empty, or when "0001" would be disabled or lose the price right. After each
 * post, INSERTTOSecurity must report 1. Delete and password setting run inside guarded handlers
 * and stop with a warning through refuse.
 */
#include "security/userforms.h"

#include "ui_formsingletable.h"

#include "app/dmdata.h"
#include "app/global.h"
#include "app/routines.h"
#include "data/connection.h"
#include "data/dataset.h"
#include "data/procedures.h"
#include "security/passwordoption.h"
#include "security/security.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"
#include "widgets/textlimit.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace kx {

namespace {

const QString kAdmin = QStringLiteral("0001");

// Shows the warning and then ends the current action through abortSilently, so each call is the
// end of its caller's path.
[[noreturn]] void refuse(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
    abortSilently();
}

} // namespace

TFormUSERS::TFormUSERS(QWidget* parent) : TFormSingleTable(parent)
{
    setObjectName(QStringLiteral("FormUSERS"));
    setWindowTitle(QStringLiteral("用户资料"));
    ui->LabelwwDBEdit1->setText(QStringLiteral("用户编码"));
    ui->LabelwwDBEdit8->setText(QStringLiteral("用户名称"));
    ui->LabelwwDBEdit2->setText(QStringLiteral("备    注"));
    ui->wwDBEdit1->setProperty("dataField", QStringLiteral("USERID"));
    ui->wwDBEdit8->setProperty("dataField", QStringLiteral("USER_NAME"));
    ui->wwDBEdit2->setProperty("dataField", QStringLiteral("REMARK"));
    ui->DBCheckBox1->setText(QStringLiteral("价格权限"));
    ui->DBCheckBox1->setProperty("dataField", QStringLiteral("PRICEQX"));
    ui->DBCheckBox2->setText(QStringLiteral("停用"));
    ui->DBCheckBox2->setProperty("dataField", QStringLiteral("DISABLED"));
    auto* password = new QPushButton(QStringLiteral("设置密码"), ui->Panel1);
    password->setObjectName(QStringLiteral("ButtonPassword"));
    ui->layoutEditors->addRow(password);
    connect(password, &QPushButton::clicked, this, [this] { guarded([this] { setPassword(); }); });
    for (QToolButton* b : {ui->ToolButtonPRINT, ui->ToolButtonDataTo, ui->ToolButtonPrintStyle, ui->ToolButtonSearch})
        b->hide();
    bindEditors();

    // The delete button asks about the administrator before anything else.
    disconnect(ui->ActionDelete, &QAction::triggered, this, nullptr);
    connect(ui->ActionDelete, &QAction::triggered, this, [this] { guarded([this] { deleteOperator(); }); });

    // The connection is null when no TDmData instance exists yet.
    Connection* c = TDmData::instance() ? &TDmData::instance()->connection() : nullptr;
    m_ds = new DataSet(c, this);
    m_ds->setObjectName(QStringLiteral("ADOQuery1"));
    m_ds->setSql(QStringLiteral("select * from USERS order by USERID"));
    m_ds->setUpdateTable(QStringLiteral("USERS"));
    m_ds->setKeyFields(QStringLiteral("USERID"));
    connect(m_ds, &DataSet::afterOpen, this, [this] {
        // Each text takes as many characters as its column stores, so what is stored shows and saves whole.
        limitTextToColumns(this, *m_ds->connection(), QStringLiteral("USERS"));
        for (int i = 0; i < m_ds->fieldCount(); ++i) {
            Field* f = m_ds->field(i);
            const QString n = f->name().toUpper();
            // Only the code and name columns show in the grid; the other fields are reached
            // through the editors.
            f->setVisible(n == QLatin1String("USERID") || n == QLatin1String("USER_NAME"));
            if (n == QLatin1String("USERID"))
                f->setDisplayLabel(QStringLiteral("用户编码"));
            else if (n == QLatin1String("USER_NAME"))
                f->setDisplayLabel(QStringLiteral("用户名称"));
        }
    });
    // The next four-digit code is taken before the row is added and given to it after.
    m_ds->setBeforeInsert([this](DataSet& ds) {
        m_nextId = NextCode4(*ds.connection(), QStringLiteral("USERS"), QStringLiteral("USERID"), QStringLiteral(" "));
        // Throwing here stops the insert before a row appears, so no row is ever left without a
        // code.
        if (m_nextId.isEmpty())
            throw KxError(QStringLiteral("无法生成新的用户编码"));
    });
    connect(m_ds, &DataSet::afterInsert, this, [this] {
        guarded([this] {
            // The row exists only now, so the code fetched in beforeInsert is written here; the
            // price right and disabled flags start at 0.
            m_ds->setValue(QStringLiteral("USERID"), m_nextId);
            m_ds->setValue(QStringLiteral("PRICEQX"), 0);
            m_ds->setValue(QStringLiteral("DISABLED"), 0);
        });
    });
    m_ds->setBeforePost([](DataSet& ds) {
        if (ds.value(QStringLiteral("USER_NAME")).toString().trimmed().isEmpty())
            refuse(QStringLiteral("用户名称不能为空"));
        // The code is trimmed, so "0001 " counts too. Saving it with DISABLED 1, or with PRICEQX 0
        // or 2, is refused.
        if (ds.value(QStringLiteral("USERID")).toString().trimmed() == kAdmin
            && (ds.value(QStringLiteral("DISABLED")).toInt() != 0 || ds.value(QStringLiteral("PRICEQX")).toInt() != 1))
            refuse(QStringLiteral("0001超级用户不能停用，也不能取消价格权限"));
    });
    // A saved operator has a rights row for every function code; a failure is said, not swallowed.
    connect(m_ds, &DataSet::afterPost, this, [this] {
        guarded([this] {
            const QString id = currentId();
            // The procedure gets the code and 0. Its second output comes back as 1 when the rights
            // rows are in place; any other value is an error.
            const ProcResult r = m_ds->connection()->call(QStringLiteral("INSERTTOSecurity"), {id, 0});
            if (r.output(1).toInt() != 1)
                throw KxError(QStringLiteral("用户“%1”的权限记录未能建立，请重新保存").arg(id));
        });
    });
    setSingleDataSet(m_ds);
}

void TFormUSERS::dsSingleStateChange()
{
    // Runs after the base handler, so the base's enabling is undone on every state change.
    TFormSingleTable::dsSingleStateChange();
    // The code is given by the program, never typed: the base enables the code box while editing.
    ui->wwDBEdit1->setEnabled(false);
}

TFormUSERS::~TFormUSERS() = default;

QString TFormUSERS::currentId() const
{
    // Empty when there is no open dataset or no current row.
    if (!m_ds || !m_ds->isActive() || m_ds->isEmpty())
        return {};
    return m_ds->value(QStringLiteral("USERID")).toString().trimmed();
}

void TFormUSERS::deleteOperator()
{
    // Nothing happens while a row is being edited or when there is none to delete.
    if (!m_ds || !m_ds->isActive() || m_ds->isEditing() || m_ds->isEmpty())
        return;
    const QString id = currentId();
    if (id == kAdmin)
        refuse(QStringLiteral("0001超级用户不能删除"));
    // The operator who is logged in cannot remove their own record.
    if (id == TKorvexADOSecurity::instance().UserID)
        refuse(QStringLiteral("不能删除当前登录的用户"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("如果删除, 记录不能恢复,  是否继续?"), appTitle()))
        abortSilently();
    // The rights go with the operator: a later operator given the same code starts afresh.
    Connection& c = *m_ds->connection();
    {
        // The rights rows go first, then the operator; the commit comes only after both statements
        // have run.
        Transaction tx(c);
        c.exec(QStringLiteral("DELETE FROM SECURITY WHERE USERID = ?"), {id});
        c.exec(QStringLiteral("DELETE FROM USERS WHERE USERID = ?"), {id});
        tx.commit();
    }
    // The dataset is reopened to drop the deleted row, and the cursor stays close to where it was.
    // With 6 rows and row 5 deleted, 5 rows remain and qMin(5, 4) = 4 selects the new last row.
    const int row = m_ds->currentRow();
    m_ds->close();
    m_ds->open();
    if (!m_ds->isEmpty())
        m_ds->setCurrentRow(qMin(row, m_ds->recordCount() - 1));
}

void TFormUSERS::setPassword()
{
    if (!m_ds || !m_ds->isActive() || m_ds->isEmpty())
        return;
    // The password is written straight to the table outside the dataset, so an unsaved edit must
    // be posted first.
    if (m_ds->isEditing())
        refuse(QStringLiteral("请先保存用户资料"));
    const QString id = currentId();
    QString first, second;
    if (!TKorvexADOSecurity::InputPassword(QStringLiteral("设置密码"), QStringLiteral("请输入用户%1的新密码：").arg(id), first))
        return;
    // The 20 limit is measured by TPassWordOption::byteLength and checked before the second prompt
    // appears.
    if (TPassWordOption::byteLength(first) > 20)
        refuse(QStringLiteral("密码设置不能多于20个字符，请重新设置。"));
    if (!TKorvexADOSecurity::InputPassword(QStringLiteral("设置密码"), QStringLiteral("请再输入一次新密码："), second))
        return;
    if (first != second)
        refuse(QStringLiteral("两次输入的密码不一致，密码未修改"));
    // The stored value is storedFormOf the typed text. A cancelled prompt returns earlier and
    // leaves the old password in place.
    m_ds->connection()->exec(QStringLiteral("UPDATE USERS SET PSWORD = ? WHERE USERID = ?"),
                             {TPassWordOption::storedFormOf(first), id});
    Global().AccessDialog.ShowInfo(QStringLiteral("用户%1的密码已设置").arg(id));
}

} // namespace kx
