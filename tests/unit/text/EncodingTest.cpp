#include "text/Encoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace ta {
namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

struct DecodeCase {
    std::string bytes;
    std::string expected;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.bytes);
}

class DecodeAnswerTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeAnswerTest, CutsAtZeroAndRepairsMalformedUtf8) {
    EXPECT_EQ(DecodeAnswer(GetParam().bytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeAnswerTest,
    testing::Values(DecodeCase{"", ""}, DecodeCase{"{\"status\":true}", "{\"status\":true}"},
                    DecodeCase{"中国 ok", "中国 ok"}, DecodeCase{"abc\0def"s, "abc"},
                    DecodeCase{"\0abc"s, ""},
                    DecodeCase{"a\xFF"
                               "b",
                               "a" + kReplacement + "b"},
                    // A character cut off at the end of the answer.
                    DecodeCase{"a\xE4\xB8", "a" + kReplacement},
                    // Overlong form and encoded surrogate: one replacement per bad byte.
                    DecodeCase{"\xC0\xAF", kReplacement + kReplacement},
                    DecodeCase{"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
                    // A truncated four-byte sequence followed by a good character.
                    DecodeCase{"\xF0\x9F\x98x", kReplacement + "x"},
                    DecodeCase{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                    // Above U+10FFFF.
                    DecodeCase{"\xF4\x90\x80\x80",
                               kReplacement + kReplacement + kReplacement + kReplacement}));

TEST(GbkTest, ConvertsBothWays) {
    EXPECT_EQ(Utf8ToGbk("中"), "\xD6\xD0");
    EXPECT_EQ(GbkToUtf8("\xD6\xD0"), "中");
    const std::string mixed = "北京南站 Beijing South, 乘车人：张三";
    const std::string gbk = Utf8ToGbk(mixed);
    EXPECT_NE(gbk, mixed);
    EXPECT_EQ(GbkToUtf8(gbk), mixed);
    EXPECT_EQ(Utf8ToGbk(""), "");
    EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(GbkTest, CharactersGbkLacksBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToGbk("\xF0\xA0\x80\x80"), "?"); // U+20000, outside GBK
    EXPECT_EQ(Utf8ToGbk("x\xFFy"), "x?y");         // malformed input
    EXPECT_EQ(Utf8ToGbk("张\xE4\xB8"), "\xD5\xC5?");
    // Long input crosses the converter's buffer several times.
    std::string many;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        many += "中😀";
        expected += "\xD6\xD0?";
    }
    EXPECT_EQ(Utf8ToGbk(many), expected);
}

TEST(GbkTest, BrokenGbkBecomesReplacementCharacter) {
    EXPECT_EQ(GbkToUtf8("a\xD6"), "a" + kReplacement); // lead byte without its trail
    EXPECT_EQ(GbkToUtf8("\xFF"
                        "a"),
              kReplacement + "a");
}

struct UrlCase {
    std::string text;
    bool keepUnreserved;
    std::string expected;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
}

class UrlEncodeTest : public testing::TestWithParam<UrlCase> {};

TEST_P(UrlEncodeTest, PercentEncodesBytes) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(UrlEncode(c.text, c.keepUnreserved, true), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlEncodeTest,
    testing::Values(UrlCase{"", true, ""}, UrlCase{"中", true, "%E4%B8%AD"},
                    UrlCase{"a-b.c_d", true, "a-b.c%5Fd"}, UrlCase{"\n", true, "%0A"},
                    UrlCase{"\x01", true, "%01"}, UrlCase{"a b~/", true, "a%20b%7E%2F"},
                    UrlCase{"AZaz09", true, "AZaz09"}, UrlCase{"ab", false, "%61%62"},
                    UrlCase{"+&=%", true, "%2B%26%3D%25"}, UrlCase{"\xFF", true, "%FF"}));

TEST(ContainsChineseTest, LooksForUnifiedIdeographs) {
    EXPECT_FALSE(ContainsChinese("bjb"));
    EXPECT_TRUE(ContainsChinese("北京"));
    EXPECT_TRUE(ContainsChinese("bj北"));
    EXPECT_FALSE(ContainsChinese(""));
    EXPECT_TRUE(ContainsChinese("\xE4\xB8\x80"));  // U+4E00
    EXPECT_TRUE(ContainsChinese("\xE9\xBE\xA5"));  // U+9FA5
    EXPECT_FALSE(ContainsChinese("\xE9\xBE\xA6")); // U+9FA6
    EXPECT_FALSE(ContainsChinese("〇，。"));       // CJK symbols are not in the range
    EXPECT_FALSE(ContainsChinese("\xE4\xB8"));     // broken bytes are no character
}

} // namespace
} // namespace ta
