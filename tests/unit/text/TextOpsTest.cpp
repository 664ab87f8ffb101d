#include "text/TextOps.h"

#include <gtest/gtest.h>

#include <utility>

namespace ta {
namespace {

struct BetweenCase {
    const char* text;
    const char* left;
    const char* right;
    // Counted from 1 and inclusive: in "a[1]b[2]" a start of 2 is the first "[" itself and still
    // finds "1", while 5 is the "b", so the search reaches "2".
    int start;
    bool ignoreCase;
    const char* expected;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text) << " " << c.left << " " << c.right;
}

class TextBetweenTest : public testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, FindsTextBetweenMarkers) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(TextBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected);
}

// The right marker counts only behind the left one, and the first match of each wins: "京|" also
// occurs in "南京|", yet the result is "BJP".
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTest,
    testing::Values(BetweenCase{"x[y]z", "[", "]", 1, false, "y"},
                    BetweenCase{"x[y]z", "x", "z", 1, false, "[y]"},
                    BetweenCase{"x[y]z", "(", "]", 1, false, ""},     // left absent
                    BetweenCase{"x[y}z", "[", "]", 1, false, ""},     // right absent
                    BetweenCase{"]x[yz", "[", "]", 1, false, ""},     // right only in front
                    BetweenCase{"x[]z", "[", "]", 1, false, ""},      // markers adjacent
                    BetweenCase{"a[1]b[2]", "[", "]", 5, false, "2"}, // 1-based start
                    BetweenCase{"a[1]b[2]", "[", "]", 2, false, "1"},
                    BetweenCase{"a[1]b[2]", "[", "]", 99, false, ""},
                    BetweenCase{"KEY=v;", "key=", ";", 1, false, ""},
                    BetweenCase{"KEY=v;", "key=", ";", 1, true, "v"},
                    BetweenCase{R"({"messages":["座位已售完","x"]})", R"(messages":[")", "\"", 1,
                                false, "座位已售完"},
                    BetweenCase{"北京|BJP|南京|NJH", "京|", "|", 1, false, "BJP"}));

TEST(TextBeforeTest, TextInFrontOfMarker) {
    EXPECT_EQ(TextBefore("a|b", "|"), "a");
    // An empty result is ambiguous: the marker is either absent, as here, or the very first
    // character, as in the next check.
    EXPECT_EQ(TextBefore("ab", "|"), "");
    EXPECT_EQ(TextBefore("|b", "|"), "");
    EXPECT_EQ(TextBefore("a|b|c", "|", 3), "a|b"); // found from 3, text from the beginning
    EXPECT_EQ(TextBefore("a|b", "|", 0), "a");     // a start below 1 counts as 1
    EXPECT_EQ(TextBefore("a|b", "|", -7), "a");
    EXPECT_EQ(TextBefore("aXb", "x", 1, true), "a");
}

TEST(TextAfterLastTest, TextBehindLastMarker) {
    EXPECT_EQ(TextAfterLast("a|b|c", "|"), "c");
    EXPECT_EQ(TextAfterLast("abc", "|"), "");
    EXPECT_EQ(TextAfterLast("ab|", "|"), "");
    EXPECT_EQ(TextAfterLast("a::b::c", "::"), "c");
    EXPECT_EQ(TextAfterLast("aXbxc", "x", true), "c");
    // Without the ignore-case flag the lower-case "x" is no match, so the last "X" is the second
    // character and "bxc" remains.
    EXPECT_EQ(TextAfterLast("aXbxc", "X"), "bxc");
    // The two halves of a "name|code" choice text.
    EXPECT_EQ(TextBefore("北京南|VNP", "|"), "北京南");
    EXPECT_EQ(TextAfterLast("北京南|VNP", "|"), "VNP");
}

// What a terminal would act on is shown instead: C0 (tab and line breaks too), DEL, C1 and bytes
// that are not UTF-8; Chinese and other printable text stays as it is.
TEST(TerminalSafeTest, ControlCharactersShownEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"北京南|VNP", "北京南|VNP"},
        {"\x1b]52;c;ZXZpbA==\x07", "\\x1b]52;c;ZXZpbA==\\x07"},
        {"a\tb\r\nc", "a\\x09b\\x0d\\x0ac"},
        {"\x7f", "\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\u009b31m"},
        {"\x9b"
         "31m",
         "\\x9b31m"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"C:\\x1b", "C:\\\\x1b"},
        {"𠮷", "𠮷"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(TerminalSafe(text), shown) << text;
}

TEST(TrimBlanksTest, TrimsAsciiAndFullWidthBlanksOnly) {
    // Both kinds of blank are mixed at each end, so trimming must continue across a change of
    // kind.
    EXPECT_EQ(TrimBlanks("\u3000 a b\u3000 "), "a b");
    EXPECT_EQ(TrimBlanks("\ta\n"), "\ta\n");
    EXPECT_EQ(TrimBlanks("   "), "");
    // Blanks inside a station name stay.
    EXPECT_EQ(TrimBlanks(" 三亚  站 "), "三亚  站");
}

} // namespace
} // namespace ta
