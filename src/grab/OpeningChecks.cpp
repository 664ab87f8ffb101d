#include "grab/OpeningChecks.h"

#include "booking/BookingClient.h"

namespace ta {

bool OpeningChecks::TakeTurn(std::unique_lock<std::mutex>& lock, const std::stop_token& stop) {
    if (!m_free.wait(lock, stop, [this] { return !m_busy; })) {
        return false;
    }
    m_busy = true;
    return true;
}

void OpeningChecks::EndTurn(std::unique_lock<std::mutex>& lock) {
    if (!lock.owns_lock()) {
        lock.lock();
    }
    m_busy = false;
    m_free.notify_all();
}

LoginCheck OpeningChecks::CheckLogin(const std::stop_token& stop, std::chrono::milliseconds fresh) {
    std::unique_lock lock(m_mutex);
    if (!TakeTurn(lock, stop)) {
        return LoginCheck::Unknown;
    }
    if (m_login != LoginCheck::Unknown && Steady::now() - m_loginAt <= fresh) {
        const LoginCheck known = m_login;
        EndTurn(lock);
        return known;
    }
    lock.unlock();
    const LoginCheck check = m_client.CheckLogin(stop);
    lock.lock();
    if (check != LoginCheck::Unknown) {
        m_login = check;
        m_loginAt = Steady::now();
    }
    EndTurn(lock);
    return check;
}

ProbeResult OpeningChecks::Sharpen(const std::stop_token& stop, double withinMs,
                                   Steady::time_point until, std::chrono::milliseconds fresh) {
    std::unique_lock lock(m_mutex);
    ProbeResult result;
    if (!TakeTurn(lock, stop)) {
        return result;
    }
    if (m_sharpened && Steady::now() - m_sharpenedAt <= fresh) {
        result.login = m_login;
        EndTurn(lock);
        return result;
    }
    lock.unlock();
    result = SharpenSiteClock(m_client, stop, withinMs, until);
    if (result.sent == 0 && !stop.stop_requested()) {
        // The clock was sharp already: the login is still checked in the last seconds.
        result.login = m_client.CheckLogin(stop);
        result.sent = 1;
    }
    lock.lock();
    if (!stop.stop_requested()) {
        // A stopped worker leaves the sharpening to the next.
        m_sharpened = true;
        m_sharpenedAt = Steady::now();
    }
    if (result.login != LoginCheck::Unknown) {
        m_login = result.login;
        m_loginAt = Steady::now();
    }
    EndTurn(lock);
    return result;
}

} // namespace ta
