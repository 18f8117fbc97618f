// Test main for tests that need Qt: one QApplication for the whole program. Widgets run on
// the offscreen platform unless the test is started under a real X server.
#include <QApplication>

#include <gtest/gtest.h>

#include "tests/common/HangWatch.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testsupport::HangWatch::Install();
    return RUN_ALL_TESTS();
}
