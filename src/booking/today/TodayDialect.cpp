#include "booking/today/TodayDialect.h"

#include <algorithm>

#include "booking/BookingClient.h"
#include "booking/OrderSteps.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"
#include "booking/today/TodayHeaders.h"
#include "booking/today/TodayOrderSteps.h"
#include "booking/today/TodayPassengers.h"
#include "text/Encoding.h"

namespace ta {

namespace {

// A step the order page sends with its XMLHttpRequest.
SiteRequest OrderPagePost(std::string_view origin, std::string path, std::string body) {
    return SiteRequest{std::move(path), "POST", std::move(body),
                       TodayXhrHeaders(origin, kOrderPage, true)};
}

const PassengerRecord* Listed(const std::vector<PassengerRecord>& listed,
                              const OrderPassenger& wanted) {
    for (const PassengerRecord& p : listed) {
        if (p.passenger_name == wanted.passengerName && p.passenger_id_no == wanted.idNumber &&
            !p.allEncStr.empty()) {
            return &p;
        }
    }
    return nullptr;
}

class Today final : public SiteDialect {
public:
    // /passport and /otn keep cookies of their own.
    Today()
        : SiteDialect(SiteProtocol::Today, true, "/otn/leftTicket/queryG",
                      {.waitlist = true, .qrLogin = true}) {}
    std::string QueryHeaders(std::string_view origin) const override {
        return "If-Modified-Since: 0\r\nCache-Control: no-cache\r\n" +
               TodayXhrHeaders(origin, "/otn/leftTicket/init?linktypeid=dc", false);
    }
    // As the browser opens the query page.
    std::string WarmHeaders(std::string_view origin) const override {
        return TodayPageHeaders(origin, {}, false);
    }
    std::string StepHeaders(std::string_view origin, std::string_view refererPath,
                            bool post) const override {
        return TodayXhrHeaders(origin, refererPath, post);
    }
    // Today's road keeps its one browser for pages too.
    std::string PageHeaders(std::string_view origin, std::string_view refererPath) const override {
        return TodayPageHeaders(origin, refererPath, false);
    }

    // As the browser lists them outside an order: no order page, no token.
    std::optional<SiteRequest> PassengerPage(std::string_view) const override {
        return std::nullopt;
    }
    SiteRequest PassengerList(std::string_view origin, std::string_view) const override {
        return SiteRequest{"/otn/confirmPassenger/getPassengerDTOs",
                           "POST",
                           {},
                           TodayXhrHeaders(origin, "/otn/view/index.html", true)};
    }
    StepResult ReadPassengers(std::string_view answer,
                              std::vector<PassengerRecord>& list) const override {
        return ParseTodayPassengers(answer, list);
    }

    PassengerForm OrderPassengers(BookingClient& client, const GrabRequest& request,
                                  std::stop_token stop) const override;
    SiteRequest SubmitOrderRequest(std::string_view origin, const GrabRequest& request,
                                   std::string_view backTrainDate,
                                   std::string_view purposeCode) const override;
    // The browser opens the order page as a form the query page posts.
    SiteRequest OrderPage(std::string_view origin) const override {
        return SiteRequest{"/otn/confirmPassenger/initDc", "POST",
                           "_json_att=", TodayPageHeaders(origin, kQueryPage, true)};
    }
    bool AsksSlideCheck(std::string_view page) const override {
        return SlidePasscodeRequired(page);
    }
    std::string OrderTrainLocation(std::string pageLocation) const override { return pageLocation; }
    SiteRequest CheckOrderInfo(std::string_view origin, const GrabRequest& request) const override;
    SiteRequest QueueCount(std::string_view origin, const GrabRequest& request) const override;
    SiteRequest Confirm(std::string_view origin, const GrabRequest& request) const override;
    // The browser reports the queued order before it polls.
    std::optional<SiteRequest> QueuedReport(std::string_view origin,
                                            const GrabRequest& request) const override {
        return OrderPagePost(origin, "/otn/basedata/log",
                             "type=dc&_json_att=&REPEAT_SUBMIT_TOKEN=" +
                                 UrlEncode(request.submitToken, true, true));
    }
};

PassengerForm Today::OrderPassengers(BookingClient& client, const GrabRequest& request,
                                     std::stop_token stop) const {
    std::vector<PassengerRecord> listed = client.Passengers();
    const std::vector<OrderPassenger> passengers = PassengersOf(request);
    if (client.PassengerListFailed() &&
        !std::all_of(passengers.begin(), passengers.end(),
                     [&](const OrderPassenger& p) { return Listed(listed, p) != nullptr; })) {
        // The load after the login failed (a busy site): the list is loaded again, not taken for
        // one without the passenger.
        std::vector<PassengerRecord> reloaded;
        if (client.LoadPassengers(reloaded, stop).ok) {
            listed = std::move(reloaded);
        }
    }
    PassengerForm form;
    for (const OrderPassenger& wanted : passengers) {
        const PassengerRecord* passenger = Listed(listed, wanted);
        if (passenger == nullptr) {
            // Without a list (its load failed again) a later order tries anew.
            form.kind = client.PassengerListFailed() ? PassengerForm::Kind::Unlisted
                                                     : PassengerForm::Kind::Missing;
            return form;
        }
        form.ticketStr += (form.ticketStr.empty() ? "" : "_") +
                          TodayPassengerTicketStr(request.seatType, wanted.ticketType, *passenger);
        form.oldStr += TodayOldPassengerStr(*passenger);
    }
    return form;
}

SiteRequest Today::SubmitOrderRequest(std::string_view origin, const GrabRequest& r,
                                      std::string_view backTrainDate,
                                      std::string_view purposeCode) const {
    return SiteRequest{"/otn/leftTicket/submitOrderRequest", "POST",
                       TodaySubmitOrderBody(r.secretStr, r.trainDate, backTrainDate, purposeCode,
                                            r.fromStationName, r.toStationName, r.bedLevelInfo,
                                            r.seatDiscountInfo),
                       TodayXhrHeaders(origin, kQueryPage, true)};
}

SiteRequest Today::CheckOrderInfo(std::string_view origin, const GrabRequest& r) const {
    return OrderPagePost(
        origin, "/otn/confirmPassenger/checkOrderInfo",
        TodayCheckOrderInfoBody(r.passengerTicketStr, r.oldPassengerStr, r.submitToken));
}

SiteRequest Today::QueueCount(std::string_view origin, const GrabRequest& r) const {
    return OrderPagePost(origin, "/otn/confirmPassenger/getQueueCount",
                         TodayQueueCountBody(r.orderTrainDate, r.trainNo, r.trainCode, r.seatType,
                                             r.fromTelecode, r.toTelecode, r.orderLeftTicketStr,
                                             kOrderPurpose, r.orderTrainLocation, r.submitToken));
}

SiteRequest Today::Confirm(std::string_view origin, const GrabRequest& r) const {
    return OrderPagePost(origin, "/otn/confirmPassenger/confirmSingleForQueue",
                         TodayConfirmBody(r.passengerTicketStr, r.oldPassengerStr, kOrderPurpose,
                                          r.keyCheckIsChange, r.orderLeftTicketStr,
                                          r.orderTrainLocation, r.chooseSeats, r.seatDetailType,
                                          r.submitToken));
}

} // namespace

const SiteDialect& TodayRoad() {
    static const Today dialect;
    return dialect;
}

} // namespace ta
