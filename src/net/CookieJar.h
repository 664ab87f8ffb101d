#pragma once
// The one cookie string shared by every request to the booking site. A cookie is a name and a
// value; attributes are dropped.

#include <mutex>
#include <string>
#include <string_view>

namespace ta {

// New cookies of one response ("a=1; b=2") from its header lines (CR LF separated).
std::string CollectSetCookies(std::string_view headerText);

// The old cookie string merged with the new cookies: new ones first, then older ones whose names
// the response did not set; "=deleted" entries dropped; exact duplicates collapsed.
std::string MergeCookies(std::string_view oldCookies, std::string_view newCookies);

class CookieJar {
public:
    // A copy of the cookie string, taken under the lock.
    std::string Snapshot() const;
    // Collects the Set-Cookie lines of `headerText` and merges them in, under the lock.
    void MergeFromHeaders(std::string_view headerText);
    // Replaces the whole string (tests, and a session started fresh).
    void Set(std::string cookies);

private:
    mutable std::mutex m_mutex;
    std::string m_cookies;
};

} // namespace ta
