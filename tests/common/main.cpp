// Every test program runs with a Qt application on the offscreen platform.
#include <gtest/gtest.h>

#include "support/guard.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The offscreen platform with a screen of 1280 × 800, the screen the program's windows are laid out
    // for and its pictures are taken on.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + KX_TEST_SCREEN);
    kx::KxApplication::useChineseDates();
    QApplication app(argc, argv);
    // The windows under test speak Chinese as they do in the program.
    kx::KxApplication::useChinese();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
