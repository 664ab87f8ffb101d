#include "grab/KeepAlive.h"
#include "datetime/StopWait.h"

#include <algorithm>
#include <system_error>

#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabTexts.h"
#include "grab/LoginWatch.h"

namespace ta {

namespace {

// How soon the keep-alive sees a grab begin or a new login.
constexpr std::chrono::milliseconds kLookEvery{250};

} // namespace

KeepAlive::KeepAlive(BookingClient& client, LoginWatch& login, GrabEvents& events,
                     std::chrono::milliseconds interval)
    : m_client(client), m_login(login), m_events(events), m_interval(interval) {}

KeepAlive::~KeepAlive() {
    Stop();
}

void KeepAlive::Start() {
    if (m_interval <= std::chrono::milliseconds::zero() || m_thread.joinable()) {
        return;
    }
    try {
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    } catch (const std::system_error&) {
        // No thread to be had: the login may lapse, which the grab workers still notice.
    }
}

void KeepAlive::Stop() {
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void KeepAlive::Run(std::stop_token stop) {
    auto lastCheck = std::chrono::steady_clock::now();
    bool wasGrabbing = false;
    while (!stop.stop_requested()) {
        const bool grabbing = m_grabRunning && m_grabRunning();
        if (grabbing && !wasGrabbing) {
            lastCheck = {}; // a grab begins: its login is checked at once
        }
        wasGrabbing = grabbing;
        const auto due = grabbing ? lastCheck + std::min(m_interval, kWhileGrabbing)
                                  : m_client.LastRequestTime() + m_interval;
        const auto now = std::chrono::steady_clock::now();
        if (now < due) {
            // Idle: another request went out meanwhile, and kept the login alive just as well.
            // Woken now and then all the same, to see a grab begin.
            if (!PauseFor(stop,
                          std::min<std::chrono::steady_clock::duration>(due - now, kLookEvery))) {
                return;
            }
            continue;
        }
        if (!m_login.Active()) {
            // Logged out: nothing to keep; a new login makes the watch active again.
            if (!PauseFor(stop, std::min(m_interval, kLookEvery))) {
                return;
            }
            continue;
        }
        const std::uint64_t login = m_login.Generation();
        lastCheck = now;
        // The check itself counts as a request, so the next one is due an interval later.
        const LoginCheck check = m_client.CheckLogin(stop);
        if (grabbing) {
            m_client.NoteLoginWatched(now, check == LoginCheck::LoggedIn);
        }
        if (check == LoginCheck::LoggedOut && !stop.stop_requested() && m_login.Lost(login)) {
            m_events.AppendLog(kLoginLostLine);
            m_events.LoginLost(login);
        }
    }
}

} // namespace ta
