// Every dialog the operator meets on the demo account set, opened as he opens it (a menu command of the
// main window, then the buttons of the window it opened), shows its whole content on a 1280 × 800 screen:
// inside the screen, as large as its layout needs, every list's columns within the list without
// scrolling sideways, and wide enough for its whole title. On both engines.
#include "demowindows.h"

#include "app/billtypes.h"
#include "app/dboperation.h"
#include "app/startup.h"
#include "support/services.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

namespace kx::test {

namespace {

// What a dialog shows that does not fit, in words; empty when everything fits.
QStringList misfits(QWidget& d)
{
    QStringList out;
    QApplication::processEvents();
    const QRect screen = d.screen()->availableGeometry();
    if (screen.size() != QSize(1280, 800))
        out << QStringLiteral("screen %1×%2").arg(screen.width()).arg(screen.height());
    if (!screen.contains(d.frameGeometry()))
        out << QStringLiteral("off the screen at %1,%2 %3×%4").arg(d.x()).arg(d.y()).arg(d.width()).arg(d.height());
    const QSize needed = d.minimumSizeHint();
    if (d.width() < needed.width() || d.height() < needed.height())
        out << QStringLiteral("%1×%2 where its layout needs %3×%4").arg(d.width()).arg(d.height()).arg(needed.width()).arg(needed.height());
    if (d.width() < titleBarWidth(d.windowTitle()))
        out << QStringLiteral("%1 wide cuts its title (%2 needed)").arg(d.width()).arg(titleBarWidth(d.windowTitle()));
    for (QAbstractScrollArea* a : d.findChildren<QAbstractScrollArea*>()) {
        if (!a->isVisible() || a->window() != &d || qobject_cast<QHeaderView*>(a))
            continue;
        const QString name = a->objectName().isEmpty() ? QString::fromLatin1(a->metaObject()->className()) : a->objectName();
        if (a->horizontalScrollBar()->maximum() > 0)
            out << QStringLiteral("%1 scrolls sideways by %2 (%3 wide)").arg(name).arg(a->horizontalScrollBar()->maximum()).arg(a->viewport()->width());
        if (auto* v = qobject_cast<QAbstractItemView*>(a); v && v->viewport()->height() < 3 * v->fontMetrics().height())
            out << QStringLiteral("%1 shows less than three rows").arg(name);
    }
    return out;
}

// The component name of a dialog, or its class where it has none.
QString nameOf(const QWidget& w)
{
    return w.objectName().isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : w.objectName();
}

class DialogsFit : public DemoMenuTest {
protected:
    void SetUp() override
    {
        DemoMenuTest::SetUp();
        // Logged in as the login leaves it, so that the password can be changed, and with the program's own
        // openers of the column-layout editor and of bills.
        logInRights();
        m_columns = TDBOperation::columnSettingsDialog();
        Startup::installWindowOpeners();
        main->setGeometry(main->screen()->availableGeometry());
        QApplication::processEvents();
        m_runner = TDBOperation::dialogRunner();
        // A dialog the program runs modally is measured as it shows, then closed.
        TDBOperation::dialogRunner() = [this](QDialog& d) {
            d.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            measure(d);
            return int(QDialog::Rejected);
        };
        // One the program runs on its own is measured and closed as soon as it is the modal one.
        m_watch.setInterval(20);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && !qobject_cast<QMessageBox*>(d)) {
                measure(*d);
                d->reject();
            }
        });
        m_watch.start();
        // 确定 to a notice, 否 to a question: nothing is saved on the way.
        services.messages->onShow = [](const MessageRequest& r) {
            return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : r.buttons == BoxButtons::OkCancel ? BoxAnswer::Cancel : BoxAnswer::No;
        };
    }
    void TearDown() override
    {
        m_watch.stop();
        TDBOperation::dialogRunner() = m_runner;
        TDBOperation::columnSettingsDialog() = m_columns;
        setBillOpener({});
        logOutRights();
        DemoMenuTest::TearDown();
    }

    void measure(QWidget& d)
    {
        if (m_seen.contains(&d))
            return;
        m_seen << &d;
        const QString name = nameOf(d);
        m_names << name;
        for (const QString& m : misfits(d))
            m_misfits << name + QStringLiteral(": ") + m;
    }

    // A window shown beside the main window without being run modally (the About box) is measured and
    // closed too.
    void measureShownDialogs()
    {
        QApplication::processEvents();
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t != main.get() && t->isVisible() && !qobject_cast<QMessageBox*>(t)
                && !(t->windowType() == Qt::Popup || t->windowType() == Qt::ToolTip)) {
                measure(*t);
                t->close();
            }
    }

    QStringList m_names, m_misfits;

private:
    std::function<int(QDialog&)> m_runner;
    std::function<void(TDBOperation&)> m_columns;
    QTimer m_watch;
    QList<QPointer<QWidget>> m_seen;
};

// Presses a command of a window by its component name: an action, else a button.
void press(QWidget* w, const char* name)
{
    const QString n = QString::fromLatin1(name);
    if (auto* a = w->findChild<QAction*>(n)) {
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
    } else if (auto* b = w->findChild<QAbstractButton*>(n)) {
        ASSERT_TRUE(b->isVisible() && b->isEnabled()) << name;
        b->click();
    } else {
        FAIL() << "no command " << name;
    }
}

struct Road {
    const char* menu;                       // the main menu's command
    std::vector<const char*> commands;      // then these commands of the window it opened, in turn
    const char* dialog;                     // the dialog the last command shows
};

} // namespace

TEST_P(DialogsFit, EveryDialogShowsItsWholeContent)
{
    const Road roads[] = {
        // From the main menu.
        {"N3", {}, "DLGFormSTORELEDGER_BJ"},
        {"N12", {}, "formDatainto"},
        {"N8", {}, "FrmPassword"},
        {"N48", {}, "AboutBox"},
        {"N64", {}, "FrmHelp"},
        // From the bill windows: templates, goods, lines from a text file, find, print, pickers.
        {"N193", {"ActionNew", "ButtonSelectMB"}, "DLGFormPLLLMB"},
        {"N182", {"ActionNew", "ButtonSelectMB"}, "DLGFormCPJCMB"},
        {"N144", {"ToolButtonSearch"}, "DLGFrmFINDBILL"},
        {"N144", {"N2"}, "TDlgFrmSETCOL"},
        {"N81", {"ToolButtonSearch"}, "DLGFrmFINDBILL"},
        {"N50", {"ActionNew", "ButtonFIND"}, "DLGFormSTOREGOODS"},
        {"N50", {"ActionNew", "ToolButtonTxtInToBill"}, "DlgFrmTxtInToBILL"},
        {"N50", {"ActionPrint"}, "ReportPreview"},
        {"N50", {"N1"}, "ReportDesigner"},
        {"N50", {"ActionNew", "wwDBComboDlg3Button"}, "TDlgFrmYewuyuan"},
        {"N50", {"ActionNew", "wwDBComboDlgbumenButton"}, "TDlgFrmBUMEN"},
        {"N50", {"ActionNew", "wwDBComboDlgXIANGMUButton"}, "TDlgFrmXIANGMU"},
        {"N27", {"ActionNew", "wwDBComboDlg1Button"}, "TDlgFrmCLIENT"},
        {"N41", {"ButtonCREAT"}, "DLGFormSTORELEDGER"},
        // From the basic-data windows and the reports: filters and column layouts.
        {"N23", {"ToolButtonSearch"}, "formGOODsfilter"},
        {"N170", {"ToolButtonSearch"}, "formGOODsfilter"},
        {"N32", {"ToolButtonSearch"}, "FormClientFilter"},
        {"N31", {"ToolButtonSearch"}, "FormVENDORFilter"},
        {"N34", {"ToolButtonSearch"}, "uformfilterEMPLOY1"},
        {"N83", {"TBsetbillcol"}, "TDlgFrmSETDBTreeCol"},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(std::string(road.menu) + " → " + road.dialog);
        m_names.clear();
        m_misfits.clear();
        services.messages->clear();
        QAction* a = main->findChild<QAction*>(QString::fromLatin1(road.menu));
        ASSERT_TRUE(a && a->isVisible() && a->isEnabled());
        a->trigger();
        QApplication::processEvents();
        QMdiSubWindow* s = main->mdiArea()->activeSubWindow();
        for (const char* command : road.commands) {
            ASSERT_TRUE(s && s->widget());
            press(s->widget(), command);
            QApplication::processEvents();
        }
        measureShownDialogs();
        EXPECT_TRUE(m_names.contains(QString::fromLatin1(road.dialog)))
            << m_names.join(", ").toStdString() << " | " << services.messages->texts().join(" | ").toStdString();
        EXPECT_TRUE(m_misfits.isEmpty()) << m_misfits.join("\n").toStdString();
        main->mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

INSTANTIATE_ENGINES(DialogsFit);

} // namespace kx::test
