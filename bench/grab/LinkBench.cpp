// The reaction on a real link: the practice site over HTTPS behind a relay on loopback that adds
// 20 or 40 ms of round trip. Seats of G1 released at a random moment of the stream's pause, with
// one task and with ten tasks on one route (steady: released a few seconds after Start; and
// right after Start, 0.2-1.2 s); the time from the release to confirmSingleForQueue at the site,
// and the connections the relay accepted from the release to the confirmation, per order.
// Then, on plain loopback, the share of the budgeted queries a route keeps while 5 % of the
// query answers are spoiled at random (500, dropped, garbage, cut, held 3 s).
// One summary line per case, and a last one of all:
//   link: rtt_ms=40 tasks=10 start=steady median_ms=.. p95_ms=.. limit_ms=.. new_conn_per_order=..
// Run: bench_link [--rounds N] [--spoiled-seconds S]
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

struct Figures {
    std::vector<double> reactions;
    std::vector<double> newConnections;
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

Figures Run(test::SimServer& sim, const Case& c, int rounds, std::mt19937& random) {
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
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::uniform_int_distribution<int>(200, 1200)(random)));
        } else {
            // Steady: the route has been watched for a while.
            if (!sim.WaitForRequests(kQueryPath, 3, 20000)) {
                figures.error = "the workers did not query";
                return figures;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(
                2500 + std::uniform_int_distribution<int>(0, 400)(random)));
        }
        const long connectionsBefore = relay.Accepted();
        const std::int64_t released = NowMs();
        sim.Release({{"train", "G1"}, {"seats", {{"O", 5}}}});
        if (!sim.WaitForRequests(kConfirmPath, 1, 30000)) {
            figures.error = "no order";
            return figures;
        }
        const long connections = relay.Accepted() - connectionsBefore;
        rig.loop->Stop();
        if (std::getenv("BENCH_LINK_TRACE") != nullptr) {
            // The steps of this order as the site saw them, ms after the release.
            for (const auto& entry : sim.RequestLog("/otn/"))
                if (entry["timeMs"].get<std::int64_t>() >= released - 250)
                    std::printf(
                        "  %+5lld %s\n",
                        static_cast<long long>(entry["timeMs"].get<std::int64_t>() - released),
                        entry["path"].get<std::string>().c_str());
        }
        figures.reactions.push_back(static_cast<double>(FirstConfirm(sim) - released));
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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--spoiled-seconds") == 0)
            spoiledSeconds = std::max(1, std::atoi(argv[i + 1]));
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
        const Figures f = Run(sim, c, rounds, random);
        if (!f.error.empty()) {
            std::printf("link: rtt_ms=%d tasks=%d error=%s\n", c.rttMs, c.tasks, f.error.c_str());
            return 1;
        }
        const double limit = static_cast<double>(kPause.count()) / 2 + kDependentSteps * c.rttMs;
        char line[256];
        std::snprintf(line, sizeof line,
                      "rtt_ms=%d tasks=%d start=%s median_ms=%.0f p95_ms=%.0f limit_ms=%.0f "
                      "new_conn_per_order=%.2f",
                      c.rttMs, c.tasks, c.rightAfterStart ? "after0.2-1.2s" : "steady",
                      Percentile(f.reactions, 0.5), Percentile(f.reactions, 0.95), limit,
                      Mean(f.newConnections));
        std::printf("link: %s\n", line);
        std::fflush(stdout);
        all += std::string(all.empty() ? "" : " | ") + line;
    }
    const double share = SpoiledShare(spoiledSeconds);
    std::printf("spoiled: answers_spoiled=5%% seconds=%d budgeted_queries_kept=%.0f%%\n",
                spoiledSeconds, share * 100);
    std::printf("summary: %s | spoiled5%%_kept=%.0f%%\n", all.c_str(), share * 100);
    return 0;
}
