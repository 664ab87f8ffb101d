#include "grab/ClockProbe.h"
#include "datetime/StopWait.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "booking/BookingClient.h"
#include "net/SiteClock.h"

namespace ta {

namespace {

// Checks around one second edge at most.
constexpr int kMostPerEdge = 20;

} // namespace

ProbeResult SharpenSiteClock(BookingClient& client, const std::stop_token& stop, double withinMs,
                             std::chrono::steady_clock::time_point until) {
    using namespace std::chrono;
    using Steady = steady_clock;
    const SiteClock& clock = client.Clock();
    ProbeResult result;
    auto probe = [&] {
        const LoginCheck check = client.CheckLogin(stop);
        ++result.sent;
        if (check != LoginCheck::Unknown) {
            result.login = check;
        }
    };
    while (!stop.stop_requested() && Steady::now() < until) {
        if (!clock.HasEstimate()) {
            probe();
            continue;
        }
        const double half = clock.UncertaintyMs();
        if (half <= withinMs) {
            break;
        }
        // The next second edge that can still be bracketed: far enough ahead for the earliest
        // probe around it.
        const auto halfSpan = microseconds(static_cast<std::int64_t>(half * 1000));
        const auto oneWay = clock.RoundTrip() / 2;
        const std::int64_t siteNow = *clock.SiteNowMs();
        std::int64_t edge = (siteNow + static_cast<std::int64_t>(half) + 20) / 1000 * 1000 + 1000;
        const Steady::time_point edgeAt = clock.WhenSiteShows(edge);
        // Spread over the interval the edge may lie in: n checks cut it to 1/(n+1). As many as
        // the edges left before `until` need to reach `withinMs` between them: few when there
        // is time, more on the first edges when the opening is only seconds away.
        const int edgesLeft =
            1 + static_cast<int>(std::max<std::int64_t>(
                    0, duration_cast<milliseconds>(until - edgeAt).count() / 1000));
        const double factor = std::pow(half / withinMs, 1.0 / edgesLeft);
        const int count = std::clamp(static_cast<int>(std::ceil(factor)) - 1, 1, kMostPerEdge);
        for (int i = 1; i <= count && !stop.stop_requested(); ++i) {
            const auto shift = halfSpan * (2 * i - count - 1) / (count + 1);
            const Steady::time_point sendAt = edgeAt + shift - oneWay;
            if (sendAt > until) {
                return result;
            }
            if (Steady::now() > sendAt + milliseconds(5)) {
                continue; // too late for this one: its answer would say little
            }
            if (!WaitUntil(stop, sendAt)) {
                return result;
            }
            probe();
        }
    }
    return result;
}

} // namespace ta
