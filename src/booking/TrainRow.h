#pragma once
// One train of a remaining-ticket answer; every field is a text exactly as the site sent it.

#include <string>

namespace ta {

struct TrainRow {
    std::string trainCode;
    // Entry field 1: "预订", or why the train cannot be booked now ("18点起售",
    // "23:00-06:00系统维护时间", "列车停运").
    std::string buttonText;
    std::string trainNo;
    std::string departTime;
    std::string arriveTime;
    std::string fromStation; // name, or the telecode when not looked up / not found
    std::string fromTelecode;
    std::string toStation;
    std::string toTelecode;
    std::string duration;
    std::string canBuy;
    std::string leftTicket;
    std::string businessSeats;
    std::string firstClassSeats;
    std::string secondClassSeats;
    std::string hardSeats;
    std::string hardSleepers;
    std::string noSeats;
    std::string count25; // 特等座
    std::string softSeats;
    std::string softSleepers;
    std::string count20;              // 高级动卧
    std::string superiorSoftSleepers; // 高级软卧
    std::string emuSleepers;          // 动卧
    std::string otherSeats;
    std::string secretStr;
    std::string trainLocation;
    // Fields 53 and 54 of today's 57-field entries; submitOrderRequest sends them back.
    std::string bedLevelInfo{};
    std::string seatDiscountInfo{};
    // Fields 37 and 38: "1" when the train takes 候补, and the seat codes it is closed for.
    std::string waitlistFlag{};
    std::string waitlistClosedSeats{};

    bool operator==(const TrainRow&) const = default;
};

} // namespace ta
