/*
 * Holds the application's hooks in one function-local static AppHooks, whose std::function members
 * other code assigns. Each free function calls its installed hook when one is set. Otherwise
 * applySecurity and changePassword do nothing, and the creators build a plain parentless top-level
 * widget. The caller gets that widget, but the stock-alarm window deletes itself on close and the
 * lock screen deletes itself after the right password.
 */
#include "app/apphooks.h"

#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "support/apptitle.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kx {

AppHooks& AppHooks::instance()
{
    // Initialized once, on first use, so every caller shares the same set of hooks.
    static AppHooks hooks;
    return hooks;
}

void applySecurity(QWidget* w)
{
    if (AppHooks::instance().applySecurity)
        AppHooks::instance().applySecurity(w);
}

void changePassword()
{
    if (AppHooks::instance().changePassword)
        AppHooks::instance().changePassword();
}

QWidget* createLockScreen()
{
    if (AppHooks::instance().createLockScreen)
        return AppHooks::instance().createLockScreen();
    // Stand-in: a modal screen that goes away when the login password is typed.
    auto* d = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    d->setObjectName(QStringLiteral("FormSuoDing"));
    d->setWindowTitle(appTitle());
    d->setModal(true);
    auto* lay = new QVBoxLayout(d);
    lay->addWidget(new QLabel(QStringLiteral("系统已锁定，请输入登录密码解锁："), d));
    auto* edit = new QLineEdit(d);
    edit->setEchoMode(QLineEdit::Password);
    lay->addWidget(edit);
    QObject::connect(edit, &QLineEdit::returnPressed, d, [d, edit] {
        // Compared with SystemInfo.Password each time Return is pressed. A wrong entry only clears
        // the field, so the dialog stays up.
        if (edit->text() == SystemInfo.Password) {
            if (TFrmMain* m = TFrmMain::instance())
                m->unlock();
            // deleteLater waits until the lambda and the signal handling have returned before the
            // dialog, and the line edit this lambda uses, are destroyed.
            d->deleteLater();
        } else {
            edit->clear();
        }
    });
    return d;
}

QWidget* createWaitBox(const QString& text)
{
    if (AppHooks::instance().createWaitBox)
        return AppHooks::instance().createWaitBox(text);
    auto* box = new QLabel(text, nullptr, Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    box->setObjectName(QStringLiteral("dlgbox"));
    box->setMargin(24);
    box->show();
    // repaint paints at once, so the box shows even when the caller goes straight into long work
    // without returning to the event loop.
    box->repaint();
    return box;
}

QWidget* createStockAlarm(const RowSet& rows)
{
    if (AppHooks::instance().createStockAlarm)
        return AppHooks::instance().createStockAlarm(rows);
    // Stand-in until the stock-alarm window exists: the goods outside their limits, in a plain table.
    auto* w = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    w->setObjectName(QStringLiteral("DLGFormSTORELEDGER_BJ"));
    // The window deletes itself when closed, so the returned pointer dangles afterwards.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowTitle(QStringLiteral("库存报警"));
    auto* lay = new QVBoxLayout(w);
    // The table is sized from the row count and the column names, and each cell holds its value's
    // toString().
    auto* t = new QTableWidget(rows.size(), rows.columns.size(), w);
    t->setHorizontalHeaderLabels(rows.columns);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.columns.size(); ++c)
            t->setItem(r, c, new QTableWidgetItem(rows.value(r, c).toString()));
    t->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(t);
    w->resize(600, 300);
    w->show();
    return w;
}

} // namespace kx
