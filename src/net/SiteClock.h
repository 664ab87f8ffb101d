#pragma once
// The site's clock as this computer sees it. Every uncached answer's Date header (whole seconds
// of the site's clock) was written between sending the request and the answer's arrival, which
// bounds the offset between the site's clock and the computer's steady clock; answers that fall
// on different sides of the site's second change narrow the bounds further. The estimate is the
// middle of the bounds, its uncertainty their half width. Thread-safe.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace ta {

// Seconds since 1970 of an HTTP date ("Mon, 14 Dec 2026 21:56:31 GMT"); nullopt when unreadable.
std::optional<std::int64_t> HttpDateSeconds(std::string_view text);

class SiteClock {
public:
    using Steady = std::chrono::steady_clock;

    // The estimate counts as known once its uncertainty is this small.
    static constexpr double kKnownWithinMs = 25.0;

    // One answer: its header lines ("Name: value" CR LF ...), when the request was handed to the
    // transport and when the answer's first line came. Answers without a Date, and answers a
    // cache kept (an Age header, or "X-Cache: HIT"), say nothing about the site's clock now.
    void AddAnswer(std::string_view headerLines, Steady::time_point sent,
                   Steady::time_point answered);
    // The same with the Date already read.
    void AddSample(std::int64_t siteSecond, Steady::time_point sent, Steady::time_point answered);

    // Whether any uncached answer came.
    bool HasEstimate() const;
    // Half the width of the interval the offset is known to lie in, in ms (large when unknown).
    double UncertaintyMs() const;
    // The site's time at a steady instant (ms since 1970), nullopt before any answer.
    std::optional<std::int64_t> SiteMsAt(Steady::time_point when) const;
    std::optional<std::int64_t> SiteNowMs() const { return SiteMsAt(Steady::now()); }
    // The steady instant at which the site's clock shows `siteMs` (now when nothing is known).
    Steady::time_point WhenSiteShows(std::int64_t siteMs) const;
    // How far the site's clock runs ahead of the computer's wall clock, in ms (negative: behind).
    std::optional<double> AheadOfComputerMs() const;
    // The median round trip of the latest answers (zero before any).
    std::chrono::microseconds RoundTrip() const;

    // Called once, outside the lock, when the estimate first becomes known (AheadOfComputerMs).
    void SetKnownHandler(std::function<void(double aheadMs)> handler);

    // Forgets everything (the site's clock was set anew).
    void Reset();

private:
    struct Sample {
        std::int64_t low; // bounds of (site - steady) in microseconds
        std::int64_t high;
        std::int64_t at; // steady microseconds of the answer
    };
    struct Bounds {
        std::int64_t low = 0;
        std::int64_t high = 0;
    };
    Bounds Current(std::int64_t nowUs) const; // m_mutex held; m_samples not empty
    static std::int64_t SteadyUs(Steady::time_point when);

    mutable std::mutex m_mutex;
    std::deque<Sample> m_samples;
    std::deque<std::int64_t> m_roundTrips; // microseconds
    std::function<void(double)> m_knownHandler;
    bool m_toldKnown = false;
};

} // namespace ta
