#include "booking/y2018/Y2018Dialect.h"

#include "booking/OrderSteps.h"
#include "booking/PassengerAnswer.h"
#include "booking/SeatCodes.h"
#include "booking/SeatWishes.h"
#include "booking/y2018/Y2018Headers.h"
#include "text/Encoding.h"

namespace ta {

namespace {

// Every step goes as the site's own page sent it in 2018: with the one Ajax block.
SiteRequest Post(std::string_view origin, std::string path, std::string body) {
    return SiteRequest{std::move(path), "POST", std::move(body), AjaxHeaderBlock(origin)};
}

class Y2018 final : public SiteDialect {
public:
    // One cookie string goes with every request, whatever its path.
    Y2018() : SiteDialect(SiteProtocol::Y2018, false, "/otn/leftTicket/query", {}) {}
    // The query and the warm-up share the query page's one Referer line.
    std::string QueryHeaders(std::string_view origin) const override {
        return QueryHeaderBlock(origin);
    }
    std::string WarmHeaders(std::string_view origin) const override {
        return QueryHeaderBlock(origin);
    }
    std::string StepHeaders(std::string_view origin, std::string_view, bool) const override {
        return AjaxHeaderBlock(origin);
    }
    std::string PageHeaders(std::string_view, std::string_view) const override {
        return PageHeaderBlock();
    }

    // The list asks for the token of an order page.
    std::optional<SiteRequest> PassengerPage(std::string_view origin) const override {
        return Post(origin, "/otn/confirmPassenger/initDc", "_json_att=");
    }
    SiteRequest PassengerList(std::string_view origin, std::string_view token) const override {
        return SiteRequest{"/otn/confirmPassenger/getPassengerDTOs", "POST",
                           "_json_att=&REPEAT_SUBMIT_TOKEN=" + std::string(token),
                           PassengerHeaderBlock(origin)};
    }
    StepResult ReadPassengers(std::string_view answer,
                              std::vector<PassengerRecord>& list) const override {
        return ParsePassengers(answer, list);
    }

    // The request's own passengers: the site checks them against the account's list.
    PassengerForm OrderPassengers(BookingClient&, const GrabRequest& request,
                                  std::stop_token) const override {
        const std::vector<OrderPassenger> passengers = PassengersOf(request);
        return PassengerForm{PassengerForm::Kind::Ready,
                             PassengerTicketStrOf(request.seatType, passengers),
                             OldPassengerStrOf(passengers)};
    }
    SiteRequest SubmitOrderRequest(std::string_view origin, const GrabRequest& request,
                                   std::string_view backTrainDate,
                                   std::string_view purposeCode) const override;
    SiteRequest OrderPage(std::string_view origin) const override {
        return Post(origin, "/otn/confirmPassenger/initDc", "_json_att=");
    }
    bool AsksSlideCheck(std::string_view) const override { return false; }
    // Older pages without a train_location had the site take "H2".
    std::string OrderTrainLocation(std::string pageLocation) const override {
        return pageLocation.empty() ? "H2" : pageLocation;
    }
    SiteRequest CheckOrderInfo(std::string_view origin, const GrabRequest& request) const override;
    SiteRequest QueueCount(std::string_view origin, const GrabRequest& request) const override;
    SiteRequest Confirm(std::string_view origin, const GrabRequest& request) const override;
    // The 2018 page polled at once.
    std::optional<SiteRequest> QueuedReport(std::string_view, const GrabRequest&) const override {
        return std::nullopt;
    }
};

SiteRequest Y2018::SubmitOrderRequest(std::string_view origin, const GrabRequest& r,
                                      std::string_view backTrainDate,
                                      std::string_view purposeCode) const {
    return Post(origin, "/otn/leftTicket/submitOrderRequest",
                "secretStr=" + r.secretStr + "&train_date=" + r.trainDate +
                    "&back_train_date=" + std::string(backTrainDate) +
                    "&tour_flag=dc&purpose_codes=" + std::string(purposeCode) +
                    "&query_from_station_name=" + r.fromStationName +
                    "&query_to_station_name=" + r.toStationName + "&undefined");
}

SiteRequest Y2018::CheckOrderInfo(std::string_view origin, const GrabRequest& r) const {
    return Post(origin, "/otn/confirmPassenger/checkOrderInfo",
                "cancel_flag=2&bed_level_order_num=000000000000000000000000000000"
                "&passengerTicketStr=" +
                    r.passengerTicketStr + "&oldPassengerStr=" + r.oldPassengerStr +
                    "&tour_flag=dc&randCode=&whatsSelect=1&_json_att=&REPEAT_SUBMIT_TOKEN=" +
                    r.submitToken);
}

SiteRequest Y2018::QueueCount(std::string_view origin, const GrabRequest& r) const {
    // The train's own leftTicket and nothing encoded, as the 2018 page sent them.
    return Post(origin, "/otn/confirmPassenger/getQueueCount",
                "train_date=" + QueueDateText(r.orderTrainDate) + "&train_no=" + r.trainNo +
                    "&stationTrainCode=" + r.trainCode + "&seatType=" + r.seatType +
                    "&fromStationTelecode=" + r.fromTelecode +
                    "&toStationTelecode=" + r.toTelecode + "&leftTicket=" + r.leftTicket +
                    "&purpose_codes=" + std::string(kOrderPurpose) + "&train_location=" +
                    r.orderTrainLocation + "&_json_att=&REPEAT_SUBMIT_TOKEN=" + r.submitToken);
}

SiteRequest Y2018::Confirm(std::string_view origin, const GrabRequest& r) const {
    // The train_location of the query's entry, as the 2018 page sent it.
    return Post(
        origin, "/otn/confirmPassenger/confirmSingleForQueue",
        "passengerTicketStr=" + r.passengerTicketStr + "&oldPassengerStr=" + r.oldPassengerStr +
            "&randCode=&purpose_codes=" + std::string(kOrderPurpose) + "&key_check_isChange=" +
            r.keyCheckIsChange + "&leftTicketStr=" + UrlEncode(r.orderLeftTicketStr, true, true) +
            "&train_location=" + r.trainLocation + "&choose_seats=" + r.chooseSeats +
            "&seatDetailType=" + r.seatDetailType +
            "&whatsSelect=1&roomType=00&dwAll=N&_json_att=&REPEAT_SUBMIT_TOKEN=" + r.submitToken);
}

} // namespace

const SiteDialect& Y2018Road() {
    static const Y2018 dialect;
    return dialect;
}

} // namespace ta
