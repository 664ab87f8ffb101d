#pragma once
// The program's query budget: at most so many remaining-ticket queries a second, shared by every
// query stream. Slots are handed out in the order they are asked for, so streams that ask in
// turn share it evenly. A query aimed at a sale opening reserves its moment ahead: the others
// give way around it, and in the second after it the aimed route may ask again at its own pace.
// Over any whole second the budget holds for everybody together.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <stop_token>

namespace ta {

class QueryBudget {
public:
    using Steady = std::chrono::steady_clock;

    // 0: no limit.
    explicit QueryBudget(int perSecond = 5);

    int PerSecond() const { return m_perSecond; }
    // Waits for the next free slot; false when stopped first (the slot is given up). `waited`,
    // when given, says whether the budget held the caller back. An `aimed` caller inside a
    // reservation's second is served at once, bounded only by the whole-second budget; outside
    // one it waits in line like the others.
    bool Acquire(const std::stop_token& stop, bool* waited = nullptr, bool aimed = false);
    // True once, the first time the budget held a caller back since the last ResetNotice.
    bool TakeStretchNotice();
    void ResetNotice() { m_noticeTaken.store(false); }

    // Holds the moment `at` for a query aimed at an opening, from construction until Release
    // (or destruction): other callers send nothing from a little before it until it is released
    // or its second has passed. Move shifts it as the site's clock sharpens.
    class Reservation {
    public:
        Reservation(QueryBudget& budget, Steady::time_point at);
        ~Reservation() { Release(); }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        void Move(Steady::time_point at);
        void Release();

    private:
        QueryBudget& m_budget;
        std::uint64_t m_id = 0;
    };

private:
    struct Held {
        Steady::time_point at;
    };
    // When the next caller in line may send at the earliest `from`, given the reservations
    // and the slots of the last second.
    Steady::time_point FreeSlotLocked(Steady::time_point from) const;
    Steady::time_point WholeSecondLocked(Steady::time_point from) const;
    bool AimedNowLocked(Steady::time_point now) const;
    void CommitLocked(Steady::time_point slot);

    const int m_perSecond;
    const Steady::duration m_interval;
    // Before a reserved moment the others stop this early, leaving the aimed route room for the
    // query and a few quick re-asks within the whole-second budget.
    const Steady::duration m_giveWay;
    std::mutex m_mutex; // guards the members below
    std::condition_variable_any m_changed;
    Steady::time_point m_next{};     // the earliest slot of the next caller in line
    std::list<std::uint64_t> m_line; // tickets of the callers in line, the one served first
    std::uint64_t m_lastTicket = 0;
    std::deque<Steady::time_point> m_recent; // slots of the last second, oldest first
    std::map<std::uint64_t, Held> m_held;    // reservations by id
    std::uint64_t m_lastId = 0;
    std::uint64_t m_version = 0; // changes with every reservation change
    std::atomic<bool> m_stretched{false};
    std::atomic<bool> m_noticeTaken{false};
};

} // namespace ta
