// The site's clock against a practice site whose clock is 7.3 s ahead of the computer's: a few
// timed login checks bring the estimate within 50 ms, and it is said once.
#include <gtest/gtest.h>

#include <cmath>

#include "SimServer.h"
#include "booking/BookingClient.h"
#include "grab/ClockProbe.h"
#include "grab/GrabTexts.h"
#include "net/CookieJar.h"

namespace ta::test {
namespace {

TEST(SiteClockSite, SkewedSiteIsReadWithinFiftyMilliseconds) {
    SimServer sim;
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    ASSERT_TRUE(sim.SetClockSkew(7300));
    CookieJar jar;
    BookingClient client(sim.Origin(), HttpSession(jar));
    std::vector<std::string> said;
    std::mutex saidMutex;
    client.Clock().SetKnownHandler([&](double ahead) {
        std::lock_guard lock(saidMutex);
        said.push_back(ClockOffsetLine(ahead));
    });

    // The answers the client gets anyway start the estimate: one query.
    EXPECT_EQ(client.QueryTrains(0, Today(1), "VNP", "AOH").kind, TrainQueryKind::Trains);
    ASSERT_TRUE(client.Clock().HasEstimate());
    EXPECT_NEAR(*client.Clock().AheadOfComputerMs(), 7300, 1100);

    sim.ClearLog();
    const ProbeResult probes = SharpenSiteClock(
        client, {}, 10, std::chrono::steady_clock::now() + std::chrono::seconds(8));
    const double ahead = *client.Clock().AheadOfComputerMs();
    EXPECT_NEAR(ahead, 7300, 50);
    EXPECT_LE(client.Clock().UncertaintyMs(), 25);
    // A few light requests, and only login checks.
    EXPECT_GE(probes.sent, 1);
    EXPECT_LE(probes.sent, 15);
    EXPECT_EQ(sim.RequestLog().size(), static_cast<std::size_t>(probes.sent));
    EXPECT_EQ(sim.RequestLog("/otn/login/checkUser").size(), static_cast<std::size_t>(probes.sent));
    EXPECT_EQ(probes.login, LoginCheck::LoggedOut);
    {
        std::lock_guard lock(saidMutex);
        EXPECT_EQ(said, std::vector<std::string>{"本机时钟比12306慢7.3秒\r\n"});
    }

    // Cached answers, served late with an old Date, leave the estimate as it was.
    ASSERT_FALSE(sim.Control("POST", "/sim/cache", R"({"ageMs":5000})").empty());
    client.QueryTrains(0, Today(1), "VNP", "AOH");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int i = 0; i < 3; ++i) {
        client.QueryTrains(0, Today(1), "VNP", "AOH");
        EXPECT_NE(HttpSession::LastAnswerHeaders().find("X-Cache: HIT"), std::string::npos);
    }
    EXPECT_NEAR(*client.Clock().AheadOfComputerMs(), 7300, 50);
}

TEST(SiteClockSite, TextsOfTheOffset) {
    EXPECT_EQ(ClockOffsetLine(7300), "本机时钟比12306慢7.3秒\r\n");
    EXPECT_EQ(ClockOffsetLine(-2049), "本机时钟比12306快2.0秒\r\n");
    EXPECT_EQ(ClockOffsetLine(12960), "本机时钟比12306慢13.0秒\r\n");
    EXPECT_EQ(ClockOffsetLine(30), "本机时钟与12306一致\r\n");
}

} // namespace
} // namespace ta::test
