#include "app/columnlayoutwindows.h"
#include "app/frmmain.h"
#include "app/startup.h"
#include "basicdata/install.h"
#include "documents/install.h"
#include "reports/install.h"
#include "security/security.h"
#include "server/server.h"
#include "support/guard.h"

#include <QTimer>

int main(int argc, char** argv)
{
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
