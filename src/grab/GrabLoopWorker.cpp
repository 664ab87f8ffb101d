// The grab worker of one task: it reads the task once, then takes one answer of its route after
// another until the task ends or it is stopped.
#include "grab/GrabLoopWorker.h"
#include "datetime/StopWait.h"

#include <condition_variable>
#include <functional>
#include <mutex>

#include "booking/LeftTicketAnswer.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"
#include "booking/TrainQueryAnswer.h"
#include "grab/GrabEvents.h"
#include "grab/GrabTexts.h"
#include "grab/OpeningWait.h"

namespace ta {

namespace {

struct ActiveCount {
    explicit ActiveCount(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~ActiveCount() { --m_count; }
    std::atomic<int>& m_count;
};

// A task that waits for an opening checks its passengers as it begins to wait and on every wake
// (a new login's list as soon as it is there); a missing one ends the wait.
std::function<bool()> PassengersStay(BookingClient& client, GrabEvents& events, WorkerRun& run) {
    return [&client, &events, &run] {
        return CheckPassengers(client, events, run) != BookingClient::PassengerCheck::Missing;
    };
}

} // namespace

BookingClient::PassengerCheck CheckPassengers(BookingClient& client, GrabEvents& events,
                                              WorkerRun& run) {
    bool waiting = false;
    const OrderPassenger* missing = nullptr;
    for (const OrderPassenger& p : run.passengers) {
        const BookingClient::PassengerCheck check =
            client.CheckPassenger(p.passengerName, p.idType, p.idNumber);
        waiting = waiting || check == BookingClient::PassengerCheck::Waiting;
        if (check == BookingClient::PassengerCheck::Missing && missing == nullptr)
            missing = &p;
    }
    if (missing == nullptr) {
        return waiting ? BookingClient::PassengerCheck::Waiting
                       : BookingClient::PassengerCheck::Listed;
    }
    run.finalState = TaskState{TaskStatus::Failed, {}, kPassengerMissingReason};
    GrabRequest named = run.request;
    named.passengerName = missing->passengerName;
    named.companions.clear();
    events.AppendLog(PassengerMissingLine(named));
    events.PassengerMissing(run.id, named);
    return BookingClient::PassengerCheck::Missing;
}

void GrabLoop::RunWorker(std::stop_token stop, int id, const TaskRow& row, bool waitForLogin) {
    ActiveCount active(m_active);
    TaskState finalState{TaskStatus::Stopped, {}, {}};
    struct ReportEnd {
        GrabEvents& events;
        int id;
        const TaskState& state;
        ~ReportEnd() { events.ShowStatus(id, state); }
    } reportEnd{m_events, id, finalState};
    // Ended before the row says so: the route's stream is left first.
    WorkerRun run(stop, id, finalState);
    if ((waitForLogin || m_login.IsLoggedOut()) && !m_login.Active()) {
        // Nothing is queried for a login that is not there yet.
        m_events.ShowStatus(id, TaskState{TaskStatus::LoginWait, {}, {}});
        if (!m_login.WaitActive(stop))
            return;
    }
    m_events.ShowStatus(id, TaskState{TaskStatus::Running, {}, {}});
    ReadTask(run, row);
    // A start time given by hand: nothing is queried before it. A task that grabs now checks its
    // passengers before its orders: a login as the right account meanwhile lets it order.
    if (!AwaitOpening(stop, id, nullptr, run.startTime, run.waited, run.aim,
                      PassengersStay(m_client, m_events, run))) {
        return;
    }
    run.aimed = run.waited;
    run.nextPause = m_pauses.afterEmptyPass;
    while (!stop.stop_requested()) {
        if (!GrabTurn(run))
            return;
    }
}

void GrabLoop::ReadTask(WorkerRun& run, const TaskRow& row) {
    run.request = RequestOf(row);
    run.plan = BuildSeatPlan(row.seats, run.request.trainCode);
    for (const auto& seat : run.plan) {
        run.request.seatPlan.push_back(seat.code);
    }
    run.startTime = row.startTime;
    run.waitlist = std::make_unique<WaitlistStep>(m_client, m_events, m_login, m_waitlist, run.id,
                                                  run.request, row.waitlist);
    const int student = StudentFlagFor(OrderTicketType(run.request));
    run.passengers = PassengersOf(run.request);
    run.stream = m_streams.Join(QueryRoute{run.request.trainDate, run.request.fromTelecode,
                                           run.request.toTelecode, student,
                                           m_pauses.shareRoutes ? 0 : run.id});
}

bool GrabLoop::GrabTurn(WorkerRun& run) {
    if (!AwaitQueryTurn(run)) {
        return false;
    }
    ++run.attempts;
    m_events.ShowAttempts(run.id, run.attempts);
    const std::optional<StreamAnswer> answer =
        run.stream->Next(run.stop, run.seen, run.nextPause,
                         run.aimed ? std::optional(StreamAim{run.aim.notBefore}) : std::nullopt);
    if (!answer || run.stop.stop_requested()) {
        return false;
    }
    run.seen = answer->number;
    if (answer->reply->pushback != Pushback::None) {
        return WaitOutPushback(run, *answer);
    }
    if (run.limited) {
        run.limited = false;
        m_events.ShowStatus(run.id, TaskState{TaskStatus::Running, {}, {}});
    }
    const TrainLookup found = ReadOneTrain(answer->reply->answer, run.request.trainCode, run.train);
    if (found.kind == TrainLookupKind::SiteMessage || found.kind == TrainLookupKind::NoAnswer) {
        // A spoiled answer (garbage, cut off, the site busy) is the route's, not this
        // train's: the stream asks again after its pause, for every task on it.
        run.nextPause = m_pauses.afterEmptyPass;
        return true;
    }
    if (!found.Found()) {
        run.aimed = false;
        run.aim.reservation.reset();
        return PauseFor(run.stop, m_pauses.afterFailedQuery);
    }
    return OnTrain(run);
}

bool GrabLoop::OnTrain(WorkerRun& run) {
    if (!AwaitOpening(run.stop, run.id, &run.train, run.startTime, run.waited, run.aim,
                      PassengersStay(m_client, m_events, run))) {
        return false;
    }
    if (run.waited) {
        run.aimed = true;
        return true; // the query that reaches the site just after the opening
    }
    // Just after the opening a row may still show 起售 (a query a little early, a cached
    // answer): the stream is asked again at once rather than after the usual pause, in the
    // budget's second held for it. Once the row shows the sale, the others have the budget.
    run.justPassed = OpeningJustPassed(run.train, m_client.Clock());
    if (!run.justPassed) {
        run.aimed = false;
        run.aim.reservation.reset();
    }
    if (const auto honoured = run.waitlist->Pass(run.stop, run.train, run.plan)) {
        run.finalState = TaskState{TaskStatus::Succeeded, *honoured, {}};
        return false; // the 候补 bought the ticket: no second one
    }
    if (run.waitlist->OnlyWaitlist()) {
        return run.waitlist->RestAfterPass(run.stop, m_pauses.afterEmptyPass, run.finalState);
    }
    std::string refusal; // the site's text when the pass's last order was refused
    if (!OrderPass(run, refusal)) {
        return false;
    }
    if (!refusal.empty() && !PauseAfterRefusal(run, refusal)) {
        return false;
    }
    run.nextPause = run.justPassed
                        ? std::min(m_pauses.afterEmptyPass, std::chrono::milliseconds(20))
                        : m_pauses.afterEmptyPass;
    return true;
}

} // namespace ta
