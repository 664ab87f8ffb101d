#include "grab/QueryBudget.h"

#include <algorithm>

namespace ta {

namespace {

using std::chrono::seconds;

// A slot held back by less than this is no stretch worth telling: timers are not exact.
constexpr auto kSlack = std::chrono::milliseconds(5);
// Slots of the budget's second left to an aimed route: the query and two quick re-asks.
constexpr int kAimedSlots = 3;

} // namespace

QueryBudget::QueryBudget(int perSecond)
    : m_perSecond(perSecond),
      m_interval(perSecond > 0
                     ? std::chrono::duration_cast<Steady::duration>(seconds(1)) / perSecond
                     : Steady::duration::zero()),
      m_giveWay(m_interval * std::min(perSecond, kAimedSlots)) {}

QueryBudget::Steady::time_point QueryBudget::WholeSecondLocked(Steady::time_point from) const {
    // At most m_perSecond slots in any second: the slot waits for the oldest that must drop out.
    const auto size = static_cast<int>(m_recent.size());
    if (size >= m_perSecond) {
        from = std::max(from, m_recent[static_cast<std::size_t>(size - m_perSecond)] + seconds(1));
    }
    return from;
}

QueryBudget::Steady::time_point QueryBudget::FreeSlotLocked(Steady::time_point from) const {
    for (;;) {
        Steady::time_point slot = from;
        for (const auto& [id, held] : m_held) {
            if (slot >= held.at - m_giveWay && slot < held.at + seconds(1)) {
                slot = held.at + seconds(1);
            }
        }
        slot = WholeSecondLocked(slot);
        if (slot == from) {
            return slot;
        }
        from = slot;
    }
}

bool QueryBudget::AimedNowLocked(Steady::time_point now) const {
    return std::any_of(m_held.begin(), m_held.end(), [&](const auto& entry) {
        return now >= entry.second.at - m_giveWay && now < entry.second.at + seconds(1);
    });
}

void QueryBudget::CommitLocked(Steady::time_point slot) {
    m_recent.push_back(slot);
    while (static_cast<int>(m_recent.size()) > m_perSecond) {
        m_recent.pop_front();
    }
}

bool QueryBudget::Acquire(const std::stop_token& stop, bool* waited, bool aimed) {
    if (waited != nullptr) {
        *waited = false;
    }
    if (m_perSecond <= 0) {
        return !stop.stop_requested();
    }
    const auto asked = Steady::now();
    std::unique_lock lock(m_mutex);
    if (aimed && AimedNowLocked(asked)) {
        // Not in line: only the whole second can hold it back (the others gave way).
        const Steady::time_point slot = WholeSecondLocked(asked);
        if (m_changed.wait_until(lock, stop, slot, [] { return false; }) || stop.stop_requested()) {
            return false;
        }
        CommitLocked(std::max(slot, Steady::now()));
        return true;
    }
    const std::uint64_t ticket = ++m_lastTicket;
    m_line.push_back(ticket);
    auto leave = [&] {
        m_line.remove(ticket);
        m_changed.notify_all();
    };
    // Wait for the turn, then for the slot; a reservation that comes, moves or goes meanwhile
    // moves the slot.
    bool heldBack = m_line.front() != ticket;
    if (!m_changed.wait(lock, stop, [&] { return m_line.front() == ticket; })) {
        leave();
        return false;
    }
    for (;;) {
        const std::uint64_t version = m_version;
        const auto now = Steady::now();
        const Steady::time_point slot = FreeSlotLocked(std::max(now, m_next));
        if (slot <= now) {
            CommitLocked(now);
            m_next = now + m_interval;
            break;
        }
        heldBack = heldBack || slot > now + kSlack;
        // Woken at the slot or by a reservation change: either way it is worked out again.
        m_changed.wait_until(lock, stop, slot, [&] { return m_version != version; });
        if (stop.stop_requested()) {
            leave();
            return false;
        }
    }
    if (heldBack) {
        if (waited != nullptr) {
            *waited = true;
        }
        m_stretched.store(true);
    }
    leave();
    return true;
}

bool QueryBudget::TakeStretchNotice() {
    // The exchange lets one of several concurrent callers win, and the short circuit leaves the
    // notice untaken while nothing was held back.
    return m_stretched.load() && !m_noticeTaken.exchange(true);
}

QueryBudget::Reservation::Reservation(QueryBudget& budget, Steady::time_point at)
    : m_budget(budget) {
    std::lock_guard lock(m_budget.m_mutex);
    m_id = ++m_budget.m_lastId;
    m_budget.m_held[m_id] = Held{at};
    ++m_budget.m_version;
    m_budget.m_changed.notify_all();
}

void QueryBudget::Reservation::Move(Steady::time_point at) {
    std::lock_guard lock(m_budget.m_mutex);
    if (const auto held = m_budget.m_held.find(m_id); held != m_budget.m_held.end()) {
        held->second.at = at;
        ++m_budget.m_version;
        m_budget.m_changed.notify_all();
    }
}

void QueryBudget::Reservation::Release() {
    std::lock_guard lock(m_budget.m_mutex);
    if (m_budget.m_held.erase(m_id) > 0) {
        ++m_budget.m_version;
        m_budget.m_changed.notify_all();
    }
}

} // namespace ta
