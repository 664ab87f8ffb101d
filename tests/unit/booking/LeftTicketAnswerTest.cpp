#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/LeftTicketAnswer.h"
#include "booking/TrainQueryAnswer.h"
#include "text/TextOps.h"

namespace ta {
namespace {

using test::Fixture;

constexpr const char* kMaintenance =
    "leftTicket_queryZ__maintenance_window_secretStr_null_2017-12.txt";
constexpr const char* kNightTrains = "leftTicket_queryZ__two_night_trains_NJH_SHH_2018-01.txt";
constexpr const char* kZ49 = "leftTicket_query__one_train_Z49_HKN_CUW_2019-01.txt";

std::vector<TrainRow> Rows(std::string_view answer) {
    std::vector<TrainRow> rows;
    ParseTrainRows(answer, StationTable::BuiltIn(), rows);
    return rows;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(LeftTicketAnswer, ResultListedBeforeOtherKeysKeepsEveryTrain) {
    // Here "result" comes first in "data"; cutting at the next "]}" would lose every train.
    const std::vector<TrainRow> rows = Rows(Fixture(kMaintenance));
    ASSERT_EQ(rows.size(), 3u);
    const TrainRow& k830 = rows[0];
    EXPECT_EQ(k830.secretStr, "null");
    EXPECT_EQ(k830.trainNo, "630000K8270J");
    EXPECT_EQ(k830.trainCode, "K830");
    EXPECT_EQ(k830.fromTelecode, "YLZ");
    EXPECT_EQ(k830.fromStation, "玉林");
    EXPECT_EQ(k830.toTelecode, "YSZ");
    EXPECT_EQ(k830.toStation, "宜州");
    EXPECT_EQ(k830.departTime, "01:56");
    EXPECT_EQ(k830.arriveTime, "07:32");
    EXPECT_EQ(k830.duration, "05:36");
    EXPECT_EQ(k830.canBuy, "IS_TIME_NOT_BUY");
    EXPECT_EQ(k830.leftTicket, "kAuTOa9voM1dgeVeuCE%2BgTGhGBS1ajOaV2pzerPZJExDnkfAaLUs0VLgiM8%3D");
    EXPECT_EQ(k830.trainLocation, "QZ");
    EXPECT_EQ(k830.softSleepers, "13");
    EXPECT_EQ(k830.noSeats, "无");
    EXPECT_EQ(k830.hardSleepers, "11");
    EXPECT_EQ(k830.hardSeats, "有");
    EXPECT_EQ(k830.secondClassSeats, "");
    EXPECT_EQ(k830.businessSeats, "");
    EXPECT_EQ(rows[1].trainCode, "5538");
    EXPECT_EQ(rows[2].trainCode, "K872");
    EXPECT_EQ(rows[2].trainLocation, "Z1");
}

TEST(LeftTicketAnswer, ArrayEndsAtItsOwnBracketLikeTheOldCutWhenResultIsLast) {
    for (const char* name : {kNightTrains, kZ49}) {
        const std::string answer = Fixture(name);
        // In these two fixtures the list is the last key, so a plain cut at "]}" is right and
        // serves as the measure for the bracket search.
        EXPECT_EQ(ResultArrayText(answer), TextBetween(answer, "result\":[", "]}")) << name;
    }
    // A "]" inside an entry does not end the list.
    EXPECT_EQ(ResultArrayText(R"({"result":["a]b|c","d"],"flag":"1"})"), R"("a]b|c","d")");
    // An empty list, a list that is never closed and a missing list all give the same empty text.
    EXPECT_EQ(ResultArrayText(R"({"result":[],"flag":"1"})"), "");
    EXPECT_EQ(ResultArrayText(R"({"result":["never closed")"), "");
    EXPECT_EQ(ResultArrayText(R"({"status":false})"), "");
}

TEST(LeftTicketAnswer, WhiteSpaceAroundTheSeparatorsIsNoTrain) {
    // The same answers as a proxy or mirror re-formats them: JSON white space between entries.
    for (const char* name : {kMaintenance, kNightTrains}) {
        const std::string answer = Fixture(name);
        const std::vector<TrainRow> compact = Rows(answer);
        // With fewer than two entries there would be no separator to re-format, and the test would
        // prove nothing.
        ASSERT_GE(compact.size(), 2u) << name;
        for (const std::string separator : {",\n    ", " , ", "\r\n,\r\n\t"}) {
            const std::string reformatted = ReplaceAll(answer, "\",\"", "\"" + separator + "\"");
            // Makes sure the replacement really changed the text; otherwise the answer would be
            // compared with itself.
            ASSERT_NE(reformatted, answer);
            const std::vector<TrainRow> rows = Rows(reformatted);
            ASSERT_EQ(rows.size(), compact.size()) << name;
            // Compares whole rows, so a blank that slipped into any compared field would show, not
            // just a wrong count.
            EXPECT_TRUE(rows == compact) << name;
        }
    }
    // Anything else between two entries is still kept as the site's answer has it.
    EXPECT_EQ(ResultEntries(R"("a|b",x,"c|d")").size(), 3u);
}

TEST(LeftTicketAnswer, NightTrainsGetStationNames) {
    const std::vector<TrainRow> rows = Rows(Fixture(kNightTrains));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].trainCode, "K1511");
    EXPECT_EQ(rows[0].fromStation, "南京");
    EXPECT_EQ(rows[0].toStation, "上海南");
    EXPECT_EQ(rows[0].canBuy, "Y");
    EXPECT_EQ(rows[0].hardSleepers, "8");
    EXPECT_EQ(rows[0].softSleepers, "10");
    // Only the start and the end of the long value are compared, which is enough to catch a cut on
    // either side.
    EXPECT_TRUE(rows[0].secretStr.starts_with("R%2FU5fJP%2FaKGB0pbO5JdQK"));
    EXPECT_TRUE(rows[0].secretStr.ends_with("PH2I%3D"));
    EXPECT_EQ(rows[1].trainCode, "K8351");
    EXPECT_EQ(rows[1].trainLocation, "H3");
}

TEST(LeftTicketAnswer, OneTrainWithEmptySecretStr) {
    const std::vector<TrainRow> rows = Rows(Fixture(kZ49));
    ASSERT_EQ(rows.size(), 1u);
    // A train that cannot be bought still gives a full row; the empty first field must not shift
    // the ones after it.
    EXPECT_EQ(rows[0].secretStr, "");
    EXPECT_EQ(rows[0].canBuy, "N");
    EXPECT_EQ(rows[0].fromStation, "汉口");
    EXPECT_EQ(rows[0].toStation, "重庆北");
    EXPECT_EQ(rows[0].trainLocation, "P4");
}

TEST(LeftTicketAnswer, RefusalsGiveNoTrains) {
    std::vector<TrainRow> rows(1);
    ParseTrainRows(Fixture("leftTicket_query__illegal_request_2017.txt"), StationTable::BuiltIn(),
                   rows);
    EXPECT_EQ(rows.size(), 1u);
    // The redirect answer has neither a message nor a result: no trains.
    EXPECT_TRUE(Rows(Fixture("leftTicket_query__wrong_endpoint_c_url_redirect_2017.txt")).empty());
    EXPECT_TRUE(Rows("").empty());
}

TEST(LeftTicketAnswer, ShortOrOddEntriesNeverCrash) {
    // Counted from 0, field 3 is the train code and fields 6 and 7 are the two telecodes. The
    // first entry ends there, so times and location, which come later, have to be empty.
    const std::vector<TrainRow> rows =
        Rows(R"({"data":{"result":["s|x|no|G1|a|b|BJP|ZZZ","   ","only"]}})");
    ASSERT_EQ(rows.size(), 2u); // the blank entry is not collected
    EXPECT_EQ(rows[0].trainCode, "G1");
    EXPECT_EQ(rows[0].fromStation, "北京");
    EXPECT_EQ(rows[0].toStation, "ZZZ"); // unknown code stands for the name
    EXPECT_EQ(rows[0].departTime, "");
    EXPECT_EQ(rows[0].trainLocation, "");
    // An entry without any "|" is all first field, and that is secretStr.
    EXPECT_EQ(rows[1].secretStr, "only");
    EXPECT_EQ(rows[1].trainCode, "");
}

TEST(LeftTicketAnswer, OneTrainIsFoundByItsCodeWithTelecodes) {
    const std::string answer = Fixture(kNightTrains);
    TrainRow row;
    EXPECT_TRUE(ReadOneTrain(answer, "K8351", row).Found());
    EXPECT_EQ(row.trainCode, "K8351");
    EXPECT_EQ(row.fromStation, "NJH");
    EXPECT_EQ(row.toStation, "SNH");
    EXPECT_TRUE(ReadOneTrain(Fixture(kMaintenance), "K872", row).Found());
    EXPECT_EQ(row.trainNo, "710000K8720E");
}

// Only a whole list that holds the train finds it; the row is filled only then. A list without
// it, the site's refusal (even one whose words read "成功") and an answer that is no list are
// told apart, so a spoiled answer is not taken for a train gone from the list.
TEST(LeftTicketAnswer, OneTrainReadsAsItsKind) {
    struct Case {
        const char* name;
        std::string answer;
        TrainLookupKind kind;
        std::string message;
    };
    const Case cases[] = {
        {"not listed", Fixture(kNightTrains), TrainLookupKind::NotListed, ""},
        {"empty list", R"({"data":{"result":[],"flag":"1"},"status":true})",
         TrainLookupKind::NotListed, ""},
        {"refusal", Fixture("leftTicket_query__illegal_request_2017.txt"),
         TrainLookupKind::SiteMessage, "非法请求"},
        {"refusal saying success",
         R"({"data":{"result":["s1|x|24000000G1010C|G1|VNP|AOH|VNP|AOH"]},"messages":["成功"]})",
         TrainLookupKind::SiteMessage, "成功"},
        {"cut off", R"({"data":{"result":["s1|x|24000000G1010C|G1|VNP|AOH|VNP|AOH",)",
         TrainLookupKind::NoAnswer, ""},
        {"redirect", Fixture("leftTicket_query__wrong_endpoint_c_url_redirect_2017.txt"),
         TrainLookupKind::NoAnswer, ""},
        {"nothing", "", TrainLookupKind::NoAnswer, ""},
    };
    for (const Case& c : cases) {
        TrainRow untouched;
        untouched.trainCode = "keep";
        const TrainLookup found = ReadOneTrain(c.answer, "G1", untouched);
        EXPECT_EQ(found.kind, c.kind) << c.name;
        EXPECT_EQ(found.message, c.message) << c.name;
        EXPECT_EQ(untouched.trainCode, "keep") << c.name;
    }
}

// A train whose code or number merely holds the wanted code is not the wanted train.
TEST(LeftTicketAnswer, OneTrainMatchesTheWholeTrainCode) {
    const std::string answer = R"({"data":{"result":["s101|x|24000000G10106|G101|VNP|AOH|VNP|AOH",)"
                               R"("s1|x|24000000G1010C|G1|VNP|AOH|VNP|AOH"]}})";
    TrainRow row;
    EXPECT_TRUE(ReadOneTrain(answer, "G1", row).Found());
    EXPECT_EQ(row.trainCode, "G1");
    EXPECT_EQ(row.secretStr, "s1");
    EXPECT_EQ(ReadOneTrain(answer, "G10", row).kind, TrainLookupKind::NotListed);
}

TEST(LeftTicketAnswer, EachStationTextIsReducedOnItsOwn) {
    // What follows the last "|" is the code: "a|b|SHH" gives "SHH" and "北京|" gives an empty text.
    // Without a "|" the text is returned as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"北京|BJP", "BJP"}, {"BJP", "BJP"}, {"上海", "上海"},
        {"a|b|SHH", "SHH"},  {"", ""},       {"北京|", ""},
    };
    for (const auto& [text, code] : cases) {
        EXPECT_EQ(StationCodeOf(text), code) << text;
    }
    // A chosen departure with a typed arrival sends both, the typed one percent-encoded.
    EXPECT_EQ(LeftTicketQueryPath(0, "2018-12-24", "北京|BJP", "上海"),
              "/otn/leftTicket/query?leftTicketDTO.train_date=2018-12-24"
              "&leftTicketDTO.from_station=BJP&leftTicketDTO.to_station=%E4%B8%8A%E6%B5%B7"
              "&purpose_codes=ADULT");
    // The first argument picks the kind of passenger: 0 gave ADULT above, 1 gives 0X00 here.
    EXPECT_EQ(LeftTicketQueryPath(1, "2018-12-24", "BJP", "上海|SHH"),
              "/otn/leftTicket/query?leftTicketDTO.train_date=2018-12-24"
              "&leftTicketDTO.from_station=BJP&leftTicketDTO.to_station=SHH"
              "&purpose_codes=0X00");
    // Text that could add query keys stays a value.
    EXPECT_EQ(LeftTicketQueryPath(0, "2018-12-24", "A&x=1", "B"),
              "/otn/leftTicket/query?leftTicketDTO.train_date=2018-12-24"
              "&leftTicketDTO.from_station=A%26x%3D1&leftTicketDTO.to_station=B"
              "&purpose_codes=ADULT");
}

} // namespace
} // namespace ta
