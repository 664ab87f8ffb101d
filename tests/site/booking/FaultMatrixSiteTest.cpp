// Every order step against every fault the site can throw at it, on both roads from one table:
// the order ends with that step's text (or the open outcome once the confirmation went out), sends
// nothing after it, and a grab worker hit by the same fault goes on querying unless the order may
// exist.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "SiteWire.h"
#include "booking/OrderSteps.h"
#include "config/Settings.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/GrabTexts.h"
#include "grab/SmsChoice.h"
#include "grab/TaskRowText.h"
#include "notify/SmsGateway.h"

namespace ta::test {
namespace {

constexpr const char* kBasedataLog = "/otn/basedata/log";

struct Road {
    const char* name;
    bool today;
    const std::vector<std::string>& steps;
    const char* queryPath;
};
const Road kRoads[] = {
    {"2018", false, kOrderSteps2018, "/otn/leftTicket/query"},
    {"today", true, kOrderStepsToday, "/otn/leftTicket/queryG"},
};

// Each request of the order gets this long; the slow answer comes well after it.
constexpr long kRequestLimitMs = 3000;
constexpr int kSlowAnswerMs = 6000;

struct FaultKind {
    const char* name;
    nlohmann::json fault; // without path and count
};

const FaultKind kFaults[] = {
    {"status 500", {{"status", 500}}},      {"dropped", {{"drop", true}}},
    {"garbage", {{"garbage", true}}},       {"truncated", {{"truncate", true}}},
    {"slow", {{"delayMs", kSlowAnswerMs}}},
};
constexpr int kFaultCount = 5;

// What an empty or unreadable answer gives at each step: the step's text with no reason, or its
// fixed reason. From the confirmation on the order may exist, so the outcome is open. Today's
// site polls the queue only after basedata/log reached it: without it the polls give no order.
std::string NoAnswerResult(const std::string& path) {
    static const std::map<std::string, std::string> results = {
        {"/otn/login/checkUser", "核查用户失败"},
        {"/otn/leftTicket/submitOrderRequest", "提交订单请求失败!失败原因:"},
        {"/otn/confirmPassenger/initDc", "初始化信息失败!"},
        {"/otn/confirmPassenger/checkOrderInfo", "检查订单信息失败!失败原因:"},
        {"/otn/confirmPassenger/getQueueCount", "获取队列数量失败!失败原因:获取队列数量失败"},
        {"/otn/confirmPassenger/confirmSingleForQueue",
         "确认进入队列失败!失败原因:网站没有明确回答,请手动查看购票结果!"},
        {"/otn/basedata/log", "确认订单等待时间失败,请手动查看购票结果!"},
        {"/otn/confirmPassenger/queryOrderWaitTime", "确认订单等待时间失败,请手动查看购票结果!"},
        {"/otn/confirmPassenger/resultOrderForDcQueue",
         "获取单程队列订单结果失败,请手动查看购票结果!"},
    };
    return results.at(path);
}

// The first half of the site's real answer, read by each step's own rule: the half of the
// submitOrderRequest answer still holds "status":true, and the half of the getQueueCount answer
// holds "true" with neither op_2 nor ticket, so both steps pass and the order goes through; the
// site took basedata/log whole before its answer was cut. The half initDc page keeps its token
// and leftTicketStr but not the train's code and date, so the order stops as for the page of
// another train. The other halves lose their marker.
std::string TruncatedResult(const std::string& path) {
    if (path == "/otn/leftTicket/submitOrderRequest" ||
        path == "/otn/confirmPassenger/getQueueCount" || path == kBasedataLog) {
        return {}; // ordered: no failed step's text
    }
    return path == "/otn/confirmPassenger/initDc" ? std::string(kOrderPageMismatch)
                                                  : NoAnswerResult(path);
}

std::string ExpectedResult(const std::string& path, int fault) {
    return std::string(kFaults[fault].name) == "truncated" ? TruncatedResult(path)
                                                           : NoAnswerResult(path);
}

// Stands in for the window: keeps the log lines and says when one came.
class LogEvents : public GrabEvents {
public:
    void AppendLog(const std::string& line) override {
        {
            std::lock_guard lock(m_mutex);
            m_lines.push_back(line);
        }
        m_changed.notify_all();
    }
    void ShowAttempts(int, int) override {}
    void SetStartEnabled(bool) override {}

    bool WaitForLine(const std::string& line, std::chrono::seconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] {
            return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
        });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

struct CellOutcome {
    OrderOutcomeKind kind = OrderOutcomeKind::Failed;
    std::string result;
    bool confirmSent = false;
    int stepRequests = 0; // requests of the faulted path (a kept-alive connection that dies is
                          // tried once more by the HTTP library)
    std::string worker;
};

class FaultMatrix : public BookingSite {
protected:
    void SetUp() override {
        BookingSite::SetUp();
        m_client = std::make_unique<BookingClient>(
            m_sim.Origin(), HttpSession(m_jar, HttpOptions{.totalTimeoutMs = kRequestLimitMs}));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
    }

    // The passenger's document as the road's passenger list shows it.
    std::string Document() const {
        return m_road->today ? "中国居民身份证[1](1101***********237)"
                             : "中国居民身份证[1](110101199001011237)";
    }

    // Today's road: the password and SMS login of the passport, and the passenger list, on a
    // fresh client.
    void LogInTodayAfresh() {
        m_jar.Set({});
        m_client = std::make_unique<BookingClient>(
            m_sim.Origin(), HttpSession(m_jar, HttpOptions{.totalTimeoutMs = kRequestLimitMs}));
        m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
        LogInToday();
    }

    // A fresh site with this client logged in on the road and the fault armed for the order.
    void Arm(const Road& road, int step, int fault) {
        m_road = &road;
        ASSERT_TRUE(m_sim.ClearFaults());
        nlohmann::json scenario = BookingScenario();
        scenario["today"] = road.today;
        ASSERT_TRUE(m_sim.LoadScenario(scenario));
        if (road.today) {
            LogInTodayAfresh();
        } else {
            m_jar.Set({});
            m_client = std::make_unique<BookingClient>(
                m_sim.Origin(), HttpSession(m_jar, HttpOptions{.totalTimeoutMs = kRequestLimitMs}));
            m_client->SetOrderPollInterval(std::chrono::milliseconds(20));
            LogIn();
        }
        if (HasFatalFailure()) {
            return;
        }
        nlohmann::json armed = kFaults[fault].fault;
        armed["path"] = road.steps[static_cast<std::size_t>(step)];
        armed["count"] = 6; // every poll, and the library's one retry of a dead connection
        m_request = OrderFor("张三(成人[1])", "成人票(1)", Document(), "O");
        ASSERT_TRUE(m_sim.InjectFault(armed));
        m_sim.ClearLog();
    }

    void RunOrder(const Road& road, int step, int fault, CellOutcome& cell) {
        Arm(road, step, fault);
        if (HasFatalFailure()) {
            return;
        }
        const std::string& path = road.steps[static_cast<std::size_t>(step)];
        const OrderOutcome outcome = m_client->SubmitOrder(m_request, Today());
        cell.kind = outcome.kind;
        cell.result = outcome.result;
        cell.confirmSent = outcome.confirmSent;
        const std::string expected = ExpectedResult(path, fault);
        const bool ordered = expected.empty();
        EXPECT_EQ(outcome.result, expected);
        EXPECT_EQ(outcome.confirmSent, step >= 5 || ordered);
        EXPECT_FALSE(outcome.stopped);
        // No answer is a refusal of the site: nothing to pause for. Once the confirmation went
        // out, an order not confirmed here may exist on the site.
        EXPECT_EQ(outcome.kind, ordered               ? OrderOutcomeKind::Ordered
                                : outcome.confirmSent ? OrderOutcomeKind::MayExist
                                                      : OrderOutcomeKind::Failed);

        // Nothing of this order after the faulted step, unless the step passed by its rule or
        // the order does not read its answer (basedata/log).
        const std::vector<Wire> sent = Requests(m_sim);
        ASSERT_FALSE(sent.empty());
        std::size_t first = sent.size();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].path == path) {
                first = std::min(first, i);
                ++cell.stepRequests;
            }
        }
        ASSERT_LT(first, sent.size()) << "the faulted step was never sent";
        for (int s = 0; s < step; ++s) {
            EXPECT_EQ(sent[static_cast<std::size_t>(s)].path,
                      road.steps[static_cast<std::size_t>(s)]);
        }
        if (!outcome.Is(OrderOutcomeKind::Ordered) && path != kBasedataLog) {
            for (std::size_t i = first; i < sent.size(); ++i) {
                EXPECT_EQ(sent[i].path, path) << "sent after the fault";
            }
        }
    }

    // The same fault under a grab worker: after a failure it queries again; after an open
    // outcome or a success it ends with its line and queries no more.
    void RunWorker(const Road& road, int step, int fault, CellOutcome& cell) {
        Arm(road, step, fault);
        if (HasFatalFailure()) {
            return;
        }
        const std::string& path = road.steps[static_cast<std::size_t>(step)];
        LogEvents events;
        SmsChoice smsChoice;
        const SmsGateway sms{Settings{}};
        TaskRow row{"G1",
                    {"北京南", "VNP"},
                    {"上海虹桥", "AOH"},
                    m_date,
                    {PassengerOfTexts("张三(成人[1])", "成人票(1)", Document())},
                    {"二等座"}};
        GrabPauses pauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)};
        pauses.warmConnections = 0; // the wire of the order alone
        GrabLoop loop(*m_client, sms, smsChoice, events, Today(), pauses);
        loop.Login().LoggedIn(); // the order's own checkUser is the one the faults are for
        loop.Start({row});
        const GrabRequest asOrdered = RequestOf(row);
        const bool ordered = cell.kind == OrderOutcomeKind::Ordered;
        if (ordered || cell.kind == OrderOutcomeKind::MayExist) {
            const std::string line =
                ordered ? GrabSuccessLine(asOrdered) : GrabManualCheckLine(asOrdered);
            EXPECT_TRUE(events.WaitForLine(line, std::chrono::seconds(60)));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (loop.ActiveWorkers() != 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(loop.ActiveWorkers(), 0);
            EXPECT_EQ(Requests(m_sim, road.queryPath).size(), 1u);
            cell.worker = ordered ? "ended: success" : "ended: look up by hand";
        } else {
            EXPECT_TRUE(m_sim.WaitForRequests(road.queryPath, 2, 60000));
            const std::vector<Wire> sent = Requests(m_sim);
            std::size_t faulted = sent.size(), again = sent.size();
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (sent[i].path == path && faulted == sent.size()) {
                    faulted = i;
                }
                if (sent[i].path == road.queryPath && i > 0 && again == sent.size()) {
                    again = i;
                }
            }
            EXPECT_LT(faulted, again) << "the worker queried again before the faulted step";
            EXPECT_EQ(loop.ActiveWorkers(), 1);
            cell.worker = "queries again";
        }
        loop.Stop();
    }

    const Road* m_road = &kRoads[0];
    GrabRequest m_request;
};

std::string Padded(const std::string& text, std::size_t width) {
    // Display width: a CJK character takes two columns, its UTF-8 bytes three.
    std::size_t columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        columns += length >= 3 ? 2 : 1;
        i += length;
    }
    return text + std::string(columns < width ? width - columns : 1, ' ');
}

TEST_F(FaultMatrix, EveryStepUnderEveryFaultOnBothRoads) {
    for (const Road& road : kRoads) {
        const std::size_t steps = road.steps.size();
        std::vector<std::array<CellOutcome, kFaultCount>> cells(steps);
        for (std::size_t step = 0; step < steps; ++step) {
            for (int fault = 0; fault < kFaultCount; ++fault) {
                SCOPED_TRACE(std::string(road.name) + ": " + road.steps[step] + " / " +
                             kFaults[fault].name);
                RunOrder(road, static_cast<int>(step), fault, cells[step][fault]);
                RunWorker(road, static_cast<int>(step), fault, cells[step][fault]);
            }
        }
        ASSERT_TRUE(m_sim.ClearFaults());

        std::ostringstream table;
        table << "\n"
              << road.name << " road\n"
              << Padded("step", 24) << Padded("fault", 12) << Padded("SubmitOrder result", 68)
              << Padded("confirm sent", 14) << Padded("step requests", 15) << "grab worker\n";
        for (std::size_t step = 0; step < steps; ++step) {
            const std::string name = road.steps[step].substr(road.steps[step].rfind('/') + 1);
            for (int fault = 0; fault < kFaultCount; ++fault) {
                const CellOutcome& c = cells[step][fault];
                table << Padded(name, 24) << Padded(kFaults[fault].name, 12)
                      << Padded(c.kind == OrderOutcomeKind::Ordered ? "(ordered)" : c.result, 68)
                      << Padded(c.confirmSent ? "yes" : "no", 14)
                      << Padded(std::to_string(c.stepRequests), 15) << c.worker << "\n";
            }
        }
        std::cout << table.str() << std::flush;
    }
}

} // namespace
} // namespace ta::test
