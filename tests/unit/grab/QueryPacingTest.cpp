// The pace of the grab queries: the back-off after a pushback, the query budget, and one stream
// shared by the workers of a route.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "grab/Backoff.h"
#include "grab/QueryBudget.h"
#include "grab/QueryStream.h"

namespace ta {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The arguments are the first step, the cap and the seed of the jitter. Jitter only shortens a
// wait, by at most a fifth: the first lies between 800 and 1000 ms. After 32000 the doubled step
// would be 64000, so the cap of 60000 applies, and it stays there on further calls.
TEST(Backoff, DoublesFromOneSecondUpToAMinuteWithJitterBelowTheStep) {
    Backoff backoff(1000ms, 60000ms, 7);
    const long steps[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (long step : steps) {
        const long wait = backoff.Next().count();
        EXPECT_LE(wait, step);
        EXPECT_GE(wait, step * 8 / 10);
    }
    // Reset goes back to the first step; without it the next wait would be at least 48000 ms.
    backoff.Reset();
    EXPECT_LE(backoff.Next().count(), 1000);
    // Two clients blocked together do not come back together.
    Backoff a(1000ms, 60000ms, 1), b(1000ms, 60000ms, 2);
    // Single draws of two seeds may coincide, so one difference in six is enough.
    bool differ = false;
    for (int i = 0; i < 6; ++i)
        differ = differ || a.Next() != b.Next();
    EXPECT_TRUE(differ);
}

TEST(QueryBudget, SpacesSlotsAndSaysOnceThatItHeldACallerBack) {
    QueryBudget budget(20); // one slot every 50 ms
    const auto start = Clock::now();
    // Starts as true so that the false expected below proves that Acquire wrote to it.
    bool waited = true;
    ASSERT_TRUE(budget.Acquire({}, &waited));
    EXPECT_FALSE(waited);
    EXPECT_FALSE(budget.TakeStretchNotice());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(budget.Acquire({}, &waited));
    EXPECT_TRUE(waited);
    // The first slot is free at once and the other four follow 50 ms apart, 200 ms in all; 5 ms
    // are left as tolerance.
    EXPECT_GE(Clock::now() - start, 195ms);
    EXPECT_TRUE(budget.TakeStretchNotice());
    // Taking the notice clears it, so one stretch of waiting is reported once.
    EXPECT_FALSE(budget.TakeStretchNotice());

    // No limit: nobody waits.
    QueryBudget open(0);
    const auto before = Clock::now();
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(open.Acquire({}));
    EXPECT_LT(Clock::now() - before, 50ms);
    EXPECT_FALSE(open.TakeStretchNotice());

    // A stop ends the wait for a slot.
    QueryBudget slow(1);
    // Uses up the free first slot; the next one is due a second later.
    ASSERT_TRUE(slow.Acquire({}));
    std::stop_source stop;
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    // The stop arrives after 50 ms. If it were ignored, Acquire would get its slot after about a
    // second and return true.
    EXPECT_FALSE(slow.Acquire(stop.get_token()));
    stopper.join();
}

// Four other routes ask the default budget without pause; a query is aimed at a moment ahead.
// Without a reservation it would wait behind the others (up to four slots, 800 ms).
TEST(QueryBudget, TheQueryAimedAtAnOpeningGoesAtItsMomentAndTheWholeSecondStillHolds) {
    QueryBudget budget(5);
    std::mutex mutex;
    std::vector<Clock::time_point> slots;
    auto note = [&] {
        std::lock_guard lock(mutex);
        slots.push_back(Clock::now());
    };
    std::stop_source stop;
    std::vector<std::jthread> others;
    for (int route = 0; route < 4; ++route) {
        others.emplace_back([&] {
            while (budget.Acquire(stop.get_token()))
                note();
        });
    }
    std::this_thread::sleep_for(300ms); // the line is full
    const auto at = Clock::now() + 700ms;
    QueryBudget::Reservation held(budget, at);
    std::this_thread::sleep_until(at);
    ASSERT_TRUE(budget.Acquire({}, nullptr, true));
    note();
    EXPECT_LT(Clock::now() - at, 30ms);
    // Two quick re-asks in its second are not held to the budget's pace.
    for (int again = 0; again < 2; ++again) {
        std::this_thread::sleep_for(20ms);
        const auto asked = Clock::now();
        ASSERT_TRUE(budget.Acquire({}, nullptr, true));
        note();
        EXPECT_LT(Clock::now() - asked, 15ms);
    }
    held.Release();
    std::this_thread::sleep_for(1600ms);
    stop.request_stop();
    others.clear();

    std::sort(slots.begin(), slots.end());
    // The others went on after the release, and no second held more than five queries (a little
    // room for the time between a slot and its note).
    EXPECT_GE(std::count_if(slots.begin(), slots.end(), [&](auto t) { return t > at + 100ms; }), 4);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto inSecond = std::count_if(slots.begin() + static_cast<long>(i), slots.end(),
                                            [&](auto t) { return t - slots[i] < 980ms; });
        EXPECT_LE(inSecond, 5) << "from slot " << i;
    }
    // Outside a reservation an aimed caller waits in line like the others.
    QueryBudget slow(2);
    ASSERT_TRUE(slow.Acquire({}));
    const auto before = Clock::now();
    ASSERT_TRUE(slow.Acquire({}, nullptr, true));
    EXPECT_GE(Clock::now() - before, 450ms);
}

QueryReply Trains() {
    return QueryReply{R"({"data":{"result":["x|G1"]},"status":true})", true, Pushback::None};
}

// Ten workers ask the same route for answers at a pause of 100 ms. Whoever finds a new answer due
// sends the request, and the others take its result, so the number of requests follows the pause
// and not the number of workers.
TEST(QueryStream, WorkersOfOneRouteShareOneRequestPerPause) {
    std::atomic<int> sent{0};
    QueryBudget budget(0);
    std::vector<std::string> log;
    QueryStreams streams(
        [&](const QueryRoute&, std::stop_token) {
            ++sent;
            // Gives the request some length, so that other workers ask while it is still under
            // way.
            std::this_thread::sleep_for(5ms);
            return Trains();
        },
        budget, [&](const std::string& line) { log.push_back(line); });
    const QueryRoute route{"2026-12-20", "VNP", "AOH", 0, 0};
    constexpr int kWorkers = 10;
    std::atomic<int> answers{0};
    std::vector<std::jthread> workers;
    const auto start = Clock::now();
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            const std::shared_ptr<QueryStream> stream = streams.Join(route);
            EXPECT_EQ(streams.Count(), 1u);
            std::uint64_t seen = 0;
            while (Clock::now() - start < 1000ms) {
                // Next returns an answer numbered above the one passed in. Starting from 0 accepts
                // the first answer, and passing the last number on keeps a worker from getting the
                // same answer twice.
                const auto answer = stream->Next({}, seen, 100ms);
                ASSERT_TRUE(answer);
                ASSERT_GT(answer->number, seen);
                // No answer older than one pause (with room for a loaded machine).
                EXPECT_LE(Clock::now() - answer->sentAt, 400ms);
                seen = answer->number;
                ++answers;
            }
        });
    }
    // Destroying the jthreads joins them, so the counters are final and the workers' stream
    // pointers are gone before the checks below.
    workers.clear();
    // About one request per 100 ms for all ten, not ten.
    EXPECT_GE(sent.load(), 4);
    // A second at one request per 100 ms makes about 10. The lower bound is loose because a loaded
    // machine may send fewer.
    EXPECT_LE(sent.load(), 12);
    EXPECT_GE(answers.load(), kWorkers * 4);
    // The collection does not keep a stream alive by itself: it ends with the last worker that
    // holds it.
    EXPECT_EQ(streams.Count(), 0u);
    EXPECT_TRUE(log.empty());
    // Another route gets a stream of its own.
    auto a = streams.Join(route);
    // Only the fourth field differs, which is enough to make it another route.
    auto b = streams.Join(QueryRoute{"2026-12-20", "VNP", "AOH", 1, 0});
    EXPECT_NE(a, b);
    EXPECT_EQ(a, streams.Join(route));
}

// A single worker asks at a 10 ms pace while requests two to four are pushed back. The waits then
// come from the Backoff passed in, and a normal answer brings the pace back. Pushed-back replies
// are still delivered and numbered, so the caller sees them too.
TEST(QueryStream, PushbackWaitsLongerEachTimeAndIsLoggedAtStartAndEndOnly) {
    std::atomic<int> sent{0};
    QueryBudget budget(0);
    std::vector<std::string> log;
    QueryStream stream(
        QueryRoute{"2026-12-20", "VNP", "AOH", 0, 0},
        [&](const QueryRoute&, std::stop_token) {
            // Pushed back on the second, third and fourth request.
            const int n = ++sent;
            // Requests count from 1 and the loop below from 0, so n from 2 to 4 matches i from 1
            // to 3.
            return n >= 2 && n <= 4 ? QueryReply{"", true, Pushback::Busy} : Trains();
        },
        budget, [&](const std::string& line) { log.push_back(line); }, Backoff(100ms, 1000ms, 3));
    std::uint64_t seen = 0;
    std::vector<Clock::time_point> times;
    for (int i = 0; i < 5; ++i) {
        const auto answer = stream.Next({}, seen, 10ms);
        ASSERT_TRUE(answer);
        seen = answer->number;
        times.push_back(answer->sentAt);
        EXPECT_EQ(answer->reply->pushback, i >= 1 && i <= 3 ? Pushback::Busy : Pushback::None);
    }
    // 10 ms pace, then waits of about 100, 200 and 400 ms (jitter takes up to a fifth).
    EXPECT_LT(times[1] - times[0], 60ms);
    // The lower limits here are 8/10 of the steps 100, 200 and 400 ms, the most that jitter may
    // take off.
    EXPECT_GE(times[2] - times[1], 80ms);
    EXPECT_GE(times[3] - times[2], 160ms);
    EXPECT_GE(times[4] - times[3], 320ms);
    // One line for the first pushback and one for the recovery; the second and third pushback add
    // nothing.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("网络繁忙"), std::string::npos);
    EXPECT_NE(log[0].find("VNP→AOH"), std::string::npos);
    EXPECT_NE(log[1].find("恢复"), std::string::npos);
}

// Waits until stopped or `most` has passed.
void HoldFor(const std::stop_token& stop, std::chrono::milliseconds most) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, most, [] { return false; });
}

// A site whose request number `held` (counted in `sent` from 1) is held `holdFor`, then answers
// what is by then an old view; every other request gives the trains.
auto HoldingSite(std::atomic<int>& sent, int held, std::chrono::milliseconds holdFor) {
    return [&sent, held, holdFor](const QueryRoute&, std::stop_token stop) {
        if (++sent == held) {
            HoldFor(stop, holdFor);
            return QueryReply{"held", true, Pushback::None};
        }
        return Trains();
    };
}

TEST(QueryStream, AStoppedWorkersRequestRunsOnForTheOthers) {
    QueryBudget budget(0);
    std::atomic<int> sent{0};
    QueryStream stream(
        QueryRoute{"2026-12-20", "VNP", "AOH", 0, 0},
        [&](const QueryRoute&, std::stop_token stop) {
            // The first request takes a while; its worker is stopped meanwhile.
            if (++sent == 1) {
                HoldFor(stop, 150ms);
            }
            return Trains();
        },
        budget, [](const std::string&) {});
    std::stop_source first;
    std::thread stopped([&] { EXPECT_FALSE(stream.Next(first.get_token(), 0, 10ms)); });
    while (sent.load() == 0)
        std::this_thread::yield();
    std::optional<StreamAnswer> got;
    std::thread other([&] { got = stream.Next({}, 0, 10ms); });
    std::this_thread::sleep_for(30ms);
    first.request_stop();
    stopped.join();
    other.join();
    // The other worker read the stopped worker's request: nothing was sent twice.
    ASSERT_TRUE(got);
    EXPECT_EQ(got->number, 1u);
    EXPECT_EQ(sent.load(), 1);
}

TEST(QueryStream, AWorkerAloneOnItsRouteAsksAgainWhileItsRequestIsHeld) {
    QueryBudget budget(0);
    std::atomic<int> sent{0};
    QueryStream stream(QueryRoute{"2026-12-20", "VNP", "AOH", 0, 0}, HoldingSite(sent, 1, 3000ms),
                       budget, [](const std::string&) {});
    const auto start = Clock::now();
    const auto answer = stream.Next({}, 0, 50ms);
    const auto took = Clock::now() - start;
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->reply->answer, Trains().answer);
    EXPECT_EQ(sent.load(), 2);
    // Asked again once the request counted as held, not after the site let it go.
    EXPECT_GE(took, QueryStream::kHeldAfter);
    EXPECT_LT(took, 1000ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

TEST(QueryStream, AHeldRequestLetsTheNextWorkerAskAgainAndItsLateAnswerIsDropped) {
    QueryBudget budget(0);
    std::atomic<int> sent{0};
    QueryStream stream(QueryRoute{"2026-12-20", "VNP", "AOH", 0, 0}, HoldingSite(sent, 2, 1500ms),
                       budget, [](const std::string&) {});
    constexpr int kWorkers = 3;
    std::atomic<int> answersDuringHold{0};
    std::atomic<int> heldSeen{0};
    const auto start = Clock::now();
    std::vector<std::jthread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&] {
            std::uint64_t seen = 0;
            while (Clock::now() - start < 2000ms) {
                const auto answer = stream.Next({}, seen, 50ms);
                ASSERT_TRUE(answer);
                ASSERT_GT(answer->number, seen);
                seen = answer->number;
                heldSeen += answer->reply->answer == "held" ? 1 : 0;
                const auto at = Clock::now() - start;
                answersDuringHold += at > 400ms && at < 1400ms ? 1 : 0;
            }
        });
    }
    workers.clear();
    // The route went on being asked while the one request was held (every 50 ms, but for the
    // 200 ms before the hold counts as one).
    EXPECT_GE(answersDuringHold.load(), kWorkers * 5);
    // The held answer came after newer ones: nobody read it.
    EXPECT_EQ(heldSeen.load(), 0);
}

TEST(QueryStream, HeldRequestsPileUpToAFewAtMost) {
    QueryBudget budget(0);
    std::atomic<int> inFlight{0}, most{0};
    std::optional<QueryStream> stream;
    stream.emplace(
        QueryRoute{"2026-12-20", "VNP", "AOH", 0, 0},
        [&](const QueryRoute&, std::stop_token stop) {
            const int now = ++inFlight;
            for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
            }
            HoldFor(stop, 60000ms); // the site answers nothing
            --inFlight;
            return QueryReply{};
        },
        budget, [](const std::string&) {});
    std::stop_source stop;
    std::vector<std::jthread> workers;
    for (int w = 0; w < 10; ++w)
        workers.emplace_back([&] { EXPECT_FALSE(stream->Next(stop.get_token(), 0, 20ms)); });
    std::this_thread::sleep_for(QueryStream::kHeldAfter * (QueryStream::kMostInFlight + 3));
    EXPECT_EQ(most.load(), QueryStream::kMostInFlight);
    stop.request_stop();
    workers.clear();
    // The workers left: the stream's end ends the requests still held.
    const auto ending = Clock::now();
    stream.reset();
    EXPECT_LT(Clock::now() - ending, 1000ms);
    EXPECT_EQ(inFlight.load(), 0);
}

} // namespace
} // namespace ta
