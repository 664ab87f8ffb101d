// The simulated site: the eight requests of an order.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

namespace {

// The order page announces the same limit in maxTicketNum and init_limit_ticket_num; change all
// three together.
constexpr std::size_t kMostPassengers = 5;

} // namespace

// --- order pipeline ---------------------------------------------------------------------

SiteAnswer SiteState::CheckUser(const SiteRequest& r) {
    // Being logged out is not a refusal here: status stays true and only flag turns false.
    return Json(Envelope(true, ojson{{"flag", LoggedIn(r) != nullptr}}));
}

SiteAnswer SiteState::SubmitOrderRequest(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    auto secret = m_secrets.find(FormValue(r.body, "secretStr"));
    if (secret == m_secrets.end())
        return Json(Refusal(kExpiredTicket));
    const auto [train, date] = secret->second;
    const std::string purpose = FormValue(r.body, "purpose_codes");
    if (FormValue(r.body, "train_date") != date || FormValue(r.body, "tour_flag") != "dc" ||
        (purpose != "ADULT" && purpose != "0X00"))
        return Json(Refusal(kExpiredTicket));
    if (!m_scenario.trains[train].canBuy)
        return Json(Refusal("该车次暂不办理业务"));
    if (PendingOpening(m_scenario.trains[train], date, r.siteMs) >= 0)
        return Json(Refusal("该车次未到起售时间"));
    if (std::string refusal = PresaleRefusal(date, purpose == "0X00"); !refusal.empty())
        return Json(Refusal(refusal));
    if (m_scenario.oneUnfinishedOrder && HasUnfinishedOrder(session->account))
        return Json(Refusal("您还有未处理的订单，请您到[未完成订单]进行处理!"));
    const TrainSpec& spec = m_scenario.trains[train];
    if (session->today) {
        // today's form sends back fields 53 and 54 of the entry it orders from
        std::vector<std::string> f;
        TodayRowFields(m_scenario, spec, Day(train, date).seats, date, f);
        if (!HasField(r.body, "bed_level_info") || !HasField(r.body, "seat_discount_info") ||
            FormValue(r.body, "bed_level_info") != f[53] ||
            FormValue(r.body, "seat_discount_info") != f[54])
            return Json(Refusal(kExpiredTicket));
    }
    session->pending = OrderContext{train, date, spec.from, spec.to, purpose};
    return Json(Envelope(true, session->today ? "0" : "N"));
}

SiteAnswer SiteState::CheckOrderInfo(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token || token->confirmed)
        return OrderRefusal("页面已过期，请重新提交订单！");
    if (!token->context)
        return OrderRefusal("请重新查询车次后再提交订单！");
    if (auto refused = TodayFormRefusal(r, *session, token))
        return *refused;
    const std::string ticketStr = FormValue(r.body, "passengerTicketStr");
    const std::string oldStr = FormValue(r.body, "oldPassengerStr");
    // One entry per passenger: the ticket entries joined by "_", the old ones each ending in "_".
    const auto entries = Split(ticketStr, '_');
    auto olds = Split(oldStr, '_');
    if (oldStr.empty() || oldStr.back() != '_')
        return OrderRefusal("乘客信息有误，请重新输入！");
    olds.pop_back();
    if (entries.empty() || entries.size() > kMostPassengers || entries.size() != olds.size())
        return OrderRefusal("乘客信息有误，请重新输入！");
    if (session->today) {
        if (!HasField(r.body, "sessionId") || !HasField(r.body, "sig") ||
            FormValue(r.body, "scene") != "nc_login" || FormValue(r.body, "whatsSelect") != "1" ||
            HasField(r.body, "randCode"))
            return OrderRefusal("订单信息有误，请重新提交订单！");
        if (m_scenario.slidePasscode && FormValue(r.body, "sig").empty())
            return OrderRefusal("请完成滑动验证后再提交订单！");
    }
    std::string seatCode;
    if (auto refused = PassengerRefusal(*session, *token->context, entries, olds, seatCode))
        return *refused;
    const ChoiceOffer offer = OfferFor(m_scenario.trains[token->context->train], seatCode);
    token->passengerTicketStr = ticketStr;
    token->oldPassengerStr = oldStr;
    token->checked = true;
    token->offer = offer;
    ojson data;
    if (!session->today)
        data["ifShowPassCode"] = "N";
    data["canChooseBeds"] = offer.beds ? "Y" : "N";
    data["canChooseSeats"] = offer.seats ? "Y" : "N";
    data["choose_Seats"] = offer.seatCodes;
    data["isCanChooseMid"] = offer.middle ? "Y" : "N";
    data["ifShowPassCodeTime"] = "1";
    data["submitStatus"] = true;
    data["smokeStr"] = "";
    return Json(Envelope(true, data));
}

// Why the site refuses the passengers of checkOrderInfo (an entry and an old entry each), or
// nullopt; `seatCode` is then the order's one seat class.
std::optional<SiteAnswer> SiteState::PassengerRefusal(const Session& session,
                                                      const OrderContext& context,
                                                      const std::vector<std::string>& entries,
                                                      const std::vector<std::string>& olds,
                                                      std::string& seatCode) {
    TrainDay& day = Day(context.train, context.date);
    const Account* account = FindAccount(session.account);
    std::vector<const Passenger*> chosen;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto t = Split(entries[i], ',');
        auto o = Split(olds[i], ',');
        // today: seat,0,type,name,document type,masked document,masked mobile,N,allEncStr
        const std::size_t fields = session.today ? 9 : 8;
        if (t.size() != fields || o.size() != 4 || o[3].empty())
            return OrderRefusal("乘客信息有误，请重新输入！");
        const SeatClass* seatClass = SeatClassByKey(t[0]);
        if (!seatClass || std::string(seatClass->code) != t[0] ||
            !day.seats.count(seatClass->field) ||
            day.seats[seatClass->field].kind != SeatValue::Count)
            return OrderRefusal("该车次没有所选席别！");
        // One order, one seat class: the seats of a family are taken together.
        if (!seatCode.empty() && seatCode != t[0])
            return OrderRefusal("同一订单的乘车人须选择同一席别！");
        seatCode = t[0];
        if (t[2] != "1" && t[2] != "2" && t[2] != "3" && t[2] != "4")
            return OrderRefusal("票种有误！");
        const Passenger* passenger = TicketPassenger(account, t, session.today);
        if (!passenger || o[0] != passenger->name || o[1] != passenger->idTypeCode ||
            o[2] != (session.today ? MaskIdNo(passenger->idNo) : passenger->idNo) ||
            o[3] != passenger->type)
            return OrderRefusal("乘车人" + t[3] + "不在您的常用联系人中！");
        if (std::find(chosen.begin(), chosen.end(), passenger) != chosen.end())
            return OrderRefusal("乘车人" + t[3] + "重复，请重新选择！");
        chosen.push_back(passenger);
        if (t[2] == "3" && passenger->type != "3")
            return OrderRefusal("学生票的乘车人必须为学生！");
        if (t[2] == "3" && context.purpose != "0X00")
            return OrderRefusal("购买学生票请按学生票查询！");
    }
    return std::nullopt;
}

SiteAnswer SiteState::GetQueueCount(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->checked || token->confirmed || !token->context)
        return Json(Refusal(kBusy));
    if (auto refused = TodayFormRefusal(r, *session, token))
        return *refused;
    const TrainSpec& train = m_scenario.trains[token->context->train];
    const SeatClass* seatClass = SeatClassByKey(FormValue(r.body, "seatType"));
    if (FormValue(r.body, "stationTrainCode") != train.code ||
        FormValue(r.body, "train_no") != train.trainNo || !seatClass ||
        (!session->today &&
         !FormValue(r.body, "train_date").starts_with(QueueDatePrefix(token->context->date))))
        return Json(Refusal("非法请求"));
    // The order page names the train's location; the queue count sends it back.
    if (FormValue(r.body, "train_location") != token->location) {
        SiteAnswer refused = Json(Refusal("非法请求"));
        refused.reason = "getQueueCount: train_location \"" + FormValue(r.body, "train_location") +
                         "\" is not the order page's \"" + token->location + "\"";
        return refused;
    }
    token->counted = true;
    TrainDay& day = Day(token->context->train, token->context->date);
    ApplyReleases(token->context->train, token->context->date, day);
    const SeatValue seat = day.seats.count(seatClass->field) ? day.seats[seatClass->field]
                                                             : SeatValue{SeatValue::Absent, 0};
    const int left = seat.kind == SeatValue::Count ? seat.count : 0;
    std::string ticket = std::to_string(left);
    const std::string code = seatClass->code;
    if (code == "O" || code == "1") { // these classes also sell standing tickets
        auto standing = day.seats.find(26);
        ticket += "," + std::to_string(standing != day.seats.end() &&
                                               standing->second.kind == SeatValue::Count
                                           ? standing->second.count
                                           : 0);
    }
    ojson data;
    data["count"] = std::to_string(train.queueCount);
    data["ticket"] = ticket;
    data["op_2"] = train.queueCount > left ? "true" : "false";
    data["countT"] = "0";
    data["op_1"] = train.queueCount > 0 ? "true" : "false";
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::ConfirmSingleForQueue(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->context)
        return OrderRefusal("页面已过期，请重新提交订单！");
    if (token->confirmed)
        return OrderRefusal("请不要重复提交订单！");
    if (!token->checked || FormValue(r.body, "passengerTicketStr") != token->passengerTicketStr ||
        FormValue(r.body, "oldPassengerStr") != token->oldPassengerStr)
        return OrderRefusal("乘客信息有误，请重新提交订单！");
    if (FormValue(r.body, "key_check_isChange") != token->keyCheck ||
        FormValue(r.body, "leftTicketStr") != token->leftTicketStr)
        return OrderRefusal(kExpiredTicket);
    if (auto refused = TodayFormRefusal(r, *session, token))
        return *refused;
    if (session->today && m_scenario.refuseClient == "confirm") {
        // What plain clients got from 2025-09 on, again and again.
        SiteAnswer refused = OrderRefusal("系统繁忙，请稍后重试！");
        refused.reason = "refuseClient: this client is refused at confirmSingleForQueue";
        return refused;
    }
    // today's form: an empty encryptedData passes, as it does on the site in 2024-25
    if (session->today && (!HasField(r.body, "is_jy") || !HasField(r.body, "is_cj") ||
                           !HasField(r.body, "encryptedData") ||
                           FormValue(r.body, "whatsSelect") != "1" || HasField(r.body, "randCode")))
        return OrderRefusal("订票失败，很抱歉！网络忙，请关闭窗口稍后再试。");
    if (m_scenario.oneUnfinishedOrder && HasUnfinishedOrder(session->account))
        return OrderRefusal("您还有未处理的订单，请您到[未完成订单]进行处理!");
    const auto entries = Split(token->passengerTicketStr, '_');
    const std::string seatCode = Split(entries.front(), ',')[0];
    const SeatClass* seatClass = SeatClassByKey(seatCode);
    const std::string chooseSeats = FormValue(r.body, "choose_seats");
    const std::string seatDetailType = FormValue(r.body, "seatDetailType");
    if (std::string refusal =
            WishRefusal(token->offer, seatCode, entries.size(), chooseSeats, seatDetailType);
        !refusal.empty())
        return OrderRefusal(refusal);
    const OrderContext context = *token->context;
    TrainDay& day = Day(context.train, context.date);
    ApplyReleases(context.train, context.date, day);
    SeatValue& seat = day.seats[seatClass->field];
    const int wanted = static_cast<int>(entries.size());
    // Seats for the whole order or none.
    if (seat.kind != SeatValue::Count || seat.count < wanted)
        return OrderRefusal("余票不足！");
    seat.count -= wanted;
    token->orderSeq =
        PlaceOrder(*session, context, *seatClass, entries, chooseSeats, seatDetailType);
    token->confirmed = true;
    return Json(Envelope(true, ojson{{"submitStatus", true}}));
}

// A confirmed order joins the queue; its sequence number.
std::string SiteState::PlaceOrder(const Session& session, const OrderContext& context,
                                  const SeatClass& seatClass,
                                  const std::vector<std::string>& entries,
                                  const std::string& chooseSeats,
                                  const std::string& seatDetailType) {
    const Account* account = FindAccount(session.account);
    Order order;
    order.sequenceNo = "E" + std::to_string(700000000 + ++m_orderSerial * 7919 % 100000000);
    order.account = session.account;
    order.date = context.date;
    order.train = context.train;
    order.seatCode = seatClass.code;
    order.seatField = seatClass.field;
    for (const auto& entry : entries) {
        const auto t = Split(entry, ',');
        Ticket ticket;
        ticket.ticketType = t[2];
        if (const Passenger* p = TicketPassenger(account, t, session.today))
            ticket.passenger = *p;
        order.tickets.push_back(std::move(ticket));
    }
    AssignSeats(order, chooseSeats, seatDetailType);
    order.orderMs = NowMs();
    order.loseMs = order.orderMs + static_cast<std::int64_t>(m_scenario.payMinutes) * 60000;
    m_orders.push_back(order);
    return order.sequenceNo;
}

bool SiteState::HasUnfinishedOrder(const std::string& account) const {
    for (const auto& order : m_orders)
        if (order.account == account &&
            (order.status == OrderStatus::Queued || order.status == OrderStatus::Unpaid))
            return true;
    return false;
}

SiteAnswer SiteState::QueryOrderWaitTime(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.query, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->confirmed)
        return Json(Refusal(kBusy));
    if (auto refused = TodayFormRefusal(r, *session, token))
        return *refused;
    auto order = std::find_if(m_orders.begin(), m_orders.end(),
                              [&](const Order& o) { return o.sequenceNo == token->orderSeq; });
    if (order == m_orders.end())
        return Json(Refusal(kBusy));
    ++order->polls;
    if (order->status == OrderStatus::Queued && order->polls >= m_scenario.queuePolls)
        order->status = OrderStatus::Unpaid;
    const bool ready = Ready(*order);
    ojson data;
    data["queryOrderWaitTimeStatus"] = true;
    data["count"] = 0;
    data["waitTime"] = ready ? -1 : 4;
    data["requestId"] = 6356713219127279176LL;
    data["waitCount"] = ready ? 0 : 1;
    data["tourFlag"] = "dc";
    data["orderId"] = ready ? ojson(order->sequenceNo) : ojson(nullptr);
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::BasedataLog(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token)
        return Json(Refusal(kBusy));
    if (auto refused = TodayFormRefusal(r, *session, token))
        return *refused;
    token->logged = true;
    return Json(Envelope(true, true));
}

SiteAnswer SiteState::ResultOrderForDcQueue(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    const std::string seq = FormValue(r.body, "orderSequence_no");
    // The number must be the one this token's own confirmation produced, so a page cannot ask
    // about another page's order.
    if (!token || !token->confirmed || seq.empty() || seq != token->orderSeq)
        return Json(Refusal("订单号不存在"));
    auto order = std::find_if(m_orders.begin(), m_orders.end(),
                              [&](const Order& o) { return o.sequenceNo == seq; });
    // Asking here does not count as a poll, so a queued order moves on only through
    // QueryOrderWaitTime.
    if (order == m_orders.end() || !Ready(*order))
        return Json(Refusal("订单尚在排队中"));
    return Json(Envelope(true, ojson{{"submitStatus", true}}));
}

} // namespace ta::sim
