// The reaction on a real link: the practice site over HTTPS behind a relay on loopback that adds
// 20 or 40 ms of round trip. Seats of G1 released at a random moment of the stream's pause, with
// one task and with ten tasks on one route (steady: released a few seconds after Start; and
// right after Start, 0.2-1.2 s); the time from the release to confirmSingleForQueue at the site,
// and the connections the relay accepted from the release to the confirmation, per order.
// Then, on plain loopback, the share of the budgeted queries a route keeps while 5 % of the
// query answers are spoiled at random (500, dropped, garbage, cut, held 3 s).
// One summary line per case, and a last one of all:
//   link: rtt_ms=40 tasks=10 start=steady median_ms=.. p95_ms=.. limit_ms=.. new_conn_per_order=..
//         shown_median_ms=.. shown_p95_ms=.. release_call_median_ms=..
// median_ms and p95_ms count from just before the control call that releases the seats (it opens
// a TLS connection of its own first); the shown_ figures from the moment the site says the seats
// changed, on the clock of its request log; release_call_ms is the difference.
// Run: bench_link [--rounds N] [--spoiled-seconds S (0: none)] [--rtt 20|40] [--tasks 1|10]
//                  [--start steady|after] [--even 1 (release moments cover the range evenly)]
// With BENCH_LINK_TRACE set, each order's steps and where its time went are printed too.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DelayRelay.h"
#include "GrabRig.h"
#include "grab/KeepAlive.h"
#include "net/HttpSession.h"

namespace ta::bench {
namespace {

constexpr std::chrono::milliseconds kPause{200}; // the program's pace of a route
constexpr int kDependentSteps = 5; // submitOrderRequest, initDc, checkOrderInfo, getQueueCount,
                                   // confirmSingleForQueue

struct Case {
    int rttMs;
    int tasks;
    bool rightAfterStart;
};

// Where one reaction's time went, from the site's arrival times: the stream's period before the
// release, the wait for the first query that reached the site after it, and the order's steps.
struct Parts {
    double period = 0; // mean gap between the queries of the 2 s before the release
    double wait = 0;   // release to the next query's arrival
    double chain = 0;  // that query's arrival to confirmSingleForQueue's
};

struct Figures {
    std::vector<double> reactions;    // from just before the release's control call
    std::vector<double> fromShown;    // from the moment the site changed the seats
    std::vector<double> releaseCalls; // the control call until the seats changed
    std::vector<double> newConnections;
    std::vector<Parts> parts; // with BENCH_LINK_TRACE only
    std::string error;
};

// A client through the relay, its engine with the program's pauses and budget, and the
// keep-alive the window runs beside it (it watches the login while the grab runs).
struct LinkRig {
    LinkRig(test::SimServer& s, DelayRelay& r) : sim(s), relay(r) {}
    test::SimServer& sim;
    DelayRelay& relay;
    CookieJar jar;
    std::unique_ptr<BookingClient> client;
    std::unique_ptr<SmsGateway> sms;
    SmsChoice choice;
    BenchEvents events;
    std::unique_ptr<GrabLoop> loop;
    std::unique_ptr<KeepAlive> keepAlive;

    bool Boot() {
        keepAlive.reset();
        loop.reset();
        if (!sim.LoadScenario(TrainsScenario(10)))
            return false;
        jar.Set(test::LoginCookies(sim));
        HttpOptions options;
        options.caFile = sim.CertPath();
        client = std::make_unique<BookingClient>(
            "https://127.0.0.1:" + std::to_string(relay.Port()), HttpSession(jar, options));
        sms = std::make_unique<SmsGateway>(Settings{});
        loop =
            std::make_unique<GrabLoop>(*client, *sms, choice, events, test::Today(), GrabPauses{});
        loop->Login().LoggedIn();
        keepAlive =
            std::make_unique<KeepAlive>(*client, loop->Login(), events, std::chrono::seconds(300));
        keepAlive->SetGrabRunning([this] { return loop->ActiveWorkers() > 0; });
        keepAlive->Start();
        sim.ClearLog();
        return !jar.Snapshot().empty();
    }
};

std::int64_t FirstConfirm(test::SimServer& sim) {
    for (const auto& entry : sim.RequestLog(kConfirmPath))
        if (entry["path"] == kConfirmPath)
            return entry["timeMs"].get<std::int64_t>();
    return -1;
}

Parts Breakdown(test::SimServer& sim, std::int64_t released) {
    Parts parts;
    std::vector<std::int64_t> before;
    std::int64_t seen = -1;
    for (const auto& entry : sim.RequestLog(kQueryPath)) {
        const auto at = entry["timeMs"].get<std::int64_t>();
        if (entry["path"] != kQueryPath)
            continue;
        if (at < released && at >= released - 2000)
            before.push_back(at);
        if (at >= released && seen < 0)
            seen = at;
    }
    if (before.size() >= 2)
        parts.period = static_cast<double>(before.back() - before.front()) /
                       static_cast<double>(before.size() - 1);
    parts.wait = static_cast<double>(seen - released);
    parts.chain = static_cast<double>(FirstConfirm(sim) - seen);
    std::printf("  period %.1f wait %.0f chain %.0f\n", parts.period, parts.wait, parts.chain);
    return parts;
}

// A random moment in [low, high] ms for round `round` of `rounds`. With `even`, round k's moment
// is random within the k-th of `rounds` equal slices of the range, the slices in random order:
// the moments still fall anywhere at random, but cover the stream's pause evenly, so the median
// of a few dozen rounds settles instead of wandering with the draw.
class Moments {
public:
    Moments(int rounds, bool even, std::mt19937& random) : m_random(random), m_even(even) {
        for (int k = 0; k < rounds; ++k)
            m_slices.push_back(k);
        std::shuffle(m_slices.begin(), m_slices.end(), m_random);
    }
    int At(int round, int low, int high) {
        if (!m_even)
            return std::uniform_int_distribution<int>(low, high)(m_random);
        const double width = static_cast<double>(high - low) / static_cast<double>(m_slices.size());
        const double start = low + width * m_slices[static_cast<std::size_t>(round)];
        return static_cast<int>(
            std::uniform_real_distribution<double>(start, start + width)(m_random));
    }

private:
    std::mt19937& m_random;
    const bool m_even;
    std::vector<int> m_slices;
};

Figures Run(test::SimServer& sim, const Case& c, int rounds, bool even, std::mt19937& random) {
    Moments moments(rounds, even, random);
    Figures figures;
    DelayRelay relay(sim.Port(), std::chrono::milliseconds(c.rttMs));
    if (!relay.Ok()) {
        figures.error = "no relay";
        return figures;
    }
    LinkRig rig(sim, relay);
    for (int round = 0; round < rounds; ++round) {
        if (!rig.Boot()) {
            figures.error = "simulator or login";
            return figures;
        }
        rig.loop->Start(GrabRows(c.tasks));
        if (c.rightAfterStart) {
            std::this_thread::sleep_for(std::chrono::milliseconds(moments.At(round, 200, 1200)));
        } else {
            // Steady: the route has been watched for a while.
            if (!sim.WaitForRequests(kQueryPath, 3, 20000)) {
                figures.error = "the workers did not query";
                return figures;
            }
            std::this_thread::sleep_for(
                std::chrono::milliseconds(2500 + moments.At(round, 0, 400)));
        }
        const long connectionsBefore = relay.Accepted();
        const bool tracing = std::getenv("BENCH_LINK_TRACE") != nullptr;
        relay.Trace(tracing);
        (void)relay.TakeEvents();
        const auto releasedSteady = std::chrono::steady_clock::now();
        const std::int64_t released = NowMs();
        // The site says when the seats changed: the control call before it opens a connection
        // (TCP and TLS) of its own, which is no part of the engine's reaction.
        const nlohmann::json release = nlohmann::json::parse(
            sim.Control("POST", "/sim/release",
                        nlohmann::json{{"train", "G1"}, {"seats", {{"O", 5}}}}.dump()),
            nullptr, false);
        const std::int64_t shown = release.is_object() ? release.value("atMs", released) : released;
        if (!sim.WaitForRequests(kConfirmPath, 1, 30000)) {
            figures.error = "no order";
            return figures;
        }
        const long connections = relay.Accepted() - connectionsBefore;
        rig.loop->Stop();
        if (std::getenv("BENCH_LINK_TRACE") != nullptr) {
            // The steps of this order as the site saw them, ms after the release.
            for (const auto& entry : sim.RequestLog("/otn/"))
                if (entry["timeMs"].get<std::int64_t>() >= released - 1000)
                    std::printf(
                        "  %+5lld %s\n",
                        static_cast<long long>(entry["timeMs"].get<std::int64_t>() - released),
                        entry["path"].get<std::string>().c_str());
        }
        if (tracing) {
            // What the relay read and wrote meanwhile, ms after the release: a request's time
            // at the site is from its last "up write" to its answer's first "down read".
            for (const DelayRelay::Event& e : relay.TakeEvents())
                std::printf(
                    "  relay %+8.2f link %ld %s %s %zu\n",
                    std::chrono::duration<double, std::milli>(e.at - releasedSteady).count(),
                    e.link, e.up ? "up" : "down", e.read ? "read" : "write", e.bytes);
            figures.parts.push_back(Breakdown(sim, shown));
        }
        figures.reactions.push_back(static_cast<double>(FirstConfirm(sim) - released));
        figures.fromShown.push_back(static_cast<double>(FirstConfirm(sim) - shown));
        figures.releaseCalls.push_back(static_cast<double>(shown - released));
        figures.newConnections.push_back(static_cast<double>(connections));
    }
    rig.keepAlive.reset();
    rig.loop.reset();
    return figures;
}

// Three tasks on one route on plain loopback for `seconds`, 5 % of the query answers spoiled:
// the route's queries against what the budget allowed.
double SpoiledShare(int seconds) {
    GrabRig rig;
    if (!rig.Boot(TrainsScenario(3)))
        return -1;
    rig.sim.Control("POST", "/sim/fault/random",
                    R"({"probability":0.05,"delayMs":3000,"path":"/otn/leftTicket/query"})");
    rig.loop->Start(GrabRows(3));
    rig.sim.WaitForRequests(kQueryPath, 1, 20000);
    const long before = rig.Count(kQueryPath);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long queries = rig.Count(kQueryPath) - before;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rig.loop->Stop();
    rig.sim.Control("POST", "/sim/fault/clear");
    const GrabPauses pauses;
    return static_cast<double>(queries) / (elapsed * pauses.maxQueriesPerSecond);
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

} // namespace
} // namespace ta::bench

int main(int argc, char** argv) {
    using namespace ta::bench;
    int rounds = 15;
    int spoiledSeconds = 30;
    int onlyRtt = 0;       // 0: every round trip
    int onlyTasks = 0;     // 0: every task count
    std::string onlyStart; // empty: both; "steady" or "after"
    bool even = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--spoiled-seconds") == 0)
            spoiledSeconds = std::max(0, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--rtt") == 0)
            onlyRtt = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--tasks") == 0)
            onlyTasks = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--start") == 0)
            onlyStart = argv[i + 1];
        else if (std::strcmp(argv[i], "--even") == 0)
            even = std::strcmp(argv[i + 1], "1") == 0;
    }
    ta::test::SimServer sim({"--https"});
    if (!sim.Ok()) {
        std::fprintf(stderr, "the practice site did not start\n");
        return 1;
    }
    std::mt19937 random(12345);
    std::string all;
    for (const Case c : {Case{20, 1, false}, Case{20, 10, false}, Case{20, 10, true},
                         Case{40, 1, false}, Case{40, 10, false}, Case{40, 10, true}}) {
        if ((onlyRtt != 0 && c.rttMs != onlyRtt) || (onlyTasks != 0 && c.tasks != onlyTasks) ||
            (!onlyStart.empty() && (onlyStart == "after") != c.rightAfterStart))
            continue;
        const Figures f = Run(sim, c, rounds, even, random);
        if (!f.error.empty()) {
            std::printf("link: rtt_ms=%d tasks=%d error=%s\n", c.rttMs, c.tasks, f.error.c_str());
            return 1;
        }
        const double limit = static_cast<double>(kPause.count()) / 2 + kDependentSteps * c.rttMs;
        char line[384];
        std::snprintf(line, sizeof line,
                      "rtt_ms=%d tasks=%d start=%s%s median_ms=%.0f p95_ms=%.0f limit_ms=%.0f "
                      "new_conn_per_order=%.2f shown_median_ms=%.0f shown_p95_ms=%.0f "
                      "release_call_median_ms=%.0f",
                      c.rttMs, c.tasks, c.rightAfterStart ? "after0.2-1.2s" : "steady",
                      even ? " moments=even" : "", Percentile(f.reactions, 0.5),
                      Percentile(f.reactions, 0.95), limit, Mean(f.newConnections),
                      Percentile(f.fromShown, 0.5), Percentile(f.fromShown, 0.95),
                      Percentile(f.releaseCalls, 0.5));
        if (!f.parts.empty()) {
            std::vector<double> periods, waits, chains;
            for (const Parts& p : f.parts) {
                periods.push_back(p.period);
                waits.push_back(p.wait);
                chains.push_back(p.chain);
            }
            std::printf("  parts: period mean %.1f median %.1f | wait mean %.1f median %.0f | "
                        "chain mean %.1f median %.0f (5 RTT = %d)\n",
                        Mean(periods), Percentile(periods, 0.5), Mean(waits),
                        Percentile(waits, 0.5), Mean(chains), Percentile(chains, 0.5),
                        kDependentSteps * c.rttMs);
        }
        std::printf("link: %s\n", line);
        std::fflush(stdout);
        all += std::string(all.empty() ? "" : " | ") + line;
    }
    if (spoiledSeconds == 0) {
        std::printf("summary: %s\n", all.c_str());
        return 0;
    }
    const double share = SpoiledShare(spoiledSeconds);
    std::printf("spoiled: answers_spoiled=5%% seconds=%d budgeted_queries_kept=%.0f%%\n",
                spoiledSeconds, share * 100);
    std::printf("summary: %s | spoiled5%%_kept=%.0f%%\n", all.c_str(), share * 100);
    return 0;
}
