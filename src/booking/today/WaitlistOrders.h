#pragma once
// The account's 候补 orders as queryUnHonourHOrder (待兑现) and queryProcessedHOrder (已处理)
// list them, and the answer of cancelWaitingHOrder.

#include <string>
#include <string_view>
#include <vector>

namespace ta {

// Where a 候补 stands on the site.
enum class WaitlistStanding {
    AwaitingPrepay, // submitted, not prepaid yet: the queue counts from the prepayment
    Waiting,        // prepaid, waiting to be honoured (候补中)
    Honoured,       // a ticket was bought for it (已兑现)
    Expired,        // ended without a ticket: deadline passed, failed, refunded (已失效)
    Cancelled,      // cancelled by the traveller (or this program)
    Unknown,        // a state the list names in words this program does not know
};

// One train of a 候补 (a 候补 may name several).
struct WaitlistNeed {
    std::string trainCode;
    std::string trainDate; // as the site wrote it
    std::string seatTypeName;
    std::string fromStationName;
    std::string toStationName;

    bool operator==(const WaitlistNeed&) const = default;
};

struct WaitlistOrder {
    std::string reserveNo;
    std::string statusName; // the site's words ("待兑现", "已兑现", …)
    std::string statusCode;
    WaitlistStanding standing = WaitlistStanding::Unknown;
    std::string prepayAmount;
    std::string deadline; // realize_limit_time
    std::string reserveTime;
    std::string orderNumber; // 已兑现: the order the site made (sequence_no), when listed
    std::vector<WaitlistNeed> needs;
    std::vector<std::string> passengerNames;

    bool operator==(const WaitlistOrder&) const = default;
};

// A list answer: ok false when it is no list (a refusal, the login page, garbage); `siteText`
// then says why, if the site did.
struct WaitlistOrderList {
    bool ok = false;
    bool loginLost = false;
    std::string siteText;
    std::vector<WaitlistOrder> orders;
};
// `unhonoured`: the answer is the 待兑现 list, whose orders wait (or wait for their prepayment)
// unless they say otherwise.
WaitlistOrderList ReadWaitlistOrders(std::string_view answer, bool unhonoured);

// afterNateOrder/queryQueue: the account's 候补 awaiting its prepayment (data.order), if any.
WaitlistOrderList ReadUnpaidWaitlist(std::string_view answer);

// The standing a status name or code means; `unhonoured` as above.
WaitlistStanding StandingOf(std::string_view statusName, std::string_view statusCode,
                            bool unhonoured);
// The word the 候补 list of ticket-cli and the task row show for a standing.
const char* StandingText(WaitlistStanding standing);

// cancelWaitingHOrder: "成功"-free: true when the site took it, else its text in `siteText`.
bool ReadWaitlistCancel(std::string_view answer, std::string& siteText);

} // namespace ta
