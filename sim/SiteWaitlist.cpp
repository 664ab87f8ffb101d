// 候补 on the simulated site: the 2024 browser's sequence, chechFace to queryQueue, each step
// in its place and with its fields as the browser sends them.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace ta::sim {

namespace {

const char* const kUnpaidHb = "目前您已有待支付的候补订单，请先支付或取消后再提交候补！";
const char* const kWrongForm = "参数不正确";

// encodeURIComponent of the browser's script.
std::string UriComponent(const std::string& text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) ||
            std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos)
            out.push_back(static_cast<char>(c));
        else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string RawValue(const FormFields& raw, const std::string& key) {
    for (const auto& [name, value] : raw)
        if (name == key)
            return value;
    return {};
}

SiteAnswer FaceAnswer(bool login, const WaitlistSetup::Face& face) {
    ojson data;
    data["login_flag"] = login;
    data["is_show_qrcode"] = true;
    data["face_check_code"] = face.code;
    data["face_flag"] = face.flag;
    return Json(Envelope(true, data));
}

// "<secret>#<seat>|" pairs as (secret, seat); empty when malformed.
std::vector<std::pair<std::string, std::string>> SecretPairs(const std::string& list) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (list.empty() || list.back() != '|')
        return {};
    for (const std::string& item : Split(list.substr(0, list.size() - 1), '|')) {
        const std::size_t mark = item.find('#');
        if (mark == std::string::npos || mark == 0 || mark + 1 == item.size())
            return {};
        pairs.emplace_back(item.substr(0, mark), item.substr(mark + 1));
    }
    return pairs;
}

std::string Clock(std::int64_t ms) { // HH:MM, China time
    const std::tm tm = ChinaTm(ms);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100);
    return text;
}

ojson HbTrainJson(const Scenario& scenario, const WaitlistNeed& need) {
    const TrainSpec& train = scenario.trains[need.train];
    const SeatClass* seatClass = SeatClassByKey(need.seat);
    ojson t;
    t["station_train_code"] = train.code;
    t["train_no"] = train.trainNo;
    t["seat_type_code"] = need.seat;
    t["seat_type_name"] = seatClass ? seatClass->name : "";
    t["train_date"] = need.date;
    t["start_time"] = train.depart;
    t["arrive_time"] = train.arrive;
    t["lishi"] = train.duration;
    t["from_station_telecode"] = train.from;
    t["from_station_name"] = StationName(scenario, train.from);
    t["from_station_no"] = "01";
    t["to_station_telecode"] = train.to;
    t["to_station_name"] = StationName(scenario, train.to);
    t["to_station_no"] = "02";
    t["sale_time"] = scenario.saleOpenTime.empty()
                         ? "0800"
                         : scenario.saleOpenTime.substr(0, 2) + scenario.saleOpenTime.substr(3, 2);
    t["control_day"] = std::to_string(scenario.presaleDays);
    t["houbu_train_flag"] = "1";
    t["location_code"] = train.location;
    t["country_flag"] = "CHN,CHN";
    return t;
}

} // namespace

std::string SiteState::WaitlistNeedRefusal(const std::string& secret, const std::string& seat,
                                           WaitlistNeed& need) {
    auto found = m_secrets.find(secret);
    if (found == m_secrets.end())
        return kExpiredTicket;
    const auto [index, date] = found->second;
    const TrainSpec& train = m_scenario.trains[index];
    if (!train.canBuy)
        return "该车次暂不办理业务";
    if (PendingOpening(train, date, SiteNowMs()) >= 0)
        return "该车次未到起售时间";
    TrainDay& day = Day(index, date);
    ApplyReleases(index, date, day);
    const SeatClass* seatClass = SeatClassByKey(seat);
    if (!seatClass || std::string(seatClass->code) != seat || !day.seats.count(seatClass->field) ||
        day.seats[seatClass->field].kind != SeatValue::Count)
        return "该车次没有所选席别！";
    std::vector<std::string> f(57);
    WaitlistRowFlags(train, day.seats, f);
    if (f[37] != "1")
        return "该车次暂不支持候补！";
    if (f[38].find(seat) != std::string::npos)
        return "该车次席别提交的候补订单较多，可更换车次、席别或稍后重试。";
    if (day.seats[seatClass->field].count > 0)
        return "该席别尚有余票，请直接购票！";
    need = WaitlistNeed{index, date, seat};
    return {};
}

SiteAnswer SiteState::ChechFace(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return session ? *refused : FaceAnswer(false, WaitlistSetup::Face{});
    const std::string list = FormValue(r.body, "secretList");
    if (RawValue(r.rawBody, "secretList") != UriComponent(list))
        return RefusedFor(kExpiredTicket, "chechFace: secretList is not the value "
                                          "encodeURIComponent'ed once more");
    const WaitlistSetup::Face face = m_waitlist.setup.faces[session->account];
    auto& logins = m_waitlist.logins[session->account];
    if (logins.insert(session->tk).second && static_cast<int>(logins.size()) <= face.lapses)
        m_waitlist.lapsed.insert(session->tk);
    if (m_waitlist.lapsed.count(session->tk)) {
        SiteAnswer answer = FaceAnswer(false, face);
        answer.reason = "chechFace: this login is not taken for 候补 (log in again)";
        return answer;
    }
    if (UnpaidHbOrder(session->account))
        return RefusedFor(kUnpaidHb, "chechFace: the account has an unpaid 候补");
    const auto pairs = SecretPairs(list);
    if (pairs.empty())
        return RefusedFor(kExpiredTicket, "chechFace: secretList is not <secretStr>#<seat>|…");
    if (!face.flag)
        return FaceAnswer(true, face);
    HbSteps steps;
    steps.tk = session->tk;
    steps.secretList = list;
    for (const auto& [secret, seat] : pairs) {
        WaitlistNeed need;
        if (std::string refusal = WaitlistNeedRefusal(secret, seat, need); !refusal.empty())
            return RefusedFor(refusal, "chechFace: " + refusal);
        steps.asked.push_back(need);
    }
    m_waitlist.steps[session->id] = steps;
    return FaceAnswer(true, face);
}

SiteAnswer SiteState::HbSubmitOrderRequest(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    auto steps = m_waitlist.steps.find(session->id);
    if (steps == m_waitlist.steps.end() || steps->second.tk != session->tk ||
        !steps->second.reserveNo.empty())
        return RefusedFor(kBusy, "afterNate/submitOrderRequest before chechFace");
    if (!steps->second.userChecked)
        return RefusedFor(kBusy, "afterNate/submitOrderRequest before login/checkUser");
    const std::string list = FormValue(r.body, "secretList");
    if (RawValue(r.rawBody, "secretList") != UriComponent(list) || list != steps->second.secretList)
        return RefusedFor(kExpiredTicket, "afterNate/submitOrderRequest: secretList is not "
                                          "chechFace's, encoded as it was");
    steps->second.submitted = true;
    return Json(Envelope(true, ojson{{"flag", true}}));
}

SiteAnswer SiteState::LineUpToPayPage(const SiteRequest& r) {
    Session* session = nullptr;
    auto refused = WaitlistStart(r, session);
    if (refused && session)
        return *refused;
    if (session)
        if (auto steps = m_waitlist.steps.find(session->id);
            steps != m_waitlist.steps.end() && steps->second.submitted)
            steps->second.page = true;
    return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                "<title>候补订单 | 客运服务 | 铁路客户服务中心</title></head>\n"
                "<body><div id=\"lineUp\">候补购票</div></body></html>\n");
}

SiteAnswer SiteState::PassengerInitApi(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    auto it = m_waitlist.steps.find(session->id);
    if (it == m_waitlist.steps.end() || !it->second.passengers || !it->second.reserveNo.empty())
        return RefusedFor(kBusy, "passengerInitApi before afterNate/submitOrderRequest, the "
                                 "lineUp_toPay page, its login/conf and getPassengerDTOs");
    HbSteps& steps = it->second;
    const WaitlistNeed& first = steps.asked.front();
    const TrainSpec& train = m_scenario.trains[first.train];
    const std::int64_t departure = DepartureMs(train, first.date);
    steps.deadlines.clear();
    for (const std::string& minutes : m_waitlist.setup.deadlines)
        if (departure - std::stoll(minutes) * 60000 > SiteNowMs())
            steps.deadlines.push_back(minutes);
    steps.inited = true;
    const std::int64_t latest =
        departure - (m_waitlist.setup.deadlines.empty()
                         ? 0
                         : std::stoll(m_waitlist.setup.deadlines.front()) * 60000);
    ojson trains = ojson::array();
    for (const WaitlistNeed& need : steps.asked)
        trains.push_back(HbTrainJson(m_scenario, need));
    ojson seats = ojson::array();
    for (const auto& [field, seat] : Day(first.train, first.date).seats)
        if (const SeatClass* c = SeatClassByField(field); c && seat.kind == SeatValue::Count)
            seats.push_back(ojson{{"id", c->code}, {"value", c->name}});
    const auto& day = Day(first.train, first.date).seats;
    const bool standing = (first.seat == "O" || first.seat == "1") && day.count(26) &&
                          day.at(26).kind == SeatValue::Count;
    ojson data;
    data["limitTranStr"] = ojson::array();
    data["canChooseWseat"] = standing ? "Y" : "N";
    data["jzdhDateE"] = LocalDate(latest);
    data["jzdhHourE"] = Clock(latest);
    data["hbTrainList"] = trains;
    data["jzdhDiffSelect"] = steps.deadlines;
    data["limitSeatType"] = ojson{{"1", seats}, {"2", seats}, {"3", seats}, {"4", seats}};
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::QuerySuccessRate(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    auto it = m_waitlist.steps.find(session->id);
    if (it == m_waitlist.steps.end() || !it->second.inited || !it->second.reserveNo.empty())
        return RefusedFor(kBusy, "querySuccessRate before passengerInitApi");
    const std::string diff = FormValue(r.body, "realize_limit_time_diff");
    const std::string add = FormValue(r.body, "add_train_flag");
    const std::string count = FormValue(r.body, "passenger_num");
    const auto& offered = it->second.deadlines;
    if ((!diff.empty() && std::find(offered.begin(), offered.end(), diff) == offered.end()) ||
        (add != "N" && add != "Y") || count.empty() ||
        !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return RefusedFor(kWrongForm, "querySuccessRate: a deadline not offered, add_train_flag "
                                      "not N/Y or passenger_num not a number");
    const auto& trains = m_waitlist.setup.trains;
    const auto rules = trains.find(m_scenario.trains[it->second.asked.front().train].code);
    const int rate = rules == trains.end() ? WaitlistSetup::Train{}.rate : rules->second.rate;
    return Json(Envelope(true, ojson{{"result", std::to_string(rate)}}));
}

SiteAnswer SiteState::GetQueueNum(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    auto it = m_waitlist.steps.find(session->id);
    if (it == m_waitlist.steps.end() || !it->second.inited || !it->second.reserveNo.empty())
        return RefusedFor(kBusy, "getQueueNum before passengerInitApi");
    it->second.counted = true;
    ojson queue = ojson::array();
    for (const WaitlistNeed& need : it->second.asked) {
        const TrainSpec& train = m_scenario.trains[need.train];
        auto rules = m_waitlist.setup.trains.find(train.code);
        const int level = rules == m_waitlist.setup.trains.end() ? 1 : rules->second.level;
        ojson q;
        q["queue_info"] = level == 1   ? "候补人数较少"
                          : level == 2 ? "候补人数较多"
                                       : "候补人数已满";
        q["station_train_code"] = train.code;
        q["train_date"] = Compact(need.date);
        q["seat_type_code"] = need.seat;
        q["train_no"] = train.trainNo;
        q["queue_level"] = std::to_string(level);
        queue.push_back(q);
    }
    return Json(Envelope(true, ojson{{"flag", true}, {"queueNum", queue}}));
}

} // namespace ta::sim
