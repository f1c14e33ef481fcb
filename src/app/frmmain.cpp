#include "app/frmmain.h"

#include "ui_frmmain.h"

#include "app/accountsettings.h"
#include "app/apphooks.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/formroot.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "app/windowbar.h"
#include "data/dialect.h"
#include "printing/defaulttemplates.h"
#include "printing/report.h"
#include "support/apptitle.h"
#include "support/guard.h"
#include "support/services.h"

#include <QApplication>

#include <algorithm>
#include <utility>
#include <QAbstractItemView>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QStatusTipEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QSysInfo>
#include <QTimer>
#include <QToolBar>

namespace kx {

namespace {

TFrmMain* g_main = nullptr;

// The program's icon: a white 进 on blue, drawn once.
QIcon programIcon()
{
    static const QIcon icon = [] {
        QPixmap p(32, 32);
        p.fill(QColor(0x1F, 0x4E, 0x8C));
        QPainter painter(&p);
        painter.setPen(Qt::white);
        QFont f = painter.font();
        f.setPixelSize(24);
        f.setBold(true);
        painter.setFont(f);
        painter.drawText(p.rect(), Qt::AlignCenter, QStringLiteral("进"));
        return QIcon(p);
    }();
    return icon;
}

// Watches the windows of the work area: when a maximised one closes, the one that comes to the front
// is maximised as well instead of falling back to its overlapping frame.
class KeepMaximised : public QObject {
public:
    KeepMaximised(QMdiArea* area, QObject* parent) : QObject(parent), m_area(area) {}
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* s = qobject_cast<QMdiSubWindow*>(o);
        if (e->type() == QEvent::Close && s && s->isMaximized())
            maximiseNext(s);
        return false;
    }

    // Also when a maximised window goes without a close of its frame (its form closed itself).
    void maximiseNext(QMdiSubWindow* going)
    {
        QPointer<QMdiArea> area(m_area);
        QPointer<QMdiSubWindow> gone(going);
        QTimer::singleShot(0, this, [area, gone] {
            if (!area)
                return;
            QMdiSubWindow* next = area->activeSubWindow();
            if (!next || next == gone) {
                next = nullptr;
                for (QMdiSubWindow* w : area->subWindowList(QMdiArea::ActivationHistoryOrder))
                    if (w != gone && w->isVisible())
                        next = w;
            }
            if (next && next->isVisible() && !next->isMaximized())
                next->showMaximized();
        });
    }

private:
    QMdiArea* m_area;
};

// The frame of a business window in the work area. A window kept for the next one of its kind keeps
// its frame too: the frame leaves the work area once its close is through instead of being freed.
class FormFrame : public QMdiSubWindow {
public:
    using QMdiSubWindow::QMdiSubWindow;
    std::function<void()> afterClose;   // set when the window asked to be kept

protected:
    void closeEvent(QCloseEvent* e) override
    {
        QMdiSubWindow::closeEvent(e);
        if (e->isAccepted() && afterClose)
            std::exchange(afterClose, nullptr)();
    }
};

// The date editor a focused widget belongs to (the editor itself or its text field), or null.
QDateTimeEdit* dateEditorOf(QObject* o)
{
    if (auto* d = qobject_cast<QDateTimeEdit*>(o))
        return d;
    return o && o->parent() ? qobject_cast<QDateTimeEdit*>(o->parent()) : nullptr;
}

// Whether a widget is (inside) the cell editor of a grid or list.
bool inCellEditor(QWidget* w)
{
    for (QWidget* p = w; p && p->parentWidget(); p = p->parentWidget())
        if (auto* v = qobject_cast<QAbstractItemView*>(p->parentWidget()->parentWidget());
            v && p->parentWidget() == v->viewport())
            return true;
    return false;
}

// Moves the focus from a composite editor to the next (or previous) control of its window that takes
// the focus by Tab, as Tab does between plain controls.
void stepFocusFrom(QWidget* from, bool forward)
{
    QWidget* w = from;
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return;
        if (from->isAncestorOf(w) || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled()
            || w->window() != from->window() || !w->isVisibleTo(from->window()))
            continue;
        w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

// Enter acts as Tab in every window: a Tab press follows each Enter press on the focused control,
// and the Enter itself is delivered as well. Every key and mouse input also restarts the idle time.
// Tab leaves a date editor at once, as it leaves every other editor: Qt's own editor would walk its
// year, month and day first, and hold the focus for good while it shows no date.
class EnterAsTab : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress: {
            Services::clock().noteInput();
            auto* k = static_cast<QKeyEvent*>(e);
            QWidget* focus = QApplication::focusWidget();
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && focus && watched == focus) {
                QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
                // In a cell editor the Tab alone commits the cell and moves on: delivered as well, the
                // Enter would commit and close the editor a second time after the Tab had closed it.
                if (inCellEditor(focus))
                    return true;
            }
            if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && focus && watched == focus
                && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                if (QDateTimeEdit* d = dateEditorOf(focus)) {
                    stepFocusFrom(d, k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
                    return true;
                }
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            Services::clock().noteInput();
            break;
        default:
            break;
        }
        return false;
    }
};

enum class PanelIcon { None, Hint, Operator, Server, Department, Date };

struct PanelDef {
    const char* name;
    int width;
    const char* hint;
    PanelIcon icon;
};

const PanelDef kPanels[10] = {
    {"Panel0", 20, "提示区域：", PanelIcon::Hint},     {"Panel1", 120, "", PanelIcon::None},
    {"Panel2", 20, "操作员：", PanelIcon::Operator},   {"Panel3", 80, "", PanelIcon::None},
    {"Panel6", 23, "服务器", PanelIcon::Server},       {"Panel7", 100, "", PanelIcon::None},
    {"Panel8", 22, "登陆部门", PanelIcon::Department}, {"Panel9", 160, "", PanelIcon::None},
    {"Panel4", 25, "日期/时间：", PanelIcon::Date},    {"Panel5", 150, "", PanelIcon::None},
};

// The 16 × 16 picture of an icon panel: the style's own where it has one, else drawn.
QPixmap panelPixmap(PanelIcon icon, const QStyle* style)
{
    switch (icon) {
    case PanelIcon::Hint: return style->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16);
    case PanelIcon::Server: return style->standardIcon(QStyle::SP_DriveNetIcon).pixmap(16, 16);
    case PanelIcon::Department: return style->standardIcon(QStyle::SP_DirHomeIcon).pixmap(16, 16);
    case PanelIcon::None: return {};
    case PanelIcon::Operator:
    case PanelIcon::Date: break;
    }
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0x1F, 0x4E, 0x8C);
    if (icon == PanelIcon::Operator) {
        // A head and shoulders.
        painter.setPen(Qt::NoPen);
        painter.setBrush(blue);
        painter.drawEllipse(QRectF(5, 1, 6, 6));
        painter.drawChord(QRectF(2, 8, 12, 14), 0, 180 * 16);
    } else {
        // A clock face at ten past ten.
        painter.setPen(QPen(blue, 1.5));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.drawLine(QPointF(8, 8), QPointF(8, 4));
        painter.drawLine(QPointF(8, 8), QPointF(11, 9.5));
    }
    return p;
}

} // namespace

TFrmMain::TFrmMain(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::FrmMain>())
{
    ui->setupUi(this);
    g_main = this;
    setWindowTitle(appTitle());
    ui->mdiArea->setViewMode(QMdiArea::SubWindowView);

    auto* tb = new QToolBar(QStringLiteral("窗口"), this);
    tb->setObjectName(QStringLiteral("WindowBarDock"));
    tb->setMovable(false);
    m_bar = new WindowBar(tb);
    tb->addWidget(m_bar);
    addToolBar(Qt::TopToolBarArea, tb);
    connect(m_bar, &WindowBar::itemSelected, this, [this](QWidget* form) {
        QMdiSubWindow* active = ui->mdiArea->activeSubWindow();
        const bool maximised = active && active->isMaximized();
        for (QMdiSubWindow* s : ui->mdiArea->subWindowList())
            if (s->widget() == form) {
                // Windows worked in maximised stay maximised when the bar switches between them.
                if (maximised)
                    s->showMaximized();
                else
                    s->showNormal();
                ui->mdiArea->setActiveSubWindow(s);
            }
    });
    connect(ui->mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* s) {
        if (s && s->widget())
            m_bar->setDown(s->widget());
    });

    buildStatusBar();
    m_keepMaximised = new KeepMaximised(ui->mdiArea, this);
    QApplication::setWindowIcon(programIcon());

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer2"));
    m_timer->setInterval(10000);
    connect(m_timer, &QTimer::timeout, this, [this] { guarded([this] { Timer2Timer(); }); });
    m_timer->start();

    connectMenu();

    // FormCreate: the Enter-as-Tab hook for the whole application; not locked.
    qApp->installEventFilter(new EnterAsTab(this));
    m_locked = 0;
}

TFrmMain::~TFrmMain()
{
    dropKeptWindows();
    FormRegistry::instance().unregisterAll();
    if (g_main == this)
        g_main = nullptr;
}

TFrmMain* TFrmMain::instance() { return g_main; }

QMdiArea* TFrmMain::mdiArea() const { return ui->mdiArea; }

QLabel* TFrmMain::panel(int index) const { return m_panels.value(index); }

QStringList TFrmMain::adminItems()
{
    return {QStringLiteral("N7"),  QStringLiteral("N97"), QStringLiteral("N94"), QStringLiteral("N93"),
            QStringLiteral("N19"), QStringLiteral("N12"), QStringLiteral("N70"), QStringLiteral("N92")};
}

void TFrmMain::buildStatusBar()
{
    QStatusBar* sb = ui->fcStatusBar1;
    for (const PanelDef& p : kPanels) {
        auto* l = new QLabel(sb);
        l->setObjectName(QString::fromLatin1(p.name));
        l->setMinimumWidth(p.width);
        l->setToolTip(QString::fromUtf8(p.hint));
        l->setFrameShape(QFrame::StyledPanel);
        if (p.icon != PanelIcon::None) {
            l->setPixmap(panelPixmap(p.icon, style()));
            l->setAlignment(Qt::AlignCenter);
        }
        sb->addWidget(l);
        m_panels << l;
    }
    // The computer name goes to panel 5; the hint of the control under the mouse to panel 1 (event()).
    QString host = QSysInfo::machineHostName();
    m_panels[5]->setText(host.isEmpty() ? QStringLiteral("Unkown") : host);
}

void TFrmMain::showPeriod()
{
    const QString p = SystemInfo.YYYYMM;
    m_panels[7]->setText(QStringLiteral("会计期间：%1年%2月").arg(p.left(4), p.mid(4, 2)));
}

QMdiSubWindow* TFrmMain::addFormWindow(QWidget* form)
{
    // The operator's rights are read before the window shows: a window whose rights cannot be read is
    // not shown at all. It goes (a kept one with its hidden frame), and the error reaches the command
    // that opened it; nothing of it is left in the work area or over the main window.
    if (auto* root = qobject_cast<TFormRoot*>(form)) {
        try {
            root->applyRightsBeforeShow();
        } catch (...) {
            delete form;
            throw;
        }
    }
    // A window kept since it closed comes back in its own frame, hidden by the closing.
    if (auto* held = dynamic_cast<FormFrame*>(form->parentWidget()); held && held->parentWidget() == this) {
        held->setAttribute(Qt::WA_DeleteOnClose);
        ui->mdiArea->addSubWindow(held);
        form->show();
        held->show();
        ui->mdiArea->setActiveSubWindow(held);
        return held;
    }
    const bool sized = form->testAttribute(Qt::WA_Resized);
    const QSize size = form->size();
    auto* s = new FormFrame(ui->mdiArea->viewport());
    s->setAttribute(Qt::WA_DeleteOnClose);
    s->setWidget(form);
    ui->mdiArea->addSubWindow(s);
    // The program's own icon, not the toolkit's logo, in the menu bar of a maximised window.
    s->setWindowIcon(programIcon());
    // A maximised window that closes leaves the window that comes to the front maximised.
    s->installEventFilter(m_keepMaximised);
    // A window that set its own size keeps it inside the frame.
    if (sized)
        s->resize(s->sizeHint().expandedTo(size + (s->sizeHint() - form->sizeHint())));
    // A window that frees itself takes its frame along.
    QPointer<KeepMaximised> keep(static_cast<KeepMaximised*>(m_keepMaximised));
    connect(form, &QObject::destroyed, s, [keep, s] {
        // A frame held out of the work area leaves nothing there to bring to the front.
        if (keep && s->mdiArea() && s->isMaximized())
            keep->maximiseNext(s);
        s->deleteLater();
    });
    s->show();
    ui->mdiArea->setActiveSubWindow(s);
    return s;
}

bool TFrmMain::keepWindow(QWidget* form, const QString& kind)
{
    auto* frame = form ? dynamic_cast<FormFrame*>(form->parentWidget()) : nullptr;
    if (!frame || frame->mdiArea() != ui->mdiArea || kind.isEmpty() || m_kept.value(kind))
        return false;
    frame->afterClose = [this, frame, kind, form = QPointer<QWidget>(form)] {
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->setParent(this);
        frame->hide();
        m_bar->removeItem(form);
        m_kept.insert(kind, form);
    };
    // A window closed by its own command ("关闭") takes its frame along; closed by its frame, the
    // frame's close is under way already.
    frame->close();
    return true;
}

QWidget* TFrmMain::takeKeptWindow(const QString& kind)
{
    const QPointer<QWidget> form = m_kept.take(kind);
    if (form)
        m_bar->addItem(form);
    return form;
}

void TFrmMain::SetMDIChildCaption(QWidget* form, const QString& caption)
{
    form->setWindowTitle(caption);
    m_bar->setCaption(form, caption);
}

bool TFrmMain::event(QEvent* e)
{
    // Hints go to their panel instead of replacing the panels with a passing message.
    if (e->type() == QEvent::StatusTip) {
        m_panels[1]->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    return QMainWindow::event(e);
}

void TFrmMain::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    guarded([this] { FormShow(); });
}

void TFrmMain::FormShow()
{
    // The menu and toolbar as designed, so that the rights can be applied again from scratch.
    for (QObject* o : findChildren<QObject*>()) {
        if (auto* a = qobject_cast<QAction*>(o))
            m_designed.append({a, a->isVisible(), a->isEnabled()});
        else if (auto* w = qobject_cast<QWidget*>(o); w && !w->objectName().isEmpty() && !qobject_cast<QMenu*>(w)
                 && (ui->MainMenu->isAncestorOf(w) || qobject_cast<QToolBar*>(w->parentWidget())))
            m_designed.append({w, !w->isHidden(), w->isEnabled()});
    }
    FormRegistry::instance().registerAll();
    applyRights();
    dmData().RunUpdateData();
    readSettings();
    openNavigationChart();
}

void TFrmMain::applyRights()
{
    for (const Designed& d : std::as_const(m_designed)) {
        if (auto* a = qobject_cast<QAction*>(d.object.data())) {
            a->setVisible(d.visible);
            a->setEnabled(d.enabled);
        } else if (auto* w = qobject_cast<QWidget*>(d.object.data())) {
            w->setVisible(d.visible);
            w->setEnabled(d.enabled);
        }
    }
    applySecurity(this);
    hideUnavailableCommands();
    const bool admin = SystemInfo.UserID == QLatin1String("0001");
    for (const QString& name : adminItems())
        if (auto* a = findChild<QAction*>(name))
            a->setEnabled(admin);
    // "显示导航图" waits while the chart is open.
    if (m_chart)
        ui->N185->setEnabled(false);
}

void TFrmMain::readSettings()
{
    m_lockMinutes = GetLockMinutes();
    SystemInfo.QtyFormat = GetQtyFormat();
    SystemInfo.PriceFormat = GetPriceFormat();
    // Printed quantities and prices follow the same formats.
    printing::Report::setGlobalVariable(printing::kQuantityFormatVar, SystemInfo.QtyFormat);
    printing::Report::setGlobalVariable(printing::kPriceFormatVar, SystemInfo.PriceFormat);
    m_panels[3]->setText(SystemInfo.UserName);
    showPeriod();
    m_panels[9]->setText(QStringLiteral("业务日期：%1").arg(SystemInfo.SysDate.date().toString(QStringLiteral("yyyy年MM月dd日"))));
}

bool TFrmMain::reloadSession()
{
    // Another set of books lies under the program now: its operators, rights, period and options count
    // from here on, as they would at a new login.
    Connection& c = dmData().connection();
    const RowSet user = c.query(QStringLiteral("SELECT USER_NAME FROM USERS WHERE USERID = ?"), {SystemInfo.UserID});
    if (user.rows.empty()) {
        Global().AccessDialog.ShowWarning(
            QStringLiteral("恢复后的帐套中没有操作员“%1”，系统将退出，请重新登录。").arg(SystemInfo.UserName));
        return false;
    }
    SystemInfo.YYYYMM = GetCurrentPeriod(c);
    SystemInfo.DanWeiName = GetCompanyInfo(c, QStringLiteral("DANWEINAME"));
    SystemInfo.AddressPhone = GetCompanyInfo(c, QStringLiteral("ADDRESSPHONE"));
    printing::Report::setGlobalVariable(printing::kCompanyNameVar, SystemInfo.DanWeiName.trimmed());
    printing::Report::setGlobalVariable(printing::kCompanyAddressVar, SystemInfo.AddressPhone.trimmed());
    applyRights();
    readSettings();
    return true;
}

qint64 TFrmMain::GetIdleMilliseconds() const
{
    return Services::clock().idleMs();
}

void TFrmMain::Timer2Timer()
{
    if (m_locked != 0)
        return;
    if (GetIdleMilliseconds() > qint64(m_lockMinutes) * 60 * 1000) {
        m_locked = 1;
        QWidget* existing = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName().compare(QLatin1String("FormSuoDing"), Qt::CaseInsensitive) == 0)
                existing = w;
        if (!existing) {
            m_lockScreen = createLockScreen();
            if (m_lockScreen)
                m_lockScreen->show();
        } else if (!existing->isVisible()) {
            existing->show();
        }
    }
}

void TFrmMain::closeEvent(QCloseEvent* e)
{
    bool close = m_mustExit;
    if (!close)
        guarded([&] { close = FormCloseQuery(); });
    if (!close) {
        e->ignore();
        return;
    }
    e->accept();
    QCoreApplication::quit();
}

bool TFrmMain::closeChildWindows()
{
    // The front window first, then the ones behind it.
    QList<QMdiSubWindow*> list = ui->mdiArea->subWindowList(QMdiArea::StackingOrder);
    std::reverse(list.begin(), list.end());
    for (QMdiSubWindow* s : list) {
        QPointer<QMdiSubWindow> frame(s);
        if (!frame)
            continue;
        if (!frame->close()) {
            if (frame && frame->isVisible())
                ui->mdiArea->setActiveSubWindow(frame);
            return false;
        }
    }
    // The windows held for reuse go too: what comes next (exit, another set) must not find them.
    dropKeptWindows();
    return true;
}

void TFrmMain::dropKeptWindows()
{
    const auto kept = std::exchange(m_kept, {});
    for (const QPointer<QWidget>& w : kept)
        if (w)
            delete (dynamic_cast<FormFrame*>(w->parentWidget()) ? w->parentWidget() : w.data());
}

bool TFrmMain::FormCloseQuery()
{
    // Both questions default to 否: a stray Enter ends nothing, and 否 to the exit leaves every window
    // as it was. Once the exit is confirmed every window is closed with its own question (an unsaved bill
    // asks to be saved); one that stays open keeps the program running.
    const TAccessDialog& dialog = Global().AccessDialog;
    if (GetRecomputeOnExit()
        && dialog.AskYesNo(QStringLiteral("重算本期成本可能要花上几分钟到几十分钟的时间，具体的时间要视本期业务量的大小。你确认需要重新计算吗？"),
                           appTitle()))
        dmData().RecomputePeriodCost();
    if (!dialog.AskYesNo(QStringLiteral("确定要退出系统吗？"), appTitle()))
        return false;
    return closeChildWindows();
}

// --- opening windows by name ---------------------------------------------------------------------

QString TFrmMain::pendingMasterSQL() { return Global().OpenMasterSQL; }
QString TFrmMain::pendingDetailSQL() { return Global().OpenDetailSQL; }

void TFrmMain::openFormByName(const QString& formName, const QString& masterSQL, const QString& detailSQL, int mode)
{
    if (m_opener) {
        m_opener(formName, masterSQL, detailSQL, mode);
        return;
    }
    FormRegistry& reg = FormRegistry::instance();
    if (!reg.has(formName))
        throw KxError(QStringLiteral("窗口“%1”尚未注册，无法打开。").arg(formName));
    // The new window reads the two texts while it is created; every other opening sees "1=1".
    TGlobal& g = Global();
    g.OpenMasterSQL = mode == 1 ? masterSQL : QStringLiteral("1=1");
    g.OpenDetailSQL = mode == 1 ? detailSQL : QStringLiteral("1=1");
    QWidget* w = nullptr;
    try {
        w = reg.create(formName);
    } catch (...) {
        g.OpenMasterSQL = g.OpenDetailSQL = QStringLiteral("1=1");
        throw;
    }
    g.OpenMasterSQL = g.OpenDetailSQL = QStringLiteral("1=1");
    addFormWindow(w);
}

void TFrmMain::openBill(const char* form, const char* masterPrefix, const char* detailTable, const QString& billId)
{
    // The bill id comes from a report row; it is bound to the master query's :BILLID.
    const QString master = QString::fromLatin1(masterPrefix) + QStringLiteral(":BILLID");
    const QString detail = QStringLiteral(" select * from %1 where BILLID=:BILLID ORDER BY ITEMNO").arg(QString::fromLatin1(detailTable));
    OpenMasterParamsScope bound({{QStringLiteral("BILLID"), billId}});
    openFormByName(QString::fromLatin1(form), master, detail, 1);
}

void TFrmMain::OpenBillCGRK(const QString& id) { openBill("FormStoreDouble", " select * from STORECGRKM where BILLID = ", "STORECGRKD", id); }
void TFrmMain::OpenBillCGTH(const QString& id) { openBill("FormCGTHBILL", " select * from STORECGTHM where  BILLID = ", "STORECGTHD", id); }
void TFrmMain::OpenBillXSCK(const QString& id) { openBill("FormXSCKBILL", " select * from STOREXSCKM where  BILLID = ", "STOREXSCKD", id); }
void TFrmMain::OpenBillXSTH(const QString& id) { openBill("FormXSTHBILL", " select * from STOREXSTHM where  BILLID = ", "STOREXSTHD", id); }
void TFrmMain::OpenBillXSSK(const QString& id) { openBill("FormXSSKBILL", " select * from STOREXSSKM where  BILLID = ", "STOREXSSKD", id); }
void TFrmMain::OpenBillCGFK(const QString& id) { openBill("FormCGFKBILL", " select * from STORECGFKM where  BILLID = ", "STORECGFKD", id); }
void TFrmMain::OpenBillCKDB(const QString& id) { openBill("FormCKDBBILL", " select * from STORECKDBM where  BILLID = ", "STORECKDBD", id); }
void TFrmMain::OpenBillCKPD(const QString& id) { openBill("FormCKPDBILL", " select * from STORECKPDM where  BILLID = ", "STORECKPDD", id); }
void TFrmMain::OpenBillCGDD(const QString& id) { openBill("FormCGDDBILL", " select * from STORECGDDM where  BILLID = ", "STORECGDDD", id); }
void TFrmMain::OpenBillXSDD(const QString& id) { openBill("FormXSDDBILL", " select * from STOREXSDDM where  BILLID = ", "STOREXSDDD", id); }
void TFrmMain::OpenBillJYRK(const QString& id) { openBill("FormJYRKBILL", " select * from STOREJYRKM where  BILLID = ", "STOREJYRKD", id); }
void TFrmMain::OpenBillJYCK(const QString& id) { openBill("FormJYCKBILL", " select * from STOREJYCKM where  BILLID = ", "STOREJYCKD", id); }
void TFrmMain::OpenBillJYCKTH(const QString& id) { openBill("FormJYCKTHBILL", " select * from STOREJYCKTHM where  BILLID = ", "STOREJYCKTHD", id); }

} // namespace kx
