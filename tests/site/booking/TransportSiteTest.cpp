// What reaches the site, and what the traveller learns, when the transport says no: a certificate
// the client does not trust, a certificate for another name, an answer too large to read.
#include <mutex>

#include "SiteWire.h"
#include "booking/OrderSteps.h"

namespace ta::test {
namespace {

struct Attempt {
    bool picture = false;
    bool loggedIn = false;
    std::string message;
    std::string error; // the transport error of the first failed request
};

// What the login panel does: the picture (login page, captcha), then the login.
Attempt TryLogin(BookingClient& client, SimServer& sim) {
    Attempt a;
    a.picture = !client.FetchCaptchaImage().empty();
    a.error = BookingClient::LastError();
    const LoginReply reply = client.Login("demo", "demo1234", sim.CaptchaAnswer());
    a.loggedIn = reply.Done();
    a.message = reply.words;
    return a;
}

TEST(TransportSite, AnUntrustedCertificateIsRefusedBeforeAnythingIsSent) {
    SimServer sim({"--https"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    sim.ClearLog();
    ASSERT_TRUE(sim.Origin().starts_with("https://127.0.0.1:"));

    CookieJar jar;
    BookingClient client(sim.Origin(), HttpSession(jar));
    const Attempt refused = TryLogin(client, sim);
    EXPECT_FALSE(refused.picture);
    EXPECT_FALSE(refused.loggedIn);
    EXPECT_TRUE(
        refused.error.starts_with(sim.Origin() + ": 服务器的证书无法验证：不是受信任的证书"))
        << refused.error;
    EXPECT_NE(refused.error.find("自签名"), std::string::npos) << refused.error;
    EXPECT_TRUE(client.LastResponse().empty());
    EXPECT_TRUE(sim.RequestLog().empty()) << sim.RequestLog().dump();
    EXPECT_EQ(jar.Snapshot(), "");

    // With the certificate as the trusted CA file the same origin works.
    CookieJar trustedJar;
    BookingClient trusted(sim.Origin(),
                          HttpSession(trustedJar, HttpOptions{.caFile = sim.CertPath()}));
    const Attempt ok = TryLogin(trusted, sim);
    EXPECT_TRUE(ok.picture);
    EXPECT_EQ(ok.error, "");
    EXPECT_TRUE(ok.loggedIn) << ok.message;
    EXPECT_EQ(BookingClient::LastError(), "");
    EXPECT_EQ(sim.RequestLog("/otn/login/userLogin").size(), 1u);
}

TEST(TransportSite, ACertificateForAnotherNameIsRefusedEvenWhenTrusted) {
    // The certificate names localhost only; the client goes to 127.0.0.1.
    SimServer sim({"--https", "--cert-name", "localhost"});
    ASSERT_TRUE(sim.Ok());
    ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    sim.ClearLog();

    CookieJar jar;
    BookingClient byAddress(sim.Origin(), HttpSession(jar, HttpOptions{.caFile = sim.CertPath()}));
    const Attempt refused = TryLogin(byAddress, sim);
    EXPECT_FALSE(refused.picture);
    EXPECT_FALSE(refused.loggedIn);
    EXPECT_TRUE(refused.error.starts_with(sim.Origin() + ": ")) << refused.error;
    EXPECT_NE(refused.error.find("证书上的名字与服务器“127.0.0.1”不符"), std::string::npos)
        << refused.error;
    EXPECT_TRUE(sim.RequestLog().empty()) << sim.RequestLog().dump();

    const std::string byName = "https://localhost:" + std::to_string(sim.Port());
    CookieJar nameJar;
    BookingClient named(byName, HttpSession(nameJar, HttpOptions{.caFile = sim.CertPath()}));
    const Attempt ok = TryLogin(named, sim);
    EXPECT_TRUE(ok.picture) << ok.error;
    EXPECT_TRUE(ok.loggedIn) << ok.message;
}

// A site answer is read up to 8 MB, a captcha picture up to 2 MB; a larger one is dropped like
// a broken connection, with one line naming where it came from, and the next request works.
TEST_F(BookingSite, AnswersOverTheirCapAreDroppedWithALine) {
    std::mutex mutex;
    std::vector<std::string> lines;
    HttpOptions options;
    options.logLine = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    };
    m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar, options));
    const std::string query = "/otn/leftTicket/query";
    const std::string picture = "/otn/passcodeNew/getPassCodeNew";

    struct Case {
        std::string path;
        long size;
        bool read;
    };
    const Case cases[] = {
        {query, 9'000'000, false},
        {query, 3'000'000, true},
        {picture, 3'000'000, false},
        {picture, 1'500'000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + std::to_string(c.size));
        ASSERT_TRUE(m_sim.InjectFault({{"path", c.path}, {"oversize", c.size}}));
        {
            std::lock_guard lock(mutex);
            lines.clear();
        }
        bool got = false; // some answer came back
        if (c.path == query) {
            const QueryReply reply = m_client->FetchLeftTickets(0, m_date, "VNP", "AOH");
            got = reply.answered;
            EXPECT_FALSE(IsTrainList(reply.answer)); // blanks hold no train
        } else {
            got = !m_client->FetchCaptchaImage().empty();
        }
        const std::string cap = c.path == query ? "8388608" : "2097152";
        std::lock_guard lock(mutex);
        if (c.read) {
            EXPECT_TRUE(got);
            EXPECT_EQ(BookingClient::LastError(), "");
            EXPECT_TRUE(lines.empty());
        } else {
            EXPECT_FALSE(got);
            EXPECT_EQ(BookingClient::LastError(),
                      m_sim.Origin() + ": answer larger than " + cap + " bytes, not read");
            EXPECT_EQ(lines, std::vector<std::string>{"answer from " + m_sim.Origin() + c.path +
                                                      " larger than " + cap + " bytes: not read"});
        }
    }

    // The cut-off transfer leaves nothing behind: the next requests read whole answers.
    EXPECT_FALSE(m_client->FetchCaptchaImage().empty());
    const TrainQueryAnswer read = m_client->QueryTrains(0, m_date, "VNP", "AOH");
    EXPECT_EQ(read.kind, TrainQueryKind::Trains);
    EXPECT_EQ(read.trains.size(), 1u);
}

// An order step whose answer is too large fails as if the connection had dropped; at the
// confirmation the order's fate is open.
TEST_F(BookingSite, AnOversizedOrderAnswerFailsItsStep) {
    LogIn();
    GrabRequest r =
        OrderFor("张三(成人[1])", "成人票(1)", "中国居民身份证[1](110101199001011237)", "O");
    ASSERT_TRUE(m_sim.InjectFault(
        {{"path", "/otn/confirmPassenger/confirmSingleForQueue"}, {"oversize", 9'000'000}}));
    const OrderOutcome outcome = m_client->SubmitOrder(r, Today());
    EXPECT_EQ(outcome.result, kConfirmQueueOpen);
    EXPECT_TRUE(outcome.confirmSent);
    EXPECT_TRUE(Requests(m_sim, "/otn/confirmPassenger/queryOrderWaitTime").empty());
}

} // namespace
} // namespace ta::test
