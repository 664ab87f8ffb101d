#pragma once
// OLE Automation dates: days since 1899-12-30 00:00 local time, the fraction being the time of
// day. The date boxes hand their dates over in this form.

#include <chrono>
#include <ctime>
#include <optional>

namespace ta {

struct CivilDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Calendar fields of an OLE date, rounded to the nearest second; nullopt outside the years 100
// to 9999 (the range the calendar conversion accepts) or for a value that is not a number.
std::optional<CivilDateTime> CivilFromOleDate(double oleDate);

// The OLE date of the given fields (no range check; fields out of their range carry over).
double OleDateFromCivil(const CivilDateTime& when);

// A point in time as local calendar fields plus its millisecond part (0 to 999); `valid` is false
// when the C library cannot convert it.
struct LocalTimeParts {
    std::tm local{};
    long long epochSeconds = 0;
    int millis = 0;
    bool valid = false;
};
LocalTimeParts LocalTimeOf(std::chrono::system_clock::time_point when);

// The OLE date of a point in time, in the machine's local time.
double OleDateFromTimePoint(std::chrono::system_clock::time_point when);

} // namespace ta
