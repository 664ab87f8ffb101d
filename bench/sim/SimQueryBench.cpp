// Remaining-ticket queries per second against sitesim over keep-alive connections.
#include "SimServer.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

namespace {

// Built once on the first call, even when several threads arrive together, and shared by all of
// them until the process ends.
ta::test::SimServer& Sim() {
    static ta::test::SimServer sim;
    return sim;
}

std::string QueryPath() {
    return "/otn/leftTicket/query?leftTicketDTO.train_date=" + ta::test::Today(1) +
           "&leftTicketDTO.from_station=VNP&leftTicketDTO.to_station=AOH&purpose_codes=ADULT";
}

void BM_LeftTicketQuery(benchmark::State& state) {
    if (!Sim().Ok()) {
        state.SkipWithError("sitesim did not start");
        return;
    }
    // One thread resets the shared site; the benchmark library holds all threads at the start of
    // the timed loop, so none queries before the reset is done.
    if (state.thread_index() == 0) {
        Sim().LoadDemo();
        Sim().ClearLog();
    }
    httplib::Client client(Sim().Origin());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string path = QueryPath();
    for (auto _ : state) {
        auto result = client.Get(path.c_str());
        if (!result || result->status != 200 ||
            result->body.find("result\":[") == std::string::npos) {
            state.SkipWithError("query failed");
            break;
        }
        benchmark::DoNotOptimize(result->body.data());
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall time is the measure because the threads mostly wait for answers, which CPU time would leave
// out.
BENCHMARK(BM_LeftTicketQuery)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
