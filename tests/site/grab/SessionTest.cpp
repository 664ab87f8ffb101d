// A login that lapses during a grab, a new login that resumes it, and the keep-alive that keeps an
// idle login from lapsing, against the simulator's session expiry and idle time-out.
#include "GrabTestKit.h"

#include "booking/OrderSteps.h"
#include "grab/GrabTexts.h"
#include "grab/KeepAlive.h"
#include "grab/LoginWatch.h"

namespace ta::test {
namespace {

constexpr const char* kCheckUser = "/otn/login/checkUser";
constexpr const char* kSubmit = "/otn/leftTicket/submitOrderRequest";

nlohmann::json SeatsFor(const std::string& train) {
    return {{"train", train}, {"date", Today(3)}, {"seats", {{"O", 5}}}};
}

int LastAttempt(const RecordingEvents& events, int worker) {
    const auto attempts = events.Attempts();
    const auto it = attempts.find(worker);
    return it == attempts.end() || it->second.empty() ? 0 : it->second.back();
}

TEST(LoginWatchTest, OneReportPerLoginAndNoneAboutAnOlderLogin) {
    LoginWatch watch;
    EXPECT_FALSE(watch.Active());
    watch.LoggedIn();
    const std::uint64_t first = watch.Generation();
    EXPECT_TRUE(watch.Active());
    EXPECT_TRUE(watch.Lost(first));
    EXPECT_FALSE(watch.Lost(first)); // a second worker seeing the same loss
    EXPECT_TRUE(watch.IsLost());
    EXPECT_FALSE(watch.Active());

    watch.LoggedIn();
    EXPECT_FALSE(watch.IsLost());
    // A check sent before the new login answers late: it says nothing about the new one.
    EXPECT_FALSE(watch.Lost(first));
    EXPECT_FALSE(watch.IsLost());
    EXPECT_TRUE(watch.Lost(watch.Generation()));
}

TEST(LoginCheckSite, CheckUserAnswersAndTheLoginPageAreReadAsTheSiteMeansThem) {
    SimServer sim;
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    CookieJar jar;
    jar.Set(LoginCookies(sim));
    BookingClient client(sim.Origin(), HttpSession(jar));
    EXPECT_EQ(client.CheckLogin(), LoginCheck::LoggedIn);

    // An error page or no answer says nothing about the login.
    ASSERT_TRUE(sim.InjectFault({{"path", kCheckUser}, {"count", 1}, {"status", 500}}));
    EXPECT_EQ(client.CheckLogin(), LoginCheck::Unknown);
    // (A dropped kept-alive connection is tried once more on a new one: drop both.)
    ASSERT_TRUE(sim.InjectFault({{"path", kCheckUser}, {"count", 2}, {"drop", true}}));
    EXPECT_EQ(client.CheckLogin(), LoginCheck::Unknown);
    ASSERT_TRUE(sim.ClearFaults());
    ASSERT_TRUE(sim.InjectFault({{"path", kCheckUser}, {"count", 1}, {"refusal", "系统繁忙"}}));
    EXPECT_EQ(client.CheckLogin(), LoginCheck::Unknown);

    // The login page, where the site sends a lapsed login, and checkUser's own answer.
    CookieJar other;
    HttpSession page(other);
    const std::string loginPage =
        DecodeAnswer(page.SendRequest(sim.Origin() + "/otn/login/init", "GET", {}, {}));
    ASSERT_FALSE(loginPage.empty());
    EXPECT_EQ(ReadLoginCheck(loginPage), LoginCheck::LoggedOut);
    ASSERT_TRUE(sim.ExpireSession());
    EXPECT_EQ(client.CheckLogin(), LoginCheck::LoggedOut);
}

// Idle sessions lapse after 2 s on this site.
nlohmann::json IdleScenario() {
    nlohmann::json scenario = MinimalScenario();
    scenario["sessionIdleMs"] = 2000;
    return scenario;
}

TEST(KeepAliveSite, KeepsAnIdleLoginThatLapsesWithoutIt) {
    SimServer sim;
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(sim.LoadScenario(IdleScenario()));
    CookieJar unkeptJar;
    unkeptJar.Set(LoginCookies(sim));
    CookieJar keptJar;
    keptJar.Set(LoginCookies(sim));
    BookingClient unkept(sim.Origin(), HttpSession(unkeptJar));
    BookingClient kept(sim.Origin(), HttpSession(keptJar));
    RecordingEvents events;
    LoginWatch unkeptLogin;
    unkeptLogin.LoggedIn();
    LoginWatch keptLogin;
    keptLogin.LoggedIn();
    sim.ClearLog();

    KeepAlive off(unkept, unkeptLogin, events, std::chrono::milliseconds(0));
    off.Start();
    EXPECT_FALSE(off.Running());
    KeepAlive keeper(kept, keptLogin, events, std::chrono::milliseconds(250));
    keeper.Start();
    // The checks are the clock: each waits a whole interval after the one before, so fourteen
    // span well over the idle time-out.
    ASSERT_TRUE(sim.WaitForRequests(kCheckUser, 14, 60000));
    keeper.Stop();

    EXPECT_EQ(kept.CheckLogin(), LoginCheck::LoggedIn);
    EXPECT_EQ(unkept.CheckLogin(), LoginCheck::LoggedOut);
    EXPECT_EQ(events.LoginLostReports(), 0);
    EXPECT_TRUE(events.Log().empty());
}

TEST(KeepAliveSite, ALostLoginIsReportedOnceAndANewLoginIsKeptAgain) {
    SimServer sim;
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    CookieJar jar;
    jar.Set(LoginCookies(sim));
    BookingClient client(sim.Origin(), HttpSession(jar));
    RecordingEvents events;
    LoginWatch login;
    login.LoggedIn();
    sim.ClearLog();
    KeepAlive keeper(client, login, events, std::chrono::milliseconds(100));
    keeper.Start();
    ASSERT_TRUE(sim.WaitForRequests(kCheckUser, 1, 20000));
    ASSERT_TRUE(sim.ExpireSession());
    ASSERT_TRUE(events.WaitForLoginLost(1));
    EXPECT_EQ(events.Lines(kLoginLostLine), 1);

    jar.Set(LoginCookies(sim));
    sim.ClearLog();
    login.LoggedIn();
    ASSERT_TRUE(sim.WaitForRequests(kCheckUser, 3, 20000));
    keeper.Stop();
    EXPECT_TRUE(login.Active());
    EXPECT_EQ(events.Lines(kLoginLostLine), 1);
    EXPECT_EQ(events.LoginLostReports(), 1);
}

// A login lost and watched during a grab, on both roads.
class GrabLogin : public GrabSite, public ::testing::WithParamInterface<Road> {
protected:
    // The path of the remaining-ticket query on the road.
    static std::string QueryPath() {
        return GetParam() == Road::Today ? "/otn/leftTicket/queryG" : kQuery;
    }

    // The site drops every login (today's passport logins too).
    void ExpireLogins() {
        ASSERT_TRUE(nlohmann::json::parse(
                        m_sim.Control("POST", "/sim/session/expire", R"({"passport":true})"),
                        nullptr, false)
                        .value("ok", false));
    }

    // A new login into the same cookie jar, as the login panel makes it on the road: today's
    // by the fresh QR code the panel opens on, and the passengers loaded again.
    void LogInAgain() {
        if (GetParam() == Road::Y2018) {
            m_jar.Set(LoginCookies(m_sim));
            ASSERT_FALSE(m_jar.Snapshot().empty());
            return;
        }
        ASSERT_FALSE(m_client->StartPassportLogin());
        const QrCodeAnswer qr = m_client->CreateQrCode();
        m_sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
        m_sim.Control("POST", "/sim/qr/confirm", "{}");
        ASSERT_EQ(m_client->CheckQrCode(qr.uuid).state, QrCodeState::Confirmed);
        ASSERT_TRUE(m_client->FinishPassportLogin().Done());
        std::vector<PassengerRecord> passengers;
        ASSERT_TRUE(m_client->LoadPassengers(passengers).ok);
    }
};

TEST_P(GrabLogin, ALostLoginIsToldOnceNothingIsOrderedUntilANewLoginThenTheSeatsAreOrdered) {
    BootOn(GetParam(), GrabScenario({Train("G1", {{"O", 0}}), Train("G7", {{"O", 0}})}));
    m_loop->Start({RoadRow("G1", {"二等座"}), RoadRow("G7", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 2));
    ASSERT_TRUE(m_events.WaitForAttempts(2, 2));

    // The site drops the login; then both trains show seats.
    ASSERT_NO_FATAL_FAILURE(ExpireLogins());
    ASSERT_TRUE(m_sim.Release(SeatsFor("G1")));
    ASSERT_TRUE(m_sim.Release(SeatsFor("G7")));
    ASSERT_TRUE(m_events.WaitForLoginLost(1));
    // Both workers go on querying, seats in sight, for several more rounds.
    ASSERT_TRUE(m_events.WaitForAttempts(1, LastAttempt(m_events, 1) + 5));
    ASSERT_TRUE(m_events.WaitForAttempts(2, LastAttempt(m_events, 2) + 5));
    EXPECT_EQ(m_events.Lines(kLoginLostLine), 1);
    EXPECT_EQ(m_events.LoginLostReports(), 1);
    EXPECT_EQ(Count(kSubmit), 0);
    // At most the one checkUser per worker that was on its way when the loss was seen.
    EXPECT_LE(Count(kCheckUser), 2);
    EXPECT_EQ(m_loop->ActiveWorkers(), 2);

    // A new login: no Stop, no Start.
    ASSERT_NO_FATAL_FAILURE(LogInAgain());
    m_loop->Login().LoggedIn();
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(RequestOf(RoadRow("G1", {"二等座"})))));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(RequestOf(RoadRow("G7", {"二等座"})))));
    ASSERT_TRUE(WaitForWorkersToEnd());
    EXPECT_EQ(Count(kConfirm), 2);
    EXPECT_EQ(m_events.Lines(kLoginLostLine), 1);
    EXPECT_EQ(m_events.Lines(GrabStartedLine(2)), 1);
    EXPECT_EQ(m_events.LoginLostReports(), 1);
}

// The grab's queries keep the keep-alive from counting the time as idle, yet say nothing of the
// login: while workers run it is checked every interval, so a lapse is told while no seat shows,
// and nothing is ordered until a new login.
TEST_P(GrabLogin, WhileWorkersQueryTheLoginIsCheckedAtTheIntervalAndALapseIsToldAtOnce) {
    BootOn(GetParam(), GrabScenario({Train("G1", {{"O", 0}})}));
    KeepAlive keeper(*m_client, m_loop->Login(), m_events, std::chrono::milliseconds(300));
    keeper.SetGrabRunning([this] { return m_loop->ActiveWorkers() > 0; });
    keeper.Start();
    m_loop->Start({RoadRow("G1", {"二等座"})});
    ASSERT_TRUE(m_events.WaitForAttempts(1, 10));
    ASSERT_TRUE(m_sim.WaitForRequests(kCheckUser, 3, 10000));
    ASSERT_TRUE(m_sim.ExpireSession());
    ASSERT_TRUE(m_events.WaitForLoginLost(1));
    EXPECT_EQ(m_events.Lines(kLoginLostLine), 1);
    EXPECT_EQ(m_loop->ActiveWorkers(), 1); // the worker waits for a new login, querying
    // Seats now: nothing is ordered without a login.
    ASSERT_TRUE(m_sim.Release(SeatsFor("G1")));
    ASSERT_TRUE(m_events.WaitForAttempts(1, LastAttempt(m_events, 1) + 5));
    EXPECT_EQ(Count(kSubmit), 0);
    m_loop->Stop();
    keeper.Stop();
    EXPECT_EQ(m_events.LoginLostReports(), 1);
}

// While seats are watched the keep-alive checks the login every few seconds: the order goes by
// that check instead of waiting a round trip for its own, and a checkUser still reaches the site
// before submitOrderRequest, a few seconds before at most.
TEST_P(GrabLogin, AnOrderGoesByTheLoginCheckOfTheLastSecondsWhileSeatsAreWatched) {
    BootOn(GetParam(), GrabScenario({Train("G1", {{"O", 0}})}));
    KeepAlive keeper(*m_client, m_loop->Login(), m_events, std::chrono::seconds(300));
    keeper.SetGrabRunning([this] { return m_loop->ActiveWorkers() > 0; });
    keeper.Start();
    const TaskRow row = RoadRow("G1", {"二等座"});
    m_loop->Start({row});
    ASSERT_TRUE(m_sim.WaitForRequests(kCheckUser, 1, 10000));
    ASSERT_TRUE(m_events.WaitForAttempts(1, 3));
    ASSERT_TRUE(m_sim.Release(SeatsFor("G1")));
    ASSERT_TRUE(m_events.WaitForLine(GrabSuccessLine(RequestOf(row))));
    keeper.Stop();
    const nlohmann::json log = m_sim.RequestLog("/otn/");
    std::size_t submit = log.size();
    for (std::size_t i = 0; i < log.size() && submit == log.size(); ++i)
        if (log[i]["path"] == kSubmit)
            submit = i;
    ASSERT_LT(submit, log.size());
    ASSERT_GT(submit, 0u);
    EXPECT_EQ(log[submit - 1]["path"].get<std::string>(), QueryPath()); // no checkUser before
    long long lastCheck = -1;
    for (std::size_t i = 0; i < submit; ++i)
        if (log[i]["path"] == kCheckUser)
            lastCheck = log[i]["timeMs"].get<long long>();
    ASSERT_GE(lastCheck, 0);
    EXPECT_LE(log[submit]["timeMs"].get<long long>() - lastCheck,
              BookingClient::kLoginCheckFresh.count() + 200);
}

INSTANTIATE_TEST_SUITE_P(BothRoads, GrabLogin, ::testing::Values(Road::Y2018, Road::Today),
                         RoadCaseName());

} // namespace
} // namespace ta::test
