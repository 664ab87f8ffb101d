#pragma once
// A grab engine wired to a simulator for one test: the recording window, a logged-in client and
// task rows for the scenario's trains.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "DemoTask.h"
#include "SimServer.h"
#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/SmsChoice.h"
#include "grab/TaskState.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/SmsGateway.h"

namespace ta::test {

// Stands in for the window: keeps every call, lets the test wait for a state.
class RecordingEvents : public GrabEvents {
private:
    // Changes the record under the lock and wakes the waiters after releasing it, so that they do
    // not run straight into a locked mutex. A change made without this wake-up could leave
    // WaitUntil asleep until its timeout.
    template <typename F> void Update(F change) {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }
    // The plain auto return type drops references, so callers get a copy made under the lock and
    // can look at it while workers go on reporting.
    template <typename F> auto Read(F read) const {
        std::lock_guard lock(m_mutex);
        return read();
    }

public:
    void AppendLog(const std::string& line) override {
        Update([&] { m_log.push_back(line); });
    }
    void ShowAttempts(int workerNumber, int attempts) override {
        Update([&] { m_attempts[workerNumber].push_back(attempts); });
    }
    void SetStartEnabled(bool enabled) override {
        Update([&] { m_startEnabled.push_back(enabled); });
    }

    void LoginLost(std::uint64_t) override {
        Update([&] { ++m_loginLost; });
    }
    void PassengerMissing(int, const GrabRequest&) override {
        Update([&] { ++m_passengersMissing; });
    }
    int PassengersMissing() const {
        return Read([&] { return m_passengersMissing; });
    }
    void ClientRefused(int) override {
        Update([&] { ++m_clientRefused; });
    }
    int ClientRefusedReports() const {
        return Read([&] { return m_clientRefused; });
    }
    void ShowStatus(int taskId, const TaskState& state) override {
        Update([&] { m_statuses[taskId].push_back(StatusText(state)); });
    }
    void OpeningNear(int taskId, const std::string& countdown) override {
        Update([&] { m_openingNear[taskId].push_back(countdown); });
    }
    std::vector<std::string> OpeningNearReports(int taskId) const {
        return Read([&] {
            auto it = m_openingNear.find(taskId);
            return it == m_openingNear.end() ? std::vector<std::string>{} : it->second;
        });
    }
    bool WaitForStatusContaining(int workerNumber, const std::string& part) {
        return WaitUntil([&] {
            auto it = m_statuses.find(workerNumber);
            return it != m_statuses.end() &&
                   std::any_of(it->second.begin(), it->second.end(), [&](const std::string& s) {
                       return s.find(part) != std::string::npos;
                   });
        });
    }
    std::vector<std::string> Statuses(int workerNumber) const {
        return Read([&] {
            auto it = m_statuses.find(workerNumber);
            return it == m_statuses.end() ? std::vector<std::string>{} : it->second;
        });
    }

    int LoginLostReports() const {
        return Read([&] { return m_loginLost; });
    }
    std::vector<std::string> Log() const {
        return Read([&] { return m_log; });
    }
    std::map<int, std::vector<int>> Attempts() const {
        return Read([&] { return m_attempts; });
    }
    std::vector<bool> StartEnabled() const {
        return Read([&] { return m_startEnabled; });
    }
    int Lines(const std::string& line) const {
        return Read([&] { return static_cast<int>(std::count(m_log.begin(), m_log.end(), line)); });
    }

    // Waits until `ready` (called under the lock) holds.
    bool WaitUntil(const std::function<bool()>& ready,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, ready);
    }
    bool WaitForLine(const std::string& line) {
        return WaitUntil([&] { return std::count(m_log.begin(), m_log.end(), line) > 0; });
    }
    bool WaitForAttempts(int workerNumber, int attempts,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitUntil(
            [&] {
                auto it = m_attempts.find(workerNumber);
                return it != m_attempts.end() && !it->second.empty() &&
                       it->second.back() >= attempts;
            },
            timeout);
    }
    bool WaitForLoginLost(int reports) {
        return WaitUntil([&] { return m_loginLost >= reports; });
    }
    void Clear() {
        Update([&] {
            m_log.clear();
            m_attempts.clear();
            m_startEnabled.clear();
            m_statuses.clear();
            m_loginLost = 0;
            m_clientRefused = 0;
        });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_log;
    int m_clientRefused = 0;
    std::map<int, std::vector<int>> m_attempts;
    std::map<int, std::vector<std::string>> m_statuses;
    std::map<int, std::vector<std::string>> m_openingNear;
    std::vector<bool> m_startEnabled;
    int m_loginLost = 0;
    int m_passengersMissing = 0;
};

// Scenario: account demo with passenger 张三, stations 北京南 VNP -> 上海虹桥 AOH, the trains
// given.
// Today's password login of the practice site's "demo" account as the login panel goes: the
// kind of check, the SMS code from the site's inbox, the password with it. Call it inside
// ASSERT_NO_FATAL_FAILURE.
inline void SmsPassportLogin(BookingClient& client, SimServer& sim) {
    ASSERT_EQ(client.CheckLoginVerify("demo").kind, LoginCheckKind::Sms);
    ASSERT_TRUE(client.SendLoginSms("demo", "1237").Done());
    std::smatch code;
    const std::string text = sim.SmsInbox().back().value("content", "");
    ASSERT_TRUE(std::regex_search(text, code, std::regex("[0-9]{6}")));
    ASSERT_TRUE(client.PasswordLogin("demo", "demo1234", code.str()).Done());
}

// How today's login of LogInToday goes.
enum class TodayLogin { Sms, Qr };

// Today's login of the "demo" account on `client`, as the login panel goes: the protocol asked
// and chosen, the passport's password and SMS code (or a QR code the phone scans and confirms
// between two polls), then the account's passengers as the panel loads them (documents
// masked). Call it inside ASSERT_NO_FATAL_FAILURE.
inline void LogInToday(BookingClient& client, SimServer& sim,
                       std::vector<PassengerRecord>& passengers, TodayLogin how = TodayLogin::Sms) {
    ASSERT_EQ(client.DetectProtocol(), SiteProtocol::Today);
    client.SetProtocol(SiteProtocol::Today);
    ASSERT_FALSE(client.StartPassportLogin());
    if (how == TodayLogin::Qr) {
        const QrCodeAnswer qr = client.CreateQrCode();
        ASSERT_FALSE(qr.uuid.empty());
        client.CheckQrCode(qr.uuid);
        sim.Control("POST", "/sim/qr/scan", R"({"account":"demo"})");
        ASSERT_EQ(client.CheckQrCode(qr.uuid).state, QrCodeState::Scanned);
        sim.Control("POST", "/sim/qr/confirm", "{}");
        ASSERT_EQ(client.CheckQrCode(qr.uuid).state, QrCodeState::Confirmed);
    } else {
        ASSERT_NO_FATAL_FAILURE(SmsPassportLogin(client, sim));
    }
    ASSERT_TRUE(client.FinishPassportLogin().Done());
    passengers.clear();
    ASSERT_TRUE(client.LoadPassengers(passengers).ok);
    ASSERT_FALSE(passengers.empty());
}

// Scenario: account demo with passenger 张三, stations 北京南 VNP -> 上海虹桥 AOH, the trains
// given.
inline nlohmann::json GrabScenario(nlohmann::json trains, int queuePolls = 1) {
    nlohmann::json scenario = MinimalScenario();
    scenario["trains"] = std::move(trains);
    scenario["queuePolls"] = queuePolls;
    return scenario;
}

// Seats map a class code to a number or to a site text such as 有, 无 or --.
inline nlohmann::json Train(const std::string& code, nlohmann::json seats) {
    return {{"code", code}, {"from", "VNP"}, {"to", "AOH"}, {"seats", std::move(seats)}};
}

inline TaskRow Row(const std::string& trainCode, std::vector<std::string> seats,
                   NamedCode ticket = kAdultTicket) {
    return DemoRow(trainCode, Today(3), std::move(seats), std::move(ticket));
}

// Short pauses keep tests quick, and no query budget stretches them; the real ones are the
// defaults of GrabPauses.
inline GrabPauses FastPauses() {
    GrabPauses pauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20), 0};
    pauses.warmConnections = 0; // the tests count the requests of their steps
    return pauses;
}

// The two roads a grab runs on: the 2018 site and today's.
enum class Road { Y2018, Today };

inline const char* RoadName(Road road) {
    return road == Road::Today ? "today" : "2018";
}

// How gtest prints a road in the names of the cases.
inline void PrintTo(Road road, std::ostream* out) {
    *out << RoadName(road);
}

// Names a case of a test run on both roads by its road.
struct RoadCaseName {
    std::string operator()(const ::testing::TestParamInfo<Road>& info) const {
        return info.param == Road::Today ? "Today" : "Y2018";
    }
};

class GrabSite : public ::testing::Test {
protected:
    // Loads the scenario, logs in and builds the engine.
    void Boot(const nlohmann::json& scenario, GrabPauses pauses = FastPauses()) {
        ASSERT_TRUE(m_sim.Ok());
        ASSERT_TRUE(m_sim.LoadScenario(scenario));
        const std::string cookies = LoginCookies(m_sim);
        ASSERT_FALSE(cookies.empty());
        m_jar.Set(cookies);
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        MakeLoop(pauses);
    }

    // As Boot, on `road`: on today's the site speaks today's protocol, the login is its
    // passport's password and SMS code, and the account's passengers are loaded as the login
    // panel loads them (RoadRow names their documents as the list gives them).
    void BootOn(Road road, nlohmann::json scenario, GrabPauses pauses = FastPauses()) {
        m_jar.Set({});
        m_document.clear();
        if (road == Road::Y2018) {
            Boot(scenario, pauses);
            return;
        }
        ASSERT_TRUE(m_sim.Ok());
        scenario["today"] = true;
        ASSERT_TRUE(m_sim.LoadScenario(scenario));
        m_client = std::make_unique<BookingClient>(m_sim.Origin(), HttpSession(m_jar));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        std::vector<PassengerRecord> passengers;
        ASSERT_NO_FATAL_FAILURE(LogInToday(*m_client, m_sim, passengers));
        m_document = passengers[0].passenger_id_no; // masked
        MakeLoop(pauses);
    }

    // Row() for the login's passenger with the document as the account's list gives it.
    TaskRow RoadRow(const std::string& trainCode, std::vector<std::string> seats) const {
        TaskRow row = Row(trainCode, std::move(seats));
        if (!m_document.empty())
            row.passengers.front().documentNumber = m_document;
        return row;
    }

    // The engine on the client, logged in as the login panel would have told it: Start asks
    // the site nothing more.
    void MakeLoop(GrabPauses pauses) {
        Settings settings;
        settings.smsOrigin = m_sim.Origin();
        settings.smsAccount = "smsdemo";
        settings.smsPassword = "smsdemo123";
        m_sms = std::make_unique<SmsGateway>(settings);
        m_loop =
            std::make_unique<GrabLoop>(*m_client, *m_sms, m_smsChoice, m_events, Today(), pauses);
        m_loop->Login().LoggedIn();
        m_sim.ClearLog();
    }

    // Ends the workers while the client, gateway and recorder they use still exist.
    void TearDown() override { m_loop.reset(); }

    // Waits until no worker runs any more.
    bool WaitForWorkersToEnd() { return WaitForActive(0); }
    bool WaitForActive(int workers) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polled, since the recorder is not told when a worker ends. The number must be seen at
        // exactly this value: waiting for 1 works when the remaining worker cannot finish.
        while (m_loop->ActiveWorkers() != workers) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Gives the values in the order of the request log, form before query string. A field sent
    // blank gives an empty string, a missing one gives nothing.
    std::vector<std::string> FormValues(const std::string& path, const std::string& key) {
        std::vector<std::string> values;
        for (const auto& entry : m_sim.RequestLog(path)) {
            if (entry["path"] != path) {
                continue;
            }
            for (const auto& pair : entry["form"]) {
                if (pair[0] == key) {
                    values.push_back(pair[1]);
                }
            }
            for (const auto& pair : entry["queryFields"]) {
                if (pair[0] == key) {
                    values.push_back(pair[1]);
                }
            }
        }
        return values;
    }
    int Count(const std::string& path) {
        int count = 0;
        for (const auto& entry : m_sim.RequestLog(path)) {
            count += entry["path"] == path ? 1 : 0;
        }
        return count;
    }

    // An order passes these four in this order, so a test can hold or refuse one of them to catch
    // the worker at a known step.
    static constexpr const char* kQuery = "/otn/leftTicket/query";
    static constexpr const char* kQueueCount = "/otn/confirmPassenger/getQueueCount";
    static constexpr const char* kConfirm = "/otn/confirmPassenger/confirmSingleForQueue";
    static constexpr const char* kWaitTime = "/otn/confirmPassenger/queryOrderWaitTime";

    SimServer m_sim;
    CookieJar m_jar;
    std::unique_ptr<BookingClient> m_client;
    std::unique_ptr<SmsGateway> m_sms;
    SmsChoice m_smsChoice;
    RecordingEvents m_events;
    std::unique_ptr<GrabLoop> m_loop;
    std::string m_document; // today's masked document number of the login's passenger
};

} // namespace ta::test
