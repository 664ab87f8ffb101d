// A stop while a name lookup is still running returns at once: the lookup thread is left to end
// by itself. Runs with SlowLookupShim preloaded, which makes lookups of one host name hang.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/SmsChoice.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/SmsGateway.h"

namespace ta {
namespace {

constexpr const char* kSlowOrigin = "http://slow-lookup.test:9";

int Counter(const char* name) {
    using Read = int (*)();
    const auto read = reinterpret_cast<Read>(dlsym(RTLD_DEFAULT, name));
    return read != nullptr ? read() : -1;
}
int Started() {
    return Counter("ta_slow_lookups_started");
}
int Finished() {
    return Counter("ta_slow_lookups_finished");
}

// Waits until `count` slow lookups have begun.
bool WaitForLookups(int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Started() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class QuickExit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(Started(), 0) << "run with SlowLookupShim preloaded (LD_PRELOAD)";
        m_before = Started();
    }
    // The stop returned while every slow lookup was still hanging.
    void ExpectNoLookupEnded() { EXPECT_EQ(Finished(), 0); }

    int m_before = 0;
};

TEST_F(QuickExit, AStoppedRequestDoesNotWaitForTheLookup) {
    CookieJar jar;
    HttpSession session(jar);
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] {
        return session.SendRequest(std::string(kSlowOrigin) + "/", "GET", "", "", false, {}, {},
                                   stop.get_token());
    });
    ASSERT_TRUE(WaitForLookups(m_before + 1));
    stop.request_stop();
    EXPECT_TRUE(pending.get().empty());
    ExpectNoLookupEnded();
}

TEST_F(QuickExit, AStoppedTextMessageDoesNotWaitForTheLookup) {
    Settings settings;
    settings.smsOrigin = kSlowOrigin;
    settings.smsAccount = "a";
    settings.smsPassword = "p";
    const SmsGateway gateway(settings);
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] {
        return gateway.SendSms("13800000001", "abc", stop.get_token());
    });
    ASSERT_TRUE(WaitForLookups(m_before + 1));
    stop.request_stop();
    const SmsOutcome outcome = pending.get();
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.error, "");
    ExpectNoLookupEnded();
}

class NoEvents : public GrabEvents {
public:
    void AppendLog(const std::string&) override {}
    void ShowAttempts(int, int) override {}
    void SetStartEnabled(bool) override {}
};

TEST_F(QuickExit, GrabStopDoesNotWaitForTheLookupsOfItsWorkers) {
    CookieJar jar;
    BookingClient client(kSlowOrigin, HttpSession(jar));
    const SmsGateway sms{Settings{}};
    SmsChoice choice;
    NoEvents events;
    GrabLoop loop(client, sms, choice, events, "2029-12-01");
    TaskRow row{
        "G1",
        {"北京南", "VNP"},
        {"上海虹桥", "AOH"},
        "2030-01-01",
        {TaskPassenger{
            "张三", {"成人", "1"}, {"成人票", "1"}, {"中国居民身份证", "1"}, "110101199001011237"}},
        {"二等座"}};
    loop.Login().LoggedIn(); // no login check first: the workers' lookups are what is timed
    // Two days: two query streams, each with a lookup of its own (one route would share one).
    TaskRow nextDay = row;
    nextDay.trainDate = "2030-01-02";
    loop.Start({row, nextDay});
    ASSERT_TRUE(WaitForLookups(m_before + 2));
    loop.Stop();
    EXPECT_EQ(loop.ActiveWorkers(), 0);
    ExpectNoLookupEnded();
}

} // namespace
} // namespace ta
