/*
 * Builds the borderless About window from its designer form, writes the version line into it,
 * centres it on the primary screen's free area and closes it on any mouse press on the window or
 * on a child present when it was built.
 */
#include "app/aboutbox.h"

#include "ui_aboutbox.h"

#include "app/routines.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace kx {

TAboutBox::TAboutBox(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ui(std::make_unique<Ui::AboutBox>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("AboutBox"));
    // Closing also deletes the window, so a caller must not use its pointer after the click.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->Version->setText(versionText(GetAppVersion(), GetAppFileDate()));
    // A click on the picture or any label closes the box as a click on the box does.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // The centring uses the size the form gave the window; without a primary screen the window
    // keeps its default place.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TAboutBox::~TAboutBox() = default;

QString TAboutBox::versionText(const QString& version, const QString& fileDate)
{
    return QStringLiteral("版本：") + version + QStringLiteral(" SQL XP") + fileDate;
}

void TAboutBox::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    close();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* e)
{
    // Returning true keeps the press or double-click from the child; presses on other kinds of
    // child are handled by the child as usual.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kx
