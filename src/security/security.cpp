/*
 * Reads which controls of a window the logged-in operator is denied and hides or disables them.
 * The singleton keeps its own connection, which deniedNames reopens whenever it is missing, closed
 * or on a link other than LinkStr. ApplySecurity passes the window's objectName to deniedNames and
 * the resulting names to applyDenials. applyDenials checks every descendant and skips those in a
 * nested window, as ownedByForm decides; a denied menu, action or tool button also takes along the
 * tool buttons tied to the same action. The static helpers show message boxes through the message
 * service and ask for a password, with a hook that replaces the dialog.
 */
#include "security/security.h"

#include "app/global.h"
#include "app/systeminfo.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/services.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

const QString kRightsError = QStringLiteral("There are some error, pls contact Korvex！");

} // namespace

// True when o belongs to form itself, not to another window (a dialog or an MDI child) inside it.
bool ownedByForm(QObject* o, QWidget* form)
{
    // Walks up from o's parent, and the first decisive ancestor wins. Meeting form returns true;
    // meeting an MDI sub-window, or any top-level widget that is not a QMenu, returns false.
    // Example: an action in a popup QMenu parented to form passes the menu (a window, but a QMenu)
    // and then reaches form, so it is owned.
    for (QObject* p = o->parent(); p; p = p->parent()) {
        if (p == form)
            return true;
        if (qobject_cast<QMdiSubWindow*>(p))
            return false;
        auto* w = qobject_cast<QWidget*>(p);
        if (w && w->isWindow() && !qobject_cast<QMenu*>(w))
            return false;
    }
    // Form is not among o's ancestors.
    return false;
}

namespace {

// True when some menu or menu bar holds the action.
bool isMenuAction(QAction* a)
{
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o))
            return true;
    return false;
}

// ControlVisible hides and ControlEnabled disables, and both together do both. Every tool button
// in the form with a as its default action gets the same, even when its own name is not denied.
void deny(QAction* a, QWidget* form, int options)
{
    if (options & ControlVisible)
        a->setVisible(false);
    if (options & ControlEnabled)
        a->setEnabled(false);
    // A tool button linked to the action follows it, as a linked control does.
    for (QToolButton* b : form->findChildren<QToolButton*>())
        if (b->defaultAction() == a) {
            if (options & ControlVisible)
                b->setVisible(false);
            if (options & ControlEnabled)
                b->setEnabled(false);
        }
}

// All three Show helpers come here, each box captioned with the application title.
void box(BoxIcon icon, const QString& text)
{
    MessageRequest r;
    r.text = text;
    r.caption = appTitle();
    r.icon = icon;
    Services::messages().show(r);
}

} // namespace

// A null form, an empty list or zero options changes nothing. Names must equal objectName exactly,
// and case counts.
void applyDenials(QWidget* form, const QStringList& names, int options)
{
    if (!form || names.isEmpty() || options == 0)
        return;
    // A set keeps each lookup constant-time, since every descendant is tested.
    const QSet<QString> denied(names.begin(), names.end());
    const QList<QObject*> all = form->findChildren<QObject*>();
    for (QObject* o : all) {
        const QString name = o->objectName();
        if (name.isEmpty() || !denied.contains(name) || !ownedByForm(o, form))
            continue;
        // A denied sub-menu is handled through its menuAction, so its entry in the parent menu or
        // bar goes too.
        if (auto* menu = qobject_cast<QMenu*>(o)) {
            deny(menu->menuAction(), form, options);
        } else if (auto* a = qobject_cast<QAction*>(o); a && isMenuAction(a)) {
            deny(a, form, options);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            if (options & ControlVisible)
                w->setVisible(false);
            if (options & ControlEnabled)
                w->setEnabled(false);
            // The command behind a denied button goes with it: its shortcut no longer runs it either.
            if (auto* b = qobject_cast<QToolButton*>(w); b && b->defaultAction())
                deny(b->defaultAction(), form, options);
        } else if (auto* act = qobject_cast<QAction*>(o)) {
            deny(act, form, options);
        }
    }
}

// Gives the component a fixed object name.
TKorvexADOSecurity::TKorvexADOSecurity(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("KorvexADOSecurity1"));
}

TKorvexADOSecurity::~TKorvexADOSecurity() = default;

TKorvexADOSecurity& TKorvexADOSecurity::instance()
{
    // Built once on the first call and never deleted; UseEncrypt is already set when any caller
    // first gets the instance.
    static TKorvexADOSecurity* s = [] {
        auto* sec = new TKorvexADOSecurity;
        sec->PassWordOption.UseEncrypt = true;
        return sec;
    }();
    return *s;
}

void TKorvexADOSecurity::resetOwnConnection()
{
    // The next deniedNames call opens a new one.
    m_own.reset();
}

QStringList TKorvexADOSecurity::deniedNames(const QString& formName)
{
    // Both links pass through LinkString before they are compared, so pointing LinkStr at another
    // account set takes effect on the next read.
    if (!m_own || !m_own->isOpen() || m_own->link().toString() != LinkString::parse(LinkStr).toString()) {
        m_own = Connection::open(LinkStr);
        // One of this program's sessions on the set: closed when the set is replaced, never another user.
        m_own->setProgramSession(true);
    }
    // Selects the control names owned by formName whose function has a CanAccess=0 row for this
    // user under ProgName. A function with no Security row is not returned, so it stays allowed.
    const auto read = [&] {
        return m_own->query(
            QStringLiteral("Select Control_Name from FunctionM where Control_Owner=:P1 and function_Id in (Select "
                           "s.Function_ID from Security s,FunctionM fm where fm.Function_ID=s.Function_ID and "
                           "s.UserID=:P2 and s.CanAccess=0 and fm.Program_Name=:P3)"),
            QVariantMap{{QStringLiteral(":P1"), formName}, {QStringLiteral(":P2"), UserID},
                        {QStringLiteral(":P3"), ProgName}});
    };
    RowSet r;
    // Retried once, only when m_own reports the session lost; any other DbError, or a failed
    // retry, propagates.
    try {
        r = read();
    } catch (const DbError&) {
        // The session ended while it sat idle (a server restart): the rights are only read, so they are
        // read again, on a new session.
        if (!m_own->isLost())
            throw;
        r = read();
    }
    QStringList out;
    // Trimmed before the exact match against objectName.
    for (const auto& row : r.rows)
        out << row.value(0).toString().trimmed();
    return out;
}

void TKorvexADOSecurity::ApplySecurity(QWidget* form)
{
    // Returns silently when a required setting is missing, when the provider yields no connection,
    // or when SecurityOptions is zero; the window is then left as it is.
    if (!form || !DatabaseConnection || !DatabaseConnection() || UserID.isEmpty() || ProgName.isEmpty() ||
        LinkStr.isEmpty() || SecurityOptions == 0)
        return;
    QStringList names;
    try {
        names = deniedNames(form->objectName());
    } catch (...) {
        // Drops the component's connection, so the next read opens a new one.
        m_own.reset();
        // Rights that cannot be read are denied: the window is not left open for use.
        form->setEnabled(false);
        // Only the main window stays up, disabled; any other window closes on a later event-loop
        // turn, after the throw has unwound.
        if (form->objectName() != QLatin1String("FrmMain"))
            QTimer::singleShot(0, form, &QWidget::close);
        throw KxError(kRightsError);
    }
    applyDenials(form, names, SecurityOptions);
}

bool TKorvexADOSecurity::Login()
{
    // False when no login runner is installed.
    if (!loginRunner)
        return false;
    return loginRunner(*this);
}

QString TKorvexADOSecurity::ComputerName()
{
    // The machine's host name, or a fixed fallback when it is empty.
    const QString n = QSysInfo::machineHostName();
    return n.isEmpty() ? QStringLiteral("Unkown") : n;
}

void TKorvexADOSecurity::ShowError(const QString& text) { box(BoxIcon::Error, text); }
void TKorvexADOSecurity::ShowWarning(const QString& text) { box(BoxIcon::Warning, text); }
void TKorvexADOSecurity::ShowInfo(const QString& text) { box(BoxIcon::Information, text); }

bool TKorvexADOSecurity::AskYesNo(const QString& text, const QString& caption)
{
    return TAccessDialog().AskYesNo(text, caption);
}

std::function<bool(const QString&, const QString&, QString&)>& TKorvexADOSecurity::inputPasswordHook()
{
    static std::function<bool(const QString&, const QString&, QString&)> hook;
    return hook;
}

bool TKorvexADOSecurity::InputPassword(const QString& caption, const QString& prompt, QString& value)
{
    // With a hook set, no dialog is shown.
    if (inputPasswordHook())
        return inputPasswordHook()(caption, prompt, value);
    // The dialog lives on the stack; the layout, label, edit and buttons are its children and go
    // with it.
    QDialog d;
    d.setObjectName(QStringLiteral("InputPassword"));
    d.setWindowTitle(caption);
    auto* lay = new QVBoxLayout(&d);
    auto* label = new QLabel(prompt, &d);
    label->setWordWrap(true);
    lay->addWidget(label);
    auto* edit = new QLineEdit(&d);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(255);
    // Prefilled with value and selected, so typing replaces it.
    edit->setText(value);
    edit->selectAll();
    lay->addWidget(edit);
    auto* buttons = new QDialogButtonBox(&d);
    QPushButton* ok = buttons->addButton(QStringLiteral("确认"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    lay->addWidget(buttons);
    // When the dialog is cancelled or closed, value is left untouched.
    if (d.exec() != QDialog::Accepted)
        return false;
    value = edit->text();
    return true;
}

} // namespace kx
