// What a grab worker does when the site refuses its orders, on both roads from one table: a
// refused step costs a growing pause that the row and the log tell, an unpaid order holds the
// login's tasks until it is paid, and the site refusing this client ends the task with a
// hand-over to the browser instead of a loop.
#include <regex>

#include "GrabTestKit.h"
#include "booking/BookingClient.h"
#include "grab/GrabTexts.h"

namespace ta::test {
namespace {

constexpr const char* kSubmit = "/otn/leftTicket/submitOrderRequest";
constexpr const char* kInitDc = "/otn/confirmPassenger/initDc";
constexpr const char* kConfirm = "/otn/confirmPassenger/confirmSingleForQueue";
constexpr const char* kErrorPage = "https://www.12306.cn/mormhweb/logFiles/error.html";

class Refusals : public GrabSite {
protected:
    // G1 with second-class seats, logged in on `road`; tasks of the login's passenger.
    void BootOn(Road road, nlohmann::json scenario) {
        m_road = road;
        GrabPauses pauses = FastPauses();
        pauses.unpaidCheckEvery = std::chrono::milliseconds(300);
        GrabSite::BootOn(road, std::move(scenario), pauses);
        m_row = RoadRow("G1", {"二等座"});
    }

    GrabRequest Named() const { return RequestOf(m_row); }

    bool Status(const std::string& part) { return m_events.WaitForStatusContaining(1, part); }

    Road m_road = Road::Y2018;
    TaskRow m_row;
};

// A refused step: the row says why and counts down, the pause grows (1 s, then 2 s: three
// submissions in about three seconds, not a dozen), the log says it once when it starts and once
// when the site takes the order again.
TEST_F(Refusals, ARefusedStepCostsAGrowingPauseToldOnceAtStartAndEnd) {
    for (const Road road : {Road::Y2018, Road::Today}) {
        SCOPED_TRACE(RoadName(road));
        BootOn(road, MinimalScenario());
        ASSERT_TRUE(m_sim.InjectFault(
            {{"path", kSubmit}, {"refusal", "当前时间不可以订票"}, {"count", 2}}));
        const auto started = std::chrono::steady_clock::now();
        m_loop->Start({m_row});
        ASSERT_TRUE(Status("被网站拒绝：当前时间不可以订票，1秒后重试"));
        ASSERT_TRUE(Status("被网站拒绝：当前时间不可以订票，2秒后重试"));
        ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named())));
        const auto took = std::chrono::steady_clock::now() - started;
        ASSERT_TRUE(WaitForWorkersToEnd());
        // Two refusals: pauses of about 1 and 2 s (each up to a fifth shorter).
        EXPECT_GE(took, std::chrono::milliseconds(2400));
        EXPECT_EQ(Count(kSubmit), 3);
        EXPECT_EQ(m_events.Lines(RefusalStartLine(Named(), "当前时间不可以订票")), 1);
        EXPECT_EQ(m_events.Lines(RefusalEndLine(Named())), 1);
        m_loop.reset();
        m_events.Clear();
    }
}

// The account's unpaid order (the site says so at submitOrderRequest) holds the task, said once;
// the unfinished orders are asked now and then, and once it is paid the task orders again.
TEST_F(Refusals, AnUnpaidOrderHoldsTheTasksUntilItIsPaid) {
    for (const Road road : {Road::Y2018, Road::Today}) {
        SCOPED_TRACE(RoadName(road));
        nlohmann::json scenario = MinimalScenario();
        scenario["oneUnfinishedOrder"] = true;
        BootOn(road, scenario);
        // An order of the account waits to be paid.
        GrabRequest first = Named();
        TrainRow train;
        ASSERT_TRUE(
            m_client
                ->QueryTrain(0, first.trainDate, first.fromTelecode, first.toTelecode, "G1", train)
                .Found());
        TakeTrainValues(first, train, "O");
        ASSERT_TRUE(m_client->SubmitOrder(first, Today()).Is(OrderOutcomeKind::Ordered));
        m_sim.ClearLog();

        m_loop->Start({m_row});
        ASSERT_TRUE(Status(kUnpaidHoldRowText));
        // Held: nothing more is submitted while the order is unpaid, the site is only asked
        // about it.
        ASSERT_TRUE(m_sim.WaitForRequests("/otn/queryOrder/queryMyOrderNoComplete", 2));
        EXPECT_EQ(Count(kSubmit), 1);
        EXPECT_EQ(m_events.Lines(UnpaidHoldLine("您还有未处理的订单，请您到[未完成订单]进行处理!")),
                  1);
        ASSERT_NE(m_sim
                      .Control("POST", "/sim/orders/pay",
                               nlohmann::json{{"sequence_no", first.orderId}}.dump())
                      .find("true"),
                  std::string::npos);
        ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named())));
        ASSERT_TRUE(WaitForWorkersToEnd());
        EXPECT_EQ(m_events.Lines(kUnpaidReleasedLine), 1);
        EXPECT_EQ(Count(kSubmit), 2);
        m_loop.reset();
        m_events.Clear();
    }
}

// The site refusing this client: the order page sent to the site's error page, or 系统繁忙 at
// the confirmation again and again. The task fails with the reason, the log tells the traveller
// to finish in the browser, the window is asked to offer it; nothing loops.
TEST_F(Refusals, TheSiteRefusingThisClientEndsTheTaskWithAHandOver) {
    struct Case {
        const char* name;
        nlohmann::json fault;
        const char* path;
        int requests; // of the faulted step before the task ends
        const char* said;
    };
    const Case cases[] = {
        {"initDc sent to the error page",
         {{"path", kInitDc}, {"status", 302}, {"location", kErrorPage}, {"count", 10}},
         kInitDc,
         1,
         "订单页面被转到了网站的错误页"},
        {"系统繁忙 at every confirmation",
         {{"path", kConfirm}, {"refusal", "系统繁忙，请稍后重试！"}, {"count", 10}},
         kConfirm,
         3,
         "系统繁忙，请稍后重试！"},
    };
    for (const Road road : {Road::Y2018, Road::Today}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(RoadName(road)) + ": " + c.name);
            BootOn(road, MinimalScenario());
            ASSERT_TRUE(m_sim.InjectFault(c.fault));
            m_loop->Start({m_row});
            ASSERT_TRUE(m_events.WaitForLine(ClientRefusedLine(Named(), c.said)));
            ASSERT_TRUE(WaitForWorkersToEnd());
            EXPECT_EQ(m_events.Statuses(1).back(),
                      StatusText(TaskState{TaskStatus::Failed, {}, kClientRefusedReason}));
            EXPECT_EQ(m_events.ClientRefusedReports(), 1);
            EXPECT_EQ(Count(c.path), c.requests);
            EXPECT_TRUE(m_sim.Orders().empty());
            ASSERT_TRUE(m_sim.ClearFaults());
            m_loop.reset();
            m_events.Clear();
        }
    }
}

} // namespace
} // namespace ta::test
