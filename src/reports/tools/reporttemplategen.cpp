// Writes the report windows' default print templates into a folder: kx_reporttemplategen <folder>.
// The checked-in report templates under resources/KxErp3000/Report come from this tool.
#include "reports/reporttemplates.h"
#include "support/errors.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kx_reporttemplategen <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    try {
        for (const auto& t : kx::reports::reportTemplates())
            t.layout.save(dir.filePath(t.fileName));
    } catch (const kx::KxError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
