#include <gtest/gtest.h>

#include <string>

#include "tests/common/TestSupport.h"

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The probe's test waits forever on two threads: the watch names the test, shows both
// threads waiting where they wait, and ends the program with 1 instead of leaving it stuck.
TEST(HangWatch, AStuckTestIsNamedWithTheStacksOfItsThreads) {
    std::string report;
    const int status = testsupport::RunCommand(std::string(HANG_WATCH_PROBE) + " 2>&1", &report);
    EXPECT_EQ(status, 1);
    EXPECT_NE(report.find("Probe.NeverEnds has run for more than 1 s"), std::string::npos) << report;
    EXPECT_GE(Count(report, "Thread "), 2u) << report;
    EXPECT_GE(Count(report, "WaitForANoticeThatNeverComes"), 2u) << report;
}

}  // namespace
