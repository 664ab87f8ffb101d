// Ten tasks on one route, with and without one shared query stream: the site's queries a second,
// the reaction (seats released -> confirmSingleForQueue at the site), and, shared, the time from
// the end of a 20 s block to the first order. Ends with one summary line of key=value pairs for
// the shared streams.
// Run: bench_routes [--rounds N] [--block-seconds S]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SimServer.h"
#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/SmsChoice.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/SmsGateway.h"

namespace ta {
namespace {

constexpr const char* kQuery = "/otn/leftTicket/query";
constexpr const char* kConfirm = "/otn/confirmPassenger/confirmSingleForQueue";

class QuietEvents : public GrabEvents {
public:
    void AppendLog(const std::string&) override {}
    void ShowAttempts(int, int) override {}
    void SetStartEnabled(bool) override {}
};

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Trains G1..G10 on one station pair and day, none with seats.
nlohmann::json Scenario() {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["trains"] = nlohmann::json::array();
    for (int i = 1; i <= 10; ++i)
        scenario["trains"].push_back({{"code", "G" + std::to_string(i)},
                                      {"from", "VNP"},
                                      {"to", "AOH"},
                                      {"seats", {{"O", 0}}}});
    return scenario;
}

std::vector<TaskRow> Rows(int tasks) {
    std::vector<TaskRow> rows;
    for (int i = 1; i <= tasks; ++i) {
        TaskRow row;
        row.trainCode = "G" + std::to_string(i);
        row.fromStation = "北京南|VNP";
        row.toStation = "上海虹桥|AOH";
        row.trainDate = test::Today(3);
        row.passenger = "张三(成人[1])";
        row.ticketType = "成人票(1)";
        row.document = "中国居民身份证[1](110101199001011237)";
        row.seatOrder = "二等座| ,";
        rows.push_back(row);
    }
    return rows;
}

struct Rig {
    test::SimServer sim;
    CookieJar jar;
    std::unique_ptr<BookingClient> client;
    std::unique_ptr<SmsGateway> sms;
    SmsChoice choice;
    QuietEvents events;
    std::unique_ptr<GrabLoop> loop;

    // Shared: the program's pace and budget; not shared: every task queries on its own at the
    // same pause, with no budget, as the workers did before streams.
    bool Boot(bool shared) {
        loop.reset();
        if (!sim.Ok() || !sim.LoadScenario(Scenario()))
            return false;
        sim.Control("DELETE", "/sim/block");
        jar.Set(test::LoginCookies(sim));
        client = std::make_unique<BookingClient>(sim.Origin(), HttpSession(jar));
        sms = std::make_unique<SmsGateway>(Settings{});
        GrabPauses pauses;
        pauses.shareRoutes = shared;
        pauses.maxQueriesPerSecond = shared ? 5 : 0;
        loop = std::make_unique<GrabLoop>(*client, *sms, choice, events, test::Today(), pauses);
        loop->Login().LoggedIn();
        sim.ClearLog();
        return !jar.Snapshot().empty();
    }

    std::int64_t FirstTime(const char* path) {
        for (const auto& entry : sim.RequestLog(path))
            if (entry["path"] == path)
                return entry["timeMs"].get<std::int64_t>();
        return -1;
    }
    long Count(const char* path) {
        const nlohmann::json counts = nlohmann::json::parse(sim.Control("GET", "/sim/counts"));
        return counts["counts"].value(path, 0L);
    }
};

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5)];
}

// The site's queries a second while `tasks` tasks poll for `seconds`.
double QueriesPerSecond(Rig& rig, bool shared, int tasks, int seconds) {
    if (!rig.Boot(shared))
        return -1;
    rig.loop->Start(Rows(tasks));
    rig.sim.WaitForRequests(kQuery, 1, 20000);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // past the start
    const long before = rig.Count(kQuery);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long queries = rig.Count(kQuery) - before;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rig.loop->Stop();
    return static_cast<double>(queries) / elapsed;
}

// Seats of G1 released at a random moment while ten tasks poll: ms to the order's confirmation.
std::vector<double> Reactions(Rig& rig, bool shared, int rounds) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, 400);
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        if (!rig.Boot(shared))
            return {};
        rig.loop->Start(Rows(10));
        rig.sim.WaitForRequests(kQuery, 3, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        const std::int64_t released = NowMs();
        rig.sim.Release({{"train", "G1"}, {"seats", {{"O", 5}}}});
        if (!rig.sim.WaitForRequests(kConfirm, 1, 20000))
            return {};
        samples.push_back(static_cast<double>(rig.FirstTime(kConfirm) - released));
        rig.loop->Stop();
    }
    return samples;
}

// Ten tasks on a shared stream meet a block of `seconds`; the seats are there all along: ms from
// the block's end to the first confirmSingleForQueue.
double RecoveryAfterBlock(Rig& rig, int seconds) {
    if (!rig.Boot(true))
        return -1;
    rig.loop->Start(Rows(10));
    rig.sim.WaitForRequests(kQuery, 3, 20000);
    const nlohmann::json block = {
        {"kind", "html"}, {"durationMs", seconds * 1000}, {"path", "/otn/"}};
    rig.sim.Control("POST", "/sim/block", block.dump());
    const std::int64_t end =
        nlohmann::json::parse(rig.sim.Control("GET", "/sim/block"))["block"]["endMs"];
    rig.sim.Release({{"train", "G1"}, {"seats", {{"O", 5}}}});
    if (!rig.sim.WaitForRequests(kConfirm, 1, (seconds + 90) * 1000))
        return -1;
    const double ms = static_cast<double>(rig.FirstTime(kConfirm) - end);
    rig.loop->Stop();
    return ms;
}

} // namespace
} // namespace ta

int main(int argc, char** argv) {
    int rounds = 15;
    int blockSeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--block-seconds") == 0)
            blockSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    ta::Rig rig;
    if (!rig.sim.Ok()) {
        std::fprintf(stderr, "the practice site did not start\n");
        return 1;
    }
    struct Result {
        double qps1 = 0, qps10 = 0, median = 0, p95 = 0;
    };
    Result results[2];
    for (const bool shared : {false, true}) {
        Result& r = results[shared ? 1 : 0];
        r.qps1 = ta::QueriesPerSecond(rig, shared, 1, 5);
        r.qps10 = ta::QueriesPerSecond(rig, shared, 10, 5);
        const std::vector<double> reactions = ta::Reactions(rig, shared, rounds);
        r.median = ta::Percentile(reactions, 0.5);
        r.p95 = ta::Percentile(reactions, 0.95);
        std::printf("%s: queries_per_s_1_task=%.2f queries_per_s_10_tasks=%.2f "
                    "reaction_median_ms=%.0f reaction_p95_ms=%.0f (%zu rounds)\n",
                    shared ? "shared streams" : "one stream per task", r.qps1, r.qps10, r.median,
                    r.p95, reactions.size());
        std::fflush(stdout);
    }
    const double recovery = ta::RecoveryAfterBlock(rig, blockSeconds);
    const Result& s = results[1];
    std::printf("queries_per_s_1_task=%.2f queries_per_s_10_tasks=%.2f reaction_median_ms=%.0f "
                "reaction_p95_ms=%.0f recovery_after_block_ms=%.0f\n",
                s.qps1, s.qps10, s.median, s.p95, recovery);
    return 0;
}
