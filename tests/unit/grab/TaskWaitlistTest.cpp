#include <gtest/gtest.h>

#include "datetime/SiteTime.h"
#include "grab/SeatOrderText.h"
#include "grab/TaskRow.h"
#include "grab/TaskWaitlist.h"

namespace ta {
namespace {

using namespace std::chrono;

TaskRow Row(const std::string& seatOrder, WaitlistPlan plan, int passengers = 1) {
    TaskRow row{"G1", {"北京南", "VNP"},     {"上海虹桥", "AOH"}, "2027-01-10",
                {},   SeatNamesOf(seatOrder)};
    for (int i = 0; i < passengers; ++i)
        row.passengers.push_back(TaskPassenger{"李" + std::to_string(i),
                                               {"成人", "1"},
                                               {"成人票", "1"},
                                               {"中国居民身份证", "1"},
                                               "x"});
    row.waitlist = std::move(plan);
    return row;
}

WaitlistPlan On(std::vector<WaitlistExtra> extras = {}, int deadline = 0) {
    return WaitlistPlan{WaitlistMode::WhenSoldOut, deadline, false, std::move(extras)};
}

// The site's limits and the plan's own sense, each case with the refusal it must give (empty:
// taken).
TEST(TaskWaitlist, PlanProblemsFollowTheSiteLimits) {
    struct Case {
        const char* name;
        TaskRow row;
        std::string refusal;
    };
    const Case cases[] = {
        {"off is never refused", Row("无座", WaitlistPlan{}, 5), ""},
        {"one train, one seat", Row("二等座", On()), ""},
        {"two seat types on one day", Row("二等座 > 一等座", On()), ""},
        {"three seat types on one day", Row("二等座 > 一等座 > 商务座", On()),
         "候补每天最多2个车次席别！"},
        {"无座 is not a candidate", Row("二等座 > 无座", On({{"G3", "2027-01-10"}})), ""},
        {"only 无座", Row("无座", On()), "候补需要选择无座以外的座位类型！"},
        {"next day, two a day, four in all",
         Row("二等座", On({{"G3", "2027-01-10"}, {"G1", "2027-01-11"}, {"G3", "2027-01-11"}})), ""},
        {"the day before", Row("二等座", On({{"G1", "2027-01-09"}})), ""},
        {"three trains on one day", Row("二等座", On({{"G3", "2027-01-10"}, {"G5", "2027-01-10"}})),
         "候补每天最多2个车次席别！"},
        {"two seats on two days is four", Row("二等座 > 一等座", On({{"G1", "2027-01-11"}})), ""},
        {"two seats on two trains of a day", Row("二等座 > 一等座", On({{"G3", "2027-01-10"}})),
         "候补每天最多2个车次席别！"},
        {"a day apart", Row("二等座", On({{"G1", "2027-01-12"}})), "候补的日期须相邻！"},
        {"three dates", Row("二等座", On({{"G1", "2027-01-11"}, {"G1", "2027-01-09"}})),
         "候补最多2个相邻日期！"},
        {"the task's own train again", Row("二等座", On({{"G1", "2027-01-10"}})),
         "候补的车次和日期重复了！"},
        {"an extra twice", Row("二等座", On({{"G3", "2027-01-11"}, {"G3", "2027-01-11"}})),
         "候补的车次和日期重复了！"},
        {"extra without a train", Row("二等座", On({{"", "2027-01-11"}})),
         "候补的其他车次或日期不完整！"},
        {"extra with a bad date", Row("二等座", On({{"G3", "2027-1-11"}})),
         "候补的其他车次或日期不完整！"},
        {"extra on no real day", Row("二等座", On({{"G3", "2027-02-30"}})),
         "候补的其他车次或日期不完整！"},
        {"three passengers", Row("二等座", On(), 3), ""},
        {"four passengers", Row("二等座", On(), 4), "候补订单最多3位乘车人！"},
        {"a deadline the site offers", Row("二等座", On({}, 360)), ""},
        {"a deadline it does not", Row("二等座", On({}, 30)), "候补截止时间不是网站提供的选项！"},
        {"only 候补, old seat order text",
         Row("二等座| ,", WaitlistPlan{WaitlistMode::Only, 0, true, {}}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaitlistPlanProblem(c.row), c.refusal) << c.name;
}

TEST(TaskWaitlist, RowTextFollowsTheState) {
    const WaitlistPlan soldOut{WaitlistMode::WhenSoldOut, 0, false, {}};
    const WaitlistPlan only{WaitlistMode::Only, 0, false, {}};
    WaitlistState unpaid{WaitlistStatus::Unpaid,
                         "EH9071000300612700",
                         "2027-01-05 10:30:00",
                         "136.0",
                         "55",
                         "候补人数较少",
                         "1",
                         {},
                         {}};
    EXPECT_EQ(WaitlistText(WaitlistPlan{}, {}), "");
    EXPECT_EQ(WaitlistText(soldOut, {}), "无票时候补");
    EXPECT_EQ(WaitlistText(only, {}), "只候补");
    EXPECT_EQ(WaitlistText(only, unpaid, 25), "候补待支付，还有25分钟（成功率55%，候补人数较少）");
    EXPECT_EQ(WaitlistText(only, unpaid, 0), "候补待支付，支付时间已到（成功率55%，候补人数较少）");
    unpaid.successRate.clear();
    EXPECT_EQ(WaitlistText(only, unpaid), "候补待支付（候补人数较少）");
    unpaid.queueInfo.clear();
    EXPECT_EQ(WaitlistText(only, unpaid, 3), "候补待支付，还有3分钟");
    EXPECT_EQ(WaitlistText(only, WaitlistState{WaitlistStatus::Queued}), "候补中");
    // What the window said of one that waits (a grab won, a cancel refused) follows its state.
    unpaid.reason = "已抢到票，候补仍在等待";
    EXPECT_EQ(WaitlistText(only, unpaid, 3), "候补待支付，还有3分钟；已抢到票，候补仍在等待");
    WaitlistState queued{WaitlistStatus::Queued};
    queued.queueInfo = "候补人数较少";
    queued.reason = "取消候补失败：候补订单不存在或不能取消";
    EXPECT_EQ(WaitlistText(only, queued),
              "候补中（候补人数较少）；取消候补失败：候补订单不存在或不能取消");
    WaitlistState honoured{WaitlistStatus::Honoured};
    honoured.orderNumber = "E700012345";
    EXPECT_EQ(WaitlistText(only, honoured), "已兑现：E700012345");
    EXPECT_EQ(WaitlistText(only, WaitlistState{WaitlistStatus::Lapsed}), "已失效");
    EXPECT_EQ(WaitlistText(only, WaitlistState{WaitlistStatus::Cancelled}), "已取消");
    WaitlistState refused{WaitlistStatus::Refused};
    refused.reason = "目前您已有待支付的候补订单";
    EXPECT_EQ(WaitlistText(only, refused), "候补未提交：目前您已有待支付的候补订单");
}

TEST(TaskWaitlist, MinutesToPrepayOnTheSiteClock) {
    WaitlistState state{WaitlistStatus::Unpaid};
    state.prepayBy = "2027-01-05 10:30:00";
    // 10:00:00 China time is 02:00:00 UTC, whatever the computer's zone.
    const auto at = [](int hour, int minute, int second) {
        return sys_days{year{2027} / 1 / 5} + hours{hour} + minutes{minute} + seconds{second};
    };
    EXPECT_EQ(MinutesToPrepay(state, at(2, 0, 0)), 30);
    EXPECT_EQ(MinutesToPrepay(state, at(2, 0, 1)), 30); // rounded up: never less than is left
    EXPECT_EQ(MinutesToPrepay(state, at(2, 29, 59)), 1);
    EXPECT_EQ(MinutesToPrepay(state, at(2, 31, 0)), 0);
    state.prepayBy = "2027-01-05 10:30";
    EXPECT_EQ(MinutesToPrepay(state, at(2, 10, 0)), 20);
    for (const char* bad :
         {"", "30分钟", "2027-01-05", "2027-13-05 10:30:00", "2027-01-05 1x:30"}) {
        state.prepayBy = bad;
        EXPECT_EQ(MinutesToPrepay(state, at(2, 0, 0)), std::nullopt) << bad;
    }
}

TEST(TaskWaitlist, KeysReadBack) {
    for (WaitlistMode mode : {WaitlistMode::Off, WaitlistMode::WhenSoldOut, WaitlistMode::Only})
        EXPECT_EQ(WaitlistModeFromKey(WaitlistModeKey(mode)), mode);
    for (int i = 0; i <= static_cast<int>(WaitlistStatus::Refused); ++i) {
        const auto status = static_cast<WaitlistStatus>(i);
        EXPECT_EQ(WaitlistStatusFromKey(WaitlistStatusKey(status)), status);
    }
    EXPECT_EQ(WaitlistStatusFromKey("paid"), std::nullopt);
    EXPECT_EQ(WaitlistDeadlineText(0), "最晚");
    EXPECT_EQ(WaitlistDeadlineText(20), "开车前20分钟");
    EXPECT_EQ(WaitlistDeadlineText(360), "开车前6小时");
    EXPECT_EQ(WaitlistDeadlineText(2880), "开车前2天");
}

} // namespace
} // namespace ta
