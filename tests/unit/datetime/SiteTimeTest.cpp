/*
 * Checks that the site's clock, eight hours ahead of UTC, is read the same whatever zone the
 * process runs in. Moments go through SiteTimeOf and SiteDateOf to civil fields, and SitePointOf
 * must lead from those fields back to the same second. Fields that name no real time must give no
 * point at all.
 */
#include "datetime/SiteTime.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

namespace ta {
namespace {

using namespace std::chrono;

// Builds the moment from seconds since 1970-01-01 00:00 UTC, the epoch of system_clock, so no time
// zone enters into it.
system_clock::time_point At(long long unixSeconds) {
    return system_clock::time_point{seconds{unixSeconds}};
}

// The site's reading of a moment is the same whatever the computer's zone, including on the days
// the zone changes its clocks (New York 2026-03-08, London 2026-03-29).
TEST(SiteTimeTest, ReadingIgnoresTheLocalZone) {
    struct Case {
        long long unixSeconds;
        CivilDateTime site;
    };
    const Case cases[] = {
        {1544544000, {2018, 12, 12, 0, 0, 0}}, // midnight in China
        {1544543999, {2018, 12, 11, 23, 59, 59}},
        {1772953200, {2026, 3, 8, 15, 0, 0}}, // 07:00 UTC: New York jumps to 03:00 EDT
        {1774746000, {2026, 3, 29, 9, 0, 0}}, // 01:00 UTC: London jumps to 02:00 BST
        {0, {1970, 1, 1, 8, 0, 0}},
    };
    // The last two entries are POSIX zone rules. The first moves the clock on the last Sundays of
    // March and October; in the second the sign counts westwards, so JST-9 is nine hours ahead of
    // UTC.
    for (const char* zone :
         {test::kChina, test::kNewYork, test::kUtc, "GMT0BST,M3.5.0/1,M10.5.0", "JST-9"}) {
        test::ScopedTimeZone scoped(zone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(zone) + " " + std::to_string(c.unixSeconds));
            const CivilDateTime got = SiteTimeOf(At(c.unixSeconds));
            // The ties compare all six fields in one step, without needing an equality operator on
            // CivilDateTime.
            EXPECT_EQ(std::tie(got.year, got.month, got.day, got.hour, got.minute, got.second),
                      std::tie(c.site.year, c.site.month, c.site.day, c.site.hour, c.site.minute,
                               c.site.second));
            const auto back = SitePointOf(c.site);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->time_since_epoch().count(), c.unixSeconds);
            EXPECT_EQ(SiteDateOf(At(c.unixSeconds)),
                      year_month_day(year{c.site.year}, month{unsigned(c.site.month)},
                                     day{unsigned(c.site.day)}));
        }
    }
}

// Each entry breaks a single field: 2026 is no leap year, and month 13, day 0, hour 24, minute 60
// and second -1 lie just outside their ranges. None of them may carry over into a neighbouring
// field.
TEST(SiteTimeTest, NoPointForFieldsThatAreNoTime) {
    for (const CivilDateTime& bad :
         {CivilDateTime{2026, 2, 29, 0, 0, 0}, CivilDateTime{2026, 13, 1, 0, 0, 0},
          CivilDateTime{2026, 1, 0, 0, 0, 0}, CivilDateTime{2026, 1, 5, 24, 0, 0},
          CivilDateTime{2026, 1, 5, 10, 60, 0}, CivilDateTime{2026, 1, 5, 10, 0, -1}}) {
        EXPECT_FALSE(SitePointOf(bad).has_value())
            << bad.year << "-" << bad.month << "-" << bad.day << " " << bad.hour << ":"
            << bad.minute << ":" << bad.second;
    }
}

// Midnight on 8 March at the site is 16:00 UTC on 7 March. New York changes its clocks on that
// date, which must not shift the result.
TEST(SiteTimeTest, MidnightIsSixteenHundredUtcTheDayBefore) {
    EXPECT_EQ(SiteMidnight(year{2026} / March / 8).time_since_epoch().count(),
              sys_seconds{sys_days{year{2026} / March / 7}}.time_since_epoch().count() + 16 * 3600);
}

} // namespace
} // namespace ta
