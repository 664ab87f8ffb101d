#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ta::sim {

// One seat class of the leftTicket entry: its order code, its name and the "|" field it fills.
struct SeatClass {
    const char* code;
    const char* name;
    int field;
};
const std::vector<SeatClass>& SeatClasses();
const SeatClass* SeatClassByKey(const std::string& codeOrName); // code or name
const SeatClass* SeatClassByField(int field);

// A seat count: absent classes show "--", blank ones an empty field, the rest a number.
struct SeatValue {
    enum Kind { Count, Absent, Blank } kind = Count;
    int count = 0;
};
SeatValue SeatValueFromJson(const nlohmann::json& value);
std::string SeatDisplay(const SeatValue& value); // "有" from 20 on, "无" at 0

} // namespace ta::sim
