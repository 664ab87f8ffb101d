// Every order step against every fault the site can throw at it: the order ends with that step's
// text (or the open outcome once the confirmation went out), sends nothing after it, and a grab
// worker hit by the same fault goes on querying unless the order may exist.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "SiteWire.h"
#include "booking/OrderSteps.h"
#include "config/Settings.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/GrabTexts.h"
#include "grab/SmsChoice.h"
#include "notify/SmsGateway.h"

namespace ta::test {
namespace {

const char* const kSteps[] = {
    "/otn/login/checkUser",
    "/otn/leftTicket/submitOrderRequest",
    "/otn/confirmPassenger/initDc",
    "/otn/confirmPassenger/checkOrderInfo",
    "/otn/confirmPassenger/getQueueCount",
    "/otn/confirmPassenger/confirmSingleForQueue",
    "/otn/confirmPassenger/queryOrderWaitTime",
    "/otn/confirmPassenger/resultOrderForDcQueue",
};
constexpr int kStepCount = 8;
constexpr const char* kQueryPath = "/otn/leftTicket/query";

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
// fixed reason. From the confirmation on the order may exist, so the outcome is open.
const char* const kNoAnswerResult[] = {
    "核查用户失败",
    "提交订单请求失败!失败原因:",
    "初始化信息失败!",
    "检查订单信息失败!失败原因:",
    "获取队列数量失败!失败原因:获取队列数量失败",
    "确认进入队列失败!失败原因:网站没有明确回答,请手动查看购票结果!",
    "确认订单等待时间失败,请手动查看购票结果!",
    "获取单程队列订单结果失败,请手动查看购票结果!",
};

// The first half of the site's real answer, read by each step's own rule: the half of the
// submitOrderRequest answer still holds "status":true, and the half of the getQueueCount answer
// holds "true" with neither op_2 nor ticket, so both steps pass and the order goes through. The
// half initDc page keeps its token and leftTicketStr but not the train's code and date, so the
// order stops as for the page of another train. The other halves lose their marker.
std::string TruncatedResult(int step) {
    if (step == 1 || step == 4) {
        return "成功";
    }
    return step == 2 ? std::string(kOrderPageMismatch) : kNoAnswerResult[step];
}

std::string ExpectedResult(int step, int fault) {
    return std::string(kFaults[fault].name) == "truncated" ? TruncatedResult(step)
                                                           : kNoAnswerResult[step];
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

    // A fresh site with this client logged in and the fault armed for the whole order.
    void Arm(int step, int fault) {
        ASSERT_TRUE(m_sim.ClearFaults());
        ASSERT_TRUE(m_sim.LoadScenario(BookingScenario()));
        LogIn();
        nlohmann::json armed = kFaults[fault].fault;
        armed["path"] = kSteps[step];
        armed["count"] = 6; // every poll, and the library's one retry of a dead connection
        m_request =
            OrderFor("张三(成人[1])", "成人票(1)", "中国居民身份证[1](110101199001011237)", "O");
        ASSERT_TRUE(m_sim.InjectFault(armed));
        m_sim.ClearLog();
    }

    void RunOrder(int step, int fault, CellOutcome& cell) {
        Arm(step, fault);
        if (HasFatalFailure()) {
            return;
        }
        const OrderOutcome outcome = m_client->SubmitOrder(m_request, Today());
        cell.result = outcome.result;
        cell.confirmSent = outcome.confirmSent;
        EXPECT_EQ(outcome.result, ExpectedResult(step, fault));
        EXPECT_EQ(outcome.confirmSent, step >= 5 || outcome.result == "成功");
        EXPECT_FALSE(outcome.stopped);

        // Nothing of this order after the faulted step, unless the step passed by its rule.
        const std::vector<Wire> sent = Requests(m_sim);
        ASSERT_FALSE(sent.empty());
        std::size_t first = sent.size();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].path == kSteps[step]) {
                first = std::min(first, i);
                ++cell.stepRequests;
            }
        }
        ASSERT_LT(first, sent.size()) << "the faulted step was never sent";
        for (int s = 0; s < step; ++s) {
            EXPECT_EQ(sent[static_cast<std::size_t>(s)].path, kSteps[s]);
        }
        if (outcome.result != "成功") {
            for (std::size_t i = first; i < sent.size(); ++i) {
                EXPECT_EQ(sent[i].path, kSteps[step]) << "sent after the fault";
            }
        }
    }

    // The same fault under a grab worker: after a failure it queries again; after an open
    // outcome or a success it ends with its line and queries no more.
    void RunWorker(int step, int fault, CellOutcome& cell) {
        Arm(step, fault);
        if (HasFatalFailure()) {
            return;
        }
        LogEvents events;
        SmsChoice smsChoice;
        const SmsGateway sms{Settings{}};
        TaskRow row{"G1",
                    "北京南|VNP",
                    "上海虹桥|AOH",
                    m_date,
                    "张三(成人[1])",
                    "成人票(1)",
                    "中国居民身份证[1](110101199001011237)",
                    "二等座| ,"};
        GrabPauses pauses{std::chrono::milliseconds(50), std::chrono::milliseconds(20)};
        pauses.warmConnections = 0; // the wire of the order alone
        GrabLoop loop(*m_client, sms, smsChoice, events, Today(), pauses);
        loop.Login().LoggedIn(); // the order's own checkUser is the one the faults are for
        loop.Start({row});
        const GrabRequest asOrdered = ParseTaskRow(row);
        if (cell.result == "成功" || cell.result.find("手动") != std::string::npos) {
            const std::string line =
                cell.result == "成功" ? GrabSuccessLine(asOrdered) : GrabManualCheckLine(asOrdered);
            EXPECT_TRUE(events.WaitForLine(line, std::chrono::seconds(60)));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (loop.ActiveWorkers() != 0 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            EXPECT_EQ(loop.ActiveWorkers(), 0);
            EXPECT_EQ(Requests(m_sim, kQueryPath).size(), 1u);
            cell.worker = cell.result == "成功" ? "ended: success" : "ended: look up by hand";
        } else {
            EXPECT_TRUE(m_sim.WaitForRequests(kQueryPath, 2, 60000));
            const std::vector<Wire> sent = Requests(m_sim);
            std::size_t faulted = sent.size(), again = sent.size();
            for (std::size_t i = 0; i < sent.size(); ++i) {
                if (sent[i].path == kSteps[step] && faulted == sent.size()) {
                    faulted = i;
                }
                if (sent[i].path == kQueryPath && i > 0 && again == sent.size()) {
                    again = i;
                }
            }
            EXPECT_LT(faulted, again) << "the worker queried again before the faulted step";
            EXPECT_EQ(loop.ActiveWorkers(), 1);
            cell.worker = "queries again";
        }
        loop.Stop();
    }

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

TEST_F(FaultMatrix, EveryStepUnderEveryFault) {
    CellOutcome cells[kStepCount][kFaultCount];
    for (int step = 0; step < kStepCount; ++step) {
        for (int fault = 0; fault < kFaultCount; ++fault) {
            SCOPED_TRACE(std::string(kSteps[step]) + " / " + kFaults[fault].name);
            RunOrder(step, fault, cells[step][fault]);
            RunWorker(step, fault, cells[step][fault]);
        }
    }
    ASSERT_TRUE(m_sim.ClearFaults());

    std::ostringstream table;
    table << "\n"
          << Padded("step", 24) << Padded("fault", 12) << Padded("SubmitOrder result", 68)
          << Padded("confirm sent", 14) << Padded("step requests", 15) << "grab worker\n";
    for (int step = 0; step < kStepCount; ++step) {
        const std::string name =
            std::string(kSteps[step]).substr(std::string(kSteps[step]).rfind('/') + 1);
        for (int fault = 0; fault < kFaultCount; ++fault) {
            const CellOutcome& c = cells[step][fault];
            table << Padded(name, 24) << Padded(kFaults[fault].name, 12) << Padded(c.result, 68)
                  << Padded(c.confirmSent ? "yes" : "no", 14)
                  << Padded(std::to_string(c.stepRequests), 15) << c.worker << "\n";
        }
    }
    std::cout << table.str() << std::flush;
}

} // namespace
} // namespace ta::test
