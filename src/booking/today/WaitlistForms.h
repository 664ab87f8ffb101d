#pragma once
// The request bodies of today's 候补 steps as the 2024 browser sends them, and the pages they
// are sent from.

#include <string>
#include <string_view>
#include <vector>

#include "booking/PassengerRecord.h"

namespace ta {

// The 候补 page the steps after afterNate/submitOrderRequest are sent from, and the account's
// 候补 order page the management calls come from.
inline constexpr std::string_view kWaitlistPage = "/otn/view/lineUp_toPay.html";
inline constexpr std::string_view kWaitlistPayPage = "/otn/view/lineUp_payConfirm.html";
inline constexpr std::string_view kWaitlistOrdersPage = "/otn/view/lineUp_order.html";

// One train and seat type of a 候补: the entry's secretStr as the site gave it (already
// encoded) and the seat code.
struct WaitlistTrain {
    std::string secretStr;
    std::string seatType;

    bool operator==(const WaitlistTrain&) const = default;
};

// One passenger of confirmHB's passengerInfo: ticket type, document type, the masked document
// and allEncStr exactly as getPassengerDTOs gave them.
struct WaitlistPassenger {
    std::string ticketType;
    PassengerRecord listed;
};

// chechFace and afterNate/submitOrderRequest: secretList=<secretStr>#<seat>| encoded as a whole
// (the secretStr's own escapes encoded once more).
std::string WaitlistSecretBody(const WaitlistTrain& train);
// querySuccessRate for what is about to be submitted.
std::string SuccessRateBody(const std::vector<WaitlistTrain>& plans, int deadlineMinutes,
                            std::size_t passengers);
// The 2024 confirmHB fields, in the browser's order: the deadline as minutes before departure
// (one the site offered), extra trains in plans, and jzParam / hbTrain empty (the 2019 fields,
// which the site refuses now).
std::string ConfirmWaitlistBody(const std::vector<WaitlistPassenger>& passengers,
                                int deadlineMinutes, bool acceptNoSeat,
                                const std::vector<WaitlistTrain>& plans);
// queryUnHonourHOrder / queryProcessedHOrder: one page of the account's 候补 orders between two
// dates (yyyy-MM-dd).
std::string WaitlistOrdersBody(int pageNo, std::string_view startDate, std::string_view endDate);
std::string CancelWaitlistBody(std::string_view reserveNo);

} // namespace ta
