// Parsing a remaining-ticket answer of 100 trains into rows with station names.
#include <benchmark/benchmark.h>

#include "booking/LeftTicketAnswer.h"

namespace {

// 100 entries of 38 fields in the site's shape, between real stations of the built-in list.
std::string HundredTrainAnswer() {
    const ta::StationTable& table = ta::StationTable::BuiltIn();
    std::string answer = R"({"data":{"flag":"1","map":{},"result":[)";
    for (int i = 0; i < 100; ++i) {
        // With i up to 99 the indexes reach 693 and 1288, so the remainder does not wrap yet. The
        // + 1 keeps the two stations apart at i = 0, where both products are 0.
        const ta::StationRecord& from = table.Records()[static_cast<std::size_t>(i * 7 % 2751)];
        const ta::StationRecord& to = table.Records()[static_cast<std::size_t>(i * 13 % 2751 + 1)];
        if (i > 0) {
            answer += ',';
        }
        // The counter makes the entries differ: i = 5 gives the train G1005 and its own first
        // field.
        answer += "\"Zm9vYmFyYmF6cXV4" + std::to_string(i) + "%2Bsecret%3D|预订|24000G" +
                  std::to_string(1000 + i) + "0F|G" + std::to_string(1000 + i) + "|BXP|CDW|" +
                  from.telecode + "|" + to.telecode + "|08:00|12:30|04:30|Y|bGVmdFRpY2tldA%3D%3D" +
                  std::to_string(i) +
                  "|20190101|3|P4|05|08|0|0||||无|||有||12|有|20|5|1|||10401030|1413|0|0\"";
    }
    answer += R"(]},"httpstatus":200,"messages":"","status":true})";
    return answer;
}

void BM_ParseHundredTrains(benchmark::State& state) {
    const std::string answer = HundredTrainAnswer();
    const ta::StationTable& table = ta::StationTable::BuiltIn();
    std::size_t count = 0;
    for (auto _ : state) {
        std::vector<ta::TrainRow> rows;
        ta::ParseTrainRows(answer, table, rows);
        benchmark::DoNotOptimize(rows.data());
        count = rows.size();
    }
    if (count != 100) {
        state.SkipWithError("the answer did not give 100 trains");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
}

} // namespace

BENCHMARK(BM_ParseHundredTrains)->Unit(benchmark::kMicrosecond);
