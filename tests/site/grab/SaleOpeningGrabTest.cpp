// A grab that waits for its train's sale opening on the site's clock, against a practice site
// whose clock is off the computer's.
#include "GrabTestKit.h"

#include "datetime/SiteTime.h"
#include "grab/GrabTexts.h"
#include "grab/OpeningWait.h"

namespace ta::test {
namespace {

using Steady = std::chrono::steady_clock;

std::string ChinaText(std::int64_t ms) {
    const SiteDateTime at = SiteDateTimeOfMs(ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

GrabRequest Named() {
    GrabRequest named;
    named.trainDate = Today(3);
    named.trainCode = "G1";
    named.passengerName = "张三";
    return named;
}

bool HasCountdown(const std::vector<std::string>& statuses) {
    return std::any_of(statuses.begin(), statuses.end(), [](const std::string& status) {
        return status.find("起售，还有") != std::string::npos;
    });
}

TEST_F(GrabSite, RowThatOpensDuringTheWaitOrdersJustAfterTheOpening) {
    ASSERT_TRUE(m_sim.SetClockSkew(4200));
    const std::int64_t opening = (m_sim.SiteNowMs() / 1000 + 5) * 1000;
    nlohmann::json train = Train("G1", {{"O", 5}});
    train["opens"] = ChinaText(opening);
    // The real pace after the opening: the query aimed at it must not need a second one.
    Boot(GrabScenario({train}), GrabPauses{});

    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForStatusContaining(1, "起售，还有"));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named())));

    // One query found the row not on sale; the next one reached the site just after the
    // opening and led to the order.
    int before = 0;
    std::int64_t firstAfter = -1;
    for (const auto& query : m_sim.RequestLog(kQuery)) {
        const std::int64_t at = query["siteMs"].get<std::int64_t>();
        if (at < opening) {
            ++before;
        } else if (firstAfter < 0) {
            firstAfter = at;
        }
    }
    EXPECT_EQ(before, 1);
    EXPECT_GE(firstAfter, opening);
    EXPECT_LT(firstAfter, opening + 250);
    // The login was checked before the opening (the order checks it again).
    const nlohmann::json checks = m_sim.RequestLog("/otn/login/checkUser");
    ASSERT_FALSE(checks.empty());
    EXPECT_LT(checks[0]["siteMs"].get<std::int64_t>(), opening);
    for (const auto& confirm : m_sim.RequestLog(kConfirm)) {
        EXPECT_GE(confirm["siteMs"].get<std::int64_t>(), opening);
    }
}

TEST_F(GrabSite, StopEndsTheWaitForAnOpeningAtOnce) {
    nlohmann::json train = Train("G1", {{"O", 5}});
    train["opensAfterMs"] = 600000;
    Boot(GrabScenario({train}));
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForStatusContaining(1, "起售，还有"));
    const auto start = Steady::now();
    m_loop->Stop();
    EXPECT_LT(Steady::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(m_loop->ActiveWorkers(), 0);
    // One query to learn of the opening; nothing else while waiting ten minutes.
    EXPECT_EQ(Count(kQuery), 1);
    EXPECT_EQ(Count("/otn/login/checkUser"), 0);
    EXPECT_EQ(m_events.Statuses(1).back(), kTaskStopped);
}

TEST_F(GrabSite, StartTimeGivenByHandHoldsTheFirstQuery) {
    ASSERT_TRUE(m_sim.SetClockSkew(-3100));
    Boot(GrabScenario({Train("G1", {{"O", 5}})}));
    const std::int64_t start = (m_sim.SiteNowMs() / 1000 + 3) * 1000;
    TaskRow row = Row("G1", {"二等座"});
    row.startTime = ChinaText(start);
    m_loop->Start({row});
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named())));
    const nlohmann::json queries = m_sim.RequestLog(kQuery);
    ASSERT_FALSE(queries.empty());
    EXPECT_GE(queries[0]["siteMs"].get<std::int64_t>(), start);
    EXPECT_LT(queries[0]["siteMs"].get<std::int64_t>(), start + 300);
    EXPECT_TRUE(HasCountdown(m_events.Statuses(1)));
}

// The first query after an opening that other routes' grabs share the default budget with: it
// must not wait behind them (they would hold it back by up to 800 ms).
TEST_F(GrabSite, OtherRoutesGiveWayToTheQueryAimedAtAnOpening) {
    ASSERT_TRUE(m_sim.SetClockSkew(2600));
    const std::int64_t opening = (m_sim.SiteNowMs() / 1000 + 5) * 1000;
    nlohmann::json train = Train("G1", {{"O", 5}});
    train["opens"] = ChinaText(opening);
    nlohmann::json soldOut = Train("G7", {{"O", 0}});
    Boot(GrabScenario({train, soldOut}), GrabPauses{});
    std::vector<GrabTask> tasks{{1, Row("G1", {"二等座"})}};
    // The row's own date: a test that runs over China midnight must not look for another day.
    const std::string openingDay = tasks[0].row.trainDate;
    for (int day = 4; day <= 7; ++day) {
        TaskRow other = Row("G7", {"二等座"});
        other.trainDate = Today(day);
        tasks.push_back(GrabTask{day, other});
    }
    m_loop->Start(tasks);
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named())));
    m_loop->Stop();
    std::int64_t firstAfter = -1;
    int perSecondMax = 0;
    std::vector<std::int64_t> times;
    for (const auto& query : m_sim.RequestLog(kQuery)) {
        const std::int64_t at = query["siteMs"].get<std::int64_t>();
        times.push_back(at);
        if (firstAfter < 0 && at >= opening &&
            query["query"].get<std::string>().find(openingDay) != std::string::npos) {
            firstAfter = at;
        }
    }
    for (std::size_t i = 0; i < times.size(); ++i) {
        perSecondMax = std::max<int>(
            perSecondMax,
            static_cast<int>(std::count_if(times.begin() + static_cast<long>(i), times.end(),
                                           [&](std::int64_t t) { return t - times[i] < 950; })));
    }
    ASSERT_GE(firstAfter, opening);
    EXPECT_LT(firstAfter, opening + 120);
    // The budget over a whole second held for all routes together.
    EXPECT_LE(perSecondMax, 5);
}

// However many tasks wait for one opening, the site gets the login checks of one: they sharpen
// the clock and tell the login, and every task takes their answer.
TEST_F(GrabSite, TenTasksWaitingForOneOpeningShareOneClockSharpening) {
    ASSERT_TRUE(m_sim.SetClockSkew(-5300));
    const std::int64_t opening = (m_sim.SiteNowMs() / 1000 + 8) * 1000;
    nlohmann::json trains = nlohmann::json::array();
    std::vector<GrabTask> tasks;
    for (int i = 1; i <= 10; ++i) {
        nlohmann::json train = Train("G" + std::to_string(i), {{"O", 0}});
        train["opens"] = ChinaText(opening);
        trains.push_back(train);
        tasks.push_back(GrabTask{i, Row("G" + std::to_string(i), {"二等座"})});
    }
    Boot(GrabScenario(trains), GrabPauses{});
    m_loop->Start(tasks);
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(m_events.WaitForStatusContaining(i, "起售，还有"));
    while (m_sim.SiteNowMs() < opening + 500)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_loop->Stop();
    int checks = 0;
    for (const auto& check : m_sim.RequestLog("/otn/login/checkUser"))
        checks += check["siteMs"].get<std::int64_t>() < opening ? 1 : 0;
    // One sharpening takes a handful (three around a second edge while the clock is coarse).
    EXPECT_GE(checks, 1);
    EXPECT_LE(checks, 10);
    const std::optional<double> ahead = m_client->Clock().AheadOfComputerMs();
    ASSERT_TRUE(ahead);
    EXPECT_NEAR(*ahead, -5300, 25);
}

// A restored task whose passenger the account lacks fails as soon as its Start finds the train
// not on sale yet, not at the opening minutes or hours later, and the window is told at once.
TEST_F(GrabSite, APassengerMissingFromTheAccountFailsTheWaitingTaskAtStart) {
    nlohmann::json train = Train("G1", {{"O", 5}});
    train["opensAfterMs"] = 600000;
    Boot(GrabScenario({train}));
    std::vector<PassengerRecord> list;
    ASSERT_TRUE(m_client->LoadPassengers(list).ok);
    TaskRow row = Row("G1", {"二等座"});
    row.passengers = {Adult("李四", "110101199202022222")};
    m_loop->Start({row});
    GrabRequest named = Named();
    named.passengerName = "李四";
    ASSERT_TRUE(m_events.WaitForLine(PassengerMissingLine(named)));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(m_events.PassengersMissing(), 1);
    EXPECT_EQ(m_events.Statuses(1).back(),
              StatusText({TaskStatus::Failed, {}, kPassengerMissingReason}));
    EXPECT_FALSE(HasCountdown(m_events.Statuses(1)));
    EXPECT_EQ(Count(kQuery), 1);
}

TEST(OpeningWait, CountdownTexts) {
    const std::int64_t six = SiteEpochMsOf({2026, 12, 14, 18, 0, 0});
    EXPECT_EQ(OpeningCountdownText(six, six - 192000), "18:00起售，还有3分12秒");
    EXPECT_EQ(OpeningCountdownText(six, six - 191000), "18:00起售，还有3分11秒");
    EXPECT_EQ(OpeningCountdownText(six, six - 190999), "18:00起售，还有3分11秒");
    EXPECT_EQ(OpeningCountdownText(six, six - 3 * 3600000 - 5000), "18:00起售，还有3小时0分5秒");
    EXPECT_EQ(OpeningCountdownText(six + 30 * 60000 + 7000, six), "18:30:07起售，还有30分7秒");
    EXPECT_EQ(OpeningCountdownText(six, six - 1), "18:00起售，还有1秒");
    EXPECT_EQ(SiteTimeTextMs("2026-12-14 18:00"), six);
    EXPECT_EQ(SiteTimeTextMs("2026-12-14 18:00:05"), six + 5000);
    EXPECT_EQ(SiteTimeTextMs("2026-12-14 18"), std::nullopt);
    EXPECT_EQ(SiteTimeTextMs(""), std::nullopt);
}

} // namespace
} // namespace ta::test
