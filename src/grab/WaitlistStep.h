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
#include "grab/WaitlistDesk.h"

namespace ta {

class BookingClient;
class GrabEvents;
class LoginWatch;

// The seat code to wait for on `train`: empty unless the row takes 候补 (field 37 "1") for a
// wanted seat type not closed in field 38, and, for WhenSoldOut, every wanted seat type the
// train sells shows 无.
std::string WaitlistSeatFor(const TrainRow& train, const std::vector<SeatChoice>& plan,
                            WaitlistMode mode);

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
