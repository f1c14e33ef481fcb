#include "support/apptitle.h"
#include "support/services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace kx {
namespace {

// The desktop's own box (no test double): it belongs to the program's window and stands in its middle,
// also when no window is active.
TEST(MessageBox, StandsInTheMiddleOfItsWindow)
{
    QWidget main;
    main.setGeometry(150, 120, 600, 500);
    main.show();
    QRect seen;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->frameGeometry();
        text = box->text();
        box->done(QMessageBox::Ok);
    });
    MessageRequest r;
    r.text = QStringLiteral("保存成功");
    Services::messages().show(r);
    EXPECT_EQ(text, QStringLiteral("保存成功"));
    EXPECT_LE((seen.center() - main.frameGeometry().center()).manhattanLength(), 2)
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
}

// A short text does not cut the title: the box is as wide as its whole title with the bar's buttons.
TEST(MessageBox, IsWideEnoughForItsTitle)
{
    QWidget main;
    main.setGeometry(0, 0, 780, 600);
    main.show();
    for (const QString& caption : {appTitle(), QStringLiteral("确认")}) {
        int width = 0;
        QString title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // The box lays itself out again once shown (its text or font changes, the window manager
            // moves it to another screen): its title stays whole.
            box->setText(QStringLiteral("好的"));
            QCoreApplication::sendPostedEvents(box, QEvent::LayoutRequest);
            width = box->width();
            title = box->windowTitle();
            box->done(QMessageBox::Ok);
        });
        MessageRequest r;
        r.text = QStringLiteral("好");
        r.caption = caption;
        Services::messages().show(r);
        EXPECT_EQ(title, caption);
        EXPECT_GE(width, titleBarWidth(caption)) << caption.toStdString();
    }
}

// A question about a window that is not the program's front window (a bill in the work area) stands over
// that window, not in the middle of the program.
TEST(MessageBox, StandsOverTheWindowItAsksAbout)
{
    QWidget main;
    main.setGeometry(0, 0, 780, 700);
    auto* bill = new QWidget(&main);
    bill->setGeometry(380, 330, 390, 300);
    main.show();
    QRect seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = box->frameGeometry();
        box->done(QMessageBox::Cancel);
    });
    MessageRequest r;
    r.text = QStringLiteral("采购入库“RK-2026-12-0001”已被修改，是否需要保存？");
    r.buttons = BoxButtons::YesNoCancel;
    r.about = bill;
    EXPECT_EQ(Services::messages().show(r), BoxAnswer::Cancel);
    const QRect over(bill->mapToGlobal(QPoint(0, 0)), bill->size());
    EXPECT_LE((seen.center() - over.center()).manhattanLength(), 2)
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
}

} // namespace
} // namespace kx
