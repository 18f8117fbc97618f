#include "platform/ui/TerminationSignals.h"

#include <signal.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "tests/common/TestSupport.h"

using namespace std::chrono_literals;

namespace {

bool Called(const bool& called) {
    return testsupport::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return called;
        },
        5s);
}

}  // namespace

// Each signal that ends a run reaches the GUI thread as a call, the process living on to save
// what it holds; once the object goes, the signal's earlier course is back.
TEST(TerminationSignals, EachEndingSignalBecomesACallOnTheGuiThread) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        struct sigaction before {};
        ASSERT_EQ(sigaction(number, nullptr, &before), 0);
        {
            bool called = false;
            TerminationSignals ending([&] { called = true; });
            ASSERT_TRUE(ending.IsActive());
            ASSERT_EQ(raise(number), 0);
            EXPECT_TRUE(Called(called)) << "the call after the signal";
        }
        struct sigaction after {};
        ASSERT_EQ(sigaction(number, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

// A run started to outlive its terminal (its hang-up ignored) is not ended when the terminal
// closes.
TEST(TerminationSignals, AHangUpIgnoredAtTheStartStaysIgnored) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        bool called = false;
        TerminationSignals ending([&] { called = true; });
        ASSERT_TRUE(ending.IsActive());
        ASSERT_EQ(raise(SIGHUP), 0);
        ASSERT_EQ(raise(SIGTERM), 0);
        EXPECT_TRUE(Called(called)) << "the call after SIGTERM";
        struct sigaction now {};
        ASSERT_EQ(sigaction(SIGHUP, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
    sigaction(SIGHUP, &before, nullptr);
}
