// A grab that waits for a sale opening, against a practice site whose clock is off the
// computer's, in four conditions of 20 rounds each:
//   alone        one task waits for the opening
//   four_routes  four other tasks (a sold-out train on four other days) grab beside it, all under
//                the default query budget
//   busy_loops   two threads spin beside the engine all the while
//   ten_tasks    ten tasks (ten trains of one route) wait for the same opening
// In each round the site's clock is skewed by a random 2-10 s and the train opens at a random
// whole second 3-8 s ahead on it. One line per condition:
//   first_query_after_opening_ms=median/p95 (the aimed query's arrival at the site minus the
//   opening; negative = early), confirm_after_opening_ms=median/p95 (confirmSingleForQueue's
//   arrival), queries_before_opening=N (the aimed route, all rounds), clock_error_ms=median/p95
//   (|estimate - skew|), login_checks_before_opening=median/max (per round).
// Run: bench_sale_opening [--rounds N] [--only CONDITION]; TA_BENCH_VERBOSE=1 prints every round
// and the requests around its opening on stderr.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "GrabRig.h"
#include "datetime/SiteTime.h"

namespace ta::bench {
namespace {

constexpr const char* kCheckUserPath = "/otn/login/checkUser";
constexpr int kAimedDays = 1;

std::string ChinaText(std::int64_t ms) {
    const SiteDateTime at = SiteDateTimeOfMs(ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

std::string Pair(const std::vector<double>& values) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f/%.0f", Percentile(values, 0.5),
                  Percentile(values, 0.95));
    return text;
}

struct Condition {
    const char* name;
    int otherRoutes = 0; // tasks on other days of a sold-out train
    int busyLoops = 0;   // spinning threads beside the engine
    int waiting = 1;     // tasks waiting for the opening (trains G1 … Gn)
};

// Threads that spin until destroyed.
class BusyLoops {
public:
    explicit BusyLoops(int count) {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                std::uint64_t spins = 0;
                while (!m_stop.load(std::memory_order_relaxed)) {
                    ++spins;
                }
                m_spins += spins;
            });
        }
    }
    ~BusyLoops() {
        m_stop = true;
        m_threads.clear();
    }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_spins{0};
    std::vector<std::jthread> m_threads;
};

bool Run(GrabRig& rig, const Condition& condition, int rounds, std::mt19937& rng) {
    std::uniform_int_distribution<int> skewMs(2000, 10000);
    std::uniform_int_distribution<int> aheadS(3, 8);
    std::vector<double> firstQuery, confirm, clockError, checks;
    int queriesBefore = 0;
    int failed = 0;
    const std::string aimedDate = test::Today(kAimedDays);
    BusyLoops busy(condition.busyLoops);
    for (int round = 0; round < rounds; ++round) {
        const int skew = skewMs(rng);
        rig.sim.SetClockSkew(skew);
        const std::int64_t siteNow = rig.sim.SiteNowMs();
        const std::int64_t opening = (siteNow / 1000 + aheadS(rng)) * 1000;
        nlohmann::json scenario = test::MinimalScenario();
        scenario["trains"] = nlohmann::json::array();
        for (int i = 1; i <= condition.waiting; ++i) {
            scenario["trains"].push_back({{"code", "G" + std::to_string(i)},
                                          {"from", "VNP"},
                                          {"to", "AOH"},
                                          {"opens", ChinaText(opening)},
                                          {"seats", {{"O", i == 1 ? 5 : 0}}}});
        }
        scenario["trains"].push_back(
            {{"code", "G77"}, {"from", "VNP"}, {"to", "AOH"}, {"seats", {{"O", 0}}}});
        if (!rig.Boot(scenario)) {
            ++failed;
            continue;
        }
        rig.client->SetOrderPollInterval(std::chrono::milliseconds(50));
        std::vector<GrabTask> tasks;
        for (int i = 1; i <= condition.waiting; ++i) {
            tasks.push_back(GrabTask{i, GrabRow("G" + std::to_string(i), kAimedDays)});
        }
        for (int i = 0; i < condition.otherRoutes; ++i) {
            tasks.push_back(GrabTask{100 + i, GrabRow("G77", kAimedDays + 3 + i)});
        }
        rig.loop->Start(tasks);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!rig.events.Ordered() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        rig.loop->Stop();
        if (!rig.events.Ordered()) {
            ++failed;
        }
        const std::optional<double> ahead = rig.client->Clock().AheadOfComputerMs();
        if (ahead) {
            clockError.push_back(std::fabs(*ahead - skew));
        }
        bool seenFirst = false;
        int checksBefore = 0;
        for (const auto& entry : rig.sim.RequestLog()) {
            const std::int64_t at = entry["siteMs"].get<std::int64_t>();
            if (entry["path"] == kQueryPath &&
                entry["query"].get<std::string>().find(aimedDate) != std::string::npos) {
                if (at < opening) {
                    ++queriesBefore;
                }
                // The query aimed at the opening: the first one within a second of it.
                if (!seenFirst && at >= opening - 1000) {
                    seenFirst = true;
                    firstQuery.push_back(static_cast<double>(at - opening));
                }
            } else if (entry["path"] == kConfirmPath) {
                confirm.push_back(static_cast<double>(at - opening));
            } else if (entry["path"] == kCheckUserPath && at < opening) {
                ++checksBefore;
            }
        }
        checks.push_back(checksBefore);
        if (std::getenv("TA_BENCH_VERBOSE") != nullptr) {
            std::fprintf(
                stderr, "round %d: first=%.0f skew=%d ahead=%.1f uncertainty=%.1f rtt=%lld\n",
                round, firstQuery.empty() ? -9999.0 : firstQuery.back(), skew, ahead.value_or(0),
                rig.client->Clock().UncertaintyMs(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                           rig.client->Clock().RoundTrip())
                                           .count()));
            for (const auto& entry : rig.sim.RequestLog()) {
                const std::int64_t at = entry["siteMs"].get<std::int64_t>();
                if (at > opening - 1500 && at < opening + 300)
                    std::fprintf(stderr, "   %+lld %s\n", static_cast<long long>(at - opening),
                                 entry["path"].get<std::string>().c_str());
            }
        }
    }
    const double checksMax = checks.empty() ? 0 : *std::max_element(checks.begin(), checks.end());
    std::printf("condition=%s first_query_after_opening_ms=%s confirm_after_opening_ms=%s "
                "queries_before_opening=%d clock_error_ms=%s login_checks_before_opening=%.0f/%.0f "
                "rounds=%d failed=%d\n",
                condition.name, Pair(firstQuery).c_str(), Pair(confirm).c_str(), queriesBefore,
                Pair(clockError).c_str(), Percentile(checks, 0.5), checksMax, rounds, failed);
    std::fflush(stdout);
    return failed == 0;
}

int RunAll(int rounds, const std::string& only) {
    GrabRig rig({"--quiet"});
    if (!rig.sim.Ok()) {
        std::fprintf(stderr, "sitesim did not start\n");
        return 1;
    }
    std::mt19937 rng{std::random_device{}()};
    const Condition conditions[] = {{"alone", 0, 0, 1},
                                    {"four_routes", 4, 0, 1},
                                    {"busy_loops", 0, 2, 1},
                                    {"ten_tasks", 0, 0, 10}};
    bool ok = true;
    for (const Condition& condition : conditions) {
        if (only.empty() || only == condition.name) {
            ok = Run(rig, condition, rounds, rng) && ok;
        }
    }
    return ok ? 0 : 2;
}

} // namespace
} // namespace ta::bench

int main(int argc, char** argv) {
    int rounds = 20;
    std::string only;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--only") == 0) {
            only = argv[i + 1];
        }
    }
    return ta::bench::RunAll(rounds, only);
}
