#pragma once
// zorvex2 running hidden on its own option file under the test's session bus, for the tests
// that drive it as scripts do. The test's thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/common/TestSupport.h"
#include "tests/recorder/shell/ZorvexProcess.h"

class RecorderOnBus : public testing::Test {
protected:
    // Records 320 × 240 at 10 frames a second into `aviName` in the test's folder.
    explicit RecorderOnBus(std::string aviName) : aviName_(std::move(aviName)) {}
    void SetUp() override { Start(); }
    void TearDown() override;
    // Starts the copy and waits until the bus answers.
    void Start();

    testsupport::TempFolder folder_;
    std::unique_ptr<ZorvexProcess> recorder_;

private:
    std::string aviName_;
};
