#include "support/guard.h"

#include "support/apptitle.h"
#include "support/services.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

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

namespace {

int& withChineseDates(int& argc)
{
    KxApplication::useChineseDates();
    return argc;
}

} // namespace

KxApplication::KxApplication(int& argc, char** argv) : QApplication(withChineseDates(argc), argv)
{
    setApplicationName(QStringLiteral("KxErp3000"));
    setOrganizationName(QStringLiteral("ERP"));
    // No application display name: the toolkit would append it to every window's title.
    useChinese();
}

void KxApplication::useChineseDates()
{
    // LC_ALL would override every category: its value goes to each of the others instead, so that only
    // the time category changes.
    const QByteArray all = qgetenv("LC_ALL");
    if (!all.isEmpty()) {
        for (const char* category : {"LANG", "LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES"})
            qputenv(category, all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_TIME", "zh_CN.UTF-8");
}

void KxApplication::useChinese()
{
    static bool done = false;
    if (done || !QCoreApplication::instance())
        return;
    done = true;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Qt's own file dialog everywhere, so that its texts and dates are the ones set here.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name : {QStringLiteral("qtbase"), QStringLiteral("qt")}) {
        auto* t = new QTranslator(QCoreApplication::instance());
        if (t->load(chinese, name, QStringLiteral("_"), dir) && QCoreApplication::installTranslator(t))
            break;
        delete t;
    }
}

bool KxApplication::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

} // namespace kx
