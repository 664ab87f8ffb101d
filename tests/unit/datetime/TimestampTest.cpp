/*
 * Checks that TimestampText writes a moment as its Unix milliseconds, independent of the process
 * time zone, and that the text for the current time has the same shape.
 */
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
    // The milliseconds keep their leading zeros: 7 ms must end in 007, or the text would lose two
    // digits.
    EXPECT_EQ(TimestampText(At(1544544000007)), "1544544000007");
    EXPECT_EQ(TimestampText(At(1544544000000)), "1544544000000");
    EXPECT_EQ(TimestampText(At(1544544000999)), "1544544000999");
}

// The base is 08:00 on the site's clock, not on the computer's: the same text in every zone.
TEST(TimestampTest, SameInEveryZone) {
    for (const char* zone :
         {test::kUtc, test::kNewYork, test::kIndia, "GMT0BST,M3.5.0/1,M10.5.0"}) {
        SCOPED_TRACE(zone);
        test::ScopedTimeZone scoped(zone);
        EXPECT_EQ(TimestampText(At(1544544000050)), "1544544000050");
        // At the epoch the text is the seconds, 0, followed by three digits of milliseconds, not
        // the plain number 0.
        EXPECT_EQ(TimestampText(At(0)), "0000");
    }
}

TEST(TimestampTest, NowHasThirteenDigits) {
    const std::string now = TimestampTextNow();
    // Ten digits of seconds and three of milliseconds; the seconds keep ten digits until the year
    // 2286.
    EXPECT_EQ(now.size(), 13u) << now;
    EXPECT_EQ(now.find_first_not_of("0123456789"), std::string::npos) << now;
}

} // namespace
} // namespace ta
