#pragma once
// 候补 (the waitlist) of today's site: what a scenario sets for it, the travellers' 候补 orders,
// and how far each login has come through the browser's sequence.

#include "Scenario.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace ta::sim {

class SiteState;

struct WaitlistSetup {
    struct Train {
        bool on = true;     // row field 37 is 1 while a class is sold out
        std::string closed; // seat codes closed for 候补 (row field 38)
        int rate = 55;      // querySuccessRate's percentage
        int level = 1;      // getQueueNum's queue_level
    };
    struct Face {
        bool flag = true;        // face_flag: the holder passed the identity check
        std::string code = "12"; // face_check_code
        int lapses = 0;          // this many logins answer login_flag false at chechFace
    };
    std::map<std::string, Train> trains; // by train code
    std::map<std::string, Face> faces;   // by account
    std::vector<std::string> deadlines;  // jzdhDiffSelect: minutes before departure
    int prepayMinutes = 30;              // wait_pay_time
    int queuePolls = 1;                  // the queryQueue poll that names the reserve number
    int mostPassengers = 3;
    int mostPlans = 60; // extra train-and-seat pairs of plans
};
// The scenario's 候补 keys; throws std::runtime_error on a malformed one.
WaitlistSetup ReadWaitlistSetup(const nlohmann::json& source);

// One train, date and seat class a 候补 waits for.
struct WaitlistNeed {
    std::size_t train = 0;
    std::string date, seat;
    bool operator==(const WaitlistNeed&) const = default;
};

enum class HbStatus { Queued, Unpaid, Waiting, Honoured, Expired, Cancelled };

struct HbPassenger {
    Passenger passenger;
    std::string ticketType;
};

struct HbOrder {
    std::string reserveNo, account, orderSeq; // orderSeq: the order it was honoured with
    std::vector<WaitlistNeed> needs;          // the first train, then the plans
    std::vector<HbPassenger> passengers;
    int deadlineMinutes = 0;
    bool standing = false; // if_receive_wseat
    std::int64_t madeMs = 0, payByMs = 0, realizeMs = 0;
    int polls = 0;
    HbStatus status = HbStatus::Queued;
};

// How far one login has come through the browser's sequence; chechFace starts it afresh.
struct HbSteps {
    std::string tk;
    std::vector<WaitlistNeed> asked; // chechFace's secretList
    std::string secretList;
    bool userChecked = false, submitted = false, page = false, conf = false, passengers = false;
    bool inited = false, counted = false;
    std::vector<std::string> deadlines; // what passengerInitApi offered
    std::string reserveNo;              // confirmHB's order, until queryQueue names it
};

struct WaitlistBook {
    WaitlistSetup setup;
    std::map<std::string, HbSteps> steps; // by JSESSIONID
    std::vector<HbOrder> orders;
    std::map<std::string, std::set<std::string>> logins; // account -> tks seen at chechFace
    std::set<std::string> lapsed;                        // tks answered login_flag false
    int serial = 0;
};

// The control calls /sim/waitlist… (list, pay, honour, expire, lapse).
void InstallWaitlistControl(httplib::Server& server, SiteState& site);

} // namespace ta::sim
