#include "datetime/Timestamp.h"

#include "datetime/OleDate.h"

namespace ta {

std::string TimestampText(std::chrono::system_clock::time_point when) {
    const LocalTimeParts parts = LocalTimeOf(when);
    const int millis = parts.millis;
    // From 1970-01-01 08:00 on the site's clock, which is the Unix epoch: the same in every zone.
    std::string out = std::to_string(parts.epochSeconds);
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
    return out;
}

std::string TimestampTextNow() {
    return TimestampText(std::chrono::system_clock::now());
}

} // namespace ta
