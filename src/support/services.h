#pragma once
// One place each for what the program asks of the desktop: message boxes, file dialogs,
// opening files and pages, the clock and idle time. Tests install doubles through Services::set*.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace kx {

enum class BoxIcon { None, Warning, Error, Information, Question };
enum class BoxButtons { Ok, YesNo, YesNoCancel, OkCancel, RetryCancel };
enum class BoxAnswer { Ok, Yes, No, Cancel, Retry };

struct MessageRequest {
    QString text;
    QString caption;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    BoxAnswer defaultButton = BoxAnswer::Ok;
    // The window the box asks about, when it is not the one in front: the box stands over it.
    QWidget* about = nullptr;
};

// Places a dialog centred on its parent window (on the screen without one).
void centreOver(QWidget& w, QWidget* parent);

// The width a window needs to show its whole title in its title bar beside the bar's icon and buttons.
int titleBarWidth(const QString& title);

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual BoxAnswer show(const MessageRequest& request) = 0;
};

// Where a file dialog starts: a bare or relative name is proposed in the user's documents folder, an
// empty one opens that folder; an absolute path stays as it is.
QString fileDialogStart(const QString& suggested);

class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    // Empty result: the operator cancelled.
    virtual QString openFile(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFile(const QString& caption, const QString& suggested, const QString& filter) = 0;
};

class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens a file, a web page or a mail address with the desktop's program for it.
    virtual bool open(const QString& target) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    // Milliseconds since the operator last pressed a key or moved the mouse in the program.
    virtual qint64 idleMs() const = 0;
    virtual void noteInput() = 0;
};

struct Services {
    static MessageService& messages();
    static FileDialogService& files();
    static ShellService& shell();
    static Clock& clock();

    // Replace a service; passing nullptr restores the desktop's own.
    static void setMessages(std::shared_ptr<MessageService> s);
    static void setFiles(std::shared_ptr<FileDialogService> s);
    static void setShell(std::shared_ptr<ShellService> s);
    static void setClock(std::shared_ptr<Clock> s);
};

} // namespace kx
