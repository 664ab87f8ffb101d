#pragma once
// Inside the grab engine: what one worker read from its task when it began and what it carries
// from one query to the next. Only the engine's own files include this.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "booking/BookingClient.h"
#include "booking/GrabRequest.h"
#include "booking/TrainRow.h"
#include "datetime/StopWait.h"
#include "grab/Backoff.h"
#include "grab/GrabLoop.h"
#include "grab/QueryBudget.h"
#include "grab/QueryStream.h"
#include "grab/SeatPlan.h"
#include "grab/TaskState.h"
#include "grab/WaitlistStep.h"

namespace ta {

// The query aimed at an opening: its moment held in the budget, and the earliest send that
// reaches the site after the opening.
struct OpeningAim {
    std::optional<QueryBudget::Reservation> reservation;
    std::chrono::steady_clock::time_point notBefore{};
};

struct WorkerRun {
    WorkerRun(const std::stop_token& workerStop, int taskId, TaskState& endState)
        : stop(workerStop), id(taskId), finalState(endState) {}

    const std::stop_token& stop;
    const int id;
    // The task's state when the worker ends, however it ends: stopped unless an outcome came.
    TaskState& finalState;

    // Read from the task once.
    GrabRequest request;
    std::vector<SeatChoice> plan;
    std::vector<OrderPassenger> passengers;
    std::string startTime;
    // Every task on this route reads the answers of one stream.
    std::shared_ptr<QueryStream> stream;

    TrainRow train;
    int attempts = 0;
    std::uint64_t seen = 0;
    bool limited = false; // the row says the site pushed back
    bool wishNoted = false;
    // The opening waited for, and whether the next query is the one aimed just after it.
    bool waited = false;
    OpeningAim aim;
    bool aimed = false;
    bool justPassed = false; // the train's opening has just passed
    std::chrono::milliseconds nextPause{};
    // A refused order step costs a pause that grows with every refusal in a row.
    Backoff refusalPause;
    bool refusing = false;
    int busyConfirms = 0; // 系统繁忙 at the confirmation, in a row
    // The task's 候补 (off unless its plan asks for one).
    std::unique_ptr<WaitlistStep> waitlist;
};

class GrabEvents;

// The account's passengers, as far as the client knows them; a missing one ends the task (the
// log, the window and the row say who).
BookingClient::PassengerCheck CheckPassengers(BookingClient& client, GrabEvents& events,
                                              WorkerRun& run);

} // namespace ta
