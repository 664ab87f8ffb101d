// Stop and restart: every worker ends at once, whatever it is waiting for.
#include "GrabTestKit.h"

#include "grab/GrabTexts.h"

namespace ta::test {
namespace {

using Clock = std::chrono::steady_clock;

// Times Stop on a steady clock, which no change of the system time can upset. The result says
// something about the workers because Stop returns after they have ended: the tests find no active
// worker right after it.
std::chrono::milliseconds TimeStop(GrabLoop& loop) {
    const auto start = Clock::now();
    loop.Stop();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST_F(GrabSite, StopEndsWorkersWithinASecondWhileTheSiteTakesThirtySeconds) {
    Boot(GrabScenario({Train("G1", {{"O", 0}})}));
    ASSERT_TRUE(m_sim.InjectFault({{"path", kQuery}, {"delayMs", 30000}, {"count", 1000}}));
    std::vector<TaskRow> rows(6, Row("G1", {"二等座"}));
    m_loop->Start(rows);
    // One route: one request on its way, the six workers waiting for its answer.
    ASSERT_TRUE(m_sim.WaitForRequests(kQuery, 1));
    ASSERT_TRUE(m_events.WaitForLine(GrabStartedLine(6)));
    for (int id = 1; id <= 6; ++id)
        ASSERT_TRUE(m_events.WaitForAttempts(id, 1));
    EXPECT_EQ(m_loop->StreamCount(), 1u);

    EXPECT_LT(TimeStop(*m_loop), std::chrono::milliseconds(1000));
    EXPECT_EQ(m_loop->ActiveWorkers(), 0);
    EXPECT_EQ(m_loop->WorkerCount(), 0u);
    EXPECT_EQ(m_events.StartEnabled(), (std::vector<bool>{false, true}));
}

TEST_F(GrabSite, StopCutsTheLongPauseAfterAFailedQuery) {
    // G5 does not run: every query fails and is followed by a ten-minute pause here.
    GrabPauses pauses{std::chrono::minutes(10), std::chrono::milliseconds(20)};
    Boot(GrabScenario({Train("G1", {{"O", 0}})}), pauses);
    m_loop->Start({Row("G5", {"二等座"})});
    ASSERT_TRUE(m_sim.WaitForRequests(kQuery, 1));
    ASSERT_TRUE(m_events.WaitForAttempts(1, 1));
    EXPECT_LT(TimeStop(*m_loop), std::chrono::milliseconds(1000));
    EXPECT_EQ(Count(kQuery), 1);
    EXPECT_EQ(m_events.Attempts()[1], std::vector<int>{1});
}

TEST_F(GrabSite, StopAfterTheOrderWasQueuedLogsTheManualCheckLine) {
    Boot(GrabScenario({Train("G1", {{"O", "有"}})}));
    ASSERT_TRUE(m_sim.InjectFault({{"path", kWaitTime}, {"delayMs", 30000}}));
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_sim.WaitForRequests(kWaitTime, 1));
    EXPECT_LT(TimeStop(*m_loop), std::chrono::milliseconds(1000));
    GrabRequest named;
    named.trainDate = Today(3);
    named.trainCode = "G1";
    named.passengerName = "张三";
    EXPECT_EQ(m_events.Lines(GrabManualCheckLine(named)), 1);
    EXPECT_EQ(m_events.Lines(GrabSuccessLine(named)), 0);
}

TEST_F(GrabSite, StopBeforeTheOrderWasQueuedLogsNothing) {
    Boot(GrabScenario({Train("G1", {{"O", "有"}})}));
    ASSERT_TRUE(m_sim.InjectFault({{"path", kQueueCount}, {"delayMs", 30000}}));
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_sim.WaitForRequests(kQueueCount, 1));
    EXPECT_LT(TimeStop(*m_loop), std::chrono::milliseconds(1000));
    EXPECT_EQ(m_events.Log(), std::vector<std::string>{GrabStartedLine(1)});
    EXPECT_EQ(Count(kConfirm), 0);
}

TEST_F(GrabSite, StartAfterStopRestartsEveryRow) {
    Boot(GrabScenario({Train("G1", {{"O", 0}}), Train("G2", {{"O", 0}})}));
    const std::vector<TaskRow> rows = {Row("G1", {"二等座"}), Row("G2", {"二等座"})};
    for (int round = 0; round < 2; ++round) {
        m_events.Clear();
        m_sim.ClearLog();
        m_loop->Start(rows);
        ASSERT_TRUE(m_events.WaitForAttempts(1, 3));
        ASSERT_TRUE(m_events.WaitForAttempts(2, 3));
        ASSERT_TRUE(m_events.WaitForLine(GrabStartedLine(2)));
        m_loop->Stop();
        // New workers count from 1 again, and the route of both trains was queried (one
        // stream serves them both).
        EXPECT_EQ(m_events.Attempts()[1].front(), 1);
        EXPECT_EQ(m_events.Attempts()[2].front(), 1);
        EXPECT_GE(Count(kQuery), 2);
        EXPECT_EQ(m_loop->WorkerCount(), 0u);
    }
}

TEST_F(GrabSite, AnEmptyTaskListOnlyLogsTheStartAndTogglesTheButton) {
    Boot(GrabScenario({Train("G1", {{"O", 0}})}));
    m_loop->Start(std::vector<TaskRow>{});
    ASSERT_TRUE(m_events.WaitForLine(GrabStartedLine(0)));
    EXPECT_EQ(m_events.StartEnabled(), std::vector<bool>{false});
    EXPECT_EQ(m_loop->WorkerCount(), 0u);
    m_loop->Stop();
    EXPECT_EQ(m_events.StartEnabled(), (std::vector<bool>{false, true}));
    EXPECT_TRUE(m_sim.RequestLog("/otn/").empty());
}

TEST_F(GrabSite, ManyWorkersStartedAndStoppedRepeatedly) {
    Boot(GrabScenario({Train("G1", {{"O", 0}, {"M", "--"}}), Train("K1", {{"1", 0}})}));
    std::vector<TaskRow> rows;
    for (int i = 0; i < 24; ++i) {
        rows.push_back(i % 2 ? Row("G1", {"二等座", "一等座"}) : Row("K1", {"硬座", "无座"}));
    }
    for (int round = 0; round < 8; ++round) {
        m_loop->Start(rows);
        // Stop at different moments: while starting, while querying, while pausing.
        if (round % 3 == 1) {
            ASSERT_TRUE(m_events.WaitForAttempts(24, 1));
        } else if (round % 3 == 2) {
            ASSERT_TRUE(m_events.WaitForAttempts(12, 3));
        }
        m_loop->Stop();
        ASSERT_EQ(m_loop->ActiveWorkers(), 0);
        ASSERT_EQ(m_loop->WorkerCount(), 0u);
        m_events.Clear();
    }
    // Stopping twice, and stopping an idle engine, are harmless.
    m_loop->Stop();
    EXPECT_EQ(m_events.StartEnabled(), std::vector<bool>{true});
}

TEST_F(GrabSite, DestroyingTheEngineEndsRunningWorkers) {
    Boot(GrabScenario({Train("G1", {{"O", 0}})}));
    m_loop->Start(std::vector<TaskRow>(5, Row("G1", {"二等座"})));
    ASSERT_TRUE(m_events.WaitForAttempts(5, 1));
    const auto start = Clock::now();
    m_loop.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
}

} // namespace
} // namespace ta::test
