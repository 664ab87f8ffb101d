#include "SeatClasses.h"

#include <algorithm>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

const std::vector<SeatClass>& SeatClasses() {
    // Fields of the leftTicket entry that carry each class; 无座 and 其他 have no order code.
    static const std::vector<SeatClass> classes = {
        {"9", "商务座", 32},   {"P", "特等座", 25},   {"M", "一等座", 31}, {"O", "二等座", 30},
        {"A", "高级动卧", 20}, {"6", "高级软卧", 21}, {"4", "软卧", 23},   {"5", "动卧", 33},
        {"3", "硬卧", 28},     {"2", "软座", 24},     {"1", "硬座", 29},   {"W", "无座", 26},
        {"QT", "其他", 22},
    };
    return classes;
}

const SeatClass* SeatClassByKey(const std::string& key) {
    for (const auto& seatClass : SeatClasses())
        if (key == seatClass.code || key == seatClass.name)
            return &seatClass;
    return nullptr;
}

const SeatClass* SeatClassByField(int field) {
    for (const auto& seatClass : SeatClasses())
        if (seatClass.field == field)
            return &seatClass;
    return nullptr;
}

SeatValue SeatValueFromJson(const json& value) {
    SeatValue seat;
    if (value.is_number_integer()) {
        seat.count = std::max(0, value.get<int>());
        return seat;
    }
    if (!value.is_string())
        throw std::runtime_error("seat count must be a number or a text");
    const auto text = value.get<std::string>();
    if (text == "--")
        seat.kind = SeatValue::Absent;
    else if (text.empty())
        seat.kind = SeatValue::Blank;
    else if (text == "有")
        seat.count = 100;
    else if (text == "无")
        seat.count = 0;
    else
        try {
            seat.count = std::max(0, std::stoi(text));
        } catch (...) {
            throw std::runtime_error("unreadable seat count: " + text);
        }
    return seat;
}

std::string SeatDisplay(const SeatValue& value) {
    switch (value.kind) {
    case SeatValue::Absent:
        return "--";
    case SeatValue::Blank:
        return "";
    case SeatValue::Count:
        break;
    }
    if (value.count >= 20)
        return "有";
    if (value.count == 0)
        return "无";
    return std::to_string(value.count);
}

} // namespace ta::sim
