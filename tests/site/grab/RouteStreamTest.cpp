// The site pushing back on the grab workers, a moved query, one query stream per route, and the
// query budget, against the simulator.
#include "GrabTestKit.h"

#include "grab/GrabTexts.h"

namespace ta::test {
namespace {

// Fills the date, train and passenger that GrabSuccessLine prints, so a test can wait for the
// exact line.
GrabRequest Named(const std::string& trainCode, const std::string& passenger = "张三") {
    GrabRequest request;
    request.trainDate = Today(3);
    request.trainCode = trainCode;
    request.passengerName = passenger;
    return request;
}

// Sends a control call to the simulator and parses the reply. With no body an empty string goes
// out instead of the text "null". A reply that is not JSON gives a discarded value rather than a
// parse exception.
nlohmann::json Control(SimServer& sim, const std::string& method, const std::string& path,
                       const nlohmann::json& body = nullptr) {
    return nlohmann::json::parse(sim.Control(method, path, body.is_null() ? "" : body.dump()),
                                 nullptr, false);
}

// Counts lines, not occurrences: a line holding the part twice counts once. Passing a single line
// in braces turns it into a test of that line alone.
int Containing(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(part) != std::string::npos;
    }));
}

class GrabPushback : public GrabSite, public ::testing::WithParamInterface<const char*> {};

TEST_P(GrabPushback, WorkerBacksOffOrdersNothingMeanwhileAndSaysSoOnceAtStartAndEnd) {
    const std::string kind = GetParam();
    Boot(GrabScenario({Train("G1", {{"O", "有"}})}));
    ASSERT_EQ(Control(m_sim, "POST", "/sim/block", {{"kind", kind}, {"durationMs", 1500}})["ok"],
              true);
    const long long blockEnd = Control(m_sim, "GET", "/sim/block")["block"]["endMs"];
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForStatusContaining(1, "被限制，"));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G1"))));
    ASSERT_TRUE(WaitForWorkersToEnd());

    // Waits of about 1 s and 2 s, not a query every pause for a second and a half.
    const int queries = Count(kQuery);
    EXPECT_GE(queries, 2);
    EXPECT_LE(queries, 4);
    // No order step went out before the site answered again.
    for (const nlohmann::json& request : m_sim.RequestLog("/otn/")) {
        if (request["path"] != kQuery) {
            EXPECT_GE(request["timeMs"].get<long long>(), blockEnd) << request["path"];
        }
    }
    const std::vector<std::string> log = m_events.Log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], GrabStartedLine(1));
    EXPECT_EQ(Containing({log[1]}, "网站限制了查询"), 1) << log[1];
    EXPECT_EQ(Containing({log[1]}, "VNP→AOH"), 1) << log[1];
    EXPECT_EQ(Containing({log[2]}, "网站不再限制查询"), 1) << log[2];
    EXPECT_EQ(log[3], GrabSuccessLine(Named("G1")));
    // The row told the wait, then went back to running before the order.
    const std::vector<std::string> statuses = m_events.Statuses(1);
    const auto limited = std::find_if(statuses.begin(), statuses.end(), [](const auto& s) {
        return s.starts_with("被限制，") && s.ends_with("秒后重试");
    });
    ASSERT_NE(limited, statuses.end());
    EXPECT_NE(std::find(limited, statuses.end(), std::string(kTaskRunning)), statuses.end());
}

INSTANTIATE_TEST_SUITE_P(Kinds, GrabPushback,
                         ::testing::Values("redirect", "html", "busy", "forbidden", "server"));

TEST_F(GrabSite, WorkerFollowsAMovedQueryAndTheLogSaysSoOnce) {
    Boot(GrabScenario({Train("G1", {{"O", 0}})}));
    ASSERT_EQ(Control(m_sim, "POST", "/sim/query/move", {{"c_url", "leftTicket/queryZ"}})["ok"],
              true);
    m_loop->Start({Row("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 4));
    ASSERT_TRUE(m_sim.Release({{"train", "G1"}, {"date", Today(3)}, {"seats", {{"O", 5}}}}));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G1"))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(Count(kQuery), 1);
    EXPECT_GE(Count("/otn/leftTicket/queryZ"), 4);
    const std::vector<std::string> log = m_events.Log();
    EXPECT_EQ(Containing(log, "/otn/leftTicket/queryZ"), 1);
}

TEST_F(GrabSite, TwoTasksOnOneRouteShareOneStreamAndBothOrder) {
    nlohmann::json scenario = GrabScenario({Train("G1", {{"O", 0}}), Train("G2", {{"O", 0}})});
    scenario["accounts"][0]["passengers"].push_back({{"passenger_name", "李四"},
                                                     {"sex_code", "F"},
                                                     {"passenger_id_no", "110101200203034561"},
                                                     {"passenger_type", "1"},
                                                     {"mobile_no", "13800000002"}});
    Boot(scenario);
    TaskRow other = Row("G2", {"二等座"});
    other.passengers = {Adult("李四", "110101200203034561")};
    m_loop->Start({Row("G1", {"二等座"}), other});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 6));
    ASSERT_TRUE(m_events.WaitForAttempts(2, 6));
    EXPECT_EQ(m_loop->StreamCount(), 1u);
    for (const char* train : {"G1", "G2"})
        ASSERT_TRUE(m_sim.Release({{"train", train}, {"date", Today(3)}, {"seats", {{"O", 5}}}}));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G1"))));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(Named("G2", "李四"))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(Count(kConfirm), 2);
    // One request per pause served both: the site saw about as many queries as one task made.
    const auto attempts = m_events.Attempts();
    const int most = std::max(attempts.at(1).back(), attempts.at(2).back());
    EXPECT_LE(Count(kQuery), most + 1);
    EXPECT_LT(Count(kQuery), attempts.at(1).back() + attempts.at(2).back() - 2);
}

TEST_F(GrabSite, TheQueryBudgetBoundsEveryRouteTogetherAndIsLoggedOnce) {
    GrabPauses pauses = FastPauses();
    pauses.maxQueriesPerSecond = 10;
    Boot(GrabScenario({Train("G1", {{"O", 0}})}), pauses);
    // Three days: three streams, each wanting a query every 20 ms.
    std::vector<TaskRow> rows;
    for (int day = 2; day <= 4; ++day) {
        TaskRow row = Row("G1", {"二等座"});
        row.trainDate = Today(day);
        rows.push_back(row);
    }
    const auto start = std::chrono::steady_clock::now();
    m_loop->Start(rows);
    ASSERT_TRUE(m_events.WaitForLine(QueryBudgetLine(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    m_loop->Stop();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int queries = Count(kQuery);
    EXPECT_LE(queries, static_cast<int>(10 * seconds) + 2) << seconds;
    EXPECT_EQ(m_events.Lines(QueryBudgetLine(10)), 1);
    // Shared fairly: every route got its turns.
    std::map<std::string, int> perDay;
    for (const auto& request : m_sim.RequestLog(kQuery)) {
        for (const auto& pair : request["queryFields"]) {
            if (pair[0] == "leftTicketDTO.train_date") {
                ++perDay[pair[1].get<std::string>()];
            }
        }
    }
    ASSERT_EQ(perDay.size(), 3u);
    for (const auto& [day, count] : perDay)
        EXPECT_GE(count, queries / 3 - 2) << day;
}

// One spoiled or held query answer costs the route one pause, not a long pause of every task on
// it: seats released just then are ordered as soon as after a clean answer.
class SpoiledQuery : public GrabSite, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpoiledQuery, CostsTheRouteOnePauseNotEveryTasksLongPause) {
    const nlohmann::json faults = {
        {"garbage", {{"garbage", true}}},
        {"half", {{"truncate", true}}},
        {"busy", {{"refusal", "系统繁忙，请稍后重试"}}},
        {"held", {{"delayMs", 3000}}},
    };
    nlohmann::json fault = faults.at(GetParam());
    fault["path"] = kQuery;
    GrabPauses pauses = FastPauses();
    pauses.afterFailedQuery = std::chrono::milliseconds(4000);
    pauses.afterEmptyPass = std::chrono::milliseconds(50);
    Boot(GrabScenario({Train("G1", {{"O", 0}}), Train("G2", {{"O", 0}}), Train("G3", {{"O", 0}})}),
         pauses);
    m_loop->Start({Row("G1", {"二等座"}), Row("G2", {"二等座"}), Row("G3", {"二等座"})});
    for (int task = 1; task <= 3; ++task)
        ASSERT_TRUE(m_events.WaitForAttempts(task, 3));
    ASSERT_EQ(m_loop->StreamCount(), 1u);
    ASSERT_TRUE(m_sim.InjectFault(fault));
    // Seats on all three trains: a worker whose own request is held waits for it, the others
    // order from the answers of the requests sent meanwhile.
    const auto released = std::chrono::steady_clock::now();
    for (const char* train : {"G1", "G2", "G3"})
        ASSERT_TRUE(m_sim.Release({{"train", train}, {"date", Today(3)}, {"seats", {{"O", 5}}}}));
    ASSERT_TRUE(m_sim.WaitForRequests(kConfirm, 1, 20000));
    const auto took = std::chrono::steady_clock::now() - released;
    m_loop->Stop();
    // A held request counts as held after 200 ms; the long pause and the hold are 3 s and more.
    EXPECT_LT(took, std::chrono::milliseconds(1500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpoiledQuery, ::testing::Values("garbage", "half", "busy", "held"));

// A task alone on its route is not blinded by its own held query either: once the query counts
// as held the stream asks again, so seats that show meanwhile are ordered at the usual pace. On
// both roads (today's logs in by password and SMS code and queries its own path).
class HeldQueryAlone : public GrabSite, public ::testing::WithParamInterface<Road> {
protected:
    const char* QueryPath() const {
        return GetParam() == Road::Today ? "/otn/leftTicket/queryG" : kQuery;
    }
};

TEST_P(HeldQueryAlone, SeatsShownMeanwhileAreOrderedAtTheUsualPace) {
    GrabPauses pauses = FastPauses();
    pauses.afterEmptyPass = std::chrono::milliseconds(50);
    ASSERT_NO_FATAL_FAILURE(BootOn(GetParam(), GrabScenario({Train("G1", {{"O", 0}})}), pauses));
    m_loop->Start({RoadRow("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 3));
    // The next query is held 5 s; the seats show 1 s later.
    ASSERT_TRUE(m_sim.InjectFault({{"path", QueryPath()}, {"delayMs", 5000}}));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto released = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_sim.Release({{"train", "G1"}, {"date", test::Today(3)}, {"seats", {{"O", 5}}}}));
    ASSERT_TRUE(m_sim.WaitForRequests(kConfirm, 1, 20000));
    const auto took = std::chrono::steady_clock::now() - released;
    m_loop->Stop();
    EXPECT_LT(took, std::chrono::milliseconds(1500))
        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Roads, HeldQueryAlone, ::testing::Values(Road::Y2018, Road::Today),
                         RoadCaseName{});

} // namespace
} // namespace ta::test
