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
#include <random>
#include <thread>
#include <vector>

#include "GrabRig.h"

namespace ta::bench {
namespace {

// Shared: the program's pace and budget; not shared: every task queries on its own at the same
// pause, with no budget, as the workers did before streams. Trains G1..G10, none with seats.
bool Boot(GrabRig& rig, bool shared) {
    GrabPauses pauses;
    pauses.shareRoutes = shared;
    pauses.maxQueriesPerSecond = shared ? 5 : 0;
    return rig.Boot(TrainsScenario(10), pauses);
}

// The site's queries a second while `tasks` tasks poll for `seconds`.
double QueriesPerSecond(GrabRig& rig, bool shared, int tasks, int seconds) {
    if (!Boot(rig, shared))
        return -1;
    rig.loop->Start(GrabRows(tasks));
    rig.sim.WaitForRequests(kQueryPath, 1, 20000);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // past the start
    const long before = rig.Count(kQueryPath);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long queries = rig.Count(kQueryPath) - before;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rig.loop->Stop();
    return static_cast<double>(queries) / elapsed;
}

// Seats of G1 released at a random moment while ten tasks poll: ms to the order's confirmation.
std::vector<double> Reactions(GrabRig& rig, bool shared, int rounds) {
    std::mt19937 random(12345);
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        if (!Boot(rig, shared))
            return {};
        const Reaction reaction = TimeRelease(rig, GrabRows(10), 1, random);
        if (!reaction.error.empty())
            return {};
        samples.push_back(reaction.firstMs);
    }
    return samples;
}

// Ten tasks on a shared stream meet a block of `seconds`; the seats are there all along: ms from
// the block's end to the first confirmSingleForQueue.
double RecoveryAfterBlock(GrabRig& rig, int seconds) {
    if (!Boot(rig, true))
        return -1;
    rig.loop->Start(GrabRows(10));
    rig.sim.WaitForRequests(kQueryPath, 3, 20000);
    const nlohmann::json block = {
        {"kind", "html"}, {"durationMs", seconds * 1000}, {"path", "/otn/"}};
    rig.sim.Control("POST", "/sim/block", block.dump());
    const std::int64_t end =
        nlohmann::json::parse(rig.sim.Control("GET", "/sim/block"))["block"]["endMs"];
    rig.sim.Release({{"train", "G1"}, {"seats", {{"O", 5}}}});
    if (!rig.sim.WaitForRequests(kConfirmPath, 1, (seconds + 90) * 1000))
        return -1;
    const double ms = static_cast<double>(rig.FirstTime(kConfirmPath) - end);
    rig.loop->Stop();
    return ms;
}

} // namespace
} // namespace ta::bench

int main(int argc, char** argv) {
    int rounds = 15;
    int blockSeconds = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--block-seconds") == 0)
            blockSeconds = std::max(1, std::atoi(argv[i + 1]));
    }
    ta::bench::GrabRig rig;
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
        r.qps1 = ta::bench::QueriesPerSecond(rig, shared, 1, 5);
        r.qps10 = ta::bench::QueriesPerSecond(rig, shared, 10, 5);
        const std::vector<double> reactions = ta::bench::Reactions(rig, shared, rounds);
        r.median = ta::bench::Percentile(reactions, 0.5);
        r.p95 = ta::bench::Percentile(reactions, 0.95);
        std::printf("%s: queries_per_s_1_task=%.2f queries_per_s_10_tasks=%.2f "
                    "reaction_median_ms=%.0f reaction_p95_ms=%.0f (%zu rounds)\n",
                    shared ? "shared streams" : "one stream per task", r.qps1, r.qps10, r.median,
                    r.p95, reactions.size());
        std::fflush(stdout);
    }
    const double recovery = ta::bench::RecoveryAfterBlock(rig, blockSeconds);
    const Result& s = results[1];
    std::printf("queries_per_s_1_task=%.2f queries_per_s_10_tasks=%.2f reaction_median_ms=%.0f "
                "reaction_p95_ms=%.0f recovery_after_block_ms=%.0f\n",
                s.qps1, s.qps10, s.median, s.p95, recovery);
    return 0;
}
