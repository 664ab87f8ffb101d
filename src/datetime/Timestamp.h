#pragma once
// The millisecond stamp the site takes as a cache-busting "random" value.

#include <chrono>
#include <string>

namespace ta {

// Whole seconds from 1970-01-01 08:00:00 on the site's clock (UTC+8) to `when`, followed by the
// milliseconds as three digits: the Unix time in milliseconds, whatever the local zone.
std::string TimestampText(std::chrono::system_clock::time_point when);

// The same for the current time.
std::string TimestampTextNow();

} // namespace ta
