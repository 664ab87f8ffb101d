#pragma once
// Keeps a login from lapsing while the program sits idle: once the client has sent nothing to the
// site for `interval`, one checkUser goes out. A checkUser that shows the login gone is reported
// like a grab worker's (kLoginLostLine, then LoginLost, once per login). Runs on its own thread,
// only while the LoginWatch says the login holds.

#include <chrono>
#include <condition_variable>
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
    // Ends the thread and waits for it.
    void Stop();

    std::chrono::milliseconds Interval() const { return m_interval; }
    bool Running() const { return m_thread.joinable(); }

private:
    void Run(std::stop_token stop);

    BookingClient& m_client;
    LoginWatch& m_login;
    GrabEvents& m_events;
    const std::chrono::milliseconds m_interval;
    std::jthread m_thread;
};

} // namespace ta
