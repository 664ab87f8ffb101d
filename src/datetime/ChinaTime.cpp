/*
 * Converts between the site's calendar fields and milliseconds since 1970 in UTC. Both directions
 * count whole days plus the rest of a day and apply the same fixed offset with opposite signs, so
 * fields within their normal ranges survive a round trip.
 */
#include "datetime/ChinaTime.h"

#include <chrono>

#include "datetime/SiteTime.h"

namespace ta {

namespace {

// The one offset of the site's clock, in the milliseconds this file counts in.
constexpr std::int64_t kChinaOffsetMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(kSiteUtcOffset).count();
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

} // namespace

std::int64_t ChinaToEpochMs(const ChinaDateTime& when) {
    using namespace std::chrono;
    // Months outside 1..12 and days outside the month carry over.
    int year = when.year + (when.month - 1) / 12;
    // Month 14 of 2023 gives February 2024. Month 0 leaves -1 here, which becomes December of the
    // year before.
    int month = (when.month - 1) % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    const sys_days first =
        year_month_day{std::chrono::year{year},
                       std::chrono::month{static_cast<unsigned>(month + 1)}, std::chrono::day{1}};
    // Counting on from the first of the month lets January 32 become February 1.
    const std::int64_t days = first.time_since_epoch().count() + (when.day - 1);
    return days * kDayMs + when.hour * 3600000LL + when.minute * 60000LL + when.second * 1000LL +
           when.millisecond - kChinaOffsetMs;
}

ChinaDateTime ChinaFromEpochMs(std::int64_t epochMs) {
    using namespace std::chrono;
    const std::int64_t local = epochMs + kChinaOffsetMs;
    std::int64_t days = local / kDayMs;
    std::int64_t rest = local % kDayMs;
    // Division rounds towards zero, so a local time of -1 gives day 0 and rest -1; this makes it
    // 23:59:59.999 of the day before.
    if (rest < 0) {
        rest += kDayMs;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    ChinaDateTime out;
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(rest / 3600000);
    out.minute = static_cast<int>(rest / 60000 % 60);
    out.second = static_cast<int>(rest / 1000 % 60);
    out.millisecond = static_cast<int>(rest % 1000);
    return out;
}

} // namespace ta
