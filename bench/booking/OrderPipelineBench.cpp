// One whole SubmitOrder against the simulator on loopback (the queue gives the order id on the
// first poll, so the client never waits), next to the same eight requests sent by the curl tool
// on one kept-alive connection. The ratio of the two is the client's own overhead.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include "DemoTask.h"
#include "SimServer.h"
#include "booking/BookingClient.h"
#include "grab/TaskRow.h"

// Times one complete order through the booking client, the same requests replayed by a curl
// process, and the bare start of curl, so the three results can be set against each other. The
// benchmarks share one logged-in simulator session, built on first use, and skip with its error
// text if that setup failed. The curl replay is built from the simulator's log of a real order, so
// it places one through the client before it can write its command line. The spawned processes
// inherit this program's environment through environ.
extern char** environ;

namespace {

// The scenario is loaded once and then ordered from again and again in seat class O, which is why
// that class has 1000000 seats and the others only a handful.
nlohmann::json Scenario() {
    return nlohmann::json::parse(R"json({
  "stations": {"VNP": "北京南", "AOH": "上海虹桥"},
  "queuePolls": 1,
  "accounts": [{"user": "demo", "password": "demo1234",
                "passengers": [{"passenger_name": "张三", "sex_code": "M",
                                "passenger_id_no": "110101199001011237", "passenger_type": "1",
                                "mobile_no": "13800000001"}]}],
  "trains": [{"code": "G1", "from": "VNP", "to": "AOH", "depart": "09:00", "arrive": "13:28",
              "seats": {"9": 2, "M": 10, "O": 1000000, "W": "--"}}]
})json");
}

struct Road {
    ta::test::SimServer sim;
    ta::CookieJar jar;
    std::unique_ptr<ta::BookingClient> client;
    ta::GrabRequest request;
    std::string error;

    Road() {
        if (!sim.Ok() || !sim.LoadScenario(Scenario())) {
            error = "the simulator did not start";
            return;
        }
        client = std::make_unique<ta::BookingClient>(sim.Origin(), ta::HttpSession(jar));
        client->FetchCaptchaImage();
        if (const ta::LoginReply reply = client->Login("demo", "demo1234", sim.CaptchaAnswer());
            !reply.Done()) {
            error = "login failed: " + reply.words;
            return;
        }
        const std::string date = ta::test::Today(3);
        request = ta::RequestOf(ta::test::DemoRow("G1", date, {}));
        ta::TrainRow train;
        if (!client->QueryTrain(0, date, "VNP", "AOH", "G1", train).Found()) {
            error = "G1 not found";
            return;
        }
        request.trainLocation = train.trainLocation;
        request.trainNo = train.trainNo;
        request.secretStr = train.secretStr;
        request.leftTicket = train.leftTicket;
        request.seatType = "O";
    }
};

// The library may call a benchmark function several times to settle its iteration count. The
// static object keeps login and query out of those repeats.
Road& SharedRoad() {
    static Road road;
    return road;
}

void BM_SubmitOrderWholePipeline(benchmark::State& state) {
    Road& road = SharedRoad();
    if (!road.error.empty()) {
        state.SkipWithError(road.error.c_str());
        return;
    }
    const std::string today = ta::test::Today();
    for (auto _ : state) {
        ta::GrabRequest r = road.request;
        const ta::OrderOutcome outcome = road.client->SubmitOrder(r, today);
        if (!outcome.Is(ta::OrderOutcomeKind::Ordered)) {
            state.SkipWithError(("order failed: " + outcome.result).c_str());
            break;
        }
    }
}

// The eight requests of the last order as the simulator logged them, replayed by one curl
// process: "--next" between them keeps the one connection.
std::vector<std::string> CurlArguments(Road& road) {
    // Emptying the log just before the order leaves only that order's requests to replay.
    road.sim.ClearLog();
    ta::GrabRequest r = road.request;
    road.client->SubmitOrder(r, ta::test::Today());
    std::vector<std::string> args{"curl", "-s", "-o", "/dev/null"};
    bool first = true;
    for (const auto& entry : road.sim.RequestLog()) {
        if (!first) {
            // curl starts a new set of options after --next, so -o has to be given again or the
            // later bodies would go to standard output.
            args.insert(args.end(), {"--next", "-s", "-o", "/dev/null"});
        }
        first = false;
        for (const auto& header : entry.at("headers")) {
            const std::string name = header.at(0).get<std::string>();
            // curl derives Host from the URL and Content-Length from the body, and sends an Accept
            // of its own. The other headers are passed on as logged.
            if (name == "Host" || name == "Content-Length" || name == "Accept") {
                continue;
            }
            args.insert(args.end(), {"-H", name + ": " + header.at(1).get<std::string>()});
        }
        std::string url = road.sim.Origin() + entry.at("path").get<std::string>();
        const std::string query = entry.at("query").get<std::string>();
        if (!query.empty()) {
            url += "?" + query;
        }
        if (entry.at("method") == "POST") {
            // --data-raw turns the request into a POST and, unlike -d, sends a leading @ as plain
            // text instead of reading a file.
            args.insert(args.end(), {"--data-raw", entry.at("body").get<std::string>()});
        }
        args.push_back(url);
    }
    return args;
}

void BM_CurlSameEightRequests(benchmark::State& state) {
    Road& road = SharedRoad();
    if (!road.error.empty()) {
        state.SkipWithError(road.error.c_str());
        return;
    }
    const std::vector<std::string> args = CurlArguments(road);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // The pointers refer to the strings inside args, so args must stay alive and unchanged
        // while argv is in use.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("curl is not installed");
            break;
        }
        int status = 0;
        // Waiting here makes the iteration cover the whole life of the curl process, and also
        // reaps it.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    // One --next stands between two requests, so seven of them mean eight requests.
    state.counters["requests"] =
        static_cast<double>(std::count(args.begin(), args.end(), "--next") + 1);
}

// What starting the curl process costs by itself: one small request.
void BM_CurlStartWithOneRequest(benchmark::State& state) {
    Road& road = SharedRoad();
    if (!road.error.empty()) {
        state.SkipWithError(road.error.c_str());
        return;
    }
    const std::string url = road.sim.Origin() + "/sim/health";
    char* argv[] = {const_cast<char*>("curl"),      const_cast<char*>("-s"),
                    const_cast<char*>("-o"),        const_cast<char*>("/dev/null"),
                    const_cast<char*>(url.c_str()), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("curl is not installed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

} // namespace

// The curl work runs in a child process, whose time is missing from this process's CPU time; only
// real time makes the three results comparable.
BENCHMARK(BM_CurlStartWithOneRequest)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SubmitOrderWholePipeline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CurlSameEightRequests)->Unit(benchmark::kMicrosecond)->UseRealTime();
