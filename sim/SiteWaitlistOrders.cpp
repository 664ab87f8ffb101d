// 候补 on the simulated site: the account's 候补 orders (待支付, 待兑现, 已处理), cancelling
// one, the prepayment page, and the control calls that prepay, honour or expire a 候补.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <regex>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

const char* StatusName(HbStatus status) {
    switch (status) {
    case HbStatus::Queued:
        return "排队中";
    case HbStatus::Unpaid:
        return "待支付";
    case HbStatus::Waiting:
        return "待兑现";
    case HbStatus::Honoured:
        return "已兑现";
    case HbStatus::Expired:
        return "已失效";
    case HbStatus::Cancelled:
        return "已取消";
    }
    return "";
}

const char* StatusCode(HbStatus status) { // "01" as the 2024 capture; the others are ours
    static const char* const kCodes[] = {"00", "01", "02", "03", "04", "05"};
    return kCodes[static_cast<int>(status)];
}

bool Processed(HbStatus status) {
    return status == HbStatus::Honoured || status == HbStatus::Expired ||
           status == HbStatus::Cancelled;
}

} // namespace

void SiteState::SettleWaitlist() {
    const std::int64_t now = SiteNowMs();
    for (HbOrder& order : m_waitlist.orders)
        if ((order.status == HbStatus::Unpaid && now >= order.payByMs) ||
            (order.status == HbStatus::Waiting && now >= order.realizeMs))
            order.status = HbStatus::Expired;
}

HbOrder* SiteState::UnpaidHbOrder(const std::string& account) {
    for (HbOrder& order : m_waitlist.orders)
        if (order.account == account &&
            (order.status == HbStatus::Unpaid || order.status == HbStatus::Queued))
            return &order;
    return nullptr;
}

ojson SiteState::HbOrderJson(const HbOrder& order) const {
    // the first train's price for every passenger
    const WaitlistNeed& first = order.needs.front();
    const double prepay = std::atof(Price(m_scenario.trains[first.train], first.seat).c_str()) *
                          static_cast<double>(order.passengers.size());
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.1f", prepay);
    ojson needs = ojson::array();
    for (const WaitlistNeed& need : order.needs) {
        const TrainSpec& train = m_scenario.trains[need.train];
        const SeatClass* seatClass = SeatClassByKey(need.seat);
        needs.push_back(ojson{{"train_date", need.date},
                              {"station_train_code", train.code},
                              {"train_no", train.trainNo},
                              {"from_station_telecode", train.from},
                              {"from_station_name", StationName(m_scenario, train.from)},
                              {"to_station_telecode", train.to},
                              {"to_station_name", StationName(m_scenario, train.to)},
                              {"start_time", train.depart},
                              {"arrive_time", train.arrive},
                              {"seat_type_code", need.seat},
                              {"seat_type_name", seatClass ? seatClass->name : ""}});
    }
    ojson passengers = ojson::array();
    for (const HbPassenger& p : order.passengers)
        passengers.push_back(ojson{{"passenger_name", p.passenger.name},
                                   {"passenger_id_type_code", p.passenger.idTypeCode},
                                   {"passenger_id_no", MaskIdNo(p.passenger.idNo)},
                                   {"ticket_type", p.ticketType},
                                   {"ticket_type_name", TicketTypeName(p.ticketType)}});
    ojson o;
    o["reserve_no"] = order.reserveNo;
    o["reserve_time"] = LocalDateTime(order.madeMs);
    o["status_name"] = StatusName(order.status);
    o["status_code"] = StatusCode(order.status);
    o["prepay_amount"] = amount;
    o["realize_limit_time"] = LocalDateTime(order.realizeMs);
    o["if_receive_wseat"] = order.standing ? "Y" : "N";
    o["needs"] = needs;
    o["passengers"] = passengers;
    o["sequence_no"] = order.orderSeq; // the order it was honoured with
    return o;
}

SiteAnswer SiteState::LineUpPayConfirmPage(const SiteRequest& r) {
    SettleWaitlist();
    Session* session = LoggedIn(r);
    HbOrder* order = session ? UnpaidHbOrder(session->account) : nullptr;
    std::string text = !session ? "请先登录。"
                       : order  ? "候补订单 " + order->reserveNo + " 待支付，预付款 " +
                                     HbOrderJson(*order)["prepay_amount"].get<std::string>() +
                                     " 元。练习站点不能收款。"
                               : "您没有待支付的候补订单。";
    return Html("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\" />"
                "<title>候补订单支付 | 客运服务 | 铁路客户服务中心</title></head>\n<body><p>" +
                text + "</p></body></html>\n");
}

SiteAnswer SiteState::PayOrderInit(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    HbOrder* order = UnpaidHbOrder(session->account);
    if (!order || order->status != HbStatus::Unpaid)
        return RefusedFor("您没有待支付的候补订单！", "payOrderInit: no unpaid 候补");
    ojson data;
    data["order"] = HbOrderJson(*order);
    data["beginTime"] = SiteNowMs();
    data["loseTime"] = order->payByMs;
    data["wait_pay_time"] = std::to_string(m_waitlist.setup.prepayMinutes);
    return Json(Envelope(true, data));
}

// Both lists of the account's 候补 page: those reserved or travelling within the dates asked.
static SiteAnswer HbList(const SiteRequest& r, const std::vector<HbOrder>& all,
                         const std::string& account, bool processed,
                         const std::function<ojson(const HbOrder&)>& shape) {
    static const std::regex kDate("[0-9]{4}-[0-9]{2}-[0-9]{2}"), kPage("[0-9]+");
    const std::string from = FormValue(r.body, "query_start_date");
    const std::string to = FormValue(r.body, "query_end_date");
    if (!std::regex_match(FormValue(r.body, "page_no"), kPage) || !std::regex_match(from, kDate) ||
        !std::regex_match(to, kDate) || from > to)
        return RefusedFor("参数不正确", r.path + ": page_no or the dates are not the page's");
    auto within = [&](const std::string& day) { return day >= from && day <= to; };
    ojson list = ojson::array();
    for (const HbOrder& order : all)
        if (order.account == account &&
            (processed ? Processed(order.status) : order.status == HbStatus::Waiting) &&
            (within(LocalDate(order.madeMs)) || within(order.needs.front().date)))
            list.push_back(shape(order));
    return Json(Envelope(true, ojson{{"list", list}, {"total", list.size()}}));
}

SiteAnswer SiteState::QueryUnHonourHOrder(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    return HbList(r, m_waitlist.orders, session->account, false,
                  [this](const HbOrder& order) { return HbOrderJson(order); });
}

SiteAnswer SiteState::QueryProcessedHOrder(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    return HbList(r, m_waitlist.orders, session->account, true,
                  [this](const HbOrder& order) { return HbOrderJson(order); });
}

SiteAnswer SiteState::HOrderQueryQueue(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    HbOrder* order = UnpaidHbOrder(session->account);
    if (!order || order->status != HbStatus::Unpaid)
        return Json(Envelope(true, ojson{{"flag", false}}));
    ojson data;
    data["flag"] = true;
    data["order"] = HbOrderJson(*order);
    data["loseTime"] = order->payByMs;
    data["wait_pay_time"] = std::to_string(m_waitlist.setup.prepayMinutes);
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::CancelWaitingHOrder(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    const std::string number = FormValue(r.body, "reserve_no");
    for (HbOrder& order : m_waitlist.orders)
        if (order.account == session->account && order.reserveNo == number &&
            (order.status == HbStatus::Unpaid || order.status == HbStatus::Waiting)) {
            order.status = HbStatus::Cancelled; // a prepayment goes back
            return Json(Envelope(true, ojson{{"flag", true}, {"msg", "取消候补订单成功"}}));
        }
    SiteAnswer answer =
        Json(Envelope(true, ojson{{"flag", false}, {"msg", "候补订单不存在或不能取消"}}));
    answer.reason = "cancelWaitingHOrder: no unpaid or waiting 候补 " + number;
    return answer;
}

// --- control side -----------------------------------------------------------------------

json SiteState::HbHonour(HbOrder& hb, std::size_t index) {
    if (index >= hb.needs.size())
        throw std::runtime_error("the 候补 waits for " + std::to_string(hb.needs.size()) +
                                 " trains and dates (need 0 to " +
                                 std::to_string(hb.needs.size() - 1) + ")");
    const WaitlistNeed need = hb.needs[index];
    const SeatClass* seatClass = SeatClassByKey(need.seat);
    Order order;
    order.sequenceNo = "E" + std::to_string(700000000 + ++m_orderSerial * 7919 % 100000000);
    order.account = hb.account;
    order.date = need.date;
    order.train = need.train;
    order.seatCode = need.seat;
    order.seatField = seatClass ? seatClass->field : 30;
    for (const HbPassenger& p : hb.passengers)
        order.tickets.push_back(Ticket{p.passenger, p.ticketType, "", "", ""});
    AssignSeats(order, "", "000");
    order.orderMs = NowMs();
    order.loseMs = order.orderMs + static_cast<std::int64_t>(m_scenario.payMinutes) * 60000;
    order.status = OrderStatus::Paid; // paid with the prepayment
    m_orders.push_back(order);
    hb.status = HbStatus::Honoured;
    hb.orderSeq = order.sequenceNo;
    return json{{"reserve_no", hb.reserveNo}, {"sequence_no", order.sequenceNo}};
}

json SiteState::Waitlist(const std::string& action, const json& body) {
    std::lock_guard lock(m_mutex);
    SettleWaitlist();
    if (action == "lapse") {
        const std::string account = body.value("account", std::string("demo"));
        for (const auto& [id, session] : m_sessions)
            if (session.account == account && !session.tk.empty())
                m_waitlist.lapsed.insert(session.tk);
        return json{{"account", account}};
    }
    json list = json::array();
    HbOrder* picked = nullptr;
    const std::string number = body.value("reserve_no", std::string{});
    for (HbOrder& order : m_waitlist.orders) {
        json entry = json::parse(Dump(HbOrderJson(order)));
        entry["account"] = order.account;
        list.push_back(entry);
        if (number.empty() || order.reserveNo == number)
            picked = &order; // the newest when none is named
    }
    if (action == "list")
        return json{{"orders", list}};
    if (!picked)
        throw std::runtime_error("no 候补 order " + number);
    const HbStatus wanted = action == "pay" ? HbStatus::Unpaid : HbStatus::Waiting;
    if (picked->status != wanted && !(action == "expire" && picked->status == HbStatus::Unpaid))
        throw std::runtime_error(std::string("the 候补 is ") + StatusName(picked->status));
    if (action == "pay")
        picked->status = HbStatus::Waiting;
    else if (action == "expire")
        picked->status = HbStatus::Expired;
    else if (action == "honour")
        return HbHonour(*picked, body.value("need", std::size_t{0}));
    return json{{"reserve_no", picked->reserveNo}, {"status", StatusName(picked->status)}};
}

void InstallWaitlistControl(httplib::Server& server, SiteState& site) {
    auto answer = [](httplib::Response& res, const json& body, int status) {
        res.status = status;
        res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                        "application/json;charset=UTF-8");
    };
    auto call = [&site, answer](const std::string& action, const httplib::Request& req,
                                httplib::Response& res) {
        try {
            const json body = req.body.empty() ? json::object() : json::parse(req.body);
            json result = site.Waitlist(action, body);
            result["ok"] = true;
            answer(res, result, 200);
        } catch (const std::exception& e) {
            answer(res, json{{"ok", false}, {"error", e.what()}}, 400);
        }
    };
    server.Get("/sim/waitlist", [call](const httplib::Request& req, httplib::Response& res) {
        call("list", req, res);
    });
    server.Post(R"(/sim/waitlist/(pay|honour|expire|lapse))",
                [call](const httplib::Request& req, httplib::Response& res) {
                    call(req.matches[1].str(), req, res);
                });
}

} // namespace ta::sim
