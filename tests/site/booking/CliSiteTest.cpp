#include <sstream>

#include "SiteWire.h"
#include "cli/CliCommands.h"

namespace ta::test {
namespace {

int RunCommand(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int code = RunCli(args, o, e);
    out = o.str();
    err = e.str();
    return code;
}

TEST_F(BookingSite, CliPrintsTheTrainsUnderAHeaderLine) {
    std::string out, err;
    ASSERT_EQ(RunCommand({"query", "--date", m_date, "--from", "北京南", "--to", "上海虹桥|AOH",
                          "--origin", m_sim.Origin()},
                         out, err),
              0)
        << err;
    std::istringstream lines(out);
    std::string header, train, rest;
    std::getline(lines, header);
    std::getline(lines, train);
    EXPECT_FALSE(std::getline(lines, rest));
    EXPECT_EQ(header, TrainRowHeader());
    EXPECT_TRUE(header.starts_with("trainCode\ttrainNo\tdepartTime\t"));
    EXPECT_TRUE(train.starts_with("G1\t"));
    EXPECT_NE(train.find("\t北京南\tVNP\t上海虹桥\tAOH\t"), std::string::npos);
    EXPECT_EQ(std::count(train.begin(), train.end(), '\t'), 23);
    const std::vector<Wire> sent = Requests(m_sim, "/otn/leftTicket/query");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].query.find("from_station=VNP&leftTicketDTO.to_station=AOH"),
              std::string::npos);
}

TEST_F(BookingSite, CliReportsTheSiteMessageWithExitCodeOne) {
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/otn/leftTicket/query"}, {"refusal", "非法请求"}}));
    std::string out, err;
    EXPECT_EQ(RunCommand({"query", "--date", m_date, "--from", "VNP", "--to", "AOH", "--student",
                          "--origin", m_sim.Origin() + "/"},
                         out, err),
              1);
    EXPECT_EQ(err, "非法请求\n");
    EXPECT_EQ(out, "");
    EXPECT_TRUE(Requests(m_sim).at(0).query.ends_with("purpose_codes=0X00"));
}

// An error page is not a day without trains.
TEST_F(BookingSite, CliReportsAnUnreadableAnswerWithExitCodeOne) {
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/otn/leftTicket/query"}, {"status", 500}}));
    std::string out, err;
    EXPECT_EQ(RunCommand({"query", "--date", m_date, "--from", "VNP", "--to", "AOH", "--origin",
                          m_sim.Origin()},
                         out, err),
              1);
    EXPECT_EQ(err, "no readable answer from " + m_sim.Origin() + "\n");
    EXPECT_EQ(out, "");
}

TEST(Cli, HttpsSiteIsTrustedOnlyThroughTheCaFile) {
    SimServer sim({"--https"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_FALSE(sim.CertPath().empty());
    ASSERT_TRUE(sim.LoadScenario(BookingScenario()));
    const std::vector<std::string> query = {"query", "--date", Today(3),   "--from",    "VNP",
                                            "--to",  "AOH",    "--origin", sim.Origin()};
    ASSERT_TRUE(sim.Origin().starts_with("https://"));
    std::string out, err;
    std::vector<std::string> trusted = query;
    trusted.insert(trusted.end(), {"--ca-file", sim.CertPath()});
    EXPECT_EQ(RunCommand(trusted, out, err), 0) << err;
    EXPECT_NE(out.find("\nG1\t"), std::string::npos);
    // Without the certificate the site is not trusted: no answer, not an empty train list.
    std::vector<std::string> untrusted = query;
    untrusted.insert(untrusted.end(), {"--ca-file", ""});
    EXPECT_EQ(RunCommand(untrusted, out, err), 1);
    EXPECT_EQ(err, "no answer from " + sim.Origin() + "\n");
    EXPECT_EQ(out, "");
}

TEST(Cli, UsageErrorsAndStations) {
    std::string out, err;
    EXPECT_EQ(RunCommand({"--help"}, out, err), 0);
    EXPECT_NE(out.find("ticket-cli query --date"), std::string::npos);
    EXPECT_EQ(RunCommand({}, out, err), 2);
    EXPECT_EQ(RunCommand({"query", "--date", "2018/01/01", "--from", "A", "--to", "B"}, out, err),
              2);
    EXPECT_EQ(RunCommand({"query", "--from"}, out, err), 2);
    EXPECT_EQ(RunCommand({"stations"}, out, err), 2);
    EXPECT_EQ(RunCommand({"frobnicate"}, out, err), 2);
    EXPECT_EQ(RunCommand({"stations", "SHQ"}, out, err), 0);
    EXPECT_NE(out.find("上海虹桥|AOH\n"), std::string::npos);
    EXPECT_EQ(RunCommand({"stations", "北京"}, out, err), 0);
    EXPECT_TRUE(out.starts_with("北京北|VAP\n北京东|BOP\n北京|BJP\n"));
    EXPECT_EQ(RunCommand({"stations", "b"}, out, err), 0);
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace ta::test
