// One station search per keystroke, as the station pickers run it.
#include <benchmark/benchmark.h>

#include "booking/StationTable.h"

namespace {

// Runs the same station lookup over and over on the built-in table and reports the time of one.
// Three benchmarks go through a shared loop that differs only in query text and search mode; the
// fourth looks up a name by its code directly, on a nanosecond scale.
void SearchOnce(benchmark::State& state, const char* query, ta::StationSearchMode mode) {
    const ta::StationTable& table = ta::StationTable::BuiltIn();
    std::vector<std::string> out;
    for (auto _ : state) {
        table.Search(query, mode, out);
        benchmark::DoNotOptimize(out.data());
    }
    // The size left by the last search, shown so that a time can be read against the number of
    // matches.
    state.counters["results"] = static_cast<double>(out.size());
}

void BM_SearchOneLetter(benchmark::State& state) {
    SearchOnce(state, "b", ta::StationSearchMode::Pinyin);
}
void BM_SearchTwoLetters(benchmark::State& state) {
    SearchOnce(state, "bj", ta::StationSearchMode::Pinyin);
}
void BM_SearchOneChineseCharacter(benchmark::State& state) {
    SearchOnce(state, "北", ta::StationSearchMode::Name);
}
void BM_TelecodeToName(benchmark::State& state) {
    const ta::StationTable& table = ta::StationTable::BuiltIn();
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.NameOf("KVQ")); // the last line
    }
}

} // namespace

BENCHMARK(BM_SearchOneLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchTwoLetters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchOneChineseCharacter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TelecodeToName)->Unit(benchmark::kNanosecond);
