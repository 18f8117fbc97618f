#include "platform/Event.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

TEST(Event, AutoResetReleasesOneWaitAndResets) {
    Event event(Event::Reset::Auto);
    EXPECT_FALSE(event.wait(1ms));
    event.set();
    EXPECT_TRUE(event.wait(1ms));
    EXPECT_FALSE(event.wait(1ms));
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event event(Event::Reset::Manual);
    event.set();
    EXPECT_TRUE(event.wait(1ms));
    EXPECT_TRUE(event.wait(1ms));
    event.reset();
    EXPECT_FALSE(event.wait(1ms));
}

TEST(Event, WakesAWaiterInAnotherThread) {
    Event event;
    std::jthread setter([&] {
        std::this_thread::sleep_for(20ms);
        event.set();
    });
    EXPECT_TRUE(event.wait(5s));
}
