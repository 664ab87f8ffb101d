// 候补 on the simulated site: confirmHB with the 2024 form (the 2019 one is refused, as the site
// has refused it since 2026) and the queue that names the reserve number.
#include "SiteState.h"

#include "SiteAnswers.h"
#include "SiteReplies.h"

#include <algorithm>
#include <cstdio>
#include <regex>

namespace ta::sim {

namespace {

const char* const kWrongForm = "参数不正确";

// Why the fixed and the new-train fields are not the 2024 browser's; empty when they are.
std::string FormFault(const FormFields& body) {
    if (!FormValue(body, "jzParam").empty() || !FormValue(body, "hbTrain").empty() ||
        !FormValue(body, "lkParam").empty())
        return "jzParam, hbTrain or lkParam filled as the 2019 form did";
    if (FormValue(body, "scene") != "nc_login")
        return "scene is not nc_login";
    const std::string standing = FormValue(body, "if_receive_wseat");
    if (standing != "Y" && standing != "N")
        return "if_receive_wseat is not Y or N";
    const std::string add = FormValue(body, "add_train_flag");
    const std::string dates = FormValue(body, "tmp_train_date");
    const std::string times = FormValue(body, "tmp_train_time");
    const std::string seat = FormValue(body, "add_train_seat_type_code");
    if (add == "N")
        return dates.empty() && times.empty() && seat.empty()
                   ? ""
                   : "tmp_train_* or add_train_seat_type_code filled with add_train_flag N";
    static const std::regex kDates("([0-9]{8}#)+"), kTimes("([0-9]{4}#)+");
    if (add != "Y" || !std::regex_match(dates, kDates) || !std::regex_match(times, kTimes) ||
        !SeatClassByKey(seat))
        return "add_train_flag is not N, nor Y with yyyyMMdd# dates, HHHH# times and a seat";
    return {};
}

} // namespace

std::string SiteState::HbPassengersRefusal(const Session& session, const std::string& info,
                                           std::vector<HbPassenger>& passengers) const {
    const Account* account = FindAccount(session.account);
    if (info.empty() || info.back() != ';' || !account)
        return "乘客信息有误，请重新输入！";
    for (const std::string& entry : Split(info.substr(0, info.size() - 1), ';')) {
        // <ticket type>#<name>#<document type>#<masked document>#<allEncStr>#0
        const auto p = Split(entry, '#');
        if (p.size() != 6 || p[5] != "0" ||
            (p[0] != "1" && p[0] != "2" && p[0] != "3" && p[0] != "4"))
            return "乘客信息有误，请重新输入！";
        auto holder = std::find_if(account->passengers.begin(), account->passengers.end(),
                                   [&](const Passenger& x) {
                                       return x.name == p[1] && x.idTypeCode == p[2] &&
                                              MaskIdNo(x.idNo) == p[3] && AllEncStr(x) == p[4];
                                   });
        if (holder == account->passengers.end())
            return "乘车人" + p[1] + "不在您的常用联系人中！";
        if (std::any_of(passengers.begin(), passengers.end(),
                        [&](const HbPassenger& x) { return x.passenger.name == holder->name; }))
            return "乘车人" + p[1] + "重复，请重新选择！";
        if (p[0] == "3" && holder->type != "3")
            return "学生票的乘车人必须为学生！";
        passengers.push_back(HbPassenger{*holder, p[0]});
    }
    if (static_cast<int>(passengers.size()) > m_waitlist.setup.mostPassengers)
        return "候补订单最多" + std::to_string(m_waitlist.setup.mostPassengers) + "个联系人";
    return {};
}

// Why the extra trains and dates are not taken ("form" when plans is not the browser's);
// empty when they are, each added to needs.
std::string SiteState::HbPlansRefusal(const std::string& plans, std::vector<WaitlistNeed>& needs) {
    const auto items = plans.empty() || plans.back() != '#'
                           ? std::vector<std::string>{}
                           : Split(plans.substr(0, plans.size() - 1), '#');
    if (!plans.empty() && items.empty())
        return "form";
    if (static_cast<int>(items.size()) > m_waitlist.setup.mostPlans)
        return "候补计划过多，请减少车次或席别！";
    const TrainSpec& first = m_scenario.trains[needs.front().train];
    for (const std::string& item : items) {
        const auto pair = Split(item, ',');
        WaitlistNeed need;
        if (pair.size() != 2)
            return "form";
        if (std::string refusal = WaitlistNeedRefusal(pair[0], pair[1], need); !refusal.empty())
            return refusal;
        const TrainSpec& train = m_scenario.trains[need.train];
        if (train.from != first.from || train.to != first.to ||
            std::find(needs.begin(), needs.end(), need) != needs.end())
            return "form"; // another route, or the same train and seat twice
        needs.push_back(need);
    }
    return {};
}

SiteAnswer SiteState::ConfirmHB(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    auto it = m_waitlist.steps.find(session->id);
    if (it == m_waitlist.steps.end() || !it->second.counted)
        return RefusedFor(kBusy, "confirmHB before getQueueNum");
    HbSteps& steps = it->second;
    if (!steps.reserveNo.empty())
        return RefusedFor("请不要重复提交候补订单！", "confirmHB again for the same 候补");
    if (std::string fault = FormFault(r.body); !fault.empty())
        return RefusedFor(kWrongForm, "confirmHB: " + fault);
    const std::string diff = FormValue(r.body, "realize_limit_time_diff");
    const auto& all = m_waitlist.setup.deadlines;
    if (std::find(all.begin(), all.end(), diff) == all.end())
        return RefusedFor(kWrongForm,
                          "confirmHB: realize_limit_time_diff is none of jzdhDiffSelect");
    if (std::find(steps.deadlines.begin(), steps.deadlines.end(), diff) == steps.deadlines.end())
        return RefusedFor("截止兑现时间已超过开车时间前" + diff + "分钟！",
                          "confirmHB: that deadline has passed");
    if (UnpaidHbOrder(session->account))
        return RefusedFor("目前您已有待支付的候补订单，请先支付或取消后再提交候补！",
                          "confirmHB: the account has an unpaid 候补");
    HbOrder order;
    if (std::string refusal =
            HbPassengersRefusal(*session, FormValue(r.body, "passengerInfo"), order.passengers);
        !refusal.empty())
        return RefusedFor(refusal, "confirmHB: " + refusal);
    order.needs = steps.asked;
    if (std::string refusal = HbPlansRefusal(FormValue(r.body, "plans"), order.needs);
        !refusal.empty())
        return RefusedFor(refusal == "form" ? kWrongForm : refusal, "confirmHB: plans: " + refusal);
    const TrainSpec& first = m_scenario.trains[order.needs.front().train];
    char number[24];
    std::snprintf(number, sizeof number, "EH%016lld",
                  9071000300600000LL + 7919LL * ++m_waitlist.serial);
    order.reserveNo = number;
    order.account = session->account;
    order.deadlineMinutes = std::stoi(diff);
    order.standing = FormValue(r.body, "if_receive_wseat") == "Y";
    order.madeMs = SiteNowMs();
    order.realizeMs =
        DepartureMs(first, order.needs.front().date) - std::int64_t{order.deadlineMinutes} * 60000;
    m_waitlist.orders.push_back(order);
    steps.reserveNo = order.reserveNo;
    ojson data;
    data["flag"] = true;
    data["trace_id"] = "C1_Y_" + std::to_string(7188073378091538445LL + m_waitlist.serial);
    data["isAsync"] = true;
    return Json(Envelope(true, data));
}

SiteAnswer SiteState::HbQueryQueue(const SiteRequest& r) {
    Session* session = nullptr;
    if (auto refused = WaitlistStart(r, session))
        return *refused;
    auto it = m_waitlist.steps.find(session->id);
    if (it == m_waitlist.steps.end() || it->second.reserveNo.empty())
        return RefusedFor(kBusy, "afterNate/queryQueue before confirmHB");
    auto order =
        std::find_if(m_waitlist.orders.begin(), m_waitlist.orders.end(),
                     [&](const HbOrder& o) { return o.reserveNo == it->second.reserveNo; });
    if (order == m_waitlist.orders.end())
        return RefusedFor(kBusy, "afterNate/queryQueue: the 候补 is gone");
    ++order->polls;
    if (order->status == HbStatus::Queued && order->polls >= m_waitlist.setup.queuePolls) {
        order->status = HbStatus::Unpaid;
        order->payByMs = SiteNowMs() + std::int64_t{m_waitlist.setup.prepayMinutes} * 60000;
    }
    ojson data;
    data["flag"] = true;
    if (order->status == HbStatus::Queued) {
        data["status"] = 0;
        data["waitTime"] = 1;
    } else if (order->status == HbStatus::Cancelled || order->status == HbStatus::Expired) {
        data["status"] = -1;
        data["msg"] = "候补订单已失效";
    } else {
        data["reserve_no"] = order->reserveNo;
        data["status"] = 1;
    }
    data["isAsync"] = true;
    return Json(Envelope(true, data));
}

} // namespace ta::sim
