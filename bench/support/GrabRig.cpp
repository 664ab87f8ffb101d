#include "GrabRig.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "DemoTask.h"
#include "net/HttpSession.h"

namespace ta::bench {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    // Rounds to the nearest position: for 10 values and p = 0.95, 0.95 * 9 + 0.5 = 9.05 picks
    // index 9, the largest. The index is valid only for p from 0 to 1.
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

TaskRow GrabRow(const std::string& code, int daysAhead) {
    return test::DemoRow(code, test::Today(daysAhead));
}

std::vector<TaskRow> GrabRows(int count) {
    std::vector<TaskRow> rows;
    for (int i = 1; i <= count; ++i) {
        rows.push_back(GrabRow("G" + std::to_string(i)));
    }
    return rows;
}

nlohmann::json TrainsScenario(int count, int seatsOfFirst) {
    nlohmann::json scenario = test::MinimalScenario();
    scenario["trains"] = nlohmann::json::array();
    for (int i = 1; i <= count; ++i) {
        scenario["trains"].push_back({{"code", "G" + std::to_string(i)},
                                      {"from", "VNP"},
                                      {"to", "AOH"},
                                      {"seats", {{"O", i == 1 ? seatsOfFirst : 0}}}});
    }
    return scenario;
}

bool GrabRig::Boot(const nlohmann::json& scenario, GrabPauses pauses) {
    // The engine refers to the client and SMS gateway replaced below, so it has to go first.
    loop.reset();
    if (!sim.Ok() || !sim.LoadScenario(scenario)) {
        return false;
    }
    sim.Control("DELETE", "/sim/block");
    jar.Set(test::LoginCookies(sim));
    client = std::make_unique<BookingClient>(sim.Origin(), HttpSession(jar));
    sms = std::make_unique<SmsGateway>(Settings{});
    events.Reset();
    loop = std::make_unique<GrabLoop>(*client, *sms, choice, events, test::Today(), pauses);
    loop->Login().LoggedIn();
    // Drops the login's own requests, so FirstTime and TimeRelease see only the engine's.
    sim.ClearLog();
    return !jar.Snapshot().empty();
}

std::int64_t GrabRig::FirstTime(const std::string& path) {
    for (const auto& entry : sim.RequestLog(path)) {
        if (entry["path"] == path) {
            return entry["timeMs"].get<std::int64_t>();
        }
    }
    return -1;
}

long GrabRig::Count(const std::string& path) {
    const auto counts = nlohmann::json::parse(sim.Control("GET", "/sim/counts"), nullptr, false);
    return counts.is_discarded() ? 0 : counts["counts"].value(path, 0L);
}

Reaction TimeRelease(GrabRig& rig, const std::vector<TaskRow>& rows, int released,
                     std::mt19937& random) {
    Reaction reaction;
    rig.loop->Start(rows);
    // One stream serves the route of every task: a few of its answers have reached them all.
    if (!rig.sim.WaitForRequests(kQueryPath, 3, 20000)) {
        reaction.error = "the workers did not query";
        rig.loop->Stop();
        return reaction;
    }
    // Shifts the release to a random point in the querying, so repeated runs do not all measure
    // the same wait.
    std::uniform_int_distribution<int> phase(0, 400);
    std::this_thread::sleep_for(std::chrono::milliseconds(phase(random)));
    // Taken before the first release, so with several trains the time spent on the release calls
    // counts towards lastMs.
    const std::int64_t start = NowMs();
    for (int i = 1; i <= released; ++i) {
        rig.sim.Release({{"train", "G" + std::to_string(i)}, {"seats", {{"O", 5}}}});
    }
    if (!rig.sim.WaitForRequests(kConfirmPath, released, 30000)) {
        reaction.error = "not every released train was ordered";
        rig.loop->Stop();
        return reaction;
    }
    std::int64_t first = -1;
    std::int64_t last = -1;
    for (const auto& entry : rig.sim.RequestLog(kConfirmPath)) {
        if (entry["path"] == kConfirmPath) {
            const auto at = entry["timeMs"].get<std::int64_t>();
            // A first of -1 means no entry yet. With start 1000 and confirmations at 1250 and
            // 1100, firstMs is 100 and lastMs 250.
            first = first < 0 ? at : std::min(first, at);
            last = std::max(last, at);
        }
    }
    rig.loop->Stop();
    reaction.firstMs = static_cast<double>(first - start);
    reaction.lastMs = static_cast<double>(last - start);
    return reaction;
}

} // namespace ta::bench
