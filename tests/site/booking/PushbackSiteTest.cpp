// The site pushing back and moving its query, met by the client and by ticket-cli.
#include <sstream>

#include "SiteWire.h"
#include "cli/CliCommands.h"

namespace ta::test {
namespace {

// True only if the reply text holds "ok":true exactly as written, with no space after the colon.
// The reply is searched as a string, not parsed.
bool Post(SimServer& sim, const std::string& path, const nlohmann::json& body) {
    return sim.Control("POST", path, body.dump()).find("\"ok\":true") != std::string::npos;
}

TEST_F(BookingSite, EveryPushbackKindIsReportedByTheClientAndTheCli) {
    struct Case {
        const char* kind;
        Pushback pushback;
        const char* cliName;
    };
    const Case cases[] = {
        {"redirect", Pushback::ErrorPage, "302 error page"},
        {"html", Pushback::HtmlPage, "HTML page"},
        {"busy", Pushback::Busy, "busy"},
        {"forbidden", Pushback::Forbidden, "403"},
        {"server", Pushback::ServerError, "5xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_TRUE(Post(m_sim, "/sim/block", {{"kind", c.kind}, {"durationMs", 60000}}));
        const TrainQueryAnswer list = m_client->QueryTrains(0, m_date, "VNP", "AOH");
        EXPECT_EQ(list.kind, TrainQueryKind::PushedBack);
        EXPECT_EQ(list.message, PushbackText(c.pushback));
        EXPECT_EQ(list.pushback, c.pushback);
        EXPECT_TRUE(list.trains.empty());
        TrainRow row;
        const TrainLookup one = m_client->QueryTrain(0, m_date, "VNP", "AOH", "G1", row);
        EXPECT_EQ(one.kind, TrainLookupKind::PushedBack);
        EXPECT_EQ(one.message, PushbackText(c.pushback));
        EXPECT_EQ(one.pushback, c.pushback);

        std::ostringstream out, err;
        EXPECT_EQ(RunCli({"query", "--date", m_date, "--from", "VNP", "--to", "AOH", "--origin",
                          m_sim.Origin()},
                         out, err),
                  3);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), std::string("the site pushed back (") + c.cliName +
                                 "): it limits this address; ask again later\n");
        // The error page on another host is never asked for: every request came here.
        EXPECT_EQ(Requests(m_sim, "/otn/leftTicket/query").size(), 3u);
        m_sim.ClearLog();
        ASSERT_EQ(m_sim.Control("DELETE", "/sim/block").find("\"ok\":true") != std::string::npos,
                  true);
    }
    // Over: the trains come again.
    const TrainQueryAnswer again = m_client->QueryTrains(0, m_date, "VNP", "AOH");
    EXPECT_EQ(again.kind, TrainQueryKind::Trains);
    EXPECT_EQ(again.trains.size(), 1u);
}

TEST_F(BookingSite, MovedQueryIsFollowedOnceAndKeptForTheSession) {
    ASSERT_TRUE(Post(m_sim, "/sim/query/move", {{"c_url", "leftTicket/queryZ"}}));
    const TrainQueryAnswer read = m_client->QueryTrains(0, m_date, "VNP", "AOH");
    EXPECT_EQ(read.kind, TrainQueryKind::Trains);
    const std::vector<TrainRow>& rows = read.trains;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].trainCode, "G1");
    EXPECT_EQ(m_client->QueryPath(), "/otn/leftTicket/queryZ");
    const std::string notice = m_client->TakeQueryMoveNotice();
    EXPECT_NE(notice.find("/otn/leftTicket/queryZ"), std::string::npos);
    EXPECT_EQ(m_client->TakeQueryMoveNotice(), "");
    TrainRow row;
    EXPECT_TRUE(m_client->QueryTrain(1, m_date, "VNP", "AOH", "G1", row).Found());
    EXPECT_EQ(m_client->TakeQueryMoveNotice(), "");
    // The old path was asked once; the same query string went to the new one.
    const std::vector<Wire> old = Requests(m_sim, "/otn/leftTicket/query");
    ASSERT_EQ(old.size(), 3u);
    EXPECT_EQ(old[0].path, "/otn/leftTicket/query");
    EXPECT_EQ(old[1].path, "/otn/leftTicket/queryZ");
    EXPECT_EQ(old[1].query, old[0].query);
    EXPECT_EQ(old[2].path, "/otn/leftTicket/queryZ");
    EXPECT_TRUE(old[2].query.ends_with("purpose_codes=0X00"));

    // ticket-cli follows it as well.
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"query", "--date", m_date, "--from", "VNP", "--to", "AOH", "--origin",
                      m_sim.Origin()},
                     out, err),
              0)
        << err.str();
    EXPECT_NE(out.str().find("\nG1\t"), std::string::npos);
}

} // namespace
} // namespace ta::test
