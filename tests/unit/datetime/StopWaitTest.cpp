#include "datetime/StopWait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ta {
namespace {

using namespace std::chrono_literals;

// The pauses tell a stop from a pause that ran out: a worker that goes on after a stop would
// send one more request for a task the traveller stopped.
TEST(StopWait, APauseThatRanOutAndOneCutShortByAStopAreToldApart) {
    std::stop_source running;
    EXPECT_TRUE(PauseFor(running.get_token(), 5ms));
    EXPECT_FALSE(WaitStopped(running.get_token(), 5ms));

    std::stop_source stopped;
    stopped.request_stop();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(PauseFor(stopped.get_token(), 10s));
    EXPECT_TRUE(WaitStopped(stopped.get_token(), 10s));
    EXPECT_FALSE(WaitUntil(stopped.get_token(), std::chrono::steady_clock::now() + 10s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    std::stop_source later;
    std::jthread stopper([&later] {
        std::this_thread::sleep_for(20ms);
        later.request_stop();
    });
    EXPECT_FALSE(PauseFor(later.get_token(), 10s));
}

} // namespace
} // namespace ta
