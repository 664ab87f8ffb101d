// The grab engine against the simulator: what it orders, in which order, and what it tells.
#include "GrabTestKit.h"

#include "grab/GrabTexts.h"
#include "notify/GrabMessages.h"

namespace ta::test {
namespace {

// Date and name repeat what Row puts into its task, since the tests compare whole lines: if the
// two drift apart, WaitForLine finds nothing and gives up after 20 seconds.
GrabRequest Named(const std::string& trainCode) {
    GrabRequest request;
    request.trainDate = Today(3);
    request.trainCode = trainCode;
    request.passengerName = "张三";
    return request;
}

class GrabRelease : public GrabSite, public ::testing::WithParamInterface<bool> {};

TEST_P(GrabRelease, SeatsReleasedAfterQueriesAreOrderedLoggedAndAnnouncedWhenTicked) {
    const bool notify = GetParam();
    nlohmann::json train = Train("G101", {{"O", 0}, {"M", 0}});
    train["releases"] = {{{"afterQueries", 3}, {"seats", {{"O", 5}}}}};
    Boot(GrabScenario({train}));
    m_smsChoice.SetNotify(notify);
    m_smsChoice.SetMobile("13900000009");

    m_loop->Start({Row("G101", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G101"))));
    ASSERT_TRUE(WaitForWorkersToEnd());

    EXPECT_EQ(m_events.Lines(GrabStartedLine(1)), 1);
    EXPECT_EQ(m_events.Log().size(), 2u);
    // One attempt per query: three without seats, the fourth with them.
    EXPECT_EQ(Count(kQuery), 4);
    EXPECT_EQ(m_events.Attempts()[1], (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(FormValues(kQueueCount, "seatType"), std::vector<std::string>{"O"});
    EXPECT_EQ(Count(kConfirm), 1);
    EXPECT_EQ(m_events.StartEnabled(), std::vector<bool>{false}); // not 硬座: stays disabled

    const auto inbox = m_sim.SmsInbox();
    if (notify) {
        ASSERT_EQ(inbox.size(), 1u);
        EXPECT_EQ(inbox[0]["mobile"], "13900000009");
        EXPECT_EQ(inbox[0]["content"], GrabSuccessMessage("张三", Today(3), "G101"));
    } else {
        EXPECT_TRUE(inbox.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(SmsTick, GrabRelease, ::testing::Bool());

TEST_F(GrabSite, OnlyTheFirstAvailableSeatOfThePreferenceIsOrdered) {
    Boot(GrabScenario({Train("G1", {{"M", 10}, {"O", "有"}})}));
    m_loop->Start({Row("G1", {"二等座", "一等座"})});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G1"))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(FormValues(kQueueCount, "seatType"), std::vector<std::string>{"O"});
    EXPECT_EQ(Count(kQuery), 1);
}

// The sleeper and premium classes are tested on their own counts and ordered with their codes.
struct PremiumCase {
    const char* train;
    std::vector<std::string> seats;
    // Code of the second class in seatOrder, since the first one is not to be had in the scenario.
    const char* ordered;
};

class GrabPremiumSeat : public GrabSite, public ::testing::WithParamInterface<PremiumCase> {};

TEST_P(GrabPremiumSeat, IsOrderedWithItsOwnCode) {
    const PremiumCase c = GetParam();
    Boot(GrabScenario(
        {Train(c.train, {{"5", "无"}, {"A", 3}, {"4", "无"}, {"6", 2}, {"P", 1}, {"O", "无"}})}));
    m_loop->Start({Row(c.train, c.seats)});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named(c.train))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(FormValues(kQueueCount, "seatType"), std::vector<std::string>{c.ordered});
}

INSTANTIATE_TEST_SUITE_P(Classes, GrabPremiumSeat,
                         ::testing::Values(PremiumCase{"D7", {"动卧", "高级动卧"}, "A"},
                                           PremiumCase{"Z9", {"软卧", "高级软卧"}, "6"},
                                           PremiumCase{"G3", {"二等座", "特等座"}, "P"}),
                         [](const auto& info) { return std::string(info.param.train); });

TEST_F(GrabSite, ARefusedSeatMovesOnToTheNextSeatOfTheSameQueryWithoutALogLine) {
    Boot(GrabScenario({Train("G1", {{"M", 10}, {"O", "有"}})}));
    ASSERT_TRUE(m_sim.InjectFault({{"path", kQueueCount}, {"refusal", "系统繁忙，请稍后重试！"}}));
    m_loop->Start({Row("G1", {"二等座", "一等座"})});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G1"))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(FormValues(kQueueCount, "seatType"), (std::vector<std::string>{"O", "M"}));
    EXPECT_EQ(Count(kQuery), 1);
    EXPECT_EQ(m_events.Log(),
              (std::vector<std::string>{GrabStartedLine(1), GrabSuccessLine(Named("G1"))}));
}

TEST_F(GrabSite, NoWantedSeatShownMeansNoOrderAndOneAttemptPerQuery) {
    Boot(GrabScenario({Train("G1", {{"M", "无"}, {"O", "--"}, {"9", 3}})}));
    m_loop->Start({Row("G1", {"二等座", "一等座"})});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 5));
    m_loop->Stop();
    const int queries = Count(kQuery);
    const int attempts = m_events.Attempts()[1].back();
    EXPECT_GE(queries, 4);
    // The last attempt may have been counted just before Stop cut its query off.
    EXPECT_TRUE(attempts == queries || attempts == queries + 1) << attempts << " " << queries;
    EXPECT_TRUE(m_sim.RequestLog("/otn/login/checkUser").empty());
    EXPECT_EQ(m_events.Log(), std::vector<std::string>{GrabStartedLine(1)});
}

TEST_F(GrabSite, AnEmptyCountIsNoSeat) {
    // The site refuses a class it shows blank at every step: no order is tried, the queries go on
    // at the usual pace.
    Boot(GrabScenario({Train("G1", {{"M", 5}, {"O", ""}})}));
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 3));
    m_loop->Stop();
    EXPECT_EQ(Count("/otn/leftTicket/submitOrderRequest"), 0);
    EXPECT_EQ(Count("/otn/confirmPassenger/checkOrderInfo"), 0);
}

TEST_F(GrabSite, AnOpenOutcomeEndsTheWorkerWithTheManualCheckLineAndNoSms) {
    // The queue gives the order id only on the fifth poll; the client polls three times.
    Boot(GrabScenario({Train("G1", {{"O", "有"}})}, 5));
    m_smsChoice.SetNotify(true);
    m_smsChoice.SetMobile("13900000009");
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForLine(GrabManualCheckLine(Named("G1"))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(Count(kWaitTime), 3);
    EXPECT_EQ(Count(kQuery), 1);
    EXPECT_EQ(m_events.Lines(GrabSuccessLine(Named("G1"))), 0);
    EXPECT_TRUE(m_sim.SmsInbox().empty());
}

TEST_F(GrabSite, NoSeatIsTestedOnItsOwnCountAndOrderedWithTheBaseClassCode) {
    Boot(GrabScenario({Train("G7", {{"O", "有"}, {"W", 5}}), Train("K9", {{"1", "有"}, {"W", 5}}),
                       Train("G8", {{"O", "有"}, {"W", "无"}})}));
    m_loop->Start({Row("G7", {"无座"}), Row("K9", {"无座"}), Row("G8", {"无座"})});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G7"))));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("K9"))));
    std::map<std::string, std::string> codeOfTrain;
    for (const auto& entry : m_sim.RequestLog(kQueueCount)) {
        std::string train, seat;
        for (const auto& pair : entry["form"]) {
            train = pair[0] == "stationTrainCode" ? pair[1].get<std::string>() : train;
            seat = pair[0] == "seatType" ? pair[1].get<std::string>() : seat;
        }
        codeOfTrain[train] = seat;
    }
    EXPECT_EQ(codeOfTrain, (std::map<std::string, std::string>{{"G7", "O"}, {"K9", "1"}}));
    m_loop->Stop();
}

TEST_F(GrabSite, AStudentTicketQueriesWithTheStudentPurpose) {
    Boot(GrabScenario({Train("G1", {{"O", 0}})}));
    m_loop->Start({Row("G1", {"二等座"}, kStudentTicket), Row("G1", {"二等座"}, kAdultTicket)});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 2));
    ASSERT_TRUE(m_events.WaitForAttempts(2, 2));
    m_loop->Stop();
    const auto purposes = FormValues(kQuery, "purpose_codes");
    EXPECT_GT(std::count(purposes.begin(), purposes.end(), "0X00"), 0);
    EXPECT_GT(std::count(purposes.begin(), purposes.end(), "ADULT"), 0);
}

TEST_F(GrabSite, HardSeatSuccessEnablesStartWhileOtherWorkersRunOn) {
    Boot(GrabScenario({Train("K1", {{"1", "有"}}), Train("G1", {{"O", 0}})}));
    m_loop->Start({Row("K1", {"硬座"}), Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("K1"))));
    // One worker active means K1's has ended only once G1's is known to run (on a loaded machine
    // it may start after K1's success).
    ASSERT_TRUE(m_events.WaitForAttempts(2, 1));
    ASSERT_TRUE(WaitForActive(1));
    EXPECT_EQ(m_events.StartEnabled(), (std::vector<bool>{false, true}));
    EXPECT_EQ(m_loop->WorkerCount(), 2u); // ended workers stay listed until Stop
    m_loop->Stop();
    EXPECT_EQ(m_loop->WorkerCount(), 0u);
}

TEST_F(GrabSite, TwoRowsGiveWorkersOneAndTwoOnRowsZeroAndOne) {
    Boot(GrabScenario({Train("G1", {{"O", "有"}}), Train("G2", {{"O", 0}})}));
    m_loop->Start({Row("G1", {"二等座"}), Row("G2", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G1"))));
    ASSERT_TRUE(m_events.WaitForAttempts(2, 3));
    m_loop->Stop();
    // Worker 1 had seats on its first query and ended; worker 2 went on querying G2.
    EXPECT_EQ(m_events.Attempts()[1], std::vector<int>{1});
    EXPECT_EQ(m_events.Attempts().size(), 2u);
    EXPECT_EQ(m_events.Lines(GrabStartedLine(2)), 1);
}

// Four workers of one login order the same train for one passenger on four days at the same
// moment. The site keeps one order page per login, so each order must be placed on its own page:
// the days ordered on the site are the days logged and announced, every time.
class GrabSameTrainFourDays : public GrabSite, public ::testing::WithParamInterface<int> {};

TEST_P(GrabSameTrainFourDays, TheDaysOrderedAreTheDaysLogged) {
    Boot(GrabScenario({Train("G1", {{"O", "有"}})}));
    m_smsChoice.SetNotify(true);
    m_smsChoice.SetMobile("13900000009");
    std::vector<TaskRow> rows;
    std::vector<std::string> days;
    for (int plus = 1; plus <= 4; ++plus) {
        rows.push_back(Row("G1", {"二等座"}));
        rows.back().trainDate = Today(plus);
        days.push_back(Today(plus));
    }
    m_loop->Start(rows);
    for (const std::string& day : days) {
        GrabRequest request = Named("G1");
        request.trainDate = day;
        ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(request))) << day;
    }
    ASSERT_TRUE(WaitForWorkersToEnd());

    std::vector<std::string> ordered;
    for (const auto& order : m_sim.Orders()) {
        EXPECT_EQ(order["train"], "G1");
        ordered.push_back(order["date"]);
    }
    std::sort(ordered.begin(), ordered.end());
    EXPECT_EQ(ordered, days);
    std::vector<std::string> announced;
    for (const auto& sms : m_sim.SmsInbox()) {
        announced.push_back(sms["content"]);
    }
    std::sort(announced.begin(), announced.end());
    std::vector<std::string> expected;
    for (const std::string& day : days) {
        expected.push_back(GrabSuccessMessage("张三", day, "G1"));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(announced, expected);
}

// The test does not read its parameter: the values 0, 1 and 2 just run it three times, as a mix-up
// between workers depends on timing and may not show in one run.
INSTANTIATE_TEST_SUITE_P(Runs, GrabSameTrainFourDays, ::testing::Range(0, 3));

TEST_F(GrabSite, ASuccessMessageThatCannotBeSentIsLogged) {
    Boot(GrabScenario({Train("G1", {{"O", "有"}})}));
    m_smsChoice.SetNotify(true);
    m_smsChoice.SetMobile("1390000000"); // ten digits
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForLine(SmsNotSentLine(kMobileInvalid)));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(m_events.Log(),
              (std::vector<std::string>{GrabStartedLine(1), GrabSuccessLine(Named("G1")),
                                        SmsNotSentLine(kMobileInvalid)}));
    EXPECT_TRUE(m_sim.SmsInbox().empty());
}

} // namespace
} // namespace ta::test
