#include "app/columnlayoutwindows.h"
#include "app/frmmain.h"
#include "app/startup.h"
#include "basicdata/install.h"
#include "data/accountset.h"
#include "documents/install.h"
#include "reports/install.h"
#include "security/security.h"
#include "server/server.h"
#include "support/guard.h"
#include "kxpaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// The files the program reads at run time from its data folder: the creation and upgrade scripts, the
// demo account set's backup and every file shipped from the source tree (the print templates). Lists
// what is missing; 0 when everything is in place.
int checkDataFiles()
{
    const QDir root(QFileInfo(kx::defaultCreationScriptPath()).dir().filePath(QStringLiteral("..")));
    QStringList needed{QStringLiteral("ini/EncryptTRV5000.sql"), QStringLiteral("ini/UpgradeDB.sql"),
                       QStringLiteral("KxErp3000/DATA/TRV5000PRODEMO.kx")};
    const QDir source(QStringLiteral(KX_SOURCE_DATA_DIR));
    for (const QString& folder : {QStringLiteral("KxErp3000"), QStringLiteral("ini")}) {
        QDirIterator it(source.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            needed << source.relativeFilePath(it.next());
    }
    needed.removeDuplicates();
    int missing = 0;
    for (const QString& rel : needed)
        if (!QFileInfo(root.filePath(rel)).isFile() || QFileInfo(root.filePath(rel)).size() == 0) {
            std::fprintf(stderr, "missing: %s\n", qPrintable(QDir::cleanPath(root.filePath(rel))));
            ++missing;
        }
    if (missing)
        return 1;
    std::printf("%d data files in place under %s\n", int(needed.size()), qPrintable(QDir::cleanPath(root.path())));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--check-data-files") == 0) {
        QCoreApplication core(argc, argv);
        return checkDataFiles();
    }
    kx::KxApplication app(argc, argv);
    kx::server::registerServerProcedures();
    kx::TKorvexADOSecurity::install();
    kx::basicdata::install();
    kx::documents::install();
    kx::reports::install();
    kx::installColumnLayoutWindows();

    kx::Startup startup;
    try {
        if (!startup.run())
            return 0;
    } catch (const kx::KxError& e) {
        kx::reportUnhandled(e.message());
        return 1;
    } catch (const std::exception& e) {
        kx::reportUnhandled(QString::fromUtf8(e.what()));
        return 1;
    }
    // The message loop's first act shows the main window maximised.
    QTimer::singleShot(0, startup.mainWindow(), [&startup] { startup.mainWindow()->showMaximized(); });
    return app.exec();
}
