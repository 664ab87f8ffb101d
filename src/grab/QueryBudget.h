#pragma once
// The program's query budget: at most so many remaining-ticket queries a second, shared by every
// query stream. Slots are handed out in the order they are asked for, so streams that ask in
// turn share it evenly.

#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>

namespace ta {

class QueryBudget {
public:
    // 0: no limit.
    explicit QueryBudget(int perSecond = 5);

    int PerSecond() const { return m_perSecond; }
    // Waits for the next free slot; false when stopped first (the slot is given up). `waited`,
    // when given, says whether the budget held the caller back.
    bool Acquire(const std::stop_token& stop, bool* waited = nullptr);
    // True once, the first time the budget held a caller back since the last ResetNotice.
    bool TakeStretchNotice();
    void ResetNotice() { m_noticeTaken.store(false); }

private:
    const int m_perSecond;
    const std::chrono::steady_clock::duration m_interval;
    std::mutex m_mutex; // guards m_next
    std::chrono::steady_clock::time_point m_next{};
    std::atomic<bool> m_stretched{false};
    std::atomic<bool> m_noticeTaken{false};
};

} // namespace ta
