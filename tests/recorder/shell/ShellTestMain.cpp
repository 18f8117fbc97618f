// The recorder shell's tests: one Qt application for the program, and the program's exports
// that the resource and hook libraries call, so the tests bind the libraries the recorder does.
#include <QApplication>

#include <gtest/gtest.h>

#include "recorder/Orvalis2/OrvalisResources.h"
#include "recorder/shell/ResourceLibrary.h"
#include "tests/common/HangWatch.h"
#include "tests/common/TestSupport.h"
#include "tests/recorder/shell/PostedHookMessage.h"

extern "C" __attribute__((visibility("default"))) int VM6Callback(const void* module, const OrvalisResources* instance,
                                                                  uint64_t* windowHandle) {
    return ResourceLibrary::Bind(module, instance, windowHandle);
}

// The hook library's messages, as the program would take them; tests read them here.
Guarded<std::vector<PostedHookMessage>> gHookMessages;

extern "C" __attribute__((visibility("default"))) int Zorvex2PostHookMessage(uint64_t window, uint32_t message,
                                                                             uintptr_t wParam, intptr_t lParam,
                                                                             uint32_t modifiers) {
    gHookMessages.lock()->push_back({window, message, wParam, lParam, modifiers});
    return 1;
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testsupport::HangWatch::Install();
    if (!ResourceLibrary::Load(testsupport::BuildDir() + "/bin")) {
        fprintf(stderr, "the resource library did not bind\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
