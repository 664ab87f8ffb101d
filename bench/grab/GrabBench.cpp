// Reaction latency (seats released -> confirmSingleForQueue arrives at the site), the pipeline
// alone, and the cost of waiting (CPU per hour and resident memory of idle-polling workers).
// The reaction with 20 tasks runs five times; the last line sums up the worst of the five and the
// last order when all 20 trains get seats at once:
//   reaction: p95_of_5_ms=a/b/c/d/e p95_worst_of_5_ms=N max_worst_of_5_ms=N last_p95_ms=N
// Run: bench_grab [--benchmark_filter=Reaction]
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GrabRig.h"

namespace ta::bench {
namespace {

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
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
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

// Every run of a benchmark releases at other moments of the stream's pause.
std::mt19937 Phases() {
    static unsigned runs = 0;
    return std::mt19937(12345u + runs++);
}

// From the first query to confirmSingleForQueue when the seats are there from the start.
void BM_PipelineAlone(benchmark::State& state) {
    GrabRig rig;
    std::vector<double> samples;
    for (auto _ : state) {
        if (!rig.Boot(TrainsScenario(1, 5))) {
            state.SkipWithError("simulator");
            return;
        }
        rig.loop->Start(GrabRows(1));
        if (!rig.sim.WaitForRequests(kConfirmPath, 1, 20000)) {
            state.SkipWithError("no order");
            return;
        }
        const double ms =
            static_cast<double>(rig.FirstTime(kConfirmPath) - rig.FirstTime(kQueryPath));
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
    GrabRig rig;
    std::mt19937 random = Phases();
    std::vector<double> samples;
    for (auto _ : state) {
        if (!rig.Boot(TrainsScenario(workers))) {
            state.SkipWithError("simulator");
            return;
        }
        const Reaction reaction = TimeRelease(rig, GrabRows(workers), 1, random);
        if (!reaction.error.empty()) {
            state.SkipWithError(reaction.error.c_str());
            return;
        }
        samples.push_back(reaction.firstMs);
        state.SetIterationTime(reaction.firstMs / 1000.0);
    }
    Report(state, samples);
    state.counters["pause_ms"] = 200;
}
BENCHMARK(BM_ReactionLatency)
    ->Arg(1)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReactionLatency)
    ->Arg(20)
    ->Iterations(30)
    ->Repetitions(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Seats of every train G1..Gn are released at once, so all `workers` workers order together:
// the time to the first and to the last confirmSingleForQueue (orders of one login take turns).
void BM_ReactionLatencyAllOrder(benchmark::State& state) {
    const int workers = static_cast<int>(state.range(0));
    GrabRig rig;
    std::mt19937 random = Phases();
    std::vector<double> first;
    std::vector<double> last;
    for (auto _ : state) {
        if (!rig.Boot(TrainsScenario(workers))) {
            state.SkipWithError("simulator");
            return;
        }
        const Reaction reaction = TimeRelease(rig, GrabRows(workers), workers, random);
        if (!reaction.error.empty()) {
            state.SkipWithError(reaction.error.c_str());
            return;
        }
        first.push_back(reaction.firstMs);
        last.push_back(reaction.lastMs);
        state.SetIterationTime(reaction.lastMs / 1000.0);
    }
    Report(state, first);
    state.counters["last_median_ms"] = Percentile(last, 0.5);
    state.counters["last_p95_ms"] = Percentile(last, 0.95);
    state.counters["last_max_ms"] = *std::max_element(last.begin(), last.end());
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
    GrabRig rig;
    for (auto _ : state) {
        if (!rig.Boot(TrainsScenario(workers))) {
            state.SkipWithError("simulator");
            return;
        }
        rig.loop->Start(GrabRows(workers));
        rig.sim.WaitForRequests(kQueryPath, workers, 20000);
        const long attemptsBefore = rig.events.Attempts();
        const double cpuBefore = CpuSeconds();
        std::this_thread::sleep_for(window);
        const double cpu = CpuSeconds() - cpuBefore;
        const long attempts = rig.events.Attempts() - attemptsBefore;
        rig.loop->Stop();
        const double hours = std::chrono::duration<double>(window).count() / 3600.0;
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
    GrabRig rig;
    for (auto _ : state) {
        if (!rig.Boot(TrainsScenario(1))) {
            state.SkipWithError("simulator");
            return;
        }
        std::vector<TaskRow> rows(static_cast<std::size_t>(workers), GrabRow("G1"));
        const double before = ResidentMb();
        rig.loop->Start(rows);
        // The workers share one route's stream: a few of its answers reach every one of them.
        rig.sim.WaitForRequests(kQueryPath, 3, 30000);
        const double during = ResidentMb();
        rig.loop->Stop();
        state.counters["rss_MB"] = during;
        state.counters["rss_added_MB"] = during - before;
        state.counters["kB_per_worker"] = (during - before) * 1024.0 / workers;
    }
}
BENCHMARK(BM_ResidentMemory)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

// Shows every run as the console does and keeps the figures of the summary line.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : benchmark::ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            const std::string& name = run.run_name.function_name;
            if (name == "BM_ReactionLatency" && run.run_name.args == "20") {
                m_p95.push_back(Counter(run, "p95_ms"));
                m_max.push_back(Counter(run, "max_ms"));
            } else if (name == "BM_ReactionLatencyAllOrder") {
                m_lastP95 = Counter(run, "last_p95_ms");
            }
        }
    }

    void PrintSummary() const {
        std::string line = "reaction:";
        if (!m_p95.empty()) {
            std::string each;
            for (const double p95 : m_p95) {
                each += (each.empty() ? "" : "/") + Whole(p95);
            }
            line += " p95_of_" + std::to_string(m_p95.size()) + "_ms=" + each + " p95_worst_of_" +
                    std::to_string(m_p95.size()) +
                    "_ms=" + Whole(*std::max_element(m_p95.begin(), m_p95.end())) +
                    " max_worst_of_" + std::to_string(m_max.size()) +
                    "_ms=" + Whole(*std::max_element(m_max.begin(), m_max.end()));
        }
        if (m_lastP95 >= 0) {
            line += " last_p95_ms=" + Whole(m_lastP95);
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

private:
    static double Counter(const Run& run, const char* name) {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? -1 : it->second.value;
    }
    static std::string Whole(double ms) { return std::to_string(static_cast<long long>(ms + 0.5)); }

    std::vector<double> m_p95;
    std::vector<double> m_max;
    double m_lastP95 = -1;
};

} // namespace
} // namespace ta::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ta::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.PrintSummary();
    return 0;
}
