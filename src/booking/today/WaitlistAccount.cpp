// The account's 候补 orders and their cancelling, as the site's 候补 order page asks for them.
#include "booking/BookingClient.h"
#include "booking/today/TodayDialect.h"
#include "booking/today/WaitlistForms.h"

namespace ta {

WaitlistOrderList BookingClient::QueryWaitlistOrders(bool unhonoured, const std::string& startDate,
                                                     const std::string& endDate,
                                                     std::stop_token stop) {
    const std::string path = unhonoured ? "/otn/afterNateOrder/queryUnHonourHOrder"
                                        : "/otn/afterNateOrder/queryProcessedHOrder";
    return ReadWaitlistOrders(Send(path, "POST", WaitlistOrdersBody(0, startDate, endDate),
                                   TodayRoad().StepHeaders(m_origin, kWaitlistOrdersPage, true),
                                   stop),
                              unhonoured);
}

WaitlistOrderList BookingClient::QueryUnpaidWaitlist(std::stop_token stop) {
    return ReadUnpaidWaitlist(Send("/otn/afterNateOrder/queryQueue", "POST", {},
                                   TodayRoad().StepHeaders(m_origin, kWaitlistOrdersPage, true),
                                   stop));
}

bool BookingClient::CancelWaitlist(const std::string& reserveNo, std::string& siteText,
                                   std::stop_token stop) {
    return ReadWaitlistCancel(
        Send("/otn/afterNateOrder/cancelWaitingHOrder", "POST", CancelWaitlistBody(reserveNo),
             TodayRoad().StepHeaders(m_origin, kWaitlistOrdersPage, true), stop),
        siteText);
}

} // namespace ta
