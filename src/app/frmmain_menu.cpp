// The main menu of TFrmMain: one handler per item, the gates before each command, and the commands
// the main window runs itself (backup, restore, reset, help, About, the navigation chart).
#include "app/frmmain.h"

#include "ui_frmmain.h"

#include "app/aboutbox.h"
#include "app/accountsettings.h"
#include "app/apphooks.h"
#include "app/businessreset.h"
#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmjiemian.h"
#include "app/global.h"
#include "app/helpviewer.h"
#include "app/routines.h"
#include "app/systeminfo.h"
#include "app/windowbar.h"
#include "data/accountset.h"
#include "data/dberror.h"
#include "data/kxbackup.h"
#include "data/serveradmin.h"
#include "support/apptitle.h"
#include "support/guard.h"
#include "support/services.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QUuid>

namespace kx {

namespace {

const char* kNoRight = "您无此操作权限，请对本用户进行授权";

// The publisher's web site and support address (the help menu's 网站 and 邮件).
const QString kWebSite = QStringLiteral("https://www.korvex.cn/");
const QString kSupportMail = QStringLiteral("support@korvex.cn");

BoxAnswer ask(const QString& text, const QString& caption, BoxButtons buttons)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = BoxIcon::Information;
    r.buttons = buttons;
    r.defaultButton = buttons == BoxButtons::OkCancel ? BoxAnswer::Ok : BoxAnswer::Yes;
    return Services::messages().show(r);
}

void tell(const QString& text, const QString& caption, BoxIcon icon)
{
    MessageRequest r;
    r.text = text;
    r.caption = caption;
    r.icon = icon;
    Services::messages().show(r);
}

[[noreturn]] void refuse(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
    abortSilently();
}

// The window of a name among the program's windows (business windows and free-standing ones).
QWidget* findWindow(QMdiArea* area, const QString& name)
{
    if (area)
        for (QMdiSubWindow* s : area->subWindowList())
            if (s->widget() && s->widget()->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return s->widget();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

// A progress dialog that can be cancelled, for the long copy of a whole account set.
class CopyProgress {
public:
    CopyProgress(QWidget* parent, const QString& text) : m_dialog(text, QStringLiteral("取消"), 0, 100, parent)
    {
        m_dialog.setWindowTitle(appTitle());
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(500);
    }
    KxBackup::Progress callback()
    {
        return [this](int done, int total) {
            m_dialog.setMaximum(total);
            m_dialog.setValue(done);
            QCoreApplication::processEvents();
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};

LinkString serverLinkOf(const LinkString& link)
{
    return link.engine() == Engine::Postgres ? link.withDatabase(QStringLiteral("postgres")) : link;
}

} // namespace

#define KX_DEFINE_CLICK(n) \
    void TFrmMain::n##Click() { runMenuCommand(QStringLiteral(#n)); }
KX_MENU_ITEMS(KX_DEFINE_CLICK)
#undef KX_DEFINE_CLICK

QAction* TFrmMain::menuAction(const QString& item) const
{
    return findChild<QAction*>(item);
}

void TFrmMain::connectMenu()
{
    for (const MenuCommand& c : menuCommands()) {
        QAction* a = menuAction(QLatin1String(c.item));
        if (!a)
            continue;
        const QString item = QLatin1String(c.item);
        connect(a, &QAction::triggered, this, [this, item] { runMenuCommand(item); });
    }
}

bool TFrmMain::isCommandAvailable(const MenuCommand& c)
{
    switch (c.kind) {
    case MenuKind::Open:
    case MenuKind::Single:
    case MenuKind::NewEach:
    case MenuKind::Dialog:
        return FormRegistry::instance().has(QLatin1String(c.target));
    default:
        return true;
    }
}

void TFrmMain::hideUnavailableCommands()
{
    for (const MenuCommand& c : menuCommands())
        if (!isCommandAvailable(c))
            if (QAction* a = menuAction(QLatin1String(c.item)))
                a->setVisible(false);
    // A sub-menu with nothing left to offer goes too (deepest first).
    QList<QMenu*> menus = ui->MainMenu->findChildren<QMenu*>();
    for (int pass = 0; pass < 3; ++pass)
        for (QMenu* m : menus) {
            bool any = false;
            for (QAction* a : m->actions())
                if (!a->isSeparator() && a->isVisible())
                    any = true;
            if (!any)
                m->menuAction()->setVisible(false);
        }
}

void TFrmMain::runMenuCommand(const QString& item)
{
    const MenuCommand* c = findMenuCommand(item);
    if (!c)
        return;
    guarded([&] { execMenuCommand(*c); });
}

void TFrmMain::checkGates(const MenuCommand& c)
{
    QAction* a = menuAction(QLatin1String(c.item));
    for (const char* g = c.gates; *g; ++g) {
        switch (*g) {
        case 'V':
            if (a && !a->isVisible())
                refuse(QString::fromUtf8(kNoRight));
            break;
        case 'W':
            if (a && !a->isVisible())
                refuse(QStringLiteral("此用户无此操作权限，请修改权限设置或切换别的用户"));
            break;
        case 'E':
            if (a && !a->isEnabled())
                refuse(QString::fromUtf8(kNoRight));
            break;
        case 'T':
            if (GetAccountSetStatus(dmData().connection()) == 1)
                refuse(QStringLiteral("帐套已经启用"));
            break;
        case 'S':
            if (GetAccountSetStatus(dmData().connection()) == 0)
                refuse(QStringLiteral("帐套未启用，只能输入仓库库存初始化单据"));
            break;
        case 'A':
            if (dmData().IsQueryEmpty(QStringLiteral(" select *  from AREA ")))
                refuse(QStringLiteral("区域资料不能为空，先建立区域资料"));
            break;
        case 'G':
            if (dmData().IsQueryEmpty(QStringLiteral(" select *  from goodstype ")))
                refuse(QStringLiteral("货品类别资料不能为空，先建立货品类别资料"));
            break;
        default:
            break;
        }
    }
}

void TFrmMain::execMenuCommand(const MenuCommand& c)
{
    // A window that is not built yet is refused in words, also from the navigation chart.
    if (!isCommandAvailable(c))
        refuse(QStringLiteral("窗口“%1”尚未注册，无法打开。").arg(QLatin1String(c.target)));
    checkGates(c);
    if (const auto& check = AppHooks::instance().checkMenuCommand)
        check(QLatin1String(c.item));
    const QString target = QString::fromUtf8(c.target);
    switch (c.kind) {
    case MenuKind::Open:
        if (m_opener) {
            m_opener(target, QString(), QString(), 0);
        } else {
            TDBOperation op;
            op.FORMCOM = this;
            op.AConnection = &dmData().connection();
            op.OpenFormByName(target, QString(), QString(), 0);
        }
        break;
    case MenuKind::Single:
        openSingle(target);
        break;
    case MenuKind::NewEach:
        showNewWindow(FormRegistry::instance().create(target));
        break;
    case MenuKind::Dialog:
        runDialogCommand(c);
        break;
    case MenuKind::Message:
        Global().AccessDialog.ShowWarning(target);
        break;
    case MenuKind::Own:
        runOwnCommand(QLatin1String(c.item));
        break;
    }
}

void TFrmMain::showNewWindow(QWidget* w)
{
    if (!w)
        return;
    // Dialogs, and windows made as dialogs, stand on their own above the main window and go with it;
    // every other window lives in the main window's area. The window bar switches between the work
    // windows of that area only, so a window standing on its own has no button there.
    if (qobject_cast<QDialog*>(w) || w->windowType() == Qt::Dialog || (w->windowFlags() & Qt::FramelessWindowHint)) {
        m_bar->removeItem(w);
        if (!w->parentWidget())
            w->setParent(this, w->windowFlags());
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
    } else {
        addFormWindow(w);
    }
}

void TFrmMain::openSingle(const QString& name)
{
    if (QWidget* w = findWindow(ui->mdiArea, name)) {
        if (!w->isVisible()) {
            if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
                frame->show();
            w->show();
        }
        return;
    }
    QWidget* w = FormRegistry::instance().create(name);
    if (w->objectName().isEmpty())
        w->setObjectName(name);
    showNewWindow(w);
}

void TFrmMain::runDialogCommand(const MenuCommand& c)
{
    TDBOperation op;
    op.FORMCOM = this;
    op.AConnection = &dmData().connection();
    const QString item = QLatin1String(c.item);
    if (item == QLatin1String("N95"))
        op.EditFunctionCodes();
    else if (item == QLatin1String("N60"))
        op.ImportColumnSettings();
    else if (item == QLatin1String("N12"))
        op.ImportBaseData();
    else {
        // The stock alarm on demand: made invisible first, then shown modally.
        QWidget* w = FormRegistry::instance().create(QLatin1String(c.target), this);
        std::unique_ptr<QWidget> owned(w);
        for (DataSet* ds : w->findChildren<DataSet*>())
            ds->setConnection(&dmData().connection());
        w->hide();
        if (auto* d = qobject_cast<QDialog*>(w))
            TDBOperation::dialogRunner()(*d);
    }
}

void TFrmMain::runOwnCommand(const QString& item)
{
    if (item == QLatin1String("N8")) {
        changePassword();
    } else if (item == QLatin1String("N37")) {
        backupDatabase();
    } else if (item == QLatin1String("N70")) {
        restoreDatabase();
    } else if (item == QLatin1String("N19")) {
        resetBusinessData();
    } else if (item == QLatin1String("N64")) {
        // The program's own Chinese help, the pages the login wizard shows.
        showHelp(helpPage(), this);
    } else if (item == QLatin1String("N38")) {
        if (!Services::shell().open(kWebSite))
            Global().AccessDialog.ShowWarning(QStringLiteral("没有找到可以打开网页的浏览器。\nKorvex软件网站的地址是：%1").arg(kWebSite));
    } else if (item == QLatin1String("N52")) {
        if (!Services::shell().open(QStringLiteral("mailto:") + kSupportMail))
            Global().AccessDialog.ShowWarning(QStringLiteral("没有找到可以写邮件的邮件程序。\n请把邮件发往：%1").arg(kSupportMail));
    } else if (item == QLatin1String("N48")) {
        (new TAboutBox)->show();
    } else if (item == QLatin1String("N29")) {
        close();
    } else if (item == QLatin1String("N185")) {
        if (!m_chart)
            openNavigationChart();
    }
}

void TFrmMain::openNavigationChart()
{
    auto* chart = new TFrmJieMian;
    m_chart = chart;
    QMdiSubWindow* s = addFormWindow(chart);
    s->setWindowFlags(s->windowFlags() | Qt::FramelessWindowHint);
    s->showMaximized();
    SetMDIChildCaption(chart, QStringLiteral("系统功能导航图"));
    ui->N185->setEnabled(false);
    QAction* n185 = ui->N185;
    connect(chart, &QObject::destroyed, n185, [n185] { n185->setEnabled(true); });
}

// --- backup, restore and reset of the account set --------------------------------------------------

void TFrmMain::removeLeftovers(const QString& folder)
{
    // What a killed backup or restore left: an account set put aside by a swap that did not finish goes
    // back under its own name; staging sets beside the account set and unfinished backup files beside the
    // one chosen go. Nothing another running backup or restore holds is touched.
    try {
        const ServerAdmin admin(serverLinkOf(dmData().connection().link()));
        admin.putBackSetsLeftAside();
        KxBackup::removeStagingLeftovers(admin);
    } catch (...) {
        // Tried again at the next backup, restore or start.
    }
    KxBackup::removePartLeftovers(folder);
}

void TFrmMain::backupDatabase()
{
    if (ask(QStringLiteral("在备份数据库之前请关闭所有的子窗！是否继续？"), QStringLiteral("提示"), BoxButtons::OkCancel)
        != BoxAnswer::Ok)
        return;
    Connection& c = dmData().connection();
    const QString suggested = c.link().database() + Services::clock().now().toString(QStringLiteral("yyyyMMddHHmm"))
                              + QStringLiteral(".kx");
    QString file = Services::files().saveFile(QStringLiteral("备份数据库"), suggested, QStringLiteral("[*.kx] (*.kx)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".kx");
    removeLeftovers(QFileInfo(file).absolutePath());
    // The old file stays until the new one is complete: the backup is written beside it and renamed.
    if (QFileInfo::exists(file)
        && ask(file + QStringLiteral("已经存在") + QLatin1Char('\n') + QStringLiteral("确认要替换吗？"), appTitle(),
               BoxButtons::YesNo)
               != BoxAnswer::Yes)
        return;
    try {
        CopyProgress progress(this, QStringLiteral("正在备份数据库……"));
        KxBackup::write(c, file, QStringLiteral("TRV5000PRO"), progress.callback());
    } catch (const KxError& e) {
        tell(QStringLiteral("操作失败") + QLatin1Char('\n') + e.message(), appTitle(), BoxIcon::None);
        return;
    }
    tell(QStringLiteral("备份完成。"), QStringLiteral("提示"), BoxIcon::Information);
}

namespace {

const char* kInUse = "数据库正在使用中，造成数据恢复失败。可能是由于其他用户没有退出，请确认推出然后重试！";

// The reason a restore failed, in the system's words: another user in the way is the in-use message;
// every other failure says what it was.
void tellRestoreFailure(const KxError& e)
{
    const auto* db = dynamic_cast<const DbError*>(&e);
    const QString code = db ? db->nativeCode() : QString();
    if (code == QLatin1String("55006")) {
        tell(QString::fromUtf8(kInUse), QStringLiteral("提示"), BoxIcon::Information);
        return;
    }
    QString why = e.message();
    if (code == QLatin1String("42501"))
        why = QStringLiteral("数据库用户没有替换帐套数据库的权限（须是该数据库的所有者）。") + QLatin1Char('\n') + why;
    tell(QStringLiteral("恢复失败：") + why, appTitle(), BoxIcon::Warning);
}

} // namespace

void TFrmMain::restoreDatabase()
{
    if (ask(QStringLiteral("在恢复数据库之前请关闭所有的子窗！是否继续？"), QStringLiteral("提示"), BoxButtons::OkCancel)
        != BoxAnswer::Ok)
        return;
    TDmData& dm = dmData();
    const LinkString link = dm.connection().link();
    const QString code = link.database();
    // Two or more other users on the account set: refused before anything is asked or touched. This
    // program's own sessions are never among them.
    if (KxBackup::otherSessions(dm.connection()) >= 2) {
        tell(QString::fromUtf8(kInUse), QStringLiteral("提示"), BoxIcon::Information);
        return;
    }
    const QString file = Services::files().openFile(QStringLiteral("恢复数据库"), QString(), QStringLiteral("*.kx (*.kx)"));
    if (file.isEmpty())
        return;
    // Every window closes first, each with its own question; one that stays open stops the restore
    // before anything has changed.
    if (!closeChildWindows())
        return;
    const ServerAdmin admin(serverLinkOf(link));
    removeLeftovers(QFileInfo(file).absolutePath());
    try {
        // The whole backup goes into a new database first; the account set is replaced only when that worked.
        const RestoreStaging hold(admin);
        const QString staging = hold.name();
        {
            CopyProgress progress(this, QStringLiteral("正在恢复数据库……"));
            KxBackup::restore(admin, staging, file, defaultCreationScriptPath(), progress.callback());
        }
        // Every session this program holds on the set is closed (the data module's, the rights
        // component's), so that none of them is in the way of the swap; the data module's connection
        // object stays, and opens again on the restored set.
        for (Connection* s : Connection::programSessionsOn(link))
            s->close();
        try {
            admin.replace(code, staging, true);
        } catch (const KxError& e) {
            try {
                admin.drop(staging);
            } catch (...) {
                // The swap's own error is the one to report; a staging copy left behind goes at the next
                // backup, restore or start.
            }
            dm.ConnectDatabase(link.toString());
            tellRestoreFailure(e);
            return;
        }
        dm.ConnectDatabase(link.toString());
    } catch (const KxError& e) {
        if (!dm.isConnected())
            dm.ConnectDatabase(link.toString());
        tellRestoreFailure(e);
        return;
    }
    tell(QStringLiteral("恢复完成。并退出！"), QStringLiteral("提示"), BoxIcon::Information);
    if (close())
        return;
    // The operator stays: the program goes on as if logged in on the restored books, or ends when it
    // cannot (the operator is not among them).
    bool ok = false;
    guarded([&] { ok = reloadSession(); });
    if (!ok) {
        m_mustExit = true;
        close();
    }
}

void TFrmMain::resetBusinessData()
{
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("确定要删除系统中所有的单据和帐目吗？"), appTitle()))
        return;
    Connection& c = dmData().connection();
    ResetBusinessData(c);
    // Opening-stock bills entered from now on belong to the new period.
    SystemInfo.YYYYMM = GetCurrentPeriod(c);
    showPeriod();
    Global().AccessDialog.ShowInfo(QStringLiteral("系统数据重建完毕"));
}

} // namespace kx
