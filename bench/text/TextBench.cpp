// Text layer speeds on answers of the site's size and shape.

#include "text/Encoding.h"
#include "text/RegexMatcher.h"
#include "text/TextOps.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 200 KB of remaining-ticket entries, the success marker and the message at the very end.
std::string BigAnswer() {
    std::string answer = R"({"data":{"flag":"1","map":{"BJP":"北京","SHH":"上海"},"result":[)";
    const std::string entry =
        R"("Fx%2FUe8%2B2ZmGdn%2FU3jBmD4bbaZkFSkTgQ1ZqA|预订|240000G10101|G101|VNP|AOH|VNP|AOH|)"
        R"(06:44|12:38|05:54|Y|1UIfnmOaJh|20181212|3|P2|01|11|1|0|||||||无||||有|20|9|)"
        R"(O0M090|OM9|0",)";
    while (answer.size() < 200 * 1024) {
        answer += entry;
    }
    // Each entry ends in a comma, so the empty string before the bracket closes the list as valid
    // JSON. The loop passes 200 * 1024 = 204800 bytes by less than one entry.
    answer += R"(""]},"httpstatus":200,"messages":["请求成功"],"status":true})";
    return answer;
}

// The marker sits close to the end, so finding it means scanning nearly the whole answer. The text
// between it and the next quote is 请求成功.
void BM_TextBetween200KB(benchmark::State& state) {
    const std::string answer = BigAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ta::TextBetween(answer, R"(messages":[")", "\""));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_TextBetween200KB);

// errMsg does not occur in the answer, so this times a full scan that ends without a match.
void BM_TextBetween200KBAbsent(benchmark::State& state) {
    const std::string answer = BigAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ta::TextBetween(answer, R"(errMsg":")", "\""));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_TextBetween200KBAbsent);

// The input is UTF-8 already, with Chinese characters in each entry among single-byte text, so the
// figure is for that mix.
void BM_DecodeAnswer200KB(benchmark::State& state) {
    const std::string answer = BigAnswer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ta::DecodeAnswer(answer));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_DecodeAnswer200KB);

// Groups 1 to 8 are name, sex, document type code, document type name, document number, passenger
// type, type name and mobile; 9 and 10 are phone and email. The lazy .*? stops at the nearest next
// field, and fields joined by a plain comma must directly follow each other in the answer.
const std::string kPassengerPattern =
    R"re(passenger_name":"(.*?)".*?sex_name":"(.*?)".*?passenger_id_type_code":"(.*?)",)re"
    R"re("passenger_id_type_name":"(.*?)","passenger_id_no":"(.*?)","passenger_type":"(.*?)")re"
    R"re(.*?passenger_type_name":"(.*?)".*?mobile_no":"(.*?)","phone_no":"(.*?)","email":"(.*?)")re";

// A getPassengerDTOs answer with `count` passengers, entries as the site writes them.
std::string PassengerAnswer(int count) {
    std::string answer =
        R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,)"
        R"("data":{"notify_for_gat":"","isExist":true,"exMsg":"",)"
        R"("two_isOpenClick":["93","95","97","99"],"other_isOpenClick":["91","93","98","99","95","97"],)"
        R"("normal_passengers":[)";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i + 1);
        if (i > 0) {
            answer += ',';
        }
        // Numbers vary with i but keep their length: the document number has 13 + 5 = 18 digits
        // and the mobile number 7 + 4 = 11, which holds for counts up to 9000.
        answer += R"({"code":")" + n + R"(","passenger_name":"乘客)" + n +
                  R"(","sex_code":"M","sex_name":"男","born_date":"1990-01-01 00:00:00",)"
                  R"("country_code":"CN","passenger_id_type_code":"1",)"
                  R"("passenger_id_type_name":"中国居民身份证","passenger_id_no":"1101011990010)" +
                  std::to_string(10000 + i) +
                  R"(","passenger_type":"1","passenger_flag":"0","passenger_type_name":"成人",)"
                  R"("mobile_no":"1380000)" +
                  std::to_string(1000 + i) +
                  R"(","phone_no":"","email":"","address":"","postalcode":"","first_letter":"CK",)"
                  R"("recordCount":"20","total_times":"99","index_id":")" +
                  std::to_string(i) +
                  R"(","gat_born_date":"","gat_valid_date_start":"","gat_valid_date_end":"",)"
                  R"("gat_version":""})";
    }
    answer += R"(],"dj_passengers":[]},"messages":[],"validateMessages":{}})";
    return answer;
}

// Matches and groups both count from 1. Adding up the field lengths makes the result depend on
// each text read, so the work cannot be optimised away; groups 9 and 10 are not taken.
int TakePassengers(ta::RegexMatcher& m, const std::string& answer) {
    m.Search(kPassengerPattern, answer);
    int fields = 0;
    for (int i = 1; i <= m.MatchCount(); ++i) {
        for (int g : {1, 2, 6, 7, 3, 4, 5, 8}) {
            fields += static_cast<int>(m.SubMatchText(i, g).size());
        }
    }
    return fields;
}

// A worker keeps its matcher, so the compiled pattern is reused.
void BM_PassengerPattern20(benchmark::State& state) {
    const std::string answer = PassengerAnswer(20);
    ta::RegexMatcher m;
    // Confirms that the pattern fits the answer, and gets it compiled before the timed loop
    // starts.
    if (!m.Search(kPassengerPattern, answer) || m.MatchCount() != 20) {
        state.SkipWithError("pattern did not find 20 passengers");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TakePassengers(m, answer));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_PassengerPattern20);

// A fresh matcher per answer: compile and JIT every time.
void BM_PassengerPattern20FreshMatcher(benchmark::State& state) {
    const std::string answer = PassengerAnswer(20);
    // The answer and pattern are those of BM_PassengerPattern20, so the gap between the two
    // figures is the cost of setting up the matcher and compiling.
    for (auto _ : state) {
        ta::RegexMatcher m;
        benchmark::DoNotOptimize(TakePassengers(m, answer));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * answer.size()));
}
BENCHMARK(BM_PassengerPattern20FreshMatcher);

} // namespace
