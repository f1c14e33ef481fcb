#pragma once
// The exception policy. Exceptions never cross Qt's event loop: every slot and event handler that
// can fail runs its body through guarded(). A SilentAbort ends the handler without a word; any other
// exception becomes one error box with its message, and the program goes on.
#include "support/errors.h"

#include <QApplication>

#include <functional>

namespace kx {

// Shows the error box for an exception that left a handler (message only, application title as caption).
void reportUnhandled(const QString& message);

// Where an unhandled error with a detail (a database error's statement) is logged; set at start-up.
std::function<void(const QString& text)>& errorLogWriter();

// Runs fn; returns false when it ended by an exception (silent or reported).
bool guarded(const std::function<void()>& fn);

// The application object: a last net for exceptions thrown from event handlers that did not guard themselves.
class KxApplication : public QApplication {
public:
    KxApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Chinese for what Qt itself shows (file dialogs, the calendar, the standard buttons and context
    // menus): its own translations and the Chinese locale. Called once by the constructor; the test
    // programs call it for their own application object.
    static void useChinese();

    // The dates Qt writes in the system's own way (the file dialog's 修改日期) in Chinese as well, whatever
    // the language the session was started in: the time category of the environment names a Chinese
    // locale. Numbers keep the session's own category. Must run before the application object exists,
    // which reads the environment once; the constructor does so, the test programs call it first.
    static void useChineseDates();
};

} // namespace kx
