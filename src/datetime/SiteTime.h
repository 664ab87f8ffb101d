#pragma once
// The booking site's clock: China Standard Time, UTC+8 all year with no daylight saving, whatever
// zone the computer is set to. Every date and time the site sends or expects is read and written
// through here; nothing else asks the local zone for a site time, and nothing else writes the
// offset.

#include <chrono>
#include <cstdint>
#include <optional>

#include "datetime/OleDate.h"

namespace ta {

inline constexpr std::chrono::seconds kSiteUtcOffset{8 * 3600};

// A wall-clock reading on the site's clock to the millisecond.
struct SiteDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const SiteDateTime&) const = default;
};

// Milliseconds since 1970-01-01 00:00 UTC of a site reading. Out-of-range parts carry over as in
// a calendar (day 32 is the next month's first).
std::int64_t SiteEpochMsOf(const SiteDateTime& reading);
// The site's reading of an instant given in milliseconds since 1970-01-01 00:00 UTC.
SiteDateTime SiteDateTimeOfMs(std::int64_t epochMs);

// The site's wall-clock reading of a point in time (to the second, rounded down).
CivilDateTime SiteTimeOf(std::chrono::system_clock::time_point when);

// The site's calendar day at `when`: its "today" when `when` is now.
std::chrono::year_month_day SiteDateOf(std::chrono::system_clock::time_point when);

// The point in time the site means by a wall-clock reading; nullopt when the fields are no real
// date and time (month 1-12, a day of that month, 00:00:00 to 23:59:59).
std::optional<std::chrono::sys_seconds> SitePointOf(const CivilDateTime& reading);

// Midnight starting `date` on the site's clock.
std::chrono::sys_seconds SiteMidnight(std::chrono::year_month_day date);

} // namespace ta
