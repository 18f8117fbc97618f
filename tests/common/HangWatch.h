#pragma once
// A test that runs far longer than any test should is stuck: the watch then writes the test's
// name and the stack of every thread of the program to stderr and ends the program with 1,
// so the log shows what waited where, instead of the bare time-out CTest would report.
//
// The stacks are taken by a signal sent to each thread in turn (its handler only records the
// return addresses); the watch's own thread resolves them to functions, files and lines.
//
// Threads: Install once, from main, before RUN_ALL_TESTS; the rest runs on gtest's thread
// and the watch's own.
#include <chrono>

namespace testsupport {

class HangWatch {
public:
    // Longer than the slowest test by far on a quiet machine, shorter than CTest's limit for a
    // whole program.
    static constexpr std::chrono::seconds kDefaultLimit{240};

    // Starts watching every test from now on, with kDefaultLimit stretched by the machine's
    // load (testsupport::TimeScale). A second call changes nothing.
    static void Install();
    // The same with a limit taken as it is.
    static void Install(std::chrono::seconds limit);
};

}  // namespace testsupport
