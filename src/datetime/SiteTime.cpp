#include "datetime/SiteTime.h"

namespace ta {

using namespace std::chrono;

namespace {

constexpr std::int64_t kOffsetMs = duration_cast<milliseconds>(kSiteUtcOffset).count();
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

} // namespace

std::int64_t SiteEpochMsOf(const SiteDateTime& reading) {
    // Months outside 1..12 and days outside the month carry over.
    int y = reading.year + (reading.month - 1) / 12;
    int m = (reading.month - 1) % 12;
    if (m < 0) {
        m += 12;
        --y;
    }
    const sys_days first = year_month_day{year{y}, month{static_cast<unsigned>(m + 1)}, day{1}};
    const std::int64_t days = first.time_since_epoch().count() + (reading.day - 1);
    return days * kDayMs + reading.hour * 3600000LL + reading.minute * 60000LL +
           reading.second * 1000LL + reading.millisecond - kOffsetMs;
}

SiteDateTime SiteDateTimeOfMs(std::int64_t epochMs) {
    const std::int64_t wall = epochMs + kOffsetMs;
    std::int64_t dayCount = wall / kDayMs;
    std::int64_t rest = wall % kDayMs;
    if (rest < 0) {
        rest += kDayMs;
        --dayCount;
    }
    const year_month_day date{sys_days{days{dayCount}}};
    SiteDateTime out;
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(rest / 3600000);
    out.minute = static_cast<int>(rest / 60000 % 60);
    out.second = static_cast<int>(rest / 1000 % 60);
    out.millisecond = static_cast<int>(rest % 1000);
    return out;
}

CivilDateTime SiteTimeOf(system_clock::time_point when) {
    const SiteDateTime reading =
        SiteDateTimeOfMs(floor<milliseconds>(when).time_since_epoch().count());
    return CivilDateTime{reading.year, reading.month,  reading.day,
                         reading.hour, reading.minute, reading.second};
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
