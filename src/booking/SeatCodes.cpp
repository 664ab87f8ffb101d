/*
 * Translates seat names and ticket types into the codes the requests carry, and tells from a count
 * text whether seats are left.
 */
#include "booking/SeatCodes.h"

#include "text/TextOps.h"

namespace ta {

namespace {

struct SeatCode {
    std::string_view name;
    std::string_view code;
};

// Searched from the top; whole names only.
constexpr SeatCode kSeatCodes[] = {
    {"商务座", "9"},   {"特等座", "P"}, {"高级动卧", "A"}, {"动卧", "5"},
    {"高级软卧", "6"}, {"一等座", "M"}, {"二等座", "O"},   {"软卧", "4"},
    {"硬卧", "3"},     {"软座", "2"},   {"硬座", "1"},
};

} // namespace

std::string SeatCodeOf(std::string_view seatName) {
    for (const SeatCode& row : kSeatCodes) {
        // Comparing the whole name keeps "高级动卧" at "A", although it contains "动卧", which is "5".
        if (row.name == seatName) {
            return std::string(row.code);
        }
    }
    return {};
}

bool IsAvailable(std::string_view countText) {
    if (countText == "有") {
        return true;
    }
    // Longer texts are refused unread. "无" gets past this test but fails the digit test below.
    if (countText.empty() || countText.size() > 6) {
        return false;
    }
    bool above = false;
    for (const char c : countText) {
        if (c < '0' || c > '9') {
            return false;
        }
        // One digit other than 0 is enough, so "010" counts as seats and "000" does not. No number
        // is built, so nothing can overflow.
        above = above || c != '0';
    }
    return above;
}

std::string TicketTypeCodeOf(std::string_view ticketTypeItem) {
    return TextBetween(ticketTypeItem, "(", ")");
}

std::string_view PurposeCodeFor(std::string_view ticketTypeCode) {
    return ticketTypeCode == kStudentTicketType ? kStudentPurpose : kAdultPurpose;
}

int StudentFlagFor(std::string_view ticketTypeCode) {
    return ticketTypeCode == kStudentTicketType ? 1 : 0;
}

} // namespace ta
