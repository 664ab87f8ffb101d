#pragma once
// One train of a remaining-ticket answer; every field is a text exactly as the site sent it.

#include <string>

namespace ta {

struct TrainRow {
    std::string trainCode;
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

    bool operator==(const TrainRow&) const = default;
};

} // namespace ta
