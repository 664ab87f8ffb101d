#pragma once
// Date and time texts in the program's fixed patterns, e.g. "2018-12-01" for the site.

#include <chrono>
#include <string>
#include <string_view>

namespace ta {

// Which clock "hh" patterns use. Locale asks the C library's LC_TIME (see LocaleUses24HourClock).
enum class HourClock { Locale, TwelveHour, TwentyFourHour };

// Formats an OLE date. style 0..3 picks the pattern family (others count as 0):
//   0 "yyyy年MM月dd日 " "hh时mm分ss秒"   1 "yyyy-MM-dd " "hh:mm:ss"
//   2 "yyyy/MM/dd " "hh/mm/ss"          3 "yyyyMMdd" "hhmmss"
// part: 1 date alone (trimmed), 2 month-day, 3 time, 4 hour-minute, 5 minute-second, anything
// else date and time. Empty outside the years 100 to 9999.
std::string FormatDateTime(double oleDate, int style, int part,
                           HourClock clock = HourClock::Locale);

// The same for the current local time: the only function here that reads the clock.
std::string FormatDateTimeNow(int style, int part, HourClock clock = HourClock::Locale);

// "yyyy-MM-dd", the form the site wants for dates (style 1, part 1).
std::string DateText(std::chrono::system_clock::time_point when);
// Empty for a day that does not exist.
std::string DateText(std::chrono::year_month_day date);
std::string DateText(int year, int month, int day);

// Whether a C-library time format (nl_langinfo(T_FMT)) shows the 24-hour clock: it does unless
// it uses %I, %l or %r.
bool Uses24HourClock(std::string_view timeFormat);
// The same for the current LC_TIME locale.
bool LocaleUses24HourClock();

} // namespace ta
