// The grab worker's orders: a pass over the seat plan of a train that shows seats, and what each
// order's outcome means for the task.
#include <algorithm>

#include "booking/BookingClient.h"
#include "booking/SeatCodes.h"
#include "booking/TrainQueryAnswer.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoopWorker.h"
#include "grab/GrabTexts.h"
#include "grab/SmsChoice.h"
#include "notify/GrabMessages.h"
#include "notify/SmsGateway.h"

namespace ta {

namespace {

// The count shows seats for every passenger of the order: a number must cover them all (one
// order takes seats for all or none); "有" and other texts are taken as enough.
bool HasSeatsFor(const std::string& count, std::size_t passengers) {
    if (!IsAvailable(count))
        return false;
    if (passengers <= 1 || count.empty() ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return true;
    return count.size() > 2 || static_cast<std::size_t>(std::stoi(count)) >= passengers;
}

} // namespace

bool GrabLoop::OrderPass(WorkerRun& run, std::string& refusal) {
    for (const auto& seat : run.plan) {
        const SeatTurn turn = TryOrder(run, seat, refusal);
        if (turn == SeatTurn::EndWorker) {
            return false;
        }
        if (turn == SeatTurn::EndPass) {
            break;
        }
    }
    return true;
}

GrabLoop::SeatTurn GrabLoop::TryOrder(WorkerRun& run, const SeatChoice& seat,
                                      std::string& refusal) {
    if (m_login.IsLost()) {
        return SeatTurn::EndPass; // no order without a login; the queries go on until it is back
    }
    if (!ShowsSeats(run.train, seat) ||
        !HasSeatsFor(run.train.*seat.count, run.passengers.size())) {
        return SeatTurn::NextSeat;
    }
    // After a login as another account a passenger of the task may not be there: the
    // site would refuse every order, so the task ends and says who.
    const BookingClient::PassengerCheck check = CheckPassengers(m_client, m_events, run);
    if (check == BookingClient::PassengerCheck::Waiting) {
        return SeatTurn::EndPass; // the new account's list is on its way
    }
    if (check == BookingClient::PassengerCheck::Missing) {
        return SeatTurn::EndWorker;
    }
    TakeTrainValues(run.request, run.train, seat.code);
    const std::uint64_t login = m_login.Generation();
    const OrderOutcome outcome = m_client.SubmitOrder(run.request, m_backTrainDate, run.stop);
    if (!run.request.wishNote.empty() && !run.wishNoted) {
        // Once per task: every later order of it goes the same way.
        run.wishNoted = true;
        m_events.AppendLog(run.request.wishNote + "\r\n");
    }
    return ReadOutcome(run, seat, outcome, login, refusal);
}

GrabLoop::SeatTurn GrabLoop::ReadOutcome(WorkerRun& run, const SeatChoice& seat,
                                         const OrderOutcome& outcome, std::uint64_t login,
                                         std::string& refusal) {
    const GrabRequest& request = run.request;
    if (run.refusing && !outcome.Is(OrderOutcomeKind::Refused) && !outcome.stopped) {
        // The site takes this client's order steps again.
        run.refusing = false;
        run.refusalPause.Reset();
        m_events.AppendLog(RefusalEndLine(request));
    }
    if (outcome.Is(OrderOutcomeKind::LoginLost)) {
        // Said once for the whole engine, not per worker and query.
        if (m_login.Lost(login)) {
            m_events.AppendLog(kLoginLostLine);
            m_events.LoginLost(login);
        }
        return SeatTurn::EndPass;
    }
    if (EndsTask(run, seat, outcome)) {
        return SeatTurn::EndWorker;
    }
    if (!outcome.Refused(OrderRefusal::BusyAtConfirm)) {
        run.busyConfirms = 0;
    }
    if (outcome.Refused(OrderRefusal::UnpaidOrder)) {
        // Every task of this login waits for the order to be paid or cancelled.
        m_client.HoldForUnpaidOrder(true);
        NoteHold(outcome.siteText);
        return SeatTurn::EndPass;
    }
    if (outcome.Is(OrderOutcomeKind::Refused)) {
        // The next seat type of this query may still be taken; the pause comes when the
        // pass ends on a refusal.
        refusal = outcome.siteText;
        return SeatTurn::NextSeat;
    }
    refusal.clear();
    return SeatTurn::NextSeat;
}

bool GrabLoop::EndsTask(WorkerRun& run, const SeatChoice& seat, const OrderOutcome& outcome) {
    const GrabRequest& request = run.request;
    if (outcome.Is(OrderOutcomeKind::Ordered)) {
        ReportOrdered(run, seat);
        return true;
    }
    if (outcome.Is(OrderOutcomeKind::PassengerMissing)) {
        run.finalState = TaskState{TaskStatus::Failed, {}, kPassengerMissingReason};
        m_events.AppendLog(PassengerMissingLine(request));
        return true;
    }
    if (outcome.Is(OrderOutcomeKind::HandOver)) {
        // Only a browser can go on (the site asks for its slide check): said once, and
        // the task ends instead of asking again and again.
        run.finalState = TaskState{TaskStatus::ManualCheck, {}, {}};
        m_events.AppendLog(outcome.result);
        return true;
    }
    if (outcome.Is(OrderOutcomeKind::MayExist)) {
        // Queued but not confirmed here: the order may exist on the site.
        run.finalState = TaskState{TaskStatus::ManualCheck, {}, {}};
        m_events.AppendLog(GrabManualCheckLine(request));
        return true;
    }
    if (outcome.Is(OrderOutcomeKind::Stopped) || run.stop.stop_requested()) {
        return true;
    }
    const bool refusedClient = outcome.Is(OrderOutcomeKind::ClientRefused);
    if (refusedClient || (outcome.Refused(OrderRefusal::BusyAtConfirm) &&
                          ++run.busyConfirms >= m_pauses.busyConfirmsToStop)) {
        // Asking again would only hammer the site: the traveller goes on in the browser.
        run.finalState = TaskState{TaskStatus::Failed, {}, kClientRefusedReason};
        m_events.AppendLog(ClientRefusedLine(request, refusedClient ? "订单页面被转到了网站的错误页"
                                                                    : outcome.siteText));
        m_events.ClientRefused(run.id);
        return true;
    }
    return false;
}

void GrabLoop::ReportOrdered(WorkerRun& run, const SeatChoice& seat) {
    const GrabRequest& request = run.request;
    // Reported at once, before the text message: the list keeps it from now on.
    run.finalState = TaskState{TaskStatus::Succeeded, request.orderId, {}};
    m_events.ShowStatus(run.id, run.finalState);
    m_events.AppendLog(GrabSuccessLine(request));
    m_events.OrderPlaced(request);
    run.waitlist->GrabWon(run.stop);
    const SmsChoice::Value sms = m_smsChoice.Get();
    if (sms.notify) {
        const SmsOutcome sent = m_sms.SendSms(
            sms.mobile,
            GrabSuccessMessage(PassengerNames(request), request.trainDate, request.trainCode),
            run.stop);
        if (!sent.error.empty()) {
            m_events.AppendLog(SmsNotSentLine(sent.error));
        }
    }
    if (seat.code == "1") {
        m_events.SetStartEnabled(true);
    }
}

bool GrabLoop::PauseAfterRefusal(WorkerRun& run, const std::string& refusal) {
    if (!run.refusing) {
        run.refusing = true;
        m_events.AppendLog(RefusalStartLine(run.request, refusal));
    }
    const auto until = std::chrono::steady_clock::now() + run.refusalPause.Next();
    if (!CountDown(run.stop, run.id, until,
                   [&](long long seconds) { return RefusalRowText(refusal, seconds); })) {
        return false;
    }
    m_events.ShowStatus(run.id, TaskState{TaskStatus::Running, {}, {}});
    return true;
}

} // namespace ta
