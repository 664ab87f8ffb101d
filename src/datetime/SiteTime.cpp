/*
 * Converts between points in time and the site's wall clock by shifting with kSiteUtcOffset and
 * then using plain UTC calendar arithmetic, so the local zone plays no part. Reading a time adds
 * the offset; SiteMidnight subtracts it, and SitePointOf builds on that.
 */
#include "datetime/SiteTime.h"

namespace ta {

using namespace std::chrono;

CivilDateTime SiteTimeOf(system_clock::time_point when) {
    // floor rather than a cast, so times before 1970 also round down to the earlier second.
    const sys_seconds wall = floor<seconds>(when) + kSiteUtcOffset;
    const sys_days day = floor<days>(wall);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{wall - day};
    CivilDateTime out;
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(time.hours().count());
    out.minute = static_cast<int>(time.minutes().count());
    out.second = static_cast<int>(time.seconds().count());
    return out;
}

year_month_day SiteDateOf(system_clock::time_point when) {
    return year_month_day{floor<days>(floor<seconds>(when) + kSiteUtcOffset)};
}

std::optional<sys_seconds> SitePointOf(const CivilDateTime& reading) {
    // Checked before the casts to unsigned below, which would turn a negative into a large number.
    if (reading.month < 1 || reading.month > 12 || reading.day < 1 || reading.day > 31) {
        return std::nullopt;
    }
    const year_month_day date{year{reading.year}, month{static_cast<unsigned>(reading.month)},
                              day{static_cast<unsigned>(reading.day)}};
    if (!date.ok() || reading.hour < 0 || reading.hour > 23 || reading.minute < 0 ||
        reading.minute > 59 || reading.second < 0 || reading.second > 59) {
        return std::nullopt;
    }
    return SiteMidnight(date) + hours{reading.hour} + minutes{reading.minute} +
           seconds{reading.second};
}

sys_seconds SiteMidnight(year_month_day date) {
    // Midnight of 2018-12-01 on the site is 2018-11-30 16:00 UTC.
    return sys_seconds{sys_days{date}} - kSiteUtcOffset;
}

} // namespace ta
