#pragma once
// The grab worker's 候补: submitted once per task when its wanted seats sell out (or at once for
// 只候补), at most one unpaid per account, watched with a light query about once a minute while
// the grab runs on; honoured first it ends the task with its order, and a grab that wins first
// has it cancelled (or offered for cancelling).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "booking/GrabRequest.h"
#include "booking/TrainRow.h"
#include "booking/today/WaitlistForms.h"
#include "booking/today/WaitlistOrders.h"
#include "booking/today/WaitlistSubmit.h"
#include "grab/SeatPlan.h"
#include "grab/TaskState.h"
#include "grab/TaskWaitlist.h"

namespace ta {

class BookingClient;
class GrabEvents;
class LoginWatch;

// The seat code to wait for on `train`: empty unless the row takes 候补 (field 37 "1") for a
// wanted seat type not closed in field 38, and, for WhenSoldOut, every wanted seat type the
// train sells shows 无.
std::string WaitlistSeatFor(const TrainRow& train, const std::vector<SeatChoice>& plan,
                            WaitlistMode mode);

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

// One worker's 候补.
class WaitlistStep {
public:
    WaitlistStep(BookingClient& client, GrabEvents& events, LoginWatch& login, WaitlistDesk& desk,
                 int taskId, const GrabRequest& request, const WaitlistPlan& plan);
    ~WaitlistStep();
    WaitlistStep(const WaitlistStep&) = delete;
    WaitlistStep& operator=(const WaitlistStep&) = delete;

    // The grab itself orders nothing (只候补).
    bool OnlyWaitlist() const { return m_plan.mode == WaitlistMode::Only; }
    // An 只候补 worker between passes: once its 候补 is made only the watch needs the train, so
    // it rests a watch period (else `usual`). False when the worker ends: stopped, or its 候补
    // ended without a ticket or was refused for good (`finalState` then says so).
    bool RestAfterPass(const std::stop_token& stop, std::chrono::milliseconds usual,
                       TaskState& finalState) const;
    // One pass of the worker on a queried train: submits when due, watches when one was made.
    // The order number when the 候补 was honoured (the task is done), else nullopt.
    std::optional<std::string> Pass(const std::stop_token& stop, const TrainRow& train,
                                    const std::vector<SeatChoice>& plan);
    // The grab won: the 候补 is cancelled at once or offered for cancelling.
    void GrabWon(const std::stop_token& stop);
    const WaitlistState& State() const { return m_state; }

private:
    void Submit(const std::stop_token& stop, const TrainRow& train, const std::string& seat);
    std::vector<WaitlistTrain> ExtraTrains(const std::stop_token& stop, const std::string& seat);
    void Refused(const WaitlistOutcome& outcome, std::uint64_t login);
    std::optional<std::string> Watch(const std::stop_token& stop);
    std::string HonouredOrderNumber(const std::stop_token& stop);
    void Show();

    BookingClient& m_client;
    GrabEvents& m_events;
    LoginWatch& m_login;
    WaitlistDesk& m_desk;
    const int m_taskId;
    const GrabRequest& m_request;
    const WaitlistPlan m_plan;
    bool m_tried = false; // one 候补 per task: made, or refused for good
    std::chrono::steady_clock::time_point m_retryAt{}; // after a refusal that may pass
    WaitlistState m_state;
    std::chrono::steady_clock::time_point m_nextWatch{};
};

} // namespace ta
