#include "support/guard.h"

#include "support/apptitle.h"
#include "support/services.h"

namespace kx {

void reportUnhandled(const QString& message)
{
    MessageRequest r;
    r.text = message;
    r.caption = appTitle();
    r.icon = BoxIcon::Error;
    Services::messages().show(r);
}

std::function<void(const QString&)>& errorLogWriter()
{
    static std::function<void(const QString&)> w;
    return w;
}

bool guarded(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const SilentAbort&) {
        // Deliberate: a refusal has already told the operator why.
    } catch (const KxError& e) {
        if (!e.detail().isEmpty() && errorLogWriter())
            errorLogWriter()(e.message() + QStringLiteral("\r") + e.detail());
        reportUnhandled(e.message());
    } catch (const std::exception& e) {
        reportUnhandled(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUnhandled(QStringLiteral("未知错误"));
    }
    return false;
}

KxApplication::KxApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("KxErp3000"));
    setOrganizationName(QStringLiteral("ERP"));
    setApplicationDisplayName(appTitle());
}

bool KxApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace kx
