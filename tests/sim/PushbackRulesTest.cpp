// The practice site pushing back: a moved query path, blocks on command and by rule, and the
// per-path request counts.
#include "SimServer.h"
#include "SiteClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ta::test {
namespace {

using nlohmann::json;

// Switches a running SimServer into a state through its /sim/ control paths, then sends ordinary
// client requests and checks what comes back. The fixture starts a new server with the minimal
// scenario for each test, so moves, blocks, rules and counts do not carry over between tests.
// QueryOn varies only the path of one fixed query, and finding G1| in the body is the tests' sign
// that the train list was served.
std::string QueryOn(const std::string& path) {
    return path + "?leftTicketDTO.train_date=" + Today(1) +
           "&leftTicketDTO.from_station=VNP&leftTicketDTO.to_station=AOH&purpose_codes=ADULT";
}

class PushbackSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Ok()) << "sitesim did not start";
        ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    }
    // A body left out is a null json and goes out as an empty string, because dumping it would
    // send the text null. Parsing has exceptions off, so an answer that is not JSON becomes a
    // discarded value here.
    json Control(const std::string& method, const std::string& path, const json& body = {}) {
        return json::parse(sim.Control(method, path, body.is_null() ? "" : body.dump()), nullptr,
                           false);
    }
    SimServer sim;
};

TEST_F(PushbackSimTest, MovedQueryAnswersOnItsNewPathAndNamesItOnTheOld) {
    SiteClient site(sim.Origin());
    ASSERT_NE(site.Get(QueryOn("/otn/leftTicket/query")).body.find("G1|"), std::string::npos);
    ASSERT_EQ(Control("POST", "/sim/query/move", {{"c_url", "leftTicket/queryZ"}})["ok"], true);
    for (const char* old : {"/otn/leftTicket/query", "/otn/leftTicket/queryA"}) {
        const auto answer = site.Get(QueryOn(old));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body,
                  R"({"status":false,"c_url":"leftTicket/queryZ","c_name":"CLeftTicketUrl"})");
    }
    EXPECT_NE(site.Get(QueryOn("/otn/leftTicket/queryZ")).body.find("G1|"), std::string::npos);
    // A name that is no query path is refused.
    EXPECT_EQ(Control("POST", "/sim/query/move", {{"c_url", "../login/init"}})["ok"], false);
    const json counts = Control("GET", "/sim/counts?clear=1")["counts"];
    // One query before the move and one in the loop make 2. The clear=1 read returns the counts
    // and empties them, so the next read must find nothing, not even the control requests.
    EXPECT_EQ(counts["/otn/leftTicket/query"], 2);
    EXPECT_EQ(counts["/otn/leftTicket/queryA"], 1);
    EXPECT_EQ(counts["/otn/leftTicket/queryZ"], 1);
    EXPECT_TRUE(Control("GET", "/sim/counts")["counts"].empty());
    // Clearing moves it back.
    ASSERT_EQ(Control("DELETE", "/sim/block")["ok"], true);
    EXPECT_NE(site.Get(QueryOn("/otn/leftTicket/query")).body.find("G1|"), std::string::npos);
}

TEST_F(PushbackSimTest, EveryBlockKindAnswersAsTheSiteDoesForItsTime) {
    struct Case {
        const char* kind;
        int status;
        // An empty string is found in any body, so the redirect case proves nothing with it and
        // has its own check for an empty body.
        const char* inBody;
    };
    const Case cases[] = {
        {"redirect", 302, ""},
        {"html", 200, "网络可能存在问题"},
        {"busy", 200, R"("messages":["网络繁忙"])"},
        {"forbidden", 403, "403"},
        {"server", 502, "502"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(
            Control("POST", "/sim/block",
                    {{"kind", c.kind}, {"durationMs", 600}, {"path", "/otn/leftTicket/"}})["ok"],
            true);
        SiteClient site(sim.Origin());
        const auto answer = site.Get(QueryOn("/otn/leftTicket/query"));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_NE(answer.body.find(c.inBody), std::string::npos);
        if (c.status == 302) {
            EXPECT_TRUE(answer.body.empty());
        }
        // Other paths are not under this block.
        EXPECT_NE(site.Post("/otn/login/checkUser", "_json_att=").body.find("flag"),
                  std::string::npos);
        EXPECT_EQ(Control("GET", "/sim/block")["block"]["kind"], c.kind);
        // The 600 ms run from the POST above, so the checks before this line must finish within
        // them, while 700 ms more is past the end however fast they were.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_NE(site.Get(QueryOn("/otn/leftTicket/query")).body.find("G1|"), std::string::npos);
        EXPECT_FALSE(Control("GET", "/sim/block").contains("block"));
    }
    EXPECT_EQ(Control("POST", "/sim/block", {{"kind", "teapot"}})["ok"], false);
}

TEST_F(PushbackSimTest, AskingTooOftenEarnsTheRulesBlock) {
    ASSERT_EQ(
        Control("POST", "/sim/block/rule",
                {{"maxPerSecond", 3}, {"block", {{"kind", "busy"}, {"durationMs", 800}}}})["ok"],
        true);
    SiteClient site(sim.Origin());
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(site.Get(QueryOn("/otn/leftTicket/query")).body.find("G1|"), std::string::npos)
            << i;
    const auto fourth = site.Get(QueryOn("/otn/leftTicket/query"));
    EXPECT_NE(fourth.body.find("网络繁忙"), std::string::npos);
    EXPECT_EQ(Control("GET", "/sim/block")["blocked"], 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Over: a slow pace is served.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(site.Get(QueryOn("/otn/leftTicket/query")).body.find("G1|"), std::string::npos)
            << i;
        // At 400 ms apart, requests at 0, 400 and 800 ms put at most three in one second, which
        // the rule allows. A pause of 300 ms in a longer loop would put four there and earn the
        // block again.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
}

} // namespace
} // namespace ta::test
