// The simulated site: unfinished orders, cancellation, history and the SMS gateway.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

// --- orders of the account --------------------------------------------------------------

SiteAnswer SiteState::QueryMyOrderNoComplete(const SiteRequest& r) {
    // Unpaid orders take precedence over a queued one: the scan collects both kinds, but a queued
    // order is reported only when the account has nothing unpaid. With neither, the reply is the
    // empty envelope.
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    ojson list = ojson::array();
    // Points into m_orders, which this method leaves unchanged, and keeps the first queued order
    // found; later ones are ignored.
    const Order* queued = nullptr;
    for (const auto& order : m_orders) {
        if (order.account != session->account)
            continue;
        if (order.status == OrderStatus::Unpaid)
            list.push_back(OrderJson(order));
        else if (order.status == OrderStatus::Queued && !queued)
            queued = &order;
    }
    if (!list.empty())
        return Json(Envelope(true, ojson{{"orderDBList", list}, {"to_page", "db"}}));
    if (!queued)
        return Json(EmptyEnvelope());
    const TrainSpec& train = m_scenario.trains[queued->train];
    // May be null for an unknown seat field; the ticket list then carries an empty seat name.
    const SeatClass* seatClass = SeatClassByField(queued->seatField);
    ojson cache;
    cache["requestId"] = 6373031354221563000LL;
    cache["number"] = 0;
    cache["tourFlag"] = "dc";
    cache["requestTime"] = LocalDateTime(queued->orderMs);
    cache["trainDate"] = queued->date + " 00:00:00";
    // Only the time of day counts here, so it is put on a fixed date: a departure of "06:30"
    // becomes "1970-01-01 06:30:00". The travel day goes into trainDate and startTimeString.
    cache["startTime"] = "1970-01-01 " + train.depart + ":00";
    cache["stationTrainCode"] = train.code;
    cache["fromStationCode"] = train.from;
    cache["fromStationName"] = StationName(m_scenario, train.from);
    cache["toStationCode"] = train.to;
    cache["toStationName"] = StationName(m_scenario, train.to);
    cache["status"] = 1;
    ojson tickets = ojson::array();
    for (const Ticket& t : queued->tickets)
        tickets.push_back(ojson{{"seatTypeName", seatClass ? seatClass->name : ""},
                                {"seatTypeCode", queued->seatCode},
                                {"ticketTypeName", TicketTypeName(t.ticketType)},
                                {"passengerName", t.passenger.name},
                                {"passengerIdTypeName", t.passenger.idTypeName}});
    cache["tickets"] = tickets;
    // The wait figures are constants and don't follow the state of the queue.
    cache["waitTime"] = 4;
    cache["waitCount"] = 1;
    cache["ticketCount"] = static_cast<int>(queued->tickets.size());
    cache["startTimeString"] = queued->date + " " + train.depart;
    return Json(Envelope(true, ojson{{"orderCacheDTO", cache}, {"to_page", "cache"}}));
}

// The page 支付订单 offers to open in a browser. The browser holds no login of the program's, so
// it lists every unpaid order of the practice site and says how the real site's page differs.
SiteAnswer SiteState::TrainOrderPage(const SiteRequest&) {
    std::string rows;
    for (const auto& order : m_orders) {
        if (order.status != OrderStatus::Unpaid)
            continue;
        // Order numbers, train codes and dates are the site's own plain characters.
        rows += "<li>订单号 " + order.sequenceNo + "，" + m_scenario.trains[order.train].code +
                "次，" + order.date + "，支付截止 " + LocalDateTime(order.loseMs) + "</li>\n";
    }
    if (rows.empty())
        rows = "<li>没有未完成的订单。</li>\n";
    return Html(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
        "<title>未完成订单 | 练习站点</title></head>\n<body>\n<h1>未完成订单（练习站点）</h1>\n"
        "<p>这是练习站点的未完成订单页面。真实网站在这里登录后支付订单；练习站点不能支付："
        "订单到支付截止时间自动取消，也可以在程序的“未完成订单”里取消。</p>\n<ul>\n" +
        rows + "</ul>\n</body></html>\n");
}

SiteAnswer SiteState::CancelNoCompleteMyOrder(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    const std::string seq = FormValue(r.body, "sequence_no");
    if (FormValue(r.body, "cancel_flag") != "cancel_order")
        return Json(Refusal("非法请求"));
    // The account must match too, so knowing a sequence number isn't enough to cancel another
    // account's order. Unpaid and queued orders qualify.
    for (auto& order : m_orders)
        if (order.sequenceNo == seq && order.account == session->account &&
            (order.status == OrderStatus::Unpaid || order.status == OrderStatus::Queued)) {
            // Once cancelled, the order no longer passes the status test above, so a repeated
            // request is refused and GiveBack doesn't run twice for it from here.
            order.status = OrderStatus::Cancelled;
            GiveBack(order);
            return Json(Envelope(true, ojson::object()));
        }
    return Json(Refusal("没有找到可以取消的订单"));
}

SiteAnswer SiteState::QueryMyOrder(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    const std::string start = FormValue(r.body, "queryStartDate");
    const std::string end = FormValue(r.body, "queryEndDate");
    // Type "2" filters by travel date; any other value, or none, filters by the day the order was
    // made, in China time.
    const bool byTrainDate = FormValue(r.body, "queryType") == "2";
    int pageIndex = 0, pageSize = 8;
    // stoi throws on missing or unreadable text, and what was set before stays. A bad pageIndex
    // leaves both defaults, 0 and 8; a bad pageSize keeps the index already read. A size of 0
    // becomes 1, and 500 becomes 100.
    try {
        pageIndex = std::max(0, std::stoi(FormValue(r.body, "pageIndex")));
        pageSize = std::clamp(std::stoi(FormValue(r.body, "pageSize")), 1, 100);
    } catch (...) {
    }
    // Both dates are required. Checking their form here is what lets the loop below compare them
    // as plain text.
    if (!ChinaMidnightMs(start) || !ChinaMidnightMs(end))
        return Json(Refusal("查询日期有误"));
    std::vector<const Order*> found;
    for (const auto& order : m_orders) {
        // Open orders belong to QueryMyOrderNoComplete; history covers every other status,
        // cancelled orders included.
        if (order.account != session->account || order.status == OrderStatus::Queued ||
            order.status == OrderStatus::Unpaid)
            continue;
        const std::string day = byTrainDate ? order.date : LocalDate(order.orderMs);
        // Texts in yyyy-MM-dd form sort in date order, and both end days are included.
        if (day >= start && day <= end)
            found.push_back(&order);
    }
    ojson list = ojson::array();
    // Pages count from 0: with 20 matches and a size of 8, page 2 starts at 16 and holds the last
    // four. A page past the end is an empty list, while the total still counts all matches.
    for (std::size_t i = static_cast<std::size_t>(pageIndex * pageSize);
         i < found.size() && list.size() < static_cast<std::size_t>(pageSize); ++i)
        list.push_back(OrderJson(*found[i]));
    return Json(Envelope(true, ojson{{"OrderDTODataList", list},
                                     {"order_total_number", std::to_string(found.size())}}));
}

// --- SMS gateway ------------------------------------------------------------------------

SiteAnswer SiteState::Sms(const SiteRequest& r) {
    SiteAnswer answer;
    answer.contentType = "text/plain;charset=UTF-8";
    const std::string user = FormValue(r.query, "u");
    const std::string digest = FormValue(r.query, "p");
    const std::string mobile = FormValue(r.query, "m");
    const std::string content = FormValue(r.query, "c");
    std::string code = "0";
    // The first failed check decides the code. Without a configured account everything is refused,
    // since an empty user would otherwise equal the empty setting.
    if (m_scenario.smsAccount.empty() || user != m_scenario.smsAccount)
        code = "40";
    else if (digest != Md5Hex(m_scenario.smsPassword))
        code = "30";
    else if (mobile.empty() || !std::all_of(mobile.begin(), mobile.end(),
                                            [](char c) { return c >= '0' && c <= '9'; }))
        code = "51";
    else if (content.empty())
        code = "50";
    answer.body = code;
    // Only accepted messages reach the inbox and the printer, which is optional. A refused one
    // leaves no trace here beyond its code in the body.
    if (code == "0") {
        m_smsInbox.push_back(
            json{{"account", user}, {"mobile", mobile}, {"content", content}, {"timeMs", NowMs()}});
        if (m_smsPrinter)
            m_smsPrinter("SMS to " + mobile + ": " + content);
    }
    return answer;
}

} // namespace ta::sim
