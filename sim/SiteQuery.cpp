// The simulated site: the remaining-ticket query.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

// --- remaining tickets ------------------------------------------------------------------

SiteAnswer SiteState::LeftTicketInit(const SiteRequest&) {
    return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                "<title>车票查询 | 客运服务 | 铁路客户服务中心</title>\n"
                "<script>\n var CLeftTicketUrl = 'leftTicket/query';\n</script></head>\n"
                "<body><div id=\"t-list\"></div></body></html>\n");
}

SiteAnswer SiteState::LeftTicketQuery(const SiteRequest& r) {
    const std::string date = FormValue(r.query, "leftTicketDTO.train_date");
    const std::string from = FormValue(r.query, "leftTicketDTO.from_station");
    const std::string to = FormValue(r.query, "leftTicketDTO.to_station");
    const std::string purpose = FormValue(r.query, "purpose_codes");
    if (!LocalMidnightMs(date) || from.empty() || to.empty() ||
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
        // Before the opening: the opening text, IS_TIME_NOT_BUY, no secretStr and "*" counts.
        const std::int64_t opening = PendingOpening(train, date);
        const bool beforeOpen = opening >= 0;
        TrainDay& day = Day(i, date);
        ApplyReleases(i, date, day);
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
        std::string entry;
        for (std::size_t k = 0; k < f.size(); ++k) {
            if (k)
                entry += '|';
            entry += f[k];
        }
        result.push_back(entry);
        ++day.queries;
    }
    ojson map = ojson::object();
    map[from] = StationName(m_scenario, from);
    map[to] = StationName(m_scenario, to);
    ojson j;
    j["data"] = ojson{{"flag", "1"}, {"map", map}, {"result", result}};
    j["httpstatus"] = 200;
    j["messages"] = "";
    j["status"] = true;
    return Json(Dump(j));
}

} // namespace ta::sim
