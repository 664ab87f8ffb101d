#pragma once
// Everything one grab worker needs to order its ticket: filled from its task row, the queried
// train and the steps of the order. Owned by one worker, never shared.

#include <string>
#include <vector>

#include "booking/TrainRow.h"

namespace ta {

// One passenger of an order with the seat wishes for them.
struct OrderPassenger {
    std::string passengerName;
    std::string passengerType;
    std::string ticketType;
    std::string idType;
    std::string idNumber;
    std::string seatWish;  // a seat letter wished for, "1A" … "2F"; empty: none
    std::string berthWish; // "下铺", "中铺" or "上铺"; empty: none

    bool operator==(const OrderPassenger&) const = default;
};

struct GrabRequest {
    std::string passengerName;
    std::string passengerType;
    std::string ticketType;
    std::string idType;
    std::string idNumber;
    std::string fromStationName;
    std::string toStationName;
    std::string fromTelecode;
    std::string toTelecode;
    std::string trainCode;
    std::string trainLocation;
    std::string trainDate;
    std::string orderTrainDate;
    std::string seatType;
    std::vector<std::string> seatPlan; // seat type codes in order of preference
    std::string trainNo;
    std::string secretStr;
    std::string leftTicket;
    std::string passengerTicketStr;
    std::string oldPassengerStr;
    std::string keyCheckIsChange;
    std::string orderId;
    std::string submitToken;
    std::string orderLeftTicketStr;
    std::string orderTrainLocation{}; // the order page's train_location
    std::string bedLevelInfo{};       // today's site: fields 53 and 54 of the train's entry
    std::string seatDiscountInfo{};
    // The first passenger's wishes (the passenger is in the fields above), and the passengers
    // ordered with them in the same order (at most four more).
    std::string seatWish{};
    std::string berthWish{};
    std::vector<OrderPassenger> companions{};
    // What the last confirmation sent for the wishes, and the log text when the site did not
    // allow them (empty when it did or none were made).
    std::string chooseSeats{};
    std::string seatDetailType{};
    std::string wishNote{};

    bool operator==(const GrabRequest&) const = default;
};

// The values of the queried train an order sends back, and the seat type it orders.
inline void TakeTrainValues(GrabRequest& request, const TrainRow& train,
                            const std::string& seatType) {
    request.trainNo = train.trainNo;
    request.trainLocation = train.trainLocation;
    request.secretStr = train.secretStr;
    request.leftTicket = train.leftTicket;
    request.bedLevelInfo = train.bedLevelInfo;
    request.seatDiscountInfo = train.seatDiscountInfo;
    request.seatType = seatType;
}

} // namespace ta
