#pragma once
// A grab task's 候补: what the traveller chose and where the site says it stands.

#include <string>
#include <vector>

#include "booking/today/WaitlistForms.h"
#include "booking/today/WaitlistOrders.h"

namespace ta {

enum class WaitlistMode { Off, WhenSoldOut, Only };

// What the traveller chose for a task's 候补.
struct WaitlistWish {
    WaitlistMode mode = WaitlistMode::Off;
    int deadlineMinutes = 0; // 0: the latest the site offers
    bool acceptNoSeat = false;
    std::vector<WaitlistTrain> plans{};
};

// Where a task's 候补 stands, as the row shows it.
struct WaitlistState {
    std::string reserveNo;
    WaitlistStanding standing = WaitlistStanding::Unknown;
    int successRate = -1;
    std::string queueInfo;
    int deadlineMinutes = 0;
    std::string prepayAmount;      // yuan, as the site wrote it
    long long prepayByEpochMs = 0; // until when the prepayment can be made; 0: not known
    bool cancelled = false;
    std::string note; // the last refusal or cancel failure, in plain words

    bool operator==(const WaitlistState&) const = default;
};

} // namespace ta
