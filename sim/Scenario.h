#pragma once

#include "SeatClasses.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ta::sim {

struct Release {
    int afterQueries = -1;    // seats show from query N+1 on
    std::int64_t atMs = -1;   // or from this moment on
    std::string date;         // empty: every date of the train
    std::map<int, int> seats; // field -> seats added
};

struct TrainSpec {
    std::string code, trainNo, from, to, start, end, depart, arrive, duration, location;
    // today's order page names the train's location apart from the query entry's (as H1 beside
    // H7 in the 2024 capture)
    std::string pageLocation;
    std::vector<std::string> dates;            // empty: runs every day
    std::map<int, SeatValue> seats;            // field -> initial value
    std::map<std::string, std::string> prices; // seat code -> "553.0"
    bool canBuy = true;
    // The site lets seats (G, D, C trains) and berths (sleepers) be chosen on this train.
    bool seatChoice = true;
    int queueCount = 0;
    // The sale opens on the site's clock: at a China time ("18:00", "yyyy-MM-dd 18:00:00") or
    // this long after the scenario is loaded; opensAtMs is set when it is loaded.
    std::string opens;
    std::int64_t opensAfterMs = -1;
    std::int64_t opensAtMs = -1;
    std::string opensDate; // empty: every date of the train opens then
    std::vector<Release> releases;
};

struct Passenger {
    std::string name, sexCode, sexName, bornDate, idTypeCode, idTypeName, idNo, type, typeName,
        mobile, phone, email;
};

struct Account {
    std::string user, password;
    std::vector<Passenger> passengers;
    // Today's passport login: the extra check checkLoginVerify names ("0" none, "1" slide or SMS,
    // "2" slide, "3" SMS), the holder's ID number and mobile (the SMS code goes there), a
    // password the site wants changed (result 101), a login-control code (91, 92, 94, 95, 97).
    std::string loginCheckCode = "3", idNo, mobile;
    bool passwordExpired = false;
    int loginControl = 0;
};

struct HistoryOrder {
    std::string train, date, passenger, seat, ticketType = "1", status = "paid", orderDate;
};

struct Scenario {
    int presaleDays = 30;
    std::string saleOpenTime; // "HH:MM" China time: the last day of the window opens then
    std::vector<std::pair<std::string, std::string>>
        studentPeriods; // "MM-DD" ranges; empty: always
    int payMinutes = 30;
    int queuePolls = 1;                 // the poll that first carries the order id
    int queueMs = 10000;                // an order nobody polls for leaves the queue after this
    std::string tokenPolicy = "recent"; // or "latest": only the newest initDc token counts
    bool captchaCheck = true;
    bool oneUnfinishedOrder = false;
    int sessionIdleMs = 0; // a session unused this long is dropped; 0: sessions never lapse
    // Today's protocol: /otn/login/conf answers (its other paths are always served), the query
    // path it names, order pages that ask for the slide check, and how long a QR code lives.
    bool today = false;
    std::string queryUrl = "leftTicket/queryG";
    bool slidePasscode = false;
    // Plays the site refusing plain clients: "initDc" redirects the order page to its error
    // page, "confirm" answers every confirmSingleForQueue 系统繁忙 with submitStatus false.
    std::string refuseClient;
    int qrSeconds = 300;
    bool sweepLogin = true;                      // login/conf's is_sweep_login: QR login offered
    std::map<std::string, std::string> stations; // telecode -> name
    std::string smsAccount, smsPassword;
    std::vector<Account> accounts;
    std::vector<TrainSpec> trains;
    std::vector<HistoryOrder> history;
    nlohmann::json source; // the JSON as loaded, for GET /sim/scenario
};

// Throws std::runtime_error with a readable reason on a malformed scenario.
Scenario ScenarioFromJson(const nlohmann::json& json);

std::string StationName(const Scenario& scenario, const std::string& telecode);
std::string TrainNoFor(const std::string& code);
// "leftTicket/query" and one letter, as today's query paths are named.
bool IsTodayQueryUrl(const std::string& path);

} // namespace ta::sim
