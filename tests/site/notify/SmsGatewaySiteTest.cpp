#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SimServer.h"
#include "notify/SmsGateway.h"
#include "notify/VerificationCode.h"

namespace ta {
namespace {

class SmsGatewaySite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Ok());
        ASSERT_TRUE(m_sim.LoadScenario(test::MinimalScenario()));
        m_settings.smsOrigin = m_sim.Origin();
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
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["query"], "u=smsdemo&p=" + Md5Hex("smsdemo123") +
                                   "&m=13800000001&c=" + EncodeSmsContent(message));
    EXPECT_EQ(log[0]["body"], "");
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
    EXPECT_EQ(inbox[0]["content"], message);
}

TEST_F(SmsGatewaySite, IdenticalMessagesAreSentTwiceAndAnEmptyNumberStillGoesOut) {
    SmsGateway gateway(m_settings);
    gateway.SendSms("13800000001", "abc");
    gateway.SendSms("13800000001", "abc");
    gateway.SendSms("", "abc");
    const auto log = m_sim.RequestLog("/sms");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0]["query"], log[1]["query"]);
    EXPECT_NE(log[2]["query"].get<std::string>().find("&m=&c=%61%62%63"), std::string::npos);
    // The gateway refuses the empty number; that is not reported and not retried.
    EXPECT_EQ(m_sim.SmsInbox().size(), 2u);
}

TEST_F(SmsGatewaySite, MissingSettingsSendNothing) {
    Settings settings = m_settings;
    settings.smsPassword.clear();
    SmsGateway(settings).SendSms("13800000001", "abc");
    EXPECT_TRUE(m_sim.RequestLog("/sms").empty());
}

TEST_F(SmsGatewaySite, AStopRequestAbandonsASlowGateway) {
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/sms"}, {"delayMs", 30000}}));
    std::stop_source stop;
    std::chrono::steady_clock::duration took{};
    std::thread sender([&] {
        const auto start = std::chrono::steady_clock::now();
        SmsGateway(m_settings).SendSms("13800000001", "abc", stop.get_token());
        took = std::chrono::steady_clock::now() - start;
    });
    ASSERT_TRUE(m_sim.WaitForRequests("/sms", 1));
    stop.request_stop();
    sender.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_TRUE(m_sim.SmsInbox().empty());
}

} // namespace
} // namespace ta
