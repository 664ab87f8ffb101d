// A grab that waits for a sale opening, against a practice site whose clock is off the
// computer's. 20 rounds: the site's clock is skewed by a random 2-10 s, a train opens at a random
// whole second 3-8 s ahead on it, and one worker is started at once. Prints one line:
//   first_query_after_opening_ms=median/p95 (arrival at the site minus the opening; negative =
//   early), confirm_after_opening_ms=median/p95 (confirmSingleForQueue's arrival),
//   queries_before_opening=N (all rounds) and clock_error_ms=median/p95 (|estimate - skew|).
// Run: bench_sale_opening [--rounds N]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SimServer.h"
#include "booking/BookingClient.h"
#include "datetime/ChinaTime.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/SmsChoice.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/SmsGateway.h"

namespace ta {
namespace {

// Both paths are compared for equality with the "path" of the simulator's log entries in Run, so
// they must match it exactly.
constexpr const char* kQuery = "/otn/leftTicket/query";
constexpr const char* kConfirm = "/otn/confirmPassenger/confirmSingleForQueue";

// Tells the end of a round from the log text alone: a line holding the success words sets the
// flag, which Run polls from its own thread, hence the atomic.
class QuietEvents : public GrabEvents {
public:
    void AppendLog(const std::string& line) override {
        if (line.find("购票成功") != std::string::npos) {
            m_done = true;
        }
    }
    void ShowAttempts(int, int) override {}
    void SetStartEnabled(bool) override {}
    bool Done() const { return m_done.load(); }

private:
    std::atomic<bool> m_done{false};
};

// Drops the milliseconds. Run passes a multiple of 1000, so the text names exactly the opening it
// measures against.
std::string ChinaText(std::int64_t ms) {
    const ChinaDateTime at = ChinaFromEpochMs(ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    return text;
}

// Picks the nearest rank without interpolating. With 20 values, p 0.95 gives 0.95 * 19 + 0.5 =
// 18.55, so index 18, the second largest; p 0.5 gives index 10, the upper of the two middle
// values. No values give NaN, which is printed as such.
double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

std::string Pair(const std::vector<double>& values) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f/%.0f", Percentile(values, 0.5),
                  Percentile(values, 0.95));
    return text;
}

int Run(int rounds) {
    test::SimServer sim({"--quiet"});
    if (!sim.Ok()) {
        std::fprintf(stderr, "sitesim did not start\n");
        return 1;
    }
    std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<int> skewMs(2000, 10000);
    std::uniform_int_distribution<int> aheadS(3, 8);
    std::vector<double> firstQuery, confirm, clockError;
    int queriesBefore = 0;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        const int skew = skewMs(rng);
        // The skew is set before the site's time is read, because the opening below is reckoned on
        // the skewed clock.
        sim.SetClockSkew(skew);
        const std::int64_t siteNow = sim.SiteNowMs();
        // Cutting to the whole second shortens the lead by up to 999 ms: at 12345678 with 3 s
        // ahead the opening is 12348000, only 2322 ms away. The real lead thus lies between just
        // over 2 s and 8 s.
        const std::int64_t opening = (siteNow / 1000 + aheadS(rng)) * 1000;
        nlohmann::json scenario = test::MinimalScenario();
        scenario["trains"][0]["opens"] = ChinaText(opening);
        scenario["trains"][0]["seats"] = {{"O", 5}};
        sim.LoadScenario(scenario);

        CookieJar jar;
        jar.Set(test::LoginCookies(sim));
        BookingClient client(sim.Origin(), HttpSession(jar));
        client.SetOrderPollInterval(std::chrono::milliseconds(50));
        SmsGateway sms{Settings{}};
        SmsChoice choice;
        QuietEvents events;
        // Leaves only this round's requests in the log; queries of earlier rounds would otherwise
        // be measured against this opening.
        sim.ClearLog();
        {
            // The block ends the loop's life before the clock estimate and the log are read, and
            // the objects it was given are declared outside so that they outlive it.
            GrabLoop loop(client, sms, choice, events, test::Today());
            loop.Login().LoggedIn(); // the cookies hold a login
            TaskRow row;
            row.trainCode = "G1";
            row.fromStation = "北京南|VNP";
            row.toStation = "上海虹桥|AOH";
            row.trainDate = test::Today(1);
            row.passenger = "张三(成人[1])";
            row.ticketType = "成人票(1)";
            row.document = "中国居民身份证[1](110101199001011237)";
            row.seatOrder = "二等座| ,";
            loop.Start({row});
            // The opening is at most 8 s ahead, which leaves about 12 s for the order itself. A
            // round that runs out of time is stopped like the others and counted as failed, yet
            // its requests still enter the figures.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!events.Done() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            loop.Stop();
        }
        if (!events.Done()) {
            ++failed;
        }
        // Holds no value when the client has no estimate; such a round adds nothing to the clock
        // error. A skew of 5000 with an estimate of 4988 adds 12.
        const std::optional<double> ahead = client.Clock().AheadOfComputerMs();
        if (ahead) {
            clockError.push_back(std::fabs(*ahead - skew));
        }
        bool seenFirst = false;
        for (const auto& entry : sim.RequestLog()) {
            const std::int64_t at = entry["siteMs"].get<std::int64_t>();
            if (entry["path"] == kQuery) {
                // This count and the first-query figure overlap: a query 40 ms early raises the
                // count and may also be recorded as -40.
                if (at < opening) {
                    ++queriesBefore;
                }
                // The query aimed at the opening: the first one within a second of it.
                if (!seenFirst && at >= opening - 1000) {
                    seenFirst = true;
                    firstQuery.push_back(static_cast<double>(at - opening));
                }
            } else if (entry["path"] == kConfirm) {
                // Each confirm request is recorded, so a round that confirms twice adds two values
                // and one that never gets there adds none.
                confirm.push_back(static_cast<double>(at - opening));
            }
        }
    }
    std::printf("first_query_after_opening_ms=%s confirm_after_opening_ms=%s "
                "queries_before_opening=%d clock_error_ms=%s rounds=%d failed=%d\n",
                Pair(firstQuery).c_str(), Pair(confirm).c_str(), queriesBefore,
                Pair(clockError).c_str(), rounds, failed);
    // Exit status 2 means at least one round did not finish, 1 that the simulator did not start.
    // The timings do not affect it.
    return failed == 0 ? 0 : 2;
}

} // namespace
} // namespace ta

int main(int argc, char** argv) {
    int rounds = 20;
    // Needs a value after the flag, so a trailing --rounds is ignored and 20 stays. Text that is
    // no number reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return ta::Run(rounds);
}
