#include "support/guard.h"

#include <QLabel>

int main(int argc, char** argv)
{
    kx::KxApplication app(argc, argv);
    QLabel placeholder(QStringLiteral("【Korvex进销存2015标准版】"));
    placeholder.resize(640, 480);
    placeholder.show();
    return app.exec();
}
