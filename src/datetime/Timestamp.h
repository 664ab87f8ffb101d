#pragma once
// The millisecond stamp the site takes as a cache-busting "random" value.

#include <chrono>
#include <string>

namespace ta {

// Whole seconds from 1970-01-01 08:00:00 local time to `when` in local time, followed by the
// milliseconds as three digits. On a machine set to UTC+8 this is the Unix time in milliseconds.
std::string TimestampText(std::chrono::system_clock::time_point when);

// The same for the current time.
std::string TimestampTextNow();

} // namespace ta
