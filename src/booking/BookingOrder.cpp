// The order steps a caller may send alone, and the order itself through the one pipeline.
#include "booking/BookingClient.h"
#include "booking/OrderPipeline.h"
#include "booking/OrderSteps.h"
#include "datetime/Timestamp.h"

namespace ta {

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

StepResult
BookingClient::SubmitOrderRequest(const std::string& secretStr, const std::string& trainDate,
                                  const std::string& backTrainDate, const std::string& purposeCode,
                                  const std::string& fromStationName,
                                  const std::string& toStationName, std::stop_token stop) {
    GrabRequest request;
    request.secretStr = secretStr;
    request.trainDate = trainDate;
    request.fromStationName = fromStationName;
    request.toStationName = toStationName;
    return ReadSubmitOrderRequest(Exchange(
        Dialect().SubmitOrderRequest(m_origin, request, backTrainDate, purposeCode), stop));
}

std::string BookingClient::QueryOrderWaitTime(const std::string& tourFlag,
                                              const std::string& submitToken,
                                              std::stop_token stop) {
    return OrderIdOf(Send("/otn/confirmPassenger/queryOrderWaitTime?random=" + TimestampTextNow() +
                              "&tourFlag=" + tourFlag +
                              "&_json_att=&REPEAT_SUBMIT_TOKEN=" + submitToken,
                          "GET", {}, StepHeaders(kOrderPage, false), stop));
}

StepResult BookingClient::ResultOrderForDcQueue(const std::string& orderId,
                                                const std::string& submitToken,
                                                std::stop_token stop) {
    return ReadResultOrder(
        Send("/otn/confirmPassenger/resultOrderForDcQueue", "POST",
             "orderSequence_no=" + orderId + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + submitToken,
             StepHeaders(kOrderPage), stop));
}

OrderOutcome BookingClient::SubmitOrder(GrabRequest& request, const std::string& backTrainDate,
                                        std::stop_token stop) {
    return OrderPipeline(*this, request, backTrainDate, std::move(stop)).Run();
}

} // namespace ta
