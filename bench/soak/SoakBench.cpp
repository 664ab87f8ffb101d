// Soak: grab workers on several trains left running against the simulator with a share of the
// site's answers faulted at random (status 500, dropped, garbage, truncated, slow) and seats
// released at random. Reports crashes, resident memory after the warm-up and at the end, the
// orders the site holds against the successes and open outcomes the log reported (per train),
// and queries per second. The run happens in a child process, so a crash is seen and counted.
// Run: bench_soak [--in-process] [--seconds 600] [--warmup 60] [--workers 20] [--trains 10]
//                 [--fault-rate 0.05]
// Exit status 0 when nothing crashed, every order is accounted for and memory grew < 1 MB.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DemoTask.h"
#include "SimServer.h"
#include "booking/BookingClient.h"
#include "config/Settings.h"
#include "grab/GrabEvents.h"
#include "grab/GrabLoop.h"
#include "grab/GrabTexts.h"
#include "grab/SmsChoice.h"
#include "net/CookieJar.h"
#include "net/HttpSession.h"
#include "notify/SmsGateway.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int seconds = 600;
    int warmup = 60;
    int workers = 20;
    int trains = 10;
    double faultRate = 0.05;
    // Run in this process (for memory tools); a crash then ends the run unreported.
    bool inProcess = false;
    // A slow answer takes this long; the client gives up after kTimeoutMs.
    int slowMs = 3000;
};

constexpr long kTimeoutMs = 2000;
// Prefixes of the log lines that report an order placed and an outcome left open. They must match
// the engine's wording byte for byte, or the lines land in otherLines and their orders may show up
// as unaccounted.
constexpr const char* kSuccess = "购票成功!日期：";
constexpr const char* kOpen = "请手动查看购票信息!日期：";

// --in-process counts only as the first argument; the rest must be flag and value pairs. With
// "--seconds 600 --workers", argc is 4 and i stops at 3, so the final i == argc test rejects the
// dangling flag.
bool ParseOptions(int argc, char** argv, Options& options) {
    int i = 1;
    if (argc > 1 && std::string(argv[1]) == "--in-process") {
        options.inProcess = true;
        ++i;
    }
    for (; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--seconds")
            options.seconds = std::atoi(value);
        else if (flag == "--warmup")
            options.warmup = std::atoi(value);
        else if (flag == "--workers")
            options.workers = std::atoi(value);
        else if (flag == "--trains")
            options.trains = std::atoi(value);
        else if (flag == "--fault-rate")
            options.faultRate = std::atof(value);
        else
            return false;
    }
    return i == argc && options.seconds > 0 && options.warmup >= 0 &&
           options.warmup < options.seconds && options.workers > 0 && options.trains > 0;
}

// Reads the VmRSS line Linux keeps for this process, in kB. substr(6) drops "VmRSS:", and stod
// skips the blanks and stops at the unit. The result is 0 when there is no such line.
double ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    return 0;
}

// The train code of a success or open line: between ",车次：" and ",购票人：".
std::string TrainOf(const std::string& line) {
    const std::string from = ",车次：";
    const std::size_t start = line.find(from);
    const std::size_t end = line.find(",购票人：");
    // A line without both markers gives an empty name. Positions are in bytes: the first marker is
    // 10 bytes long in UTF-8, so start 40 and end 52 leave 2 bytes, such as "G7".
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    return line.substr(start + from.size(), end - start - from.size());
}

// What the log told the traveller, over every worker.
struct Tally {
    // Guards the maps and otherLines, which all workers write through Line; queries is atomic and
    // needs no lock.
    std::mutex mutex;
    std::map<std::string, int> successes; // by train
    std::map<std::string, int> opens;
    std::vector<std::string> otherLines; // anything but the start line
    std::atomic<long> queries{0};

    void Line(const std::string& line) {
        std::lock_guard lock(mutex);
        if (line.rfind(kSuccess, 0) == 0)
            ++successes[TrainOf(line)];
        else if (line.rfind(kOpen, 0) == 0)
            ++opens[TrainOf(line)];
        else if (line.rfind("抢票开始！", 0) != 0)
            otherLines.push_back(line);
    }
};

// One task row's reports; tells the driver when its worker has ended.
class SlotEvents : public ta::GrabEvents {
public:
    explicit SlotEvents(Tally& tally) : m_tally(tally) {}
    void AppendLog(const std::string& line) override { m_tally.Line(line); }
    void ShowAttempts(int, int) override { ++m_tally.queries; }
    void SetStartEnabled(bool) override {}
    // Any inactive status marks the worker as ended, whatever the outcome. The flag stays set
    // until Rearm, so the driver, which looks about every 100 ms, cannot miss it.
    void ShowStatus(int, const ta::TaskState& state) override {
        if (!ta::IsActive(state.status))
            m_ended = true;
    }
    bool Ended() const { return m_ended; }
    void Rearm() { m_ended = false; }

private:
    Tally& m_tally;
    std::atomic<bool> m_ended{false};
};

// No train has a seat at the start, so an order becomes possible only once the releaser frees one.
nlohmann::json Scenario(int trains) {
    nlohmann::json scenario = ta::test::MinimalScenario();
    scenario["trains"] = nlohmann::json::array();
    for (int i = 1; i <= trains; ++i)
        scenario["trains"].push_back({{"code", "G" + std::to_string(i)},
                                      {"from", "VNP"},
                                      {"to", "AOH"},
                                      {"seats", {{"O", 0}}}});
    return scenario;
}

ta::TaskRow Row(int train) {
    return ta::test::DemoRow("G" + std::to_string(train), ta::test::Today(3));
}

// The loop is declared after events so that it is destroyed first, since it reports to them by
// reference. RunSoak keeps slots behind unique_ptr, so that reference stays good as the vector
// grows.
struct Slot {
    explicit Slot(Tally& tally) : events(tally) {}
    SlotEvents events;
    std::unique_ptr<ta::GrabLoop> loop;
    ta::TaskRow row;
};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Returns 1 when set-up fails, 3 when the simulator died or orders do not add up, 4 when memory
// grew by 1024 kB or more, and 0 otherwise. The account is tested before memory, so a 3 hides a 4.
int RunSoak(const Options& options) {
    ta::test::SimServer sim({"--quiet", "--log-limit", "0"});
    if (!sim.Ok() || !sim.LoadScenario(Scenario(options.trains))) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    ta::CookieJar jar;
    jar.Set(ta::test::LoginCookies(sim));
    if (jar.Snapshot().empty()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    ta::BookingClient client(sim.Origin(),
                             ta::HttpSession(jar, ta::HttpOptions{.totalTimeoutMs = kTimeoutMs}));
    const ta::SmsGateway sms{ta::Settings{}};
    const ta::SmsChoice smsChoice;
    Tally tally;
    std::vector<std::unique_ptr<Slot>> slots;
    for (int i = 0; i < options.workers; ++i) {
        auto slot = std::make_unique<Slot>(tally);
        // Workers are dealt round the trains: with 20 workers and 10 trains, workers 0 and 10 both
        // get G1 and compete for its seats.
        slot->row = Row(i % options.trains + 1);
        slot->loop =
            std::make_unique<ta::GrabLoop>(client, sms, smsChoice, slot->events, ta::test::Today());
        slot->loop->Login().LoggedIn();
        slots.push_back(std::move(slot));
    }
    // Armed only after the login and the engines are set up, so a random fault cannot spoil the
    // start. The path keeps the faults to the ticket pages under /otn/.
    const nlohmann::json faults = {
        {"probability", options.faultRate}, {"delayMs", options.slowMs}, {"path", "/otn/"}};
    if (sim.Control("POST", "/sim/fault/random", faults.dump()).find("\"ok\":true") ==
        std::string::npos) {
        std::fprintf(stderr, "the simulator has no random faults\n");
        return 1;
    }

    const auto start = Clock::now();
    for (auto& slot : slots)
        slot->loop->Start({slot->row});

    // One seat of a random train now and then; about one a second.
    std::atomic<long> released{0};
    std::jthread releaser([&](std::stop_token stop) {
        // The fixed seed repeats the same sequence of trains and pauses on each run, though not
        // their timing against the workers. Pauses of 200 to 1800 ms average 1000 ms.
        std::mt19937 random(20240614);
        std::uniform_int_distribution<int> train(1, options.trains);
        std::uniform_int_distribution<int> pauseMs(200, 1800);
        std::mutex mutex;
        // Used as a sleep that a stop request cuts short, so join need not sit out a pause of up
        // to 1.8 s.
        std::condition_variable_any wake;
        while (!stop.stop_requested()) {
            std::unique_lock lock(mutex);
            if (wake.wait_for(lock, stop, std::chrono::milliseconds(pauseMs(random)),
                              [] { return false; }))
                break;
            if (sim.Release(
                    {{"train", "G" + std::to_string(train(random))}, {"seats", {{"O", 1}}}}))
                ++released;
        }
    });

    // A worker ends on a success or an open outcome; the traveller starts its row again.
    long restarts = 0;
    double warmRssKb = 0;
    long warmQueries = 0;
    std::size_t warmCookieBytes = 0;
    Clock::time_point warmAt{};
    auto nextReport = start + std::chrono::seconds(60);
    while (Clock::now() - start < std::chrono::seconds(options.seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (auto& slot : slots) {
            if (!slot->events.Ended())
                continue;
            // Rearm must come before Start: cleared afterwards, the flag could lose the end of a
            // worker that finished at once, and its row would never be started again.
            slot->loop->Stop();
            slot->events.Rearm();
            slot->loop->Start({slot->row});
            ++restarts;
        }
        const auto now = Clock::now();
        // Taken once, on the first pass at or after the warm-up. Queries and cookie size are noted
        // together with memory so that the later differences cover the same span.
        if (warmAt == Clock::time_point{} && now - start >= std::chrono::seconds(options.warmup)) {
            warmAt = now;
            warmRssKb = ResidentKb();
            warmQueries = tally.queries;
            warmCookieBytes = jar.Snapshot().size();
        }
        if (now >= nextReport) {
            nextReport += std::chrono::seconds(60);
            std::lock_guard lock(tally.mutex);
            std::fprintf(stderr, "%4.0f s: %ld queries, %ld restarts, rss %.0f kB\n",
                         Seconds(now - start), tally.queries.load(), restarts, ResidentKb());
        }
    }
    // Measured while the workers are still running, like the warm-up sample, and before the
    // shutdown and the wait below, which would otherwise lower the query rates.
    const auto end = Clock::now();
    const double endRssKb = ResidentKb();
    const std::size_t endCookieBytes = jar.Snapshot().size();
    const long endQueries = tally.queries;

    releaser.request_stop();
    releaser.join();
    for (auto& slot : slots)
        slot->loop->Stop(); // a worker stopped with its order sent reports it as open
    // Fetched before the faults are cleared. A reply that does not parse becomes a discarded value
    // instead of an exception, and the report then leaves the line out.
    const nlohmann::json dealt =
        nlohmann::json::parse(sim.Control("GET", "/sim/fault"), nullptr, false);
    sim.ClearFaults();
    // A slow confirmation the client gave up on still lands at the site after its delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(options.slowMs + 2000));
    const bool simAlive =
        sim.Control("GET", "/sim/health").find("\"ok\":true") != std::string::npos;
    const nlohmann::json orders = sim.Orders();

    std::map<std::string, int> held;
    // An order without a train is counted under the empty name, which the check for unknown trains
    // below catches.
    for (const auto& order : orders)
        ++held[order.value("train", std::string{})];
    std::printf("soak: %d workers on %d trains, %d s (warm-up %d s), %.0f %% of answers faulted, "
                "slow = %d ms against a %ld ms time-out\n",
                options.workers, options.trains, options.seconds, options.warmup,
                options.faultRate * 100, options.slowMs, kTimeoutMs);
    if (dealt.is_object() && dealt.contains("random"))
        std::printf("faults dealt: %s\n", dealt["random"]["dealt"].dump().c_str());
    std::printf("seats released: %ld, worker restarts after an outcome: %ld\n", released.load(),
                restarts);
    std::printf("simulator alive at the end: %s\n", simAlive ? "yes" : "NO");

    bool accounted = true;
    int totalHeld = 0, totalSuccess = 0, totalOpen = 0;
    std::printf("%-6s %8s %10s %6s\n", "train", "orders", "successes", "open");
    for (int i = 1; i <= options.trains; ++i) {
        const std::string code = "G" + std::to_string(i);
        // A train missing from a map reads as 0. The workers have stopped, so the tally is read
        // without its lock.
        const int h = held[code], s = tally.successes[code], o = tally.opens[code];
        // Every success is an order, and every order was either reported or left open.
        const bool ok = s <= h && h <= s + o;
        // With 2 successes and 1 open outcome, 2 or 3 orders pass; 1 means a reported success has
        // no order, and 4 means an order nobody reported.
        accounted = accounted && ok;
        totalHeld += h;
        totalSuccess += s;
        totalOpen += o;
        std::printf("%-6s %8d %10d %6d%s\n", code.c_str(), h, s, o, ok ? "" : "  <- unaccounted");
    }
    // Skipping the first letter turns "G12" into 12, out of range for 10 trains. The empty test
    // comes first because an empty name has nothing after its terminator to read.
    for (const auto& [train, count] : held)
        if (train.empty() || std::atoi(train.c_str() + 1) > options.trains) {
            accounted = false;
            std::printf("orders of an unknown train \"%s\": %d\n", train.c_str(), count);
        }
    std::printf("%-6s %8d %10d %6d\n", "total", totalHeld, totalSuccess, totalOpen);
    std::printf("every order accounted for: %s\n", accounted ? "yes" : "NO");
    if (!tally.otherLines.empty()) {
        std::printf("other log lines: %zu, first: %s", tally.otherLines.size(),
                    tally.otherLines.front().c_str());
    }
    const double growthKb = endRssKb - warmRssKb;
    std::printf("resident memory: %.1f MB after warm-up, %.1f MB at the end, growth %+.0f kB\n",
                warmRssKb / 1024, endRssKb / 1024, growthKb);
    std::printf("cookie string: %zu bytes after warm-up, %zu at the end\n", warmCookieBytes,
                endCookieBytes);
    std::printf("queries: %ld in all, %.1f per second overall, %.1f per second after warm-up\n",
                endQueries, static_cast<double>(endQueries) / Seconds(end - start),
                static_cast<double>(endQueries - warmQueries) / Seconds(end - warmAt));
    // The child leaves through _Exit, which need not flush stdio, so without this the report could
    // be lost when the output goes to a file or pipe.
    std::fflush(stdout);
    if (!simAlive || !accounted)
        return 3;
    return growthKb < 1024 ? 0 : 4;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: bench_soak [--in-process] [--seconds N] [--warmup N] [--workers N] "
                     "[--trains N] [--fault-rate P]\n");
        return 2;
    }
    if (options.inProcess)
        return RunSoak(options);
    // Text still buffered at the fork would be copied into the child and could be written twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0)
        std::_Exit(RunSoak(options));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    // Only death by a signal counts as a crash; a child that exits normally passes on its own
    // code, such as 3 or 4.
    const bool crashed = WIFSIGNALED(status);
    std::printf("crashes: %d%s\n", crashed ? 1 : 0,
                crashed ? (std::string(" (signal ") + strsignal(WTERMSIG(status)) + ")").c_str()
                        : "");
    return crashed ? 1 : WEXITSTATUS(status);
}
