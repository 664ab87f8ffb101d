// Today's order pipeline: the 2024 forms, the masked passengers sent back with allEncStr,
// basedata/log, and a stop when the order page asks for the slide check.
#include "booking/BookingClient.h"

#include <algorithm>

#include "booking/HeaderBlocks.h"
#include "booking/OrderPipeline.h"
#include "booking/OrderSteps.h"
#include "booking/OrderTurn.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"
#include "booking/today/TodayOrderSteps.h"
#include "text/Encoding.h"

namespace ta {

namespace {

// Ends an order that this pipeline does not carry further by itself: a passenger missing from the
// site's list, or a page that asks for the slide check. Both come before the confirm request,
// hence the false.
OrderOutcome HandOver(std::string_view result, const std::stop_token& stop) {
    OrderOutcome outcome = Outcome(result, false, stop);
    outcome.handOver = true;
    return outcome;
}

} // namespace

OrderOutcome BookingClient::SubmitOrderToday(GrabRequest& r, const std::string& backTrainDate,
                                             std::stop_token stop) {
    const LoginCheck login = OrderLoginCheck(stop);
    if (login != LoginCheck::LoggedIn || stop.stop_requested()) {
        OrderOutcome outcome = Outcome(kCheckUserFailed, false, stop);
        outcome.loginLost = login == LoginCheck::LoggedOut;
        return outcome;
    }
    // Every passenger of the task as the site listed it at login: masked document and mobile,
    // allEncStr. One missing fails the whole order: a family is not split.
    std::string passengerTicketStr;
    std::string oldPassengerStr;
    std::vector<PassengerRecord> listed = Passengers();
    const std::vector<OrderPassenger> passengers = PassengersOf(r);
    const auto find = [&listed](const OrderPassenger& wanted) -> const PassengerRecord* {
        for (const PassengerRecord& p : listed) {
            if (p.passenger_name == wanted.passengerName && p.passenger_id_no == wanted.idNumber &&
                !p.allEncStr.empty()) {
                return &p;
            }
        }
        return nullptr;
    };
    if (PassengerListFailed() && !std::all_of(passengers.begin(), passengers.end(),
                                              [&](const auto& p) { return find(p); })) {
        // The load after the login failed (a busy site): the list is loaded again, not taken for
        // one without the passenger.
        std::vector<PassengerRecord> reloaded;
        if (LoadPassengers(reloaded, stop) == "成功") {
            listed = std::move(reloaded);
        }
    }
    for (const OrderPassenger& wanted : passengers) {
        const PassengerRecord* passenger = find(wanted);
        if (passenger == nullptr) {
            // Nothing was sent. Without a list (its load failed again) a later order tries anew.
            OrderOutcome outcome = Outcome(kPassengerNotListed, false, stop);
            outcome.passengerMissing = !PassengerListFailed();
            return outcome;
        }
        passengerTicketStr += (passengerTicketStr.empty() ? "" : "_") +
                              TodayPassengerTicketStr(r.seatType, wanted.ticketType, *passenger);
        oldPassengerStr += TodayOldPassengerStr(*passenger);
    }

    OrderTurn turn(*this, stop);
    if (!turn.Held()) {
        return Outcome(kSubmitOrderRequestFailed, false, stop);
    }

    const std::string fromQuery = TodayXhrHeaders(m_origin, kQueryPage, true);
    const std::string ajax = TodayXhrHeaders(m_origin, kOrderPage, true);
    std::string reason = SubmitOrderRequestResult(
        Send("/otn/leftTicket/submitOrderRequest", "POST",
             TodaySubmitOrderBody(r.secretStr, r.trainDate, backTrainDate,
                                  PurposeCodeFor(OrderTicketType(r)), r.fromStationName,
                                  r.toStationName, r.bedLevelInfo, r.seatDiscountInfo),
             fromQuery, stop));
    if (reason != "成功" || stop.stop_requested()) {
        return StepFailed(WithReason(kSubmitOrderRequestFailed, reason), false, stop);
    }
    const std::string pageText =
        Send("/otn/confirmPassenger/initDc", "POST",
             "_json_att=", TodayPageHeaders(m_origin, kQueryPage, true), stop);
    if (SlidePasscodeRequired(pageText)) {
        return HandOver(kSlidePasscodeStop, stop);
    }
    InitDcValues page = ParseInitDc(pageText);
    if (page.leftTicketStr.empty() || stop.stop_requested()) {
        OrderOutcome outcome = Outcome(kInitDcFailed, false, stop);
        // The site's error page instead of the order page: it refuses this client.
        outcome.clientRefused = LastFailure() == RequestFailure::RedirectedAway;
        return outcome;
    }
    if (!OrderPageMatches(page, r.trainCode, r.trainDate)) {
        return Outcome(kOrderPageMismatch, false, stop);
    }
    r.submitToken = std::move(page.submitToken);
    r.orderLeftTicketStr = std::move(page.leftTicketStr);
    r.orderTrainDate = std::move(page.trainDateValue);
    r.keyCheckIsChange = std::move(page.keyCheckIsChange);
    r.orderTrainLocation = std::move(page.trainLocation);
    r.passengerTicketStr = passengerTicketStr;
    r.oldPassengerStr = oldPassengerStr;

    const std::string checked =
        Send("/otn/confirmPassenger/checkOrderInfo", "POST",
             TodayCheckOrderInfoBody(r.passengerTicketStr, r.oldPassengerStr, r.submitToken), ajax,
             stop);
    reason = CheckOrderInfoResult(checked);
    if (reason != "成功" || stop.stop_requested()) {
        return StepFailed(WithReason(kCheckOrderInfoFailed, reason), false, stop);
    }
    // Wishes the site does not take for this seat type would have the order refused: the order
    // goes on without them.
    WishPlan wishes = PlanWishes(passengers, r.seatType, r.trainCode, ReadChoiceOffer(checked));
    r.chooseSeats = std::move(wishes.chooseSeats);
    r.seatDetailType = std::move(wishes.seatDetailType);
    r.wishNote = std::move(wishes.note);
    reason = GetQueueCountResult(
        Send("/otn/confirmPassenger/getQueueCount", "POST",
             TodayQueueCountBody(r.orderTrainDate, r.trainNo, r.trainCode, r.seatType,
                                 r.fromTelecode, r.toTelecode, r.orderLeftTicketStr, kOrderPurpose,
                                 r.orderTrainLocation, r.submitToken),
             ajax, stop));
    if (reason != "成功" || stop.stop_requested()) {
        return StepFailed(WithReason(kGetQueueCountFailed, reason), false, stop);
    }
    const std::string confirm =
        Send("/otn/confirmPassenger/confirmSingleForQueue", "POST",
             TodayConfirmBody(r.passengerTicketStr, r.oldPassengerStr, kOrderPurpose,
                              r.keyCheckIsChange, r.orderLeftTicketStr, r.orderTrainLocation,
                              r.chooseSeats, r.seatDetailType, r.submitToken),
             ajax, stop);
    turn.Release();
    reason = ConfirmSingleForQueueResult(confirm);
    if (reason != "成功" && !ConfirmRefused(confirm)) {
        return Outcome(kConfirmQueueOpen, true, stop);
    }
    if (reason != "成功") {
        OrderOutcome outcome = StepFailed(std::string(kConfirmQueueFailed) + reason, true, stop);
        outcome.busyAtConfirm =
            outcome.refused && outcome.siteText.find("系统繁忙") != std::string::npos;
        return outcome;
    }
    // The browser reports the queued order before it polls; the answer changes nothing here.
    Send("/otn/basedata/log", "POST",
         "type=dc&_json_att=&REPEAT_SUBMIT_TOKEN=" + UrlEncode(r.submitToken, true, true), ajax,
         stop);
    r.orderId.clear();
    for (int poll = 0; poll < 3 && !stop.stop_requested(); ++poll) {
        r.orderId = QueryOrderWaitTime("dc", r.submitToken, stop);
        if (!r.orderId.empty() || WaitStopped(stop, m_pollInterval)) {
            break;
        }
    }
    if (r.orderId.empty() || stop.stop_requested()) {
        return Outcome(kWaitTimeFailed, true, stop);
    }
    if (ResultOrderForDcQueue(r.orderId, r.submitToken, stop) != "成功") {
        return Outcome(kResultOrderFailed, true, stop);
    }
    return Outcome(kOrderSuccess, true, stop);
}

} // namespace ta
