// The push channels against the practice site's receivers, over real loopback HTTP and SMTP.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "SimServer.h"
#include "notify/MailMessage.h"
#include "notify/PushQueue.h"
#include "notify/PushSender.h"

namespace ta {
namespace {

using nlohmann::json;

// The SMTP port sitesim printed after its address (0 when it did not).
int MailPort(test::SimServer& sim) {
    const std::string marker = "mail receiver on smtp://127.0.0.1:";
    for (int i = 0; i < 500; ++i) {
        for (const std::string& line : sim.OutputLines())
            if (line.starts_with(marker))
                return std::atoi(line.c_str() + marker.size());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

GrabRequest Family() {
    GrabRequest request;
    request.passengerName = "张三";
    OrderPassenger companion;
    companion.passengerName = "李四";
    request.companions.push_back(companion);
    request.trainCode = "G101";
    request.trainDate = "2027-01-08";
    request.seatType = "O";
    request.orderId = "E123456789";
    return request;
}

class PushChannelsSite : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Ok());
        m_port = MailPort(m_sim);
        ASSERT_GT(m_port, 0);
        NotifySettings& n = m_target.notify;
        const std::string push = m_sim.Origin() + "/push";
        n.webhook = push + "/webhook";
        n.barkServer = push + "/bark";
        n.serverChanServer = push + "/serverchan";
        n.pushPlusServer = push + "/pushplus";
        n.telegramServer = push + "/telegram";
        n.sendTimeoutSeconds = 10;
        n.smtpServer = "127.0.0.1";
        n.smtpPort = m_port;
        n.smtpTls = "none";
        n.smtpFrom = "robot@example.org";
        n.smtpTo = "me@example.org, you@example.org";
    }

    // Every key and token set to `key`.
    void SetKeys(const std::string& key) {
        NotifySettings& n = m_target.notify;
        n.barkKey = n.serverChanKey = n.pushPlusToken = n.telegramToken = key;
        n.telegramChatId = "4242";
        n.smtpUser = "me";
        n.smtpPassword = key;
    }

    json Inbox() { return json::parse(m_sim.Control("GET", "/sim/push"))["messages"]; }

    test::SimServer m_sim{{"--smtp-port", "0"}};
    int m_port = 0;
    PushTarget m_target;
};

TEST_F(PushChannelsSite, EveryChannelSendsTheRequestItsServiceDocuments) {
    SetKeys("k3y-Secret");
    const Notice notice = GrabbedNotice(Family());
    const std::vector<ChannelResult> results = SendToAll(m_target, notice);
    ASSERT_EQ(results.size(), 6u);
    for (const ChannelResult& r : results)
        EXPECT_EQ(ResultText(r.result), "已发送") << ChannelName(r.channel);

    std::map<std::string, json> got;
    for (const json& m : Inbox())
        got[m["channel"]] = m;
    ASSERT_EQ(got.size(), 6u);

    const json& hook = got["webhook"];
    EXPECT_EQ(hook["contentType"], "application/json; charset=utf-8");
    const json& fields = hook["fields"];
    EXPECT_EQ(fields["event"], "grabbed");
    EXPECT_EQ(fields["title"], notice.title);
    EXPECT_EQ(fields["text"], notice.text);
    EXPECT_EQ(fields["train"], "G101");
    EXPECT_EQ(fields["date"], "2027-01-08");
    EXPECT_EQ(fields["passengers"], json::array({"张三", "李四"}));
    EXPECT_EQ(fields["seat"], "二等座");
    EXPECT_EQ(fields["order"], "E123456789");
    EXPECT_EQ(fields["minutes_to_pay"], 30);

    EXPECT_EQ(got["bark"]["path"], "/push/bark/push");
    EXPECT_EQ(got["bark"]["fields"]["device_key"], "k3y-Secret");
    EXPECT_EQ(got["bark"]["fields"]["title"], notice.title);
    EXPECT_EQ(got["bark"]["fields"]["body"], notice.text);
    EXPECT_EQ(got["bark"]["fields"]["level"], "timeSensitive");

    EXPECT_EQ(got["serverchan"]["path"], "/push/serverchan/k3y-Secret.send");
    EXPECT_EQ(got["serverchan"]["contentType"], "application/x-www-form-urlencoded");
    EXPECT_EQ(got["serverchan"]["fields"]["title"], notice.title);
    EXPECT_EQ(got["serverchan"]["fields"]["desp"], notice.text);

    EXPECT_EQ(got["pushplus"]["fields"]["token"], "k3y-Secret");
    EXPECT_EQ(got["pushplus"]["fields"]["content"], notice.text);
    EXPECT_EQ(got["pushplus"]["fields"]["template"], "txt");

    EXPECT_EQ(got["telegram"]["path"], "/push/telegram/botk3y-Secret/sendMessage");
    EXPECT_EQ(got["telegram"]["fields"]["chat_id"], "4242");
    EXPECT_EQ(got["telegram"]["fields"]["text"], notice.title + "\n" + notice.text);

    const json& mail = got["mail"];
    EXPECT_EQ(mail["from"], "robot@example.org");
    EXPECT_EQ(mail["to"], json::array({"me@example.org", "you@example.org"}));
    EXPECT_EQ(mail["user"], "me");
    EXPECT_EQ(mail["subject"], notice.title);
    EXPECT_EQ(mail["text"], notice.text + "\r\n");
}

TEST_F(PushChannelsSite, AServiceThatRefusesIsToldInItsOwnWordsWithoutTheKey) {
    SetKeys("wrong");
    const struct {
        PushChannel channel;
        const char* words;
    } cases[] = {
        {PushChannel::Bark, "failed to get device token"},
        {PushChannel::ServerChan, "bad pushtoken"},
        {PushChannel::PushPlus, "无效的用户token"},
        {PushChannel::Telegram, "Unauthorized"},
        {PushChannel::Mail, "SMTP 535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ChannelName(c.channel));
        const PushResult result = SendPush(c.channel, m_target, TestNotice());
        EXPECT_EQ(result.kind, PushResult::Kind::Refused);
        EXPECT_NE(result.reason.find(c.words), std::string::npos) << result.reason;
        // Bark repeats the device key in its refusal: it is masked.
        EXPECT_EQ(result.reason.find("wrong"), std::string::npos) << result.reason;
    }
    m_target.notify.webhook = m_sim.Origin() + "/push/nothing-here";
    EXPECT_EQ(ResultText(SendPush(PushChannel::Webhook, m_target, TestNotice())),
              "服务拒绝：HTTP 404");
    EXPECT_EQ(Inbox().size(), 0u);
}

TEST_F(PushChannelsSite, AServiceThatDoesNotAnswerIsGivenUpAtTheTimeLimit) {
    SetKeys("k3y");
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/push/bark/push"}, {"delayMs", 8000}}));
    m_target.notify.sendTimeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const PushResult result = SendPush(PushChannel::Bark, m_target, TestNotice());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(ResultText(result), "无回答：超时未回答");

    m_target.notify.smtpPort = 1; // nobody listens there
    EXPECT_EQ(SendPush(PushChannel::Mail, m_target, TestNotice()).kind, PushResult::Kind::NoAnswer);
}

TEST_F(PushChannelsSite, TheQueueSendsOffTheCallersThreadAndLogsAFailingChannelOnce) {
    SetKeys("k3y");
    m_target.notify.pushPlusToken = "wrong";
    m_target.notify.smtpServer.clear();
    ASSERT_TRUE(m_sim.InjectFault({{"path", "/push/webhook"}, {"delayMs", 1500}}));
    std::mutex mutex;
    std::vector<std::string> log;
    std::vector<std::vector<ChannelResult>> done;
    {
        PushQueue queue(m_target, [&](const std::string& line) {
            std::lock_guard lock(mutex);
            log.push_back(line);
        });
        ASSERT_EQ(queue.Channels().size(), 5u);
        for (int i = 0; i < 3; ++i)
            queue.Post(TestNotice(), [&](const std::vector<ChannelResult>& results) {
                std::lock_guard lock(mutex);
                done.push_back(results);
            });
        // Post returned while the webhook's receiver still waits to answer.
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(done.empty());
        }
        queue.WaitIdle();
    }
    ASSERT_EQ(done.size(), 3u);
    for (const auto& results : done) {
        ASSERT_EQ(results.size(), 5u);
        for (const ChannelResult& r : results)
            EXPECT_EQ(r.result.kind, r.channel == PushChannel::PushPlus ? PushResult::Kind::Refused
                                                                        : PushResult::Kind::Sent);
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "推送失败（PushPlus）：服务拒绝：无效的用户token\r\n");
    int webhooks = 0;
    for (const json& m : Inbox())
        webhooks += m["channel"] == "webhook" ? 1 : 0;
    EXPECT_EQ(webhooks, 3);
}

} // namespace
} // namespace ta
