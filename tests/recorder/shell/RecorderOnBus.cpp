#include "tests/recorder/shell/RecorderOnBus.h"

#include <chrono>

#include "tests/recorder/shell/BusCalls.h"

using namespace std::chrono_literals;

void RecorderOnBus::Start() {
    // Each copy runs on its own option file, so what one test sets stays with it.
    testsupport::WriteFile(folder_.file("options.ini"), "");
    recorder_ = std::make_unique<ZorvexProcess>(
        std::vector<std::string>{"-initfrom", folder_.file("options.ini"), "-x0", "-y0", "-w320", "-h240", "-f10", "-a",
                                 folder_.file(aviName_), "-i-", "-s-", "-hidden"});
    ASSERT_TRUE(testsupport::WaitUntil([] { return buscalls::Call("GetRecordState") == "(int16 0,)\n"; }, 10s))
        << recorder_->ErrorOutput();
}

void RecorderOnBus::TearDown() {
    if (!recorder_->Wait(0ms)) {
        buscalls::Call("Terminate");
        EXPECT_EQ(recorder_->Wait(10s), 0);
    }
}
