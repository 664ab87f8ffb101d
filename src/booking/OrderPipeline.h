#pragma once
// What the order pipelines of both protocols share: their outcome and their wait between polls.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

#include "booking/BookingClient.h"
#include "booking/OrderSteps.h"

namespace ta {

// Waits `duration` unless `stop` is requested first; true when it was.
inline bool WaitStopped(std::stop_token stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return stop.stop_requested();
}

inline OrderOutcome Outcome(std::string_view result, bool confirmSent,
                            const std::stop_token& stop) {
    return OrderOutcome{std::string(result), confirmSent, stop.stop_requested()};
}

// A step failed: when the site's answer (the thread's last) is a refusal in its envelope, the
// outcome says so and what it means (a login gone, an order to pay first).
inline OrderOutcome StepFailed(std::string_view result, bool confirmSent,
                               const std::stop_token& stop) {
    OrderOutcome outcome = Outcome(result, confirmSent, stop);
    const std::string& answer = BookingClient::LastAnswer();
    outcome.siteText = StepRefusalText(answer);
    outcome.refused = !outcome.siteText.empty() && !outcome.stopped;
    if (outcome.refused && SaysLoggedOut(answer)) {
        outcome.refused = false;
        outcome.loginLost = true;
    }
    outcome.unpaidOrder = outcome.refused && SaysUnpaidOrder(outcome.siteText);
    return outcome;
}

// The step's failure text with the site's reason, which "成功" is not.
inline std::string WithReason(std::string_view step, const std::string& reason) {
    return std::string(step) + (reason == "成功" ? "" : reason);
}

} // namespace ta
