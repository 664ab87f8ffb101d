/*
 * Spaces the callers out over time. Acquire reserves the next slot on a shared timeline under the
 * mutex, then sleeps without that mutex until the slot comes, so later callers can reserve theirs
 * meanwhile.
 */
#include "grab/QueryBudget.h"

#include <condition_variable>

namespace ta {

namespace {

// A slot held back by less than this is no stretch worth telling: timers are not exact.
constexpr auto kSlack = std::chrono::milliseconds(5);

} // namespace

QueryBudget::QueryBudget(int perSecond)
    : m_perSecond(perSecond),
      m_interval(perSecond > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::seconds(1)) /
                                     perSecond
                               : std::chrono::steady_clock::duration::zero()) {}

bool QueryBudget::Acquire(const std::stop_token& stop, bool* waited) {
    if (waited != nullptr) {
        *waited = false;
    }
    if (m_perSecond <= 0) {
        return !stop.stop_requested();
    }
    const auto now = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point slot;
    {
        std::lock_guard lock(m_mutex);
        // Idle time saves up no slots, since a slot in the past is lifted to now. At 5 a second,
        // three calls at 0 ms get the slots 0, 200 and 400 ms.
        slot = std::max(now, m_next);
        m_next = slot + m_interval;
    }
    if (slot > now + kSlack) {
        if (waited != nullptr) {
            *waited = true;
        }
        m_stretched.store(true);
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate stays false, so the wait returns false at the slot time as well as on a
        // stop; the second test tells the two apart.
        if (wake.wait_until(lock, stop, slot, [] { return false; }) || stop.stop_requested()) {
            return false;
        }
    }
    return !stop.stop_requested();
}

bool QueryBudget::TakeStretchNotice() {
    // The exchange lets one of several concurrent callers win, and the short circuit leaves the
    // notice untaken while nothing was held back.
    return m_stretched.load() && !m_noticeTaken.exchange(true);
}

} // namespace ta
