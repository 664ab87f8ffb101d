/*
 * Converts between OLE dates, calendar fields and system clock times. CivilFromOleDate and
 * OleDateFromCivil are opposites and share the epoch and the rule that a negative date's fraction
 * still runs forward in the day, so a change to one needs the same change in the other.
 * OleDateFromTimePoint gets local fields from LocalTimeOf, passes them through OleDateFromCivil
 * and adds the milliseconds last.
 */
#include "datetime/OleDate.h"

#include <cmath>
#include <ctime>

namespace ta {

namespace {

using namespace std::chrono;

constexpr sys_days kOleEpoch = sys_days{year{1899} / December / 30};
constexpr double kSecondsPerDay = 86400.0;

} // namespace

std::optional<CivilDateTime> CivilFromOleDate(double oleDate) {
    // Far beyond 9999 either way; keeps the integer conversions below safe.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 4.0e6) {
        return std::nullopt;
    }
    // Negative dates count whole days back from the epoch, but their fraction is still the time
    // forward from that day's midnight: -1.25 is 1899-12-29 06:00.
    const double wholeDays = std::trunc(oleDate);
    auto days = static_cast<long>(wholeDays);
    auto seconds = std::llround(std::fabs(oleDate - wholeDays) * kSecondsPerDay);
    // Rounding can reach a full day: 1.999999 is 86399.91 seconds into day 1, rounds to 86400 and
    // becomes day 2 at 00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    const year_month_day date{kOleEpoch + std::chrono::days{days}};
    const int y = static_cast<int>(date.year());
    if (y < 100 || y > 9999) {
        return std::nullopt;
    }
    CivilDateTime out;
    out.year = y;
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>(seconds / 60 % 60);
    out.second = static_cast<int>(seconds % 60);
    return out;
}

double OleDateFromCivil(const CivilDateTime& when) {
    // Carry months beyond December into years so year_month_day gets a valid month.
    const int monthIndex = when.month - 1;
    // Rounds down for months below 1 too: month 13 becomes January of the next year, month 0
    // December of the year before.
    const int yearCarry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const int month = monthIndex - yearCarry * 12 + 1;
    const sys_days firstOfMonth{year{when.year + yearCarry} /
                                std::chrono::month{static_cast<unsigned>(month)} / 1};
    const long long seconds =
        ((firstOfMonth + std::chrono::days{when.day - 1} - kOleEpoch).count()) * 86400LL +
        when.hour * 3600LL + when.minute * 60LL + when.second;
    // Floor keeps the fraction positive before the epoch: 1899-12-29 06:00 is -64800 seconds, so
    // days is -1, the fraction 0.25 and the result -1.25.
    const double days = std::floor(static_cast<double>(seconds) / kSecondsPerDay);
    const double fraction = (static_cast<double>(seconds) - days * kSecondsPerDay) / kSecondsPerDay;
    return days >= 0 ? days + fraction : days - fraction;
}

LocalTimeParts LocalTimeOf(std::chrono::system_clock::time_point when) {
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    LocalTimeParts parts;
    parts.epochSeconds = ms / 1000;
    // For example -1500 ms splits into -1 and -500, which ends as second -2 plus 500 ms.
    long long millis = ms % 1000;
    if (millis < 0) { // floor, so a time before 1970 keeps a positive millisecond part
        millis += 1000;
        --parts.epochSeconds;
    }
    parts.millis = static_cast<int>(millis);
    const auto t = static_cast<std::time_t>(parts.epochSeconds);
    parts.valid = localtime_r(&t, &parts.local) != nullptr;
    return parts;
}

double OleDateFromTimePoint(std::chrono::system_clock::time_point when) {
    const LocalTimeParts parts = LocalTimeOf(when);
    if (!parts.valid) {
        return 0.0;
    }
    const std::tm& local = parts.local;
    const int millis = parts.millis;
    const CivilDateTime civil{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                              local.tm_hour,        local.tm_min,     local.tm_sec};
    const double base = OleDateFromCivil(civil);
    const double extra = static_cast<double>(millis) / (kSecondsPerDay * 1000.0);
    // Below zero a later time of day is a larger fraction away from zero, so the milliseconds are
    // subtracted.
    return base >= 0 ? base + extra : base - extra;
}

} // namespace ta
