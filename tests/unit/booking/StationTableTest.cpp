/*
 * Pins how the station list is parsed, searched by name or pinyin, and looked up by telecode. Most
 * tests run against the compiled-in list through Table(), so the names, counts and order they
 * expect change with that data; small lists of their own cover broken lines and repeated codes.
 * Search results have the form name|telecode, the same form IsChoice accepts. One test also goes
 * through BookingClient to show that it gives the same answers as the table.
 */
#include <gtest/gtest.h>

#include "booking/BookingClient.h"
#include "booking/StationTable.h"

namespace ta {
namespace {

// This must refer to one lasting table: tests take begin() and end() from separate calls and pass
// them to one algorithm.
const StationTable& Table() {
    return StationTable::BuiltIn();
}

TEST(StationTable, BuiltInListHasEveryLineWithItsFields) {
    const auto& records = Table().Records();
    // Stops the test here if the count is off, since front() and back() need a record to refer to.
    ASSERT_EQ(records.size(), 2751u);
    const StationRecord& first = records.front();
    EXPECT_EQ(first.shortCode, "bjb");
    EXPECT_EQ(first.name, "北京北");
    EXPECT_EQ(first.telecode, "VAP");
    EXPECT_EQ(first.pinyin, "beijingbei");
    EXPECT_EQ(first.initials, "bjb");
    EXPECT_EQ(first.index, 0);
    EXPECT_EQ(records.back().name, "株洲南");
    EXPECT_EQ(records.back().telecode, "KVQ");
    EXPECT_EQ(records.back().index, 2750);
    // The index field in the data equals the position in the list, from 0 to 2750.
    for (std::size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(records[i].index, static_cast<int>(i));
    }
}

TEST(StationTable, NamesWithBlanksAreKeptAsGiven) {
    EXPECT_EQ(Table().NameOf("KEQ"), "海  口东");
    EXPECT_EQ(Table().NameOf("JUQ"), "三  亚");
    EXPECT_EQ(Table().NameOf("FDC"), "包头 东");
    EXPECT_EQ(Table().NameOf("NOG"), "南 昌");
}

TEST(StationTable, ParseSkipsLinesWithoutSixFields) {
    // The second line has two fields and the third has seven, so both are dropped. The last line
    // is read although no line end follows it.
    const StationTable t =
        StationTable::Parse("aaa|甲|AAA|jia|j|0\r\nbroken|line\r\nbbb|乙|BBB|yi|y|1|extra\r\n"
                            "ccc|丙|CCC|bing|b|2");
    ASSERT_EQ(t.Size(), 2u);
    EXPECT_EQ(t.Records()[1].name, "丙");
    // The index is taken from the line and not counted: 丙 is second in the table, at position 1,
    // yet keeps its 2.
    EXPECT_EQ(t.Records()[1].index, 2);
}

// One search and what it must find. Queries with many hits list only the start of the result,
// which still pins the order.
struct SearchCase {
    const char* query;
    StationSearchMode mode;
    std::vector<std::string> expectedFirst; // the first results, in order
    bool exact;                             // the results are exactly expectedFirst
};

TEST(StationTable, SearchFollowsTheModesInTableOrder) {
    const SearchCase cases[] = {
        {"北",
         StationSearchMode::Name,
         {"北京北|VAP", "北京东|BOP", "北京|BJP", "北京南|VNP", "北京西|BXP"},
         false},
        {"上海虹", StationSearchMode::Name, {"上海虹桥|AOH"}, true},
        {"b", StationSearchMode::Pinyin, {}, true},          // one byte: nothing
        {"shhq", StationSearchMode::Pinyin, {}, true},       // initials are not searched
        {"bj北", StationSearchMode::Name, {}, true},         // mixed text against names
        {"北京北京北京", StationSearchMode::Name, {}, true}, // longer than every name
    };
    for (const SearchCase& c : cases) {
        const std::vector<std::string> found = Table().Search(c.query, c.mode);
        if (c.exact) {
            EXPECT_EQ(found, c.expectedFirst) << c.query;
        } else {
            // The three-argument std::equal reads as many results as are expected, so a shorter
            // result must stop the test before that.
            ASSERT_GE(found.size(), c.expectedFirst.size()) << c.query;
            EXPECT_TRUE(std::equal(c.expectedFirst.begin(), c.expectedFirst.end(), found.begin()))
                << c.query;
        }
    }
}

TEST(StationTable, PinyinSearchMatchesPinyinOrShortCodeOnce) {
    const std::vector<std::string> bj = Table().Search("bj", StationSearchMode::Pinyin);
    // 北京 (bji, beijing) matches through both fields but appears once.
    EXPECT_EQ(std::count(bj.begin(), bj.end(), "北京|BJP"), 1);
    // Every record is checked against a plain prefix test, which catches missing stations as well
    // as extra ones. A query of two letters keeps whole telecodes, which a search also matches,
    // out of the picture.
    for (const StationRecord& r : Table().Records()) {
        const bool expected = r.pinyin.starts_with("bj") || r.shortCode.starts_with("bj");
        const bool listed = std::find(bj.begin(), bj.end(), r.name + "|" + r.telecode) != bj.end();
        EXPECT_EQ(listed, expected) << r.name;
    }
    // This one is found by its short code; the longer shhq finds nothing in the table of cases
    // above.
    const std::vector<std::string> shq = Table().Search("shq", StationSearchMode::Pinyin);
    EXPECT_NE(std::find(shq.begin(), shq.end(), "上海虹桥|AOH"), shq.end());
    // Case-sensitive: the caller lower-cases what the traveller typed.
    EXPECT_TRUE(Table().Search("BJ", StationSearchMode::Pinyin).empty());
}

TEST(StationTable, SearchEmptiesTheOutputFirst) {
    // The query is one byte and finds nothing, so only clearing the vector can remove the old
    // entry.
    std::vector<std::string> out{"old"};
    Table().Search("x", StationSearchMode::Pinyin, out);
    EXPECT_TRUE(out.empty());
    CookieJar jar;
    const BookingClient client("http://127.0.0.1:9", HttpSession(jar));
    out = {"old"};
    // The number picks the mode: 1 searches pinyin and 0 searches names.
    client.SearchStations("shq", 1, out);
    EXPECT_EQ(out, Table().Search("shq", StationSearchMode::Pinyin));
    client.SearchStations("上海", 0, out);
    EXPECT_EQ(out, Table().Search("上海", StationSearchMode::Name));
    EXPECT_EQ(out.front(), "上海|SHH");
}

TEST(StationTable, TelecodeIndexGivesTheSameAnswerAsAScan) {
    for (const StationRecord& r : Table().Records()) {
        // The scan stops at the first record with the code, which is the answer the index must
        // give when a code occurs twice.
        const auto first =
            std::find_if(Table().Records().begin(), Table().Records().end(),
                         [&](const StationRecord& s) { return s.telecode == r.telecode; });
        ASSERT_EQ(Table().NameOf(r.telecode), first->name);
    }
    // An unknown code comes back as its own name, whereas FindByTelecode returns null. Lookup is
    // case-sensitive, unlike the telecode match in Search.
    EXPECT_EQ(Table().NameOf("ZZZ"), "ZZZ");
    EXPECT_EQ(Table().NameOf(""), "");
    EXPECT_EQ(Table().FindByTelecode("zzz"), nullptr);
    // First record wins for a code given twice.
    const StationTable twice = StationTable::Parse("aaa|甲|AAA|jia|j|0\r\nbbb|乙|AAA|yi|y|1");
    EXPECT_EQ(twice.NameOf("AAA"), "甲");
}

TEST(StationTable, TelegraphCodeInAnyCaseListsItsStationFirst) {
    // Case is ignored for a whole telecode only; the prefix BJ finds nothing in the test above.
    for (const char* typed : {"bjp", "BJP", "bJp"}) {
        const std::vector<std::string> found = Table().Search(typed, StationSearchMode::Pinyin);
        ASSERT_FALSE(found.empty()) << typed;
        EXPECT_EQ(found.front(), "北京|BJP") << typed;
        EXPECT_EQ(std::count(found.begin(), found.end(), "北京|BJP"), 1) << typed;
    }
    // The pinyin prefixes follow: 白鸡坡's short code is bjp.
    const std::vector<std::string> bjp = Table().Search("bjp", StationSearchMode::Pinyin);
    EXPECT_NE(std::find(bjp.begin(), bjp.end(), "白鸡坡|BBM"), bjp.end());
    // Names are never read as codes.
    EXPECT_TRUE(Table().Search("VNP", StationSearchMode::Name).empty());
}

TEST(StationTable, OnlyATextOfTheListIsAChoice) {
    // Name and code must belong to the same record: 北京南|AOH joins two real halves and is still
    // refused.
    EXPECT_TRUE(Table().IsChoice("北京南|VNP"));
    EXPECT_TRUE(Table().IsChoice("上海虹桥|AOH"));
    for (const char* text : {"", "VNP", "北京南", "北京南|", "|VNP", "北京南|AOH", "北京南|vnp",
                             "北京南|VNP ", "北京|VNP", "bjn"})
        EXPECT_FALSE(Table().IsChoice(text)) << text;
}

} // namespace
} // namespace ta
