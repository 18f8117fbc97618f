// The recorder shell's tests: one Qt application for the program, and the program's export
// that the resource library calls, so the tests bind the same library the recorder does.
#include <QApplication>

#include <gtest/gtest.h>

#include "recorder/Orvalis2/OrvalisResources.h"
#include "recorder/shell/ResourceLibrary.h"
#include "tests/common/TestSupport.h"

extern "C" __attribute__((visibility("default"))) int VM6Callback(const void* module, const OrvalisResources* instance,
                                                                  uint64_t* windowHandle) {
    return ResourceLibrary::Bind(module, instance, windowHandle);
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (!ResourceLibrary::Load(testsupport::BuildDir() + "/bin")) {
        fprintf(stderr, "the resource library did not bind\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
