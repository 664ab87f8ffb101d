// Reaction latency (seats released -> confirmSingleForQueue arrives at the site), the pipeline
// alone, and the cost of waiting (CPU per hour and resident memory of idle-polling workers).
// Run: bench_grab --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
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

// Measures how fast the grab loop gets from free seats to a confirmed order on the simulator, and
// what polling costs in CPU time and memory. Each iteration boots a rig with a newly loaded
// scenario, starts the loop on generated task rows, waits until the simulator has seen the
// requests it needs, and stops the loop. The latency benchmarks take their times from the
// simulator's request log and hand them over as manual time, so booting is not counted. The cost
// benchmarks compare process figures read before and after.
constexpr const char* kQuery = "/otn/leftTicket/query";
constexpr const char* kConfirm = "/otn/confirmPassenger/confirmSingleForQueue";

// Drops the loop's log and button events and keeps only a count of ShowAttempts calls, from which
// BM_WaitingCost works out its query rate. The count is atomic so that it can be read while the
// loop is running.
class CountingEvents : public GrabEvents {
public:
    void AppendLog(const std::string&) override {}
    void ShowAttempts(int, int) override { ++m_attempts; }
    void SetStartEnabled(bool) override {}
    long Attempts() const { return m_attempts.load(); }

private:
    std::atomic<long> m_attempts{0};
};

// Wall-clock time, because it is subtracted from the timeMs stamps in the simulator's log; a
// steady clock has another starting point.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// User plus kernel time of every thread in this process; child processes are not in it. For
// example, 2 s and 300000 us of user time with 1 s and 400000 us of kernel time give 3.7.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // The label is six characters long; stod then skips the blanks and stops at the unit.
            // A line with 20480 kB gives 20 MB.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// `trains` trains G1..Gn on one station pair; only G1 may get seats.
nlohmann::json Scenario(int trains, bool seatsNow) {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["trains"] = nlohmann::json::array();
    for (int i = 1; i <= trains; ++i) {
        scenario["trains"].push_back({{"code", "G" + std::to_string(i)},
                                      {"from", "VNP"},
                                      {"to", "AOH"},
                                      {"seats", {{"O", i == 1 && seatsNow ? 5 : 0}}}});
    }
    return scenario;
}

// Row i asks for train G followed by i, the same codes Scenario makes, so a scenario needs at
// least as many trains as there are rows for each row to find its own.
std::vector<TaskRow> Rows(int workers) {
    std::vector<TaskRow> rows;
    for (int i = 1; i <= workers; ++i) {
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

// One engine on a freshly loaded and logged-in simulator.
struct Rig {
    // The loop is declared last and so destroyed first, while the client, gateway, choice and
    // events it was built on still exist.
    test::SimServer sim;
    CookieJar jar;
    std::unique_ptr<BookingClient> client;
    std::unique_ptr<SmsGateway> sms;
    SmsChoice choice;
    CountingEvents events;
    std::unique_ptr<GrabLoop> loop;

    bool Boot(const nlohmann::json& scenario) {
        // The old loop must go before client and sms are replaced below, since it was built on the
        // objects they hold.
        loop.reset();
        if (!sim.Ok() || !sim.LoadScenario(scenario)) {
            return false;
        }
        // The login cookies are put straight into the jar, so the rig has no captcha or password
        // step.
        jar.Set(test::LoginCookies(sim));
        client = std::make_unique<BookingClient>(sim.Origin(), HttpSession(jar));
        sms = std::make_unique<SmsGateway>(Settings{});
        loop = std::make_unique<GrabLoop>(*client, *sms, choice, events, test::Today());
        loop->Login().LoggedIn();
        // Cleared last, so that the log holds only what the started loop sends; FirstTime and the
        // waits for a request count depend on it.
        sim.ClearLog();
        return !jar.Snapshot().empty();
    }

    // Takes the first logged entry whose path matches exactly, and gives -1 if there is none.
    // Callers wait for the request before they ask.
    std::int64_t FirstTime(const char* path) {
        for (const auto& entry : sim.RequestLog(path)) {
            if (entry["path"] == path) {
                return entry["timeMs"].get<std::int64_t>();
            }
        }
        return -1;
    }
};

// Takes its own copy to sort and picks the nearest rank. With 30 samples, p = 0.95 gives 0.95 * 29
// + 0.5 = 28.05, so index 28, the second largest. The list must not be empty, because size() - 1
// would wrap around.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void Report(benchmark::State& state, const std::vector<double>& samples) {
    if (samples.empty()) {
        state.SkipWithError("no sample");
        return;
    }
    state.counters["median_ms"] = Percentile(samples, 0.5);
    state.counters["p95_ms"] = Percentile(samples, 0.95);
    state.counters["max_ms"] = *std::max_element(samples.begin(), samples.end());
}

// From the first query to confirmSingleForQueue when the seats are there from the start.
void BM_PipelineAlone(benchmark::State& state) {
    Rig rig;
    std::vector<double> samples;
    for (auto _ : state) {
        if (!rig.Boot(Scenario(1, true))) {
            state.SkipWithError("simulator");
            return;
        }
        rig.loop->Start(Rows(1));
        if (!rig.sim.WaitForRequests(kConfirm, 1, 20000)) {
            state.SkipWithError("no order");
            return;
        }
        // Both stamps come from the simulator's log, so the time this thread takes to notice the
        // order does not count.
        const double ms = static_cast<double>(rig.FirstTime(kConfirm) - rig.FirstTime(kQuery));
        rig.loop->Stop();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    Report(state, samples);
}
BENCHMARK(BM_PipelineAlone)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// Seats of G1 are released while `workers` workers poll G1..Gn at the real pauses.
void BM_ReactionLatency(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    Rig rig;
    // The fixed seed gives the same series of delays in every run, which keeps runs comparable.
    std::mt19937 random(12345);
    // Up to 400 ms, twice the 200 ms reported as pause_ms, so the releases fall at different
    // points of the polling cycle.
    std::uniform_int_distribution<int> phase(0, 400);
    std::vector<double> samples;
    for (auto _ : state) {
        if (!rig.Boot(Scenario(workers, false))) {
            state.SkipWithError("simulator");
            return;
        }
        rig.loop->Start(Rows(workers));
        // One stream serves the route of every worker: a few of its queries have reached all.
        if (!rig.sim.WaitForRequests(kQuery, 3, 20000)) {
            state.SkipWithError("workers did not query");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        // Read before the release is sent, so the latency includes the time that call needs to
        // take effect.
        const std::int64_t released = NowMs();
        rig.sim.Release({{"train", "G1"}, {"seats", {{"O", 5}}}});
        if (!rig.sim.WaitForRequests(kConfirm, 1, 20000)) {
            state.SkipWithError("no order");
            return;
        }
        const double ms = static_cast<double>(rig.FirstTime(kConfirm) - released);
        rig.loop->Stop();
        samples.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    Report(state, samples);
    state.counters["pause_ms"] = 200;
}
BENCHMARK(BM_ReactionLatency)
    ->Arg(1)
    ->Arg(20)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Seats of every train G1..Gn are released at once, so all `workers` workers order together:
// the time to the first and to the last confirmSingleForQueue (orders of one login take turns).
void BM_ReactionLatencyAllOrder(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    Rig rig;
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, 400);
    std::vector<double> first;
    std::vector<double> last;
    for (auto _ : state) {
        if (!rig.Boot(Scenario(workers, false))) {
            state.SkipWithError("simulator");
            return;
        }
        rig.loop->Start(Rows(workers));
        // One stream serves the route of every worker: a few of its queries have reached all.
        if (!rig.sim.WaitForRequests(kQuery, 3, 20000)) {
            state.SkipWithError("workers did not query");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
        // One starting point for all trains: the releases go out one after another, and the time
        // they take is part of both results.
        const std::int64_t released = NowMs();
        for (int i = 1; i <= workers; ++i) {
            rig.sim.Release({{"train", "G" + std::to_string(i)}, {"seats", {{"O", 5}}}});
        }
        if (!rig.sim.WaitForRequests(kConfirm, workers, 30000)) {
            state.SkipWithError("not every worker ordered");
            return;
        }
        // Looks for the largest stamp, so the result does not depend on the order of the log.
        std::int64_t lastTime = 0;
        for (const auto& entry : rig.sim.RequestLog(kConfirm)) {
            if (entry["path"] == kConfirm) {
                lastTime = std::max(lastTime, entry["timeMs"].get<std::int64_t>());
            }
        }
        rig.loop->Stop();
        first.push_back(static_cast<double>(rig.FirstTime(kConfirm) - released));
        last.push_back(static_cast<double>(lastTime - released));
        // The manual time is that of the last order, while Report below gives the median, p95 and
        // maximum of the first.
        state.SetIterationTime(last.back() / 1000.0);
    }
    Report(state, first);
    state.counters["last_median_ms"] = Percentile(last, 0.5);
    state.counters["last_p95_ms"] = Percentile(last, 0.95);
}
BENCHMARK(BM_ReactionLatencyAllOrder)
    ->Arg(20)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// 20 workers polling trains that never have seats, for 30 s: CPU time scaled to an hour.
void BM_WaitingCost(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    const auto window = std::chrono::seconds(30);
    Rig rig;
    for (auto _ : state) {
        if (!rig.Boot(Scenario(workers, false))) {
            state.SkipWithError("simulator");
            return;
        }
        rig.loop->Start(Rows(workers));
        // The counting starts after this wait, so start-up work stays out of the 30 s window.
        rig.sim.WaitForRequests(kQuery, workers, 20000);
        const long attemptsBefore = rig.events.Attempts();
        const double cpuBefore = CpuSeconds();
        std::this_thread::sleep_for(window);
        const double cpu = CpuSeconds() - cpuBefore;
        const long attempts = rig.events.Attempts() - attemptsBefore;
        rig.loop->Stop();
        const double hours = std::chrono::duration<double>(window).count() / 3600.0;
        // 30 s is 1/120 of an hour, so 0.6 s of CPU time in the window becomes 72 s per hour, or 2
        // percent.
        state.counters["cpu_s_per_hour"] = cpu / hours;
        state.counters["cpu_percent"] = cpu / std::chrono::duration<double>(window).count() * 100;
        state.counters["queries_per_s"] =
            static_cast<double>(attempts) / std::chrono::duration<double>(window).count();
    }
}
BENCHMARK(BM_WaitingCost)->Arg(20)->Iterations(1)->Unit(benchmark::kSecond);

// Resident memory with `workers` workers polling.
void BM_ResidentMemory(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    Rig rig;
    for (auto _ : state) {
        if (!rig.Boot(Scenario(1, false))) {
            state.SkipWithError("simulator");
            return;
        }
        // Every worker gets the same row for G1, so one train in the scenario is enough for any
        // number of them.
        std::vector<TaskRow> rows(static_cast<std::size_t>(workers), Rows(1)[0]);
        // Read after Boot, so the client and the loop object belong to the baseline and the
        // difference shows what Start and polling add.
        const double before = ResidentMb();
        rig.loop->Start(rows);
        // The workers share one route's stream: a few of its answers reach every one of them.
        rig.sim.WaitForRequests(kQuery, 3, 30000);
        const double during = ResidentMb();
        rig.loop->Stop();
        state.counters["rss_MB"] = during;
        state.counters["rss_added_MB"] = during - before;
        // 10 MB more with 50 workers gives 204.8 kB for each.
        state.counters["kB_per_worker"] = (during - before) * 1024.0 / workers;
    }
}
BENCHMARK(BM_ResidentMemory)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ta
