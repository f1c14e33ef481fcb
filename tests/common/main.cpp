// Every test program runs with a Qt application on the offscreen platform.
#include <gtest/gtest.h>

#include "support/guard.h"

#include <QApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kx::KxApplication::useChineseDates();
    QApplication app(argc, argv);
    // The windows under test speak Chinese as they do in the program.
    kx::KxApplication::useChinese();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
