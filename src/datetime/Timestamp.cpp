#include "datetime/Timestamp.h"

#include <ctime>

namespace ta {

std::string TimestampText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    long long seconds = ms / 1000;
    long long millis = ms % 1000;
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    const long offset = localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
    // Both ends are local date-times, so the difference moves with the local offset.
    const long long fromBase = seconds + offset - 8 * 3600;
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
