/*
 * Checks how day numbers counted from 1899-12-30 turn into civil fields and text, and how time
 * points and calendar dates reach the same text. A table of value, style, part and clock goes
 * through FormatDateTime, while the plain tests feed CivilFromOleDate, OleDateFromCivil and
 * OleDateFromTimePoint and compare fields, numbers or the formatted result. Conversions from time
 * points depend on the process time zone, so those tests hold a ScopedTimeZone while they convert.
 * Input that names no supported date is expected to give an empty string.
 */
#include "datetime/DateTimeFormat.h"
#include "datetime/OleDate.h"

#include "ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ta {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

// 1 December 2018, 09:05:07 and 14:30:00.
constexpr double kMorning = 43435.0 + (9 * 3600 + 5 * 60 + 7) / 86400.0;
// The whole part counts days since 1899-12-30 and the fraction is the share of the day gone by:
// 14:30 is 52200 of 86400 seconds, so about 0.6042.
constexpr double kAfternoon = 43435.0 + (14 * 3600 + 30 * 60) / 86400.0;

constexpr HourClock k12 = HourClock::TwelveHour;
constexpr HourClock k24 = HourClock::TwentyFourHour;

// In the table below, style picks the separators: 0 the Chinese unit characters, 1 dashes and
// colons, 2 slashes, 3 none. Part picks the fields: 0 date and time, 1 date, 2 month and day, 3
// time, 4 hour and minute, 5 minute and second. The clock only changes text that shows an hour.
struct FormatCase {
    double value;
    int style;
    int part;
    HourClock clock;
    const char* expected;
};
// Names the case in test listings (the default prints raw bytes, addresses included).
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.value << " style " << c.style << " part " << c.part;
}

class FormatDateTimeTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatDateTimeTest, FormatsStyleAndPart) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatDateTime(c.value, c.style, c.part, c.clock), c.expected);
}

// The fraction of a negative value is added to the day, not taken from it: -1.25 is day -1, 29
// December, plus a quarter day, 06:00. So -657434.5 is still noon on the first supported day, and
// the range ends only at -657435. At the top, 2958465.99998 lies 1.728 seconds before midnight and
// rounds to 23:59:58. The 12-hour clock adds no morning or afternoon mark, so 14:30 reads 02:30.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDateTimeTest,
    testing::Values(
        FormatCase{kMorning, 1, 1, k24, "2018-12-01"},
        FormatCase{kMorning, 1, 1, k12, "2018-12-01"},
        FormatCase{kMorning, 1, 0, k24, "2018-12-01 09:05:07"},
        FormatCase{kMorning, 0, 0, k24, "2018年12月01日 09时05分07秒"},
        FormatCase{kMorning, 2, 0, k24, "2018/12/01 09/05/07"},
        FormatCase{kMorning, 3, 0, k24, "20181201090507"},
        FormatCase{kMorning, 0, 1, k24, "2018年12月01日"},
        FormatCase{kMorning, 3, 1, k24, "20181201"}, FormatCase{kMorning, 2, 2, k24, "12/01"},
        FormatCase{kMorning, 0, 2, k24, "12月01日"}, FormatCase{kMorning, 3, 2, k24, "1201"},
        FormatCase{kMorning, 0, 5, k24, "05分07秒"}, FormatCase{kMorning, 1, 3, k24, "09:05:07"},
        FormatCase{kAfternoon, 1, 4, k12, "02:30"}, FormatCase{kAfternoon, 1, 4, k24, "14:30"},
        FormatCase{kAfternoon, 0, 3, k12, "02时30分00秒"},
        FormatCase{kAfternoon, 1, 0, k12, "2018-12-01 02:30:00"},
        FormatCase{43435.0, 1, 3, k12, "12:00:00"}, // midnight on the 12-hour clock
        FormatCase{43435.0, 1, 3, k24, "00:00:00"},
        // Unknown styles count as 0, unknown parts as 0.
        FormatCase{kMorning, 7, 0, k24, "2018年12月01日 09时05分07秒"},
        FormatCase{kMorning, -1, 0, k24, "2018年12月01日 09时05分07秒"},
        FormatCase{kMorning, 1, 9, k24, "2018-12-01 09:05:07"},
        FormatCase{kMorning, 1, -1, k24, "2018-12-01 09:05:07"},
        // Days before the epoch count back, their fraction still runs forward.
        FormatCase{-1.25, 1, 0, k24, "1899-12-29 06:00:00"},
        FormatCase{0.0, 1, 0, k24, "1899-12-30 00:00:00"},
        // Rounded to the second, carrying into the next day.
        FormatCase{43435.9999999999, 1, 0, k24, "2018-12-02 00:00:00"},
        // The years 100 to 9999 and nothing else.
        FormatCase{-657434.0, 1, 1, k24, "0100-01-01"},
        FormatCase{-657434.5, 1, 0, k24, "0100-01-01 12:00:00"},
        FormatCase{-657435.0, 1, 0, k24, ""},
        FormatCase{2958465.99998, 1, 0, k24, "9999-12-31 23:59:58"},
        FormatCase{2958466.0, 1, 1, k24, ""}, FormatCase{1e300, 1, 1, k24, ""},
        FormatCase{-1e300, 1, 1, k24, ""},
        FormatCase{std::numeric_limits<double>::quiet_NaN(), 1, 1, k24, ""},
        FormatCase{std::numeric_limits<double>::infinity(), 1, 0, k24, ""}));

TEST(OleDateTest, CivilFieldsAndBack) {
    const auto fields = CivilFromOleDate(kMorning);
    // Stops the test here on an empty result, because the checks below dereference it.
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->year, 2018);
    EXPECT_EQ(fields->month, 12);
    EXPECT_EQ(fields->day, 1);
    EXPECT_EQ(fields->hour, 9);
    EXPECT_EQ(fields->minute, 5);
    EXPECT_EQ(fields->second, 7);
    // The time of day has no exact binary fraction, so the sum may differ in its last bits; 1e-9
    // of a day is under a tenth of a millisecond.
    EXPECT_NEAR(OleDateFromCivil({2018, 12, 1, 9, 5, 7}), kMorning, 1e-9);
    EXPECT_DOUBLE_EQ(OleDateFromCivil({1899, 12, 29, 6, 0, 0}), -1.25);
    EXPECT_DOUBLE_EQ(OleDateFromCivil({100, 1, 1, 0, 0, 0}), -657434.0);
    // Fields beyond their range carry over.
    EXPECT_DOUBLE_EQ(OleDateFromCivil({2018, 13, 1, 0, 0, 0}), OleDateFromCivil({2019, 1, 1}));
    // Carrying works downwards too: month 0 of 2019 is December 2018. The time left out on the
    // right stands for midnight.
    EXPECT_DOUBLE_EQ(OleDateFromCivil({2019, 0, 1, 0, 0, 0}), OleDateFromCivil({2018, 12, 1}));
}

// The moment is 16:00 UTC on 11 December 2018, chosen because it is already the 12th in China and
// still the 11th in New York. Each block ends the life of its zone object before the next one is
// made.
TEST(OleDateTest, TimePointInLocalTime) {
    const system_clock::time_point dec12China{milliseconds{1544544000000}};
    {
        test::ScopedTimeZone zone(test::kChina);
        // The extra 7 ms must vanish in the rounding to whole seconds.
        EXPECT_EQ(FormatDateTime(OleDateFromTimePoint(dec12China + milliseconds{7}), 1, 0, k24),
                  "2018-12-12 00:00:00");
        EXPECT_EQ(DateText(dec12China), "2018-12-12");
    }
    {
        test::ScopedTimeZone zone(test::kNewYork);
        EXPECT_EQ(FormatDateTime(OleDateFromTimePoint(dec12China), 1, 0, k24),
                  "2018-12-11 11:00:00");
        EXPECT_EQ(DateText(dec12China), "2018-12-11");
        // Before 1899-12-30 the negative form must still give the right time of day.
        const system_clock::time_point y1800{milliseconds{-5364662400000 + 6 * 3600 * 1000}};
        // 06:00 UTC is 01:00 in New York, five hours behind. The day is 36522 days before day 0,
        // so the value must be about -36522.0417. Simply adding the hour would give -36521.9583,
        // which reads as 23:00 on 2 January.
        EXPECT_EQ(FormatDateTime(OleDateFromTimePoint(y1800), 1, 0, k24), "1800-01-01 01:00:00");
    }
}

// A date that does not exist gives empty text instead of carrying over as OleDateFromCivil does.
// Year 99 is refused although the day is real, in line with the lower limit of year 100 in the
// table above.
TEST(DateTextTest, DayToSiteForm) {
    EXPECT_EQ(DateText(2018, 12, 1), "2018-12-01");
    EXPECT_EQ(DateText(2020, 2, 29), "2020-02-29");
    EXPECT_EQ(DateText(2019, 2, 29), "");
    EXPECT_EQ(DateText(2018, 0, 1), "");
    EXPECT_EQ(DateText(2018, 12, 32), "");
    EXPECT_EQ(DateText(99, 12, 31), "");
    using namespace std::chrono;
    EXPECT_EQ(DateText(year{2019} / January / 5), "2019-01-05");
    // The chrono slash operators build 30 February without complaint, so DateText has to find out
    // itself that the date is not valid.
    EXPECT_EQ(DateText(year{2019} / February / 30), "");
}

TEST(HourClockTest, ReadsTheLocaleTimeFormat) {
    struct Case {
        const char* format;
        bool twentyFour;
    };
    for (const Case& c : {Case{"%H:%M:%S", true}, Case{"%T", true}, Case{"%H时%M分%S秒", true},
                          Case{"%r", false}, Case{"%I:%M:%S %p", false}, Case{"%l:%M %p", false},
                          Case{"%OI:%M", false}, Case{"%%I %H", true}, Case{"", true}}) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Uses24HourClock(c.format), c.twentyFour);
    }
    // Tests run in the C locale, which uses the 24-hour clock.
    EXPECT_TRUE(LocaleUses24HourClock());
    // No clock is passed here, and 14:30 instead of 02:30 shows that the 24-hour one was used.
    EXPECT_EQ(FormatDateTime(kAfternoon, 1, 4), "14:30");
}

// The day is read before and after the call, so the test still holds when midnight passes between
// the calls.
TEST(DateTimeNowTest, FormatsTheCurrentDay) {
    const std::string before = DateText(system_clock::now());
    const std::string now = FormatDateTimeNow(1, 1);
    const std::string after = DateText(system_clock::now());
    EXPECT_TRUE(now == before || now == after) << now;
    EXPECT_EQ(now.size(), 10u);
}

} // namespace
} // namespace ta
