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
    const std::string fields[] = {order.reserveNo, StandingText(order.standing), order.statusName,
                                  Joined(trains),  Joined(order.passengerNames), order.prepayAmount,
                                  order.deadline};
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
    out << "list\treserveNo\tstate\tsiteState\ttrains\tpassengers\tprepay\tdeadline\n";
    for (const bool unhonoured : {true, false}) {
        const WaitlistOrderList list = client.QueryWaitlistOrders(unhonoured, start, end);
        if (!list.ok) {
            err << (unhonoured ? "待兑现" : "已处理") << ": "
                << (list.siteText.empty() ? std::string("no list from the site")
                                          : TerminalSafe(list.siteText))
                << "\n";
            return 1;
        }
        for (const WaitlistOrder& order : list.orders) {
            out << (unhonoured ? "待兑现\t" : "已处理\t") << Line(order) << "\n";
        }
    }
    return 0;
}

} // namespace ta
