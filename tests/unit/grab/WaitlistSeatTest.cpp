// When a grab task submits its 候补: the row must take it (field 37 "1"), the seat type must not
// be closed for it (field 38), and 无票时候补 waits until every wanted seat type shows 无.
#include <gtest/gtest.h>

#include "booking/LeftTicketAnswer.h"
#include "grab/SeatPlan.h"
#include "grab/WaitlistStep.h"

namespace ta {
namespace {

TrainRow Row(std::string first, std::string second, std::string flag, std::string closed) {
    TrainRow row;
    row.trainCode = "G3124";
    row.secretStr = "abc%2B";
    row.firstClassSeats = std::move(first);
    row.secondClassSeats = std::move(second);
    row.waitlistFlag = std::move(flag);
    row.waitlistClosedSeats = std::move(closed);
    return row;
}

TEST(WaitlistSeat, SubmittedOnlyWhereTheRowAllowsAndTheWantedSeatsAreGone) {
    const std::vector<SeatChoice> plan = BuildSeatPlan({"二等座", "一等座"}, "G3124");
    ASSERT_EQ(plan.size(), 2u);
    struct Case {
        TrainRow row;
        WaitlistMode mode;
        std::string seat;
    };
    const Case cases[] = {
        {Row("无", "无", "1", ""), WaitlistMode::WhenSoldOut, "O"},
        // 二等座 closed for 候补: the next wanted one.
        {Row("无", "无", "1", "O"), WaitlistMode::WhenSoldOut, "M"},
        {Row("无", "无", "1", "OM"), WaitlistMode::WhenSoldOut, ""},
        // One wanted seat type still shows seats: the grab orders it instead.
        {Row("3", "无", "1", ""), WaitlistMode::WhenSoldOut, ""},
        {Row("无", "有", "1", ""), WaitlistMode::WhenSoldOut, ""},
        // Not on sale yet.
        {Row("*", "*", "1", ""), WaitlistMode::WhenSoldOut, ""},
        // A seat type the train does not sell does not count.
        {Row("--", "无", "1", ""), WaitlistMode::WhenSoldOut, "O"},
        {Row("", "", "1", ""), WaitlistMode::WhenSoldOut, ""},
        // The train takes no 候补.
        {Row("无", "无", "0", ""), WaitlistMode::WhenSoldOut, ""},
        {Row("无", "无", "", ""), WaitlistMode::Only, ""},
        // 只候补 submits at once, seats or not.
        {Row("有", "12", "1", ""), WaitlistMode::Only, "O"},
        {Row("无", "无", "1", ""), WaitlistMode::Off, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaitlistSeatFor(c.row, plan, c.mode), c.seat)
            << c.row.firstClassSeats << "/" << c.row.secondClassSeats << " flag "
            << c.row.waitlistFlag << " closed " << c.row.waitlistClosedSeats;
    }
    TrainRow noSecret = Row("无", "无", "1", "");
    noSecret.secretStr.clear();
    EXPECT_EQ(WaitlistSeatFor(noSecret, plan, WaitlistMode::WhenSoldOut), "");
}

TEST(WaitlistSeat, TheRowsFieldsAreReadFromTodaysEntries) {
    // A 2024 entry (H24, secretStr shortened) with field 37 set to 1 and 二等座 closed in 38.
    const std::string entry =
        "VR9Ie34n|预订|55000G829420|G8294|SHH|AFH|SHH|CZH|14:44|15:53|01:09|Y|VR9Ie34n|20240422|3|"
        "H7|01|05|1|0|||||||无||||无|无|13||90M0O0W0|9MOO|1|1|O|9028900013M014500021O009100021O00"
        "9103110|0|||||1|0#0#0#0#z#0#z||7|CHN,CHN|||N#N#||90091|202404081430|";
    const TrainRow row = TrainRowFromEntry(entry);
    EXPECT_EQ(row.waitlistFlag, "1");
    EXPECT_EQ(row.waitlistClosedSeats, "O");
    EXPECT_EQ(WaitlistSeatFor(row, BuildSeatPlan({"二等座", "一等座"}, "G8294"),
                              WaitlistMode::WhenSoldOut),
              "M");
}

} // namespace
} // namespace ta
