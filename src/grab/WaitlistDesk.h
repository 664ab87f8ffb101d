#pragma once
// The account's side of the grab workers' 候补: one unpaid 候补 per account, and the account's
// 候补 lists, asked for all workers at most once a watch period.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

#include "booking/today/WaitlistOrders.h"
#include "grab/TaskWaitlist.h"

namespace ta {

class BookingClient;

// What the workers of one login share: what became of each task's 候补 when it was started, the
// one unpaid 候补 the account may have, and the account's 候补 lists, fetched for all at most
// once a watch period.
class WaitlistDesk {
public:
    explicit WaitlistDesk(std::chrono::milliseconds watchEvery = std::chrono::seconds(60))
        : m_watchEvery(watchEvery) {}

    // The task's 候补 as its record holds it at Start (one already made is not made again; an
    // unpaid one holds the account's place).
    void SetState(int taskId, WaitlistState state);
    WaitlistState StateOf(int taskId) const;
    // A grab that wins cancels the task's 候补 at once instead of offering it.
    void SetCancelOnGrabWin(bool atOnce) { m_cancelAtOnce.store(atOnce); }
    bool CancelOnGrabWin() const { return m_cancelAtOnce.load(); }
    std::chrono::milliseconds WatchEvery() const { return m_watchEvery; }

    // Task `taskId` may submit: no other task holds the account's unpaid 候补 or is submitting.
    bool Claim(int taskId);
    // The task's 候补 is prepaid, ended or was never made: another task may submit.
    void Release(int taskId);

    // Both lists of the account (待兑现 first), fetched when the last fetch is older than the
    // watch period; nullopt when the site gave no list.
    std::optional<std::vector<WaitlistOrder>> Orders(BookingClient& client,
                                                     const std::stop_token& stop);

private:
    const std::chrono::milliseconds m_watchEvery;
    std::atomic<bool> m_cancelAtOnce{false};
    mutable std::mutex m_mutex; // guards the members below
    std::vector<std::pair<int, WaitlistState>> m_states;
    int m_unpaidHolder = 0;  // the task whose 候补 awaits its prepayment (0: none)
    std::mutex m_fetchMutex; // one fetch at a time; the others take its result
    std::chrono::steady_clock::time_point m_fetched{};
    std::optional<std::vector<WaitlistOrder>> m_orders;
};

} // namespace ta
