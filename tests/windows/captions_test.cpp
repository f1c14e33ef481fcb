// Window titles as the windows set them (no program name appended by the toolkit), and dialogs as large
// as their contents, on the demo account set through the main menu.
#include "demowindows.h"

#include "app/dboperation.h"
#include "app/picklists.h"
#include "app/windowbar.h"
#include "support/apptitle.h"
#include "widgets/listviews.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

namespace kx::test {

namespace {

class WindowCaptions : public ::testing::TestWithParam<Engine>, public DemoWindows {
protected:
    void SetUp() override
    {
        openDemo(GetParam());
        ASSERT_NO_FATAL_FAILURE(showMain());
        m_runner = TDBOperation::dialogRunner();
    }
    void TearDown() override
    {
        TDBOperation::dialogRunner() = m_runner;
        closeDemo();
    }
    std::function<int(QDialog&)> m_runner;
};

// The window of that component name among the program's windows (business windows and dialogs).
QWidget* windowNamed(const QString& name)
{
    for (QWidget* t : QApplication::allWidgets())
        if (t->objectName() == name && (t->isWindow() || qobject_cast<QMdiSubWindow*>(t->parentWidget())) && t->isVisible())
            return t;
    return nullptr;
}

// A shown dialog whose contents fit: its button inside it, its lists showing every column (unless the
// dialog already takes the screen's width) and the whole dialog on the screen.
void expectFits(QWidget* d, const char* button)
{
    QApplication::processEvents();
    const QRect screen = d->screen()->availableGeometry();
    auto* b = d->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_TRUE(b) << button;
    EXPECT_TRUE(b->isVisible()) << button;
    EXPECT_TRUE(d->rect().contains(QRect(b->mapTo(d, QPoint(0, 0)), b->size()))) << button << " at " << b->mapTo(d, QPoint(0, 0)).x()
                                                                                  << "," << b->mapTo(d, QPoint(0, 0)).y() << " in "
                                                                                  << d->width() << "x" << d->height();
    EXPECT_TRUE(screen.contains(d->geometry())) << d->x() << "," << d->y() << " " << d->width() << "x" << d->height() << " on "
                                                << screen.width() << "x" << screen.height();
    const bool screenWide = d->width() >= screen.width() * 9 / 10 - 2;
    for (QAbstractItemView* v : d->findChildren<QAbstractItemView*>()) {
        if (qobject_cast<QHeaderView*>(v) || !v->isVisible() || v->window() != d)
            continue;
        SCOPED_TRACE(v->objectName().toStdString());
        if (!screenWide)
            EXPECT_EQ(v->horizontalScrollBar()->maximum(), 0) << "list " << v->width() << " wide";
        EXPECT_GE(v->viewport()->height(), 3 * v->fontMetrics().height());
    }
}

} // namespace

// Each window's title is its own caption; the window bar carries the same text; the main window's title
// is the program's, with the maximised window's caption in brackets as long as one is maximised.
TEST_P(WindowCaptions, EachWindowShowsItsOwnCaption)
{
    const QString program = appTitle();
    // The navigation chart opens maximised.
    EXPECT_EQ(main->windowTitle(), program + QStringLiteral(" - [系统功能导航图]"));
    const struct {
        const char* action;
        const char* name;
        const char* caption;
    } windows[] = {{"N180", "FormCGDDBILL", "采购订单"},
                   {"N32", "FormClient", "客户资料"},
                   {"N31", "FormVENDOR", "供应商资料"}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.name);
        QAction* a = main->findChild<QAction*>(QString::fromLatin1(w.action));
        ASSERT_TRUE(a);
        a->trigger();
        QApplication::processEvents();
        QWidget* win = windowNamed(QString::fromLatin1(w.name));
        ASSERT_TRUE(win);
        const QString caption = QString::fromUtf8(w.caption);
        EXPECT_EQ(win->windowTitle(), caption);
        ASSERT_TRUE(main->windowBar()->buttonOf(win));
        EXPECT_EQ(main->windowBar()->buttonOf(win)->text(), caption);
        auto* frame = qobject_cast<QMdiSubWindow*>(win->parentWidget());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->windowTitle(), caption);
        frame->showMaximized();
        QApplication::processEvents();
        EXPECT_EQ(main->windowTitle(), program + QStringLiteral(" - [") + caption + QStringLiteral("]"));
    }
    main->mdiArea()->closeAllSubWindows();
    QApplication::processEvents();
    EXPECT_EQ(main->windowTitle(), program);
    // No title anywhere carries the program's name behind a dash.
    for (QWidget* t : QApplication::topLevelWidgets())
        EXPECT_FALSE(t->windowTitle().contains(QStringLiteral(" — "))) << t->windowTitle().toStdString();
}

// The options window, the stock alarm and the client and vendor pickers open as large as their contents.
TEST_P(WindowCaptions, DialogsAreAsLargeAsTheirContents)
{
    // The options window, from the menu: its bill-number list whole, 确定 in view.
    main->findChild<QAction*>(QStringLiteral("N94"))->trigger();
    QApplication::processEvents();
    QWidget* options = windowNamed(QStringLiteral("FORMCGWSET"));
    ASSERT_TRUE(options);
    EXPECT_EQ(options->windowTitle(), QStringLiteral("帐套选项设置"));
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        options->findChild<QTabWidget*>(QStringLiteral("PageControl1"))->setCurrentIndex(page);
        expectFits(options, "ButtonOK");
    }
    options->close();

    // The stock alarm on demand.
    QString alarmTitle;
    TDBOperation::dialogRunner() = [&](QDialog& d) {
        d.show();
        alarmTitle = d.windowTitle();
        expectFits(&d, "ButtonCLOSE");
        return int(QDialog::Rejected);
    };
    main->findChild<QAction*>(QStringLiteral("N3"))->trigger();
    EXPECT_EQ(alarmTitle, QStringLiteral("库存报警"));

    // The pickers: every party's name whole, the area tree whole, 确定 and 取消 in view.
    for (const auto& [kind, name, caption] : {std::tuple{PickKind::Client, "TDlgFrmCLIENT", "请选择客户"},
                                              std::tuple{PickKind::Vendor, "TDlgFrmVENDOR", "请选择供应商"}}) {
        SCOPED_TRACE(name);
        PickListDialog d(dm->connection(), kind, QString(), {}, main.get());
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.objectName(), QString::fromLatin1(name));
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(caption));
        ASSERT_GT(d.grid()->model()->rowCount(), 0);
        expectFits(&d, "ButtonOK");
        expectFits(&d, "Button1");
        // 确定 chooses the current party.
        d.setCurrentRow(1);
        d.findChild<QPushButton*>(QStringLiteral("ButtonOK"))->click();
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        EXPECT_EQ(d.chosenKey(), d.rows().value(1, d.keyField()));
    }
}

INSTANTIATE_ENGINES(WindowCaptions);

} // namespace kx::test
