#pragma once
// Reply shapes and small rules shared by the simulated site's request handlers.

#include "SimUtil.h"
#include "SiteState.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ta::sim {

inline constexpr std::size_t kRecentTokens = 64;
inline const char* const kNotLoggedIn = "用户未登录";
inline const char* const kExpiredTicket = "车票信息已过期，请重新查询最新车票信息";
inline const char* const kBusy = "系统忙，请稍后重试";

inline SiteAnswer Json(std::string body) {
    SiteAnswer answer;
    answer.body = std::move(body);
    return answer;
}

inline SiteAnswer Html(std::string body) {
    SiteAnswer answer;
    answer.body = std::move(body);
    answer.contentType = "text/html;charset=UTF-8";
    return answer;
}

// The login refusal keeps status true and an empty data object, as the site sends it.
inline SiteAnswer LoginRefusal(const std::string& reason) {
    ojson j;
    j["validateMessagesShowId"] = "_validatorMessage";
    j["status"] = true;
    j["httpstatus"] = 200;
    j["data"] = ojson::object();
    j["messages"] = ojson::array({reason});
    j["validateMessages"] = ojson::object();
    SiteAnswer answer;
    answer.body = Dump(j);
    return answer;
}

// A refusal with one messages text, and why, for the request log.
inline SiteAnswer RefusedFor(const std::string& text, const std::string& reason) {
    SiteAnswer answer = Json(Refusal(text));
    answer.reason = reason;
    return answer;
}

// When a train leaves on a yyyy-MM-dd date (ms since 1970, China time).
inline std::int64_t DepartureMs(const TrainSpec& train, const std::string& date) {
    return ChinaMidnightMs(date).value_or(0) +
           static_cast<std::int64_t>(ParseClock(train.depart).value_or(0)) * 1000;
}

inline SiteAnswer OrderRefusal(const std::string& reason) {
    return Json(Envelope(true, ojson{{"errMsg", reason}, {"submitStatus", false}}));
}

// Fields 36-56 of a 2024 entry (57 with the empty one after the last "|"): the 候补 flag, the
// new price list, the feature flags, and bed_level_info (53) and seat_discount_info (54), which
// submitOrderRequest sends back.
void TodayRowFields(const Scenario& scenario, const TrainSpec& train,
                    const std::map<int, SeatValue>& seats, const std::string& date,
                    std::vector<std::string>& f);

// Why a step sent from the page `referer` (an XMLHttpRequest, or with `page` a page the browser
// opens) lacks the browser's headers or its fields in the browser's order; empty when it has them.
std::string BrowserStepFault(const SiteRequest& r, bool page, const std::string& referer,
                             const std::vector<const char*>& keys);

inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    std::stringstream stream(text);
    while (std::getline(stream, piece, separator))
        pieces.push_back(piece);
    if (!text.empty() && text.back() == separator)
        pieces.emplace_back();
    return pieces;
}

// As today's site shows documents and mobiles of the account's passengers.
inline std::string MaskIdNo(const std::string& id) { // 3207***********815
    if (id.size() <= 7)
        return id;
    return id.substr(0, 4) + std::string(id.size() - 7, '*') + id.substr(id.size() - 3);
}
inline std::string MaskMobile(const std::string& mobile) { // 177****5166
    if (mobile.size() != 11)
        return mobile;
    return mobile.substr(0, 3) + "****" + mobile.substr(7);
}

inline std::string Compact(const std::string& date) { // yyyy-MM-dd -> yyyyMMdd
    std::string out;
    for (char c : date)
        if (c != '-')
            out.push_back(c);
    return out;
}

inline bool IsSleeper(const std::string& code) {
    return code == "4" || code == "3" || code == "6" || code == "A" || code == "5";
}

inline std::string TicketTypeName(const std::string& code) {
    if (code == "2")
        return "儿童票";
    if (code == "3")
        return "学生票";
    if (code == "4")
        return "残军票";
    return "成人票";
}

inline std::string DefaultPrice(const std::string& code) {
    static const std::map<std::string, std::string> prices = {
        {"9", "1748.0"}, {"P", "1100.0"}, {"M", "933.0"}, {"O", "553.0"}, {"A", "1210.0"},
        {"6", "820.5"},  {"4", "476.5"},  {"5", "610.0"}, {"3", "304.5"}, {"2", "260.0"},
        {"1", "177.5"},  {"W", "177.5"},  {"QT", "120.0"}};
    auto it = prices.find(code);
    return it == prices.end() ? "100.0" : it->second;
}

} // namespace ta::sim
