// Grab workers query and order through one client at the same time; every call works on its own
// answer, and the last-response copy stays whole.
#include <thread>

#include "SiteWire.h"

namespace ta::test {
namespace {

TEST_F(BookingSite, WorkersShareOneClientWithoutMixingAnswers) {
    LogIn();
    const TrainQueryAnswer read = m_client->QueryTrains(0, m_date, "VNP", "AOH");
    ASSERT_EQ(read.kind, TrainQueryKind::Trains);
    const std::vector<TrainRow>& expected = read.trains;
    ASSERT_EQ(expected.size(), 1u);
    const std::string fullArray = m_client->LastResponse();

    constexpr int kWorkers = 4;
    constexpr int kRounds = 15;
    std::vector<int> failures(kWorkers, 0);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kRounds; ++i) {
                TrainRow row;
                const bool found =
                    m_client->QueryTrain(0, m_date, "VNP", "AOH", w % 2 == 0 ? "G1" : "X9", row)
                        .kind == (w % 2 == 0 ? TrainLookupKind::Found : TrainLookupKind::NotListed);
                const std::string last = m_client->LastResponse();
                if (!found || row.trainCode != (w % 2 == 0 ? "G1" : "") || last != fullArray) {
                    ++failures[static_cast<std::size_t>(w)];
                }
            }
        });
    }
    for (std::thread& t : workers) {
        t.join();
    }
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_EQ(failures[static_cast<std::size_t>(w)], 0) << "worker " << w;
    }
}

} // namespace
} // namespace ta::test
