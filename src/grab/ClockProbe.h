#pragma once
// Sharpens the site's clock before an opening with a few light requests (login checks, which
// also keep the login and tell whether it still holds), each timed to reach the site near the
// edge of one of its seconds, where the Date of the answer says the most.

#include <chrono>
#include <stop_token>

#include "booking/OrderSteps.h"
#include "datetime/StopWait.h"

namespace ta {

class BookingClient;

struct ProbeResult {
    int sent = 0;
    // What the last check said of the login (Unknown when none was sent or none answered).
    LoginCheck login = LoginCheck::Unknown;
};

// Sends login checks until the client's site clock is known within `withinMs`, `until` comes,
// or `stop` is requested. Around each second edge go as many checks as the edges left before
// `until` need (more while the clock is coarse and the time short, one when it is nearly there).
ProbeResult SharpenSiteClock(BookingClient& client, const std::stop_token& stop, double withinMs,
                             std::chrono::steady_clock::time_point until);

} // namespace ta
