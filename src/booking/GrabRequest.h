#pragma once
// Everything one grab worker needs to order its ticket: filled from its task row, the queried
// train and the steps of the order. Owned by one worker, never shared.

#include <string>
#include <vector>

namespace ta {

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
    std::string bedLevelInfo{}; // today's site: fields 53 and 54 of the train's entry
    std::string seatDiscountInfo{};

    bool operator==(const GrabRequest&) const = default;
};

} // namespace ta
