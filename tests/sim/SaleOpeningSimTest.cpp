// The practice site's clock, its sale openings and its cached answers, over real HTTP.
#include "SimServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "booking/SaleState.h"
#include "booking/TrainQueryAnswer.h"

namespace ta::test {
namespace {

using nlohmann::json;

// Checks answers that depend on time, from a site whose clock is the machine's plus a skew the
// test sets. Tests prepare the site through SimServer, fetch a train list with Query and pick one
// train out with Row; SaleKindOf and SaleOpeningMs then interpret its fields. MachineMs gives
// milliseconds since 1970, and adding the skew to it gives the expected site time. Where an
// opening is relative to loading, the skew is set before the scenario is loaded.
std::int64_t MachineMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Seconds since 1970 of an HTTP date, -1 when unreadable.
std::int64_t DateSeconds(const std::string& header) {
    // Zeroed first because strptime fills only the fields its format names, while timegm reads
    // others too.
    std::tm tm{};
    if (strptime(header.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm) == nullptr)
        return -1;
    // Reads the fields as UTC; mktime would shift the result by the machine's time zone.
    return timegm(&tm);
}

class SaleOpeningSim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.Ok()); }

    httplib::Result Query(const std::string& date, const std::string& from = "VNP",
                          const std::string& to = "AOH") {
        httplib::Client client(sim.Origin());
        return client.Get("/otn/leftTicket/query?leftTicketDTO.train_date=" + date +
                          "&leftTicketDTO.from_station=" + from +
                          "&leftTicketDTO.to_station=" + to + "&purpose_codes=ADULT");
    }
    TrainRow Row(const httplib::Result& answer, const std::string& code) {
        TrainRow row;
        EXPECT_TRUE(answer);
        if (answer) {
            EXPECT_TRUE(ReadOneTrain(answer->body, code, row).Found()) << answer->body;
        }
        return row;
    }

    SimServer sim;
};

TEST_F(SaleOpeningSim, SkewedClockIsReadInEveryDateHeader) {
    ASSERT_TRUE(sim.LoadScenario(MinimalScenario()));
    ASSERT_TRUE(sim.SetClockSkew(7300));
    const json clock = json::parse(sim.Control("GET", "/sim/clock"));
    EXPECT_EQ(clock["skewMs"], 7300);
    EXPECT_NEAR(clock["siteMs"].get<double>(), static_cast<double>(MachineMs() + 7300), 1000);

    httplib::Client client(sim.Origin());
    for (const std::string path : {"/otn/leftTicket/init", "/otn/no/such/page", "/sim/health"}) {
        const auto before = MachineMs();
        const httplib::Result answer = client.Get(path);
        ASSERT_TRUE(answer) << path;
        ASSERT_TRUE(answer->has_header("Date")) << path;
        const std::int64_t date = DateSeconds(answer->get_header_value("Date"));
        // Whole seconds of the site's clock, cut off rather than rounded.
        EXPECT_GE(date * 1000, (before + 7300) / 1000 * 1000 - 1000) << path;
        EXPECT_LE(date * 1000, MachineMs() + 7300) << path;
    }
    ASSERT_TRUE(sim.SetClockSkew(-2500));
    EXPECT_NEAR(static_cast<double>(sim.SiteNowMs()), static_cast<double>(MachineMs() - 2500),
                1000);
}

TEST_F(SaleOpeningSim, TrainFlipsAtItsOpeningOnTheSitesClock) {
    // The site's clock is 5 s behind the machine's: the opening is 1.5 s ahead on it.
    ASSERT_TRUE(sim.SetClockSkew(-5000));
    json scenario = MinimalScenario();
    scenario["trains"][0]["opensAfterMs"] = 1500;
    // Until the opening the first two show as * whatever their count, but -- stays --, since the
    // train has no such seats to sell.
    scenario["trains"][0]["seats"] = {{"M", 4}, {"O", "有"}, {"W", "--"}};
    ASSERT_TRUE(sim.LoadScenario(scenario));
    const std::int64_t loaded = sim.SiteNowMs();

    const TrainRow before = Row(Query(Today(1)), "G1");
    EXPECT_EQ(before.canBuy, "IS_TIME_NOT_BUY");
    EXPECT_EQ(before.secretStr, "");
    EXPECT_EQ(before.firstClassSeats, "*");
    EXPECT_EQ(before.secondClassSeats, "*");
    EXPECT_EQ(before.noSeats, "--");
    EXPECT_EQ(SaleKindOf(before), SaleKind::NotYetOnSale);
    const std::optional<std::int64_t> opening = SaleOpeningMs(before.buttonText, loaded);
    ASSERT_TRUE(opening) << before.buttonText;
    EXPECT_EQ(*opening % 1000, 0);
    // The opening falls on a whole second, so up to 999 ms may be added to the 1500. Loaded at
    // 10600, it is due at 12100 and moves up to 13000, under the limit of 13200.
    EXPECT_GE(*opening, loaded + 1500);
    EXPECT_LT(*opening, loaded + 2600);

    // Every answer sent before the opening on the site's clock shows 起售, every one after it
    // can be ordered.
    bool flipped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flipped && std::chrono::steady_clock::now() < deadline) {
        // Both times are on the site's clock, so the 5000 must match the skew set above. The site
        // answers somewhere between them: with an opening at 12000, a request sent at 11990 and
        // answered at 12010 may rightly show either state, and neither check applies.
        const std::int64_t sent = MachineMs() - 5000;
        const TrainRow row = Row(Query(Today(1)), "G1");
        const std::int64_t answered = MachineMs() - 5000;
        if (answered < *opening) {
            EXPECT_EQ(SaleKindOf(row), SaleKind::NotYetOnSale);
        }
        if (sent >= *opening) {
            EXPECT_EQ(SaleKindOf(row), SaleKind::Bookable);
        }
        flipped = SaleKindOf(row) == SaleKind::Bookable;
        if (flipped) {
            EXPECT_EQ(row.buttonText, "预订");
            EXPECT_EQ(row.firstClassSeats, "4");
            EXPECT_EQ(row.secondClassSeats, "有");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(flipped);
}

TEST_F(SaleOpeningSim, OpeningOnAnotherDayNamesTheDay) {
    json scenario = MinimalScenario();
    scenario["trains"][0]["opens"] = Today(2) + " 18:00";
    scenario["trains"][0]["opensDate"] = "+3";
    ASSERT_TRUE(sim.LoadScenario(scenario));
    const TrainRow row = Row(Query(Today(3)), "G1");
    // The day number before this text changes with the date of the run, so the search starts after
    // it.
    EXPECT_NE(row.buttonText.find("日<br/>18点起售"), std::string::npos) << row.buttonText;
    // Other dates of the train are on sale.
    EXPECT_EQ(SaleKindOf(Row(Query(Today(1)), "G1")), SaleKind::Bookable);
}

TEST_F(SaleOpeningSim, CachedAnswersAreStaleWithAnOlderDate) {
    json scenario = MinimalScenario();
    scenario["trains"][0]["seats"] = {{"O", 0}};
    ASSERT_TRUE(sim.LoadScenario(scenario));
    ASSERT_EQ(sim.Control("POST", "/sim/cache", R"({"ageMs":2500})").find("\"ok\":true") !=
                  std::string::npos,
              true);
    const httplib::Result first = Query(Today(1));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->get_header_value("X-Cache"), "MISS");
    EXPECT_EQ(Row(first, "G1").secondClassSeats, "无");
    ASSERT_TRUE(sim.Release({{"train", "G1"}, {"seats", {{"O", 5}}}}));
    // Age counts whole seconds, so the wait must pass 1000 ms for it to reach 1, yet stay below
    // the 2500 ms the cache keeps an answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));

    const httplib::Result hit = Query(Today(1));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->get_header_value("X-Cache"), "HIT");
    EXPECT_GE(std::stoi(hit->get_header_value("Age", 0)), 1);
    // A hit repeats the Date of the stored answer, so a client that reads the site's clock from it
    // must add Age or it will be behind.
    EXPECT_EQ(hit->get_header_value("Date"), first->get_header_value("Date"));
    EXPECT_EQ(Row(hit, "G1").secondClassSeats, "无"); // the count before the release

    // Past its age the cache asks the site again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // 1100 and 1500 ms make at least 2600 since the first answer, just over the cache's 2500.
    const httplib::Result fresh = Query(Today(1));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->get_header_value("X-Cache"), "MISS");
    EXPECT_FALSE(fresh->has_header("Age"));
    EXPECT_EQ(Row(fresh, "G1").secondClassSeats, "5");
}

TEST_F(SaleOpeningSim, DemoHasATrainOpeningTwoMinutesAfterStart) {
    ASSERT_TRUE(sim.LoadDemo());
    const std::int64_t now = sim.SiteNowMs();
    const TrainRow row = Row(Query(Today(1), "VNP", "HGH"), "G7");
    EXPECT_EQ(SaleKindOf(row), SaleKind::NotYetOnSale);
    const std::optional<std::int64_t> opening = SaleOpeningMs(row.buttonText, now);
    ASSERT_TRUE(opening) << row.buttonText;
    // The tolerance covers both the opening's rounding to a whole second and the time that passes
    // between loading the demo and reading the clock.
    EXPECT_NEAR(static_cast<double>(*opening - now), 120000.0, 1500.0);
}

} // namespace
} // namespace ta::test
