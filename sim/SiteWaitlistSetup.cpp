// 候补 on the simulated site: the scenario's keys for it, the query row's 候补 fields, and the
// browser's headers and fields for each step, as strict as the rest of today's mode.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

struct WaitlistRule {
    const char* path;
    bool page;           // a page the browser opens, not an XMLHttpRequest
    const char* referer; // the page it is sent from
    std::vector<const char*> keys;
};

const char* const kToPay = "/otn/view/lineUp_toPay.html";

const std::vector<WaitlistRule>& Rules() {
    static const std::vector<WaitlistRule> rules = {
        {"/otn/afterNate/chechFace", false, "/otn/leftTicket/init", {"secretList", "_json_att"}},
        {"/otn/afterNate/submitOrderRequest",
         false,
         "/otn/leftTicket/init",
         {"secretList", "_json_att"}},
        {kToPay, true, "/otn/leftTicket/init", {}},
        {"/otn/afterNate/passengerInitApi", false, kToPay, {}},
        {"/otn/afterNate/querySuccessRate",
         false,
         kToPay,
         {"plans", "realize_limit_time_diff", "add_train_flag", "passenger_num"}},
        {"/otn/afterNate/getQueueNum", false, kToPay, {}},
        {"/otn/afterNate/confirmHB",
         false,
         kToPay,
         {"passengerInfo", "jzParam", "hbTrain", "lkParam", "sessionId", "sig", "scene",
          "encryptedData", "if_receive_wseat", "realize_limit_time_diff", "plans", "tmp_train_date",
          "tmp_train_time", "add_train_flag", "add_train_seat_type_code"}},
        {"/otn/afterNate/queryQueue", false, kToPay, {}},
        {"/otn/afterNatePay/payOrderInit", false, "/otn/view/lineUp_payConfirm.html", {}},
        // the account's 候补 pages: any page of the site
        {"/otn/afterNateOrder/queryUnHonourHOrder",
         false,
         "/otn/",
         {"page_no", "query_start_date", "query_end_date"}},
        {"/otn/afterNateOrder/queryProcessedHOrder",
         false,
         "/otn/",
         {"page_no", "query_start_date", "query_end_date"}},
        {"/otn/afterNateOrder/queryQueue", false, "/otn/", {}},
        {"/otn/afterNateOrder/cancelWaitingHOrder", false, "/otn/", {"reserve_no"}},
    };
    return rules;
}

int IntKey(const json& object, const char* key, int fallback, int low, int high) {
    if (!object.contains(key))
        return fallback;
    const json& value = object.at(key);
    if (!value.is_number_integer() || value.get<int>() < low || value.get<int>() > high)
        throw std::runtime_error(std::string(key) + " is a whole number from " +
                                 std::to_string(low) + " to " + std::to_string(high));
    return value.get<int>();
}

// "O", "二等座", or a list of them, as seat codes.
std::string SeatCodes(const json& value) {
    std::string codes;
    for (const json& item : value.is_array() ? value : json::array({value})) {
        const SeatClass* seatClass =
            item.is_string() ? SeatClassByKey(item.get<std::string>()) : nullptr;
        if (!seatClass)
            throw std::runtime_error("waitlistClosed names an unknown seat class");
        codes += seatClass->code;
    }
    return codes;
}

void ReadTrains(const json& source, WaitlistSetup& setup) {
    for (const json& t : source.value("trains", json::array())) {
        WaitlistSetup::Train train;
        if (t.contains("waitlist") && !t.at("waitlist").is_boolean())
            throw std::runtime_error("waitlist of a train is true or false");
        train.on = t.value("waitlist", true);
        if (t.contains("waitlistClosed"))
            train.closed = SeatCodes(t.at("waitlistClosed"));
        train.rate = IntKey(t, "waitlistRate", 55, 0, 100);
        train.level = IntKey(t, "waitlistQueueLevel", 1, 1, 3);
        setup.trains[t.value("code", std::string{})] = train;
    }
}

void ReadAccounts(const json& source, WaitlistSetup& setup) {
    for (const json& a : source.value("accounts", json::array())) {
        WaitlistSetup::Face face;
        if (a.contains("faceFlag") && !a.at("faceFlag").is_boolean())
            throw std::runtime_error("faceFlag is true or false");
        face.flag = a.value("faceFlag", true);
        face.code = a.value("faceCheckCode", std::string(face.flag ? "12" : "14"));
        face.lapses = IntKey(a, "waitlistLoginLapses", 0, 0, 1000);
        setup.faces[a.value("user", std::string{})] = face;
    }
}

} // namespace

WaitlistSetup ReadWaitlistSetup(const json& source) {
    WaitlistSetup setup;
    if (!source.is_object())
        return setup;
    ReadTrains(source, setup);
    ReadAccounts(source, setup);
    setup.deadlines = {"20",   "60",   "120",  "180",  "360",  "720",   "1440",
                       "2880", "4320", "5760", "7200", "8640", "10080", "11520"};
    if (source.contains("waitlistDeadlines")) {
        setup.deadlines.clear();
        for (const json& minutes : source.at("waitlistDeadlines")) {
            if (!minutes.is_number_integer() || minutes.get<int>() <= 0)
                throw std::runtime_error("waitlistDeadlines are minutes before departure");
            setup.deadlines.push_back(std::to_string(minutes.get<int>()));
        }
    }
    setup.prepayMinutes = IntKey(source, "waitlistPrepayMinutes", 30, 1, 1440);
    setup.queuePolls = IntKey(source, "waitlistQueuePolls", 1, 1, 100);
    setup.mostPassengers = IntKey(source, "waitlistMostPassengers", 3, 1, 9);
    setup.mostPlans = IntKey(source, "waitlistMostPlans", 60, 0, 1000);
    return setup;
}

void SiteState::WaitlistRowFlags(const TrainSpec& train, const std::map<int, SeatValue>& seats,
                                 std::vector<std::string>& f) const {
    auto it = m_waitlist.setup.trains.find(train.code);
    const WaitlistSetup::Train rules =
        it == m_waitlist.setup.trains.end() ? WaitlistSetup::Train{} : it->second;
    const bool soldOut = std::any_of(seats.begin(), seats.end(), [](const auto& entry) {
        const SeatClass* seatClass = SeatClassByField(entry.first);
        return seatClass && std::string(seatClass->code) != "QT" &&
               entry.second.kind == SeatValue::Count && entry.second.count == 0;
    });
    f[37] = rules.on && soldOut ? "1" : "0";
    f[38] = rules.closed;
}

void SiteState::NoteWaitlistStep(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    auto it = session ? m_waitlist.steps.find(session->id) : m_waitlist.steps.end();
    if (it == m_waitlist.steps.end() || it->second.tk != session->tk)
        return;
    HbSteps& steps = it->second;
    if (r.path == "/otn/login/checkUser" && !steps.submitted)
        steps.userChecked = true;
    else if (r.path == "/otn/login/conf" && steps.page)
        steps.conf = true;
    else if (r.path == "/otn/confirmPassenger/getPassengerDTOs" && steps.conf)
        steps.passengers = true;
}

// Every 候补 step: a login through the passport, the browser's headers and fields.
std::optional<SiteAnswer> SiteState::WaitlistStart(const SiteRequest& r, Session*& session) {
    SettleWaitlist();
    session = LoggedIn(r);
    if (!session || !session->today) {
        session = nullptr;
        return Json(Refusal(kNotLoggedIn));
    }
    auto rule = std::find_if(Rules().begin(), Rules().end(),
                             [&](const WaitlistRule& x) { return r.path == x.path; });
    if (rule == Rules().end())
        return std::nullopt;
    const std::string fault = BrowserStepFault(r, rule->page, rule->referer, rule->keys);
    if (fault.empty())
        return std::nullopt;
    // The site told the 2019 confirmHB form apart by this text.
    SiteAnswer answer = Json(Refusal(r.path == "/otn/afterNate/confirmHB" ? "参数不正确" : kBusy));
    answer.reason = r.path + ": " + fault;
    return answer;
}

} // namespace ta::sim
