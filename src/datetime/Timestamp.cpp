#include "datetime/Timestamp.h"

#include "datetime/OleDate.h"

namespace ta {

std::string TimestampText(std::chrono::system_clock::time_point when) {
    const LocalTimeParts parts = LocalTimeOf(when);
    const long offset = parts.valid ? parts.local.tm_gmtoff : 0;
    const int millis = parts.millis;
    // Both ends are local date-times, so the difference moves with the local offset.
    const long long fromBase = parts.epochSeconds + offset - 8 * 3600;
    std::string out = std::to_string(fromBase);
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
    return out;
}

std::string TimestampTextNow() {
    return TimestampText(std::chrono::system_clock::now());
}

} // namespace ta
