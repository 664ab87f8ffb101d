#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/PassengerAnswer.h"

namespace ta {
namespace {

using test::Fixture;

TEST(PassengerAnswer, ThreePassengersInTheSiteOrder) {
    std::vector<PassengerRecord> list;
    EXPECT_TRUE(ParsePassengers(Fixture("getPassengerDTOs__three_passengers_2019.txt"), list).ok);
    ASSERT_EQ(list.size(), 3u);
    const PassengerRecord expected{
        "龙英杰", "男", "1", "成人", "1", "中国居民身份证", "420606199707142054", "18458152573"};
    EXPECT_EQ(list[0], expected);
    for (const PassengerRecord& p : list) {
        EXPECT_FALSE(p.passenger_name.empty());
        EXPECT_EQ(p.passenger_name.find('"'), std::string::npos);
        EXPECT_FALSE(p.passenger_id_no.empty());
    }
}

TEST(PassengerAnswer, RefusalKeepsTheListAndGivesTheMessage) {
    std::vector<PassengerRecord> list(1);
    const StepResult refused =
        ParsePassengers(R"({"status":false,"messages":["用户未登录"]})", list);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, "用户未登录");
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(ParsePassengers("", list).ok);
    EXPECT_EQ(list.size(), 1u);
    // An entry without phone_no and email directly behind mobile_no is not recognised.
    EXPECT_TRUE(ParsePassengers(
                    R"({"passenger_name":"甲","sex_name":"男","passenger_id_type_code":"1",)"
                    R"("passenger_id_type_name":"D","passenger_id_no":"1","passenger_type":"1",)"
                    R"("passenger_type_name":"T","mobile_no":"1"})",
                    list)
                    .ok);
    EXPECT_EQ(list.size(), 1u);
}

// A list the pattern cannot get through (the match limit stops it halfway) is no list: the
// passengers read before the limit are not taken for the whole of it.
TEST(PassengerAnswer, AnAnswerThePatternGivesUpOnIsAFailureNotAnEmptySuccess) {
    std::string answer = Fixture("getPassengerDTOs__three_passengers_2019.txt");
    const std::size_t close = answer.rfind(']');
    ASSERT_NE(close, std::string::npos);
    std::string tail;
    for (int i = 0; i < 1000; ++i) {
        tail += R"(,{"passenger_name":"a","sex_name":"b")";
    }
    answer.insert(close, tail);
    std::vector<PassengerRecord> list(1);
    const StepResult read = ParsePassengers(answer, list);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.reason, kPassengerListUnreadable);
    EXPECT_EQ(list.size(), 1u);
}

TEST(PassengerAnswer, TokenOfTheOrderPage) {
    EXPECT_EQ(RepeatSubmitTokenOf(Fixture("initDc__full_page_2018_G1235.txt")),
              "af61a18a02979dcbb333a2c724f79fb1");
    // The fragment has no token, and the result is empty rather than some other text of the page.
    EXPECT_EQ(
        RepeatSubmitTokenOf(Fixture("initDc__fragment_ticketInfoForPassengerForm_2018_G7300.txt")),
        "");
}

} // namespace
} // namespace ta
