#include "datetime/Timestamp.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <string>

namespace ta {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

system_clock::time_point At(long long ms) {
    return system_clock::time_point{milliseconds{ms}};
}

TEST(TimestampTest, UnixMillisecondsOnAChinaMachine) {
    test::ScopedTimeZone zone(test::kChina);
    EXPECT_EQ(TimestampText(At(1544544000123)), "1544544000123");
    EXPECT_EQ(TimestampText(At(1544544000007)), "1544544000007");
    EXPECT_EQ(TimestampText(At(1544544000000)), "1544544000000");
    EXPECT_EQ(TimestampText(At(1544544000999)), "1544544000999");
}

TEST(TimestampTest, BaseIsEightOClockLocalTime) {
    {
        test::ScopedTimeZone zone(test::kUtc);
        EXPECT_EQ(TimestampText(At(1544544000123)), "1544515200123");
        EXPECT_EQ(TimestampText(At(8 * 3600 * 1000)), "0000");
    }
    {
        // December: UTC-5, so 13 hours behind the China reading.
        test::ScopedTimeZone zone(test::kNewYork);
        EXPECT_EQ(TimestampText(At(1544544000050)),
                  std::to_string(1544544000LL - 13 * 3600) + "050");
    }
}

TEST(TimestampTest, NowHasThirteenDigits) {
    const std::string now = TimestampTextNow();
    EXPECT_EQ(now.size(), 13u) << now;
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos) << now;
}

} // namespace
} // namespace ta
