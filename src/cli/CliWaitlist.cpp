#include "cli/CliWaitlist.h"

#include <chrono>
#include <ostream>

#include "booking/BookingClient.h"
#include "datetime/DateTimeFormat.h"
#include "datetime/SiteTime.h"
#include "text/TextOps.h"

namespace ta {

namespace {

std::string SiteDayText(int offset) {
    const std::chrono::sys_days today(SiteDateOf(std::chrono::system_clock::now()));
    return DateText(std::chrono::year_month_day(today + std::chrono::days(offset)));
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : "、") + part;
    }
    return text;
}

std::string Line(const WaitlistOrder& order) {
    std::vector<std::string> trains;
    for (const WaitlistNeed& need : order.needs) {
        trains.push_back(need.trainDate + " " + need.trainCode + " " + need.seatTypeName);
    }
    const std::string fields[] = {
        order.reserveNo,    order.orderNumber, StandingText(order.standing),
        order.statusName,   Joined(trains),    Joined(order.passengerNames),
        order.prepayAmount, order.deadline};
    std::string line;
    for (const std::string& field : fields) {
        line += (line.empty() ? "" : "\t") + TerminalSafe(field);
    }
    return line;
}

} // namespace

int PrintWaitlistOrders(BookingClient& client, std::ostream& out, std::ostream& err) {
    const std::string start = SiteDayText(0);
    const std::string end = SiteDayText(22);
    out << "list\treserveNo\torder\tstate\tsiteState\ttrains\tpassengers\tprepay\tdeadline\n";
    const std::pair<const char*, WaitlistOrderList> lists[] = {
        {"待支付", client.QueryUnpaidWaitlist()},
        {"待兑现", client.QueryWaitlistOrders(true, start, end)},
        {"已处理", client.QueryWaitlistOrders(false, start, end)}};
    for (const auto& [name, list] : lists) {
        if (!list.ok) {
            err << name << ": "
                << (list.siteText.empty() ? std::string("no list from the site")
                                          : TerminalSafe(list.siteText))
                << "\n";
            return 1;
        }
        for (const WaitlistOrder& order : list.orders) {
            out << name << "\t" << Line(order) << "\n";
        }
    }
    return 0;
}

} // namespace ta
