#include "grab/LoginWatch.h"

namespace ta {

void LoginWatch::LoggedIn() {
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_everLoggedIn = true;
        m_lost = false;
        m_loggedOut = false;
    }
    m_changed.notify_all();
}

bool LoginWatch::Lost(std::uint64_t generation) {
    std::lock_guard lock(m_mutex);
    // A check begun under login 1 may answer after login 2 went through; its stale number must not
    // mark login 2 lost.
    if (m_lost || generation != m_generation) {
        return false;
    }
    m_lost = true;
    return true;
}

void LoginWatch::LoggedOut() {
    std::lock_guard lock(m_mutex);
    // Reports about the login just ended speak of nothing that is still there.
    ++m_generation;
    m_lost = true;
    m_loggedOut = true;
}

bool LoginWatch::IsLoggedOut() const {
    std::lock_guard lock(m_mutex);
    return m_loggedOut;
}

bool LoginWatch::IsLost() const {
    std::lock_guard lock(m_mutex);
    return m_lost;
}

std::uint64_t LoginWatch::Generation() const {
    std::lock_guard lock(m_mutex);
    return m_generation;
}

bool LoginWatch::Active() const {
    std::lock_guard lock(m_mutex);
    return m_everLoggedIn && !m_lost;
}

bool LoginWatch::EverLoggedIn() const {
    std::lock_guard lock(m_mutex);
    return m_everLoggedIn;
}

bool LoginWatch::WaitActive(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait(lock, stop, [this] { return m_everLoggedIn && !m_lost; });
}

} // namespace ta
