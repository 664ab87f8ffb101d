#include "booking/OrderPipeline.h"
#include "datetime/StopWait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "booking/OrderSteps.h"
#include "booking/OrderTurn.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"

namespace ta {

namespace {

// How the pipeline ended as `kind`: a stop turns an end that settles nothing into Stopped, or
// into MayExist once the confirmation went out.
OrderOutcome Ended(OrderOutcomeKind kind, std::string_view result, bool confirmSent,
                   const std::stop_token& stop) {
    OrderOutcome outcome{kind, std::string(result)};
    outcome.confirmSent = confirmSent;
    outcome.stopped = stop.stop_requested();
    const bool settled = kind == OrderOutcomeKind::Ordered || kind == OrderOutcomeKind::LoginLost ||
                         kind == OrderOutcomeKind::PassengerMissing ||
                         kind == OrderOutcomeKind::HandOver || kind == OrderOutcomeKind::MayExist;
    if (outcome.stopped && !settled) {
        outcome.kind = confirmSent ? OrderOutcomeKind::MayExist : OrderOutcomeKind::Stopped;
    }
    return outcome;
}

// A step failed: when the site's answer (the thread's last) is a refusal in its envelope, the
// outcome says so and what it means (a login gone, an order to pay first).
OrderOutcome StepFailed(std::string_view result, bool confirmSent, const std::stop_token& stop) {
    const std::string& answer = BookingClient::LastAnswer();
    std::string siteText = StepRefusalText(answer);
    OrderOutcomeKind kind = OrderOutcomeKind::Failed;
    if (!siteText.empty()) {
        kind = SaysLoggedOut(answer) ? OrderOutcomeKind::LoginLost : OrderOutcomeKind::Refused;
    }
    OrderOutcome outcome = Ended(kind, result, confirmSent, stop);
    if (outcome.stopped && kind == OrderOutcomeKind::LoginLost) {
        // A stopped step says nothing of the login.
        outcome.kind = confirmSent ? OrderOutcomeKind::MayExist : OrderOutcomeKind::Stopped;
    }
    if (outcome.kind == OrderOutcomeKind::Refused) {
        outcome.refusal =
            SaysUnpaidOrder(siteText) ? OrderRefusal::UnpaidOrder : OrderRefusal::Other;
    }
    outcome.siteText = std::move(siteText);
    return outcome;
}

} // namespace

OrderPipeline::OrderPipeline(BookingClient& client, GrabRequest& request, std::string backTrainDate,
                             std::stop_token stop)
    : m_client(client), m_dialect(client.Dialect()), m_request(request),
      m_backTrainDate(std::move(backTrainDate)), m_stop(std::move(stop)) {}

OrderOutcome OrderPipeline::Run() {
    // A stop between two steps ends the pipeline with the text of the step that did not run.
    if (Ending end = CheckLogin()) {
        return *end;
    }
    if (Ending end = ComposePassengers()) {
        return *end;
    }
    BookingClient::OrderTurn turn(m_client, m_stop);
    if (!turn.Held()) {
        return Ended(OrderOutcomeKind::Failed, kSubmitOrderRequestFailed, false, m_stop);
    }
    for (Ending (OrderPipeline::*stage)() :
         {&OrderPipeline::SubmitRequest, &OrderPipeline::OpenOrderPage, &OrderPipeline::CheckOrder,
          &OrderPipeline::CountQueue}) {
        if (Ending end = (this->*stage)()) {
            return *end;
        }
    }
    if (Ending end = Confirm(turn)) {
        return *end;
    }
    return AwaitOrder();
}

std::string OrderPipeline::Exchange(const SiteRequest& request) {
    return m_client.Exchange(request, m_stop);
}

OrderPipeline::Ending OrderPipeline::StepEnd(std::string_view step, const StepResult& read) const {
    if (read.ok && !m_stop.stop_requested()) {
        return std::nullopt;
    }
    // The step's failure text with the site's reason (none when it passed but a stop came).
    return StepFailed(std::string(step) + (read.ok ? "" : read.reason), false, m_stop);
}

OrderPipeline::Ending OrderPipeline::CheckLogin() {
    const LoginCheck login = m_client.OrderLoginCheck(m_stop);
    if (login == LoginCheck::LoggedIn && !m_stop.stop_requested()) {
        return std::nullopt;
    }
    return Ended(login == LoginCheck::LoggedOut ? OrderOutcomeKind::LoginLost
                                                : OrderOutcomeKind::Failed,
                 kCheckUserFailed, false, m_stop);
}

OrderPipeline::Ending OrderPipeline::ComposePassengers() {
    m_passengers = m_dialect.OrderPassengers(m_client, m_request, m_stop);
    if (m_passengers.kind == PassengerForm::Kind::Ready) {
        return std::nullopt;
    }
    // Nothing was sent. Without a list (its load failed) a later order tries anew.
    return Ended(m_passengers.kind == PassengerForm::Kind::Missing
                     ? OrderOutcomeKind::PassengerMissing
                     : OrderOutcomeKind::Failed,
                 kPassengerNotListed, false, m_stop);
}

OrderPipeline::Ending OrderPipeline::SubmitRequest() {
    const std::string purpose(PurposeCodeFor(OrderTicketType(m_request)));
    const std::string answer = Exchange(
        m_dialect.SubmitOrderRequest(m_client.Origin(), m_request, m_backTrainDate, purpose));
    return StepEnd(kSubmitOrderRequestFailed, ReadSubmitOrderRequest(answer));
}

OrderPipeline::Ending OrderPipeline::OpenOrderPage() {
    const std::string text = Exchange(m_dialect.OrderPage(m_client.Origin()));
    if (m_dialect.AsksSlideCheck(text)) {
        return Ended(OrderOutcomeKind::HandOver, kSlidePasscodeStop, false, m_stop);
    }
    InitDcValues page = ParseInitDc(text);
    if (page.leftTicketStr.empty() || m_stop.stop_requested()) {
        // The site's error page instead of the order page: it refuses this client.
        const bool refused = BookingClient::LastFailure() == RequestFailure::RedirectedAway;
        return Ended(refused ? OrderOutcomeKind::ClientRefused : OrderOutcomeKind::Failed,
                     kInitDcFailed, false, m_stop);
    }
    GrabRequest& r = m_request;
    if (!OrderPageMatches(page, r.trainCode, r.trainDate)) {
        return Ended(OrderOutcomeKind::Failed, kOrderPageMismatch, false, m_stop);
    }
    r.submitToken = std::move(page.submitToken);
    r.orderLeftTicketStr = std::move(page.leftTicketStr);
    r.orderTrainDate = std::move(page.trainDateValue);
    r.keyCheckIsChange = std::move(page.keyCheckIsChange);
    r.orderTrainLocation = m_dialect.OrderTrainLocation(std::move(page.trainLocation));
    r.passengerTicketStr = m_passengers.ticketStr;
    r.oldPassengerStr = m_passengers.oldStr;
    return std::nullopt;
}

OrderPipeline::Ending OrderPipeline::CheckOrder() {
    const std::string answer = Exchange(m_dialect.CheckOrderInfo(m_client.Origin(), m_request));
    if (Ending end = StepEnd(kCheckOrderInfoFailed, ReadCheckOrderInfo(answer))) {
        return end;
    }
    // Wishes the site does not take for this seat type would have the order refused: the order
    // goes on without them.
    GrabRequest& r = m_request;
    WishPlan wishes = PlanWishes(PassengersOf(r), r.seatType, r.trainCode, ReadChoiceOffer(answer));
    r.chooseSeats = std::move(wishes.chooseSeats);
    r.seatDetailType = std::move(wishes.seatDetailType);
    r.wishNote = std::move(wishes.note);
    return std::nullopt;
}

OrderPipeline::Ending OrderPipeline::CountQueue() {
    const std::string answer = Exchange(m_dialect.QueueCount(m_client.Origin(), m_request));
    return StepEnd(kGetQueueCountFailed, ReadQueueCount(answer));
}

OrderPipeline::Ending OrderPipeline::Confirm(BookingClient::OrderTurn& turn) {
    const std::string answer = Exchange(m_dialect.Confirm(m_client.Origin(), m_request));
    // The site has taken this order from its page: the next order may build its own.
    turn.Release();
    const StepResult read = ReadConfirm(answer);
    if (read.ok) {
        return std::nullopt;
    }
    // From here on the order may be queued on the site even when no answer came.
    if (!ConfirmRefused(answer)) {
        // No answer, an error page or a broken body: the site may have queued the order.
        return Ended(OrderOutcomeKind::MayExist, kConfirmQueueOpen, true, m_stop);
    }
    OrderOutcome outcome = StepFailed(std::string(kConfirmQueueFailed) + read.reason, true, m_stop);
    if (outcome.Refused(OrderRefusal::Other) &&
        outcome.siteText.find("系统繁忙") != std::string::npos) {
        outcome.refusal = OrderRefusal::BusyAtConfirm;
    }
    return outcome;
}

OrderOutcome OrderPipeline::AwaitOrder() {
    GrabRequest& r = m_request;
    r.orderId.clear();
    if (m_stop.stop_requested()) {
        return Ended(OrderOutcomeKind::MayExist, kWaitTimeFailed, true, m_stop);
    }
    // The answer of the report changes nothing here.
    if (const std::optional<SiteRequest> report = m_dialect.QueuedReport(m_client.Origin(), r)) {
        Exchange(*report);
    }
    for (int poll = 0; poll < 3 && !m_stop.stop_requested(); ++poll) {
        r.orderId = m_client.QueryOrderWaitTime("dc", r.submitToken, m_stop);
        if (!r.orderId.empty() || WaitStopped(m_stop, m_client.OrderPollInterval())) {
            break;
        }
    }
    if (r.orderId.empty() || m_stop.stop_requested()) {
        return Ended(OrderOutcomeKind::MayExist, kWaitTimeFailed, true, m_stop);
    }
    if (!m_client.ResultOrderForDcQueue(r.orderId, r.submitToken, m_stop).ok) {
        return Ended(OrderOutcomeKind::MayExist, kResultOrderFailed, true, m_stop);
    }
    return Ended(OrderOutcomeKind::Ordered, {}, true, m_stop);
}

} // namespace ta
