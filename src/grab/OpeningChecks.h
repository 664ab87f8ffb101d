#pragma once
// The checks before a sale opening, shared by every grab worker of one client: a login check a
// few minutes ahead and the clock sharpening in the last seconds (its login checks tell the login
// too). However many tasks wait for an opening, the site gets the checks of one: a worker that
// comes while another's check runs waits for it and takes its answer, and one that comes shortly
// after takes the answer while it is fresh.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "grab/ClockProbe.h"

namespace ta {

class BookingClient;

class OpeningChecks {
public:
    using Steady = std::chrono::steady_clock;

    explicit OpeningChecks(BookingClient& client) : m_client(client) {}

    BookingClient& Client() const { return m_client; }
    // The login as a check no older than `fresh` said, else as a new check says (Unknown when it
    // got no answer).
    LoginCheck CheckLogin(const std::stop_token& stop, std::chrono::milliseconds fresh);
    // The site's clock sharpened to `withinMs` (SharpenSiteClock) unless that was done within
    // `fresh`; when the clock was sharp already one login check goes out instead. `sent` counts
    // this caller's own checks (0 when it took another's).
    ProbeResult Sharpen(const std::stop_token& stop, double withinMs, Steady::time_point until,
                        std::chrono::milliseconds fresh);

private:
    // Waits until no other check runs; false when stopped.
    bool TakeTurn(std::unique_lock<std::mutex>& lock, const std::stop_token& stop);
    void EndTurn(std::unique_lock<std::mutex>& lock);

    BookingClient& m_client;
    std::mutex m_mutex; // guards the members below
    std::condition_variable_any m_free;
    bool m_busy = false;
    LoginCheck m_login = LoginCheck::Unknown;
    Steady::time_point m_loginAt{};
    bool m_sharpened = false;
    Steady::time_point m_sharpenedAt{};
};

} // namespace ta
