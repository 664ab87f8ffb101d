#pragma once
// What the grab benchmarks share: a practice site with a logged-in client and a grab engine, the
// task rows and trains they use, one timed seat release, and percentiles.

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SimServer.h"
#include "booking/BookingClient.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/SmsChoice.h"
#include "grab/TaskRow.h"
#include "net/CookieJar.h"
#include "notify/SmsGateway.h"

namespace ta::bench {

inline constexpr const char* kQueryPath = "/otn/leftTicket/query";
inline constexpr const char* kConfirmPath = "/otn/confirmPassenger/confirmSingleForQueue";

// Milliseconds since 1970 on the machine's clock, the one the practice site logs requests on.
std::int64_t NowMs();
// The value at fraction `p` (0 … 1) of the values, nearest rank; NaN when there are none.
double Percentile(std::vector<double> values, double p);

// A task for train `code`, 北京南 to 上海虹桥, `daysAhead` days from today: one adult, second
// class.
TaskRow GrabRow(const std::string& code, int daysAhead = 3);
// Tasks for G1 … Gn.
std::vector<TaskRow> GrabRows(int count);
// Trains G1 … Gn on that station pair; G1 has `seatsOfFirst` second-class seats, the others none.
nlohmann::json TrainsScenario(int count, int seatsOfFirst = 0);

// Counts the engine's attempts and notes an order that went through; the rest is dropped.
class BenchEvents : public GrabEvents {
public:
    void AppendLog(const std::string&) override {}
    void ShowAttempts(int, int) override { ++m_attempts; }
    void SetStartEnabled(bool) override {}
    void OrderPlaced(const GrabRequest&) override { m_ordered = true; }
    long Attempts() const { return m_attempts.load(); }
    bool Ordered() const { return m_ordered.load(); }
    void Reset() { m_ordered = false; }

private:
    std::atomic<long> m_attempts{0};
    std::atomic<bool> m_ordered{false};
};

// A practice site (its own process, so the engine's CPU figures are its own), a client logged in
// on it and a grab engine.
struct GrabRig {
    explicit GrabRig(std::vector<std::string> simArgs = {}) : sim(std::move(simArgs)) {}

    // Ends the engine, loads `scenario`, lifts any block, logs in, and builds a new client and
    // engine with `pauses`; the site's log starts empty. False when the site or the login failed.
    bool Boot(const nlohmann::json& scenario, GrabPauses pauses = {});
    // When the first request of `path` reached the site (machine ms); -1 when none did.
    std::int64_t FirstTime(const std::string& path);
    // Requests of `path` the site counted.
    long Count(const std::string& path);

    test::SimServer sim;
    CookieJar jar;
    std::unique_ptr<BookingClient> client;
    std::unique_ptr<SmsGateway> sms;
    SmsChoice choice;
    BenchEvents events;
    std::unique_ptr<GrabLoop> loop;
};

// One reaction: the engine (booted) starts `rows`; after a few answers of the route's stream and
// a random 0-400 ms, the seats of G1 … G`released` are released at once. Times from the release
// to the first and to the last of `released` confirmSingleForQueue at the site; `error` says what
// went wrong instead. The engine is stopped after.
struct Reaction {
    double firstMs = 0;
    double lastMs = 0;
    std::string error;
};
Reaction TimeRelease(GrabRig& rig, const std::vector<TaskRow>& rows, int released,
                     std::mt19937& random);

} // namespace ta::bench
