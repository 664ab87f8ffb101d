#include "text/SiteDate.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <string>

namespace ta {
namespace {

using test::ScopedTimeZone;

const std::string kSuffix =
    "+(%C3%A4%C2%B8%C2%AD%C3%A5%C2%9B%C2%BD%C3%A6%C2%A0%C2%87%C3%A5%C2%87%C2%86%C3%A6%C2%97%C2%B6"
    "%C3%A9%C2%97%C2%B4)";

// Midnight of 12 December 2018, China time.
constexpr const char* kDec12China = "1544544000000";

TEST(SiteDateTest, WorkedExampleOnAChinaMachine) {
    ScopedTimeZone zone(test::kChina);
    EXPECT_EQ(ScriptDateText(kDec12China), "Wed Dec 12 00:00:00 UTC+0800 2018");
    EXPECT_EQ(SiteDateText(kDec12China), "Wed+Dec+12+2018+00%3A00%3A00+GMT%2B0800" + kSuffix);
}

// The site reads the text as China time: a browser there writes its own clock, and so must this
// program whatever its zone (New York, London, Tokyo, India).
TEST(SiteDateTest, OtherZonesWriteTheSitesClock) {
    for (const char* zone :
         {test::kNewYork, "GMT0BST,M3.5.0/1,M10.5.0", "JST-9", test::kIndia, test::kUtc}) {
        SCOPED_TRACE(zone);
        ScopedTimeZone scoped(zone);
        EXPECT_EQ(SiteScriptDateText(kDec12China), "Wed Dec 12 00:00:00 UTC+0800 2018");
        EXPECT_EQ(SiteDateText(kDec12China), "Wed+Dec+12+2018+00%3A00%3A00+GMT%2B0800" + kSuffix);
    }
}

struct EngineCase {
    const char* zone;
    const char* millis;
    const char* expected;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const EngineCase& c, std::ostream* os) {
    *os << c.zone << " " << c.millis;
}

class ScriptDateTextTest : public testing::TestWithParam<EngineCase> {};

TEST_P(ScriptDateTextTest, WritesTheEngineForm) {
    ScopedTimeZone zone(GetParam().zone);
    EXPECT_EQ(ScriptDateText(GetParam().millis), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptDateTextTest,
    testing::Values(
        // Day of the month without a leading zero.
        EngineCase{test::kChina, "1546617600000", "Sat Jan 5 00:00:00 UTC+0800 2019"},
        // North American zones by name, with and without daylight saving.
        EngineCase{test::kNewYork, "1530000000000", "Tue Jun 26 04:00:00 EDT 2018"},
        EngineCase{test::kLosAngeles, "1530000000000", "Tue Jun 26 01:00:00 PDT 2018"},
        EngineCase{test::kLosAngeles, kDec12China, "Tue Dec 11 08:00:00 PST 2018"},
        EngineCase{"CST6CDT,M3.2.0,M11.1.0", kDec12China, "Tue Dec 11 10:00:00 CST 2018"},
        EngineCase{"MST7", kDec12China, "Tue Dec 11 09:00:00 MST 2018"},
        // Other zones as an offset, also half hours and west of UTC.
        EngineCase{test::kIndia, kDec12China, "Tue Dec 11 21:30:00 UTC+0530 2018"},
        EngineCase{test::kSaoPaulo, kDec12China, "Tue Dec 11 13:00:00 UTC-0300 2018"},
        EngineCase{"HST10", kDec12China, "Tue Dec 11 06:00:00 UTC-1000 2018"},
        EngineCase{test::kUtc, "0", "Thu Jan 1 00:00:00 UTC 1970"},
        EngineCase{test::kUtc, "-1", "Wed Dec 31 23:59:59 UTC 1969"},
        // Read like parseInt: blanks, sign, digits up to the first other character.
        EngineCase{test::kChina, "  \t1544544000000", "Wed Dec 12 00:00:00 UTC+0800 2018"},
        EngineCase{test::kChina, "+1544544000999.5ms", "Wed Dec 12 00:00:00 UTC+0800 2018"},
        EngineCase{test::kChina, "1544544000000,1", "Wed Dec 12 00:00:00 UTC+0800 2018"},
        // The ends of the range, and years before 1.
        EngineCase{test::kUtc, "8640000000000000", "Sat Sep 13 00:00:00 UTC 275760"},
        EngineCase{test::kUtc, "-8640000000000000", "Tue Apr 20 00:00:00 UTC 271822 B.C."},
        EngineCase{test::kUtc, "-62135596800000", "Mon Jan 1 00:00:00 UTC 1"},
        EngineCase{test::kUtc, "-62167219200000", "Sat Jan 1 00:00:00 UTC 1 B.C."},
        // Not a date.
        EngineCase{test::kUtc, "8640000000000001", "NaN"},
        EngineCase{test::kUtc, "-8640000000000001", "NaN"},
        EngineCase{test::kUtc, "99999999999999999999999", "NaN"}, EngineCase{test::kUtc, "", "NaN"},
        EngineCase{test::kUtc, "abc", "NaN"}, EngineCase{test::kUtc, "-", "NaN"},
        EngineCase{test::kUtc, " x1", "NaN"}));

TEST(SiteDateTest, NoDateGivesEmptyText) {
    ScopedTimeZone zone(test::kChina);
    for (const char* input : {"", "abc", "NaN", "-", "8640000000000001"}) {
        SCOPED_TRACE(input);
        EXPECT_EQ(SiteDateText(input), "");
    }
    // parseInt stops at the "e": this is 1 ms, a date.
    EXPECT_EQ(SiteDateText("1e3x"), SiteDateText("1"));
    EXPECT_EQ(SiteDateText("1"), "Thu+Jan+1+1970+08%3A00%3A00+GMT%2B0800" + kSuffix);
    // A year before 1 adds " B.C.": seven parts, no result.
    ScopedTimeZone utc(test::kUtc);
    EXPECT_EQ(SiteDateText("-62167219200000"), "");
    EXPECT_EQ(SiteDateText("-62135596800000"), "Mon+Jan+1+1+08%3A00%3A00+GMT%2B0800" + kSuffix);
    EXPECT_EQ(SiteDateText("-62135625600000"), "Mon+Jan+1+1+00%3A00%3A00+GMT%2B0800" + kSuffix);
}

} // namespace
} // namespace ta
