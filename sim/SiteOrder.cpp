// The simulated site: the eight requests of an order.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace ta::sim {

using nlohmann::json;

// --- order pipeline ---------------------------------------------------------------------

SiteAnswer SiteState::CheckUser(const SiteRequest& r) {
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
    if (BeforeSaleOpens(date))
        return Json(Refusal("该车次未到起售时间"));
    if (std::string refusal = PresaleRefusal(date, purpose == "0X00"); !refusal.empty())
        return Json(Refusal(refusal));
    if (m_scenario.oneUnfinishedOrder)
        for (const auto& order : m_orders)
            if (order.account == session->account &&
                (order.status == OrderStatus::Queued || order.status == OrderStatus::Unpaid))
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
    const std::string ticketStr = FormValue(r.body, "passengerTicketStr");
    const std::string oldStr = FormValue(r.body, "oldPassengerStr");
    auto t = Split(ticketStr, ',');
    auto o = Split(oldStr, ',');
    // today: seat,0,type,name,document type,masked document,masked mobile,N,allEncStr
    const std::size_t fields = session->today ? 9 : 8;
    if (t.size() != fields || o.size() != 4 || o[3].empty() || o[3].back() != '_')
        return OrderRefusal("乘客信息有误，请重新输入！");
    if (session->today) {
        if (!HasField(r.body, "sessionId") || !HasField(r.body, "sig") ||
            FormValue(r.body, "scene") != "nc_login" || FormValue(r.body, "whatsSelect") != "1" ||
            HasField(r.body, "randCode"))
            return OrderRefusal("订单信息有误，请重新提交订单！");
        if (m_scenario.slidePasscode && FormValue(r.body, "sig").empty())
            return OrderRefusal("请完成滑动验证后再提交订单！");
    }
    TrainDay& day = Day(token->context->train, token->context->date);
    const SeatClass* seatClass = SeatClassByKey(t[0]);
    if (!seatClass || std::string(seatClass->code) != t[0] || !day.seats.count(seatClass->field) ||
        day.seats[seatClass->field].kind != SeatValue::Count)
        return OrderRefusal("该车次没有所选席别！");
    if (t[2] != "1" && t[2] != "2" && t[2] != "3" && t[2] != "4")
        return OrderRefusal("票种有误！");
    const Account* account = FindAccount(session->account);
    const Passenger* passenger = TicketPassenger(account, t, session->today);
    if (!passenger || o[0] != passenger->name || o[1] != passenger->idTypeCode ||
        o[2] != (session->today ? MaskIdNo(passenger->idNo) : passenger->idNo) ||
        o[3] != passenger->type + "_")
        return OrderRefusal("乘车人" + t[3] + "不在您的常用联系人中！");
    if (t[2] == "3" && passenger->type != "3")
        return OrderRefusal("学生票的乘车人必须为学生！");
    if (t[2] == "3" && token->context->purpose != "0X00")
        return OrderRefusal("购买学生票请按学生票查询！");
    token->passengerTicketStr = ticketStr;
    token->oldPassengerStr = oldStr;
    token->checked = true;
    ojson data;
    if (!session->today)
        data["ifShowPassCode"] = "N";
    data["canChooseBeds"] = "N";
    data["canChooseSeats"] = session->today ? "Y" : "N";
    data["choose_Seats"] = session->today ? "MOP" : "MOP9";
    data["isCanChooseMid"] = "N";
    data["ifShowPassCodeTime"] = "1";
    data["submitStatus"] = true;
    data["smokeStr"] = "";
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::GetQueueCount(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->checked || token->confirmed || !token->context)
        return Json(Refusal(kBusy));
    const TrainSpec& train = m_scenario.trains[token->context->train];
    const SeatClass* seatClass = SeatClassByKey(FormValue(r.body, "seatType"));
    if (FormValue(r.body, "stationTrainCode") != train.code ||
        FormValue(r.body, "train_no") != train.trainNo || !seatClass ||
        !FormValue(r.body, "train_date").starts_with(QueueDatePrefix(token->context->date)))
        return Json(Refusal("非法请求"));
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
    // today's form: an empty encryptedData passes, as it does on the site in 2024-25
    if (session->today && (!HasField(r.body, "is_jy") || !HasField(r.body, "is_cj") ||
                           !HasField(r.body, "encryptedData") ||
                           FormValue(r.body, "whatsSelect") != "1" || HasField(r.body, "randCode")))
        return OrderRefusal("订票失败，很抱歉！网络忙，请关闭窗口稍后再试。");
    if (m_scenario.oneUnfinishedOrder)
        for (const auto& order : m_orders)
            if (order.account == session->account &&
                (order.status == OrderStatus::Queued || order.status == OrderStatus::Unpaid))
                return OrderRefusal("您还有未处理的订单，请您到[未完成订单]进行处理!");
    auto t = Split(token->passengerTicketStr, ',');
    const SeatClass* seatClass = SeatClassByKey(t[0]);
    const OrderContext context = *token->context;
    TrainDay& day = Day(context.train, context.date);
    ApplyReleases(context.train, context.date, day);
    SeatValue& seat = day.seats[seatClass->field];
    if (seat.kind != SeatValue::Count || seat.count <= 0)
        return OrderRefusal("余票不足！");
    --seat.count;

    const Account* account = FindAccount(session->account);
    Order order;
    order.sequenceNo = "E" + std::to_string(700000000 + ++m_orderSerial * 7919 % 100000000);
    order.account = session->account;
    order.date = context.date;
    order.train = context.train;
    order.seatCode = seatClass->code;
    order.seatField = seatClass->field;
    order.ticketType = t[2];
    if (const Passenger* p = TicketPassenger(account, t, session->today))
        order.passenger = *p;
    const int serial = m_orderSerial;
    char coach[8];
    std::snprintf(coach, sizeof coach, "%02d", serial % 16 + 1);
    order.coach = coach;
    static const char* const kLetters[] = {"A", "B", "C", "D", "F"};
    char seatName[32];
    if (order.seatCode == "W")
        std::snprintf(seatName, sizeof seatName, "无座");
    else if (IsSleeper(order.seatCode))
        std::snprintf(seatName, sizeof seatName, "%03d号下铺", serial % 60 + 1);
    else
        std::snprintf(seatName, sizeof seatName, "%02d%s号", serial % 17 + 1, kLetters[serial % 5]);
    order.seatName = seatName;
    order.orderMs = NowMs();
    order.loseMs = order.orderMs + static_cast<std::int64_t>(m_scenario.payMinutes) * 60000;
    m_orders.push_back(order);
    token->confirmed = true;
    token->orderSeq = order.sequenceNo;
    return Json(Envelope(true, ojson{{"submitStatus", true}}));
}

SiteAnswer SiteState::QueryOrderWaitTime(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.query, "REPEAT_SUBMIT_TOKEN"));
    if (!token || !token->confirmed)
        return Json(Refusal(kBusy));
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
    if (!Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN")))
        return Json(Refusal(kBusy));
    return Json(Envelope(true, true));
}

SiteAnswer SiteState::ResultOrderForDcQueue(const SiteRequest& r) {
    Session* session = LoggedIn(r);
    if (!session)
        return Json(Refusal(kNotLoggedIn));
    TokenState* token = Token(*session, FormValue(r.body, "REPEAT_SUBMIT_TOKEN"));
    const std::string seq = FormValue(r.body, "orderSequence_no");
    if (!token || !token->confirmed || seq.empty() || seq != token->orderSeq)
        return Json(Refusal("订单号不存在"));
    auto order = std::find_if(m_orders.begin(), m_orders.end(),
                              [&](const Order& o) { return o.sequenceNo == seq; });
    if (order == m_orders.end() || !Ready(*order))
        return Json(Refusal("订单尚在排队中"));
    return Json(Envelope(true, ojson{{"submitStatus", true}}));
}

} // namespace ta::sim
