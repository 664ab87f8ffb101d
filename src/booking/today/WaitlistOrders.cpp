#include "booking/today/WaitlistOrders.h"

#include "booking/today/WaitlistJson.h"

namespace ta {

namespace {

using namespace waitlist_json;

WaitlistOrder OrderOf(const json& item, bool unhonoured) {
    WaitlistOrder order;
    order.reserveNo = TextOf(item, "reserve_no");
    order.statusName = TextOf(item, "status_name");
    order.statusCode = TextOf(item, "status_code");
    order.standing = StandingOf(order.statusName, order.statusCode, unhonoured);
    order.prepayAmount = TextOf(item, "prepay_amount");
    order.deadline = TextOf(item, "realize_limit_time");
    order.reserveTime = TextOf(item, "reserve_time");
    order.orderNumber = TextOf(item, "sequence_no");
    if (const auto needs = item.find("needs"); needs != item.end() && needs->is_array()) {
        for (const json& need : *needs) {
            order.needs.push_back(
                WaitlistNeed{TextOf(need, "station_train_code"), TextOf(need, "train_date"),
                             TextOf(need, "seat_type_name"), TextOf(need, "from_station_name"),
                             TextOf(need, "to_station_name")});
        }
    }
    if (const auto people = item.find("passengers"); people != item.end() && people->is_array()) {
        for (const json& person : *people) {
            order.passengerNames.push_back(TextOf(person, "passenger_name"));
        }
    }
    return order;
}

// Every object holding a reserve_no, wherever the data puts its list.
void Collect(const json& node, bool unhonoured, std::vector<WaitlistOrder>& orders, int depth) {
    if (depth > 6) {
        return;
    }
    if (node.is_object() && node.contains("reserve_no")) {
        orders.push_back(OrderOf(node, unhonoured));
        return;
    }
    if (node.is_object() || node.is_array()) {
        for (const json& child : node) {
            Collect(child, unhonoured, orders, depth + 1);
        }
    }
}

} // namespace

WaitlistStanding StandingOf(std::string_view name, std::string_view code, bool unhonoured) {
    const auto has = [name](std::string_view part) {
        return name.find(part) != std::string_view::npos;
    };
    if (has("待支付") || (name.empty() && code == "01")) {
        return WaitlistStanding::AwaitingPrepay;
    }
    if (has("已兑现") || has("兑现成功")) {
        return WaitlistStanding::Honoured;
    }
    if (has("取消")) {
        return WaitlistStanding::Cancelled;
    }
    if (has("失效") || has("失败") || has("退款") || has("超时") || has("过期") || has("终止")) {
        return WaitlistStanding::Expired;
    }
    if (has("待兑现") || has("候补中") || has("排队") || has("兑现中") ||
        (name.empty() && unhonoured)) {
        return WaitlistStanding::Waiting;
    }
    return WaitlistStanding::Unknown;
}

const char* StandingText(WaitlistStanding standing) {
    switch (standing) {
    case WaitlistStanding::AwaitingPrepay:
        return "候补待支付";
    case WaitlistStanding::Waiting:
        return "候补中";
    case WaitlistStanding::Honoured:
        return "已兑现";
    case WaitlistStanding::Expired:
        return "已失效";
    case WaitlistStanding::Cancelled:
        return "已取消";
    case WaitlistStanding::Unknown:
        break;
    }
    return "未知";
}

WaitlistOrderList ReadWaitlistOrders(std::string_view text, bool unhonoured) {
    WaitlistOrderList list;
    const json answer = json::parse(text, nullptr, false);
    if (!answer.is_object()) {
        // The site sends a request whose login lapsed to its login page.
        list.loginLost = text.find("login") != std::string_view::npos &&
                         text.find("<html") != std::string_view::npos;
        return list;
    }
    list.siteText = MessageOf(answer);
    if (TextOf(answer, "status") != "true") {
        list.loginLost = list.siteText.find("登录") != std::string::npos;
        return list;
    }
    list.ok = true;
    if (answer.contains("data")) {
        Collect(answer["data"], unhonoured, list.orders, 0);
    }
    return list;
}

WaitlistOrderList ReadUnpaidWaitlist(std::string_view text) {
    WaitlistOrderList list = ReadWaitlistOrders(text, false);
    for (WaitlistOrder& order : list.orders) {
        if (order.standing == WaitlistStanding::Unknown) {
            order.standing = WaitlistStanding::AwaitingPrepay;
        }
    }
    return list;
}

bool ReadWaitlistCancel(std::string_view text, std::string& siteText) {
    const json answer = json::parse(text, nullptr, false);
    siteText.clear();
    if (!answer.is_object()) {
        siteText = "网站没有明确回答";
        return false;
    }
    const bool flag = answer.contains("data") && TextOf(answer["data"], "flag") == "true";
    if (TextOf(answer, "status") == "true" && flag) {
        return true;
    }
    siteText = MessageOf(answer);
    if (siteText.empty()) {
        siteText = "网站拒绝了取消";
    }
    return false;
}

} // namespace ta
