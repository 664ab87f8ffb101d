#pragma once
// Whether the login of one client still holds, as its grab workers and its keep-alive last saw
// it. A lost login stops every worker from ordering (they go on querying) until a new login.

#include <cstdint>
#include <mutex>

namespace ta {

class LoginWatch {
public:
    // A login went through (the first, or a new one after a loss): ordering may go on.
    void LoggedIn();
    // The site showed login number `generation` gone. True only for the first report of that
    // login: its caller tells the traveller; a report about an older login is ignored.
    bool Lost(std::uint64_t generation);

    // The login is known to be gone: no order may be placed.
    bool IsLost() const;
    // The login a check is about to ask after (changes with every LoggedIn).
    std::uint64_t Generation() const;
    // A login went through and has not been seen gone since.
    bool Active() const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_generation = 0;
    bool m_everLoggedIn = false;
    bool m_lost = false;
};

} // namespace ta
