// The site's clock from Date headers: bounds from the timing of each answer, narrowed where the
// site's second changes; cached answers ignored.
#include <gtest/gtest.h>

#include <vector>

#include "net/SiteClock.h"

namespace ta {
namespace {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(SiteClock, HttpDates) {
    EXPECT_EQ(HttpDateSeconds("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(HttpDateSeconds("Mon, 14 Dec 2026 21:56:31 GMT"), 1797285391);
    EXPECT_EQ(HttpDateSeconds("  Thu, 01 Jan 1970 00:00:00 GMT\r"), 0);
    for (const char* bad : {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
                            "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT",
                            "Sun, 06 Nov 1994 08:49:37 UTC"}) {
        EXPECT_EQ(HttpDateSeconds(bad), std::nullopt) << bad;
    }
}

TEST(SiteClock, AnswersOnBothSidesOfTheSecondNarrowTheEstimate) {
    // At the steady instant `base` the site's clock shows S0 (ms since 1970).
    constexpr std::int64_t kS0 = 1'797'285'391'300;
    const Steady::time_point base = Steady::now();
    auto at = [&](std::int64_t ms) { return base + milliseconds(ms); };
    SiteClock clock;
    EXPECT_FALSE(clock.HasEstimate());
    EXPECT_EQ(clock.SiteMsAt(at(0)), std::nullopt);
    // An answer sent at `sentMs` with a 2 ms round trip, stamped half-way.
    auto answer = [&](std::int64_t sentMs) {
        clock.AddSample((kS0 + sentMs + 1) / 1000, at(sentMs), at(sentMs + 2));
    };

    answer(0);
    EXPECT_TRUE(clock.HasEstimate());
    EXPECT_NEAR(clock.UncertaintyMs(), 501, 2); // one answer: within half a second
    // Answers every 230 ms fall at ever new places in the second.
    for (int i = 1; i <= 80; ++i) {
        answer(i * 230);
    }
    EXPECT_LT(clock.UncertaintyMs(), 20);
    const std::int64_t later = 80 * 230 + 5;
    EXPECT_NEAR(static_cast<double>(*clock.SiteMsAt(at(later))), static_cast<double>(kS0 + later),
                20);
    // And the instant at which the site will show a given time.
    const auto when = clock.WhenSiteShows(kS0 + later + 3000);
    using Ms = std::chrono::duration<double, std::milli>;
    EXPECT_NEAR(Ms(when - at(later + 3000)).count(), 0, 20);
}

TEST(SiteClock, CachedAnswersAndAnswersWithoutDateSayNothing) {
    SiteClock clock;
    const Steady::time_point now = Steady::now();
    clock.AddAnswer("Age: 3\r\nDate: Mon, 14 Dec 2026 21:56:31 GMT\r\n", now, now);
    clock.AddAnswer("X-Cache: HIT from cdn\r\nDate: Mon, 14 Dec 2026 21:56:31 GMT\r\n", now, now);
    clock.AddAnswer("Content-Type: text/html\r\n", now, now);
    clock.AddAnswer("date: garbage\r\n", now, now);
    EXPECT_FALSE(clock.HasEstimate());
    clock.AddAnswer("X-Cache: MISS\r\ndate: Mon, 14 Dec 2026 21:56:31 GMT\r\n", now, now);
    EXPECT_TRUE(clock.HasEstimate());
    const std::int64_t site = *clock.SiteMsAt(now);
    EXPECT_GE(site, 1797285391000);
    EXPECT_LT(site, 1797285392000);
}

TEST(SiteClock, ASiteClockSetAnewReplacesTheOldEstimateAndIsToldOnce) {
    SiteClock clock;
    std::vector<double> told;
    clock.SetKnownHandler([&](double ahead) { told.push_back(ahead); });
    const Steady::time_point base = Steady::now();
    // Two answers just before and just after the site's second changes pin the offset.
    clock.AddSample(1000, base + milliseconds(998), base + milliseconds(999));
    EXPECT_TRUE(told.empty()); // half a second is not known
    clock.AddSample(1001, base + milliseconds(1000), base + milliseconds(1001));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_LT(clock.UncertaintyMs(), 2);
    // The site's clock jumps 5 s ahead: the contradicting answer wins.
    clock.AddSample(1007, base + milliseconds(1500), base + milliseconds(1502));
    const std::int64_t site = *clock.SiteMsAt(base + milliseconds(1501));
    EXPECT_GE(site, 1'007'000 - 5);
    EXPECT_LT(site, 1'008'000 + 5);
    clock.AddSample(1008, base + milliseconds(2400), base + milliseconds(2402));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(clock.RoundTrip(), milliseconds(2));
}

} // namespace
} // namespace ta
