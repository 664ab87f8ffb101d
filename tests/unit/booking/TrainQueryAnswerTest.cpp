/*
 * Pins how ReadTrainQueryAnswer sorts a raw answer into trains, a message from the site, or no
 * answer at all. Captured answers and short texts written here go through Read(), which supplies
 * the built-in station table. The kind matters because an empty train list is a valid result,
 * while a broken answer also leaves the list empty.
 */
#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/TrainQueryAnswer.h"

namespace ta {
namespace {

using test::Fixture;

// Used whole as a good answer and cut short as a broken one.
constexpr const char* kZ49 = "leftTicket_query__one_train_Z49_HKN_CUW_2019-01.txt";

TrainQueryAnswer Read(std::string_view answer) {
    return ReadTrainQueryAnswer(answer, StationTable::BuiltIn());
}

TEST(TrainQueryAnswer, TrainListsAreTrainsEvenWhenEmpty) {
    const TrainQueryAnswer z49 = Read(Fixture(kZ49));
    EXPECT_EQ(z49.kind, TrainQueryKind::Trains);
    // Stops here on an empty list, since trains[0] is read next.
    ASSERT_EQ(z49.trains.size(), 1u);
    EXPECT_EQ(z49.trains[0].trainCode, "Z49");
    EXPECT_TRUE(z49.message.empty());

    // A day without trains is an answer: an empty list, compact or spaced.
    for (const char* empty : {R"({"data":{"flag":"1","map":{},"result":[]},"status":true})",
                              "{\"data\":{\"result\":[ \r\n ]},\"status\":true}"}) {
        const TrainQueryAnswer read = Read(empty);
        EXPECT_EQ(read.kind, TrainQueryKind::Trains) << empty;
        EXPECT_TRUE(read.trains.empty()) << empty;
    }
}

TEST(TrainQueryAnswer, SiteRefusalCarriesItsText) {
    const TrainQueryAnswer read = Read(Fixture("leftTicket_query__illegal_request_2017.txt"));
    EXPECT_EQ(read.kind, TrainQueryKind::SiteMessage);
    EXPECT_EQ(read.message, "非法请求");
    EXPECT_TRUE(read.trains.empty());
}

// Whatever does not read as a query answer must not become "0 trains".
TEST(TrainQueryAnswer, AnythingElseIsNoAnswer) {
    const std::string z49 = Fixture(kZ49);
    // The searched text is 9 characters long, so 31 characters remain after the opening bracket
    // and the list is never closed.
    const std::string cutInList = z49.substr(0, z49.find("result\":[") + 40);
    const std::string cases[] = {
        "",
        "<html><head><title>500 Internal Server Error</title></head><body></body></html>",
        std::string("\x8b\x1f\x03garbage\xff|result|", 18),
        cutInList,
        Fixture("leftTicket_query__wrong_endpoint_c_url_redirect_2017.txt"),
    };
    for (const std::string& answer : cases) {
        const TrainQueryAnswer read = Read(answer);
        // Only the kind tells this from a day without trains, as both lists are empty.
        EXPECT_EQ(read.kind, TrainQueryKind::NoAnswer) << answer;
        EXPECT_TRUE(read.trains.empty()) << answer;
        EXPECT_TRUE(read.message.empty()) << answer;
    }
}

} // namespace
} // namespace ta
