#pragma once
// Keeps a login from lapsing while the program sits idle: once the client has sent nothing to the
// site for `interval`, one checkUser goes out. While a grab runs its queries keep nothing alive
// that the traveller can see lapse: the login is checked every `interval` (at most every
// kWhileGrabbing) whatever else is sent, so a lapse is told before seats show, and an order finds
// a check of the last few seconds instead of waiting a round trip for its own. A checkUser that
// shows the login gone is reported like a grab worker's (kLoginLostLine, then LoginLost, once per
// login). Runs on its own thread, only while the LoginWatch says the login holds.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace ta {

class BookingClient;
class GrabEvents;
class LoginWatch;

class KeepAlive {
public:
    // An `interval` of zero (or less) turns the keep-alive off: Start does nothing.
    KeepAlive(BookingClient& client, LoginWatch& login, GrabEvents& events,
              std::chrono::milliseconds interval);
    // Stops: a check on the wire is abandoned.
    ~KeepAlive();

    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

    // Starts the thread (once; later calls do nothing). Call it after the first login.
    void Start();
    // Says whether a grab runs now (called on the keep-alive's thread); set before Start.
    void SetGrabRunning(std::function<bool()> running) { m_grabRunning = std::move(running); }
    // Ends the thread and waits for it.
    void Stop();

    std::chrono::milliseconds Interval() const { return m_interval; }
    // The pace of the checks while a grab runs, within the order's BookingClient::kLoginCheckFresh.
    static constexpr std::chrono::milliseconds kWhileGrabbing{2000};
    bool Running() const { return m_thread.joinable(); }

private:
    void Run(std::stop_token stop);

    BookingClient& m_client;
    LoginWatch& m_login;
    GrabEvents& m_events;
    const std::chrono::milliseconds m_interval;
    std::function<bool()> m_grabRunning;
    std::jthread m_thread;
};

} // namespace ta
