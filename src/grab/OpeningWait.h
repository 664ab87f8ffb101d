#pragma once
// A worker whose train is not on sale yet waits for the opening on the site's clock instead of
// querying for hours: it shows a countdown, checks the login a few minutes ahead and again while
// the clock is sharpened in the last seconds (checks shared by every worker of the client), and
// wakes so that its next query reaches the site just after the opening.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "booking/OrderSteps.h"
#include "booking/TrainRow.h"

namespace ta {

class BookingClient;
class OpeningChecks;
class SiteClock;

// The opening (site time, ms since 1970) a worker has to wait for: the one the row names, or the
// start time given by hand (China time "yyyy-MM-dd HH:mm[:ss]"), whichever is later; nullopt
// when neither lies ahead on the site's clock.
std::optional<std::int64_t> OpeningAhead(const TrainRow* row, const std::string& startTime,
                                         const SiteClock& clock);

// Milliseconds since 1970 of a China time "yyyy-MM-dd HH:mm[:ss]"; nullopt when unreadable.
std::optional<std::int64_t> SiteTimeTextMs(const std::string& text);

// "18:00起售，还有3分12秒" (seconds of the opening only when not zero; hours when an hour or more
// is left).
std::string OpeningCountdownText(std::int64_t openingMs, std::int64_t siteNowMs);

// The row still shows 起售 although its opening passed less than 3 s ago on the site's clock (a
// query that came a little early, or an answer a cache kept): worth asking again at once.
bool OpeningJustPassed(const TrainRow& row, const SiteClock& clock);

struct OpeningWaitResult {
    bool stopped = false;
    // What the last login check before the opening said (Unknown when none answered).
    LoginCheck login = LoginCheck::Unknown;
    int checksSent = 0;
};

// What a waiting worker is told, each optional.
struct OpeningWaitHooks {
    // The countdown text, about once a second.
    std::function<void(const std::string&)> show;
    // Each answer of a login check before the opening, when it comes.
    std::function<void(LoginCheck)> login;
    // When the query aimed at the opening is to be sent, first roughly, then sharper.
    std::function<void(std::chrono::steady_clock::time_point)> aimAt;
    // Asked on every wake: false ends the wait (as `stopped`).
    std::function<bool()> keepWaiting;
};

// The login check this long before an opening.
inline constexpr std::int64_t kEarlyLoginCheckMs = 3 * 60 * 1000;

// Waits for `openingMs`. Ends early, with `stopped`, when a stop is requested or keepWaiting
// says no.
OpeningWaitResult WaitForOpening(OpeningChecks& checks, const std::stop_token& stop,
                                 std::int64_t openingMs, const OpeningWaitHooks& hooks);

} // namespace ta
