#include "support/services.h"

#include "support/apptitle.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QFileDialog>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

namespace kx {

namespace {

// Places w with its middle on the middle of area, never partly off the screen.
void centreOn(QWidget& w, QRect area, const QScreen* screen)
{
    if (!area.isValid())
        return;
    QRect r(QPoint(0, 0), w.frameGeometry().size());
    r.moveCenter(area.center());
    if (screen) {
        const QRect free = screen->availableGeometry();
        r.moveLeft(std::max(free.left(), std::min(r.left(), free.right() + 1 - r.width())));
        r.moveTop(std::max(free.top(), std::min(r.top(), free.bottom() + 1 - r.height())));
    }
    w.move(r.topLeft());
}

} // namespace

void centreOver(QWidget& w, QWidget* parent)
{
    QRect area;
    if (parent && parent->isVisible())
        area = parent->window()->frameGeometry();
    else if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    centreOn(w, area, parent ? parent->screen() : QGuiApplication::primaryScreen());
}

int titleBarWidth(const QString& title)
{
    // Window managers draw titles in a bold face, often larger than the program's; the bar also holds
    // the window's icon and up to three buttons.
    QFont f = QApplication::font();
    f.setBold(true);
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * 1.15);
    const int glyph = QFontMetrics(f).height();
    return QFontMetrics(f).horizontalAdvance(title) + 5 * glyph + 40;
}

QString fileDialogStart(const QString& suggested)
{
    if (!suggested.isEmpty() && QDir::isAbsolutePath(suggested))
        return suggested;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (docs.isEmpty() || !QDir(docs).exists())
        docs = QDir::homePath();
    return suggested.isEmpty() ? docs : QDir(docs).filePath(suggested);
}

namespace {

// The window a box belongs to: the modal dialog in front, else the active window, else the program's
// visible main window, so a box never stands alone in a corner of the screen.
QWidget* boxParent()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    QWidget* best = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup &&
            (!best || w->width() * w->height() > best->width() * best->height()))
            best = w;
    return best;
}

// Where a window inside another one (a business window in the work area) shows on the screen, its frame
// included.
QRect onScreen(QWidget* w)
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        w = frame;
    return w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A box that places itself once its final size is known (the box sizes itself as it is shown), over the
// window it asks about or else over its own parent. The box sizes itself again whenever its text, font or
// style change, each time to the width of its text alone: its title's width is kept every time.
class CentredBox : public QMessageBox {
public:
    CentredBox(QWidget* parent, QWidget* about) : QMessageBox(parent), m_about(about) {}

protected:
    void showEvent(QShowEvent* e) override
    {
        QMessageBox::showEvent(e);
        keepTitleWhole();
        if (m_about && m_about->isVisible())
            centreOn(*this, onScreen(m_about), m_about->screen());
        else
            centreOver(*this, parentWidget());
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QMessageBox::resizeEvent(e);
        keepTitleWhole();
    }

private:
    // A short text would cut the title.
    void keepTitleWhole()
    {
        if (!isVisible())
            return;
        const int screenWidth = screen() ? screen()->availableGeometry().width() : 1280;
        if (const int w = std::min(titleBarWidth(windowTitle()), screenWidth * 9 / 10); width() < w)
            setFixedWidth(w);
    }

    QPointer<QWidget> m_about;
};

class DesktopMessages : public MessageService {
public:
    BoxAnswer show(const MessageRequest& r) override
    {
        CentredBox box(boxParent(), r.about);
        box.setWindowTitle(r.caption.isEmpty() ? appTitle() : r.caption);
        QString text = r.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        box.setText(text);
        switch (r.icon) {
        case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case BoxIcon::Error: box.setIcon(QMessageBox::Critical); break;
        case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
        case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
        case BoxIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        }
        struct B { BoxAnswer a; QMessageBox::StandardButton b; const char* text; };
        QList<B> buttons;
        switch (r.buttons) {
        case BoxButtons::Ok: buttons = {{BoxAnswer::Ok, QMessageBox::Ok, "确定"}}; break;
        case BoxButtons::YesNo: buttons = {{BoxAnswer::Yes, QMessageBox::Yes, "是(&Y)"}, {BoxAnswer::No, QMessageBox::No, "否(&N)"}}; break;
        case BoxButtons::YesNoCancel:
            buttons = {{BoxAnswer::Yes, QMessageBox::Yes, "是(&Y)"}, {BoxAnswer::No, QMessageBox::No, "否(&N)"},
                       {BoxAnswer::Cancel, QMessageBox::Cancel, "取消"}};
            break;
        case BoxButtons::OkCancel: buttons = {{BoxAnswer::Ok, QMessageBox::Ok, "确定"}, {BoxAnswer::Cancel, QMessageBox::Cancel, "取消"}}; break;
        case BoxButtons::RetryCancel: buttons = {{BoxAnswer::Retry, QMessageBox::Retry, "重试(&R)"}, {BoxAnswer::Cancel, QMessageBox::Cancel, "取消"}}; break;
        }
        QMessageBox::StandardButtons all;
        for (const B& b : buttons)
            all |= b.b;
        box.setStandardButtons(all);
        for (const B& b : buttons) {
            box.button(b.b)->setText(QString::fromUtf8(b.text));
            if (b.a == r.defaultButton)
                box.setDefaultButton(b.b);
        }
        const int res = box.exec();
        for (const B& b : buttons)
            if (res == b.b)
                return b.a;
        return r.buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
    }
};

class DesktopFiles : public FileDialogService {
public:
    QString openFile(const QString& caption, const QString& dir, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, fileDialogStart(dir), filter, nullptr,
                                            QFileDialog::DontUseNativeDialog);
    }
    QString saveFile(const QString& caption, const QString& suggested, const QString& filter) override
    {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, fileDialogStart(suggested), filter, nullptr,
                                            QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    }
};

class DesktopShell : public ShellService {
public:
    bool open(const QString& target) override
    {
        const QUrl url = target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("mailto:"))
            ? QUrl(target)
            : QUrl::fromLocalFile(target);
        return QDesktopServices::openUrl(url);
    }
};

class SystemClock : public Clock {
public:
    SystemClock() { m_sinceInput.start(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    qint64 idleMs() const override { return m_sinceInput.elapsed(); }
    void noteInput() override { m_sinceInput.restart(); }

private:
    QElapsedTimer m_sinceInput;
};

template <class T, class Default>
std::shared_ptr<T>& slot()
{
    static std::shared_ptr<T> s = std::make_shared<Default>();
    return s;
}

} // namespace

MessageService& Services::messages() { return *slot<MessageService, DesktopMessages>(); }
FileDialogService& Services::files() { return *slot<FileDialogService, DesktopFiles>(); }
ShellService& Services::shell() { return *slot<ShellService, DesktopShell>(); }
Clock& Services::clock() { return *slot<Clock, SystemClock>(); }

void Services::setMessages(std::shared_ptr<MessageService> s)
{
    slot<MessageService, DesktopMessages>() = s ? std::move(s) : std::make_shared<DesktopMessages>();
}
void Services::setFiles(std::shared_ptr<FileDialogService> s)
{
    slot<FileDialogService, DesktopFiles>() = s ? std::move(s) : std::make_shared<DesktopFiles>();
}
void Services::setShell(std::shared_ptr<ShellService> s)
{
    slot<ShellService, DesktopShell>() = s ? std::move(s) : std::make_shared<DesktopShell>();
}
void Services::setClock(std::shared_ptr<Clock> s)
{
    slot<Clock, SystemClock>() = s ? std::move(s) : std::make_shared<SystemClock>();
}

} // namespace kx
