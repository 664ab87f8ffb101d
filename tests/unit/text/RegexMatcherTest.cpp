/*
 * Pins down what RegexMatcher finds and how its results are read. Search takes a pattern and a
 * text and replaces the results of the search before; MatchCount, MatchText and SubMatchText then
 * read them by numbers that start at 1. Its return value tells whether the pattern was usable, not
 * whether anything matched. The table covers matching rules, the single tests cover groups, number
 * ranges, failure and reuse, and the last one runs a long pattern over a realistic answer.
 */
#include "text/RegexMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ta {
namespace {

// Empty matches are kept as empty strings, so the result has as many entries as there were
// matches.
std::vector<std::string> AllMatches(const RegexMatcher& m) {
    std::vector<std::string> out;
    for (int i = 1; i <= m.MatchCount(); ++i) {
        out.push_back(m.MatchText(i));
    }
    return out;
}

struct MatchCase {
    // Also becomes the test's name through the lambda at the end of the table, so it must be
    // unique and made of letters, digits or underscores.
    const char* name;
    std::string pattern;
    std::string text;
    std::vector<std::string> matches;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class RegexMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatchTest, FindsEveryMatch) {
    const MatchCase& c = GetParam();
    RegexMatcher m;
    // Holds for the cases without matches too, since finding nothing is still a successful search.
    ASSERT_TRUE(m.Search(c.pattern, c.text));
    EXPECT_EQ(AllMatches(m), c.matches);
}

// "x*" over "axb" gives an empty match before "a", then "x", then empty ones before "b" and at the
// end: four in all. "(?:)" over "中a" gives three, before each character and at the end; stepping
// by bytes would give five, as "中" takes three bytes in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexMatchTest,
    testing::Values(MatchCase{"Lazy", "a.*?b", "a1b a22b", {"a1b", "a22b"}},
                    MatchCase{"Greedy", "a.*b", "a1b a22b", {"a1b a22b"}},
                    MatchCase{
                        "UnicodeEscapes", R"([\u4e00-\u9fa5]+)", "bj北京sh上海", {"北京", "上海"}},
                    MatchCase{"EscapedCharacter", R"(\u0041+)", "xAAy", {"AA"}},
                    MatchCase{"NoMatch", "zz", "abc", {}},
                    MatchCase{"CaseSensitive", "ABC", "abc", {}},
                    MatchCase{"DotStopsAtLineFeed", "a.b", "a\nb a\rb", {"a\rb"}},
                    MatchCase{"DollarOnlyAtEnd", "b$", "ab\n", {}},
                    // After an empty match the next search starts one character on.
                    MatchCase{"EmptyMatches", "x*", "axb", {"", "x", "", ""}},
                    MatchCase{"EmptyMatchesStepOverCharacters", "(?:)", "中a", {"", "", ""}},
                    MatchCase{"LazyCanBeEmpty", "a*?", "aa", {"", "", ""}},
                    MatchCase{"BrokenBytesInText",
                              "b",
                              "a\xFF"
                              "b",
                              {"b"}}),
    [](const testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

TEST(RegexMatcherTest, GroupsOfEachMatch) {
    RegexMatcher m;
    // Only capturing parentheses are numbered, so the age is group 2 although it sits inside
    // (?:...). The second record has no age and matches without that optional part.
    ASSERT_TRUE(m.Search(R"re(name":"(.*?)",(?:"age":"(\d*)")?)re",
                         R"({"name":"甲","age":"30"},{"name":"乙",})"));
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.SubMatchText(1, 1), "甲");
    EXPECT_EQ(m.SubMatchText(1, 2), "30");
    EXPECT_EQ(m.SubMatchText(2, 1), "乙");
    EXPECT_EQ(m.SubMatchText(2, 2), ""); // took no part in the match
}

TEST(RegexMatcherTest, OutOfRangeNumbersGiveEmptyText) {
    RegexMatcher m;
    ASSERT_TRUE(m.Search("(a)(b)", "ab ab"));
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.MatchText(0), "");
    EXPECT_EQ(m.MatchText(3), "");
    EXPECT_EQ(m.MatchText(-1), "");
    EXPECT_EQ(m.SubMatchText(0, 1), "");
    EXPECT_EQ(m.SubMatchText(3, 1), "");
    // Group 0 is not the whole match, as it is in many regex interfaces; it counts as out of
    // range.
    EXPECT_EQ(m.SubMatchText(1, 0), "");
    EXPECT_EQ(m.SubMatchText(1, 3), "");
    EXPECT_EQ(m.SubMatchText(2, 2), "b");
}

TEST(RegexMatcherTest, BadPatternFailsAndClearsEarlierMatches) {
    RegexMatcher m;
    ASSERT_TRUE(m.Search("a", "aaa"));
    ASSERT_EQ(m.MatchCount(), 3);
    // Three matches are held at this point, so the zero count below shows that a failed search
    // drops them instead of leaving stale results.
    EXPECT_FALSE(m.Search("(a", "aaa"));
    EXPECT_EQ(m.MatchCount(), 0);
    EXPECT_EQ(m.MatchText(1), "");
    EXPECT_FALSE(m.Search(R"([\u4e00-)", "中"));
    // The matcher is usable again afterwards.
    EXPECT_TRUE(m.Search("a", "aaa"));
    EXPECT_EQ(m.MatchCount(), 3);
}

TEST(RegexMatcherTest, SamePatternOverNewTextGivesNewMatches) {
    RegexMatcher m;
    ASSERT_TRUE(m.Search("[0-9]+", "1 22 333"));
    EXPECT_EQ(m.MatchCount(), 3);
    ASSERT_TRUE(m.Search("[0-9]+", "x 4"));
    ASSERT_EQ(m.MatchCount(), 1);
    EXPECT_EQ(m.MatchText(1), "4");
    // An empty text is valid input: the search succeeds with no matches, and the "4" found before
    // is gone.
    ASSERT_TRUE(m.Search("[0-9]+", ""));
    EXPECT_EQ(m.MatchCount(), 0);
}

// The passenger list pattern over an answer in the site's shape.
TEST(RegexMatcherTest, PassengerPatternTakesEveryPassengerApart) {
    // The three literals join into one pattern with ten groups: three in the first, three in the
    // second, four in the third. The "re" delimiter is needed because the pattern itself contains
    // )" which would end a plain raw string. Lazy gaps keep each match to the nearest following
    // field; greedy ones would run on to the last passenger and give one match instead of two.
    const std::string pattern =
        R"re(passenger_name":"(.*?)".*?sex_name":"(.*?)".*?passenger_id_type_code":"(.*?)",)re"
        R"re("passenger_id_type_name":"(.*?)","passenger_id_no":"(.*?)","passenger_type":"(.*?)")re"
        R"re(.*?passenger_type_name":"(.*?)".*?mobile_no":"(.*?)","phone_no":"(.*?)","email":"(.*?)")re";
    // Field order matters here: the pattern skips over other fields only where it has a gap, so
    // the fields from passenger_id_type_code to passenger_type, and from mobile_no to email, must
    // stay adjacent.
    auto passenger = [](const std::string& name, const std::string& sex, const std::string& idNo,
                        const std::string& type, const std::string& typeName,
                        const std::string& mobile, const std::string& email) {
        return R"({"code":"1","passenger_name":")" + name + R"(","sex_code":"M","sex_name":")" +
               sex +
               R"(","born_date":"1990-01-01 00:00:00","country_code":"CN",)"
               R"("passenger_id_type_code":"1","passenger_id_type_name":"中国居民身份证",)"
               R"("passenger_id_no":")" +
               idNo + R"(","passenger_type":")" + type +
               R"(","passenger_flag":"0","passenger_type_name":")" + typeName +
               R"(","mobile_no":")" + mobile + R"(","phone_no":"","email":")" + email +
               R"(","address":"","postalcode":"","first_letter":"X"})";
    };
    const std::string answer =
        R"({"validateMessagesShowId":"_validatorMessage","status":true,"httpstatus":200,)"
        R"("data":{"isExist":true,"exMsg":"","normal_passengers":[)" +
        passenger("王小明", "男", "110101199001011234", "1", "成人", "13800000001", "") + "," +
        passenger("李红", "女", "110101201001015678", "2", "儿童", "", "li@example.com") +
        R"(],"dj_passengers":[]},"messages":[],"validateMessages":{}})";

    RegexMatcher m;
    ASSERT_TRUE(m.Search(pattern, answer));
    ASSERT_EQ(m.MatchCount(), 2);
    EXPECT_EQ(m.SubMatchText(1, 1), "王小明");
    EXPECT_EQ(m.SubMatchText(1, 2), "男");
    EXPECT_EQ(m.SubMatchText(1, 3), "1");
    EXPECT_EQ(m.SubMatchText(1, 4), "中国居民身份证");
    EXPECT_EQ(m.SubMatchText(1, 5), "110101199001011234");
    EXPECT_EQ(m.SubMatchText(1, 6), "1");
    EXPECT_EQ(m.SubMatchText(1, 7), "成人");
    EXPECT_EQ(m.SubMatchText(1, 8), "13800000001");
    EXPECT_EQ(m.SubMatchText(2, 1), "李红");
    EXPECT_EQ(m.SubMatchText(2, 6), "2");
    EXPECT_EQ(m.SubMatchText(2, 7), "儿童");
    // An empty value still fills its group, so the later groups keep their numbers: phone_no is
    // group 9 and the email stays group 10.
    EXPECT_EQ(m.SubMatchText(2, 8), "");
    EXPECT_EQ(m.SubMatchText(2, 10), "li@example.com");
}

} // namespace
} // namespace ta
