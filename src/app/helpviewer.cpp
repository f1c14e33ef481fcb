/*
 * Shows the help pages that are compiled into the program's resources in a non-modal window. The
 * window is parented to the caller's top-level window and deletes itself when closed.
 */
#include "app/helpviewer.h"

#include "app/global.h"

#include <QDialog>
#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in this file-level function.
static void initHelpResources()
{
    Q_INIT_RESOURCE(help);
}

namespace kx {

QString helpPage()
{
    return QStringLiteral(":/help/kxhelp.html");
}

bool showHelp(const QString& page, QWidget* parent)
{
    initHelpResources();
    // The page is split at the first '#' into a file path and an anchor.
    const int hash = int(page.indexOf(QLatin1Char('#')));
    const QString file = hash < 0 ? page : page.left(hash);
    const QString section = hash < 0 ? QString() : page.mid(hash + 1);
    if (!QFile::exists(file)) {
        Global().AccessDialog.ShowWarning(QStringLiteral("无法打开帮助页面：%1").arg(file));
        return false;
    }
    // Qt::Window makes this a separate top-level window; the function returns as soon as it is
    // shown.
    auto* d = new QDialog(parent ? parent->window() : nullptr, Qt::Window);
    d->setObjectName(QStringLiteral("FrmHelp"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(d);
    auto* browser = new QTextBrowser(d);
    browser->setObjectName(QStringLiteral("HelpBrowser"));
    browser->setOpenExternalLinks(false);
    lay->addWidget(browser);
    // The path ":/help/kxhelp.html" becomes "qrc:/help/kxhelp.html".
    QUrl url(QStringLiteral("qrc") + file);
    browser->setSource(url);
    if (!section.isEmpty())
        browser->scrollToAnchor(section);
    // The window title comes from the page's HTML title.
    d->setWindowTitle(browser->documentTitle());
    d->resize(720, 560);
    d->show();
    return true;
}

} // namespace kx
