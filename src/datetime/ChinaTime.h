#pragma once
// The site's times are China time (UTC+8, no daylight saving) whatever the computer's zone: the
// one place that turns them into instants and back.

#include <cstdint>

namespace ta {

struct ChinaDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    bool operator==(const ChinaDateTime&) const = default;
};

// Milliseconds since 1970-01-01 00:00 UTC of a China date and time. Out-of-range parts carry
// over as in a calendar (day 32 is the next month's first).
std::int64_t ChinaToEpochMs(const ChinaDateTime& when);
// The China date and time of an instant.
ChinaDateTime ChinaFromEpochMs(std::int64_t epochMs);

} // namespace ta
