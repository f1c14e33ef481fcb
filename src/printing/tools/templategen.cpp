// Writes the default print templates into a folder: kx_templategen <folder>.
// The checked-in templates under resources/KxErp3000/Report come from this tool.
#include "printing/defaulttemplates.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return kx::printing::writeTemplatesTool(argc, argv, "kx_templategen", kx::printing::defaultTemplates());
}
