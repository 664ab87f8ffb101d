// The order pipeline: eight requests from checkUser to resultOrderForDcQueue.
#include "booking/BookingClient.h"
#include "booking/HeaderBlocks.h"
#include "booking/OrderPipeline.h"
#include "booking/OrderSteps.h"
#include "booking/OrderTurn.h"
#include "booking/SeatCodes.h"
#include "datetime/Timestamp.h"
#include "text/Encoding.h"
#include "text/SiteDate.h"

namespace ta {

std::string BookingClient::CheckUser(std::stop_token stop) {
    return CheckUserResult(
        Send("/otn/login/checkUser", "POST", "_json_att=", StepHeaders(kQueryPage), stop));
}

LoginCheck BookingClient::CheckLogin(std::stop_token stop) {
    return ReadLoginCheck(
        Send("/otn/login/checkUser", "POST", "_json_att=", StepHeaders(kQueryPage), stop));
}

void BookingClient::NoteLoginWatched(std::chrono::steady_clock::time_point sent, bool loggedIn) {
    m_loginConfirmed.store(loggedIn ? sent.time_since_epoch().count() : 0);
}

LoginCheck BookingClient::OrderLoginCheck(std::stop_token stop) {
    const std::chrono::steady_clock::time_point confirmed{
        std::chrono::steady_clock::duration(m_loginConfirmed.load())};
    if (confirmed.time_since_epoch().count() != 0 &&
        std::chrono::steady_clock::now() - confirmed <= kLoginCheckFresh) {
        return LoginCheck::LoggedIn;
    }
    return CheckLogin(stop);
}

void BookingClient::WarmConnections(std::size_t count, std::stop_token stop) {
    // As the browser asks for the query page, with this road's headers.
    m_session.Warm(m_origin + "/otn/leftTicket/init", Dialect().WarmHeaders(m_origin), count, stop);
}

std::string
BookingClient::SubmitOrderRequest(const std::string& secretStr, const std::string& trainDate,
                                  const std::string& backTrainDate, const std::string& purposeCode,
                                  const std::string& fromStationName,
                                  const std::string& toStationName, std::stop_token stop) {
    const std::string body = "secretStr=" + secretStr + "&train_date=" + trainDate +
                             "&back_train_date=" + backTrainDate +
                             "&tour_flag=dc&purpose_codes=" + purposeCode +
                             "&query_from_station_name=" + fromStationName +
                             "&query_to_station_name=" + toStationName + "&undefined";
    return SubmitOrderRequestResult(
        Send("/otn/leftTicket/submitOrderRequest", "POST", body, AjaxHeaderBlock(m_origin), stop));
}

std::string BookingClient::InitDc(std::string& submitToken, std::string& leftTicketStr,
                                  std::string& trainDateValue, std::string& keyCheckIsChange,
                                  std::stop_token stop) {
    InitDcValues values = LoadOrderPage(stop);
    submitToken = std::move(values.submitToken);
    leftTicketStr = std::move(values.leftTicketStr);
    trainDateValue = std::move(values.trainDateValue);
    keyCheckIsChange = std::move(values.keyCheckIsChange);
    return leftTicketStr.empty() ? "失败" : "成功";
}

InitDcValues BookingClient::LoadOrderPage(std::stop_token stop) {
    return ParseInitDc(Send("/otn/confirmPassenger/initDc", "POST",
                            "_json_att=", AjaxHeaderBlock(m_origin), stop));
}

std::string BookingClient::CheckOrderInfo(const std::string& seatType,
                                          const std::string& ticketType, const std::string& name,
                                          const std::string& passengerType,
                                          const std::string& idType, const std::string& idNumber,
                                          std::string& passengerTicketStr,
                                          std::string& oldPassengerStr,
                                          const std::string& submitToken, std::stop_token stop) {
    return CheckOrderInfo(
        seatType, {OrderPassenger{name, passengerType, ticketType, idType, idNumber, {}, {}}},
        passengerTicketStr, oldPassengerStr, submitToken, nullptr, stop);
}

std::string BookingClient::CheckOrderInfo(const std::string& seatType,
                                          const std::vector<OrderPassenger>& passengers,
                                          std::string& passengerTicketStr,
                                          std::string& oldPassengerStr,
                                          const std::string& submitToken, ChoiceOffer* offer,
                                          std::stop_token stop) {
    passengerTicketStr = PassengerTicketStrOf(seatType, passengers);
    oldPassengerStr = OldPassengerStrOf(passengers);
    const std::string body =
        "cancel_flag=2&bed_level_order_num=000000000000000000000000000000&passengerTicketStr=" +
        passengerTicketStr + "&oldPassengerStr=" + oldPassengerStr +
        "&tour_flag=dc&randCode=&whatsSelect=1&_json_att=&REPEAT_SUBMIT_TOKEN=" + submitToken;
    const std::string answer =
        Send("/otn/confirmPassenger/checkOrderInfo", "POST", body, AjaxHeaderBlock(m_origin), stop);
    if (offer != nullptr)
        *offer = ReadChoiceOffer(answer);
    return CheckOrderInfoResult(answer);
}

std::string BookingClient::GetQueueCount(
    const std::string& trainDateValue, const std::string& trainNo, const std::string& trainCode,
    const std::string& seatType, const std::string& fromTelecode, const std::string& toTelecode,
    const std::string& leftTicket, const std::string& purposeCode, const std::string& trainLocation,
    const std::string& submitToken, std::stop_token stop) {
    const std::string body = "train_date=" + QueueDateText(trainDateValue) +
                             "&train_no=" + trainNo + "&stationTrainCode=" + trainCode +
                             "&seatType=" + seatType + "&fromStationTelecode=" + fromTelecode +
                             "&toStationTelecode=" + toTelecode + "&leftTicket=" + leftTicket +
                             "&purpose_codes=" + purposeCode + "&train_location=" + trainLocation +
                             "&_json_att=&REPEAT_SUBMIT_TOKEN=" + submitToken;
    return GetQueueCountResult(
        Send("/otn/confirmPassenger/getQueueCount", "POST", body, AjaxHeaderBlock(m_origin), stop));
}

std::string BookingClient::ConfirmSingleForQueue(
    const std::string& passengerTicketStr, const std::string& oldPassengerStr,
    const std::string& randCode, const std::string& purposeCode,
    const std::string& keyCheckIsChange, const std::string& leftTicketStr,
    const std::string& trainLocation, const std::string& chooseSeats,
    const std::string& seatDetailType, const std::string& roomType, const std::string& dwAll,
    const std::string& submitToken, std::stop_token stop, bool* refused) {
    const std::string body =
        "passengerTicketStr=" + passengerTicketStr + "&oldPassengerStr=" + oldPassengerStr +
        "&randCode=" + randCode + "&purpose_codes=" + purposeCode +
        "&key_check_isChange=" + keyCheckIsChange +
        "&leftTicketStr=" + UrlEncode(leftTicketStr, true, true) +
        "&train_location=" + trainLocation + "&choose_seats=" + chooseSeats +
        "&seatDetailType=" + seatDetailType + "&whatsSelect=1&roomType=" + roomType +
        "&dwAll=" + dwAll + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + submitToken;
    const std::string answer = Send("/otn/confirmPassenger/confirmSingleForQueue", "POST", body,
                                    AjaxHeaderBlock(m_origin), stop);
    if (refused != nullptr) {
        *refused = ConfirmRefused(answer);
    }
    return ConfirmSingleForQueueResult(answer);
}

std::string BookingClient::QueryOrderWaitTime(const std::string& tourFlag,
                                              const std::string& submitToken,
                                              std::stop_token stop) {
    return OrderIdOf(Send("/otn/confirmPassenger/queryOrderWaitTime?random=" + TimestampTextNow() +
                              "&tourFlag=" + tourFlag +
                              "&_json_att=&REPEAT_SUBMIT_TOKEN=" + submitToken,
                          "GET", {}, StepHeaders(kOrderPage, false), stop));
}

std::string BookingClient::ResultOrderForDcQueue(const std::string& orderId,
                                                 const std::string& submitToken,
                                                 std::stop_token stop) {
    return ResultOrderForDcQueueResult(
        Send("/otn/confirmPassenger/resultOrderForDcQueue", "POST",
             "orderSequence_no=" + orderId + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + submitToken,
             StepHeaders(kOrderPage), stop));
}

OrderOutcome BookingClient::SubmitOrder(GrabRequest& r, const std::string& backTrainDate,
                                        std::stop_token stop) {
    if (Protocol() == SiteProtocol::Today) {
        return SubmitOrderToday(r, backTrainDate, stop);
    }
    // A stop between two steps ends the pipeline with the text of the step that did not run.
    const LoginCheck login = OrderLoginCheck(stop);
    if (login != LoginCheck::LoggedIn || stop.stop_requested()) {
        OrderOutcome outcome = Outcome(kCheckUserFailed, false, stop);
        outcome.loginLost = login == LoginCheck::LoggedOut;
        return outcome;
    }
    OrderTurn turn(*this, stop);
    if (!turn.Held()) {
        return Outcome(kSubmitOrderRequestFailed, false, stop);
    }
    std::string reason = SubmitOrderRequest(r.secretStr, r.trainDate, backTrainDate,
                                            std::string(PurposeCodeFor(OrderTicketType(r))),
                                            r.fromStationName, r.toStationName, stop);
    if (reason != "成功" || stop.stop_requested()) {
        return StepFailed(WithReason(kSubmitOrderRequestFailed, reason), false, stop);
    }
    InitDcValues page = LoadOrderPage(stop);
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
    // The page names the train's location; older pages without it had the site take "H2".
    r.orderTrainLocation = page.trainLocation.empty() ? "H2" : std::move(page.trainLocation);
    const std::vector<OrderPassenger> passengers = PassengersOf(r);
    ChoiceOffer offer;
    reason = CheckOrderInfo(r.seatType, passengers, r.passengerTicketStr, r.oldPassengerStr,
                            r.submitToken, &offer, stop);
    if (reason != "成功" || stop.stop_requested()) {
        return StepFailed(WithReason(kCheckOrderInfoFailed, reason), false, stop);
    }
    reason = GetQueueCount(r.orderTrainDate, r.trainNo, r.trainCode, r.seatType, r.fromTelecode,
                           r.toTelecode, r.leftTicket, std::string(kOrderPurpose),
                           r.orderTrainLocation, r.submitToken, stop);
    if (reason != "成功" || stop.stop_requested()) {
        return StepFailed(WithReason(kGetQueueCountFailed, reason), false, stop);
    }
    // Wishes the site does not take for this seat type would have the order refused: the order
    // goes on without them.
    WishPlan wishes = PlanWishes(passengers, r.seatType, r.trainCode, offer);
    r.chooseSeats = std::move(wishes.chooseSeats);
    r.seatDetailType = std::move(wishes.seatDetailType);
    r.wishNote = std::move(wishes.note);
    bool refused = false;
    reason = ConfirmSingleForQueue(r.passengerTicketStr, r.oldPassengerStr, "",
                                   std::string(kOrderPurpose), r.keyCheckIsChange,
                                   r.orderLeftTicketStr, r.trainLocation, r.chooseSeats,
                                   r.seatDetailType, "00", "N", r.submitToken, stop, &refused);
    // The site has taken this order from its page: the next order may build its own.
    turn.Release();
    // From here on the order may be queued on the site even when no answer came.
    if (reason != "成功" && !refused) {
        // No answer, an error page or a broken body: the site may have queued the order.
        return Outcome(kConfirmQueueOpen, true, stop);
    }
    if (reason != "成功") {
        OrderOutcome outcome = StepFailed(std::string(kConfirmQueueFailed) + reason, true, stop);
        outcome.busyAtConfirm =
            outcome.refused && outcome.siteText.find("系统繁忙") != std::string::npos;
        return outcome;
    }
    if (stop.stop_requested()) {
        return Outcome(kWaitTimeFailed, true, stop);
    }
    r.orderId.clear();
    for (int poll = 0; poll < 3; ++poll) {
        r.orderId = QueryOrderWaitTime("dc", r.submitToken, stop);
        if (!r.orderId.empty() && !stop.stop_requested()) {
            break;
        }
        if (WaitStopped(stop, m_pollInterval)) {
            return Outcome(kWaitTimeFailed, true, stop);
        }
    }
    if (r.orderId.empty()) {
        return Outcome(kWaitTimeFailed, true, stop);
    }
    if (ResultOrderForDcQueue(r.orderId, r.submitToken, stop) != "成功") {
        return Outcome(kResultOrderFailed, true, stop);
    }
    return Outcome(kOrderSuccess, true, stop);
}

} // namespace ta
