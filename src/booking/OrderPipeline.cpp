#include "booking/OrderPipeline.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "booking/OrderSteps.h"
#include "booking/OrderTurn.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"

namespace ta {

namespace {

// Waits `duration` unless `stop` is requested first; true when it was.
bool WaitStopped(std::stop_token stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return stop.stop_requested();
}

OrderOutcome Outcome(std::string_view result, bool confirmSent, const std::stop_token& stop) {
    return OrderOutcome{std::string(result), confirmSent, stop.stop_requested()};
}

// A step failed: when the site's answer (the thread's last) is a refusal in its envelope, the
// outcome says so and what it means (a login gone, an order to pay first).
OrderOutcome StepFailed(std::string_view result, bool confirmSent, const std::stop_token& stop) {
    OrderOutcome outcome = Outcome(result, confirmSent, stop);
    const std::string& answer = BookingClient::LastAnswer();
    outcome.siteText = StepRefusalText(answer);
    outcome.refused = !outcome.siteText.empty() && !outcome.stopped;
    if (outcome.refused && SaysLoggedOut(answer)) {
        outcome.refused = false;
        outcome.loginLost = true;
    }
    outcome.unpaidOrder = outcome.refused && SaysUnpaidOrder(outcome.siteText);
    return outcome;
}

// The step's failure text with the site's reason, which "成功" is not.
std::string WithReason(std::string_view step, const std::string& reason) {
    return std::string(step) + (reason == "成功" ? "" : reason);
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
        return Outcome(kSubmitOrderRequestFailed, false, m_stop);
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

OrderPipeline::Ending OrderPipeline::StepEnd(std::string_view step,
                                             const std::string& reason) const {
    if (reason == "成功" && !m_stop.stop_requested()) {
        return std::nullopt;
    }
    return StepFailed(WithReason(step, reason), false, m_stop);
}

OrderPipeline::Ending OrderPipeline::CheckLogin() {
    const LoginCheck login = m_client.OrderLoginCheck(m_stop);
    if (login == LoginCheck::LoggedIn && !m_stop.stop_requested()) {
        return std::nullopt;
    }
    OrderOutcome outcome = Outcome(kCheckUserFailed, false, m_stop);
    outcome.loginLost = login == LoginCheck::LoggedOut;
    return outcome;
}

OrderPipeline::Ending OrderPipeline::ComposePassengers() {
    m_passengers = m_dialect.OrderPassengers(m_client, m_request, m_stop);
    if (m_passengers.kind == PassengerForm::Kind::Ready) {
        return std::nullopt;
    }
    // Nothing was sent.
    OrderOutcome outcome = Outcome(kPassengerNotListed, false, m_stop);
    outcome.passengerMissing = m_passengers.kind == PassengerForm::Kind::Missing;
    return outcome;
}

OrderPipeline::Ending OrderPipeline::SubmitRequest() {
    const std::string purpose(PurposeCodeFor(OrderTicketType(m_request)));
    const std::string answer = Exchange(
        m_dialect.SubmitOrderRequest(m_client.Origin(), m_request, m_backTrainDate, purpose));
    return StepEnd(kSubmitOrderRequestFailed, SubmitOrderRequestResult(answer));
}

OrderPipeline::Ending OrderPipeline::OpenOrderPage() {
    const std::string text = Exchange(m_dialect.OrderPage(m_client.Origin()));
    if (m_dialect.AsksSlideCheck(text)) {
        OrderOutcome outcome = Outcome(kSlidePasscodeStop, false, m_stop);
        outcome.handOver = true;
        return outcome;
    }
    InitDcValues page = ParseInitDc(text);
    if (page.leftTicketStr.empty() || m_stop.stop_requested()) {
        OrderOutcome outcome = Outcome(kInitDcFailed, false, m_stop);
        // The site's error page instead of the order page: it refuses this client.
        outcome.clientRefused = BookingClient::LastFailure() == RequestFailure::RedirectedAway;
        return outcome;
    }
    GrabRequest& r = m_request;
    if (!OrderPageMatches(page, r.trainCode, r.trainDate)) {
        return Outcome(kOrderPageMismatch, false, m_stop);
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
    if (Ending end = StepEnd(kCheckOrderInfoFailed, CheckOrderInfoResult(answer))) {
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
    return StepEnd(kGetQueueCountFailed, GetQueueCountResult(answer));
}

OrderPipeline::Ending OrderPipeline::Confirm(BookingClient::OrderTurn& turn) {
    const std::string answer = Exchange(m_dialect.Confirm(m_client.Origin(), m_request));
    // The site has taken this order from its page: the next order may build its own.
    turn.Release();
    const std::string reason = ConfirmSingleForQueueResult(answer);
    if (reason == "成功") {
        return std::nullopt;
    }
    // From here on the order may be queued on the site even when no answer came.
    if (!ConfirmRefused(answer)) {
        // No answer, an error page or a broken body: the site may have queued the order.
        return Outcome(kConfirmQueueOpen, true, m_stop);
    }
    OrderOutcome outcome = StepFailed(std::string(kConfirmQueueFailed) + reason, true, m_stop);
    outcome.busyAtConfirm =
        outcome.refused && outcome.siteText.find("系统繁忙") != std::string::npos;
    return outcome;
}

OrderOutcome OrderPipeline::AwaitOrder() {
    GrabRequest& r = m_request;
    r.orderId.clear();
    if (m_stop.stop_requested()) {
        return Outcome(kWaitTimeFailed, true, m_stop);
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
        return Outcome(kWaitTimeFailed, true, m_stop);
    }
    if (m_client.ResultOrderForDcQueue(r.orderId, r.submitToken, m_stop) != "成功") {
        return Outcome(kResultOrderFailed, true, m_stop);
    }
    return Outcome(kOrderSuccess, true, m_stop);
}

} // namespace ta
