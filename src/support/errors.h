#pragma once
// Exceptions shared by every room.
//  - SilentAbort: a refusal that has already told the operator why; nothing more is shown.
//  - KxError: any other failure; the exception policy shows its message in one error box.
#include <QString>
#include <stdexcept>

namespace kx {

struct SilentAbort {};

class KxError : public std::runtime_error {
public:
    explicit KxError(const QString& message, const char* className = "Exception")
        : std::runtime_error(message.toStdString()), m_message(message), m_className(className) {}
    const QString& message() const { return m_message; }
    // The class name shown after the message by the helper's error box ("... EDatabaseError").
    const char* className() const { return m_className; }
    // What the error log keeps beside the message to trace it (a failing statement); never shown in a box.
    const QString& detail() const { return m_detail; }
    void setDetail(const QString& d) { m_detail = d; }

private:
    QString m_message;
    QString m_detail;
    const char* m_className;
};

// Throws a silent abort; used after a refusal has been shown.
[[noreturn]] inline void abortSilently() { throw SilentAbort{}; }

} // namespace kx
