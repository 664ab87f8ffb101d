#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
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

struct Release {
    int afterQueries = -1;    // seats show from query N+1 on
    std::int64_t atMs = -1;   // or from this moment on
    std::string date;         // empty: every date of the train
    std::map<int, int> seats; // field -> seats added
};

struct TrainSpec {
    std::string code, trainNo, from, to, start, end, depart, arrive, duration, location;
    std::vector<std::string> dates;            // empty: runs every day
    std::map<int, SeatValue> seats;            // field -> initial value
    std::map<std::string, std::string> prices; // seat code -> "553.0"
    bool canBuy = true;
    // The site lets seats (G, D, C trains) and berths (sleepers) be chosen on this train.
    bool seatChoice = true;
    int queueCount = 0;
    std::vector<Release> releases;
};

struct Passenger {
    std::string name, sexCode, sexName, bornDate, idTypeCode, idTypeName, idNo, type, typeName,
        mobile, phone, email;
};

struct Account {
    std::string user, password;
    std::vector<Passenger> passengers;
};

struct HistoryOrder {
    std::string train, date, passenger, seat, ticketType = "1", status = "paid", orderDate;
};

struct Scenario {
    int presaleDays = 30;
    std::string saleOpenTime; // "HH:MM": the last day of the window opens at this time
    std::vector<std::pair<std::string, std::string>>
        studentPeriods; // "MM-DD" ranges; empty: always
    int payMinutes = 30;
    int queuePolls = 1;                 // the poll that first carries the order id
    int queueMs = 10000;                // an order nobody polls for leaves the queue after this
    std::string tokenPolicy = "recent"; // or "latest": only the newest initDc token counts
    bool captchaCheck = true;
    bool oneUnfinishedOrder = false;
    int sessionIdleMs = 0; // a session unused this long is dropped; 0: sessions never lapse
    std::map<std::string, std::string> stations; // telecode -> name
    std::string smsAccount, smsPassword;
    std::vector<Account> accounts;
    std::vector<TrainSpec> trains;
    std::vector<HistoryOrder> history;
    nlohmann::json source; // the JSON as loaded, for GET /sim/scenario
};

// Throws std::runtime_error with a readable reason on a malformed scenario.
Scenario ScenarioFromJson(const nlohmann::json& json);
nlohmann::json DemoScenarioJson();

std::string StationName(const Scenario& scenario, const std::string& telecode);
std::string TrainNoFor(const std::string& code);

} // namespace ta::sim
