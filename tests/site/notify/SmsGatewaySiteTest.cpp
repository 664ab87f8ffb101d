/*
 * Sends text messages through SmsGateway over real loopback HTTP and checks both ends: what the
 * caller gets back, and what the simulator logged and put in its inbox. The fixture starts a
 * simulator of its own for each test, so requests, messages and injected faults never carry over.
 * Tests change a copy of the fixture's settings, send, then read the request log to tell a message
 * that was never sent from one that was sent but not accepted.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "LoopbackServers.h"
#include "SimServer.h"
#include "notify/SmsGateway.h"
#include "notify/VerificationCode.h"

namespace ta {
namespace {

class SmsGatewaySite : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works against a
        // simulator that failed to start or has no scenario.
        ASSERT_TRUE(m_sim.Ok());
        ASSERT_TRUE(m_sim.LoadScenario(test::MinimalScenario()));
        // The port is picked anew at each start, so the origin has to be read from the running
        // simulator.
        m_settings.smsOrigin = m_sim.Origin();
        // Account and password must match the "sms" entry of MinimalScenario, or the simulator
        // does not take the messages.
        m_settings.smsAccount = "smsdemo";
        m_settings.smsPassword = "smsdemo123";
    }

    test::SimServer m_sim;
    Settings m_settings;
};

TEST_F(SmsGatewaySite, OnePlainGetWithTheExactQueryReachesTheInbox) {
    const std::string message = VerificationMessage("123456");
    SmsGateway(m_settings).SendSms("13800000001", message);

    const auto log = m_sim.RequestLog("/sms");
    // Fatal, because log[0] is read right after it; an empty log would otherwise be indexed.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    // The whole query is compared, so the order u, p, m, c is fixed too, and the password may
    // appear only as its MD5 text.
    EXPECT_EQ(log[0]["query"], "u=smsdemo&p=" + Md5Hex("smsdemo123") +
                                   "&m=13800000001&c=" + EncodeSmsContent(message));
    EXPECT_EQ(log[0]["body"], "");
    // Each logged header is a pair of name and value, read as header[0] and header[1].
    for (const auto& header : log[0]["headers"]) {
        const std::string name = header[0];
        EXPECT_NE(name, "Cookie");
        EXPECT_NE(name, "Referer");
        EXPECT_NE(name, "X-Requested-With");
        EXPECT_EQ(header[1].get<std::string>().find("smsdemo123"), std::string::npos);
    }

    const auto inbox = m_sim.SmsInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0]["mobile"], "13800000001");
    // The query carried the encoded content; equality with the plain message here shows that the
    // encoding survives the round trip.
    EXPECT_EQ(inbox[0]["content"], message);
}

TEST_F(SmsGatewaySite, IdenticalMessagesAreSentTwice) {
    // One gateway object sends both, so a memory of the last message inside it would show up as a
    // missing second request.
    SmsGateway gateway(m_settings);
    EXPECT_TRUE(gateway.SendSms("13800000001", "abc").sent);
    EXPECT_TRUE(gateway.SendSms("13800000001", "abc").sent);
    const auto log = m_sim.RequestLog("/sms");
    ASSERT_EQ(log.size(), 2u);
    // Equal queries also show that nothing varying, such as a counter or a time, is added to tell
    // the two apart.
    EXPECT_EQ(log[0]["query"], log[1]["query"]);
    EXPECT_EQ(m_sim.SmsInbox().size(), 2u);
}

// Typed numbers: a pasted blank or the country prefix still reach the number; anything else is
// refused before a request goes out, with a reason.
TEST_F(SmsGatewaySite, TypedNumbersAreTidiedOrRefusedBeforeSending) {
    struct Case {
        const char* typed;
        const char* delivered; // null: refused
    };
    // The first three are delivered, with outer blanks, "+86" and a blank after it removed. The
    // other five are refused: empty, ten digits, blanks inside the number, another country prefix,
    // and a text that tries to add a field.
    const Case cases[] = {
        {"13800000001 ", "13800000001"},
        {" +8613800000002", "13800000002"},
        {"+86 13800000003", "13800000003"},
        {"", nullptr},
        {"1380000000", nullptr},
        {"138 0000 0004", nullptr},
        {"+8713800000005", nullptr},
        {"13800000006&m=1", nullptr},
    };
    SmsGateway gateway(m_settings);
    std::vector<std::string> delivered;
    for (const Case& c : cases) {
        // Names the typed text in a failure message, since all the cases share the same lines.
        SCOPED_TRACE(c.typed);
        const SmsOutcome outcome = gateway.SendSms(c.typed, "abc");
        EXPECT_EQ(outcome.sent, c.delivered != nullptr);
        EXPECT_EQ(outcome.error, c.delivered ? "" : kMobileInvalid);
        if (c.delivered) {
            delivered.push_back(c.delivered);
        }
    }
    const auto inbox = m_sim.SmsInbox();
    // Must hold before the loop, which uses the inbox's size to index delivered.
    ASSERT_EQ(inbox.size(), delivered.size());
    for (std::size_t i = 0; i < inbox.size(); ++i) {
        EXPECT_EQ(inbox[i]["mobile"], delivered[i]);
    }
    // Three requests for eight cases: the refused numbers never reached the wire, rather than
    // being dropped by the simulator.
    EXPECT_EQ(m_sim.RequestLog("/sms").size(), delivered.size());
}

TEST_F(SmsGatewaySite, AnUnreachableGatewayIsReported) {
    Settings settings = m_settings;
    // Port 1 on the loopback is expected to have no listener, so connecting fails without leaving
    // the machine.
    settings.smsOrigin = "http://127.0.0.1:1";
    const SmsOutcome outcome = SmsGateway(settings).SendSms("13800000001", "abc");
    EXPECT_FALSE(outcome.sent);
    // Only the fixed start is compared; the text after it depends on how the connection failed.
    EXPECT_TRUE(outcome.error.starts_with("短信发送失败：")) << outcome.error;
}

// A gateway that answers with an error status has not taken the message.
TEST_F(SmsGatewaySite, AnErrorStatusIsReported) {
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/sms"}, {"status", 500}}));
    const SmsOutcome outcome = SmsGateway(m_settings).SendSms("13800000001", "abc");
    EXPECT_FALSE(outcome.sent);
    // The error is the reason below with "短信发送失败：" put in front, so the two expectations must
    // change together.
    EXPECT_EQ(outcome.error, "短信发送失败：短信网关回答HTTP 500");
    EXPECT_EQ(outcome.reason, "短信网关回答HTTP 500");
    EXPECT_TRUE(m_sim.SmsInbox().empty());
    // The fault is spent: the next message goes through.
    EXPECT_TRUE(SmsGateway(m_settings).SendSms("13800000001", "abc").sent);
}

TEST_F(SmsGatewaySite, MissingSettingsSendNothing) {
    Settings settings = m_settings;
    settings.smsPassword.clear();
    const SmsOutcome outcome = SmsGateway(settings).SendSms("13800000001", "abc");
    EXPECT_FALSE(outcome.sent);
    EXPECT_FALSE(outcome.error.empty());
    // An empty log shows that the check comes before any request, not from a refusal by the
    // gateway.
    EXPECT_TRUE(m_sim.RequestLog("/sms").empty());
}

TEST_F(SmsGatewaySite, AStopRequestAbandonsASlowGateway) {
    // The answer is held back for 30 seconds, far longer than the 5 seconds allowed below, so only
    // the stop request can explain an early return.
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/sms"}, {"delayMs", 30000}}));
    std::stop_source stop;
    // Written by the sender thread and read here only after join(), which makes the access safe
    // without a lock.
    std::chrono::steady_clock::duration took{};
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        SmsGateway(m_settings).SendSms("13800000001", "abc", stop.get_token());
        took = std::chrono::steady_clock::now() - start;
    });
    // Waits until the request has arrived, so that the stop hits a send in progress and not one
    // that has yet to begin.
    ASSERT_TRUE(m_sim.WaitForRequests("/sms", 1));
    stop.request_stop();
    sender.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(m_sim.SmsInbox().empty());
}

// Characters of the URL in the account: encoded, they neither add a field nor cut the request.
TEST_F(SmsGatewaySite, TheAccountIsEncodedIntoItsOneField) {
    Settings settings = m_settings;
    // Unencoded, this would add a second m field with another number; encoded, "&" becomes %26 and
    // "=" becomes %3D, and both stay inside u.
    settings.smsAccount = "smsdemo&m=13999999999";
    SmsGateway(settings).SendSms("13800000001", "abc");
    auto log = m_sim.RequestLog("/sms");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0]["query"].get<std::string>().starts_with("u=smsdemo%26m%3D13999999999&p="))
        << log[0]["query"];
    // the gateway knows no such account: nothing goes anywhere
    EXPECT_TRUE(m_sim.SmsInbox().empty());

    nlohmann::json scenario = test::MinimalScenario();
    // An unencoded "#" would start the URL's fragment and cut off the p, m and c fields. The
    // simulator now knows this very account, so delivery proves that the name arrived whole.
    scenario["sms"]["account"] = "smsdemo#x";
    ASSERT_TRUE(m_sim.LoadScenario(scenario));
    settings.smsAccount = "smsdemo#x";
    EXPECT_TRUE(SmsGateway(settings).SendSms("13800000001", "abc").sent);
    const auto inbox = m_sim.SmsInbox();
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0]["account"], "smsdemo#x");
    EXPECT_EQ(inbox[0]["mobile"], "13800000001");
}

// The environment's proxy variables are not used; the proxy setting is.
TEST_F(SmsGatewaySite, OnlyTheProxySettingSendsThroughAProxy) {
    test::RefusingPort deadProxy;
    const std::string proxy = "http://127.0.0.1:" + std::to_string(deadProxy.Port());
    // nullopt stands for a variable that was not set, which differs from one set to an empty text.
    std::map<std::string, std::optional<std::string>> saved;
    // Both spellings are cleared, and no_proxy as well: an inherited no_proxy covering the
    // loopback would let the direct send pass even if the variables were used.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        saved[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
        ::unsetenv(name);
    }
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::setenv("all_proxy", proxy.c_str(), 1);
    // Runs while both variables point at the dead proxy; a send that followed them would fail.
    const SmsOutcome direct = SmsGateway(m_settings).SendSms("13800000001", "abc");
    ::unsetenv("http_proxy");
    ::unsetenv("all_proxy");
    // The environment belongs to the whole process, so it is put back before the results are
    // checked. Variables that were unset stay unset.
    for (const auto& [name, value] : saved) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        }
    }
    EXPECT_TRUE(direct.sent) << direct.error;
    EXPECT_EQ(m_sim.SmsInbox().size(), 1u);

    // A fixed answer with the one-byte body "0", enough for the gateway to count the message as
    // sent.
    test::RawServer setProxy("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n0");
    Settings settings = m_settings;
    settings.proxy = "127.0.0.1:" + std::to_string(setProxy.Port());
    EXPECT_TRUE(SmsGateway(settings).SendSms("13800000001", "abc").sent);
    const auto requests = setProxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // A client names the full URL in the request line only when talking to a proxy; a direct
    // request would start with "GET /sms?".
    EXPECT_TRUE(requests[0].starts_with("GET " + m_sim.Origin() + "/sms?u=smsdemo&"))
        << requests[0];
}

} // namespace
} // namespace ta
