#include "grab/SeatPlan.h"

#include <gtest/gtest.h>

#include "grab/GrabTexts.h"
#include "grab/SeatOrderText.h"

namespace ta {
namespace {

std::vector<std::string> Codes(const std::vector<SeatChoice>& plan) {
    std::vector<std::string> codes;
    for (const auto& seat : plan) {
        codes.push_back(seat.code);
    }
    return codes;
}

// The seat orders of task files, read and planned.
TEST(SeatPlan, KeepsTheTravellersOrderAndRepeats) {
    struct Case {
        const char* order;
        const char* train;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"二等座| ,一等座| ,", "G1", {"O", "M"}},
        {"商务座| ,一等座| ,二等座| ,软卧| ,硬卧| ,软座| ,硬座| ,",
         "K1",
         {"9", "M", "O", "4", "3", "2", "1"}},
        {"硬座| ,硬座| ,", "K1", {"1", "1"}},
        {",,硬卧,", "K1", {"3"}}, // empty pieces skipped, no "|" means the whole piece
        {"其他| ,软卧 | ,", "K1", {}},
        {"", "K1", {}},
        // The " > " form written now, and the sleeper and premium classes.
        {"二等座 > 无座", "G1", {"O", "O"}},
        {"高级动卧 > 动卧 > 二等座", "D709", {"A", "5", "O"}},
        {"高级软卧 > 软卧 > 特等座", "Z99", {"6", "4", "P"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Codes(BuildSeatPlan(SeatNamesOf(c.order), c.train)), c.codes) << c.order;
    }
}

TEST(SeatPlan, EachCodeTestsItsOwnCountField) {
    const auto plan =
        BuildSeatPlan({"商务座", "一等座", "二等座", "软卧", "硬卧", "软座", "硬座"}, "G1");
    const std::vector<std::string TrainRow::*> fields = {
        &TrainRow::businessSeats, &TrainRow::firstClassSeats, &TrainRow::secondClassSeats,
        &TrainRow::softSleepers,  &TrainRow::hardSleepers,    &TrainRow::softSeats,
        &TrainRow::hardSeats};
    ASSERT_EQ(plan.size(), fields.size());
    for (std::size_t i = 0; i < plan.size(); ++i) {
        EXPECT_TRUE(plan[i].count == fields[i]) << plan[i].code;
    }
    const std::pair<const char*, std::string TrainRow::*> premium[] = {
        {"A", &TrainRow::count20},
        {"6", &TrainRow::superiorSoftSleepers},
        {"5", &TrainRow::emuSleepers},
        {"P", &TrainRow::count25}};
    for (const auto& [code, field] : premium) {
        EXPECT_TRUE(CountFieldOf(code) == field) << code;
    }
    EXPECT_EQ(CountFieldOf("W"), nullptr);
    EXPECT_EQ(CountFieldOf("0"), nullptr);
}

TEST(SeatPlan, NoSeatIsOrderedAsTheTrainsBaseClass) {
    struct Case {
        const char* train;
        const char* code;
    };
    const Case cases[] = {{"G101", "O"}, {"D3", "O"}, {"C2001", "O"}, {"K1", "1"},
                          {"Z49", "1"},  {"T7", "1"}, {"1461", "1"},  {"", "1"}};
    for (const auto& c : cases) {
        const auto plan = BuildSeatPlan({"一等座", "无座"}, c.train);
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(plan[1].code, c.code) << c.train;
        EXPECT_TRUE(plan[1].count == &TrainRow::noSeats);
    }
}

TEST(SeatOrderText, TickingAppendsAndUntickingRemovesWholeNames) {
    struct Case {
        const char* before;
        const char* seat;
        bool ticked;
        const char* after;
    };
    const Case cases[] = {
        {"", "二等座", true, "二等座"},
        {"二等座", "无座", true, "二等座 > 无座"},
        {"二等座 > 无座", "二等座", true, "无座 > 二等座"}, // ticked again: goes last
        {"二等座 > 无座", "二等座", false, "无座"},
        {"高级动卧 > 动卧", "动卧", false, "高级动卧"}, // not the first name holding it
        {"动卧 > 高级动卧", "高级动卧", false, "动卧"},
        {"高级软卧", "软卧", false, "高级软卧"},
        {"二等座| ,无座| ,", "一等座", true, "二等座 > 无座 > 一等座"}, // an older task's text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeatOrderText(SeatsAfterClick(SeatNamesOf(c.before), c.seat, c.ticked)), c.after)
            << c.before << " / " << c.seat;
    }
    EXPECT_EQ(SeatNamesOf("二等座| ,,无座 > 硬座"),
              (std::vector<std::string>{"二等座", "无座", "硬座"}));
}

TEST(GrabTexts, LinesAndCaption) {
    GrabRequest request;
    request.trainDate = "2019-01-30";
    request.trainCode = "Z49";
    request.passengerName = "李四";
    // The whole text is compared, including the \r\n that ends a log line; the caption has none.
    EXPECT_EQ(GrabSuccessLine(request), "购票成功!日期：2019-01-30,车次：Z49,购票人：李四\r\n");
    EXPECT_EQ(GrabManualCheckLine(request),
              "请手动查看购票信息!日期：2019-01-30,车次：Z49,购票人：李四\r\n");
    EXPECT_EQ(AttemptCaption(12), "尝试次数：12");
}

} // namespace
} // namespace ta
