#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <unistd.h>

#include "SiteWire.h"
#include "booking/today/TodayHeaders.h"
#include "cli/CliCommands.h"

namespace ta::test {
namespace {

// Both strings are overwritten on each call, so tests can reuse them without seeing text from an
// earlier command.
int RunCommand(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::ostringstream o, e;
    const int code = RunCli(args, o, e);
    out = o.str();
    err = e.str();
    return code;
}

TEST_F(BookingSite, CliPrintsTheTrainsUnderAHeaderLine) {
    std::string out, err;
    // The departure is a bare name and the arrival a name with its code. Both must reach the site
    // as codes, VNP and AOH.
    ASSERT_EQ(RunCommand({"query", "--date", m_date, "--from", "北京南", "--to", "上海虹桥|AOH",
                          "--origin", m_sim.Origin()},
                         out, err),
              0)
        << err;
    std::istringstream lines(out);
    std::string header, train, rest;
    std::getline(lines, header);
    std::getline(lines, train);
    // A third read must fail: one header and one train are the whole output.
    EXPECT_FALSE(std::getline(lines, rest));
    EXPECT_EQ(header, TrainRowHeader());
    EXPECT_TRUE(header.starts_with("trainCode\ttrainNo\tdepartTime\t"));
    EXPECT_TRUE(train.starts_with("G1\t"));
    EXPECT_NE(train.find("\t北京南\tVNP\t上海虹桥\tAOH\t"), std::string::npos);
    // 23 tabs separate 24 columns. A new column changes this count, and scripts that split the
    // line by position depend on it.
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
    EXPECT_TRUE(
        Requests(m_sim, "/otn/leftTicket/query").at(0).query.ends_with("purpose_codes=0X00"));
}

// On a site of today's protocol the query goes where login/conf says, with the browser's headers.
TEST_F(BookingSite, CliQueriesTodaysSiteOnThePathLoginConfNames) {
    nlohmann::json scenario = BookingScenario();
    scenario["today"] = true;
    scenario["queryUrl"] = "leftTicket/queryU";
    ASSERT_TRUE(m_sim.LoadScenario(scenario));
    m_sim.ClearLog();
    std::string out, err;
    ASSERT_EQ(RunCommand({"query", "--date", m_date, "--from", "VNP", "--to", "AOH", "--origin",
                          m_sim.Origin()},
                         out, err),
              0)
        << err;
    EXPECT_NE(out.find("\nG1\t"), std::string::npos);
    const std::vector<Wire> sent = Requests(m_sim);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/otn/login/conf");
    EXPECT_EQ(sent[1].path, "/otn/leftTicket/queryU");
    for (const Wire& w : sent) {
        EXPECT_EQ(w.Header("User-Agent"), std::string(kTodayUserAgent)) << w.path;
        EXPECT_EQ(w.Header("X-Requested-With"), "XMLHttpRequest") << w.path;
    }
    EXPECT_EQ(sent[1].Header("If-Modified-Since"), "0");
    EXPECT_NE(sent[1].Header("Referer").find("/otn/leftTicket/init"), std::string::npos);
}

// An error page is not a day without trains (a 5xx is the site pushing back: exit code 3).
TEST_F(BookingSite, CliReportsAnUnreadableAnswerWithExitCodeOne) {
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/otn/leftTicket/query"}, {"status", 404}}));
    std::string out, err;
    EXPECT_EQ(RunCommand({"query", "--date", m_date, "--from", "VNP", "--to", "AOH", "--origin",
                          m_sim.Origin()},
                         out, err),
              1);
    // This text differs from the "no answer" of a failed connection, so a user can tell an error
    // page from a site that was not reached.
    EXPECT_EQ(err, "no readable answer from " + m_sim.Origin() + "\n");
    EXPECT_EQ(out, "");
}

TEST(Cli, HttpsSiteIsTrustedOnlyThroughTheCaFile) {
    // This test starts its own server with --https instead of using the fixture, so it has to load
    // the scenario itself.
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
    // The leading newline makes sure that G1 starts a row below the header and is not just found
    // somewhere in the text.
    EXPECT_NE(out.find("\nG1\t"), std::string::npos);
    // Without the certificate the site is not trusted: no answer, not an empty train list.
    std::vector<std::string> untrusted = query;
    untrusted.insert(untrusted.end(), {"--ca-file", ""});
    EXPECT_EQ(RunCommand(untrusted, out, err), 1);
    EXPECT_EQ(err, "no answer from " + sim.Origin() + "\n");
    EXPECT_EQ(out, "");
}

// The phone scans and confirms while login-qr waits; the PNG written is the site's code.
TEST_F(BookingSite, CliLogsInByQrCode) {
    nlohmann::json scenario = BookingScenario();
    scenario["today"] = true;
    ASSERT_TRUE(m_sim.LoadScenario(scenario));
    const std::filesystem::path png =
        std::filesystem::temp_directory_path() / ("ta-cli-qr-" + std::to_string(::getpid()));
    std::filesystem::remove(png);
    std::string out, err;
    auto run = std::async(std::launch::async, [&] {
        return RunCommand({"login-qr", "--png", png.string(), "--origin", m_sim.Origin()}, out,
                          err);
    });
    ASSERT_TRUE(m_sim.WaitForRequests("/passport/web/checkqr", 1, 20000));
    std::ifstream file(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    m_sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
    // A poll sent after the scan, so that the command has seen it scanned before the confirm.
    const int polled = static_cast<int>(Requests(m_sim, "/passport/web/checkqr").size());
    ASSERT_TRUE(m_sim.WaitForRequests("/passport/web/checkqr", polled + 1, 20000));
    m_sim.Control("POST", "/sim/qr/confirm", "{}");
    ASSERT_EQ(run.get(), 0) << err;
    EXPECT_EQ(out, "QR code written to " + png.string() +
                       "; scan it with the phone app\nscanned; confirm the login in the phone "
                       "app\nlogged in\n");
    EXPECT_EQ(Requests(m_sim, "/otn/uamauthclient").size(), 1u);
    std::filesystem::remove(png);

    // An expired code ends the command; a site of 2018 offers no QR login.
    m_sim.ClearLog();
    run = std::async(std::launch::async, [&] {
        return RunCommand(
            {"login-qr", "--png", png.string(), "--wait", "30", "--origin", m_sim.Origin()}, out,
            err);
    });
    ASSERT_TRUE(m_sim.WaitForRequests("/passport/web/checkqr", 1, 20000));
    m_sim.Control("POST", "/sim/qr/expire", "{}");
    EXPECT_EQ(run.get(), 1);
    EXPECT_TRUE(err.starts_with("the code expired: ")) << err;
    std::filesystem::remove(png);
    ASSERT_TRUE(m_sim.LoadScenario(BookingScenario()));
    EXPECT_EQ(RunCommand({"login-qr", "--png", png.string(), "--origin", m_sim.Origin()}, out, err),
              1);
    EXPECT_EQ(err, m_sim.Origin() + " speaks the protocol of 2018: no QR login\n");
    EXPECT_FALSE(std::filesystem::exists(png));
}

// The site's texts reach the terminal with their control characters shown, never acted on: an
// OSC 52 sequence would write the clipboard, a C1 CSI one clear the screen, a tab split a field.
TEST_F(BookingSite, CliShowsTheSitesControlCharactersEscaped) {
    // Raw bytes, as a hostile site sends them (the answers are read as text, not decoded JSON).
    const std::string train = "Z49\x1b]52;c;ZXZpbA==\x07\xc2\x9b"
                              "2J\t";
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/leftTicket/query"},
         {"body", R"({"data":{"flag":"1","map":{"CUW":"重庆北","HKN":"汉口"},"result":["|预订|)"
                  R"(2400000Z490F|)" +
                      train +
                      R"(|BXP|CDW|HKN|CUW|22:20|05:32|07:12|N|)"
                      R"(g%2Bd3SnPhB%3D|20190101|3|P4|05|08|0|0||||无|||无||无|无|||||10401030|)"
                      R"(1413|0|0"]},"httpstatus":200,"messages":"","status":true})"}}));
    std::string out, err;
    ASSERT_EQ(RunCommand({"query", "--date", m_date, "--from", "HKN", "--to", "CUW", "--origin",
                          m_sim.Origin()},
                         out, err),
              0)
        << err;
    EXPECT_NE(out.find("\nZ49\\x1b]52;c;ZXZpbA==\\x07\\u009b2J\\x09\t"), std::string::npos) << out;
    for (const char raw : {'\x1b', '\x07'})
        EXPECT_EQ(out.find(raw), std::string::npos);
    EXPECT_EQ(out.find("\xc2\x9b"), std::string::npos);
}

// The proxy setting is the program's: the companion's requests take it too.
TEST_F(BookingSite, CliTakesTheProxySetting) {
    ::setenv("TA_PROXY", "127.0.0.1:9", 1);
    std::string out, err;
    const int code = RunCommand(
        {"query", "--date", m_date, "--from", "VNP", "--to", "AOH", "--origin", m_sim.Origin()},
        out, err);
    ::unsetenv("TA_PROXY");
    EXPECT_EQ(code, 1) << out;
    EXPECT_EQ(err, "no answer from " + m_sim.Origin() + "\n");
    EXPECT_TRUE(Requests(m_sim, "/otn/leftTicket/query").empty());
}

// The QR picture goes to a new file for the owner alone: never through a planted link nor over
// an existing file, unless --replace asks, and then a new file takes the name's place.
TEST_F(BookingSite, CliWritesTheQrPictureToANewFileOnly) {
    nlohmann::json scenario = BookingScenario();
    scenario["today"] = true;
    ASSERT_TRUE(m_sim.LoadScenario(scenario));
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("ta-cli-png-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path notes = dir / "notes.txt";
    std::ofstream(notes) << "my own notes\n";
    const auto read = [](const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), {});
    };
    const fs::path link = dir / "qr.png";
    fs::create_symlink(notes, link);
    std::string out, err;
    const auto login = [&](std::vector<std::string> extra) {
        std::vector<std::string> args{"login-qr", "--png",    link.string(), "--wait",
                                      "1",        "--origin", m_sim.Origin()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCommand(args, out, err);
    };
    EXPECT_EQ(login({}), 2);
    EXPECT_NE(err.find("--replace"), std::string::npos) << err;
    EXPECT_EQ(read(notes), "my own notes\n");
    EXPECT_TRUE(fs::is_symlink(link));

    EXPECT_EQ(login({"--replace"}), 1) << err; // no phone confirms within a second
    EXPECT_EQ(read(notes), "my own notes\n");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read(link).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(fs::status(link).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    fs::remove(link);
    EXPECT_EQ(login({}), 1) << err;
    EXPECT_EQ(fs::status(link).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::directory_iterator(dir) == fs::directory_iterator(), false);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 2u); // no temporary file left over
    fs::remove_all(dir);
}

// Needs no simulator. Exit code 2 covers no command, an unknown one, a date with slashes, an
// option without its value, missing arguments and a wait of 0.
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
    EXPECT_EQ(RunCommand({"login-qr"}, out, err), 2);
    EXPECT_EQ(RunCommand({"login-qr", "--png", "x.png", "--wait", "0"}, out, err), 2);
    EXPECT_EQ(RunCommand({"stations", "SHQ"}, out, err), 0);
    EXPECT_NE(out.find("上海虹桥|AOH\n"), std::string::npos);
    EXPECT_EQ(RunCommand({"stations", "北京"}, out, err), 0);
    // The order of the matches is part of the check: 北京 itself comes third, so an exact match is
    // not moved to the front.
    EXPECT_TRUE(out.starts_with("北京北|VAP\n北京东|BOP\n北京|BJP\n"));
    // A search without a match is not an error: the code is 0 and the output empty.
    EXPECT_EQ(RunCommand({"stations", "b"}, out, err), 0);
    EXPECT_EQ(out, "");
}

} // namespace
} // namespace ta::test
