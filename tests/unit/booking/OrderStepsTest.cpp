#include <gtest/gtest.h>

#include "FixtureText.h"
#include "booking/OrderSteps.h"
#include "text/SiteDate.h"

#include <cstdlib>
#include <ctime>

namespace ta {
namespace {

using test::Fixture;

struct AnswerCase {
    const char* fixture;
    StepResult (*read)(std::string_view);
    bool ok;
    const char* reason;
};

TEST(OrderSteps, EveryRecordedAnswerReadsAsItsStepExpects) {
    const AnswerCase cases[] = {
        {"submitOrderRequest__success_N_2018.txt", ReadSubmitOrderRequest, true, ""},
        {"submitOrderRequest__ticket_info_expired_2018.txt", ReadSubmitOrderRequest, false,
         "车票信息已过期，请重新查询最新车票信息"},
        {"checkOrderInfo__success_2018.txt", ReadCheckOrderInfo, true, ""},
        {"checkOrderInfo__system_busy_2018-02.txt", ReadCheckOrderInfo, false,
         "系统繁忙，请稍后重试！"},
        {"getQueueCount__first_class_46_2018.txt", ReadQueueCount, true, ""},
        {"getQueueCount__2014_format_queue_exceeds_tickets_op2_true.txt", ReadQueueCount, false,
         "当前排队人数大于剩余票数!"},
        {"getQueueCount__system_busy_status_false_url_2018-02.txt", ReadQueueCount, false,
         "获取队列数量失败"},
        {"confirmSingleForQueue__success_2018.txt", ReadConfirm, true, ""},
        // data is a bare string here: no errMsg, so no reason.
        {"confirmSingleForQueue__ticket_deduction_failed_2017.txt", ReadConfirm, false, ""},
        {"resultOrderForDcQueue__success_2018.txt", ReadResultOrder, true, ""},
        {"cancelNoCompleteMyOrder__success_empty_data_2018.txt", ReadCancelOrder, true, ""},
    };
    for (const AnswerCase& c : cases) {
        const StepResult result = c.read(Fixture(c.fixture));
        EXPECT_EQ(result.ok, c.ok) << c.fixture;
        EXPECT_EQ(result.reason, c.reason) << c.fixture;
    }
    EXPECT_EQ(ReadLoginCheck(Fixture("checkUser__logged_in_2018.txt")), LoginCheck::LoggedIn);
    EXPECT_EQ(ReadLoginCheck(Fixture("checkUser__not_logged_in_flag_false_2018.txt")),
              LoginCheck::LoggedOut);
    EXPECT_EQ(OrderIdOf(Fixture("queryOrderWaitTime__success_orderId_2018.txt")), "E789171113");
    EXPECT_EQ(OrderIdOf(Fixture("queryOrderWaitTime__waiting_4s_2018.txt")), "");
}

TEST(OrderSteps, EmptyAnswersFailEveryStep) {
    EXPECT_EQ(ReadLoginCheck(""), LoginCheck::Unknown);
    for (const auto read : {ReadSubmitOrderRequest, ReadCheckOrderInfo, ReadConfirm,
                            ReadResultOrder, ReadCancelOrder}) {
        const StepResult result = read("");
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, "");
    }
    EXPECT_EQ(ReadQueueCount("").reason, "获取队列数量失败");
    EXPECT_FALSE(ReadQueueCount("").ok);
    EXPECT_EQ(OrderIdOf(""), "");
    const StepResult refused = ReadCancelOrder(R"({"status":false,"messages":["x"]})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.reason, "x");
}

// A refusal whose message happens to read 成功 is still a refusal: the steps say whether they
// passed apart from the words they pass on.
TEST(OrderSteps, ARefusalThatSaysSuccessIsNoPass) {
    const std::string refusal = R"({"status":false,"submitStatus":false,"messages":["成功"],)"
                                R"("data":{"errMsg":"成功"}})";
    for (const auto read :
         {ReadSubmitOrderRequest, ReadCheckOrderInfo, ReadConfirm, ReadResultOrder}) {
        const StepResult result = read(refusal);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.reason, "成功");
    }
    EXPECT_TRUE(ReadSubmitOrderRequest(R"({"status":true})").ok);
    EXPECT_TRUE(ReadCheckOrderInfo(R"({"data":{"submitStatus":true}})").ok);
    EXPECT_TRUE(ReadResultOrder(R"({"data":{"submitStatus":true}})").ok);
}

TEST(OrderSteps, QueueCountReadsOp2ThenTicket) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"status":true,"data":{"ticket":"0,12","op_2":"false"}})", "未知错误!"},
        {R"({"status":true,"data":{"ticket":"5,0","op_2":"false"}})", nullptr},
        {R"({"status":true,"data":{"op_2":"true","ticket":"0,1"}})", "当前排队人数大于剩余票数!"},
        {R"({"status":true,"data":{}})", nullptr},
        {R"({"status":false,"data":{"ticket":"5,0"}})", "获取队列数量失败"},
    };
    for (const auto& [answer, refusal] : cases) {
        const StepResult result = ReadQueueCount(answer);
        EXPECT_EQ(result.ok, refusal == nullptr) << answer;
        EXPECT_EQ(result.reason, refusal == nullptr ? "" : refusal) << answer;
    }
}

TEST(OrderSteps, OrderPageValues) {
    const InitDcValues full = ParseInitDc(Fixture("initDc__full_page_2018_G1235.txt"));
    EXPECT_EQ(full.submitToken, "af61a18a02979dcbb333a2c724f79fb1");
    EXPECT_EQ(full.leftTicketStr, "10s9gGaefQu9b96TH2oOXIzVQPwoHzXiPvpZuC38n2owkh2c");
    EXPECT_EQ(full.trainDateValue, "20180307");
    EXPECT_EQ(full.keyCheckIsChange, "9C01C3F507F9170D34AD7725D9FD1C7E60941C99A976095055801BFD");
    const InitDcValues fragment =
        ParseInitDc(Fixture("initDc__fragment_ticketInfoForPassengerForm_2018_G7300.txt"));
    EXPECT_EQ(fragment.submitToken, "");
    EXPECT_EQ(fragment.leftTicketStr,
              "eAFcnooPXMOKpbJdGidW4j4Js1uQwhE9GH3u1EbkdLBul89p8D8abGdhHIg%3D");
    EXPECT_EQ(fragment.trainDateValue, "20180131");
    EXPECT_EQ(fragment.keyCheckIsChange,
              "CCDD80BC74434EF272078C8F62D0B07444E892F6C88DC75122C1978F");
    EXPECT_EQ(ParseInitDc("").leftTicketStr, "");
    EXPECT_EQ(full.trainCode, "G1235");
    // The form's train_location, not the orderRequestDTO's null one before it.
    EXPECT_EQ(full.trainLocation, "T1");
    EXPECT_EQ(fragment.trainLocation, "H3");
    EXPECT_EQ(fragment.trainCode, "G7300");
}

TEST(OrderSteps, OrderPageDateFromEitherForm) {
    // Eight digits are a calendar date and a longer number is milliseconds. 1520352000000 is
    // 2018-03-06 16:00 UTC, which is midnight of 7 March at UTC+8; one millisecond less falls on 6
    // March. "20180231" has the form of a date but no such day, so it gives nothing and is not
    // tried as milliseconds.
    const std::pair<const char*, const char*> cases[] = {
        {"20180307", "2018-03-07"},
        {"20181231", "2018-12-31"},
        // milliseconds of the midnight in the site's zone (UTC+8)
        {"1520352000000", "2018-03-07"},
        {"1520351999999", "2018-03-06"},
        {"20180231", ""},
        {"", ""},
        {"2018-03-07", ""},
        {"abc", ""},
    };
    for (const auto& [value, date] : cases) {
        EXPECT_EQ(OrderPageDate(value), date) << value;
    }
}

TEST(OrderSteps, OrderPageMatchesOnlyItsOwnTrainAndDay) {
    // Train code and day must both match exactly. "G1" must not pass for "G13", and case counts.
    InitDcValues page;
    page.trainCode = "G1";
    page.trainDateValue = "20261217";
    EXPECT_TRUE(OrderPageMatches(page, "G1", "2026-12-17"));
    EXPECT_FALSE(OrderPageMatches(page, "G1", "2026-12-18"));
    EXPECT_FALSE(OrderPageMatches(page, "G13", "2026-12-17"));
    EXPECT_FALSE(OrderPageMatches(page, "g1", "2026-12-17"));
    page.trainCode.clear(); // a page that does not say cannot be taken for ours
    // Both codes are empty and so equal, yet the page must still be refused.
    EXPECT_FALSE(OrderPageMatches(page, "", "2026-12-17"));
    // The same check on values parsed from a recorded page, which shows that the parser's date
    // form is one the comparison accepts.
    const InitDcValues real = ParseInitDc(Fixture("initDc__full_page_2018_G1235.txt"));
    EXPECT_TRUE(OrderPageMatches(real, "G1235", "2018-03-07"));
    EXPECT_FALSE(OrderPageMatches(real, "G1235", "2018-03-08"));
}

// Where the clocks jump from 23:59:59 to 01:00 the day has no midnight; the text must still name
// the train's day. POSIX rules, so no zone database is needed.
TEST(OrderSteps, QueueDateTextKeepsTheDayWhereMidnightIsSkipped) {
    struct Case {
        const char* zone;
        const char* value;
        const char* dayText; // the text up to the time
    };
    // In a POSIX zone the sign is turned round: "<-01>1" lies one hour behind UTC. "M3.5.0/0"
    // means the last Sunday of March at 00:00, which is 29 March in 2026. "M9.1.6/24" is 24:00 on
    // the first Saturday of September, so the skipped midnight belongs to Sunday the 6th.
    const Case cases[] = {
        {"<-01>1<+00>,M3.5.0/0,M10.5.0/1", "20260329", "Sun+Mar+29+2026+"}, // the Azores
        {"CST5CDT,M3.2.0/0,M11.1.0/1", "20260308", "Sun+Mar+8+2026+"},      // Havana
        {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", "20260906", "Sun+Sep+6+2026+"}, // Santiago
        // the day before and after keep their midnight
        {"<-01>1<+00>,M3.5.0/0,M10.5.0/1", "20260328", "Sat+Mar+28+2026+00%3A00%3A00"},
        {"<-01>1<+00>,M3.5.0/0,M10.5.0/1", "20260330", "Mon+Mar+30+2026+00%3A00%3A00"},
        // the day the clocks go back has its midnight twice
        {"<-01>1<+00>,M3.5.0/0,M10.5.0/1", "20261025", "Sun+Oct+25+2026+00%3A00%3A00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.value);
        const char* old = std::getenv("TZ");
        // The value is copied because setenv may invalidate the pointer from getenv. After this,
        // `old` only tells whether TZ was set.
        const std::string previous = old ? old : "";
        setenv("TZ", c.zone, 1);
        // The C library takes up the changed variable here; without the call, local time functions
        // might go on using the previous zone.
        tzset();
        const std::string text = QueueDateText(c.value);
        // On a skipped midnight the expected text stops before the time, so any time on the right
        // day passes. Rows that do have a midnight include it.
        EXPECT_TRUE(text.starts_with(c.dayText)) << text;
        // The offset names the site's zone whatever zone the process runs in; "%2B" is an encoded
        // plus sign, while a bare "+" stands for a space.
        EXPECT_NE(text.find("GMT%2B0800"), std::string::npos) << text;
        // An unset TZ means the system's default zone and an empty one does not, so the two cases
        // are restored differently. The EXPECT checks above do not leave the loop, so this also
        // runs after a failed one.
        if (old) {
            setenv("TZ", previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
}

// Order pages give the train date as yyyyMMdd; read as milliseconds it would send a 1970 date.
TEST(OrderSteps, QueueDateTextTakesThePagesDateAsThatDay) {
    // The end of the text, from "+(" on, is taken from SiteDateText before TZ changes. The results
    // below must end the same way in both zones.
    const std::string suffix = SiteDateText("0").substr(SiteDateText("0").find("+("));
    // "CST-8" is eight hours ahead of UTC and "EST5EDT" five behind. Midnight in the two lies on
    // different instants, yet the same day and time text is expected.
    for (const char* zone : {"CST-8", "EST5EDT,M3.2.0,M11.1.0"}) {
        SCOPED_TRACE(zone);
        const char* old = std::getenv("TZ");
        const std::string previous = old ? old : "";
        setenv("TZ", zone, 1);
        tzset();
        // Taken as milliseconds, 20180131 would be only about five and a half hours after the
        // start of 1970.
        EXPECT_EQ(QueueDateText("20180131"), "Wed+Jan+31+2018+00%3A00%3A00+GMT%2B0800" + suffix);
        EXPECT_EQ(QueueDateText("20180307"), "Wed+Mar+7+2018+00%3A00%3A00+GMT%2B0800" + suffix);
        // anything else is milliseconds, as older pages gave it
        EXPECT_EQ(QueueDateText("1517328000000"), SiteDateText("1517328000000"));
        EXPECT_EQ(QueueDateText(""), "");
        EXPECT_EQ(QueueDateText("20180231"), ""); // no such day
        if (old) {
            setenv("TZ", previous.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
}

TEST(OrderSteps, PassengerStringsCarryNoPlainComma) {
    // Five arguments become eight fields: a "0" is added after the first, and an empty field and
    // "N" at the end, which is why the text ends in "%2C%2CN". The separators are encoded too, and
    // each Chinese character becomes three UTF-8 bytes, so 张 is "%E5%BC%A0".
    const std::string ticket = PassengerTicketStr("O", "1", "张三", "1", "11010519491231002X");
    EXPECT_EQ(ticket, "O%2C0%2C1%2C%E5%BC%A0%E4%B8%89%2C1%2C11010519491231002X%2C%2CN");
    EXPECT_EQ(ticket.find(','), std::string::npos);
    EXPECT_TRUE(ticket.ends_with("%2C%2CN"));
    // The closing "_" stays outside the encoding and follows the last field without a separator.
    const std::string old = OldPassengerStr("张三", "1", "11010519491231002X", "1");
    EXPECT_EQ(old, "%E5%BC%A0%E4%B8%89%2C1%2C11010519491231002X%2C1_");
    // A name holding form characters cannot add fields.
    EXPECT_EQ(OldPassengerStr("a&b=c", "1", "2", "3"), "a%26b%3Dc%2C1%2C2%2C3_");
}

} // namespace
} // namespace ta
