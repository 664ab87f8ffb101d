#pragma once
// The one cookie string shared by every request to the booking site. A cookie is a name and a
// value; attributes are dropped.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ta {

// New cookies of one response ("a=1; b=2") from its header lines (CR LF separated).
std::string CollectSetCookies(std::string_view headerText);

// The old cookie string merged with the new cookies: new ones first, then older ones whose names
// the response did not set; "=deleted" entries dropped; exact duplicates collapsed.
std::string MergeCookies(std::string_view oldCookies, std::string_view newCookies);

// Where a cookie may go (RFC 6265 §5.3): its host or domain, and its path.
struct CookieScope {
    std::string domain; // lower case, no leading dot
    bool hostOnly = true;
    std::string path = "/";
};

// The scope a Set-Cookie line gives its cookie for an answer to `url`: the Domain and Path
// attributes, else the request's host and default path (§5.1.4). nullopt when the Domain
// attribute names a domain the host is not in (the cookie is then ignored).
std::optional<CookieScope> ScopeOf(std::string_view setCookieLine, std::string_view url);
// The cookie of this scope goes with a request to `url` (§5.4: domain-match and path-match).
bool InScope(const CookieScope& scope, std::string_view url);

class CookieJar {
public:
    // A copy of the cookie string, taken under the lock.
    std::string Snapshot() const;
    // The cookies that go with a request to `url`: all of them, unless scopes are kept (then
    // only those whose Domain and Path allow it; one set without a scope goes everywhere).
    std::string SnapshotFor(std::string_view url) const;
    // Collects the Set-Cookie lines of `headerText` and merges them in, under the lock; with
    // the answer's `url`, each cookie's scope is noted as well.
    void MergeFromHeaders(std::string_view headerText, std::string_view url = {});
    // Replaces the whole string (tests, and a session started fresh).
    void Set(std::string cookies);
    // Cookies go only where their scope allows (today's site) instead of everywhere (2018).
    void KeepScopes(bool keep);
    // The scope of cookie `name` (one put in by hand, as the site would have set it).
    void SetScope(const std::string& name, CookieScope scope);

private:
    mutable std::mutex m_mutex;
    std::string m_cookies;
    bool m_scoped = false;
    std::map<std::string, CookieScope, std::less<>> m_scopes; // by cookie name
};

} // namespace ta
