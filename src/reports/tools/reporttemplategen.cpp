// Writes the report windows' default print templates into a folder: kx_reporttemplategen <folder>.
// The checked-in report templates under resources/KxErp3000/Report come from this tool.
#include "reports/reporttemplates.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return kx::printing::writeTemplatesTool(argc, argv, "kx_reporttemplategen", kx::reports::reportTemplates());
}
