#pragma once
// Sets TZ for the life of a test and puts the previous value back.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ta::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_previous = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_previous) {
            setenv("TZ", m_previous->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_previous;
};

// POSIX rule strings, so the tests need no zone database on the machine.
inline constexpr const char* kChina = "CST-8";
inline constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
inline constexpr const char* kLosAngeles = "PST8PDT,M3.2.0,M11.1.0";
inline constexpr const char* kIndia = "IST-5:30";
inline constexpr const char* kSaoPaulo = "<-03>3";
inline constexpr const char* kUtc = "UTC0";

} // namespace ta::test
