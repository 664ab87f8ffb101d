// The simulated site: the remaining-ticket query.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

// Keeps exactly width digits: short numbers get leading zeros, long ones keep only their last
// digits, and negatives count as 0. Digits(20, 4) gives "0020".
std::string Digits(long value, int width) {
    std::string text = std::to_string(std::max(0L, value));
    return text.size() >= static_cast<std::size_t>(width)
               ? text.substr(text.size() - static_cast<std::size_t>(width))
               : std::string(static_cast<std::size_t>(width) - text.size(), '0') + text;
}

} // namespace

void TodayRowFields(const Scenario& scenario, const TrainSpec& train,
                    const std::map<int, SeatValue>& seats, const std::string& date,
                    std::vector<std::string>& f) {
    // The caller passes 38 fields. Growing to 57 leaves the new ones empty, so those not set below
    // go out as blanks.
    f.resize(57);
    std::string ypNew, beds, discounts;
    bool soldOut = false;
    for (const auto& [field, seat] : seats) {
        const SeatClass* seatClass = SeatClassByField(field);
        if (seat.kind != SeatValue::Count || !seatClass || std::string(seatClass->code) == "QT")
            continue;
        const std::string code = seatClass->code;
        // The price is sent in tenths, so "553.0" becomes 5530 and then "05530". Rounding keeps a
        // product just under a whole number from losing a tenth.
        const long price =
            std::lround(std::atof(train.prices.count(code) ? train.prices.at(code).c_str()
                                                           : DefaultPrice(code).c_str()) *
                        10);
        // One counted class at zero is enough to set the flag in field 37, even if other classes
        // still have seats.
        soldOut = soldOut || seat.count == 0;
        // W goes out under the letter O, and the added 3000 tells it apart from the real O. At the
        // default 177.5 with 12 left it reads "O017753012".
        const long count = code == "W" ? 3000 + seat.count : seat.count;
        ypNew += (code == "W" ? std::string("O") : code) + Digits(price, 5) + Digits(count, 4);
        if (IsSleeper(code))
            beds += code + Digits(price, 5);
        else if (code != "W")
            discounts += code + "0095";
    }
    f[36] = "0";
    f[37] = soldOut ? "1" : "0";
    f[39] = ypNew;
    f[40] = "0";
    f[45] = "1";
    f[46] = "0#0#0#0#z#0#z";
    f[48] = train.code.starts_with('G') ? "7" : "";
    f[49] = "CHN,CHN";
    f[52] = "N#N#";
    f[53] = beds;
    f[54] = discounts;
    const std::string open = scenario.saleOpenTime.empty() ? "08:00" : scenario.saleOpenTime;
    // Needs saleOpenTime as HH:MM with a two-digit hour, since it is cut at fixed positions. Date
    // 2024-05-20 with 14 presale days and 08:00 gives "202405060800".
    f[55] = Compact(AddDays(date, -scenario.presaleDays)) + open.substr(0, 2) + open.substr(3, 2);
}

// --- remaining tickets ------------------------------------------------------------------

SiteAnswer SiteState::LeftTicketInit(const SiteRequest&) {
    return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                "<title>车票查询 | 客运服务 | 铁路客户服务中心</title>\n"
                "<script>\n var CLeftTicketUrl = 'leftTicket/query';\n</script></head>\n"
                "<body><div id=\"t-list\"></div></body></html>\n");
}

SiteAnswer SiteState::LeftTicketQuery(const SiteRequest& r) {
    return QueryAnswer(r, false);
}

// Today's path is the one login/conf names; another answers with the current one in c_url, as
// the site sends a stale page there.
SiteAnswer SiteState::TodayQuery(const SiteRequest& r) {
    if (r.path != "/otn/" + m_scenario.queryUrl)
        return Json(Dump(ojson{
            {"status", false}, {"c_url", m_scenario.queryUrl}, {"c_name", "CLeftTicketUrl"}}));
    return QueryAnswer(r, true);
}

// One train's entry of the answer: its fields joined by "|" (38, or today's 57).
std::string SiteState::QueryEntry(const TrainSpec& train, const TrainDay& day,
                                  const std::string& date, std::int64_t opening, bool today) const {
    // Before the opening: the opening text, IS_TIME_NOT_BUY, no secretStr and "*" counts.
    const bool beforeOpen = opening >= 0;
    std::vector<std::string> f(38);
    const bool buyable = train.canBuy && !beforeOpen;
    f[0] = buyable ? day.secretStr : "";
    f[1] = beforeOpen ? OpeningText(opening) : "预订";
    f[2] = train.trainNo;
    f[3] = train.code;
    f[4] = train.start;
    f[5] = train.end;
    f[6] = train.from;
    f[7] = train.to;
    f[8] = train.depart;
    f[9] = train.arrive;
    f[10] = train.duration;
    f[11] = beforeOpen ? "IS_TIME_NOT_BUY" : (train.canBuy ? "Y" : "N");
    f[12] = day.leftTicket;
    f[13] = Compact(date);
    f[14] = "3";
    f[15] = train.location;
    f[16] = "01";
    f[17] = "02";
    f[18] = "1";
    f[19] = "0";
    std::string seatTypes, ypEx;
    for (const auto& [field, seat] : day.seats) {
        f[static_cast<std::size_t>(field)] =
            beforeOpen && seat.kind == SeatValue::Count ? "*" : SeatDisplay(seat);
        const SeatClass* seatClass = SeatClassByField(field);
        if (seat.kind == SeatValue::Count && seatClass && std::string(seatClass->code) != "W" &&
            std::string(seatClass->code) != "QT") {
            seatTypes += seatClass->code;
            ypEx += std::string(seatClass->code) + "0";
        }
    }
    f[34] = ypEx;
    f[35] = seatTypes;
    f[36] = "0";
    f[37] = "0";
    if (today) {
        TodayRowFields(m_scenario, train, day.seats, date, f);
        WaitlistRowFlags(train, day.seats, f);
    }
    std::string entry;
    for (std::size_t k = 0; k < f.size(); ++k) {
        if (k)
            entry += '|';
        entry += f[k];
    }
    return entry;
}

SiteAnswer SiteState::QueryAnswer(const SiteRequest& r, bool today) {
    const std::string date = FormValue(r.query, "leftTicketDTO.train_date");
    const std::string from = FormValue(r.query, "leftTicketDTO.from_station");
    const std::string to = FormValue(r.query, "leftTicketDTO.to_station");
    const std::string purpose = FormValue(r.query, "purpose_codes");
    if (!ChinaMidnightMs(date) || from.empty() || to.empty() ||
        (purpose != "ADULT" && purpose != "0X00")) {
        ojson j;
        j["validateMessagesShowId"] = "_validatorMessage";
        j["status"] = true;
        j["httpstatus"] = 200;
        j["messages"] = ojson::array({"非法请求"});
        j["validateMessages"] = ojson::object();
        return Json(Dump(j));
    }
    if (std::string refusal = PresaleRefusal(date, purpose == "0X00"); !refusal.empty())
        return Json(Refusal(refusal));

    ojson result = ojson::array();
    for (std::size_t i = 0; i < m_scenario.trains.size(); ++i) {
        const TrainSpec& train = m_scenario.trains[i];
        if (train.from != from || train.to != to || !RunsOn(train, date))
            continue;
        const std::int64_t opening = PendingOpening(train, date, r.siteMs);
        TrainDay& day = Day(i, date);
        ApplyReleases(i, date, day);
        result.push_back(QueryEntry(train, day, date, opening, today));
        ++day.queries;
    }
    ojson map = ojson::object();
    map[from] = StationName(m_scenario, from);
    map[to] = StationName(m_scenario, to);
    ojson j;
    j["data"] = today ? ojson{{"result", result}, {"flag", "1"}, {"level", "0"}, {"map", map}}
                      : ojson{{"flag", "1"}, {"map", map}, {"result", result}};
    j["httpstatus"] = 200;
    j["messages"] = "";
    j["status"] = true;
    return Json(Dump(j));
}

} // namespace ta::sim
