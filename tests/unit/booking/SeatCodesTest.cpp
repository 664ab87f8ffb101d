/*
 * Pins the lookups that turn seat names, seat counts and ticket types into codes and flags. The
 * tables put near misses beside valid inputs, so matching that grows looser fails here.
 */
#include <gtest/gtest.h>

#include "booking/SeatCodes.h"

namespace ta {
namespace {

TEST(SeatCodes, WholeNamesGiveTheirCodes) {
    // A trailing blank or a shortened name gives the empty code, and so does a known name without
    // a code, such as 无座.
    const std::pair<const char*, const char*> cases[] = {
        {"商务座", "9"}, {"高级动卧", "A"}, {"动卧", "5"},   {"高级软卧", "6"},
        {"一等座", "M"}, {"二等座", "O"},   {"软卧", "4"},   {"硬卧", "3"},
        {"软座", "2"},   {"硬座", "1"},     {"特等座", "P"}, {"无座", ""},
        {"其他", ""},    {"软卧 ", ""},     {"二等", ""},    {"", ""},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(SeatCodeOf(name), code) << name;
    }
    EXPECT_NE(SeatCodeOf("二等座"), "0"); // the letter, not the digit
}

TEST(SeatCodes, OnlyYouAndCountsAboveZeroMeanSeats) {
    // Leading zeros are fine as long as a digit above zero follows; six digits pass, while seven
    // are refused below.
    for (const char* shows : {"有", "1", "20", "007", "999999"}) {
        EXPECT_TRUE(IsAvailable(shows)) << shows;
    }
    // "*" before the sale opens, "" for a class the train lacks: ordering on them is refused.
    for (const char* none : {"无", "--", "*", "", "0", "00", "无 ", " 有", "-", "---", "-1", "1.5",
                             "有票", "9999999"}) {
        EXPECT_FALSE(IsAvailable(none)) << none;
    }
}

TEST(SeatCodes, TicketTypesAndPurposeCodes) {
    // Codes go by position in kTicketTypeItems, so reordering the items breaks this.
    const char* codes[] = {"1", "2", "3", "4"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(TicketTypeCodeOf(kTicketTypeItems[i]), codes[i]);
    }
    EXPECT_EQ(TicketTypeCodeOf("学生票"), "");
    EXPECT_EQ(PurposeCodeFor("3"), "0X00");
    for (const char* other : {"1", "2", "4", ""}) {
        EXPECT_EQ(PurposeCodeFor(other), "ADULT") << other;
        EXPECT_EQ(StudentFlagFor(other), 0) << other;
    }
    EXPECT_EQ(StudentFlagFor("3"), 1);
    EXPECT_EQ(kOrderPurpose, "00");
}

} // namespace
} // namespace ta
