#pragma once
// Whether the login of one client still holds, as its grab workers and its keep-alive last saw
// it. A lost login stops every worker from ordering (they go on querying) until a new login.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace ta {

class LoginWatch {
public:
    // A login went through (the first, or a new one after a loss): ordering may go on.
    void LoggedIn();
    // The site showed login number `generation` gone. True only for the first report of that
    // login: its caller tells the traveller; a report about an older login is ignored.
    bool Lost(std::uint64_t generation);
    // The traveller logged out: no order may be placed, and the workers wait (等待登录) for the
    // next login without querying.
    void LoggedOut();
    bool IsLoggedOut() const;

    // The login is known to be gone: no order may be placed.
    bool IsLost() const;
    // The login a check is about to ask after (changes with every LoggedIn).
    std::uint64_t Generation() const;
    // A login went through and has not been seen gone since.
    bool Active() const;
    // Some login went through in this run (it may have been lost since).
    bool EverLoggedIn() const;
    // Waits until a login is active; false when `stop` was requested first.
    bool WaitActive(const std::stop_token& stop);

private:
    mutable std::mutex m_mutex;
    std::condition_variable_any m_changed;
    std::uint64_t m_generation = 0;
    bool m_everLoggedIn = false;
    bool m_lost = false;
    bool m_loggedOut = false;
};

} // namespace ta
