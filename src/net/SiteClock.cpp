/*
 * Turns the Date headers of a site's answers into an estimate of its clock. AddAnswer picks the
 * date out of the header lines and hands it to AddSample, which stores an interval for site time
 * minus steady time. Current intersects the stored intervals, and the time queries use the middle
 * of the result. Samples, round trips and handler are shared under m_mutex, which Current expects
 * its caller to hold.
 */
#include "net/SiteClock.h"

#include <algorithm>
#include <array>
#include <vector>

namespace ta {

namespace {

// Samples kept: enough to bracket the second's edge closely, few enough to follow a drift.
constexpr std::size_t kMaxSamples = 64;
constexpr std::size_t kMaxRoundTrips = 16;
// The two clocks may drift apart by this much (ppm); older bounds are widened by it.
constexpr std::int64_t kDriftPpm = 100;

// Signs, blanks and a text that ends too soon fail; `value` may then hold a partial number.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Drops a trailing CR too, because AddAnswer splits the lines at LF alone.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Days since 1970-01-01 of a civil date.
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January 1970 belongs to 1969.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days. For 1970-01-01, era is 4 and doe 135080: 584388 + 135080
    // - 719468 = 0.
    return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

} // namespace

std::optional<std::int64_t> HttpDateSeconds(std::string_view text) {
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT" (the only form servers send today).
    text = Trim(text);
    const std::size_t comma = text.find(", ");
    if (comma == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(comma + 2);
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // Offsets into "06 Nov 1994 08:49:37 GMT": day 0, month 3, year 7, hour 12, minute 15, second
    // 18. The direct indexing relies on the length test coming first.
    if (rest.size() < 24 || !Digits(rest, 0, 2, day) || rest[2] != ' ' || rest[6] != ' ' ||
        !Digits(rest, 7, 4, year) || rest[11] != ' ' || !Digits(rest, 12, 2, hour) ||
        rest[14] != ':' || !Digits(rest, 15, 2, minute) || rest[17] != ':' ||
        !Digits(rest, 18, 2, second) || rest.substr(20, 4) != " GMT") {
        return std::nullopt;
    }
    const auto month = std::find(kMonths.begin(), kMonths.end(), rest.substr(3, 3));
    // Second 60 admits a leap second and counts as second 0 of the next minute.
    if (month == kMonths.end() || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    const unsigned m = static_cast<unsigned>(month - kMonths.begin()) + 1;
    return DaysFromCivil(year, m, static_cast<unsigned>(day)) * 86400 + hour * 3600 + minute * 60 +
           second;
}

std::int64_t SiteClock::SteadyUs(Steady::time_point when) {
    return std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
}

void SiteClock::AddAnswer(std::string_view headerLines, Steady::time_point sent,
                          Steady::time_point answered) {
    std::optional<std::int64_t> date;
    // One cache mark anywhere in the header lines rejects the whole answer, whatever the order of
    // the lines.
    bool cached = false;
    while (!headerLines.empty()) {
        const std::size_t end = headerLines.find('\n');
        const std::string_view line = headerLines.substr(0, end);
        // Cut off before the line is examined, so that the `continue` below cannot loop on the
        // same line.
        headerLines.remove_prefix(end == std::string_view::npos ? headerLines.size() : end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (SameName(name, "Date")) {
            date = HttpDateSeconds(value); // the last one: that of the final answer
        } else if (SameName(name, "Age") ||
                   (SameName(name, "X-Cache") && value.find("HIT") != std::string_view::npos)) {
            cached = true;
        }
    }
    if (date && !cached) {
        AddSample(*date, sent, answered);
    }
}

void SiteClock::AddSample(std::int64_t siteSecond, Steady::time_point sent,
                          Steady::time_point answered) {
    const std::int64_t sentUs = SteadyUs(sent);
    // Never before sentUs, so the interval is at least one second wide and a lone sample cannot
    // contradict itself.
    const std::int64_t answeredUs = std::max(sentUs, SteadyUs(answered));
    // The site wrote its second somewhere between the two instants, and the true time was in
    // [second, second + 1) when it did.
    const Sample sample{siteSecond * 1'000'000 - answeredUs, (siteSecond + 1) * 1'000'000 - sentUs,
                        answeredUs};
    // Filled under the lock but called after its release: a handler that queries this object would
    // otherwise lock m_mutex a second time.
    std::function<void(double)> tell;
    double ahead = 0;
    {
        std::lock_guard lock(m_mutex);
        m_samples.push_back(sample);
        if (m_samples.size() > kMaxSamples) {
            m_samples.pop_front();
        }
        // A sample that contradicts older ones means the site's clock was set anew (or the
        // older ones drifted out): the newest wins.
        while (m_samples.size() > 1) {
            const Bounds bounds = Current(answeredUs);
            if (bounds.low <= bounds.high) {
                break;
            }
            m_samples.pop_front();
        }
        m_roundTrips.push_back(answeredUs - sentUs);
        if (m_roundTrips.size() > kMaxRoundTrips) {
            m_roundTrips.pop_front();
        }
        const Bounds bounds = Current(answeredUs);
        // The half width is in microseconds, hence the factor 1000. Without a handler m_toldKnown
        // stays false, so one set later can still be told.
        if (!m_toldKnown && (bounds.high - bounds.low) / 2.0 <= kKnownWithinMs * 1000 &&
            m_knownHandler) {
            m_toldKnown = true;
            tell = m_knownHandler;
            const auto systemUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
            const std::int64_t siteUs = SteadyUs(Steady::now()) + (bounds.low + bounds.high) / 2;
            ahead = static_cast<double>(siteUs - systemUs) / 1000.0;
        }
    }
    if (tell) {
        tell(ahead);
    }
}

// The highest low and the lowest high satisfy all samples. Second 100, sent at 5.0 s and answered
// at 5.2 s, gives 94.8 to 96.0 s; second 101, sent at 5.3 s and answered at 5.5 s, gives 95.5 to
// 96.7 s; together 95.5 to 96.0 s. A low above the high means the samples disagree.
SiteClock::Bounds SiteClock::Current(std::int64_t nowUs) const {
    Bounds bounds{INT64_MIN, INT64_MAX};
    for (const Sample& s : m_samples) {
        // Whole seconds of age count: 10.9 s widens both sides by 10 * 100 = 1000 microseconds.
        const std::int64_t widen = (nowUs - s.at) / 1'000'000 * kDriftPpm;
        bounds.low = std::max(bounds.low, s.low - widen);
        bounds.high = std::min(bounds.high, s.high + widen);
    }
    return bounds;
}

bool SiteClock::HasEstimate() const {
    std::lock_guard lock(m_mutex);
    return !m_samples.empty();
}

double SiteClock::UncertaintyMs() const {
    std::lock_guard lock(m_mutex);
    if (m_samples.empty()) {
        return 1e12;
    }
    const Bounds bounds = Current(SteadyUs(Steady::now()));
    return static_cast<double>(bounds.high - bounds.low) / 2000.0;
}

std::optional<std::int64_t> SiteClock::SiteMsAt(Steady::time_point when) const {
    std::lock_guard lock(m_mutex);
    if (m_samples.empty()) {
        return std::nullopt;
    }
    const std::int64_t at = SteadyUs(when);
    const Bounds bounds = Current(at);
    const std::int64_t siteUs = at + bounds.low + (bounds.high - bounds.low) / 2;
    // Rounds down also below zero: -1500 / 1000 gives -1, and the negative remainder makes it -2.
    return siteUs / 1000 - (siteUs % 1000 < 0 ? 1 : 0);
}

SiteClock::Steady::time_point SiteClock::WhenSiteShows(std::int64_t siteMs) const {
    std::lock_guard lock(m_mutex);
    const Steady::time_point now = Steady::now();
    if (m_samples.empty()) {
        return now;
    }
    const Bounds bounds = Current(SteadyUs(now));
    // The reverse of SiteMsAt: with a middle offset of 95.75 s, the site shows 100 s at steady
    // 4.25 s.
    const std::int64_t steadyUs = siteMs * 1000 - (bounds.low + (bounds.high - bounds.low) / 2);
    return Steady::time_point(std::chrono::microseconds(steadyUs));
}

std::optional<double> SiteClock::AheadOfComputerMs() const {
    // Both clocks are read side by side before SiteMsAt, whose wait for the lock would otherwise
    // count as a difference.
    const Steady::time_point steady = Steady::now();
    const auto system = std::chrono::system_clock::now();
    const std::optional<std::int64_t> site = SiteMsAt(steady);
    if (!site) {
        return std::nullopt;
    }
    const auto systemMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(system.time_since_epoch()).count();
    return static_cast<double>(*site - systemMs);
}

std::chrono::microseconds SiteClock::RoundTrip() const {
    std::lock_guard lock(m_mutex);
    if (m_roundTrips.empty()) {
        return std::chrono::microseconds::zero();
    }
    // Copied because nth_element reorders its input, while m_roundTrips must stay in order of
    // arrival for the oldest to be dropped.
    std::vector<std::int64_t> trips(m_roundTrips.begin(), m_roundTrips.end());
    std::nth_element(trips.begin(), trips.begin() + static_cast<std::ptrdiff_t>(trips.size() / 2),
                     trips.end());
    return std::chrono::microseconds(trips[trips.size() / 2]);
}

void SiteClock::SetKnownHandler(std::function<void(double aheadMs)> handler) {
    std::lock_guard lock(m_mutex);
    m_knownHandler = std::move(handler);
}

// The handler stays set and can be called again once new samples narrow the bounds enough.
void SiteClock::Reset() {
    std::lock_guard lock(m_mutex);
    m_samples.clear();
    m_roundTrips.clear();
    m_toldKnown = false;
}

} // namespace ta
